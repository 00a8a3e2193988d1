/*
 * Crashes forked child processes on purpose and checks what the crash handler leaves behind:
 * minidump, report, call stack file, log and standard error. A test builds the paths with FilesIn
 * and passes them to RunCrashingChild, whose child installs the handler in RunChild and fails in
 * Crash, while the parent waits for it and then reads the files. Both processes know the same
 * paths because these are fixed before the fork. The child must end by the expected signal; a
 * normal exit means that the crash did not happen.
 */
#include "utilities/crash_handler/CrashHandler.h"
#include "utilities/Thread.h"

#include "utilities/crash_handler/MiniDump.h"
#include "utilities/log_manager/Log_Manager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

// The crashing functions have external linkage so the call stack can name them. The faults are made in
// assembly, which the sanitizers neither check nor the compiler reasons about.
namespace crash_handler_test {

// Keeping the function out of line gives it a frame of its own, which the tests look up by name in
// the call stack.
__attribute__((noinline)) void CrashByNullWrite()
{
    uintptr_t address = 0;
    asm volatile("movl $1, (%0)" : : "r"(address) : "memory");
}

__attribute__((noinline)) int CrashByNullRead()
{
    uintptr_t address = 0;
    int value = 0;
    asm volatile("movl (%1), %0" : "=r"(value) : "r"(address) : "memory");
    return value;
}

__attribute__((noinline)) int CrashByDivideByZero()
{
    int quotient = 1;
    const int divisor = 0;
    // cltd extends the sign of EAX into EDX, so the dividend is 1 in EDX:EAX. Dividing it by 0
    // makes the processor fault, which Linux delivers as SIGFPE.
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx", "cc");
    return quotient;
}

__attribute__((noinline)) void CrashByIllegalInstruction()
{
    // ud2 is defined to raise an invalid opcode fault, which arrives as SIGILL.
    asm volatile("ud2");
}

__attribute__((noinline)) int RecurseWithoutEnd(int depth)
{
    // The volatile array makes each call use at least 1 KB of stack, so a stack of 8 MB is gone
    // after roughly 8000 calls, long before depth could overflow.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) {
        return 0;
    }
    // Adding frame[0] after the call keeps the compiler from turning the recursion into a loop,
    // which would never exhaust the stack.
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

__attribute__((noinline)) void CrashByAbort()
{
    std::abort();
}

// Freeing twice makes the allocator abort while it holds its own lock, so nothing may allocate afterwards.
__attribute__((noinline)) void CrashByCorruptHeap()
{
    // Calling free through a volatile pointer hides the double free from the compiler, which could
    // otherwise warn about it or remove the allocations.
    void (*volatile release)(void*) = std::free;
    void* volatile block = std::malloc(2000);
    void* volatile next = std::malloc(2000);
    release(block);
    release(block);
    release(next);
}

__attribute__((noinline)) void WaitToBeKilled(int readyFd)
{
    // The byte tells the parent that the child has come this far, which is after the handler was
    // installed. A signal sent earlier could end the child without leaving any files.
    const char ready = 'r';
    (void)!write(readyFd, &ready, 1);
    // pause returns after a handled signal, so it is repeated until the process is ended.
    for (;;) {
        pause();
    }
}

}  // namespace crash_handler_test

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
namespace crash = crash_handler_test;

// Most kinds are run from the kCrashCases table. TwoThreadsAtOnce and CorruptHeap have their own
// tests because their outcome cannot be checked in the same way.
enum class CrashKind {
    NullWrite,
    NullRead,
    DivideByZero,
    IllegalInstruction,
    StackOverflow,
    StackOverflowOnThread,
    Abort,
    KilledFromOutside,
    TwoThreadsAtOnce,
    CorruptHeap,
    InLocalFunction,
};

// Internal linkage: no export names it, only the program's own symbol table.
__attribute__((noinline)) void CrashInLocalFunction()
{
    uintptr_t address = 0;
    // Not the same code as the null write above, which the compiler would fold into one function.
    asm volatile("movl $2, (%0)" : : "r"(address) : "memory");
}

// Except for the log folder, the members are paths of single files; none of them holds content.
struct CrashFiles {
    std::string miniDump;
    std::string report;
    std::string callStack;
    std::string logFolder;
    std::string standardError;
};

// Only builds names and creates nothing. Tests that expect a dump must create minidump/stall
// first, while the folder of the call stack file is left for the handler to make.
CrashFiles FilesIn(const TempDir& dir)
{
    return {dir.Str() + "minidump/stall/MiniDump.dmp", dir.Str() + "minidump/stall/CrashReport.txt",
            dir.Str() + "data/stall/reports/crash_record.txt", dir.Str() + "logs", dir.Str() + "stderr.txt"};
}

