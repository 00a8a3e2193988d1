#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "lumenkraft/core/LKRect.h"

#include <string>

class ILKTexture;

// What items hand to the canvas to draw text.
struct LKFont {
    std::string family = "Tahoma";
    float size = 12.0f;
    // 2 means italic; other bits are not used.
    int styleFlags = 0;
    // 100 to 900.
    int weight = 400;
};

struct LKTextLayout {
    LKStringAlignments::Value verticalAlignment = LKStringAlignments::Near;
    LKStringAlignments::Value horizontalAlignment = LKStringAlignments::Near;
    LKStringTrimModes::Value trimMode = LKStringTrimModes::None;
};

// The saved state of a canvas: made by SaveState, owned by the caller until RestoreState takes it back.
class LKCanvasState {
public:
    virtual ~LKCanvasState() = default;
};

// Drawing into a surface, between the surface's GetCanvas and EndDraw. Rectangles and points are in the
// framework's y-up units; the canvas flips them to the target's rows.
class ILKCanvas {
public:
    virtual ~ILKCanvas() = default;
    virtual LKCanvasState* SaveState() = 0;
    virtual void RestoreState(LKCanvasState* state) = 0;
    virtual void Translate(float dx, float dy) = 0;
    // Type 0 sets the rectangle; 1 to 4 combine it with the current clip (intersect, union, xor, exclude).
    virtual void PushClip(const LKRect& rect, int type) = 0;
    virtual void PopClip() = 0;
    virtual void SetStrokeColor(LKColor color) = 0;
    virtual void SetStrokeWidth(float width) = 0;
    virtual void DrawLine(const LKPoint& from, const LKPoint& to) = 0;
    virtual void DrawRectangle(const LKRect& rect) = 0;
    virtual void DrawRoundedRectangle(const LKRect& rect, int corners, float radiusX, float radiusY) = 0;
    virtual void SetFillColor(LKColor color) = 0;
    virtual void SetFillGradient(LKColor from, LKColor to, float angle) = 0;
    virtual void FillRectangle(const LKRect& rect) = 0;
    virtual void FillRoundedRectangle(const LKRect& rect, int corners, float radiusX, float radiusY) = 0;
    virtual void DrawTexture(ILKTexture* texture, const LKRect& destination, const LKRect& source, float opacity,
                             ILKTexture* mask, const LKRect* maskRect) = 0;
    virtual void DrawTextureAll(ILKTexture* texture, const LKRect& destination, float opacity, ILKTexture* mask,
                                const LKRect* maskRect) = 0;
    virtual void SetFont(const LKFont& font) = 0;
    virtual void SetTextLayout(const LKTextLayout& layout) = 0;
    virtual void SetTextColor(LKColor color) = 0;
    virtual void DrawText(const std::string& text, const LKRect& rect, int clip) = 0;
};
