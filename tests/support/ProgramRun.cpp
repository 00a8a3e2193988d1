/*
 * Starts programs for tests, watches them to their end and reads the logs they leave. Every start
 * goes through Start, which spawns the child with its output in a file and keeps its pid; the
 * small-disk variants only wrap the program in a shell command that mounts a tmpfs first. HasEnded
 * is the one place that reaps the child and stores its status, and WaitUntil, WaitForEnd, Close
 * and the destructor all rely on it. The free functions parse, find and count log lines, and build
 * file names and time windows from the local clock.
 */
#include "support/ProgramRun.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <tuple>

extern char** environ;

namespace testing_support {

namespace {

// ctest kills a test at its time-out: output still buffered then is lost, and with it what the test was
// waiting for. Line by line, every failure reported so far reaches the log.
const int kLineBufferedOutput = std::setvbuf(stdout, nullptr, _IOLBF, 0);

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at the first four " | " only, so a message may contain that separator itself. With a
// valid stamp in front, "Info | thread=7 | a.cpp:12 | x | y" gives level Info, thread 7, file
// a.cpp and message "x | y"; the number after the file is checked, then dropped. Anything else
// gives nothing, which ParseLog takes as a continuation line.
std::optional<LogLine> ParseLogLine(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t end = line.find(" | ", start);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 3;
    }
    const std::string& stamp = fields[0];
    // The length is tested first, so the indexing and the substr calls after it stay inside the
    // text. The joined pieces are the 14 digits of date and time; their ranges are not checked, so
    // a month of 99 passes.
    const bool stampOk = stamp.size() == 19 && stamp[4] == '-' && stamp[7] == '-' && stamp[10] == ' ' &&
                         stamp[13] == ':' && stamp[16] == ':' &&
                         AllDigits(stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2) + stamp.substr(11, 2) +
                                   stamp.substr(14, 2) + stamp.substr(17, 2));
    // The last colon separates the line number, so earlier colons stay part of the file name.
    const size_t colon = fields[3].rfind(':');
    if (!stampOk || fields[2].rfind("thread=", 0) != 0 || !AllDigits(fields[2].substr(7)) ||
        colon == std::string::npos || !AllDigits(fields[3].substr(colon + 1))) {
        return std::nullopt;
    }
    return LogLine { fields[1], fields[2].substr(7), fields[3].substr(0, colon), line.substr(start) };
}

}  // namespace

std::vector<LogLine> ParseLog(const std::string& text)
{
    std::vector<LogLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (std::optional<LogLine> parsed = ParseLogLine(line)) {
            lines.push_back(*parsed);
        } else if (!lines.empty()) {
            // getline removed the line break, so it is put back between the parts of the message.
            lines.back().message += "\n" + line;
        } else {
            ADD_FAILURE() << "stray line: " << line;
        }
    }
    return lines;
}

std::string TodaysLogName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof(name), "log_%m-%d-%Y.txt", &local);
    return name;
}

std::string ReadDayLog(const std::string& folder)
{
    const std::string today = folder + "/" + TodaysLogName();
    if (std::filesystem::exists(today)) {
        return ReadFile(today);
    }
    std::error_code error;
    // Returns on the first entry, so this is a choice of one file only when the folder holds just
    // one. With the error code, a folder that cannot be opened gives an empty text rather than an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        return ReadFile(entry.path());
    }
    return std::string();
}

std::string ReadEveryLog(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Fourteen characters reach to the end of the year, which the sort below cuts out at
        // position 10; a shorter name would make substr throw or compare a partial year.
        if (name.rfind("log_", 0) == 0 && name.size() >= 14) {
            files.push_back(entry.path());
        }
    }
    // "log_MM-DD-YYYY": by year, then month and day.
    std::sort(files.begin(), files.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        const std::string x = a.filename().string();
        const std::string y = b.filename().string();
        return std::make_tuple(x.substr(10, 4), x.substr(4, 5), x) <
               std::make_tuple(y.substr(10, 4), y.substr(4, 5), y);
    });
    std::string text;
    for (const std::filesystem::path& file : files) {
        if (file.extension() != ".gz") {
            text += ReadFile(file);
            continue;
        }
        // gzopen failing skips that file, so the text then holds the remaining logs without a sign
        // of the gap.
        gzFile in = gzopen(file.c_str(), "rb");
        if (!in) {
            continue;
        }
        char buffer[16384];
        for (int count = gzread(in, buffer, sizeof(buffer)); count > 0; count = gzread(in, buffer, sizeof(buffer))) {
            text.append(buffer, static_cast<size_t>(count));
        }
        gzclose(in);
    }
    return text;
}

