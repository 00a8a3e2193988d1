/*
 * Keeps one compositor surface for a layer and passes drawing and placement on to it. Create
 * obtains the surface and marks it dirty, GetCanvas and EndDraw bracket a redraw, and Render
 * places the result on screen. Without a surface these calls do nothing or return null or false,
 * so a layer whose creation failed can stay in the render list.
 */
#include "lumenkraft/render/LKLayer.h"

#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/ILKSurface.h"
#include "utilities/log_manager/Log_Manager.h"

bool CLKLayer::Create(ILKCompositor* compositor, int width, int height, bool renderTarget)
{
    // The asked size, not the surface's: the compositor may make a surface smaller than asked.
    if (m_surface && m_askedWidth == width && m_askedHeight == height) {
        return true;
    }
    // Runs before m_compositor changes, so the old surface goes back to the compositor that made
    // it. The reuse test above also needs a surface, so a failed creation is tried again on the
    // next call.
    Release();
    m_compositor = compositor;
    m_askedWidth = width;
    m_askedHeight = height;
    if (width != 0 && height != 0) {
        m_surface = compositor ? compositor->CreateSurface(width, height, renderTarget) : nullptr;
    } else {
        LOG_DEBUG("LKLayer", "Tried to create a layer with width = %d, and height = %d", width, height);
    }
    if (!m_surface) {
        return false;
    }
    m_surface->MarkDirty();
    return true;
}

void CLKLayer::Release()
{
    if (m_compositor && m_surface) {
        m_compositor->DestroySurface(m_surface);
    }
    m_compositor = nullptr;
    m_surface = nullptr;
}

bool CLKLayer::IsSurfaceDirty() const
{
    return m_surface && m_surface->IsDirty();
}

void CLKLayer::MarkSurfaceDirty()
{
    if (m_surface) {
        m_surface->MarkDirty();
    }
}

ILKCanvas* CLKLayer::GetCanvas()
{
    return m_surface ? m_surface->GetCanvas() : nullptr;
}

void CLKLayer::EndDraw()
{
    if (m_surface) {
        m_surface->EndDraw();
    }
}

void CLKLayer::Render(int /*phase*/, unsigned order)
{
    if (m_compositor && m_surface) {
        m_compositor->DrawSurface(m_surface, m_position, m_scale, order, m_rotationX, m_rotationY, m_rotationZ,
                                  m_opacity);
    }
}
