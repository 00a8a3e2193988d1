/*
 * Drives a popup menu without a window: the tests build a record of entries, lay it out, place it,
 * and feed it pointer, key and focus events. Layout has to come before Place, since placing needs
 * the size, and both come before hit tests, events and drawing. Events move the menu from open to
 * chosen or dismissed, and RunChoice then calls the action of the chosen command. A measurer with
 * fixed figures keeps the coordinates countable by hand, and a recording compositor turns
 * rendering into text that can be compared. The last test alone uses real fonts, against a stored
 * picture.
 */
#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/core/LKVirtualKeys.h"
#include "lumenkraft/host/LKPopupMenu.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;
using namespace LKVirtualKey;

namespace {

// Lines 14 pixels high, 7 pixels a character: rows of 20, separators of 7.
class FixedMeasurer : public ILKTextMeasurer {
public:
    void MeasureFont(const LKFont&, LKFontMetricsRecord& metrics) override { metrics.lineHeight = 14; }
    LKPoint MeasureText(const LKFont&, const std::string& text) override
    {
        return LKPoint(7.0f * static_cast<float>(text.size()), 14);
    }
};

// One input event of a case. Pointer events use x and y, key events use key, and the loss of focus
// uses none of them.
struct Step {
    enum Kind { Press, Release, Move, Key, FocusLost } kind;
    float x = 0;
    float y = 0;
    int key = 0;
};

Step Press(float x, float y) { return { Step::Press, x, y }; }
Step Release(float x, float y) { return { Step::Release, x, y }; }
Step Move(float x, float y) { return { Step::Move, x, y }; }
Step Key(int key) { return { Step::Key, 0, 0, key }; }
// Only the press, despite the name; a case has to add the Release itself, as "first command" does.
Step Click(float x, float y) { return Press(x, y); }

class PopupMenuTest : public ::testing::Test {
protected:
    // Separator, "Copy" (checked), separator, "Paste", "Undo" (greyed): commands 0, 1 and 2.
    LKMenuRecord MakeRecord()
    {
        LKMenuRecord record;
        auto add = [&](int kind, const char* label, bool enabled, bool checked) {
            LKMenuEntry entry;
            entry.kind = kind;
            entry.label = label;
            entry.enabled = enabled;
            entry.checked = checked;
            entry.action.receiver = this;
            // The action writes into the fixture, so neither the record nor a menu made from it
            // may outlive the test.
            entry.action.method = [this](int number) { m_calls.push_back(number); };
            record.entries.push_back(entry);
        };
        add(LKMenuEntry::kSeparator, "", true, false);
        add(LKMenuEntry::kCommand, "Copy", true, true);
        add(LKMenuEntry::kSeparator, "", true, false);
        add(LKMenuEntry::kCommand, "Paste", true, false);
        add(LKMenuEntry::kCommand, "Undo", false, false);
        // Not a kind the menu knows: skipped.
        add(7, "Other", true, false);
        return record;
    }

    // Placed at (100, 50): Copy spans y 60-80, the separator 80-87, Paste 87-107, Undo 107-127.
    std::unique_ptr<CLKPopupMenu> MakeMenu()
    {
        // The tests use two numberings. Entries count separators too, so Paste is entry 3;
        // commands count only themselves, so Paste is command 1, and its chosen id is 101.
        auto menu = std::make_unique<CLKPopupMenu>(MakeRecord(), LKFont {});
        menu->Layout(m_measurer);
        menu->Place(LKPoint(100, 50), LKPoint(800, 600));
        return menu;
    }

