#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/X11Screenshot.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

constexpr const char* kWarning = "Screen events coming too quickly, sensor is bad";
constexpr const char* kInfo = "Screen time delay elapsed, sensor is good again";

int CountLines(const std::string& text, const std::string& start)
{
    int count = 0;
    for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; at += start.size()) {
        count += (at == 0 || text[at - 1] == '\n') ? 1 : 0;
    }
    return count;
}

// The stall window in its own program on this test's X server, 960x540 at the top left.
class StallWndDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_probe.Start(BuildFolder() + "/tests/stall/ui/probe/stall_wnd_probe", { LogFolder() },
                                  m_dir.Str() + "out.txt"));
        ASSERT_TRUE(m_probe.WaitUntil([&] { return CountLines(Output(), "ready") == 1; }, "the first frame"));
        ASSERT_TRUE(m_xdo.WaitForWindow("StallWnd"));
    }

    std::string LogFolder() const { return m_dir.Str() + "logs"; }
    std::string Output() const { return ReadFile(m_dir.Str() + "out.txt"); }
    std::string Log() const { return ReadDayLog(LogFolder()); }

    // Presses at alternating spots far apart, so that none of them is taken for a double-click.
    bool QuickPresses(int count)
    {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) {
            const int x = i % 2 == 0 ? 200 : 700;
            // Chained "click"s wait 0.1 s each; a press and a release do not.
            arguments.insert(arguments.end(), { "mousemove", "--window", m_xdo.Window(), std::to_string(x), "300",
                                                "mousedown", "1", "mouseup", "1" });
        }
        return m_xdo.Run(arguments);
    }

    TempDir m_dir;
    ProgramRun m_probe;
    XdoTool m_xdo;
};

// Waits for the turn of the window's clock's second (the monotonic clock, not the wall clock, whose seconds
// turn at other moments), so that a quick burst falls within one second of it and shares none with the last.
void WaitForTheNextSecond()
{
    const auto now = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now));
}

TEST_F(StallWndDisplayTest, QuickPressesTurnTheSensorBadAndQuietTurnsItGood)
{
    // Only presses within one and the same clock second count; a slow machine may let a burst straddle
    // one, then the next burst completes the 25.
    bool bad = false;
    for (int attempt = 0; attempt < 3 && !bad; ++attempt) {
        const int downsBefore = CountLines(Output(), "Down ");
        WaitForTheNextSecond();
        ASSERT_TRUE(QuickPresses(25));
        ASSERT_TRUE(m_probe.WaitUntil(
            [&] {
                bad = CountLines(Output(), "BadSensor") > 0;
                return bad || CountLines(Output(), "Down ") - downsBefore >= 25;
            },
            "25 presses handled"));
    }
    ASSERT_TRUE(bad) << Output();
    const int downs = CountLines(Output(), "Down ");
    EXPECT_EQ(downs % 25, 24) << "the press that turned it bad is not reported";

    ASSERT_TRUE(m_probe.WaitUntil([&] { return CountLogMessage(Log(), kInfo) == 1; }, "the info line"));
    EXPECT_EQ(CountLogMessage(Log(), kWarning), 1);
    EXPECT_EQ(CountLines(Output(), "BadSensor 25 1"), 1);
    EXPECT_EQ(CountLines(Output(), "SensorOk"), 1);

    // Input passes again.
    ASSERT_TRUE(m_xdo.Click(480, 135));
    ASSERT_TRUE(m_probe.WaitUntil([&] { return Output().find("Down 960 810\n") != std::string::npos; },
                                  "a press at design (960, 810)"));
}

TEST_F(StallWndDisplayTest, CloseButtonEndsTheLoopAndKeepsTheWindow)
{
    ASSERT_TRUE(RequestX11WindowClose("StallWnd"));
    ASSERT_TRUE(m_probe.WaitUntil([&] { return CountLines(Output(), "quit, window open: ") == 1; }, "the quit"));
    EXPECT_EQ(CountLines(Output(), "quit, window open: yes"), 1) << Output();
    const std::optional<int> status = m_probe.WaitForEnd();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
