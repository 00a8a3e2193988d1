/*
 * Edits a line of text in response to keys, pointer and clipboard, and mirrors the result to a
 * CLKTextInputItem that draws it. HandleEvent records Ctrl and Shift, then hands over to OnKey or
 * OnPointer. Edits pass through DeleteText, InsertText or ReplaceText, which change m_workingText,
 * and Changed copies that to m_text and to the field. The selection is an anchor with a signed
 * length, and the caret is kept separately, so after an edit both must be set and pushed with
 * UpdateCaret and UpdateSelection. Undo holds one group: m_undoText is the text before it and
 * m_workingText the text after it.
 */
#include "lumenkraft/controllers/LKTextInputController.h"
#include "lumenkraft/core/LKVirtualKeys.h"

#include "lumenkraft/controllers/LKKeyFocusController.h"
#include "lumenkraft/controllers/LKTextInputItem.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/core/LKResponderChain.h"
#include "lumenkraft/host/ILKHostCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Core {

namespace {

using namespace LKVirtualKey;

// Characters as character events carry them.
enum Characters { kBackspaceCharacter = 8, kTabCharacter = 9 };

// The cast matters: isspace has undefined behaviour for negative values, which a plain char above
// 127 can have.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Frees the record that ShowMenu allocates and posts, once the notification is released.
void ReleaseMenu(void*, void* data) { delete static_cast<LKMenuRecord*>(data); }

void SetIBeamCursor(void*, CLKBaseItem* sender, const LKEventArgument&)
{
    if (sender) {
        sender->SetCursor("cursors/ibeam");
    }
}

}  // namespace

// Null when the item is of another type; the text and caret are still kept here then, without
// being shown.
CLKTextInputItem* CLKTextInputController::Field() const { return dynamic_cast<CLKTextInputItem*>(GetItem()); }

void CLKTextInputController::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItemController::RegisterProperties(properties);
    properties.Add("text",
                   CLKPropertyT<CTString>::NewForAccessors(properties, "text", this, &CLKTextInputController::GetText,
                                                           &CLKTextInputController::SetText));
}

void CLKTextInputController::DeclareEvents(bool declare)
{
    for (const char* name : { "onTextChanged", "onFocus", "onLoseFocus", "onEnter", "onLeave" }) {
        if (declare) {
            DeclareEvent(name);
        } else {
            DisconnectOwnEvent(name);
        }
    }
}

void CLKTextInputController::Connect(bool connect)
{
    if (connect) {
        ConnectEvent("", "onEnter", nullptr, &SetIBeamCursor);
    } else {
        DisconnectEvent("", "onEnter");
    }
}

// Keeps a text that was set before attaching and puts the caret at its end, with nothing selected
// and nothing to undo.
void CLKTextInputController::OnAttached()
{
    m_canUndo = false;
    m_canRedo = false;
    m_ctrl = false;
    m_shift = false;
    m_caret = m_anchor = static_cast<int>(m_text.size());
    m_selectionLength = 0;
    CapturePointer(CLKResponderChain::TrackEnterLeave);
}

void CLKTextInputController::OnKeyFocus()
{
    if (CLKTextInputItem* field = Field()) {
        // ShowCaret refreshes the font metrics and places the caret at the start of the text, so
        // UpdateCaret has to follow to move it to m_caret.
        field->ShowCaret();
        field->SetFocused(true);
    }
    UpdateCaret();
    FireEvent("onFocus");
}

void CLKTextInputController::OnKeyFocusLost()
{
    // The highlight goes with the focus, while the caret index is kept for the next time the field
    // gets it.
    m_selectionLength = 0;
    UpdateSelection();
    if (CLKTextInputItem* field = Field()) {
        field->HideCaret();
        field->SetFocused(false);
    }
    FireEvent("onLoseFocus");
}

// Fires no onTextChanged and leaves m_workingText alone. The difference between the two texts is
// what tells the next insertion or deletion to start a new undo group.
void CLKTextInputController::SetText(const CTString& text)
{
    m_text = text;
    if (CLKTextInputItem* field = Field()) {
        field->SetText(text);
    }
    m_caret = m_anchor = static_cast<int>(m_text.size());
    m_selectionLength = 0;
    UpdateSelection();
    // Moving the caret posts a caret notification, which is wanted just while this field has the
    // focus.
    if (HasKeyFocus()) {
        UpdateCaret();
    }
}