    FixedMeasurer m_measurer;
    // Collects the numbers passed to the actions, in the order of the calls.
    std::vector<int> m_calls;
};

TEST_F(PopupMenuTest, LaysOutRowsAndFindsTheEntryUnderAPoint)
{
    // The width is 3 + 22 + 35 + 20 + 3 = 83, where 35 is "Paste" at 7 pixels a character. The
    // height is 3 + 7 + 20 + 7 + 20 + 20 + 3 = 80, so the entry of unknown kind takes no room.
    auto menu = MakeMenu();
    // Frame and inset 3 on each side, a check column of 22, the widest label 35, room of 20 on the right.
    EXPECT_EQ(LKPoint(83, 80), menu->GetSize());
    // Separators and greyed commands are hit like other entries; whether one can be chosen is
    // decided elsewhere. A row includes its top edge but not its bottom one: y 60 is already Copy,
    // and y 128 lies below Undo, which ends at 127.
    const struct {
        LKPoint point;
        int entry;
    } cases[] = {
        { { 150, 52 }, -1 }, { { 150, 55 }, 0 },   { { 150, 60 }, 1 },   { { 150, 79 }, 1 },
        { { 150, 83 }, 2 },  { { 150, 90 }, 3 },   { { 181, 120 }, 4 },  { { 182, 120 }, -1 },
        { { 100, 90 }, -1 }, { { 150, 128 }, -1 }, { { 150, 200 }, -1 }, { { 20, 90 }, -1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry, menu->HitTest(c.point)) << c.point.x << "," << c.point.y;
    }
}

TEST_F(PopupMenuTest, PlacementStaysInsideTheClientArea)
{
    // The menu is 83 by 80, and each axis is settled by itself. From x 780 it would end at 863,
    // past 800, so it goes to 780 - 83 = 697. In a client of 100 neither side of 50 has room, so
    // it starts at 100 - 83 = 17. In one of 60 that would be -23, which is held at 0.
    const struct {
        LKPoint anchor;
        LKPoint client;
        LKPoint origin;
    } cases[] = {
        { { 100, 50 }, { 800, 600 }, { 100, 50 } },
        // Past the right or bottom edge: on the other side of the point.
        { { 780, 50 }, { 800, 600 }, { 697, 50 } },
        { { 100, 590 }, { 800, 600 }, { 100, 510 } },
        // Room on neither side: against the far edge.
        { { 50, 50 }, { 100, 100 }, { 17, 20 } },
        { { 50, 50 }, { 60, 60 }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        auto menu = MakeMenu();
        // MakeMenu has already placed the menu once; placing it again must replace the old
        // position entirely.
        menu->Place(c.anchor, c.client);
        const LKRect bounds = menu->GetBounds();
        EXPECT_EQ(c.origin, LKPoint(bounds.x, bounds.y)) << c.anchor.x << "," << c.anchor.y;
    }
}

TEST_F(PopupMenuTest, PointerKeysAndFocusChooseOrDismiss)
{
    // A choice takes a press and a release inside the menu, and the command under the release is
    // the one that counts. A lone release is ignored, because the click that opened the menu may
    // end over it. The arrow keys pass over separators and greyed commands and wrap at the ends:
    // three times down goes Copy, Paste, Copy, which is id 100.
    const struct {
        const char* name;
        std::vector<Step> steps;
        CLKPopupMenu::State state;
        int id;
    } cases[] = {
        { "second command", { Press(150, 95), Release(150, 95) }, CLKPopupMenu::State::Chosen, 101 },
        { "first command", { Click(150, 70), Release(150, 70) }, CLKPopupMenu::State::Chosen, 100 },
        { "dragged to another command",
          { Press(150, 70), Move(150, 95), Release(150, 95) },
          CLKPopupMenu::State::Chosen,
          101 },
        { "greyed command", { Press(150, 120), Release(150, 120) }, CLKPopupMenu::State::Open, 0 },
        { "separator", { Press(150, 83), Release(150, 83) }, CLKPopupMenu::State::Open, 0 },
        { "release of the opening click", { Release(150, 70) }, CLKPopupMenu::State::Open, 0 },
        { "released outside", { Press(150, 70), Release(20, 20) }, CLKPopupMenu::State::Open, 0 },
        { "press outside", { Press(20, 20) }, CLKPopupMenu::State::Dismissed, 0 },
        { "escape", { Move(150, 70), Key(kEscape) }, CLKPopupMenu::State::Dismissed, 0 },
        { "focus lost", { Move(150, 70), { Step::FocusLost } }, CLKPopupMenu::State::Dismissed, 0 },
        { "nothing after a dismissal",
          { Key(kEscape), Press(150, 70), Release(150, 70) },
          CLKPopupMenu::State::Dismissed,
          0 },
        { "down skips separators", { Key(kDown), Key(kReturn) }, CLKPopupMenu::State::Chosen, 100 },
        { "up from nothing skips the greyed last", { Key(kUp), Key(kReturn) }, CLKPopupMenu::State::Chosen, 101 },
        { "down wraps around", { Key(kDown), Key(kDown), Key(kDown), Key(kReturn) }, CLKPopupMenu::State::Chosen, 100 },
        { "end then home", { Key(kEnd), Key(kHome), Key(kReturn) }, CLKPopupMenu::State::Chosen, 100 },
        { "end", { Key(kDown), Key(kEnd), Key(kReturn) }, CLKPopupMenu::State::Chosen, 101 },
        { "hover then return", { Move(150, 95), Key(kReturn) }, CLKPopupMenu::State::Chosen, 101 },
        { "hover on greyed then return", { Move(150, 120), Key(kReturn) }, CLKPopupMenu::State::Open, 0 },
        { "return without a highlight", { Key(kReturn) }, CLKPopupMenu::State::Open, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so calls left by the case before would be counted for this
        // one.
        m_calls.clear();
        // A menu that was chosen from or dismissed takes no more input, so each case needs a new
        // one.
        auto menu = MakeMenu();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Press:
                menu->OnPointer(CLKPopupMenu::Pointer::Press, LKPoint(step.x, step.y));
                break;
            case Step::Release:
                menu->OnPointer(CLKPopupMenu::Pointer::Release, LKPoint(step.x, step.y));
                break;
            case Step::Move:
                menu->OnPointer(CLKPopupMenu::Pointer::Move, LKPoint(step.x, step.y));
                break;
            case Step::Key:
                menu->OnKey(step.key);
                break;
            case Step::FocusLost:
                menu->OnFocusLost();
                break;
            }
        }
        EXPECT_EQ(c.state, menu->GetState());
        EXPECT_EQ(c.id, menu->GetChosenId());
        // The chosen command's action gets its number; a dismissed or open menu calls none.
        menu->RunChoice();
        // Ids are the command number plus 100, which leaves 0 free for no choice. Id 101 therefore
        // expects one call with the number 1.
        EXPECT_EQ(c.id ? std::vector<int> { c.id - 100 } : std::vector<int> {}, m_calls);
    }
}

TEST_F(PopupMenuTest, HighlightFollowsThePointerOverChoosableCommandsOnly)
{
    auto menu = MakeMenu();
    EXPECT_EQ(-1, menu->GetHighlight());
    menu->OnPointer(CLKPopupMenu::Pointer::Move, LKPoint(150, 95));
    // The highlight is an entry index with separators counted, so Paste is 3 here and not 1.
    EXPECT_EQ(3, menu->GetHighlight());
    menu->OnPointer(CLKPopupMenu::Pointer::Move, LKPoint(150, 120));
    EXPECT_EQ(-1, menu->GetHighlight());
    menu->OnPointer(CLKPopupMenu::Pointer::Move, LKPoint(150, 70));
    menu->OnPointer(CLKPopupMenu::Pointer::Leave, LKPoint());
    EXPECT_EQ(-1, menu->GetHighlight());
}

TEST_F(PopupMenuTest, RendersThroughOneSurfaceRedrawnOnlyWhenItsLookChanges)
{
    // Declared before the menu and so destroyed after it, which keeps it alive for as long as the
    // menu may hold a surface of it.
    RecordingCompositor compositor;
    auto menu = MakeMenu();
    menu->Render(compositor, LKPoint(1, 1));
    // Hands over the calls recorded so far and starts again from none, so each later check sees
    // only what the latest step caused.
    std::vector<std::string> calls = compositor.TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("CreateSurface 83x80 target", calls.front());
    // The box is relative to the menu and counted from its bottom: Copy's row lies 10 to 30 below
    // the top, so it starts at 80 - 30 = 50. Its x of 25 is the edge of 3 plus the check column of
    // 22, and its width of 55 is the label's 35 plus the room of 20.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "canvas#1 DrawText Copy 25,50,55,20"));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "EndDraw #1"));
    // Top-left at client (100, 50) of a 1920 pixel high frame, counted upwards from the bottom.
    EXPECT_EQ("DrawSurface #1 at 100,1790 scale 1,1 depth 0 rotation 0,0,0 opacity 1", calls.back());

    // Nothing about the look has changed, so the surface is only drawn again, with no canvas call.
    // The factor 0.5 doubles position and scale: 100 becomes 200, and 1790, which is 1920 - 50 -
    // 80, becomes 3580.
    menu->Render(compositor, LKPoint(0.5f, 0.5f));
    EXPECT_EQ((std::vector<std::string> { "DrawSurface #1 at 200,3580 scale 2,2 depth 0 rotation 0,0,0 opacity 1" }),
              compositor.TakeCalls());

    menu->OnPointer(CLKPopupMenu::Pointer::Move, LKPoint(150, 95));
    menu->Render(compositor, LKPoint(1, 1));
    calls = compositor.TakeCalls();
    // The new highlight changes the look, so the menu is painted again, but on the surface it
    // already has: there is no second CreateSurface.
    EXPECT_EQ("GetCanvas #1", calls.front());

    menu->ReleaseSurface();
    EXPECT_EQ((std::vector<std::string> { "DestroySurface #1" }), compositor.TakeCalls());
    EXPECT_EQ(0, compositor.LiveSurfaces());
}

TEST_F(PopupMenuTest, LooksLikeASystemMenu)
{
    CLKPangoTextMeasurer measurer;
    // Nothing is drawn on it. It has to exist before Layout measures, so that the text gets the
    // fonts the reference picture was made with.
    CanvasImage pinFonts(1, 1);
    CLKPopupMenu menu(MakeRecord(), LKFont { "Tahoma", 12, 0, 400 });
    menu.Layout(measurer);
    menu.Place(LKPoint(0, 0), LKPoint(400, 400));
    const LKPoint size = menu.GetSize();
    // Paste under the pointer.
    menu.OnKey(kUp);
    // Exactly as large as the menu, which was placed at (0, 0), so the picture holds its whole
    // frame and nothing around it.
    CanvasImage image(static_cast<int>(size.x), static_cast<int>(size.y));
    menu.Draw(image.Canvas());
    EXPECT_TRUE(MatchesReference(image.Surface(), "popup_menu"));
}

}  // namespace
