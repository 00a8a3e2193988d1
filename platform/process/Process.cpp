#include "platform/process/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A killed child is normally gone within microseconds; one stuck in the kernel is reaped later instead.
constexpr auto kReapWait = std::chrono::milliseconds(2000);
constexpr auto kReapPoll = std::chrono::milliseconds(2);
// How often a bounded script is looked at.
constexpr auto kScriptPoll = std::chrono::milliseconds(10);
constexpr const char* kDeletedSuffix = " (deleted)";

std::mutex g_childrenMutex;
std::set<pid_t> g_children;

bool IsOurChild(pid_t pid)
{
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    return g_children.count(pid) != 0;
}

// True when the child has been reaped (or was never ours to wait for).
bool TryReap(pid_t pid)
{
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    return result == pid || (result < 0 && errno == ECHILD);
}

void ForgetChild(pid_t pid)
{
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    g_children.erase(pid);
}

void ReapChild(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kReapWait;
    while (!TryReap(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kReapPoll);
    }
    ForgetChild(pid);
}

// The executable of a running process; empty for a zombie, a kernel thread or one we may not look at. A
// replaced or removed file keeps its path.
std::string ExecutableOf(pid_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[4096];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<size_t>(length));
    const size_t suffix = std::char_traits<char>::length(kDeletedSuffix);
    if (path.size() > suffix && path.compare(path.size() - suffix, suffix, kDeletedSuffix) == 0)
        path.resize(path.size() - suffix);
    return path;
}

// The effective user id from /proc/PID/status; false when the process is gone.
bool EffectiveUserOf(pid_t pid, unsigned& userId)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") != 0)
            continue;
        std::istringstream fields(line.substr(4));
        unsigned real = 0;
        unsigned effective = 0;
        if (fields >> real >> effective) {
            userId = effective;
            return true;
        }
        return false;
    }
    return false;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Direct system calls: glibc 2.36's wrappers are declared without C linkage.
int OpenPidDescriptor(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int SendSignal(int descriptor, int signal)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0));
}

bool ParsePid(const char* text, pid_t& pid)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0)
        return false;
    pid = static_cast<pid_t>(value);
    return true;
}

} // namespace

namespace {

// posix_spawn with no inherited descriptors above standard error, default signal handling and no blocked
// signals; `prepare` adds the caller's own file actions before the rest are closed.
int Spawn(const std::vector<std::string>& argv, bool searchPath, char* const* environment,
          const std::function<void(posix_spawn_file_actions_t&)>& prepare, int& pid, bool ownGroup = false)
{
    if (argv.empty())
        return EINVAL;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (prepare)
        prepare(actions);
    // No inherited handles: whatever the caller left open without close-on-exec stays behind.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // Signals the caller ignores (SIGPIPE for its sockets) are not the child's business.
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigdelset(&allSignals, SIGKILL);
    sigdelset(&allSignals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        // Led by the child, so that it can be ended with everything it started.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int error = searchPath
                          ? posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environment)
                          : posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0)
        pid = child;
    return error;
}

// The caller's environment with the given variables added or replacing.
std::vector<std::string> MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& added)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& variable : added)
            replaced = replaced || variable.first == name;
        if (!replaced)
            merged.push_back(text);
    }
    for (const auto& variable : added)
        merged.push_back(variable.first + "=" + variable.second);
    return merged;
}

}  // namespace

int SpawnProgram(const std::vector<std::string>& argv, bool searchPath, int& pid, bool ownProcessGroup)
{
    return Spawn(argv, searchPath, environ, {}, pid, ownProcessGroup);
}

bool EndProcessGroup(int leader) { return leader > 0 && killpg(leader, SIGKILL) == 0; }

