#pragma once

#include "support/TempDir.h"

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// Real input through the X server of the test's $DISPLAY (xdotool, XTEST): the window under test gets it
// as from a user. Every call waits for xdotool to finish; false (with a test failure) when it failed.
class XdoTool {
public:
    // Waits until a visible window of the class exists and gives it the key focus (there is no window
    // manager to do that on a test server).
    bool WaitForWindow(const std::string& windowClass = "StallWnd",
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
    const std::string& Window() const { return m_window; }
    // The window's title, waiting for the window first; empty when there is none.
    std::string WindowTitle();

    // Positions in the window's client pixels, y downwards. Button 1 left, 2 middle, 3 right.
    bool MoveTo(int x, int y);
    bool Click(int x, int y, int button = 1, int repeat = 1, std::chrono::milliseconds delay = {});
    bool ButtonDown(int x, int y, int button = 1);
    bool ButtonUp(int button = 1);
    // Key names as xdotool knows them: "Return", "Tab", "ctrl+c".
    bool Key(const std::string& keys);
    bool Type(const std::string& text);

    // Any xdotool command line; its standard output in `output` when given.
    bool Run(const std::vector<std::string>& arguments, std::string* output = nullptr);

private:
    // The exit code (-1 when xdotool did not run or end), and what it wrote.
    int Exec(const std::vector<std::string>& arguments, std::string& output);

    TempDir m_dir;
    std::string m_window;
};

}  // namespace testing_support
