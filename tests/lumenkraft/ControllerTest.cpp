// The standard controllers driven by synthetic events: the mouse area's ten events, the tracker, the key
// focus controller's focus rules and Tab.

#include "lumenkraft/controllers/LKKeyFocusController.h"
#include "lumenkraft/controllers/LKMouseTrackerController.h"
#include "lumenkraft/support/InputHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using Journal = std::vector<std::string>;

// Used both to attach the journal and to check the declarations, so a renamed event shows up in
// either place.
constexpr const char* kAreaEvents[] = { "onEnter",        "onLeave",         "onPrimaryDown", "onPrimaryUp",
                                        "onPrimaryClick", "onSecondaryDown", "onSecondaryUp", "onSecondaryClick",
                                        "onWheel",        "onMotion" };

class MouseAreaTest : public InputHarness {
protected:
    void SetUp() override
    {
        InputHarness::SetUp();
        m_area = Add("MouseArea", "area", LKRect(50, 50, 100, 40));
        // "onEnter" keeps the area's own handler, which sets the cursor.
        for (const char* event : kAreaEvents) {
            if (std::string(event) != "onEnter") {
                Watch(m_area, event);
            }
        }
    }

    Core::CLKItem* m_area = nullptr;
};

// The events belong to the controller, not to the item: taking the controller away must remove the
// declarations too.
TEST_F(MouseAreaTest, DeclaresItsTenEventsAndDropsThemWithTheController)
{
    for (const char* event : kAreaEvents) {
        EXPECT_TRUE(m_area->IsEventDeclared(event)) << event;
    }
    m_area->SetController(nullptr);
    for (const char* event : kAreaEvents) {
        EXPECT_FALSE(m_area->IsEventDeclared(event)) << event;
    }
}

TEST_F(MouseAreaTest, ClickInsideFiresDownUpAndClickFromTheHostsQueueInItemCoordinates)
{
    LKPointerData clicked;
    LKEventDelegate handler;
    // This handler replaces the one Watch set, so it has to write the journal line itself to keep
    // the order of the three events visible.
    handler.method = [&](CLKBaseItem*, const LKEventArgument& argument) {
        m_journal.push_back("area:onPrimaryClick");
        clicked = *static_cast<const LKPointerData*>(argument.data);
    };
    m_area->SetEventHandler("onPrimaryClick", handler);
    EXPECT_TRUE(Press(60, 55));
    // The press is taken at once, but its event waits in the host's queue until RunPosted; a
    // handler therefore never runs inside Press here.
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(Focus(), nullptr);
    EXPECT_TRUE(Release(61, 56));
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (Journal { "area:onPrimaryDown", "area:onPrimaryUp", "area:onPrimaryClick" }));
    // The click carries the place of the release, not of the press: (61, 56) less the area's
    // corner (50, 50) is (11, 6). The press would have given (10, 5).
    EXPECT_EQ(clicked.position, LKPoint(11, 6));
    EXPECT_EQ(clicked.flags, 0);
}

// Both clicks are queued before any handler runs. Serving the first deletes the item the second
// was meant for, so the queue must drop that entry instead of calling into a deleted item.
TEST_F(MouseAreaTest, TwoClicksInOnePassTheFirstDeletingTheOtherAreaFireOnlyTheFirst)
{
    Core::CLKItem* other = Add("MouseArea", "other", LKRect(200, 50, 100, 40));
    Watch(other, "onPrimaryClick");
    LKEventDelegate deleteOther;
    deleteOther.method = [&](CLKBaseItem*, const LKEventArgument&) {
        m_journal.push_back("area:onPrimaryClick");
        m_root->DeleteChild(other);
    };
    m_area->SetEventHandler("onPrimaryClick", deleteOther);
    Press(60, 55);
    Release(60, 55);
    Press(210, 55);
    Release(210, 55);
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (Journal { "area:onPrimaryDown", "area:onPrimaryUp", "area:onPrimaryClick" }));
    EXPECT_EQ(m_root->FindChild("other"), nullptr);
}

