/*
 * Draws and measures one text with the same scaled font, so the reported width follows the scale
 * that is drawn. Drawing goes to the canvas, while measuring is a notification that carries a
 * record for the host to fill in. The font and its scale are stored apart and combined only on
 * use.
 */
#include "lumenkraft/primitiveitems/LKTextItem.h"

#include "lumenkraft/host/ILKHostCommands.h"
#include "lumenkraft/primitiveitems/LKFontProperties.h"

namespace Core {

CLKTextItem::CLKTextItem()
{
    m_font.family = "Helvetica";
    m_font.size = 12.0f;
    // Centring splits the spare room: text 16 high in a box 40 high starts 12 below the top.
    m_layout.horizontalAlignment = LKStringAlignments::Center;
    m_layout.verticalAlignment = LKStringAlignments::Center;
    m_layout.trimMode = LKStringTrimModes::WrapWord;
}

void CLKTextItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("text", CLKPropertyT<CTString>::NewForAccessors(properties, "text", this, &CLKTextItem::GetText,
                                                                   &CLKTextItem::SetText));
    // Bound to a getter alone: the width is measured anew on each read and not stored.
    properties.Add("text-width",
                   new (properties) CLKPropertyT<float>(
                       "text-width", LKPropertyBinding<float>::ForGetter(this, &CLKTextItem::GetTextWidth)));
    properties.Add("color", CLKPropertyT<LKColor>::NewForMember(properties, "color", &m_color));
    LKRegisterFontProperties(properties, m_font, nullptr);
    properties.Add("text-scale",
                   CLKPropertyT<float>::NewForAccessors(properties, "text-scale", this, &CLKTextItem::GetTextScale,
                                                        &CLKTextItem::SetTextScale));
    properties.Add("horizontal-alignment", CLKPropertyT<LKStringAlignments::Value>::NewForMember(
                                               properties, "horizontal-alignment", &m_layout.horizontalAlignment));
    properties.Add("vertical-alignment", CLKPropertyT<LKStringAlignments::Value>::NewForMember(
                                             properties, "vertical-alignment", &m_layout.verticalAlignment));
    properties.Add("trim-mode",
                   CLKPropertyT<LKStringTrimModes::Value>::NewForMember(properties, "trim-mode", &m_layout.trimMode));
}

void CLKTextItem::SetText(const CTString& text)
{
    m_text = text;
    Invalidate();
}

// An equal scale returns early and causes no redraw. The negated test also turns away NaN, for
// which scale <= 0 would be false.
void CLKTextItem::SetTextScale(float scale)
{
    // A scale that is not a positive number would draw nothing or an unbounded font.
    if (!(scale > 0.0f) || scale == m_textScale) {
        return;
    }
    m_textScale = scale;
    Invalidate();
}

// Works on a copy, so scales do not build up: with size 12, a scale of 1.5 and then 2 asks for 18
// and then 24, not 36.
LKFont CLKTextItem::ScaledFont() const
{
    LKFont font = m_font;
    font.size = LKSaneFontSize(font.size * m_textScale);
    return font;
}

float CLKTextItem::GetTextWidth() const
{
    LKTextExtentRecord record;
    record.font = ScaledFont();
    // Points into m_text without copying, so the record is good only while m_text is unchanged.
    record.text = m_text.c_str();
    record.length = static_cast<int>(m_text.size());
    // The cast is needed because this getter is const and SendNotification is not. The answer is
    // read from the record as soon as the call returns.
    const_cast<CLKTextItem*>(this)->SendNotification(LKHostCommands::kGetTextExtent, LKHostCommands::kTextExtentClass,
                                                     &record);
    return record.width;
}

void CLKTextItem::Draw(ILKCanvas* canvas)
{
    canvas->SetTextColor(m_color);
    // Font and layout must be set before DrawText, which builds its text format from them.
    canvas->SetFont(ScaledFont());
    canvas->SetTextLayout(m_layout);
    // The last argument turns on clipping to the content rectangle.
    canvas->DrawText(m_text, GetContentRect(), 1);
}

}  // namespace Core