// Limits the index to the text, so callers may pass a value beyond either end, then lets the field
// scroll it into view.
void CLKTextInputController::UpdateCaret()
{
    m_caret = std::clamp(m_caret, 0, static_cast<int>(m_text.size()));
    if (CLKTextInputItem* field = Field()) {
        field->SetCaretPosition(m_caret);
    }
}

void CLKTextInputController::UpdateSelection()
{
    if (CLKTextInputItem* field = Field()) {
        // The field wants a left end and a positive length: anchor 7 with length -3 becomes start
        // 4, length 3.
        field->SetSelection(std::min(m_anchor, m_anchor + m_selectionLength), std::abs(m_selectionLength));
    }
}

// Takes the snapshot that Undo returns to. The working copy starts from m_text, so edits made
// outside the group are not lost.
void CLKTextInputController::BeginGroup()
{
    m_undoCaret = m_caret;
    m_undoText = m_workingText = m_text;
}

// Publishes the working text. A new edit ends the chance to redo, because m_workingText no longer
// holds the undone text. The event is fired before the callers move the caret, so m_caret still
// has its old value at that point.
void CLKTextInputController::Changed()
{
    m_canUndo = true;
    m_canRedo = false;
    m_text = m_workingText;
    if (CLKTextInputItem* field = Field()) {
        field->SetText(m_text);
    }
    FireEvent("onTextChanged");
}

// Deletions in a row share one group: two backspaces at the end of "abcd" leave "ab", and one Undo
// brings back "abcd". Position and count are cut to the text, so a count past the end deletes up
// to the end.
void CLKTextInputController::DeleteText(int position, int count)
{
    // A text set through the property since the group began starts a new group on it.
    if (m_lastEdit != EditDelete || m_workingText != m_text) {
        BeginGroup();
    }
    m_lastEdit = EditDelete;
    const int length = static_cast<int>(m_workingText.size());
    position = std::clamp(position, 0, length);
    m_workingText.erase(position, std::clamp(count, 0, length - position));
    Changed();
}

void CLKTextInputController::InsertText(int position, const CTString& characters)
{
    // An insertion also continues a replacement. Typing "hi" over a selected "hello" is a
    // replacement by "h" and an insertion of "i", and one Undo restores "hello".
    if ((m_lastEdit != EditInsert && m_lastEdit != EditReplace) || m_workingText != m_text) {
        BeginGroup();
    }
    m_lastEdit = EditInsert;
    m_workingText.insert(std::clamp(position, 0, static_cast<int>(m_workingText.size())), characters);
    Changed();
}

// Starts a new group whatever came before, so the replaced selection can be brought back by
// itself.
void CLKTextInputController::ReplaceText(int position, int count, const CTString& characters)
{
    BeginGroup();
    m_lastEdit = EditReplace;
    const int length = static_cast<int>(m_workingText.size());
    position = std::clamp(position, 0, length);
    m_workingText.replace(position, std::clamp(count, 0, length - position), characters);
    Changed();
}

// Steps back over the whole group. m_workingText is left as it is, since Redo takes its text from
// there; a second call does nothing until there has been a Redo or a new edit.
void CLKTextInputController::Undo()
{
    if (!m_canUndo) {
        return;
    }
    m_canUndo = false;
    m_canRedo = true;
    m_text = m_undoText;
    if (CLKTextInputItem* field = Field()) {
        field->SetText(m_text);
    }
    // Must be saved before m_caret is overwritten in the next step.
    m_redoCaret = m_caret;
    m_caret = m_anchor = m_undoCaret;
    m_selectionLength = 0;
    UpdateSelection();
    UpdateCaret();
    // Makes the next edit start a new group instead of joining the one just undone.
    m_lastEdit = EditNone;
}

// Puts back the text and caret that Undo left behind. The group counts as undoable again, with its
// snapshot unchanged.
void CLKTextInputController::Redo()
{
    if (!m_canRedo) {
        return;
    }
    m_canUndo = true;
    m_canRedo = false;
    m_text = m_workingText;
    if (CLKTextInputItem* field = Field()) {
        field->SetText(m_text);
    }
    m_caret = m_anchor = m_redoCaret;
    m_selectionLength = 0;
    UpdateSelection();
    UpdateCaret();
}

// Closes the current group and gives up undoing it. Used when the caret is moved by an arrow key
// or a click, so that typing at the new place is a group of its own.
void CLKTextInputController::ResetUndo()
{
    m_canUndo = false;
    m_lastEdit = EditNone;
}

