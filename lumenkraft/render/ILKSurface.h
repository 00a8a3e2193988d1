#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKRect.h"

class ILKCanvas;
class LKImageRef;

// A pixel buffer of the compositor: drawn with a canvas (a render target) or filled from memory.
class ILKSurface {
public:
    virtual ~ILKSurface() = default;
    virtual bool IsDirty() = 0;
    virtual void MarkDirty() = 0;
    // Width and height in pixels.
    virtual const LKPoint& GetSize() = 0;
    // Begins a draw (cleared to transparent) on a render target; null for other surfaces.
    virtual ILKCanvas* GetCanvas() = 0;
    virtual void EndDraw() = 0;
    virtual void Upload(const LKImageRef& image) = 0;
    virtual void Clear(LKColor color) = 0;
};
