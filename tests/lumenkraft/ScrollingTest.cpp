// A scrolling list of 1000 units in a 300-high view, driven by wheel, keys and its scroll bar.

#include "lumenkraft/controllers/LKScrollableController.h"
#include "lumenkraft/controllers/LKScrollableItem.h"
#include "lumenkraft/controllers/LKVerticalScrollBarController.h"
#include "lumenkraft/support/InputHarness.h"
#include "lumenkraft/support/RecordingCompositor.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using Calls = std::vector<std::string>;

enum Keys { kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kUp = 38, kDown = 40 };

// Lets a test state the extent of the content directly, without laying out real children. Page
// size and position are left to the controller.
class ListItem : public Core::CLKScrollableItem {
public:
    void SetContent(float minimum, float maximum)
    {
        ScrollMinimum() = minimum;
        ScrollMaximum() = maximum;
    }
};

// The list fills (0, 0, 200, 300) of the screen; its bar is the 12 units at its right, x 188 to 200.
class ScrollingTest : public InputHarness {
protected:
    // The middle of the bar, so small changes to its edges do not move the pointer off it.
    static constexpr float kBarX = 194;

    void SetUp() override
    {
        // The root item used below belongs to the harness, so its set-up comes first.
        InputHarness::SetUp();
        m_list = new ListItem;
        m_scroller = new CLKScrollableController;
        m_list->SetController(m_scroller);
        m_list->Initialize();
        // With a page of 300, the largest position is 1000 - 300 = 700, the end value the tests
        // below expect.
        m_list->SetContent(0, 1000);
        m_list->SetFrame(LKRect(0, 0, 200, 300));
        m_root->AddChild("list", m_list);
        // Layout gives the children their frames; the bar's geometry and the page size are read
        // only after it.
        m_root->LayoutTree();
        m_bar = m_list->GetScrollBar();
        ASSERT_TRUE(m_bar);
    }

    // Into the list first: the bar shows, then the pointer reaches it.
    void MoveToBar(float y)
    {
        Move(100, y);
        Move(kBarX, y);
    }
    float Position() const { return m_list->GetScrollRange().position; }
    bool BarShown() const { return m_bar->IsVisible(); }
    // A property that cannot be read counts as not visible.
    bool BarBackground() const
    {
        bool visible = false;
        m_bar->GetProperty("background-visible", visible);
        return visible;
    }
    // Top of the thumb, in bar coordinates.
    float ThumbTop() const { return m_bar->ThumbRect().GetBottom(); }

    ListItem* m_list = nullptr;
    CLKScrollableController* m_scroller = nullptr;
    Core::CLKVerticalScrollBarItem* m_bar = nullptr;
};

TEST_F(ScrollingTest, BuildsItsThreeChildrenAndTakesItsPageFromItsHeight)
{
    EXPECT_EQ(m_list->FindChild("__scrollarea__"), m_list->GetScrollArea());
    EXPECT_TRUE(m_list->FindChild("__mousetracker__"));
    EXPECT_EQ(m_bar->GetFrame(), LKRect(188, 0, 12, 300));
    EXPECT_FLOAT_EQ(m_list->GetScrollRange().page, 300);
    EXPECT_FLOAT_EQ(m_list->GetScrollRange().step, 10);
    // The bar holds its own copy of the range, so it is checked separately from the list's.
    EXPECT_FLOAT_EQ(m_bar->GetRange().page, 300);
    EXPECT_FALSE(BarShown());
}

TEST_F(ScrollingTest, KeysMoveThePositionAndKeepItInsideTheRange)
{
    // Keys reach the list only with focus, which the press gives it.
    Press(50, 150);
    ASSERT_TRUE(m_list->HasKeyFocus());
    struct Step {
        int key;
        float position;
    };
    // The third page down would reach 900 and stops at 700, and the page up then starts from
    // there: 700 - 300 = 400. Arrow keys move by 1, unlike the wheel, which uses the step of 10.
    // The last entry tries to go below the minimum.
    const Step steps[] = { { kEnd, 700 },    { kHome, 0 }, { kPageDown, 300 }, { kPageDown, 600 }, { kPageDown, 700 },
                           { kPageUp, 400 }, { kUp, 399 }, { kDown, 400 },     { kHome, 0 },       { kUp, 0 } };
    for (const Step& step : steps) {
        EXPECT_TRUE(Key(step.key));
        EXPECT_FLOAT_EQ(Position(), step.position) << "key " << step.key;
        EXPECT_FLOAT_EQ(m_bar->GetRange().position, step.position);
    }
    // A key the list has no use for is reported as not handled.
    EXPECT_FALSE(Key(13));
}