// Leaves the caret and anchor at the left end of what was selected, whichever way the selection
// ran. Cut and DeleteChars call it after testing for a selection, and the menu entry is enabled
// under the same condition.
void CLKTextInputController::DeleteSelection()
{
    const int start = std::min(m_anchor, m_anchor + m_selectionLength);
    DeleteText(start, std::abs(m_selectionLength));
    m_anchor = m_caret = start;
    m_selectionLength = 0;
    UpdateCaret();
    UpdateSelection();
}

// A negative n deletes that many characters before the caret, and 0 deletes the one after it. A
// selection takes precedence and is deleted whatever n is.
void CLKTextInputController::DeleteChars(int n)
{
    if (m_selectionLength != 0) {
        DeleteSelection();
        return;
    }
    const int start = std::min(m_caret, m_caret + n);
    // Nothing before the start or after the end to delete.
    if (start < 0 || start >= static_cast<int>(m_text.size())) {
        return;
    }
    // With the caret at 5, n = -1 deletes one character at 4 and moves the caret to 4. With n = 0
    // the start is the caret itself, the count is raised to 1 and the caret stays.
    DeleteText(start, std::max(std::abs(n), 1));
    m_caret += n;
    m_anchor = m_caret;
    UpdateCaret();
}

// Common path of typing and pasting. In both branches the caret and anchor end up behind the new
// characters with nothing selected.
void CLKTextInputController::InsertOrReplace(const CTString& characters)
{
    const int length = static_cast<int>(characters.size());
    if (m_selectionLength != 0) {
        const int start = std::min(m_anchor, m_anchor + m_selectionLength);
        ReplaceText(start, std::abs(m_selectionLength), characters);
        // The field already has the new text here but still the old selection; the selection must
        // be cleared before UpdateSelection sends it.
        m_selectionLength = 0;
        m_anchor = m_caret = start + length;
        UpdateSelection();
        UpdateCaret();
        return;
    }
    InsertText(m_caret, characters);
    m_anchor = m_caret += length;
    UpdateCaret();
}

void CLKTextInputController::SelectAll()
{
    m_anchor = 0;
    // The caret goes to the far end, so a later Shift movement changes the selection from there.
    m_selectionLength = m_caret = static_cast<int>(m_text.size());
    UpdateCaret();
    UpdateSelection();
}

void CLKTextInputController::Copy()
{
    // The start is kept within the text for substr, which cuts a count that runs past the end.
    const int start = std::clamp(std::min(m_anchor, m_anchor + m_selectionLength), 0, static_cast<int>(m_text.size()));
    LKClipboardRecord clipboard;
    clipboard.type = LKClipboardRecord::kText;
    clipboard.text = m_text.substr(start, std::abs(m_selectionLength));
    SendNotification("SETCLIPBOARD", "LKClipboard", &clipboard);
}

void CLKTextInputController::Cut()
{
    if (m_selectionLength != 0) {
        // Copying comes first because DeleteSelection clears the range that Copy reads.
        Copy();
        DeleteSelection();
    }
}

void CLKTextInputController::Paste()
{
    LKClipboardRecord clipboard;
    clipboard.type = LKClipboardRecord::kText;
    // The record lives on the stack and is read right after the call, so the reply has to be
    // written into it before SendNotification returns.
    SendNotification("GETCLIPBOARD", "LKClipboard", &clipboard);
    if (clipboard.type == LKClipboardRecord::kText) {
        InsertOrReplace(clipboard.text);
    }
}

// Goes back over blanks, then over the word, then forward to its first character. In "one two", 5
// gives 4, and 3, the blank, gives 0. An empty text gives 0.
int CLKTextInputController::WordStartBefore(int i) const
{
    const int length = static_cast<int>(m_text.size());
    int j = std::min(i, length - 1);
    while (j >= 0 && IsBlank(m_text[j])) {
        --j;
    }
    while (j >= 0 && !IsBlank(m_text[j])) {
        --j;
    }
    // The loop above stops at -1 when the word begins the text, or else on the blank before it,
    // which the next loop steps over.
    j = std::max(j, 0);
    while (j < length && IsBlank(m_text[j])) {
        ++j;
    }
    return j;
}

// Skips the rest of the word and the blanks behind it: in "one two", 0 gives 4, and 4 gives 7, the
// end of the text.
int CLKTextInputController::NextWordStart(int i) const
{
    const int length = static_cast<int>(m_text.size());
    int j = std::clamp(i, 0, length);
    while (j < length && !IsBlank(m_text[j])) {
        ++j;
    }
    while (j < length && IsBlank(m_text[j])) {
        ++j;
    }
    return j;
}