TEST_F(MouseAreaTest, ReleaseOutsideGivesNoClick)
{
    Press(60, 55);
    // The release is still taken outside the area, because the press began inside it; the up event
    // follows and just the click is left out.
    EXPECT_TRUE(Release(300, 250));
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (Journal { "area:onPrimaryDown", "area:onPrimaryUp" }));
}

TEST_F(MouseAreaTest, SecondaryButtonHasItsOwnThreeEvents)
{
    Pointer(LKPointerData::SecondaryButton, 60, 55, LKSecondaryHeld);
    Pointer(LKPointerData::SecondaryButton, 60, 55, 0);
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (Journal { "area:onSecondaryDown", "area:onSecondaryUp", "area:onSecondaryClick" }));
}

TEST_F(MouseAreaTest, PressOutsideThatReachesTheAreaIsSwallowedWithoutEvents)
{
    // The area is asked first while it holds the focus from an earlier press.
    Press(60, 55);
    Pointer(LKPointerData::SecondaryButton, 60, 55, LKPrimaryHeld | LKSecondaryHeld);
    m_host.RunPosted();
    // Clears the events of the two presses inside, so that the check below sees the outside press
    // alone.
    m_journal.clear();
    EXPECT_TRUE(Press(300, 250, LKSecondaryHeld));
    m_host.RunPosted();
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(MouseAreaTest, ReleaseWithTheOtherButtonHeldKeepsTheAreaAsked)
{
    Press(60, 55);
    Pointer(LKPointerData::SecondaryButton, 60, 55, LKPrimaryHeld | LKSecondaryHeld);
    // Primary released, secondary still held: the area stays a responder and sees the next release outside.
    Release(60, 55, LKSecondaryHeld);
    m_host.RunPosted();
    m_journal.clear();
    EXPECT_TRUE(Pointer(LKPointerData::SecondaryButton, 300, 250, 0));
    m_host.RunPosted();
    // The release at (300, 250) lies outside, so there is an up event without a click, as with the
    // primary button.
    EXPECT_EQ(m_journal, (Journal { "area:onSecondaryUp" }));
    // Nothing held any more: it let go, so a release elsewhere does not reach it.
    m_journal.clear();
    EXPECT_FALSE(Release(300, 250));
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(MouseAreaTest, MotionArrivesBeforeTheEarlierPressIsServed)
{
    Press(60, 55);
    // As a scroll bar does: moves reach the area while the button is held.
    m_area->CapturePointer(3);
    // Motion is delivered within Move, while the press still waits in the queue, which is why it
    // comes first in the journal. The move also returns false: the area hears of it without taking
    // it.
    EXPECT_FALSE(Move(70, 60, LKPrimaryHeld));
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (Journal { "area:onMotion", "area:onPrimaryDown" }));
}

TEST_F(MouseAreaTest, WheelIsInvokedOnlyWithAHandlerAndGoesOnToOthers)
{
    // An empty delegate removes the handler set up by Watch. With nobody listening the wheel must
    // not even be queued, which the count of pending posts shows.
    m_area->SetEventHandler("onWheel", LKEventDelegate());
    EXPECT_FALSE(Wheel(60, 55, 1));
    EXPECT_EQ(m_host.PendingPosts(), 0);

    LKPointerData seen;
    LKEventDelegate handler;
    handler.method = [&seen](CLKBaseItem*, const LKEventArgument& argument) {
        seen = *static_cast<const LKPointerData*>(argument.data);
    };
    m_area->SetEventHandler("onWheel", handler);
    EXPECT_FALSE(Wheel(60, 55, -2));
    EXPECT_EQ(seen.wheelDelta, 0) << "not before the host serves it";
    EXPECT_EQ(m_host.RunPosted(), 1);
    // The delta and position are read when the queue is served, so the event's data has to outlive
    // the Wheel call. The point (60, 55) becomes (10, 5) in the area.
    EXPECT_EQ(seen.wheelDelta, -2);
    EXPECT_EQ(seen.position, LKPoint(10, 5));
}

TEST_F(MouseAreaTest, EnteringSetsTheHandCursorAndLeavingSetsNoOther)
{
    // Starts outside, so that the next move is a real entry.
    Move(10, 10);
    Move(60, 55);
    EXPECT_EQ(m_area->GetCursorName(), "cursors/hand");
    Move(300, 250);
    EXPECT_EQ(m_area->GetCursorName(), "cursors/hand");
    // onEnter is missing since SetUp leaves it unwatched. No RunPosted is needed: leaving is
    // reported within Move.
    EXPECT_EQ(m_journal, (Journal { "area:onLeave" }));
}

TEST_F(MouseAreaTest, TrackerStopsWhileHidden)
{
    Core::CLKItem* tracker = Add("MouseTracker", "tracker", LKRect(200, 200, 50, 50));
    Watch(tracker, "onEnter");
    Watch(tracker, "onLeave");
    Move(210, 210);
    Move(300, 290);
    EXPECT_EQ(m_journal, (Journal { "tracker:onEnter", "tracker:onLeave" }));
    tracker->SetVisible(false);
    tracker->SetVisible(true);
    // The toggling ends hidden, so the tracker must stay silent even though the pointer then moves
    // over its frame, where it reported an entry before.
    tracker->SetVisible(false);
    m_journal.clear();
    Move(210, 210);
    EXPECT_TRUE(m_journal.empty());
}

// Three focusable boxes side by side.
class KeyFocusTest : public InputHarness {
protected:
    void SetUp() override
    {
        InputHarness::SetUp();
        // The boxes start at x = 10, 110 and 210 and are 80 wide, with gaps of 20 between them. A
        // press at (20, 20) hits the first, one at (120, 20) the second.
        for (int i = 0; i < 3; ++i) {
            const std::string id = "box" + std::to_string(i);
            m_boxes[i] = Add("Item", id.c_str(), LKRect(10 + 100.0f * i, 10, 80, 40));
            m_boxes[i]->SetController(new CLKKeyFocusController);
        }
    }

    Core::CLKItem* m_boxes[3] = {};
};

TEST_F(KeyFocusTest, PressInsideTakesTheFocusAndPressOutsideGivesItUpButBothGoOn)
{
    EXPECT_EQ(m_boxes[0]->GetChildEventOrder(), CLKBaseItem::ItemFirst);
    // False although the focus changes: the controller reacts to the press but lets it go on to
    // others.
    EXPECT_FALSE(Press(20, 20));
    EXPECT_EQ(Focus(), m_boxes[0]);
    EXPECT_FALSE(Press(390, 290));
    EXPECT_EQ(Focus(), nullptr);
    // The secondary button moves the focus just as the primary one does.
    EXPECT_FALSE(Pointer(LKPointerData::SecondaryButton, 120, 20, LKSecondaryHeld));
    EXPECT_EQ(Focus(), m_boxes[1]);
}

TEST_F(KeyFocusTest, TabMovesToTheNextAndShiftTabToThePreviousAndIsTaken)
{
    Press(120, 20);
    ASSERT_EQ(Focus(), m_boxes[1]);
    // Key 9 is Tab. From the second box it goes to the third, then two steps back with Shift lead
    // to the first. Each is taken, while key 13, Enter, is left to others.
    EXPECT_TRUE(Key(9));
    EXPECT_EQ(Focus(), m_boxes[2]);
    EXPECT_TRUE(Key(9, LKShiftHeld));
    EXPECT_TRUE(Key(9, LKShiftHeld));
    EXPECT_EQ(Focus(), m_boxes[0]);
    EXPECT_FALSE(Key(13));
}

TEST_F(KeyFocusTest, DisablingFocusMakesTheItemRefuseIt)
{
    ASSERT_TRUE(m_boxes[1]->SetProperty("enable-focus", false));
    // Starts as true so that the false checked below can come from the property alone.
    bool enabled = true;
    ASSERT_TRUE(m_boxes[1]->GetProperty("enable-focus", enabled));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(m_boxes[1]->AcceptsKeyEvents());
    Press(120, 20);
    EXPECT_EQ(Focus(), nullptr);
    Press(20, 20);
    // The focus is on the first box, so Tab would reach the second next; as that one refuses, the
    // search has to go on to the third.
    Key(9);
    EXPECT_EQ(Focus(), m_boxes[2]) << "Tab passes the box that refuses";
}

}  // namespace