[[noreturn]] void Crash(CrashKind kind, int readyFd)
{
    switch (kind) {
    case CrashKind::NullWrite: crash::CrashByNullWrite(); break;
    case CrashKind::NullRead: crash::CrashByNullRead(); break;
    case CrashKind::DivideByZero: crash::CrashByDivideByZero(); break;
    case CrashKind::IllegalInstruction: crash::CrashByIllegalInstruction(); break;
    case CrashKind::StackOverflow: crash::RecurseWithoutEnd(0); break;
    case CrashKind::StackOverflowOnThread: {
        // A worker thread as every component starts one: it gets its signal stack from the thread itself.
        CThread worker;
        worker.Start([]() -> int { return crash::RecurseWithoutEnd(0); });
        // The main thread has to wait here, or it would reach _exit below before the worker has
        // used up its stack.
        worker.Wait(60000);
        break;
    }
    case CrashKind::Abort: crash::CrashByAbort(); break;
    case CrashKind::KilledFromOutside: crash::WaitToBeKilled(readyFd); break;
    case CrashKind::CorruptHeap: crash::CrashByCorruptHeap(); break;
    case CrashKind::InLocalFunction:
        CrashInLocalFunction();
        break;
    case CrashKind::TwoThreadsAtOnce: {
        // The barrier lets both threads go at the same moment. Either may reach the handler first,
        // so the test checks the shared signal and the number of reports but not which access is
        // named.
        std::barrier start(2);
        std::thread other([&start] {
            start.arrive_and_wait();
            crash::CrashByNullWrite();
        });
        start.arrive_and_wait();
        crash::CrashByNullRead();
        other.join();
        break;
    }
    }
    // Reached only if the crash did not happen. The parent then sees an exit with status 99
    // instead of a signal, and _exit skips the exit handlers that the child inherited from the
    // test program.
    _exit(99);
}

// The child's whole life: a log manager and the handler as the stall sets them up, then the crash.
[[noreturn]] void RunChild(CrashKind kind, const CrashFiles& files, int readyFd)
{
    // The crashes are intended, so core files would only cost time and disk space.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const int errorFd = open(files.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error goes to a file so that the parent can check what the handler prints there.
    dup2(errorFd, STDERR_FILENO);

    // The log manager is never deleted: the handler still needs it during the crash, and the
    // process ends there.
    auto* log = new CLogManager();
    log->SetLogFolder(CPath(files.logFolder));
    log->SetDailyFiles(20);
    log->Open();
    log->Start();
    g_pLogManager = log;

    InstallCrashHandler();
    SetMiniDumpFilePath(files.miniDump.c_str());
    SetCrashReportFilePath(files.report.c_str());
    SetCallStackFilePath(files.callStack.c_str());
    // Refused: the paths above stay.
    const std::string tooLong(kCrashPathCapacity, 'x');
    SetMiniDumpFilePath(tooLong.c_str());
    SetCrashReportFilePath(tooLong.c_str());
    SetCallStackFilePath(tooLong.c_str());

    Crash(kind, readyFd);
}

// Runs the child to its end and returns its wait status.
int RunCrashingChild(CrashKind kind, const CrashFiles& files)
{
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        RunChild(kind, files, ready[1]);
    }
    // The parent gives up its copy of the write end, so if the child dies before reporting ready,
    // the read below returns 0 instead of blocking forever.
    close(ready[1]);
    if (kind == CrashKind::KilledFromOutside) {
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        kill(pid, SIGSEGV);
    }
    close(ready[0]);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // WNOHANG gives 0 while the child is still running, so a handler that hangs is noticed at the
    // deadline instead of blocking the whole test run.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the crashing child did not end";
            kill(pid, SIGKILL);
            // After SIGKILL the blocking wait collects the child. The status then names SIGKILL,
            // so the caller's signal check fails as well.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

std::string ReadLogFolder(const std::string& folder)
{
    std::string text;
    std::error_code error;
    // With the error code overload a missing folder gives an empty text instead of an exception,
    // and the caller's search for log lines then fails with a clear message.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        text += ReadFile(entry.path());
    }
    return text;
}

size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits would count too: "aa"
    // is found twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

bool ReadMiniDump(const std::string& path, CMiniDumpHeader& header, std::string& content)
{
    content = ReadFile(path);
    // A file shorter than the header cannot be interpreted, so header is left as it was and the
    // caller must not use it.
    if (content.size() < sizeof(header)) {
        return false;
    }
    std::memcpy(&header, content.data(), sizeof(header));
    return true;
}

