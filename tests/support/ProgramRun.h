#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/BuildPaths.h"

namespace testing_support {

// One line of the programs' logs: "date | Level | thread=N | file:line | message".
struct LogLine {
    std::string level;
    std::string thread;
    std::string file;
    std::string message;
};

// The lines of a log text; a line not of that form continues the message before it (a message that spans
// several lines). A stray line before the first one fails the test.
std::vector<LogLine> ParseLog(const std::string& text);

// "log_MM-DD-YYYY.txt" of the local date now.
std::string TodaysLogName();

// Today's log file of a log folder, else the only file there (the day may turn while a test runs).
std::string ReadDayLog(const std::string& folder);

// Every daily log of a log folder, plain and compressed, oldest name first: the programs' clock may have
// written them under other dates than the test's.
std::string ReadEveryLog(const std::string& folder);

// The last lines of a text, for a failure's message: a run's folder is gone once its test ends.
std::string LastLines(const std::string& text, size_t lines = 60);

// How often " | message\n" stands in the text.
int CountLogMessage(const std::string& text, const std::string& message);

// Lays the stall out in `folder` as installed: the program through a link, and beside it the resources it
// looks for in its own folder (the evergreen campaign).
void LinkStallProgram(const std::string& folder, const std::string& program = BuildFolder() + "/stall/stall");

// Processes of ours running that exact executable file.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& executable);

// "hh:mm:ss-hh:mm:ss": one second twelve hours from now, a sign-on window the test never runs into.
std::string SignOnWindowAwayFromNow();
// "hh:mm:ss-hh:mm:ss": a sign-on window opening `start` seconds from now, `length` seconds long.
std::string SignOnWindowFromNow(int start, int length);

// A program the test starts, with standard output and error in a file; killed and reaped when the test ends.
class ProgramRun {
public:
    ProgramRun() = default;
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // In the test's current folder unless a working folder is given; standard input is read from inputFile
    // when one is given (a FIFO the test holds open for writing, or the start would wait for a writer).
    bool Start(const std::string& path, const std::vector<std::string>& arguments, const std::string& outputFile,
               const std::string& workingFolder = "", const std::string& inputFile = "");
    // Started as Start does, with `folder` on a tmpfs of `size` ("2m") in a mount namespace of its own: nothing
    // outside sees that disk, and it goes with the program (its files: the program's /proc root, Pid).
    bool StartOnSmallDisk(const std::string& path, const std::string& folder, const std::string& size,
                          const std::string& outputFile, const std::string& workingFolder = "");
    // The same, with the files the folder holds copied onto its small disk before the program starts.
    bool StartOnSmallDiskWithItsFiles(const std::string& path, const std::string& folder, const std::string& size,
                                      const std::string& outputFile, const std::string& workingFolder = "");
    // Entries "NAME=value" added to (or replacing in) the test's own environment for the programs started
    // afterwards; the test's environment itself is left as it is.
    void SetEnvironment(const std::vector<std::string>& entries) { m_environment = entries; }
    pid_t Pid() const { return m_pid; }
    // True once the program has ended (it is then reaped and its status kept).
    bool HasEnded();
    std::optional<int> Status() const { return m_status; }

    // Waits until the condition holds; false (with a test failure naming `what`) when the program ends
    // first or the time runs out.
    bool WaitUntil(const std::function<bool()>& condition, const std::string& what,
                   std::chrono::seconds timeout = std::chrono::seconds(60));

    // Sends the signal and waits for the end: the exit code, or -1 when it did not exit by itself in time
    // (it is then killed) or ended by a signal (the end of its output is then printed).
    int Close(int signal, std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits for the end: the raw wait status, or nothing when the time ran out.
    std::optional<int> WaitForEnd(std::chrono::seconds timeout = std::chrono::seconds(60));

private:
    std::string OutputTail() const;
    bool StartOnTmpfs(const std::string& path, const std::string& folder, const std::string& size, bool withItsFiles,
                      const std::string& outputFile, const std::string& workingFolder);

    pid_t m_pid = 0;
    std::string m_outputFile;
    std::vector<std::string> m_environment;
    std::optional<int> m_status;
};

}  // namespace testing_support
