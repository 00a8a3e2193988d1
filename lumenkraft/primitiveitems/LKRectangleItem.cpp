/*
 * Draws a box from values that the registered properties write straight into its members; the
 * redrawing ones also invalidate the item. Fill and border are separate virtual passes over the
 * same content rectangle, and each sets its own colours on the canvas before it draws.
 */
#include "lumenkraft/primitiveitems/LKRectangleItem.h"

#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "lumenkraft/render/ILKCanvas.h"

namespace Core {

void CLKRectangleItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("enable-gradient", LKRedrawingProperty(properties, "enable-gradient", this, &m_enableGradient));
    properties.Add("color", LKRedrawingProperty(properties, "color", this, &m_color));
    // Bound to the same member as "color", so a write through either name changes both.
    properties.Add("gradient-start", LKRedrawingProperty(properties, "gradient-start", this, &m_color));
    properties.Add("gradient-end", LKRedrawingProperty(properties, "gradient-end", this, &m_gradientEnd));
    properties.Add("gradient-angle", LKMemberProperty(properties, "gradient-angle", &m_gradientAngle));
    properties.Add("x-radius", LKRedrawingProperty(properties, "x-radius", this, &m_radiusX));
    properties.Add("y-radius", LKRedrawingProperty(properties, "y-radius", this, &m_radiusY));
    properties.Add("rounded-corners", LKMemberProperty(properties, "rounded-corners", &m_corners));
    properties.Add("border-thickness", LKRedrawingProperty(properties, "border-thickness", this, &m_borderThickness));
    properties.Add("border-color", LKRedrawingProperty(properties, "border-color", this, &m_borderColor));
}

void CLKRectangleItem::Draw(ILKCanvas* canvas)
{
    // The fill goes first because the stroke straddles the edge: with a thickness of 4, its inner
    // 2 pixels lie over the fill.
    DrawFill(canvas);
    DrawBorder(canvas);
}

void CLKRectangleItem::DrawFill(ILKCanvas* canvas)
{
    if (m_enableGradient) {
        if (m_color.value == 0 || m_gradientEnd.value == 0) {
            return;
        }
        // Set again before each fill because CCairoCanvas scales the stored brush by the rectangle
        // every time: at angle 0 a box 100 wide stretches the axis to 100, and a second fill
        // without this call would stretch it to 10000.
        canvas->SetFillGradient(m_color, m_gradientEnd, m_gradientAngle);
    } else {
        if (m_color.value == 0) {
            return;
        }
        canvas->SetFillColor(m_color);
    }
    // Both radii must be positive: 8 by 0 gives square corners.
    if (IsRounded()) {
        canvas->FillRoundedRectangle(GetContentRect(), static_cast<int>(m_corners), m_radiusX, m_radiusY);
    } else {
        canvas->FillRectangle(GetContentRect());
    }
}

void CLKRectangleItem::DrawBorder(ILKCanvas* canvas)
{
    if (m_borderColor.value == 0 || m_borderThickness <= 0) {
        return;
    }
    canvas->SetStrokeColor(m_borderColor);
    canvas->SetStrokeWidth(m_borderThickness);
    if (IsRounded()) {
        canvas->DrawRoundedRectangle(GetContentRect(), static_cast<int>(m_corners), m_radiusX, m_radiusY);
    } else {
        canvas->DrawRectangle(GetContentRect());
    }
}

}  // namespace Core
