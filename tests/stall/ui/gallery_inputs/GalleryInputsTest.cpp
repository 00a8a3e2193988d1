// The keypad and the media item on their gallery screens: taps through the X server fill the linked text box,
// and hiding and showing the media item pauses and resumes its clip.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/X11Screenshot.h"
#include "support/XdoTool.h"
#include "utilities/video_playback/ClipWriter.h"

#include <cairo.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "support/BuildPaths.h"

namespace {

using stall_window_test::HookClient;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// The item at the dotted id path below the window's roots, or null.
const Json::Value* FindPath(const Json::Value& tree, const std::string& path)
{
    // Cuts the path at its dots, so "HostId.Gallery.page" becomes three ids, matched one level at
    // a time. An empty path yields no ids and so null.
    std::vector<std::string> ids;
    std::stringstream parts(path);
    for (std::string id; std::getline(parts, id, '.');) {
        ids.push_back(id);
    }
    const Json::Value* level = &tree["roots"];
    const Json::Value* found = nullptr;
    for (const std::string& id : ids) {
        found = nullptr;
        for (const Json::Value& item : *level) {
            // The first sibling with the id wins; later ones with the same id can't be reached.
            if (item["id"].asString() == id) {
                found = &item;
                break;
            }
        }
        if (!found) {
            return nullptr;
        }
        // An item without children gives a null value here, which loops zero times, so a longer
        // path ends in null.
        level = &(*found)["children"];
    }
    // Points into the caller's tree, which must outlive the result.
    return found;
}

// The gallery showing one screen, with the UI test hook and real input.
class GalleryInputsTest : public ::testing::Test {
protected:
    // The environment belongs to the test process, so values left behind would reach the program
    // started by the next test.
    void TearDown() override
    {
        unsetenv("VALKO_UI_TEST_PORT");
        unsetenv("VALKO_GALLERY_CLIP");
    }

    bool Start(const std::string& screen)
    {
        const int port = testing_support::FreeLoopbackPort();
        // Set before the program starts, because a child process gets its environment at launch.
        setenv("VALKO_UI_TEST_PORT", std::to_string(port).c_str(), 1);
        m_dir.Write("gallery.json", R"({ "App": { "RootFolder": ")" + Root() + R"(" } })");
        if (!m_run.Start(testing_support::BuildFolder() + "/tests/stall/ui/gallery/stall_widget_gallery",
                         { m_dir.Str() + "gallery.json", screen }, m_dir.Str() + "out.txt")) {
            return false;
        }
        // Waits for the hook first and the window second; a tap needs both, the hook for the
        // position and the window for the click.
        return m_run.WaitUntil([&] { return m_hook.Connect(port); }, "the UI test hook") && m_xdo.WaitForWindow();
    }

