/*
 * Draws a one-line text field and works out where its characters and the caret lie. Widths come
 * from the host through MeasureWidth, which also refreshes m_metrics, and TextRect combines them
 * with alignment and scroll offset into the rectangle that drawing, hit testing and caret
 * placement share. SetCaretPosition changes the scroll offset so that the caret stays between the
 * insets. The text, selection and focus are copies pushed in by a controller, and setting them
 * requests a redraw.
 */
#include "lumenkraft/controllers/LKTextInputItem.h"

#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/primitiveitems/LKFontProperties.h"
#include "lumenkraft/render/ILKCanvas.h"

#include <algorithm>
#include <cmath>

namespace Core {

namespace {

// Margin kept free at the left and right of the text, in item units.
constexpr float kInset = 3.0f;
constexpr int kItalic = 2;
const LKColor kBlack { 0xFF000000 };

// Frees the caret records that SetCaretPosition and ShowCaret post.
void ReleaseCaret(void*, void* data) { delete static_cast<LKCaretRecord*>(data); }

}  // namespace

CLKTextInputItem::CLKTextInputItem()
    : m_focusBorderColor(kBlack)
    , m_textLineColor(kBlack)
    , m_selectionBackgroundColor(kBlack)
    , m_selectionTextColor(kBlack)
    , m_promptColor(kBlack)
    , m_textColor(kBlack)
{
    m_font.family = "Helvetica";
    m_layout.verticalAlignment = LKStringAlignments::Center;
    m_layout.horizontalAlignment = LKStringAlignments::Near;
    m_layout.trimMode = LKStringTrimModes::None;
}

// Sets the default colours and clears the selection, focus, scrolling and prompt. Values given to
// these members earlier are overwritten, so properties have to be applied after this call.
void CLKTextInputItem::CreateChildren()
{
    CLKItem::CreateChildren();
    m_focusBorderEnable = true;
    m_focusBorderColor = LKColor(0xFF1BA1E2);
    // A value of 0 means no line; Draw tests for it.
    m_textLineColor = LKColor(0);
    m_selectionBackgroundColor = LKColor(0xFF1BA1E2);
    m_selectionTextColor = LKColor(0xFFFFFFFF);
    m_promptColor = LKColor(0xFFC1C1C1);
    m_textColor = kBlack;
    SetAcceptsKeyEvents(true);
    m_focused = false;
    m_selectionStart = 0;
    m_selectionLength = 0;
    m_scrollOffset = 0;
    m_promptText.clear();
}

void CLKTextInputItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("color", CLKPropertyT<LKColor>::NewForMember(properties, "color", &m_textColor));
    properties.Add("text-line-color",
                   CLKPropertyT<LKColor>::NewForMember(properties, "text-line-color", &m_textLineColor));
    properties.Add("prompt-text", CLKPropertyT<CTString>::NewForAccessors(properties, "prompt-text", this,
                                                                          &CLKTextInputItem::GetPromptText,
                                                                          &CLKTextInputItem::SetPromptText));
    properties.Add("prompt-color", CLKPropertyT<LKColor>::NewForMember(properties, "prompt-color", &m_promptColor));
    properties.Add(
        "selection-background-color",
        CLKPropertyT<LKColor>::NewForMember(properties, "selection-background-color", &m_selectionBackgroundColor));
    properties.Add("selection-text-color",
                   CLKPropertyT<LKColor>::NewForMember(properties, "selection-text-color", &m_selectionTextColor));
    // The callback refreshes the stored metrics, which depend on the font.
    LKRegisterFontProperties(properties, m_font, [this]() { RefreshMetrics(); });
    properties.Add("horizontal-alignment", CLKPropertyT<LKStringAlignments::Value>::NewForMember(
                                               properties, "horizontal-alignment", &m_layout.horizontalAlignment));
    properties.Add("vertical-alignment", CLKPropertyT<LKStringAlignments::Value>::NewForMember(
                                             properties, "vertical-alignment", &m_layout.verticalAlignment));
    properties.Add("focus-border-enable",
                   CLKPropertyT<bool>::NewForMember(properties, "focus-border-enable", &m_focusBorderEnable));
    properties.Add("focus-border-color",
                   CLKPropertyT<LKColor>::NewForMember(properties, "focus-border-color", &m_focusBorderColor));
}

void CLKTextInputItem::SetPromptText(const CTString& text)
{
    m_promptText = text;
    Invalidate();
}

// Starts from a fresh record so that nothing from the former font remains, and lets the receiver
// fill it in during the call.
void CLKTextInputItem::RefreshMetrics()
{
    m_metrics = LKFontMetricsRecord();
    m_metrics.font = m_font;
    SendNotification("GETFONTMETRICS", "LKFontMetrics", &m_metrics);
}