void CLKTextInputController::MoveCaret(int caret, bool extend)
{
    const int before = m_caret;
    m_caret = std::clamp(caret, 0, static_cast<int>(m_text.size()));
    UpdateCaret();
    if (extend) {
        // Adds the distance really moved. It is taken after the clamp, so Shift and Left at the
        // start of the text add 0 instead of growing the selection.
        m_selectionLength += m_caret - before;
    } else {
        m_anchor = m_caret;
        m_selectionLength = 0;
    }
    UpdateSelection();
}

// Every path returns true, so the focused field also takes keys that do nothing in it.
bool CLKTextInputController::OnKey(const LKKeyData& key)
{
    if (key.kind == LKKeyData::Character) {
        // Ctrl shortcuts and Tab are acted on as key presses further down, and their characters
        // must not be inserted as well.
        if (m_ctrl || key.character == kTabCharacter) {
            return true;
        }
        // Backspace is handled as a character, while Delete is handled as a key press.
        if (key.character == kBackspaceCharacter) {
            DeleteChars(-1);
        } else {
            InsertOrReplace(CTString(1, static_cast<char>(key.character)));
        }
        return true;
    }
    if (key.kind != LKKeyData::KeyDown) {
        return true;
    }
    switch (key.virtualKey) {
    case kTab:
        MoveKeyFocus(*this, key.flags);
        return true;
    case kEnd:
    case kHome:
        MoveCaret(key.virtualKey == kEnd ? static_cast<int>(m_text.size()) : 0, m_shift);
        return true;
    case kLeft:
    case kRight: {
        ResetUndo();
        const bool left = key.virtualKey == kLeft;
        int caret = left ? m_caret - 1 : m_caret + 1;
        if (m_ctrl) {
            // Going left starts one before the caret, so that a caret already at a word's start
            // reaches the previous word: in "one two", from 4 to 0.
            caret = left ? WordStartBefore(m_caret - 1) : NextWordStart(m_caret);
        }
        MoveCaret(caret, m_shift);
        return true;
    }
    case kDelete:
        DeleteChars(0);
        return true;
    default:
        break;
    }
    // The keys below are shortcuts; without Ctrl the letter arrives again as a character event and
    // is inserted then.
    if (!m_ctrl) {
        return true;
    }
    // Letters by upper- or lower-case code.
    const int letter = key.virtualKey >= 'a' && key.virtualKey <= 'z' ? key.virtualKey - ('a' - 'A') : key.virtualKey;
    switch (letter) {
    case 'A':
        SelectAll();
        break;
    case 'C':
        Copy();
        break;
    case 'V':
        Paste();
        break;
    case 'X':
        Cut();
        break;
    case 'Y':
        Redo();
        break;
    case 'Z':
        if (m_shift) {
            Redo();
        } else {
            Undo();
        }
        break;
    default:
        break;
    }
    return true;
}

// Builds the menu from the present state. The entries hold this controller and call it when
// chosen, so it has to outlive the menu.
void CLKTextInputController::ShowMenu(const LKPoint& position)
{
    // On the heap because the notification is posted and read later; ReleaseMenu deletes the
    // record.
    auto* menu = new LKMenuRecord;
    menu->position = position;
    auto add = [this, menu](const char* label, const char* shortcut, bool enabled, std::function<void(int)> action) {
        LKMenuEntry entry;
        entry.label = label;
        entry.shortcut = shortcut;
        entry.enabled = enabled;
        entry.action.receiver = this;
        entry.action.method = std::move(action);
        menu->entries.push_back(std::move(entry));
    };
    const bool selected = m_selectionLength != 0;
    // Undo and Redo share one place. The two flags are never set together, so a pending redo means
    // there is nothing to undo.
    if (m_canRedo) {
        add("Redo", "Ctrl + Shift + Z", true, [this](int) { Redo(); });
    } else {
        add("Undo", "Ctrl + Z", m_canUndo, [this](int) { Undo(); });
    }
    add("Copy", "Ctrl + C", selected, [this](int) { Copy(); });
    add("Cut", "Ctrl + X", selected, [this](int) { Cut(); });
    // Asks for the clipboard's type alone, to decide whether Paste is enabled.
    LKClipboardRecord clipboard;
    SendNotification("GETCLIPBOARDTYPE", "LKClipboard", &clipboard);
    add("Paste", "Ctrl + V", clipboard.type == LKClipboardRecord::kText, [this](int) { Paste(); });
    add("Delete", "", selected, [this](int) { DeleteSelection(); });
    LKMenuEntry separator;
    separator.kind = LKMenuEntry::kSeparator;
    menu->entries.push_back(separator);
    const int length = static_cast<int>(m_text.size());
    // Disabled for an empty text and when the selection already covers all of it.
    add("Select All", "Ctrl + A", length > 0 && std::abs(m_selectionLength) < length, [this](int) { SelectAll(); });
    PostNotification("SHOWMENU", "LKMenu", menu, LKReleaseDelegate { nullptr, &ReleaseMenu });
}

