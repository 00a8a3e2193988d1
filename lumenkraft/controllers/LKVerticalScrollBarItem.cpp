/*
 * Holds a vertical scroll range and draws it as a thumb whose height is the page's share of the
 * span. The range comes in through SetRange or the properties, and Draw and the controller both
 * take the thumb from ThumbRect, so what is seen and what can be grabbed agree. The scale runs
 * upwards: the minimum lies at the bottom edge and the maximum at the top.
 */
#include "lumenkraft/controllers/LKVerticalScrollBarItem.h"

#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/ILKCanvas.h"

namespace Core {

// These colours last until CreateChildren sets the ones the bar starts with.
CLKVerticalScrollBarItem::CLKVerticalScrollBarItem()
    : m_backgroundColor(0xFF000000)
    , m_borderColor(0xFF000000)
    , m_thumbColor(0xFF000000)
{}

void CLKVerticalScrollBarItem::CreateChildren()
{
    CLKItem::CreateChildren();
    // Range and colours are reset here, so values set before this call are lost.
    m_position = m_minimum = m_maximum = m_page = 0;
    m_backgroundVisible = false;
    m_backgroundColor = LKColor(0x6DFFFFFF);
    m_borderColor = LKColor(0x6DC3C3C3);
    m_thumbColor = LKColor(0xBC000000);
    // The area fills the bar and is the child whose pointer events the controller connects to.
    if (auto* area = dynamic_cast<CLKItem*>(GetPackageManager().CreateItem("MouseArea"))) {
        area->SetAnchors(LKAnchors::Fill);
        AddChild("__mousearea__", area);
    }
}

void CLKVerticalScrollBarItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("scroll-pos", CLKPropertyT<float>::NewForMember(properties, "scroll-pos", &m_position));
    properties.Add("scroll-min", CLKPropertyT<float>::NewForMember(properties, "scroll-min", &m_minimum));
    properties.Add("scroll-max", CLKPropertyT<float>::NewForMember(properties, "scroll-max", &m_maximum));
    properties.Add("scroll-page", CLKPropertyT<float>::NewForMember(properties, "scroll-page", &m_page));
    // Goes through the accessors so that a write repaints by way of SetBackgroundVisible; the
    // other properties here are bound straight to their members.
    properties.Add("background-visible",
                   CLKPropertyT<bool>::NewForAccessors(properties, "background-visible", this,
                                                       &CLKVerticalScrollBarItem::IsBackgroundVisible,
                                                       &CLKVerticalScrollBarItem::SetBackgroundVisible));
    properties.Add("background-color",
                   CLKPropertyT<LKColor>::NewForMember(properties, "background-color", &m_backgroundColor));
    properties.Add("border-color", CLKPropertyT<LKColor>::NewForMember(properties, "border-color", &m_borderColor));
    properties.Add("color", CLKPropertyT<LKColor>::NewForMember(properties, "color", &m_thumbColor));
}

void CLKVerticalScrollBarItem::SetBackgroundVisible(bool visible)
{
    if (visible != m_backgroundVisible) {
        m_backgroundVisible = visible;
        Invalidate();
    }
}

void CLKVerticalScrollBarItem::SetRange(const LKScrollRange& range)
{
    m_position = range.position;
    m_minimum = range.minimum;
    m_maximum = range.maximum;
    m_page = range.page;
    Invalidate();
}

LKScrollRange CLKVerticalScrollBarItem::GetRange() const
{
    // The step keeps its default of 0, because the bar does not store one.
    LKScrollRange range;
    range.position = m_position;
    range.minimum = m_minimum;
    range.maximum = m_maximum;
    range.page = m_page;
    return range;
}

bool CLKVerticalScrollBarItem::HasSomethingToScroll() const
{
    // The first test also keeps ThumbRect from dividing by a zero span.
    return m_maximum - m_minimum > 0 && m_page <= m_maximum - m_minimum;
}

LKRect CLKVerticalScrollBarItem::ThumbRect() const
{
    if (!HasSomethingToScroll()) {
        return LKRect();
    }
    const float span = m_maximum - m_minimum;
    const float h = GetHeight();
    // For height 200, range 0 to 100, page 20 and position 30 the thumb is 40 high and starts at
    // 200 - 60 - 40 = 100. Its bottom edge at 140 marks the position, and PositionFromY(140) gives
    // 30 again.
    const float thumbHeight = m_page / span * h;
    // Measured from the minimum, so that PositionFromY inverts it for any minimum.
    return LKRect(2, h - (m_position - m_minimum) / span * h - thumbHeight, GetWidth() - 4, thumbHeight);
}

float CLKVerticalScrollBarItem::PositionFromY(float y) const
{
    // A bar without height has no scale to read, and dividing by it would give no usable position.
    if (GetHeight() <= 0) {
        return m_minimum;
    }
    return m_maximum - (y / GetHeight()) * (m_maximum - m_minimum);
}

void CLKVerticalScrollBarItem::Draw(ILKCanvas* canvas)
{
    if (!HasSomethingToScroll()) {
        return;
    }
    if (m_backgroundVisible) {
        const LKRect content = GetContentRect();
        if (m_backgroundColor.value != 0) {
            canvas->SetFillColor(m_backgroundColor);
            canvas->FillRectangle(content);
        }
        if (m_borderColor.value != 0) {
            canvas->SetStrokeColor(m_borderColor);
            canvas->SetStrokeWidth(1.0f);
            // At x 0.5 a line one unit wide covers exactly the first unit column of the left edge.
            canvas->DrawLine(LKPoint(0.5f, content.height), LKPoint(0.5f, 0));
        }
    }
    const LKRect thumb = ThumbRect();
    canvas->SetFillColor(m_thumbColor);
    // Drawn last to lie over the background; radii of half the width make the ends round, such as
    // 4 for a thumb 8 wide.
    canvas->FillRoundedRectangle(thumb, LKCorners::All, thumb.width * 0.5f, thumb.width * 0.5f);
}

}  // namespace Core
