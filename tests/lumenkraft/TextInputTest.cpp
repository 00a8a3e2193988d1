// The text field driven by synthetic keys and pointer events through a headless host whose characters are
// all 7 wide: editing, undo and redo, selection, clipboard, the context menu, caret scrolling and drawing.

#include "lumenkraft/controllers/LKTextInputController.h"
#include "lumenkraft/controllers/LKTextInputItem.h"
#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/support/InputHarness.h"
#include "lumenkraft/support/RecordingCompositor.h"

#include <gtest/gtest.h>

namespace text_input_test {

namespace {

using namespace testing_support;
using Calls = std::vector<std::string>;

// Backspace is sent through `Character`, while Delete and the movement keys go through `Key`. Tab
// is used both ways: as a key it moves the focus, as a character it must insert nothing.
enum Keys { kTab = 9, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46, kBackspace = 8 };

// The field sits at (10, 10), 100 by 20; its text starts 3 units inside the left edge.
constexpr float kTextLeft = 13;
// Vertical middle of the field, which reaches from 10 to 30.
constexpr float kFieldY = 20;

class TextInputTest : public InputHarness {
protected:
    void SetUp() override
    {
        InputHarness::SetUp();
        m_field = Add<Core::CLKTextInputItem>("TextInput", "field", LKRect(10, 10, 100, 20));
        ASSERT_TRUE(m_field);
        m_input = dynamic_cast<Core::CLKTextInputController*>(m_field->GetController());
        ASSERT_TRUE(m_input);
        // Text changes go into the harness journal, which `Changes` counts. A test that watches
        // further events finds them in the same journal.
        Watch(m_field, "onTextChanged");
    }

    // Root x of the boundary before character index.
    static float At(int index) { return kTextLeft + FixedWidthMeasurer::kCharWidth * static_cast<float>(index); }
    // Presses just inside the first character, which leaves the caret at index 0 and nothing
    // selected. Tests that move with arrow keys right afterwards start from there.
    void FocusField() { Press(At(0) + 1, kFieldY), Release(At(0) + 1, kFieldY); }
    CTString Text() const { return m_input->GetText(); }
    // The item reports a normalised range with the lower index first. The controller's own length
    // is signed and is negative when the caret lies before the anchor.
    std::pair<int, int> Selection() const { return { m_field->GetSelectionStart(), m_field->GetSelectionLength() }; }
    int Changes() const { return static_cast<int>(m_journal.size()); }
    // Opens the context menu at the character index; the host picks the command (-1: none).
    const LKMenuRecord& ContextMenu(int index, int choice = -1)
    {
        // The choice is set before the queue runs, because the menu is opened from a posted
        // notification and the host answers at once. Choices number the commands without the
        // separator: Delete is 4 and Select All is 5, although the separator stands between them.
        m_host.SetMenuChoice(choice);
        Pointer(LKPointerData::SecondaryButton, At(index) + 1, kFieldY, LKSecondaryHeld);
        m_host.RunPosted();
        return m_host.GetLastMenu();
    }

