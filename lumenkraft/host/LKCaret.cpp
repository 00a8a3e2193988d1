/*
 * Blinks a caret drawn from a small compositor surface. Show, Move and Hide change only the state
 * and may drop the surface; Draw makes it when needed. Time comes in with each frame, so the blink
 * has no clock of its own.
 */
#include "lumenkraft/host/LKCaret.h"

#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/ILKSurface.h"

#include <algorithm>
#include <cmath>

// The compositor must still live here unless the surface was released before.
CLKCaret::~CLKCaret() { ReleaseSurface(); }

void CLKCaret::Show(int width, int height)
{
    const LKPoint size(static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
    // A surface has a fixed size, so only a new size costs a new one.
    if (!(size == m_size)) {
        ReleaseSurface();
    }
    m_size = size;
    m_shown = true;
    m_restartBlink = true;
}

void CLKCaret::Move(int x, int y)
{
    m_position = LKPoint(static_cast<float>(x), static_cast<float>(y));
    m_restartBlink = true;
}

void CLKCaret::Hide()
{
    m_shown = false;
    ReleaseSurface();
}

bool CLKCaret::IsLit(double frameTime)
{
    if (m_restartBlink) {
        m_restartBlink = false;
        m_blinkStart = frameTime;
    }
    // With the blink started at 10.0, a frame at 10.4 is lit, 10.7 is dark and 11.1 is lit again,
    // 0.04 into the second period. A time before the start counts as 0.
    const double phase = std::fmod(std::max(0.0, frameTime - m_blinkStart), 2 * kBlinkSeconds);
    return phase < kBlinkSeconds;
}

void CLKCaret::Draw(ILKCompositor& compositor, double frameTime, const LKPoint& designScale)
{
    if (!m_shown || !IsLit(frameTime)) {
        return;
    }
    if (m_surface && m_compositor != &compositor) {
        ReleaseSurface();
    }
    if (!m_surface) {
        m_surface = compositor.CreateSurface(static_cast<int>(m_size.x), static_cast<int>(m_size.y), false);
        m_compositor = &compositor;
        if (!m_surface) {
            return;
        }
        // Makes the fill below run for a new surface too.
        m_surface->MarkDirty();
    }
    // A surface whose device was made anew comes back dirty.
    if (m_surface->IsDirty()) {
        m_surface->Clear(LKColor(0xFF000000));
    }
    DrawSurfaceAtClientPixels(compositor, m_surface, m_position, m_size, designScale);
}

void CLKCaret::ReleaseSurface()
{
    if (m_surface && m_compositor) {
        m_compositor->DestroySurface(m_surface);
    }
    m_surface = nullptr;
    m_compositor = nullptr;
}

void DrawSurfaceAtClientPixels(ILKCompositor& compositor, ILKSurface* surface, const LKPoint& clientTopLeft,
                               const LKPoint& pixelSize, const LKPoint& designScale)
{
    if (designScale.x <= 0 || designScale.y <= 0) {
        return;
    }
    // The compositor places design units y upwards and scales them to pixels itself.
    const float frameHeight = compositor.GetFrameSize().y;
    // With a frame 600 high, top 20, height 16 and scale 2, y is (600 - 20 - 16) / 2 = 282.
    // Drawing at 1 / 2 cancels the compositor's scaling.
    const LKPoint position(clientTopLeft.x / designScale.x,
                           (frameHeight - clientTopLeft.y - pixelSize.y) / designScale.y);
    compositor.DrawSurface(surface, position, LKPoint(1 / designScale.x, 1 / designScale.y), 0, 0, 0, 0, 1);
}
