#include "utilities/crash_handler/CrashHandler.h"
#include "utilities/Thread.h"

#include "utilities/crash_handler/CrashFacts.h"
#include "utilities/crash_handler/CrashReport.h"
#include "utilities/crash_handler/MiniDump.h"
#include "utilities/crash_handler/MyStackWalker.h"
#include "utilities/crash_handler/SignalSafeText.h"
#include "utilities/log_manager/LogLines.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
// Room for the unwinder and for the log line's formatting, which run on this stack after an overflow.
constexpr size_t kAlternateStackSize = 256 * 1024;
// The log step may wait on locks a crashed thread holds; past this the process ends without it.
constexpr unsigned kWatchdogSeconds = 5;
constexpr unsigned kMiniDumpMode = 0600;  // it holds raw stack memory
constexpr unsigned kTextFileMode = 0644;

char g_miniDumpPath[kCrashPathCapacity] = "crash.dmp";
char g_crashReportPath[kCrashPathCapacity] = "crash.txt";
char g_callStackPath[kCrashPathCapacity] = "callstack.txt";

static_assert(std::atomic<int>::is_always_lock_free, "the crashed flag is used inside a signal handler");
std::atomic<int> g_crashed = 0;
std::atomic<int> g_crashSignal = 0;

// Everything the handler builds lives here, never on the (possibly exhausted) stack or the heap.
CProcessFacts g_process;
CCrashFacts g_crash;
char g_callStack[32 * 1024];
char g_report[64 * 1024];
char g_reason[256];

// A thread's alternate signal stack with a guard page below it; given back when the thread ends.
class CAlternateStack {
public:
    CAlternateStack() = default;
    CAlternateStack(const CAlternateStack&) = delete;
    CAlternateStack& operator=(const CAlternateStack&) = delete;

    ~CAlternateStack()
    {
        if (!m_mapping) {
            return;
        }
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == Stack()) {
            stack_t disable{};
            disable.ss_flags = SS_DISABLE;
            sigaltstack(&disable, nullptr);
        }
        munmap(m_mapping, m_mappingSize);
    }

    bool Install()
    {
        if (m_mapping) {
            return true;
        }
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t size = kAlternateStackSize + page;
        void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapping == MAP_FAILED) {
            return false;
        }
        mprotect(mapping, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = kAlternateStackSize;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(mapping, size);
            return false;
        }
        m_mapping = mapping;
        m_mappingSize = size;
        m_page = page;
        return true;
    }

private:
    void* Stack() const { return static_cast<char*>(m_mapping) + m_page; }

    void* m_mapping = nullptr;
    size_t m_mappingSize = 0;
    size_t m_page = 0;
};

thread_local CAlternateStack t_alternateStack;

bool CopyCrashPath(char (&buffer)[kCrashPathCapacity], const char* path)
{
    if (!path) {
        return false;
    }
    const size_t length = strnlen(path, kCrashPathCapacity);
    if (length >= kCrashPathCapacity) {
        return false;
    }
    std::memcpy(buffer, path, length + 1);
    return true;
}

// Ends the process by the signal with its default action, so the exit status and a core file show it.
[[noreturn]] void EndProcess(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void WatchdogExpired(int)
{
    EndProcess(g_crashSignal.load());
}

void ArmWatchdog()
{
    struct sigaction action {};
    action.sa_handler = WatchdogExpired;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    alarm(kWatchdogSeconds);
}

// Another thread is handling a crash and will end the process.
[[noreturn]] void WaitForProcessEnd()
{
    for (;;) {
        pause();
    }
}

// Stands in for the debugger output: standard error.
void WriteDebuggerLine(const char* text)
{
    WriteAllSignalSafe(STDERR_FILENO, text, std::strlen(text));
}

// True when the dump was written whole; error is the failed write's errno, 0 when the file could not be made.
bool WriteMiniDumpFile(int& error)
{
    error = 0;
    const int fd = OpenForWritingSignalSafe(g_miniDumpPath, kMiniDumpMode, false);
    if (fd < 0) {
        return false;
    }
    error = WriteMiniDump(fd, g_crash);
    CloseSignalSafe(fd);
    return error == 0;
}

void WriteTextFile(const char* path, const char* text, size_t size)
{
    const int fd = OpenForWritingSignalSafe(path, kTextFileMode, true);
    if (fd < 0) {
        return;
    }
    WriteAllSignalSafe(fd, text, size);
    CloseSignalSafe(fd);
}

CMemoryStatus ReadOwnMemoryStatus()
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const CMemoryStatus status = ReadMemoryStatus(fd);
    close(fd);
    return status;
}