    // Closed as a user closes the window.
    bool Close()
    {
        if (!testing_support::RequestX11WindowClose()) {
            return false;
        }
        const std::optional<int> status = m_run.WaitForEnd();
        // A program ended by a signal has no exit code, so WIFEXITED is checked before the code is
        // read.
        const bool clean = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
        if (!clean) {
            ADD_FAILURE() << "the gallery's output:\n" << m_dir.Read("out.txt");
        }
        return clean;
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Log() const { return ReadDayLog(Root() + "/logs/gallery"); }
    // Counts over the whole log, not from the moment of the call. To wait for a repeated message,
    // pass the total expected so far, or an older line satisfies the wait at once.
    bool WaitForLog(const std::string& message, int count = 1)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(Log(), message) >= count; }, message);
    }

    // A tap in the middle of the item at the path.
    bool Tap(const std::string& path)
    {
        // The tree is asked for anew on each tap, so the position is the current one even after
        // items have moved or been hidden.
        const Json::Value tree = m_hook.Ask("tree");
        const Json::Value* item = FindPath(tree, path);
        if (!item) {
            ADD_FAILURE() << "no item " << path;
            return false;
        }
        const Json::Value& window = (*item)["window"];
        // The window array is used as left, top, width and height: left 100 and width 50 click at
        // x 125.
        return m_xdo.Click(window[0].asInt() + window[2].asInt() / 2, window[1].asInt() + window[3].asInt() / 2);
    }

    // The window, once nothing waits to be drawn, against the reference beside this test.
    ::testing::AssertionResult Shows(const std::string& reference)
    {
        // Without this wait the capture could catch a frame from before the last change.
        m_hook.Ask("idle");
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        // The surface is released only after the match, so the result is kept in a variable
        // instead of being returned directly.
        cairo_surface_t* surface = testing_support::ToSurface(*image);
        ::testing::AssertionResult result = testing_support::MatchesReference(
            surface, testing_support::SourceFolder() + "/tests/stall/ui/gallery_inputs/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }

    // A missing item gives a text of its own, so a comparison fails with a readable message
    // instead of reading through null.
    std::string Property(const std::string& path, const std::string& name)
    {
        const Json::Value tree = m_hook.Ask("tree");
        const Json::Value* item = FindPath(tree, path);
        return item ? (*item)["properties"][name].asString() : std::string("(no item)");
    }

    // Members are destroyed in reverse order, so the folder outlasts the run that has its
    // settings, log and output in it.
    TempDir m_dir;
    ProgramRun m_run;
    HookClient m_hook;
    testing_support::XdoTool m_xdo;
};

TEST_F(GalleryInputsTest, TheKeypadFillsItsBoxToATelephoneNumberAndRefusesAnEleventhDigit)
{
    ASSERT_TRUE(Start("KeypadLink"));
    const std::string digits = "5551234567";
    for (size_t i = 0; i < digits.size(); ++i) {
        // The wait below expects as many lines as this digit has occurred so far: three at index 2
        // and four at index 7, where 5 comes back. Waiting for one would pass on an earlier tap's
        // line.
        ASSERT_TRUE(Tap("HostId.Gallery.page.keypad." + digits.substr(i, 1)));
        // One tap at a time: the next goes in once this one was served.
        ASSERT_TRUE(WaitForLog("Served keypad.onNumber data " + digits.substr(i, 1) + " toggled none",
                               static_cast<int>(std::count(digits.begin(), digits.begin() + i + 1, digits[i]))));
    }
    EXPECT_EQ(Property("HostId.Gallery.page.box.label", "text"), "(555) 123-4567");
    EXPECT_TRUE(Shows("keypad-filled"));

    // 8 is not in the number, so a single log line proves that this very tap was served, and the
    // unchanged text then shows that the box refused it.
    ASSERT_TRUE(Tap("HostId.Gallery.page.keypad.8"));
    ASSERT_TRUE(WaitForLog("Served keypad.onNumber data 8 toggled none"));
    EXPECT_EQ(Property("HostId.Gallery.page.box.label", "text"), "(555) 123-4567");
    ASSERT_TRUE(Tap("HostId.Gallery.page.keypad.Enter"));
    ASSERT_TRUE(WaitForLog("Served keypad.onSubmit data linked toggled none"));
    // Going from ten digits to nine also shows that Enter left the number in the box.
    ASSERT_TRUE(Tap("HostId.Gallery.page.keypad.Backspace"));
    ASSERT_TRUE(WaitForLog("Served keypad.onBackspace data none toggled none"));
    EXPECT_EQ(Property("HostId.Gallery.page.box.label", "text"), "(555) 123-456");
    EXPECT_TRUE(Close());
}

TEST_F(GalleryInputsTest, HidingAndShowingTheMediaItemPausesAndResumesItsClip)
{
    // Ten seconds of two colours: long enough to be still playing when the test is done.
    const std::string clip = m_dir.Str() + "clips/GalleryClip.mp4";
    m_dir.Write("clips/.keep", "");
    ASSERT_EQ(video_test::WriteClip(clip, { "mp4", "mpeg4", 160, 120, 24, 0,
                                            video_test::TwoColours(video_test::kRed, video_test::kBlue, 120) }),
              "");
    // Must precede Start: the screen's setup reads the variable in the gallery process and fails
    // without it.
    setenv("VALKO_GALLERY_CLIP", clip.c_str(), 1);
    ASSERT_TRUE(Start("MediaPlayback"));
    // The first tap waits for playback to begin, so that there is a running clip to pause.
    ASSERT_TRUE(WaitForLog("Served BackgroundVideo.onStarted data none toggled none")) << Log();

    ASSERT_TRUE(Tap("HostId.Gallery.page.toggle"));
    ASSERT_TRUE(WaitForLog("Served toggle.onClicked media hidden"));
    // Needs no wait of its own: the toggle logs "hidden" after changing the visibility, so the
    // pause line is expected to be there by now. The resume check works the same way.
    EXPECT_EQ(CountLogMessage(Log(), "Pause Video: GalleryClip.mp4"), 1);
    ASSERT_TRUE(Tap("HostId.Gallery.page.toggle"));
    ASSERT_TRUE(WaitForLog("Served toggle.onClicked media shown"));
    EXPECT_EQ(CountLogMessage(Log(), "Play/Resume Video: GalleryClip.mp4"), 1);
    // Frames go on after the resume; the clip was not started again.
    const int passes = m_hook.Ask("frames")["presented"].asInt();
    // More than five further frames are required: from 100 the wait ends at 106, so one late
    // repaint is not enough.
    ASSERT_TRUE(m_run.WaitUntil([&] { return m_hook.Ask("frames")["presented"].asInt() > passes + 5; }, "frames"));
    // Still one start and no finish, so the new frames come from the same pass through the clip.
    EXPECT_EQ(CountLogMessage(Log(), "Served BackgroundVideo.onStarted data none toggled none"), 1);
    EXPECT_EQ(CountLogMessage(Log(), "Served BackgroundVideo.onFinished data none toggled none"), 0);
    EXPECT_TRUE(Close());
}

}  // namespace
