#pragma once

#include "utilities/crash_handler/ExceptionCodes.h"

#include <signal.h>

#include <cstddef>

// The crash handler of the process. On a fatal signal of any thread (segmentation fault, bus error,
// floating-point error, illegal instruction, trap, abort) it writes the minidump, the call-stack file and
// the crash report, logs the crash at Fatal and ends the process by that same signal, so its exit status
// still shows the crash. It runs at most once per process.

// Installs the handler for the fatal signals, with alternate stacks as PrepareCrashStacks gives them.
void InstallCrashHandler();

// Gives the calling thread, and every thread started from now on, an alternate signal stack, without
// installing the handler yet: threads started before the handler is installed need one as well.
void PrepareCrashStacks();

// Gives the calling thread an alternate signal stack of its own, so a stack overflow on it reaches the
// handler too (only threads with one do). The stack is freed when the thread ends. False when it could
// not be made.
bool InstallCrashStackForThread();

// Each path is copied into a fixed buffer of kCrashPathCapacity bytes. A missing path, or one of
// kCrashPathCapacity characters or more, is refused with false and the previous path stays.
constexpr size_t kCrashPathCapacity = 260;
bool SetMiniDumpFilePath(const char* path);
bool SetCrashReportFilePath(const char* path);
bool SetCallStackFilePath(const char* path);

// The signal handler. A second thread crashing while the first is handled waits here until the
// process ends.
void CrashFilter(int signal, siginfo_t* info, void* context);
