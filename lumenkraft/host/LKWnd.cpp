#include "lumenkraft/host/LKWnd.h"

#include "lumenkraft/render/ILKCompositor.h"

CLKWnd::CLKWnd() = default;

CLKWnd::CLKWnd(std::unique_ptr<ILKCompositor> compositor)
    : m_compositor(std::move(compositor))
{}

CLKWnd::~CLKWnd() = default;

void CLKWnd::ServeNotification(CLKNotification*) {}

bool CLKWnd::OnDestroyed() { return true; }

void CLKWnd::OnButtonDown(int, int, int) {}

void CLKWnd::OnButtonUp(int, int, int) {}

void CLKWnd::OnTouch(const std::vector<PlatformWindow::Event>&) {}

void CLKWnd::OnButtonDoubleClick(int, int, int) {}
