/*
 * Turns each input action into one run of the xdotool program, whose output goes through a file in
 * a temporary folder. Exec only reports the exit code, while Run also makes anything but 0 a test
 * failure. WaitForWindow keeps the id it finds in m_window, and MoveTo, and so Click and
 * ButtonDown, need it to have succeeded first.
 */
#include "support/XdoTool.h"

#include "support/ProgramRun.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testing_support {

namespace {

std::string FindOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        // An empty PATH entry means the current folder to a shell; here it is passed over.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::string();
}

}  // namespace

int XdoTool::Exec(const std::vector<std::string>& arguments, std::string& output)
{
    // Looked up once per process: later changes of PATH have no effect, and a failed search is
    // remembered too.
    static const std::string xdotool = FindOnPath("xdotool");
    if (xdotool.empty()) {
        output = "xdotool is not installed";
        return -1;
    }
    const std::string outputFile = m_dir.Str() + "xdotool.txt";
    ProgramRun run;
    if (!run.Start(xdotool, arguments, outputFile)) {
        return -1;
    }
    const std::optional<int> status = run.WaitForEnd(std::chrono::seconds(30));
    output = ReadFile(outputFile);
    // The wait status has to be decoded first. An end by a signal or no end in time becomes -1,
    // which no exit code can be.
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool XdoTool::Run(const std::vector<std::string>& arguments, std::string* output)
{
    std::string text;
    const int code = Exec(arguments, text);
    if (output != nullptr) {
        *output = text;
    }
    if (code != 0) {
        std::string command;
        for (const std::string& argument : arguments) {
            command += " " + argument;
        }
        ADD_FAILURE() << "xdotool" << command << " failed (" << code << "): " << text;
        return false;
    }
    return true;
}

std::string XdoTool::WindowTitle()
{
    if (m_window.empty() && !WaitForWindow()) {
        return {};
    }
    std::string title;
    Run({ "getwindowname", m_window }, &title);
    // Drops the line end xdotool adds. For a title of newlines alone find_last_not_of gives npos,
    // and npos + 1 is 0, so everything goes.
    title.erase(title.find_last_not_of('\n') + 1);
    return title;
}

bool XdoTool::WaitForWindow(const std::string& windowClass, std::chrono::milliseconds timeout)
{
    // A search that finds nothing exits 1: that is the waiting, not a failure.
    const bool found = WaitFor(
        [&] {
            std::string ids;
            // The name is searched as a pattern; without the anchors "StallWnd" would also match
            // "StallWnd2".
            if (Exec({ "search", "--onlyvisible", "--classname", "^" + windowClass + "$" }, ids) != 0) {
                return false;
            }
            std::istringstream lines(ids);
            // Of several matches the first id listed is taken.
            return std::getline(lines, m_window) && !m_window.empty();
        },
        timeout);
    if (!found) {
        ADD_FAILURE() << "no visible window of class " << windowClass;
        return false;
    }
    // Waits until the window has the focus, so that keys sent next reach it.
    return Run({ "windowfocus", "--sync", m_window });
}

// No --sync: where the pointer already rests it waits for a motion that never comes, about 16 s, before giving
// up. The server handles each xdotool run's requests before the next run's, so a click still lands here.
bool XdoTool::MoveTo(int x, int y)
{
    return Run({ "mousemove", "--window", m_window, std::to_string(x), std::to_string(y) });
}

bool XdoTool::Click(int x, int y, int button, int repeat, std::chrono::milliseconds delay)
{
    // A failed move stops here, so no click lands where the pointer happened to be.
    return MoveTo(x, y) && Run({ "click", "--repeat", std::to_string(repeat), "--delay", std::to_string(delay.count()),
                                 std::to_string(button) });
}

bool XdoTool::ButtonDown(int x, int y, int button)
{
    return MoveTo(x, y) && Run({ "mousedown", std::to_string(button) });
}

// Releases wherever the pointer is now, so a MoveTo after ButtonDown makes a drag.
bool XdoTool::ButtonUp(int button) { return Run({ "mouseup", std::to_string(button) }); }

// Modifiers still held down are lifted for the stroke, so they do not alter the keys.
bool XdoTool::Key(const std::string& keys) { return Run({ "key", "--clearmodifiers", keys }); }

bool XdoTool::Type(const std::string& text) { return Run({ "type", "--delay", "20", text }); }

}  // namespace testing_support