// The log manager formats, allocates and locks, none of which is safe in a signal handler: it runs last,
// when the crash files are already on disk, under the watchdog.
void LogCrash(bool dumpSaved, int dumpError, const char* reason, const char* callStack)
{
    if (!g_pLogManager) {
        return;
    }
    if (dumpError != 0) {
        g_pLogManager->Fatal("", "", 0, "MiniDumpWriteDump failed with error code %u", static_cast<unsigned>(dumpError));
    }
    if (!dumpSaved) {
        g_pLogManager->Fatal("", "", 0, "Failed to write minidump of crash!");
    }
    // The call stack is the handler's own text of several lines.
    LogOwnLinesFormat(LogLevel::Fatal, "", "", 0, "*** CRASH *** FATAL ERROR: \rReason: %s\n\nCallStack: %s", reason,
                      callStack);
    g_pLogManager->Flush();
}

}  // namespace

void PrepareCrashStacks()
{
    InstallCrashStackForThread();
    // Signal stacks are per thread: every thread started from now on gets its own.
    CThread::SetThreadStartHook([] { InstallCrashStackForThread(); });
}

void InstallCrashHandler()
{
    CaptureProcessFacts(g_process);
    CMyStackWalker::Prepare();
    PrepareCrashStacks();

    struct sigaction action {};
    action.sa_sigaction = CrashFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A fault of another kind inside the handler then ends the process at once instead of nesting.
    sigemptyset(&action.sa_mask);
    for (const int signal : kCrashSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : kCrashSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool InstallCrashStackForThread()
{
    return t_alternateStack.Install();
}

bool SetMiniDumpFilePath(const char* path)
{
    return CopyCrashPath(g_miniDumpPath, path);
}

bool SetCrashReportFilePath(const char* path)
{
    return CopyCrashPath(g_crashReportPath, path);
}

bool SetCallStackFilePath(const char* path)
{
    return CopyCrashPath(g_callStackPath, path);
}

void CrashFilter(int signal, siginfo_t* info, void* context)
{
    if (g_crashed.exchange(1) != 0) {
        WaitForProcessEnd();
    }
    g_crashSignal = signal;
    ArmWatchdog();
    CollectCrashFacts(signal, info, context, g_crash);
    if (g_crash.exceptionCode == kExceptionStackOverflow) {
        WriteDebuggerLine("*** FATAL ERROR: EXCEPTION_STACK_OVERFLOW detected!\n");
    }

    int dumpError = 0;
    const bool dumpSaved = WriteMiniDumpFile(dumpError);

    CMyStackWalker walker(g_callStack, sizeof(g_callStack));
    walker.ShowCallstack(context);
    WriteTextFile(g_callStackPath, walker.GetText(), walker.GetSize());

    CSignalSafeText reason(g_reason, sizeof(g_reason));
    FormatCrashReason(reason, g_crash.exceptionCode);

    CSignalSafeText report(g_report, sizeof(g_report));
    FormatCrashReport(report, g_process, g_crash, walker.GetText(), ReadOwnMemoryStatus(), dumpSaved);
    WriteTextFile(g_crashReportPath, report.Text(), report.Size());

    LogCrash(dumpSaved, dumpError, reason.Text(), walker.GetText());
    EndProcess(signal);
}