// One row of expectations: signal is what must end the process, and reason is the text that must
// appear in both the report and the log.
struct CrashCase {
    const char* name;
    CrashKind kind;
    int signal;
    const char* reason;
    // The line after the reason line; nullptr when the report has none.
    const char* accessLine;
    // A function the call stack must hold, and whether it is the first frame.
    const char* function;
    bool topFrame;
};

const CrashCase kCrashCases[] = {
    { "null write", CrashKind::NullWrite, SIGSEGV, "0xC0000005 - EXCEPTION_ACCESS_VIOLATION",
      "Attempt to write to 0x00000000\n", "CrashByNullWrite", true },
    { "null read", CrashKind::NullRead, SIGSEGV, "0xC0000005 - EXCEPTION_ACCESS_VIOLATION",
      "Attempt to read from 0x00000000\n", "CrashByNullRead", true },
    { "null write in a local function", CrashKind::InLocalFunction, SIGSEGV, "0xC0000005 - EXCEPTION_ACCESS_VIOLATION",
      "Attempt to write to 0x00000000\n", "CrashInLocalFunction", true },
    { "divide by zero", CrashKind::DivideByZero, SIGFPE, "0xC0000094 - EXCEPTION_INT_DIVIDE_BY_ZERO", nullptr,
      "CrashByDivideByZero", true },
    { "illegal instruction", CrashKind::IllegalInstruction, SIGILL, "0xC000001D - EXCEPTION_ILLEGAL_INSTRUCTION",
      nullptr, "CrashByIllegalInstruction", true },
    { "stack overflow", CrashKind::StackOverflow, SIGSEGV, "0xC00000FD - EXCEPTION_STACK_OVERFLOW", nullptr,
      "RecurseWithoutEnd", true },
    { "stack overflow on a thread", CrashKind::StackOverflowOnThread, SIGSEGV, "0xC00000FD - EXCEPTION_STACK_OVERFLOW",
      nullptr, "RecurseWithoutEnd", true },
    { "abort", CrashKind::Abort, SIGABRT, "0x6 - UNKNOWN", nullptr, "CrashByAbort", false },
    { "killed from outside", CrashKind::KilledFromOutside, SIGSEGV, "0xC0000005 - EXCEPTION_ACCESS_VIOLATION",
      "Attempt to read from 0x00000000\n", "WaitToBeKilled", false },
};

// Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves only this
// function, and the calling test goes on.
void CheckReport(const CrashCase& c, const std::string& report, const std::string& callStack)
{
    EXPECT_TRUE(report.starts_with("Crash report\n============\nProcess: crash_handler_tests@Base=0x")) << report;
    const std::string reasonLine = "\nReason: " + std::string(c.reason) + " at 0033:";
    const size_t reasonAt = report.find(reasonLine);
    ASSERT_NE(reasonAt, std::string::npos) << report;
    // reasonLine begins with a line break, so the search starts one character later to find the
    // break that ends the line. Adding 1 moves to the start of the following line.
    const size_t nextLine = report.find('\n', reasonAt + 1) + 1;
    const std::string afterReason = report.substr(nextLine);
    if (c.accessLine) {
        EXPECT_TRUE(afterReason.starts_with(c.accessLine)) << afterReason;
    } else {
        // Crashes that are not plain access violations must not mention an address anywhere, and
        // the thread line follows the reason directly.
        EXPECT_EQ(report.find("Attempt to"), std::string::npos);
        EXPECT_TRUE(afterReason.starts_with("Thread ID: 0x")) << afterReason;
    }
    EXPECT_TRUE(std::regex_search(report, std::regex("\nThread ID: 0x([0-9A-F]+) \\[([0-9]+)\\]\n\n"))) << report;
    // The report must contain the call stack file's text word for word, so the two outputs cannot
    // drift apart.
    EXPECT_NE(report.find("\nCall stack\n==========\n" + callStack + "\nEnvironment\n===========\nDate/time: "),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(report, std::regex("\nDate/time: \\d{1,2}/\\d{1,2}/\\d{4}, \\d\\d:\\d\\d:\\d\\d:\\d+\n"
                                                     "Number of CPUs: [1-9]\\d*\nProcessor type: 8664\n\n")));
    EXPECT_TRUE(std::regex_search(report, std::regex("\nMemory status\n=============\n"
                                                     "Total Reserved: \\d+K \\(\\d+M\\) bytes\n"
                                                     "Total Commited: [1-9]\\d*K \\(\\d+M\\) bytes\n"
                                                     "Total Free: [1-9]\\d*K \\(\\d+M\\) bytes\n"
                                                     "Largest Free: [1-9]\\d*K \\(\\d+M\\) bytes\n\n")));
    EXPECT_TRUE(std::regex_search(report, std::regex("\nRegisters\n=========\nRAX=[0-9A-F]{16} RBX=[0-9A-F]{16} ")));
    EXPECT_TRUE(report.ends_with("\n\n\nMini dump saved successfully.\n")) << report;
}

