// Every look of the StallCommon widgets in the gallery, captured from the window, against the project's reference
// images in references/. Pressed looks are captured while xdotool holds the mouse button down.
// To remake the references after an intended change of the widgets, run these tests with LK_REMAKE_REFERENCES=1
// (every capture is then written as its reference), look at the new files and commit them.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/display/GalleryFixture.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <optional>
#include <string>

namespace {

using gallery_test::Point;
using gallery_test::WindowRect;

class WidgetLooksDisplayTest : public gallery_test::GalleryFixture {
protected:
    // The window, or the widget's part of it, once the loop has composed what came before, against the named
    // reference.
    ::testing::AssertionResult Shows(const std::string& reference, const std::string& id = "")
    {
        const int start = m_hook.Ask("frames")["passes"].asInt();
        if (!m_run.WaitUntil([&] { return m_hook.Ask("frames")["passes"].asInt() >= start + 3; },
                             "passes of the frame loop")) {
            return ::testing::AssertionFailure() << "the frame loop stands still";
        }
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        cairo_surface_t* surface = nullptr;
        if (id.empty()) {
            surface = testing_support::ToSurface(*image);
        } else {
            const WindowRect place = Place(id);
            surface = testing_support::ToSurface(*image, place.x, place.y, place.width, place.height);
        }
        ::testing::AssertionResult result = testing_support::MatchesReference(
            surface, testing_support::SourceFolder() + "/tests/stall/ui/display/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }

    // Holds the mouse button down on the widget until it took the press: its items changed or its handler
    // logged it (an "on" simple toggle looks the same while held).
    bool PressAndHold(const std::string& id) { return Hold(id, true); }
    bool Release(const std::string& id) { return Hold(id, false); }

private:
    bool Hold(const std::string& id, bool down)
    {
        const Json::Value before = Node(id);
        const std::string handler = down ? "OnMouseDown" : "OnMouseUp";
        const int handled = gallery_test::Count(Log(), "Trace " + handler);
        const Point at = Centre(id);
        return (down ? m_xdo.ButtonDown(at.x, at.y) : m_xdo.ButtonUp()) &&
               m_run.WaitUntil(
                   [&] { return Node(id) != before || gallery_test::Count(Log(), "Trace " + handler) > handled; },
                   handler);
    }
};

TEST_F(WidgetLooksDisplayTest, PushButtonsIdleDisabledAndMidPress)
{
    Start("Buttons");
    // The idle and disabled looks of the image, segmented and colour-only buttons.
    EXPECT_TRUE(Shows("buttons"));
    for (const std::string id : { "button", "segmented", "simple" }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(PressAndHold(id));
        EXPECT_TRUE(Shows("buttons-" + id + "-pressed", id));
        ASSERT_TRUE(Release(id));
    }
    // Each is idle again.
    EXPECT_TRUE(Shows("buttons"));
}

TEST_F(WidgetLooksDisplayTest, TogglesOffOnDisabledMidPressAndFlipped)
{
    Start("Toggles");
    EXPECT_TRUE(Shows("toggles"));
    for (const std::string id : { "toggle", "simpleToggle", "toggleOn", "simpleToggleOn" }) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(PressAndHold(id));
        EXPECT_TRUE(Shows("toggles-" + id + "-toggling", id));
        ASSERT_TRUE(Release(id));
    }
    // The ones that were off are on now, and the other way round.
    EXPECT_TRUE(Shows("toggles-flipped"));
}

TEST_F(WidgetLooksDisplayTest, TheObservedAreaTakesItsTouchColourOnlyWhileHeldAndTheHotspotDrawsNothing)
{
    Start("TouchAreas");
    EXPECT_TRUE(Shows("touch-areas"));
    ASSERT_TRUE(PressAndHold("area"));
    EXPECT_TRUE(Shows("touch-areas-area-held", "area"));
    ASSERT_TRUE(Release("area"));
    EXPECT_TRUE(Shows("touch-areas"));

    // Held past its trigger, the hotspot still shows only what lies under it.
    const Point hotspot = Centre("hotspot");
    ASSERT_TRUE(m_xdo.ButtonDown(hotspot.x, hotspot.y));
    ASSERT_TRUE(WaitForServed("hotspot.onTriggered"));
    EXPECT_TRUE(Shows("touch-areas"));
    ASSERT_TRUE(m_xdo.ButtonUp());
}

}  // namespace
