#include "stall/ui/program/StallWindowFixture.h"

#include "support/OwnNetwork.h"
#include "support/X11Screenshot.h"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using stall_window_test::TreeHasId;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;

constexpr const char* kDisplay = ":7";

class StallWindowLateDisplayProgramTest : public stall_window_test::StallWindowFixture {};

// A kiosk whose X server is not up yet (a stall PC whose X comes up late, or a DISPLAY typed wrong): the stall says
// at once which display it cannot reach, runs on without a window, and makes its window, sized by the screen, once
// a server answers on that display.
TEST_F(StallWindowLateDisplayProgramTest, NamesTheDisplayThatDoesNotAnswerAndMakesItsWindowWhenItComesUp)
{
    // Where the display number is the test's alone: an X socket folder of its own, in a network of its own (whose
    // abstract sockets no other server shares).
    const std::string sockets = m_dir.Str() + "x11";
    std::filesystem::create_directories(sockets);
    chmod(sockets.c_str(), 01777);
    const char* runs = std::getenv("VALKO_X11_SOCKETS");
    const std::string runsSockets = runs ? runs : "";
    setenv("VALKO_X11_SOCKETS", sockets.c_str(), 1);
    testing_support::RunInOwnNetwork(
        [this] {
            // SDL chooses its driver itself, as on a stall PC.
            unsetenv("SDL_VIDEODRIVER");
            m_run.SetEnvironment({ std::string("DISPLAY=") + kDisplay, "XAUTHORITY=" + m_dir.Str() + "no-xauth" });
            const auto started = std::chrono::steady_clock::now();
            ASSERT_TRUE(Start(R"(, "KioskMode": true)"));
            const std::string error = std::string("Failed to create the stall window on display \"") + kDisplay +
                                      "\": the display does not answer. The stall runs without its screen and tries "
                                      "again until the window is made";
            const auto waited =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
            ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), error) == 1; }, "the display's Error",
                                        std::chrono::seconds(20) - waited));
            // Without a window the loop runs on and the UI follows the modules.
            FramesAfter(5);
            EXPECT_TRUE(WaitForMainLayer());
            EXPECT_FALSE(testing_support::FindX11Window("StallWnd", kDisplay).has_value());

            ProgramRun server;
            ASSERT_TRUE(server.Start("/usr/bin/Xvfb",
                                     { kDisplay, "-nolock", "-nolisten", "tcp", "-screen", "0", "1920x1080x24" },
                                     m_dir.Str() + "xvfb.txt"));
            std::optional<testing_support::X11Image> image;
            ASSERT_TRUE(m_run.WaitUntil(
                [&] { return (image = testing_support::CaptureX11Window("StallWnd", kDisplay)).has_value(); },
                "the window on the late display"));
            EXPECT_EQ(image->width, 1920);
            EXPECT_EQ(image->height, 1080);
            const std::string created = std::string("Created the stall window on display \"") + kDisplay + "\" after";
            EXPECT_TRUE(m_run.WaitUntil([&] { return ReadLog().find(created) != std::string::npos; }, created));
            // The window shows the customer screen the stall already had (a frame drawn since, not a blank one).
            const Json::Value frames = FramesAfter(10);
            EXPECT_GT(frames["presented"].asInt(), 0);
            EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "MainId"));
            image = testing_support::CaptureX11Window("StallWnd", kDisplay);
            ASSERT_TRUE(image.has_value());
            size_t differing = 0;
            for (const uint32_t pixel : image->pixels) {
                differing += pixel != image->pixels.front();
            }
            EXPECT_GT(differing, image->pixels.size() / 4) << "the late window shows next to nothing";
            EXPECT_EQ(m_run.Close(SIGTERM), 0);
        },
        [this] {
            if (!m_run.HasEnded()) {
                m_run.Close(SIGKILL);
            }
        });
    setenv("VALKO_X11_SOCKETS", runsSockets.c_str(), 1);
}

}  // namespace