// Returns the width of the first length characters, so part of a text can be measured without
// copying it. As a side effect, line height, descent, overhang and internal leading in m_metrics
// become those of the font passed in.
float CLKTextInputItem::MeasureWidth(const char* text, int length, const LKFont& font)
{
    LKTextExtentRecord extent;
    extent.font = font;
    extent.text = text;
    extent.length = length;
    SendNotification("GETTEXTEXTENT", "LKTextExtent", &extent);
    m_metrics.lineHeight = extent.metrics.lineHeight;
    m_metrics.descent = extent.metrics.descent;
    m_metrics.overhang = extent.metrics.overhang;
    m_metrics.internalLeading = extent.metrics.internalLeading;
    return extent.width;
}

// Rectangle of the text, or of the prompt when there is no text. Measuring has to come first,
// because the line height read below is updated by it. With neither text nor prompt the width is 0
// and the earlier metrics are used.
LKRect CLKTextInputItem::TextRect()
{
    float textWidth = 0;
    if (!m_text.empty()) {
        textWidth = MeasureWidth(m_text.c_str(), static_cast<int>(m_text.size()), m_font);
    } else if (!m_promptText.empty()) {
        // The prompt is drawn in italics, so it is measured that way too.
        LKFont italic = m_font;
        italic.styleFlags |= kItalic;
        textWidth = MeasureWidth(m_promptText.c_str(), static_cast<int>(m_promptText.size()), italic);
    }
    // The prompt's rectangle gets extra room for the slanted last letter; the alignment below
    // still uses the bare width.
    const float width = m_text.empty() && !m_promptText.empty() ? m_metrics.overhang + textWidth + 2 : textWidth;
    const float w = GetWidth();
    const float h = GetHeight();
    const float lineHeight = m_metrics.lineHeight;
    LKRect r(0, 0, width, lineHeight);
    switch (m_layout.horizontalAlignment) {
    case LKStringAlignments::Center:
        // Centres in the space right of the inset: width 103 and text 40 give 50 + 3 - 20 = 33.
        r.x = (w - kInset) * 0.5f + kInset - textWidth * 0.5f;
        break;
    case LKStringAlignments::Far:
        r.x = w - textWidth - kInset;
        break;
    default:
        // The scroll offset applies to this alignment alone; a positive one shifts the text to the
        // left.
        r.x = kInset - m_scrollOffset;
        break;
    }
    switch (m_layout.verticalAlignment) {
    case LKStringAlignments::Near:
        // y grows upwards, so the top line starts one line height below the item's top.
        r.y = h - lineHeight;
        break;
    case LKStringAlignments::Far:
        r.y = 0;
        break;
    default:
        r.y = h * 0.5f - lineHeight * 0.5f;
        break;
    }
    return r;
}

void CLKTextInputItem::DrawTextLine(ILKCanvas* canvas, const LKRect& r, LKColor color)
{
    canvas->SetStrokeColor(color);
    canvas->SetStrokeWidth(1.0f);
    // The descent above the rectangle's bottom is the baseline; the line runs 2 units below it.
    const float y = r.y + m_metrics.descent - 2;
    canvas->DrawLine(LKPoint(r.x, y), LKPoint(std::max(GetWidth() - kInset, r.width), y));
}

// Paints back to front: focus border, text line, selection, text. TextRect comes before the text
// line, which needs the metrics it refreshes.
void CLKTextInputItem::Draw(ILKCanvas* canvas)
{
    const LKRect content = GetContentRect();
    if (m_focusBorderEnable && m_focused) {
        canvas->SetStrokeWidth(1.0f);
        canvas->SetStrokeColor(m_focusBorderColor);
        canvas->DrawRoundedRectangle(content, LKCorners::All, 3.0f, 3.0f);
    }
    canvas->SetFont(m_font);
    canvas->SetTextLayout(m_layout);
    const LKRect r = TextRect();
    if (m_textLineColor.value != 0) {
        DrawTextLine(canvas, r, m_textLineColor);
    }
    // The prompt is drawn without a clip, so returning here leaves no clip to pop.
    if (m_text.empty()) {
        LKFont italic = m_font;
        italic.styleFlags |= kItalic;
        canvas->SetFont(italic);
        canvas->SetTextColor(m_promptColor);
        canvas->DrawText(m_promptText, r, 1);
        return;
    }
    // A clip of its own (a layer within any outer clip): combining needs an outer clip to combine with.
    canvas->PushClip(content, 0);
    canvas->SetTextColor(m_textColor);
    const int length = static_cast<int>(m_text.size());
    // The stored selection can be older than the text, since the controller sends the new text
    // first. Start 8 and length 4 on a text of 5 become 5 and 0, and nothing is highlighted.
    const int start = std::clamp(m_selectionStart, 0, length);
    const int count = std::clamp(m_selectionLength, 0, length - start);
    LKRect q = r;
    if (count > 0) {
        // The text before the selection gives its left edge; the height is that of the text line.
        q.x = r.x + MeasureWidth(m_text.c_str(), start, m_font);
        q.width = MeasureWidth(m_text.c_str() + start, count, m_font);
        canvas->SetFillColor(m_selectionBackgroundColor);
        canvas->FillRectangle(q);
        canvas->PushClip(q, 4);
    }
    canvas->DrawText(m_text, r, 1);
    if (count > 0) {
        canvas->PopClip();
        // The whole text is drawn a second time at the same place but clipped to the selection, so
        // the letters line up with the first pass and just the colour differs.
        canvas->PushClip(q, 0);
        if (m_textLineColor.value != 0) {
            DrawTextLine(canvas, r, m_selectionTextColor);
        }
        canvas->SetTextColor(m_selectionTextColor);
        canvas->DrawText(m_text, r, 1);
        canvas->PopClip();
    }
    // Matches the clip set to the content; the selection's clips have been popped by now.
    canvas->PopClip();
}

