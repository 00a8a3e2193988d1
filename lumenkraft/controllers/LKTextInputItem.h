#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/ILKHostCommands.h"

namespace Core {

// A single-line text field: draws the text (or its prompt), the selection and the focus border, and keeps
// the caret in view by scrolling the text. All measuring is asked of the host. Its controller edits.
class CLKTextInputItem : public CLKItem {
public:
    CLKTextInputItem();

    void CreateChildren() override;
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;

    void SetText(const CTString& text);
    const CTString& GetText() const { return m_text; }
    void SetSelection(int start, int length);
    int GetSelectionStart() const { return m_selectionStart; }
    int GetSelectionLength() const { return m_selectionLength; }
    void SetFocused(bool focused);
    bool IsFocused() const { return m_focused; }
    float GetScrollOffset() const { return m_scrollOffset; }
    void ShowCaret();
    void HideCaret();
    void SetCaretPosition(int index);
    // Inside a character gives the index before it.
    int CharacterIndexAt(const LKPoint& position);
    LKRect TextRect();
    const LKFont& GetFont() const { return m_font; }
    const LKFontMetricsRecord& GetMetrics() const { return m_metrics; }

private:
    float MeasureWidth(const char* text, int length, const LKFont& font);
    void RefreshMetrics();
    const CTString& GetPromptText() const { return m_promptText; }
    void SetPromptText(const CTString& text);
    void DrawTextLine(ILKCanvas* canvas, const LKRect& r, LKColor color);

    bool m_focusBorderEnable = true;
    bool m_focused = false;
    LKColor m_focusBorderColor;
    LKColor m_textLineColor;
    LKColor m_selectionBackgroundColor;
    LKColor m_selectionTextColor;
    LKColor m_promptColor;
    LKColor m_textColor;
    LKFont m_font;
    LKFont m_promptFont;
    LKFontMetricsRecord m_metrics;
    LKTextLayout m_layout;
    CTString m_promptText;
    CTString m_text;
    float m_scrollOffset = 0;
    int m_selectionStart = 0;
    int m_selectionLength = 0;
};

}  // namespace Core