int RunBatchScript(const std::string& scriptPath, const std::string& logPath,
                   const std::vector<std::pair<std::string, std::string>>& environment, int& exitCode,
                   int timeoutSeconds, bool* timedOut)
{
    exitCode = 0;
    if (timedOut)
        *timedOut = false;
    struct stat info {};
    if (stat(scriptPath.c_str(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EISDIR;
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0)
        return errno;
    // Shared with nobody, as the log of a script that runs is the script's alone.
    if (flock(log, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(log);
        return error;
    }
    const std::string folder = std::filesystem::path(scriptPath).parent_path().string();
    std::vector<std::string> variables = MergedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int child = 0;
    const int error = Spawn(
        { "/bin/sh", scriptPath }, false, envp.data(),
        [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
            if (!folder.empty())
                posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        },
        child, timeoutSeconds > 0);
    if (error == 0) {
        int status = 0;
        pid_t result = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (timeoutSeconds > 0) {
            result = waitpid(child, &status, WNOHANG);
            if (result != 0 && !(result < 0 && errno == EINTR))
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                // Not reaped yet, so the group is still the script's.
                killpg(child, SIGKILL);
                if (timedOut)
                    *timedOut = true;
                result = 0;
                break;
            }
            std::this_thread::sleep_for(kScriptPoll);
        }
        while (result == 0 || (result < 0 && errno == EINTR))
            result = waitpid(child, &status, 0);
        if (result == child)
            exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    close(log);
    return error;
}

int StartProgram(const std::string& path, int* pid)
{
    ReapExitedChildren();
    int child = 0;
    int error = 0;
    {
        // Registered under the lock so that no reaper sees the child before it is known.
        std::lock_guard<std::mutex> lock(g_childrenMutex);
        error = SpawnProgram({ path }, false, child);
        if (error == 0)
            g_children.insert(child);
    }
    if (error == 0 && pid != nullptr)
        *pid = child;
    return error;
}

bool ListProcessesByName(const std::string& name, std::vector<ProcessEntry>& out)
{
    return ListProcessesByName(name, static_cast<unsigned>(geteuid()), out);
}

bool ListProcessesByName(const std::string& name, unsigned userId, std::vector<ProcessEntry>& out)
{
    ReapExitedChildren();
    out.clear();
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        pid_t pid = 0;
        if (!ParsePid(entry->d_name, pid) || pid == self)
            continue;
        unsigned owner = 0;
        if (!EffectiveUserOf(pid, owner) || owner != userId)
            continue;
        const std::string path = ExecutableOf(pid);
        const std::string fileName = FileNameOf(path);
        if (path.empty() || strcasecmp(fileName.c_str(), name.c_str()) != 0)
            continue;
        out.push_back(ProcessEntry { pid, fileName, path });
    }
    closedir(proc);
    return true;
}

std::string ResolveExecutablePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : resolved.string();
}

void ReapExitedChildren()
{
    std::lock_guard<std::mutex> lock(g_childrenMutex);
    for (auto it = g_children.begin(); it != g_children.end();) {
        it = TryReap(*it) ? g_children.erase(it) : std::next(it);
    }
}

CProcessHandle::CProcessHandle(const ProcessEntry& entry)
    : m_pid(entry.pid)
{
    ReapExitedChildren();
    if (entry.pid <= 0 || entry.pid == getpid())
        return;
    const int descriptor = OpenPidDescriptor(entry.pid);
    if (descriptor < 0)
        return;
    // The descriptor pins the process; checked after opening, a reused id shows as another program here.
    unsigned owner = 0;
    if (!EffectiveUserOf(entry.pid, owner) || owner != static_cast<unsigned>(geteuid())
        || ExecutableOf(entry.pid) != entry.executablePath) {
        close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

CProcessHandle::~CProcessHandle()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

bool CProcessHandle::Terminate(int)
{
    if (m_descriptor < 0)
        return false;
    if (SendSignal(m_descriptor, SIGKILL) != 0)
        return false;
    if (IsOurChild(m_pid))
        ReapChild(m_pid);
    return true;
}