TEST_F(ScrollingTest, ContentShorterThanTheListStaysAtTheMinimumAndDrawsNoBar)
{
    // The content is shorter than the page, so maximum minus page is -100. The minimum has to win
    // over that end value.
    m_list->SetContent(0, 200);
    Press(50, 150);
    Key(kEnd);
    EXPECT_FLOAT_EQ(Position(), 0);
    Wheel(50, 150, 3);
    EXPECT_FLOAT_EQ(Position(), 0);
    // An empty rectangle means there is nothing to scroll, and drawing then emits no calls, not
    // even the background.
    EXPECT_EQ(m_bar->ThumbRect(), LKRect());
    Calls calls;
    RecordingCanvas canvas(calls, 1);
    m_bar->Draw(&canvas);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ScrollingTest, WheelNotchTowardsTheUserScrollsOneStepOnlyOverTheList)
{
    EXPECT_TRUE(Wheel(50, 150, 1));
    EXPECT_FLOAT_EQ(Position(), 10);
    // Three notches back would give 10 - 30 = -20, which is held at 0.
    EXPECT_TRUE(Wheel(50, 150, -3));
    EXPECT_FLOAT_EQ(Position(), 0);
    // Focused, the list sees a wheel outside it first and leaves it.
    Press(50, 150);
    EXPECT_FALSE(Wheel(300, 150, 1));
    EXPECT_FLOAT_EQ(Position(), 0);
}

TEST_F(ScrollingTest, BarShowsWhileHoveredOrFocused)
{
    Move(50, 150);
    EXPECT_TRUE(BarShown());
    Move(300, 150);
    EXPECT_FALSE(BarShown());
    Press(50, 150);
    EXPECT_TRUE(BarShown()) << "focused";
    Move(300, 150);
    EXPECT_TRUE(BarShown()) << "still focused";
    // The pointer is already outside, so the loss of focus is what finally hides the bar.
    Press(300, 150);
    EXPECT_FALSE(BarShown());
}

TEST_F(ScrollingTest, PressBelowTheThumbPagesDownAndAboveItPagesUp)
{
    // At position 0 the thumb covers 210 to 300, because y grows upwards and the thumb is 300 ×
    // 300 / 1000 = 90 high. A press at 100 is therefore below it.
    MoveToBar(100);
    ASSERT_TRUE(BarShown());
    EXPECT_TRUE(BarBackground());
    EXPECT_TRUE(Press(kBarX, 100));
    // The bar's response is posted, so the queue has to run before the position is checked.
    m_host.RunPosted();
    EXPECT_FLOAT_EQ(Position(), 300);
    Release(kBarX, 100);
    m_host.RunPosted();
    EXPECT_TRUE(BarShown());
    // At position 300 the thumb has moved down to 120 to 210, so 290 is now above it.
    Press(kBarX, 290);
    m_host.RunPosted();
    EXPECT_FLOAT_EQ(Position(), 0);
}

TEST_F(ScrollingTest, DraggingTheThumbKeepsTheGrabPointUnderThePointer)
{
    // 250 lies inside the thumb, which spans 210 to 300 at the start, so this press grabs and does
    // not page.
    MoveToBar(250);
    ASSERT_FLOAT_EQ(ThumbTop(), 300);
    Press(kBarX, 250);
    m_host.RunPosted();
    EXPECT_FLOAT_EQ(Position(), 0) << "a press on the thumb does not page";
    Move(kBarX, 150, LKPrimaryHeld);
    // The pointer went down 100 of the 300 units of track, which is 100 / 300 × 1000 = 333.3 of
    // the content. The thumb's top moves by the same 100, from 300 to 200.
    EXPECT_NEAR(Position(), 1000.0f / 3, 0.01);
    EXPECT_NEAR(ThumbTop(), 200, 0.01);
    // Dragging past the end stops at the end.
    Move(kBarX, -500, LKPrimaryHeld);
    EXPECT_FLOAT_EQ(Position(), 700);
}

