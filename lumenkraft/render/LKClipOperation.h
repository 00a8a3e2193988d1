#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/LKRenderable.h"

class ILKCompositor;

// One side of a clip item's bracket around its subtree in the render list.
class CLKClipOperation : public LKRenderable {
public:
    enum Mode { kOpen = 0, kClose = 1 };

    // rect in root coordinates.
    void Set(ILKCompositor* compositor, const LKRect& rect, int mode);
    void Render(int phase, unsigned order) override;

    const LKRect& GetRect() const { return m_rect; }
    int GetMode() const { return m_mode; }

private:
    ILKCompositor* m_compositor = nullptr;
    LKRect m_rect;
    int m_mode = kOpen;
};
