#include "stall/ui/program/StallWindowFixture.h"

#include "support/X11Screenshot.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using stall_window_test::TreeHasId;
using stall_window_test::TreeHasText;
using testing_support::CountLogMessage;

class StallWindowProgramTest : public stall_window_test::StallWindowFixture {};

TEST_F(StallWindowProgramTest, BootMessagesThenModeSwitchesThenTheWindowClosesTheOrderlyWay)
{
    ASSERT_TRUE(Start());
    // The stall's own boot may be over before a first look, and a boot line that comes after it is dropped: the
    // line goes to the boot screen the stall shows again, once the modules' own mode request has come.
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("SHOW", "/boot", "")["ok"].asBool());
    EXPECT_TRUE(m_hook.Packet("POST", "/boot/message", "Checking the sample line")["ok"].asBool());
    const Json::Value boot = m_hook.Ask("tree");
    EXPECT_TRUE(TreeHasId(boot, "BootId"));
    EXPECT_FALSE(TreeHasId(boot, "MainId"));
    EXPECT_TRUE(TreeHasText(boot, "Checking the sample line"));

    for (const char* mode : { "Admin", "Carhop", "Admin" }) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(m_hook.Packet("PUT", "/ui/mode", mode)["ok"].asBool());
        const Json::Value tree = m_hook.Ask("tree");
        EXPECT_FALSE(TreeHasId(tree, "BootId"));
        EXPECT_TRUE(TreeHasId(tree, "MainId"));
        // The admin layout is shown while the admin mode is current and removed when it is left.
        EXPECT_EQ(TreeHasId(tree, "StallDiagnostics"), std::string(mode) == "Admin");
    }

    ASSERT_TRUE(testing_support::RequestX11WindowClose());
    const std::optional<int> status = m_run.WaitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string log = ReadLog();
    for (const char* banner :
         { "*** Stall STARTING ***********************", "*** Stall STOPPING ***********************",
           "*** Stall STOPPED ************************" }) {
        EXPECT_EQ(CountLogMessage(log, banner), 1) << banner;
    }
}

// Left alone, the stall boots on its boot screen and then shows the mode its module manager asks for.
TEST_F(StallWindowProgramTest, BootsIntoTheModeTheModulesAskFor)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitForMainLayer());
    EXPECT_FALSE(TreeHasId(m_hook.Ask("tree"), "BootId"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// A still screen is composed once and then only at the still refresh, not on every pass of the loop.
TEST_F(StallWindowProgramTest, AStillScreenIsNotComposedOnEveryPass)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Admin")["ok"].asBool());
    const Json::Value before = FramesAfter(5);
    const Json::Value after = FramesAfter(120);
    const int passes = after["passes"].asInt() - before["passes"].asInt();
    const int presented = after["presented"].asInt() - before["presented"].asInt();
    EXPECT_GE(passes, 120);
    EXPECT_LE(presented, passes / 4) << presented << " frames in " << passes << " passes";
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// With ShowFrameRate the overlay's "FPS --.-" gives way to the measured rate; without it there is no overlay.
TEST_F(StallWindowProgramTest, FrameRateOverlay)
{
    ASSERT_TRUE(Start(R"(, "ShowFrameRate": true)"));
    EXPECT_TRUE(m_run.WaitUntil(
        [this] {
            const Json::Value tree = m_hook.Ask("tree");
            return TreeHasId(tree, "__FPSOverlay") && TreeHasText(tree, "FPS ") && !TreeHasText(tree, "FPS --.-");
        },
        "a measured frame rate"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    m_hook.Reset();

    ASSERT_TRUE(Start());
    FramesAfter(30);
    EXPECT_FALSE(TreeHasId(m_hook.Ask("tree"), "__FPSOverlay"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// Windowed, the client area is 1366 x 768 (landscape) or 768 x 1366 (portrait) on the 1920 x 1080 screen.
TEST_F(StallWindowProgramTest, WindowedGeometries)
{
    struct Case {
        const char* settings;
        int width, visibleHeight;
    };
    for (const Case& c : { Case { "", 1366, 768 }, Case { R"(, "StallOrientation": 1)", 768, 1080 - 277 } }) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(Start(c.settings));
        std::optional<testing_support::X11Image> image;
        m_run.WaitUntil([&] { return (image = testing_support::CaptureX11Window()).has_value(); }, "the window");
        ASSERT_TRUE(image.has_value());
        // Portrait is centred on the turned extent (top 277) and cut at the screen's foot.
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.visibleHeight);
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        m_hook.Reset();
    }
}

// Kiosk: the window covers the screen.
TEST_F(StallWindowProgramTest, KioskCoversTheScreen)
{
    ASSERT_TRUE(Start(R"(, "KioskMode": true)"));
    std::optional<testing_support::X11Image> image;
    m_run.WaitUntil([&] { return (image = testing_support::CaptureX11Window()).has_value(); }, "the window");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 1920);
    EXPECT_EQ(image->height, 1080);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// A landscape stall's kiosk window covers the landscape screen whatever rotation the display reports, a turn
// included that the screen does not show.
TEST_F(StallWindowProgramTest, TheLandscapeKioskCoversTheScreenHoweverItsRotationReads)
{
    const char* shared = std::getenv("VALKO_FAKE_MACHINE");
    const std::string previous = shared ? shared : "";
    for (const char* display :
         { "{}", R"({ "output": "screen", "rotation": "normal" })", R"({ "output": "screen", "rotation": "left" })" }) {
        SCOPED_TRACE(display);
        const std::string machine = m_dir.Write("machine.json", std::string(R"({ "display": )") + display + " }");
        setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
        ASSERT_TRUE(Start(R"(, "KioskMode": true)"));
        FramesAfter(5);
        std::optional<testing_support::X11Image> image;
        m_run.WaitUntil([&] { return (image = testing_support::CaptureX11Window()).has_value(); }, "the window");
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 1920);
        EXPECT_EQ(image->height, 1080);
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        m_hook.Reset();
    }
    setenv("VALKO_FAKE_MACHINE", previous.c_str(), 1);
}

}  // namespace