TEST_F(ScrollingTest, LeavingTheBarDuringADragKeepsItsBackgroundUntilTheReleaseOutsideHidesIt)
{
    MoveToBar(250);
    Press(kBarX, 250);
    m_host.RunPosted();
    // The pointer is now left of the bar, over the list, with the button still held. Ending the
    // drag here would lose the grab whenever the hand drifts sideways.
    Move(100, 150, LKPrimaryHeld);
    EXPECT_TRUE(BarBackground());
    EXPECT_TRUE(BarShown());
    Release(100, 150);
    m_host.RunPosted();
    EXPECT_FALSE(BarBackground());
    EXPECT_FALSE(BarShown());
    EXPECT_NEAR(Position(), 1000.0f / 3, 0.01) << "the drag went on outside the bar";
    Move(110, 50);
    EXPECT_NEAR(Position(), 1000.0f / 3, 0.01) << "moves after the release do not drag";
}

TEST_F(ScrollingTest, DisabledScrollBarHidesAtOnceAndStaysHidden)
{
    Move(50, 150);
    ASSERT_TRUE(BarShown());
    // Switched off while the pointer is over the list, so the bar must go without waiting for
    // another event. Entering again and taking focus, which normally show it, are tried
    // afterwards.
    ASSERT_TRUE(m_list->SetProperty("enable-scrollbar", false));
    EXPECT_FALSE(BarShown());
    Move(300, 150);
    Move(50, 150);
    EXPECT_FALSE(BarShown());
    Press(50, 150);
    EXPECT_FALSE(BarShown());
}

TEST_F(ScrollingTest, ThumbAndPositionInvertEachOtherAlsoForAMinimumOtherThanZero)
{
    const struct {
        float minimum;
        float position;
    } cases[] = { { 0, 0 }, { 0, 350 }, { 100, 100 }, { 100, 450 }, { -200, 0 } };
    // For minimum 100 and position 450, the thumb's top lies 350 / 1000 × 300 = 105 below 300, at
    // 195. Going back, 105 / 300 × 1000 + 100 is 450 again. Leaving the minimum out of either
    // direction would break the last three cases.
    for (const auto& c : cases) {
        LKScrollRange range;
        range.minimum = c.minimum;
        range.maximum = c.minimum + 1000;
        range.page = 300;
        range.position = c.position;
        m_bar->SetRange(range);
        EXPECT_NEAR(m_bar->PositionFromY(ThumbTop()), c.position, 0.01) << c.minimum << " " << c.position;
        EXPECT_FLOAT_EQ(m_bar->ThumbRect().height, 90);
    }
}

TEST_F(ScrollingTest, BarDrawsBackgroundEdgeAndRoundedThumbAndTheAreaClipsItsChildren)
{
    // The background is drawn only while the pointer is over the bar.
    MoveToBar(100);
    Calls calls;
    RecordingCanvas canvas(calls, 1);
    m_bar->Draw(&canvas);
    for (std::string& call : calls) {
        // Cuts the canvas name in front of each call, leaving the drawing commands for comparison.
        call = call.substr(call.find(' ') + 1);
    }
    EXPECT_EQ(calls,
              (Calls { "SetFillColor " + std::to_string(0x6DFFFFFFu), "FillRectangle 0,0,12,300",
                       "SetStrokeColor " + std::to_string(0x6DC3C3C3u), "SetStrokeWidth 1", "DrawLine 0.5,300 0.5,0",
                       "SetFillColor " + std::to_string(0xBC000000u), "FillRoundedRectangle 2,210,8,90 4,4" }));

    // The border takes 5 off the clip's height, 300 to 295, and leaves its width alone. The clip
    // opened by `Draw` stays open for the children and is closed by `DrawAfterChildren`, so the
    // two must be called as a pair.
    m_list->GetScrollArea()->SetProperty("border-thickness", 5.0f);
    calls.clear();
    m_list->GetScrollArea()->Draw(&canvas);
    m_list->GetScrollArea()->DrawAfterChildren(&canvas);
    EXPECT_EQ(calls, (Calls { "canvas#1 PushClip 0,0,200,295 0", "canvas#1 PopClip" }));
}

}  // namespace
