#pragma once

#include <string>
#include <utility>
#include <vector>

// Starting, finding and terminating programs. Every program started here is a child that is reaped
// (waitpid), so a dead child is never found or terminated again; only processes of the calling user are
// ever listed, and a process is terminated only while it still runs the executable it was listed with.

struct ProcessEntry {
    int pid = 0;
    // The running executable file: its name and its full path, links resolved.
    std::string executableName;
    std::string executablePath;
};

// Starts the program file as a new process with no arguments (only its own path), the caller's environment
// and current folder, and no open descriptors but standard input, output and error. 0 on success with the
// process id in *pid (when given); else the errno value of the failure.
int StartProgram(const std::string& path, int* pid = nullptr);

// Starts argv[0] (looked up in PATH when searchPath) with the arguments argv, the caller's environment and
// current folder, only standard input, output and error open, default signal handling and no blocked
// signals. Not reaped here: the caller waits for the child. 0 on success, else the errno value. With
// ownProcessGroup the child leads a process group of its own, which EndProcessGroup can end.
int SpawnProgram(const std::vector<std::string>& argv, bool searchPath, int& pid, bool ownProcessGroup = false);

// Kills (SIGKILL) every process of the group the started child leads, the child among them; the caller still
// reaps the child. Call it only before the child is reaped, while its id cannot have been taken over.
bool EndProcessGroup(int leader);

// Runs a ".bat" script with /bin/sh in the script's own folder and waits for it to end. Its standard output
// and error go to logPath (created anew, locked for nobody else), standard input is empty, and it gets the
// caller's environment with `environment` (name, value) added or replacing, so the caller's own environment
// never changes. 0 when it ran, with its exit status in exitCode (128 + the signal when a signal ended it);
// else the errno value of what kept it from starting (a missing script, a log file that cannot be opened or
// is held by another).
// With a timeoutSeconds above 0 a script still running then is ended with its whole process group (exit code
// 137, *timedOut set).
int RunBatchScript(const std::string& scriptPath, const std::string& logPath,
                   const std::vector<std::pair<std::string, std::string>>& environment, int& exitCode,
                   int timeoutSeconds = 0, bool* timedOut = nullptr);

// Processes of the calling user (effective user id) whose executable file name equals `name`, letter case
// ignored; never the calling process. False when the process table cannot be read.
bool ListProcessesByName(const std::string& name, std::vector<ProcessEntry>& out);
// The same for another user id.
bool ListProcessesByName(const std::string& name, unsigned userId, std::vector<ProcessEntry>& out);

// The path a process listed here would report for the program file at `path`: absolute, links resolved (a
// missing file keeps the missing part as written).
std::string ResolveExecutablePath(const std::string& path);

// Reaps the children started here that have ended. Every other function of this layer does it as well.
void ReapExitedChildren();

// One listed process, opened for termination. Opening fails when the process is gone, belongs to another
// user now, or its id was taken over by another program since it was listed.
class CProcessHandle {
public:
    explicit CProcessHandle(const ProcessEntry& entry);
    ~CProcessHandle();
    CProcessHandle(const CProcessHandle&) = delete;
    CProcessHandle& operator=(const CProcessHandle&) = delete;

    bool IsOpen() const { return m_descriptor >= 0; }
    // Ends the process at once. A Linux process cannot be given another's exit code: it is killed with
    // SIGKILL whatever the code (exit code 9 of the design). A child of ours is reaped once it has died.
    bool Terminate(int exitCode);

private:
    int m_pid = 0;
    int m_descriptor = -1;
};
