/*
 * Stores a borrowed surface with its placement and hands both to the compositor on Render. Set
 * copies the values, so it must be called again when the placement changes, and the surface must
 * stay alive until the last Render that uses it.
 */
#include "lumenkraft/render/LKSurfaceRenderable.h"

#include "lumenkraft/render/ILKCompositor.h"

void CLKSurfaceRenderable::Set(ILKCompositor* compositor, ILKSurface* surface, const LKPoint& position,
                               const LKPoint& scale, float rotationX, float rotationY, float rotationZ,
                               float opacity)
{
    m_compositor = compositor;
    m_surface = surface;
    m_position = position;
    m_scale = scale;
    m_rotationX = rotationX;
    m_rotationY = rotationY;
    m_rotationZ = rotationZ;
    m_opacity = opacity;
}

void CLKSurfaceRenderable::Render(int /*phase*/, unsigned order)
{
    if (m_compositor && m_surface) {
        m_compositor->DrawSurface(m_surface, m_position, m_scale, order, m_rotationX, m_rotationY, m_rotationZ,
                                  m_opacity);
    }
}
