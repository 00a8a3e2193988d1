// A Video item in the real stall's window playing a clip the test makes.

#include "stall/ui/program/StallWindowFixture.h"
#include "support/X11Screenshot.h"
#include "utilities/video_playback/ClipWriter.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

using stall_window_test::TreeHasId;

constexpr int kFramesPerColour = 48;

// Red or green as the clip's compressed frames come out, by the window's centre.
enum class Shown { Other, Red, Green };

class StallVideoProgramTest : public stall_window_test::StallWindowFixture {
protected:
    // The program's own package folders, except that the main layer gets a Video item over everything,
    // playing the test's clip: two seconds of red, then two of green.
    void SetUp() override
    {
        const fs::path built = testing_support::BuildFolder() + "/stall/LKResources";
        const fs::path resources = m_dir.Path() / "prog" / "LKResources";
        fs::create_directories(resources);
        for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
            if (entry.path().filename() != "StallCommon") {
                fs::create_symlink(entry.path(), resources / entry.path().filename());
            }
        }
        const fs::path common = resources / "StallCommon";
        fs::copy(built / "StallCommon", common, fs::copy_options::recursive);
        std::ofstream(common / "Scripts" / "Main.ss", std::ios::app)
            << "Video {\n    id: TestVideo\n    anchors: fill\n    video-src: 'Videos/clip.avi'\n}\n";
        fs::create_directories(common / "Videos");
        video_test::ClipSpec clip;
        clip.frames = video_test::TwoColours(video_test::kRed, video_test::kGreen, kFramesPerColour);
        ASSERT_EQ(video_test::WriteClip((common / "Videos" / "clip.avi").string(), clip), "");
        StallWindowFixture::SetUp();
    }

    Shown CentreShows()
    {
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image || image->width == 0) {
            return Shown::Other;
        }
        const uint32_t pixel = image->At(image->width / 2, image->height / 2);
        const int red = (pixel >> 16) & 0xFF;
        const int green = (pixel >> 8) & 0xFF;
        const int blue = pixel & 0xFF;
        if (red > 200 && green < 60 && blue < 60) {
            return Shown::Red;
        }
        if (green > 200 && red < 60 && blue < 60) {
            return Shown::Green;
        }
        return Shown::Other;
    }

    // Frames composed in the next passes of the loop, and those passes.
    std::pair<int, int> ComposedInPasses(int passes)
    {
        const Json::Value before = m_hook.Ask("frames");
        const Json::Value after = FramesAfter(passes);
        return { after["presented"].asInt() - before["presented"].asInt(),
                 after["passes"].asInt() - before["passes"].asInt() };
    }
};

// The frames advance from the clip's first colour to its second; while the video plays every pass of the
// loop composes, and once it has ended its last frame stays and the still screen is composed only now and
// then.
TEST_F(StallVideoProgramTest, TheClipPlaysAndTheLoopComposesOnlyWhileItRuns)
{
    ASSERT_TRUE(Start());
    // The clip starts from its beginning with a main layer the test shows: the one the modules asked for
    // goes with the boot screen shown again.
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("SHOW", "/boot", "")["ok"].asBool());
    ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Admin")["ok"].asBool());
    // Watched at once: the first colour lasts two seconds, less than describing the whole tree may take on a
    // loaded machine.
    ASSERT_TRUE(m_run.WaitUntil([this] { return CentreShows() == Shown::Red; }, "the clip's first frames"));
    const auto [composed, passes] = ComposedInPasses(20);
    EXPECT_EQ(composed, passes);
    ASSERT_TRUE(m_run.WaitUntil([this] { return CentreShows() == Shown::Green; }, "the clip's later frames"));
    EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "TestVideo"));

    ASSERT_TRUE(m_run.WaitUntil(
        [this] {
            const auto [stillComposed, stillPasses] = ComposedInPasses(30);
            return stillComposed <= stillPasses / 4;
        },
        "the loop to stop composing after the clip"));
    EXPECT_EQ(CentreShows(), Shown::Green);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
