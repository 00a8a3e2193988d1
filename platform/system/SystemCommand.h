#pragma once

#include "platform/system/DryRun.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every change the stall makes to the machine runs through here. With the dry run on (environment variable
// VALKO_DRY_RUN=1, set for every test and for the demo) a command is logged and appended as one line to
// "<root>/data/system/dry-run.txt" instead of being run, and succeeds at once.

// Runs the program (found through PATH) with its arguments and waits for it; it inherits no descriptors but
// standard input, output and error, and no ignored or blocked signals. The exit status, 128 + the signal when
// a signal ended it, -1 when it could not be started; 0 for a dry run.
// Arguments at the positions in `hidden` (secrets) are logged and recorded as "********".
int RunSystemCommand(const std::string& rootFolder, const std::vector<std::string>& command,
                     const std::vector<size_t>& hidden = {});

// A command run on a thread of its own, for a caller that polls its end. Dropping the last reference does
// not end the command.
class CSystemCommandRun {
public:
    bool HasEnded() const { return m_ended; }
    // RunSystemCommand's result once ended.
    int Status() const { return m_status; }

private:
    friend std::shared_ptr<CSystemCommandRun> StartSystemCommand(const std::string&, const std::vector<std::string>&);
    std::atomic<bool> m_ended { false };
    std::atomic<int> m_status { -1 };
};

// Null when no thread could be started for it.
std::shared_ptr<CSystemCommandRun> StartSystemCommand(const std::string& rootFolder,
                                                      const std::vector<std::string>& command);

// Starts an outside program file (its path, no arguments) without waiting for it; it is reaped once it ends.
// 0 when it started (at once for a dry run), else the errno value of the failure.
int StartSystemProgram(const std::string& rootFolder, const std::string& program);

// Tests: with the dry run on, the hook decides each command's result (the command is still recorded); an
// empty hook gives success again.
void SetDryRunResultHook(std::function<int(const std::vector<std::string>&)> hook);

// The file a dry run appends to.
std::string DryRunFilePath(const std::string& rootFolder);
