#pragma once

#include <string>
#include <vector>

// Every change the stall makes to the machine runs through here. With the dry run on (environment variable
// VALKO_DRY_RUN=1, set for every test and for the demo) a command is logged and appended as one line to
// "<root>/data/system/dry-run.txt" instead of being run, and succeeds at once.

bool IsSystemDryRun();

// Runs the program (found through PATH) with its arguments and waits for it; it inherits no descriptors but
// standard input, output and error, and no ignored or blocked signals. The exit status, 128 + the signal when
// a signal ended it, -1 when it could not be started; 0 for a dry run.
int RunSystemCommand(const std::string& rootFolder, const std::vector<std::string>& command);

// The file a dry run appends to.
std::string DryRunFilePath(const std::string& rootFolder);
