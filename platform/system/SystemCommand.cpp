/*
 * Runs programs that act on the machine, or records them when the dry run is on. RunSystemCommand
 * builds one masked line for the log and the record, then either appends it and asks the test hook
 * for a result, or spawns the program and waits for its exit status. StartSystemCommand does the
 * same on a detached thread and reports through a shared object. One mutex keeps the recorded
 * lines whole, another protects the hook.
 */
#include "platform/system/SystemCommand.h"

#include "platform/process/Process.h"
#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kCategory = "SystemCommand";

std::string CommandLine(const std::vector<std::string>& command, const std::vector<size_t>& hidden)
{
    std::string line;
    for (size_t index = 0; index < command.size(); ++index) {
        if (index > 0) {
            line += ' ';
        }
        // Positions count the program itself as 0: { "tool", "set", "x" } with position 2 hidden
        // becomes "tool set ********".
        const bool secret = std::find(hidden.begin(), hidden.end(), index) != hidden.end();
        line += secret ? "********" : command[index];
    }
    return line;
}

void AppendDryRunLine(const std::string& rootFolder, const std::string& line)
{
    // Several threads may change the machine; each line is written whole.
    static std::mutex fileMutex;
    std::lock_guard<std::mutex> lock(fileMutex);
    const std::string path = DryRunFilePath(rootFolder);
    CreateDirectoryTree(path.substr(0, path.rfind('/')));
    std::ofstream file(path, std::ios::app | std::ios::binary);
    file << line << '\n';
    file.close();
    if (!file) {
        LOG_ERROR(kCategory, "Could not record the dry run in %s", path.c_str());
    }
}

std::mutex g_hookMutex;
std::function<int(const std::vector<std::string>&)> g_dryRunResult;

int DryRunResult(const std::vector<std::string>& command)
{
    // The hook runs with the lock held, so calls to it take turns, and it must not set a hook or
    // run a dry-run command itself: that would wait for this same lock.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_dryRunResult ? g_dryRunResult(command) : 0;
}

int WaitForChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFSIGNALED(status)) {
        // A program ended by signal 9 gives 137, as a shell would report it.
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void SetDryRunResultHook(std::function<int(const std::vector<std::string>&)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_dryRunResult = std::move(hook);
}

std::string DryRunFilePath(const std::string& rootFolder)
{
    std::string root = rootFolder;
    // Removes every trailing slash, so "/srv//" becomes "/srv", but keeps a root that is a single
    // slash.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root + "/data/system/dry-run.txt";
}

int RunSystemCommand(const std::string& rootFolder, const std::vector<std::string>& command,
                     const std::vector<size_t>& hidden)
{
    const std::string line = CommandLine(command, hidden);
    if (command.empty()) {
        LOG_ERROR(kCategory, "No command to run");
        return -1;
    }
    if (IsSystemDryRun()) {
        LOG_INFO(kCategory, "Dry run: %s", line.c_str());
        AppendDryRunLine(rootFolder, line);
        return DryRunResult(command);
    }
    LOG_INFO(kCategory, "Running: %s", line.c_str());
    int pid = 0;
    const int spawned = SpawnProgram(command, true, pid);
    if (spawned != 0) {
        LOG_ERROR(kCategory, "Unable to start %s (%d: %s)", line.c_str(), spawned, std::strerror(spawned));
        return -1;
    }
    return WaitForChild(pid);
}

int StartSystemProgram(const std::string& rootFolder, const std::string& program)
{
    // The result hook is not asked here: a dry-run start gives 0 whatever hook is set.
    if (IsSystemDryRun()) {
        LOG_INFO(kCategory, "Dry run: %s", program.c_str());
        AppendDryRunLine(rootFolder, program);
        return 0;
    }
    LOG_INFO(kCategory, "Starting: %s", program.c_str());
    const int started = StartProgram(program);
    if (started != 0) {
        LOG_ERROR(kCategory, "Unable to start %s (%d: %s)", program.c_str(), started, std::strerror(started));
    }
    return started;
}

std::shared_ptr<CSystemCommandRun> StartSystemCommand(const std::string& rootFolder,
                                                      const std::vector<std::string>& command)
{
    auto run = std::make_shared<CSystemCommandRun>();
    try {
        // The thread holds its own reference to the run and copies of the arguments, so the caller
        // may drop everything at once.
        std::thread([run, rootFolder, command] {
            // The status must be stored before the end flag, so that a poller that sees the flag
            // also reads the final status.
            run->m_status = RunSystemCommand(rootFolder, command);
            run->m_ended = true;
        }).detach();
    } catch (const std::system_error& error) {
        LOG_ERROR(kCategory, "Unable to start a thread for %s (%s)", CommandLine(command, {}).c_str(), error.what());
        return nullptr;
    }
    return run;
}
