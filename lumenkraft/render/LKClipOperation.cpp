#include "lumenkraft/render/LKClipOperation.h"

#include "lumenkraft/render/ILKCompositor.h"

void CLKClipOperation::Set(ILKCompositor* compositor, const LKRect& rect, int mode)
{
    m_compositor = compositor;
    m_rect = rect;
    m_mode = mode;
}

void CLKClipOperation::Render(int phase, unsigned /*order*/)
{
    if (!m_compositor) {
        return;
    }
    // The region goes on at the side a pass reaches first and comes off at the other: in list order the
    // open entry pushes, in reverse order the close entry does.
    const bool pushes = (m_mode == kOpen && phase == 1) || (m_mode == kClose && phase == 0);
    const bool pops = (m_mode == kOpen && phase == 0) || (m_mode == kClose && phase == 1);
    if (pushes) {
        m_compositor->PushClipRect(m_rect);
    } else if (pops) {
        m_compositor->PopClipRect();
    }
}