void CLKTextInputItem::SetText(const CTString& text)
{
    m_text = text;
    Invalidate();
}

// Takes a left end and a positive length, and limits nothing; Draw cuts both to the text.
void CLKTextInputItem::SetSelection(int start, int length)
{
    m_selectionStart = start;
    m_selectionLength = length;
    Invalidate();
}

void CLKTextInputItem::SetFocused(bool focused)
{
    m_focused = focused;
    Invalidate();
}

// Finds the character under a point by halving the range, measuring one piece per step. x is the
// left edge of character lo throughout. Left of the text gives 0, right of it the text's length.
int CLKTextInputItem::CharacterIndexAt(const LKPoint& position)
{
    const int n = static_cast<int>(m_text.size());
    if (n == 0) {
        return 0;
    }
    const LKRect r = TextRect();
    int lo = 0;
    int hi = n;
    float x = r.x;
    while (hi - lo > 1) {
        const int half = (hi - lo) / 2;
        const float width = MeasureWidth(m_text.c_str() + lo, half, m_font);
        // With 8 characters of 10 units from x = 3 and a point at 38, the range goes from 0-8 to
        // 0-4, 2-4 and 3-4, and the answer is 3.
        if (position.x > x + width) {
            x += width;
            lo += half;
        } else {
            hi = lo + half;
        }
    }
    // One character is left; a point beyond its right edge belongs to the index after it.
    const int answer = position.x > x + MeasureWidth(m_text.c_str() + lo, hi - lo, m_font) ? hi : lo;
    return std::clamp(answer, 0, n);
}

// Places the caret before the character at index and scrolls as far as needed to keep it visible.
// An empty text puts it at the start of the prompt's rectangle.
void CLKTextInputItem::SetCaretPosition(int index)
{
    index = std::clamp(index, 0, static_cast<int>(m_text.size()));
    const float before = m_text.empty() ? 0 : MeasureWidth(m_text.c_str(), index, m_font);
    const LKRect r = TextRect();
    const float innerLeft = kInset;
    const float innerRight = GetWidth() - kInset;
    float caretX = r.x + before;
    if (caretX < innerLeft) {
        // Left of the inset the offset shrinks by the missing distance: a caret at -7 lowers it by
        // 10 and is shown at 3.
        m_scrollOffset -= innerLeft - caretX;
        caretX = innerLeft;
        Invalidate();
    } else if (caretX > innerRight) {
        // In a width of 103 the right limit is 100, so a caret at 110 adds 10 to the offset. The
        // rectangle was computed with the old offset, which is why caretX is set by hand.
        m_scrollOffset += caretX - innerRight;
        caretX = innerRight;
        Invalidate();
    }
    // Posted, not sent, so the record must outlive this call; ReleaseCaret deletes it.
    auto* caret = new LKCaretRecord;
    caret->position = LKPoint(caretX, r.y + m_metrics.descent);
    caret->width = 1;
    // Rounded up to whole units so that the caret is not shorter than the part of the line above
    // the baseline.
    caret->height = static_cast<int>(std::ceil(m_metrics.lineHeight - m_metrics.descent));
    PostNotification("SETCARETPOS", "LKCaret", caret, LKReleaseDelegate { nullptr, &ReleaseCaret });
}

// Shows the caret at the left edge of the text, whatever the current index;
// CLKTextInputController::OnKeyFocus then moves it with SetCaretPosition.
void CLKTextInputItem::ShowCaret()
{
    RefreshMetrics();
    const LKRect r = TextRect();
    auto* caret = new LKCaretRecord;
    caret->position = LKPoint(r.x, r.y + m_metrics.descent);
    caret->width = 1;
    caret->height = static_cast<int>(std::ceil(m_metrics.lineHeight));
    PostNotification("SHOWCARET", "LKCaret", caret, LKReleaseDelegate { nullptr, &ReleaseCaret });
}

void CLKTextInputItem::HideCaret() { SendNotification("HIDECARET", "", nullptr); }

}  // namespace Core
