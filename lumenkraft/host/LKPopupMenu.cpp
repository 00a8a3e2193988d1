#include "lumenkraft/host/LKPopupMenu.h"

#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/ILKSurface.h"

CLKPopupMenu::CLKPopupMenu(const LKMenuRecord& record, const LKFont& font)
    : m_record(record)
    , m_font(font)
{}

CLKPopupMenu::~CLKPopupMenu() { ReleaseSurface(); }

void CLKPopupMenu::Layout(ILKTextMeasurer&) {}
void CLKPopupMenu::Place(const LKPoint& anchor, const LKPoint&) { m_origin = anchor; }
void CLKPopupMenu::Draw(ILKCanvas&) {}
void CLKPopupMenu::Render(ILKCompositor&, const LKPoint&) {}

void CLKPopupMenu::ReleaseSurface()
{
    if (m_surface && m_compositor) {
        m_compositor->DestroySurface(m_surface);
    }
    m_surface = nullptr;
    m_compositor = nullptr;
}

int CLKPopupMenu::HitTest(const LKPoint&) const { return -1; }
CLKPopupMenu::State CLKPopupMenu::OnPointer(Pointer, const LKPoint&) { return m_state; }
CLKPopupMenu::State CLKPopupMenu::OnKey(int) { return m_state; }
CLKPopupMenu::State CLKPopupMenu::OnFocusLost()
{
    m_state = State::Dismissed;
    return m_state;
}