    Core::CLKTextInputItem* m_field = nullptr;
    Core::CLKTextInputController* m_input = nullptr;
};

TEST_F(TextInputTest, TypingThenDeletingIsUndoneInOneStepAndRedoneOnce)
{
    FocusField();
    Type("ab");
    Character(kBackspace);
    Character(kBackspace);
    EXPECT_EQ(Text(), "");
    // Two insertions and two deletions, each announced on its own although they undo in groups.
    EXPECT_EQ(Changes(), 4);

    EXPECT_TRUE(Key('Z', LKCtrlHeld));
    // The two deletions form one group, so a single undo brings back both characters and puts the
    // caret behind them. The typing before them was an earlier group and is no longer available.
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(m_input->GetCaret(), 2);
    Key('Z', LKCtrlHeld);
    EXPECT_EQ(Text(), "ab") << "only one group is kept";
    Key('Y', LKCtrlHeld);
    EXPECT_EQ(Text(), "");
    Key('Y', LKCtrlHeld);
    // The second redo finds nothing to redo and must leave the undo intact, which this step
    // proves.
    Key('Z', LKCtrlHeld);
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(m_field->GetText(), "ab");
}

TEST_F(TextInputTest, MovingWithLeftOrRightDropsTheUndo)
{
    FocusField();
    Type("ab");
    // Moving the caret ends the undo group and discards it. The caret is now between the letters,
    // which is why the x lands in the middle.
    Key(kLeft);
    Key('Z', LKCtrlHeld);
    EXPECT_EQ(Text(), "ab");
    EXPECT_FALSE(m_input->CanUndo());
    Type("x");
    EXPECT_EQ(Text(), "axb");
}

TEST_F(TextInputTest, ControlKeysUndoRedoInEitherCaseAndControlCharactersInsertNothing)
{
    FocusField();
    Type("ab");
    // With Control held, a letter is a command and must not be inserted as well.
    Character('c', LKCtrlHeld);
    EXPECT_EQ(Text(), "ab");
    Key('z', LKCtrlHeld);
    EXPECT_EQ(Text(), "");
    // Control with Shift and Z is a second way to redo, beside Control and Y.
    Key('z', LKCtrlHeld | LKShiftHeld);
    EXPECT_EQ(Text(), "ab");
    Character(kTab);
    EXPECT_EQ(Text(), "ab") << "a tab character is not text";
}

TEST_F(TextInputTest, ShiftHomeSelectsBackwardsAndTypingReplacesItInOneUndoStep)
{
    m_field->SetProperty("text", "ab cd");
    FocusField();
    Key(kEnd);
    Key(kHome, LKShiftHeld);
    // The anchor is at 5 and the caret at 0, so the controller's length is -5 while the item
    // reports (0, 5).
    EXPECT_EQ(m_input->GetSelectionLength(), -5);
    EXPECT_EQ(Selection(), std::make_pair(0, 5));
    // The x replaces the five selected characters, and the y continues the same group, so one undo
    // restores the old text.
    Type("xy");
    EXPECT_EQ(Text(), "xy");
    EXPECT_EQ(Selection().second, 0);
    Key('Z', LKCtrlHeld);
    EXPECT_EQ(Text(), "ab cd") << "the replacement and the typing after it are one step";
    EXPECT_EQ(m_input->GetCaret(), 0) << "where the group began";
}

TEST_F(TextInputTest, ShiftAndControlArrowsSelectByCharacterAndWord)
{
    // Two blanks follow the first word: "ab" is at 0, "cd" at 4 and "ef" at 7. A word step goes
    // over all blanks to the next word's start.
    m_field->SetProperty("text", "ab  cd ef");
    FocusField();
    Key(kHome);
    Key(kRight, LKCtrlHeld);
    EXPECT_EQ(m_input->GetCaret(), 4);
    Key(kRight, LKCtrlHeld | LKShiftHeld);
    // The selection runs from 4 to 7 and takes in the blank before "ef"; the next step takes one
    // character off that end.
    EXPECT_EQ(Selection(), std::make_pair(4, 3));
    Key(kLeft, LKShiftHeld);
    EXPECT_EQ(Selection(), std::make_pair(4, 2));
    Key(kEnd);
    Key(kLeft, LKCtrlHeld);
    EXPECT_EQ(m_input->GetCaret(), 7);
    Key(kLeft, LKCtrlHeld);
    EXPECT_EQ(m_input->GetCaret(), 4);
    Key(kHome);
    // A word step at the start stays at 0.
    Key(kLeft, LKCtrlHeld);
    EXPECT_EQ(m_input->GetCaret(), 0);
}

TEST_F(TextInputTest, ClickPlacesTheCaretBeforeTheCharacterAndDoubleClickSelectsAWord)
{
    m_field->SetProperty("text", "ab cd");
    // Second half of "b".
    Press(At(1) + 5, kFieldY);
    Release(At(1) + 5, kFieldY);
    // The point is 5 units into a character 7 wide, past its middle, yet the caret stays before
    // it. The index is rounded down and not to the nearest boundary.
    EXPECT_EQ(m_input->GetCaret(), 1);
    // Just past the middle of the boundary's right character goes past it.
    Press(At(4) + 0.5f, kFieldY);
    EXPECT_EQ(m_input->GetCaret(), 4);

    // The last argument is the click count; 2 makes it a double click.
    Press(At(0) + 3, kFieldY, 0, 2);
    EXPECT_EQ(Selection(), std::make_pair(0, 3)) << "the word and the blank after it";
    Press(At(4) + 1, kFieldY, 0, 2);
    // The last word has no blank after it, so the selection ends with the text.
    EXPECT_EQ(Selection(), std::make_pair(3, 2));
}

TEST_F(TextInputTest, ShiftClickAndDragExtendTheSelection)
{
    m_field->SetProperty("text", "abcdef");
    Press(At(1) + 1, kFieldY);
    // The press at 1 is the anchor and the drag end at 4 is the caret, giving three characters.
    Move(At(4) + 1, kFieldY, LKPrimaryHeld);
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    // Outside the field the drag goes on.
    Move(300, 200, LKPrimaryHeld);
    EXPECT_EQ(Selection(), std::make_pair(1, 5));
    Release(300, 200);
    EXPECT_FALSE(Move(At(2), kFieldY)) << "moves without the button are not the field's";
    // Shift keeps the anchor from the earlier press at 1, so the selection becomes the single
    // character up to 2 instead of starting over.
    Press(At(2) + 1, kFieldY, LKShiftHeld);
    EXPECT_EQ(Selection(), std::make_pair(1, 1));
}

TEST_F(TextInputTest, ClipboardKeysCopyCutAndPasteThroughTheHost)
{
    m_field->SetProperty("text", "ab cd");
    FocusField();
    Key(kHome);
    // Two steps with Shift select "ab", which the copy and then the cut both act on.
    Key(kRight, LKShiftHeld);
    Key(kRight, LKShiftHeld);
    Key('C', LKCtrlHeld);
    EXPECT_EQ(m_host.GetClipboardText(), "ab");
    Key('x', LKCtrlHeld);
    EXPECT_EQ(Text(), " cd");
    Key(kEnd);
    Key('V', LKCtrlHeld);
    EXPECT_EQ(Text(), " cdab");
    m_host.ClearClipboard();
    // Pasting from an empty clipboard must change nothing.
    Key('V', LKCtrlHeld);
    EXPECT_EQ(Text(), " cdab");
    Key('A', LKCtrlHeld);
    Key(kDelete);
    EXPECT_EQ(Text(), "");
}

TEST_F(TextInputTest, DeleteAtTheEndAndBackspaceAtTheStartChangeNothing)
{
    m_field->SetProperty("text", "ab");
    FocusField();
    Key(kEnd);
    Key(kDelete);
    Key(kHome);
    Character(kBackspace);
    EXPECT_EQ(Text(), "ab");
    // Keys with nothing to delete raise no change event, so listeners are not told about edits
    // that did not happen.
    EXPECT_EQ(Changes(), 0);
    Key(kDelete);
    EXPECT_EQ(Text(), "b");
    // Delete removes the character after the caret and leaves the caret where it is.
    EXPECT_EQ(m_input->GetCaret(), 0);
}

TEST_F(TextInputTest, TextPropertyMovesTheCaretToTheEndWithoutEventOrUndo)
{
    FocusField();
    Type("a");
    ASSERT_TRUE(m_field->SetProperty("text", "hello"));
    CTString read;
    ASSERT_TRUE(m_field->GetProperty("text", read));
    EXPECT_EQ(read, "hello");
    EXPECT_EQ(m_input->GetCaret(), 5);
    // The single change is the typed "a"; setting the property raised no event.
    EXPECT_EQ(Changes(), 1);
    // The undo left from typing survives the property write, but the next edit begins a new group
    // on top of "hello". The undo below therefore returns to "hello" and not to the state before
    // it.
    EXPECT_TRUE(m_input->CanUndo());
    // The next edit starts from the new text.
    Type("!");
    EXPECT_EQ(Text(), "hello!");
    Key('Z', LKCtrlHeld);
    EXPECT_EQ(Text(), "hello");
}

TEST_F(TextInputTest, ContextMenuOffersAndRunsTheEditingCommands)
{
    m_field->SetProperty("text", "ab cd");
    FocusField();
    Key('A', LKCtrlHeld);
    const LKMenuRecord& menu = ContextMenu(5);
    // Each entry is flattened to label, shortcut and state, so a mismatch prints the whole menu at
    // once.
    std::vector<std::string> entries;
    for (const LKMenuEntry& entry : menu.entries) {
        entries.push_back(entry.kind == LKMenuEntry::kSeparator
                              ? "-"
                              : entry.label + "|" + entry.shortcut + "|" + (entry.enabled ? "on" : "off"));
    }
    // Undo is off because the text came from the property, Paste because the clipboard is empty,
    // and Select All because everything is selected already.
    EXPECT_EQ(entries,
              (std::vector<std::string> { "Undo|Ctrl + Z|off", "Copy|Ctrl + C|on", "Cut|Ctrl + X|on",
                                          "Paste|Ctrl + V|off", "Delete||on", "-", "Select All|Ctrl + A|off" }));
    EXPECT_EQ(Selection(), std::make_pair(0, 5)) << "the right press keeps the selection";

    ContextMenu(5, 1);  // Copy
    EXPECT_EQ(m_host.GetClipboardText(), "ab cd");
    // Drops the selection first. A right press then places the caret, so the paste goes in at 2:
    // "ab" + "ab cd" + " cd".
    Key(kEnd);
    ContextMenu(2, 3);  // Paste at the pressed place
    EXPECT_EQ(Text(), "abab cd cd");
    EXPECT_TRUE(ContextMenu(0).entries[0].enabled);
    ContextMenu(0, 0);  // Undo
    EXPECT_EQ(Text(), "ab cd");
    // The first entry serves both directions: after an undo it offers the redo, and the same
    // choice 0 runs it.
    EXPECT_EQ(ContextMenu(0).entries[0].label, "Redo");
    ContextMenu(0, 0);  // Redo
    EXPECT_EQ(Text(), "abab cd cd");
    ContextMenu(0, 5);  // Select All
    // Ten characters are selected: the original five and the five pasted.
    EXPECT_EQ(Selection(), std::make_pair(0, 10));
    ContextMenu(0, 4);  // Delete
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(ContextMenu(0).entries.back().enabled) << "nothing to select";
}

TEST_F(TextInputTest, CutFromTheMenuNeedsASelection)
{
    m_field->SetProperty("text", "abc");
    FocusField();
    // Places the caret at 1 without a selection, so the first cut has nothing to take.
    Key(kRight);
    ContextMenu(1, 2);
    EXPECT_EQ(Text(), "abc");
    // Selects only the "b". The right press lands inside that selection and so keeps it for the
    // cut.
    Key(kRight, LKShiftHeld);
    ContextMenu(1, 2);
    EXPECT_EQ(Text(), "ac");
    EXPECT_EQ(m_host.GetClipboardText(), "b");
}

TEST_F(TextInputTest, SecondaryPressElsewhereIsNotTheFocusedFieldsMenu)
{
    FocusField();
    ASSERT_TRUE(m_field->HasKeyFocus());
    // The focused field may see the press before others do, but must decline it because the point
    // lies outside its frame.
    EXPECT_FALSE(Pointer(LKPointerData::SecondaryButton, 300, 200, LKSecondaryHeld));
    m_host.RunPosted();
    EXPECT_EQ(m_host.GetMenuCount(), 0);
}

TEST_F(TextInputTest, FocusShowsTheCaretAndPressOutsideHidesItAndDropsTheSelection)
{
    Watch(m_field, "onFocus");
    Watch(m_field, "onLoseFocus");
    m_field->SetProperty("text", "abc");
    FocusField();
    // The caret is shown through the host once posted notifications have run.
    m_host.RunPosted();
    EXPECT_TRUE(m_field->IsFocused());
    EXPECT_TRUE(m_host.GetCaret().shown);
    // Equals the height of a text line, 12, not the field's 20.
    EXPECT_EQ(m_host.GetCaret().height, 12);
    Key('A', LKCtrlHeld);
    EXPECT_FALSE(Press(300, 200));
    EXPECT_FALSE(m_field->IsFocused());
    EXPECT_FALSE(m_host.GetCaret().shown);
    // Losing focus clears the selection made just before; the text itself stays.
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    // The journal also watches text changes, so this list shows that the property, the focus and
    // the selection raised none.
    EXPECT_EQ(m_journal, (std::vector<std::string> { "field:onFocus", "field:onLoseFocus" }));
}

TEST_F(TextInputTest, PointerOverTheFieldShowsTheTextCursor)
{
    // Starts outside the field, so the next move is an entry into it.
    Move(300, 200);
    Move(At(1), kFieldY);
    EXPECT_EQ(m_field->GetCursorName(), "cursors/ibeam");
    EXPECT_FALSE(Wheel(At(1), kFieldY, 1)) << "the wheel is not the field's";
}

TEST_F(TextInputTest, WithoutAHostNothingIsMeasuredButTheFieldStillEdits)
{
    CLKNotificationSink& sink = *m_graph.GetNotificationSink();
    // With both delegates empty, neither posted nor sent notifications reach the host, so it can
    // no longer measure text, hold the clipboard or open menus.
    sink.postDelegate = LKNotificationDelegate();
    sink.sendDelegate = LKNotificationDelegate();
    FocusField();
    Type("abc");
    Key(kLeft, LKShiftHeld);
    // The cut still removes the selected character although no host can take it for the clipboard.
    Key('X', LKCtrlHeld);
    EXPECT_EQ(Text(), "ab");
    // Unmeasured text has no width, which must not keep the edits above from working.
    EXPECT_EQ(m_field->TextRect().width, 0);
    Pointer(LKPointerData::SecondaryButton, At(1), kFieldY, LKSecondaryHeld);
    EXPECT_EQ(m_host.GetMenuCount(), 0);
}

TEST_F(TextInputTest, TabLeavesTheFieldForTheNextOne)
{
    auto* second = Add<Core::CLKTextInputItem>("TextInput", "second", LKRect(10, 100, 100, 20));
    FocusField();
    // Tab is handled as focus movement, and with Shift it goes back the same way.
    EXPECT_TRUE(Key(kTab));
    EXPECT_TRUE(second->HasKeyFocus());
    EXPECT_TRUE(Key(kTab, LKShiftHeld));
    EXPECT_TRUE(m_field->HasKeyFocus());
}

TEST_F(TextInputTest, LongTextScrollsToKeepTheCaretThreeUnitsInsideEitherEdge)
{
    FocusField();
    Type("abcdefghijklmnopqrst");
    // The scroll offset and the caret position are compared once posted work has run.
    m_host.RunPosted();
    // 20 characters end at 3 + 140; the right inner edge is 97.
    EXPECT_FLOAT_EQ(m_field->GetScrollOffset(), 46);
    // Relative to the root: 10 for the field's left edge plus the inner edge at 97.
    EXPECT_FLOAT_EQ(m_host.GetCaret().position.x, 10 + 97);
    // The text starts left of the field by the scrolled distance, at 3 - 46 = -43.
    EXPECT_FLOAT_EQ(m_field->TextRect().x, 3 - 46);
    Key(kHome);
    m_host.RunPosted();
    EXPECT_FLOAT_EQ(m_field->GetScrollOffset(), 0);
    EXPECT_FLOAT_EQ(m_host.GetCaret().position.x, 10 + 3);
    // A click after scrolling finds the character under the pointer.
    Key(kEnd);
    // The last character spans 90 to 97 inside the field.
    Press(10 + 93, kFieldY);
    EXPECT_EQ(m_input->GetCaret(), 19);
    Press(10 + 89, kFieldY);
    // Field x 89 lies 89 + 46 - 3 = 132 units into the text, and 132 / 7 rounds down to 18.
    // Without the scroll offset the result would be 12.
    EXPECT_EQ(m_input->GetCaret(), 18);
}

// Records the style flags of every font set, beside the calls.
class StyleRecordingCanvas : public RecordingCanvas {
public:
    StyleRecordingCanvas(Calls& calls, Calls& styles)
        : RecordingCanvas(calls, 1)
        , m_styles(styles)
    {}
    void SetFont(const LKFont& font) override
    {
        // The base class still records the call itself. The style goes into a separate list, so
        // the expected call lists do not change.
        RecordingCanvas::SetFont(font);
        m_styles.push_back("style " + std::to_string(font.styleFlags));
    }

private:
    Calls& m_styles;
};

// What the item alone draws, without the canvas's number.
Calls Drawn(CLKBaseItem& item, Calls* styles = nullptr)
{
    Calls calls;
    // Takes the styles when the caller does not want them. It is declared before the canvas, which
    // keeps a reference to it.
    Calls ignored;
    StyleRecordingCanvas canvas(calls, styles ? *styles : ignored);
    item.Draw(&canvas);
    for (std::string& call : calls) {
        call = call.substr(call.find(' ') + 1);
    }
    return calls;
}

TEST_F(TextInputTest, EmptyFieldDrawsItsPromptItalicInThePromptColour)
{
    m_field->SetProperty("prompt-text", "Name");
    Calls styles;
    const Calls calls = Drawn(*m_field, &styles);
    // The field's normal font is set first and the prompt's afterwards; the second one carries the
    // italic flag.
    EXPECT_EQ(styles, (Calls { "style 0", "style 2" }));
    // Measured 28, plus the overhang 1 and 2.
    const std::string r = RectText(LKRect(3, 4, 31, 12));
    EXPECT_EQ(calls, (Calls { "SetFont Helvetica 12", "SetTextLayout 1,0,0", "SetFont Helvetica 12",
                              "SetTextColor " + std::to_string(0xFFC1C1C1u), "DrawText Name " + r }));
}

TEST_F(TextInputTest, SelectionIsDrawnOverOnceOutsideAndOnceInsideItsRectangle)
{
    m_field->SetProperty("text", "abcd");
    m_field->SetProperty("text-line-color", "#ff00ff00");
    // Focus is needed for the outline in the expected calls. The keys then select the characters
    // at 1 and 2 with the caret at 3.
    FocusField();
    Key(kHome);
    Key(kRight);
    Key(kRight, LKShiftHeld);
    Key(kRight, LKShiftHeld);
    const std::string content = RectText(LKRect(0, 0, 100, 20));
    // The selection starts at 3 + 7 = 10 and is two characters, 14 units, wide. Its y of 4 centres
    // a line of 12 in the height of 20.
    const std::string q = RectText(LKRect(10, 4, 14, 12));
    const std::string r = RectText(LKRect(3, 4, 28, 12));
    const std::string line = "DrawLine 3,5 97,5";
    // The whole text is drawn twice with different clips, so characters stand at the same place
    // whether selected or not. The first pass leaves the selection out and uses the normal colour;
    // the second is limited to the selection and draws in white. The text line is repeated in
    // white there because the selection's fill covers it. Each clip is popped before the next, and
    // the outer one last.
    EXPECT_EQ(Drawn(*m_field), (Calls { "SetStrokeWidth 1",
                                        "SetStrokeColor " + std::to_string(0xFF1BA1E2u),
                                        "DrawRoundedRectangle " + content + " 3,3",
                                        "SetFont Helvetica 12",
                                        "SetTextLayout 1,0,0",
                                        "SetStrokeColor " + std::to_string(0xFF00FF00u),
                                        "SetStrokeWidth 1",
                                        line,
                                        "PushClip " + content + " 0",
                                        "SetTextColor " + std::to_string(0xFF000000u),
                                        "SetFillColor " + std::to_string(0xFF1BA1E2u),
                                        "FillRectangle " + q,
                                        "PushClip " + q + " 4",
                                        "DrawText abcd " + r,
                                        "PopClip",
                                        "PushClip " + q + " 0",
                                        "SetStrokeColor " + std::to_string(0xFFFFFFFFu),
                                        "SetStrokeWidth 1",
                                        line,
                                        "SetTextColor " + std::to_string(0xFFFFFFFFu),
                                        "DrawText abcd " + r,
                                        "PopClip",
                                        "PopClip" }));
}

}  // namespace

}  // namespace text_input_test