void CheckMiniDump(const CrashCase& c, const std::string& path, const std::string& report)
{
    CMiniDumpHeader header;
    std::string content;
    ASSERT_TRUE(ReadMiniDump(path, header, content));
    EXPECT_EQ(std::string(header.magic, 8), "VALKODMP");
    EXPECT_EQ(header.signal, c.signal);
    // The name starts three characters after the start of " - ", so "0x6 - UNKNOWN" gives
    // "UNKNOWN". The code in the dump must translate to the same name as the one in the report.
    EXPECT_STREQ(GetExceptionName(header.exceptionCode), std::strstr(c.reason, " - ") + 3);
    EXPECT_GT(header.stackSize, 0u);
    // The file is the header followed by the saved stack and nothing else, so a truncated dump
    // fails here.
    EXPECT_EQ(content.size(), header.headerSize + header.stackSize);
    // The dump starts below the stack pointer, because x86-64 functions on Linux may keep data in
    // the red zone there without moving RSP. After a stack overflow that memory may be unreadable,
    // so the start is not compared.
    if (c.kind != CrashKind::StackOverflow && c.kind != CrashKind::StackOverflowOnThread) {
        EXPECT_EQ(header.stackAddress, header.registers.rsp - kMiniDumpRedZone);
    }
    std::smatch rip;
    ASSERT_TRUE(std::regex_search(report, rip, std::regex(" at 0033:([0-9A-F]{16})\n")));
    // The instruction pointer is read back from the report's hexadecimal text, which ties the dump
    // and the report to the same crash.
    EXPECT_EQ(header.registers.rip, std::stoull(rip[1].str(), nullptr, 16));
}

TEST(CrashHandler, EachKindOfCrashLeavesItsFilesAndEndsByItsSignal)
{
    for (const CrashCase& c : kCrashCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CrashFiles files = FilesIn(dir);
        std::filesystem::create_directories(dir.Path() / "minidump/stall");

        const int status = RunCrashingChild(c.kind, files);
        // A failed ASSERT ends the whole test, so the remaining rows of the table are not run.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        const std::string callStack = ReadFile(files.callStack);
        ASSERT_FALSE(callStack.empty());
        EXPECT_TRUE(callStack.starts_with("#0 0x")) << callStack;
        const size_t functionAt = callStack.find(c.function);
        EXPECT_NE(functionAt, std::string::npos) << callStack;
        if (c.topFrame) {
            // The first line is frame 0, so a name found before the first line break belongs to
            // the function that crashed. For abort and pause the top frames belong to the C
            // library, hence the flag.
            EXPECT_LT(functionAt, callStack.find('\n')) << callStack;
        }
        // The handler's own frames are not part of it.
        EXPECT_EQ(callStack.find("CrashFilter"), std::string::npos) << callStack;

        const std::string report = ReadFile(files.report);
        CheckReport(c, report, callStack);
        CheckMiniDump(c, files.miniDump, report);

        const std::string log = ReadLogFolder(files.logFolder);
        EXPECT_NE(log.find(" | Fatal | thread="), std::string::npos) << log;
        EXPECT_NE(log.find(" | :0 | *** CRASH *** FATAL ERROR: \rReason: " + std::string(c.reason) +
                           "\n\nCallStack: " + callStack),
                  std::string::npos)
            << log;
        // The message about a failed dump contains this word, so its absence shows that the dump
        // step reported no trouble.
        EXPECT_EQ(log.find("minidump"), std::string::npos) << log;

        // The debugger line comes before anything else, and only for a stack overflow.
        const bool overflow = std::strstr(c.reason, "STACK_OVERFLOW") != nullptr;
        const std::string debuggerLine = "*** FATAL ERROR: EXCEPTION_STACK_OVERFLOW detected!\n";
        const std::string standardError = ReadFile(files.standardError);
        // Comparing with overflow checks both directions: the line must come first after a stack
        // overflow and must not open the output of other crashes.
        EXPECT_EQ(standardError.starts_with(debuggerLine), overflow) << standardError;
        EXPECT_EQ(CountOf(standardError, "EXCEPTION_STACK_OVERFLOW"), overflow ? 1u : 0u);
    }
}