// Expects an item to be present, which HandleEvent checks, and a position in the item's own
// coordinates. The result tells whether the field took the event.
bool CLKTextInputController::OnPointer(LKPointerData& pointer)
{
    CLKTextInputItem* field = Field();
    const bool inside = GetItem()->HitTestLocal(pointer.position);
    // Without a field there is nothing to measure, so the caret stays where it is.
    const auto indexAt = [&]() { return field ? field->CharacterIndexAt(pointer.position) : m_caret; };
    switch (pointer.kind) {
    case LKPointerData::PrimaryButton:
        if ((pointer.flags & LKPrimaryHeld) == 0) {
            // Releasing the button ends the drag, so tracking of moves is dropped again.
            CapturePointer(CLKResponderChain::TrackEnterLeave);
            return true;
        }
        if (!inside) {
            // A press outside gives up the key focus but is reported as not handled, leaving it to
            // others.
            if (HasKeyFocus()) {
                ReleaseKeyFocus();
            }
            return false;
        }
        // Moves are tracked from the press on so that dragging can extend the selection.
        CapturePointer(CLKResponderChain::TrackEnterLeave | CLKResponderChain::TrackMoves);
        SetKeyFocus();
        ResetUndo();
        if (pointer.clickCount == 1) {
            m_caret = indexAt();
            UpdateCaret();
            if (m_shift) {
                // Shift keeps the old anchor: anchor 2 and a click at 6 select 4 characters, a
                // click at 0 gives -2.
                m_selectionLength = m_caret - m_anchor;
            } else {
                m_anchor = m_caret;
                m_selectionLength = 0;
            }
        } else {
            // Further clicks select the word with the blanks behind it: in "one two", index 1
            // gives start 0, end 4 and length 4.
            const int i = indexAt();
            const int start = m_text.empty() ? 0 : WordStartBefore(i);
            const int end = m_text.empty() ? 0 : NextWordStart(i);
            m_caret = m_anchor = start;
            m_selectionLength = end - start;
        }
        UpdateSelection();
        return true;
    case LKPointerData::SecondaryButton:
        // A press elsewhere on the screen reaches the focused field first: it is not the field's.
        if (!inside) {
            return false;
        }
        if ((pointer.flags & LKSecondaryHeld) != 0) {
            // The anchor and selection stay, so Copy and Cut in the menu act on what was selected.
            // With nothing selected, Paste inserts at this new caret.
            m_caret = indexAt();
            UpdateCaret();
            ShowMenu(pointer.position);
        }
        return true;
    case LKPointerData::Move:
    case LKPointerData::Leave:
        // Without the button held this is mere hovering and not the field's concern.
        if ((pointer.flags & LKPrimaryHeld) == 0) {
            return false;
        }
        m_caret = indexAt();
        UpdateCaret();
        // The anchor stays where the press put it. Dragging from 6 back to 2 gives -4, which
        // UpdateSelection turns into start 2, length 4.
        m_selectionLength = m_caret - m_anchor;
        UpdateSelection();
        return true;
    default:
        return false;
    }
}

bool CLKTextInputController::HandleEvent(const CLKInputEvent& event)
{
    if (!GetItem() || !event.data) {
        return false;
    }
    if (event.type == CLKInputEvent::Keyboard) {
        const auto& key = *static_cast<const LKKeyData*>(event.data);
        // The modifiers are read again from each keyboard or pointer event, so a Ctrl or Shift
        // released while another item had the focus does not stick.
        m_ctrl = (key.flags & LKCtrlHeld) != 0;
        m_shift = (key.flags & LKShiftHeld) != 0;
        return OnKey(key);
    }
    if (event.type != CLKInputEvent::Pointer) {
        return false;
    }
    auto& pointer = *static_cast<LKPointerData*>(event.data);
    m_ctrl = (pointer.flags & LKCtrlHeld) != 0;
    m_shift = (pointer.flags & LKShiftHeld) != 0;
    // OnPointer gets the position relative to the item, and its answer is returned.
    return WithLocalPointer(*GetItem(), pointer, [this](LKPointerData& local) { return OnPointer(local); });
}

}  // namespace Core
