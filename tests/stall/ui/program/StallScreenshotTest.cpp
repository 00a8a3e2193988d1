// What the real stall's window shows, compared with the project's reference screenshots in references/.
// To remake them after an intended change of the screens, run this test with LK_REMAKE_REFERENCES=1 (every
// capture is then written as its reference), look at the new files and commit them.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <csignal>
#include <optional>
#include <string>
#include "support/BuildPaths.h"

namespace {

using stall_window_test::TreeHasId;

class StallScreenshotTest : public stall_window_test::StallWindowFixture {
protected:
    // The window, once the loop has composed what the last packet changed, against the named reference.
    ::testing::AssertionResult Shows(const std::string& reference)
    {
        FramesAfter(3);
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        cairo_surface_t* surface = testing_support::ToSurface(*image);
        ::testing::AssertionResult result =
            testing_support::MatchesReference(surface, testing_support::SourceFolder() + "/tests/stall/ui/program/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }
};

// The captures hold still: no frame-rate overlay, no caret or animation on these screens, and the boot
// messages are the test's own (the modules' come at their own pace, so the boot screen is shown again
// once the stall has left it).
TEST_F(StallScreenshotTest, BootScreenAndEachModesFirstLayoutLookAsTheirReferences)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("SHOW", "/boot", "")["ok"].asBool());
    for (const char* line : { "Starting the stall's modules", "Connecting to the store" }) {
        ASSERT_TRUE(m_hook.Packet("POST", "/boot/message", line)["ok"].asBool());
    }
    EXPECT_TRUE(Shows("boot-screen"));
    ASSERT_TRUE(TreeHasId(m_hook.Ask("tree"), "BootId"));

    struct Case {
        const char* mode;
        const char* reference;
        // What shows the layout is complete; empty when the switch itself does.
        const char* logLine;
    };
    // Retail's first layout is the first screen of the experience the stall's own campaign names, once loaded.
    for (const Case& c : { Case { "Admin", "admin-first-layout", "" }, Case { "Carhop", "carhop-first-layout", "" },
                           Case { "Retail", "retail-first-layout", "Activated experience (5.6)" } }) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", c.mode)["ok"].asBool());
        const std::string line = c.logLine;
        ASSERT_TRUE(line.empty() ||
                    m_run.WaitUntil([&] { return ReadLog().find(line) != std::string::npos; }, c.logLine));
        EXPECT_TRUE(Shows(c.reference));
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