// Walks back from the end and stops at the line break before the wanted lines. The break that ends
// the text counts as one: for "a\nb\n" and one line, the second break found is the one after a,
// and "b\n" is returned. A text with fewer lines comes back whole.
std::string LastLines(const std::string& text, size_t lines)
{
    size_t start = text.size();
    for (size_t taken = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++taken > lines) {
            break;
        }
    }
    return text.substr(start);
}

int CountLogMessage(const std::string& text, const std::string& message)
{
    // The separator in front and the line break behind make it match a whole message: "ready" is
    // not counted in "already" or "ready now", nor in a last line that has no line break yet.
    const std::string needle = " | " + message + "\n";
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

void LinkStallProgram(const std::string& folder, const std::string& program)
{
    const std::filesystem::path prog(folder);
    std::filesystem::create_directories(prog);
    // Throws when the name is already taken, so a folder can be laid out once. The resources link
    // below is made only when nothing is there, which lets a test put its own LKResources in
    // first.
    std::filesystem::create_symlink(program, prog / "stall");
    if (!std::filesystem::exists(prog / "LKResources")) {
        std::filesystem::create_directory_symlink(BuildFolder() + "/stall/LKResources", prog / "LKResources");
    }
}

std::vector<pid_t> ProcessesOf(const std::filesystem::path& executable)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // The numeric entries of /proc are the processes; the others are skipped, which also keeps
        // stoi from throwing.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code linkError;
        // The kernel's link names the resolved file, so a program started through a symbolic link
        // is found by its real absolute path, not by the link. A process that has just gone, or
        // whose link may not be read, gives an empty path and does not match.
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) == executable) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

std::string SignOnWindowAwayFromNow() { return SignOnWindowFromNow(12 * 3600, 1); }

std::string SignOnWindowFromNow(int start, int length)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Seconds since local midnight, wrapped at 86400. At 23:59:50 with start 20 and length 60,
    // 86390 + 20 becomes 10 and the text is "00:00:10-00:01:10", a window that may also run across
    // midnight.
    const int opens = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + start) % 86400;
    const auto text = [](int seconds) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        return std::string(buffer);
    };
    return text(opens) + "-" + text((opens + length) % 86400);
}

// WaitForEnd after the kill reaps the child, so no zombie outlives the test.
ProgramRun::~ProgramRun()
{
    if (m_pid > 0 && !HasEnded()) {
        kill(m_pid, SIGKILL);
        WaitForEnd();
    }
}

bool ProgramRun::StartOnSmallDisk(const std::string& path, const std::string& folder, const std::string& size,
                                  const std::string& outputFile, const std::string& workingFolder)
{
    return StartOnTmpfs(path, folder, size, false, outputFile, workingFolder);
}

bool ProgramRun::StartOnSmallDiskWithItsFiles(const std::string& path, const std::string& folder,
                                              const std::string& size, const std::string& outputFile,
                                              const std::string& workingFolder)
{
    return StartOnTmpfs(path, folder, size, true, outputFile, workingFolder);
}

