/*
 * Declares the controller behind a text field. The public part serves properties, events and
 * editing commands; the private helpers split an edit into changing the text, recording it for
 * undo and moving the caret. Offsets are byte indexes into m_text.
 */
#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/core/LKRect.h"

struct LKPointerData;
struct LKKeyData;

namespace Core {

class CLKTextInputItem;

// Owns the text, caret and selection of a text field: edits on keys, mouse and clipboard, keeps one undo
// group and offers a context menu. One character is one byte.
class CLKTextInputController : public CLKItemController {
public:
    // Kind of the last edit. It decides whether the next one joins the same undo group.
    enum EditKind { EditNone = 0, EditInsert = 1, EditDelete = 2, EditReplace = 3 };

    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;
    void OnAttached() override;
    void OnKeyFocus() override;
    void OnKeyFocusLost() override;
    bool HandleEvent(const CLKInputEvent& event) override;

    const CTString& GetText() const { return m_text; }
    // Replaces the text, clears the selection and puts the caret at the end.
    void SetText(const CTString& text);
    int GetCaret() const { return m_caret; }
    int GetAnchor() const { return m_anchor; }
    // Negative when the selection extends left of the anchor.
    int GetSelectionLength() const { return m_selectionLength; }
    bool CanUndo() const { return m_canUndo; }
    bool CanRedo() const { return m_canRedo; }

    void UpdateCaret();
    void UpdateSelection();
    void SelectAll();
    void Copy();
    void Cut();
    void Paste();
    void Undo();
    void Redo();
    void DeleteSelection();

private:
    CLKTextInputItem* Field() const;
    void BeginGroup();
    void Changed();
    void DeleteText(int position, int count);
    void InsertText(int position, const CTString& characters);
    void ReplaceText(int position, int count, const CTString& characters);
    void ResetUndo();
    void DeleteChars(int n);
    void InsertOrReplace(const CTString& characters);
    void MoveCaret(int caret, bool extend);
    // Both word searches return an index from 0 to the text's length.
    int WordStartBefore(int i) const;
    int NextWordStart(int i) const;
    bool OnKey(const LKKeyData& key);
    bool OnPointer(LKPointerData& pointer);
    void ShowMenu(const LKPoint& position);

    bool m_canUndo = false;
    bool m_canRedo = false;
    int m_lastEdit = EditNone;
    // Caret positions that Undo and Redo return to.
    int m_undoCaret = 0;
    int m_redoCaret = 0;
    CTString m_undoText;
    // Text after the current group; differs from m_text after an undo or SetText.
    CTString m_workingText;
    // Fixed end of the selection; the length is signed and counted from here.
    int m_anchor = 0;
    int m_selectionLength = 0;
    int m_caret = 0;
    CTString m_text;
    // Modifier state of the latest keyboard or pointer event.
    bool m_ctrl = false;
    bool m_shift = false;
};

}  // namespace Core
