#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "lumenkraft/core/LKItem.h"

namespace Core {

// A filled and bordered box, optionally rounded and filled with a two-colour gradient.
class CLKRectangleItem : public CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    virtual void DrawFill(ILKCanvas* canvas);
    virtual void DrawBorder(ILKCanvas* canvas);

private:
    bool IsRounded() const { return m_radiusX > 0 && m_radiusY > 0; }

    bool m_enableGradient = false;
    // Also the gradient's start.
    LKColor m_color = LKColor(0xFFFFFFFF);
    LKColor m_gradientEnd = LKColor(0xFFFFFFFF);
    float m_gradientAngle = 0;
    float m_radiusX = 0;
    float m_radiusY = 0;
    LKCorners::Value m_corners = LKCorners::All;
    float m_borderThickness = 1.0f;
    LKColor m_borderColor;
};

}  // namespace Core