// The mount must happen inside the new namespace, so a shell does it there and then replaces
// itself with the program by exec. The pid that Start keeps is therefore the program's own, and
// signals and waits reach it directly. With its files, folder must be an absolute path, since it
// is used again after the cd into it.
bool ProgramRun::StartOnTmpfs(const std::string& path, const std::string& folder, const std::string& size,
                              bool withItsFiles, const std::string& outputFile, const std::string& workingFolder)
{
    std::filesystem::create_directories(folder);
    const std::string mount = "mount -t tmpfs -o size=" + size + " tmpfs '" + folder + "'";
    // The shell's current folder, taken before the mount, stays the folder below it: its files are copied from
    // there.
    const std::string command = withItsFiles ? "here=$(pwd) && cd '" + folder + "' && " + mount + " && cp -a . '" +
                                                   folder + "/' && cd \"$here\" && exec '" + path + "'"
                                             : mount + " && exec '" + path + "'";
    return Start("/usr/bin/unshare", { "-m", "--propagation", "private", "/bin/sh", "-c", command }, outputFile,
                 workingFolder);
}

bool ProgramRun::Start(const std::string& path, const std::vector<std::string>& arguments,
                       const std::string& outputFile, const std::string& workingFolder, const std::string& inputFile)
{
    std::vector<std::string> texts { path };
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        // These pointers lead into the strings of texts, which must not change or grow until the
        // spawn is done.
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added: standard error copies the output already
    // opened, and the files are opened before the change of folder, so relative names count from
    // the test's folder.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!inputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    }
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // The name keeps its "=", so an own entry "PATH=x" replaces PATH but leaves PATHS alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(m_environment.begin(), m_environment.end(),
                                          [&](const std::string& own) { return own.rfind(name, 0) == 0; });
        if (!replaced) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), m_environment.begin(), m_environment.end());
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "could not start " << path << ": " << spawned;
        return false;
    }
    m_pid = pid;
    // Forgets the status of an earlier run, or HasEnded would report the new program as ended.
    m_status.reset();
    // Made absolute so that OutputTail still finds it if the test changes folder later.
    m_outputFile = std::filesystem::absolute(outputFile).string();
    return true;
}

bool ProgramRun::HasEnded()
{
    // A reaped pid can be given to another process, so waitpid is not asked again once the status
    // is known.
    if (m_status) {
        return true;
    }
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        return true;
    }
    return false;
}

bool ProgramRun::WaitUntil(const std::function<bool()>& condition, const std::string& what,
                           std::chrono::seconds timeout)
{
    // A steady clock, so setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // What it did just before it ended counts.
        if (HasEnded() && !condition()) {
            ADD_FAILURE() << "the program ended before " << what;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<int> ProgramRun::WaitForEnd(std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!HasEnded()) {
        // Without a started program there is nothing to wait for, and it returns at once.
        if (m_pid <= 0 || std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

int ProgramRun::Close(int signal, std::chrono::seconds timeout)
{
    if (m_pid <= 0) {
        return -1;
    }
    // An ended program has been reaped, and its pid may by now belong to another process, so no
    // signal is sent.
    if (!HasEnded()) {
        kill(m_pid, signal);
    }
    std::optional<int> status = WaitForEnd(timeout);
    if (!status) {
        ADD_FAILURE() << "the program did not end after signal " << signal << "; the end of its output:\n"
                      << OutputTail();
        kill(m_pid, SIGKILL);
        WaitForEnd();
        return -1;
    }
    // An end by SIGKILL is expected when the caller asked for it and prints nothing, though the
    // result is still -1.
    if (WIFSIGNALED(*status) && !(signal == SIGKILL && WTERMSIG(*status) == SIGKILL)) {
        // The sanitizers' report, or whatever else the program said last, goes with the test's folder otherwise.
        std::cout << "the program ended by signal " << WTERMSIG(*status) << "; the end of its output (" << m_outputFile
                  << "):\n"
                  << OutputTail() << std::endl;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string ProgramRun::OutputTail() const
{
    constexpr std::streamoff kTailBytes = 8000;
    // Opened at its end, so tellg gives the size: of 8500 bytes the last 8000 are read, from
    // position 500; a shorter file is read from its start.
    std::ifstream file(m_outputFile, std::ios::binary | std::ios::ate);
    if (!file) {
        return "(no output file)";
    }
    const std::streamoff size = file.tellg();
    file.seekg(std::max<std::streamoff>(0, size - kTailBytes));
    std::ostringstream tail;
    tail << file.rdbuf();
    return tail.str();
}

}  // namespace testing_support