TEST(CrashHandler, TwoThreadsCrashingAtOnceGiveOneReport)
{
    TempDir dir;
    const CrashFiles files = FilesIn(dir);
    std::filesystem::create_directories(dir.Path() / "minidump/stall");

    const int status = RunCrashingChild(CrashKind::TwoThreadsAtOnce, files);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string report = ReadFile(files.report);
    EXPECT_EQ(CountOf(report, "Crash report\n"), 1u);
    EXPECT_TRUE(report.ends_with("\nMini dump saved successfully.\n"));
    // Report files could overwrite each other and still hold one heading, but log entries add up,
    // so a second pass through the handler would show here.
    EXPECT_EQ(CountOf(ReadLogFolder(files.logFolder), "*** CRASH ***"), 1u);
}

TEST(CrashHandler, ACrashInsideTheAllocatorStillLeavesTheFilesAndEndsTheProcess)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator reports the double free itself";
#endif
    TempDir dir;
    const CrashFiles files = FilesIn(dir);
    std::filesystem::create_directories(dir.Path() / "minidump/stall");

    // The log step hangs on the allocator's lock; the files come first, and the watchdog ends the process.
    const int status = RunCrashingChild(CrashKind::CorruptHeap, files);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The allocator's abort and the end of the process both show as SIGABRT. The log is not
    // checked, since its step cannot be relied on in this case.
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const std::string callStack = ReadFile(files.callStack);
    EXPECT_NE(callStack.find("CrashByCorruptHeap"), std::string::npos) << callStack;
    const std::string report = ReadFile(files.report);
    EXPECT_NE(report.find("\nReason: 0x6 - UNKNOWN at "), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\nMini dump saved successfully.\n")) << report;
    CMiniDumpHeader header;
    std::string content;
    ASSERT_TRUE(ReadMiniDump(files.miniDump, header, content));
    EXPECT_EQ(header.signal, SIGABRT);
}

struct DumpFailureCase {
    const char* name;
    const char* miniDumpPath;  // below the temporary folder unless absolute
    const char* writeErrorLine;
};

TEST(CrashHandler, AFailedDumpIsLoggedAndReportedWhileTheOtherFilesAreWritten)
{
    const DumpFailureCase cases[] = {
        {"dump folder missing", "missing/MiniDump.dmp", nullptr},
        // Opens, but every write fails with ENOSPC.
        {"dump cannot be written", "/dev/full", "MiniDumpWriteDump failed with error code 28"},
    };
    for (const DumpFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CrashFiles files = FilesIn(dir);
        // A path that starts with a slash is taken as it is; "missing/MiniDump.dmp" is placed
        // below the temporary folder.
        files.miniDump = c.miniDumpPath[0] == '/' ? c.miniDumpPath : dir.Str() + c.miniDumpPath;

        const int status = RunCrashingChild(CrashKind::NullRead, files);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);

        // The handler must not create the dump's folder, unlike those of the report and the call
        // stack.
        EXPECT_FALSE(dir.Exists("missing"));
        // Neither the report's nor the call stack's folder existed: both are made.
        const std::string report = ReadFile(files.report);
        EXPECT_TRUE(report.ends_with("\n\n\nFailed to save minidump.\n")) << report;
        EXPECT_FALSE(ReadFile(files.callStack).empty());

        const std::string log = ReadLogFolder(files.logFolder);
        const size_t failedAt = log.find(" | :0 | Failed to write minidump of crash!\n");
        EXPECT_NE(failedAt, std::string::npos) << log;
        EXPECT_LT(failedAt, log.find("*** CRASH ***"));
        if (c.writeErrorLine) {
            // The log has to go from cause to result: first the write error, then the failed dump,
            // then the crash entry. A missing line gives npos, which is larger than any position
            // and fails the comparison.
            EXPECT_LT(log.find(c.writeErrorLine), failedAt) << log;
        } else {
            EXPECT_EQ(log.find("MiniDumpWriteDump"), std::string::npos) << log;
        }
    }
}

TEST(CrashHandler, PathsMustFitTheirBuffers)
{
    // One character less than the capacity fills the buffer exactly once the terminator is added,
    // and one more must be refused.
    const std::string longest(kCrashPathCapacity - 1, 'a');
    const std::string tooLong(kCrashPathCapacity, 'a');
    // This sets the path in the test process itself. Crashing children are not affected, because
    // RunChild sets its own paths after the fork.
    EXPECT_TRUE(SetMiniDumpFilePath(longest.c_str()));
    EXPECT_FALSE(SetMiniDumpFilePath(tooLong.c_str()));
    EXPECT_FALSE(SetCrashReportFilePath(tooLong.c_str()));
    EXPECT_FALSE(SetCallStackFilePath(nullptr));
}

}  // namespace
