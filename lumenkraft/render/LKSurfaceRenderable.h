#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/LKRenderable.h"

class ILKCompositor;
class ILKSurface;

// A surface someone else owns (a video item's frame), placed on screen like a layer.
class CLKSurfaceRenderable : public LKRenderable {
public:
    void Set(ILKCompositor* compositor, ILKSurface* surface, const LKPoint& position, const LKPoint& scale,
             float rotationX, float rotationY, float rotationZ, float opacity);
    void Render(int phase, unsigned order) override;

private:
    ILKCompositor* m_compositor = nullptr;
    ILKSurface* m_surface = nullptr;
    LKPoint m_position;
    LKPoint m_scale;
    float m_rotationX = 0;
    float m_rotationY = 0;
    float m_rotationZ = 0;
    float m_opacity = 1.0f;
};
