#include "platform/system/SystemCommand.h"

#include "platform/process/Process.h"
#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

constexpr const char* kCategory = "SystemCommand";

std::string CommandLine(const std::vector<std::string>& command)
{
    std::string line;
    for (const std::string& part : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += part;
    }
    return line;
}

int AppendDryRunLine(const std::string& rootFolder, const std::string& line)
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
    return 0;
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
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool IsSystemDryRun()
{
    const char* value = std::getenv("VALKO_DRY_RUN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string DryRunFilePath(const std::string& rootFolder)
{
    std::string root = rootFolder;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root + "/data/system/dry-run.txt";
}

int RunSystemCommand(const std::string& rootFolder, const std::vector<std::string>& command)
{
    const std::string line = CommandLine(command);
    if (command.empty()) {
        LOG_ERROR(kCategory, "No command to run");
        return -1;
    }
    if (IsSystemDryRun()) {
        LOG_INFO(kCategory, "Dry run: %s", line.c_str());
        return AppendDryRunLine(rootFolder, line);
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
