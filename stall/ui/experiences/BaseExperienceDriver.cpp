#include "stall/ui/experiences/BaseExperienceDriver.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"

#include <utility>

namespace {

constexpr const char* kEmptyScreen = "Empty";

}  // namespace

CBaseExperienceDriver::CBaseExperienceDriver() = default;

CBaseExperienceDriver::~CBaseExperienceDriver() { DeleteScreens(); }

// A driver that does not take the customer record lets it go here.
void CBaseExperienceDriver::OnCustomerCheckIn(std::unique_ptr<CCustomerInfo>) {}

void CBaseExperienceDriver::OnCustomerGoodbye(std::unique_ptr<CCustomerInfo>) {}

void CBaseExperienceDriver::OnCustomerNone(std::unique_ptr<CCustomerInfo>) {}

void CBaseExperienceDriver::OnCustomerComplete(std::unique_ptr<CCustomerInfo>) {}

void CBaseExperienceDriver::OnCustomerProfileImage(std::string) {}

void CBaseExperienceDriver::OnMobileCode(int32_t, bool) {}

void CBaseExperienceDriver::Register(CRetailUIMode* uiMode, CLKWnd* window, const std::string& name)
{
    m_uiMode = uiMode;
    m_window = window;
    m_name = name;
    ResetOverlays();
}

void CBaseExperienceDriver::Start()
{
    OnStarting();
    OnTimersReset();
    Activate();
}

void CBaseExperienceDriver::Restart()
{
    OnTimersReset();
    RestartIdleTimer();
}

void CBaseExperienceDriver::AddScreen(const std::string& name, std::unique_ptr<CBaseExperienceScreen> screen)
{
    if (!screen) {
        return;
    }
    screen->SetName(name);
    screen->Build();
    std::unique_ptr<CBaseExperienceScreen>& slot = m_screens[name];
    // The replaced screen is deleted with its entry: never leave the current pointer on it.
    if (slot && slot.get() == m_currentScreen) {
        m_currentScreen = nullptr;
    }
    slot = std::move(screen);
}

CBaseExperienceScreen* CBaseExperienceDriver::FindScreen(const std::string& name) const
{
    const auto found = m_screens.find(name);
    return found == m_screens.end() ? nullptr : found->second.get();
}

bool CBaseExperienceDriver::HasEmptyScreen() const { return m_screens.count(kEmptyScreen) != 0; }

void CBaseExperienceDriver::DeleteScreens()
{
    m_currentScreen = nullptr;
    // In name order, which the map's own clearing does not keep.
    for (auto& [name, screen] : m_screens) {
        screen.reset();
    }
    m_screens.clear();
}

void CBaseExperienceDriver::ArbitrateOverlays()
{
    RunOverlayArbitration();
    if (CBaseExperienceScreen* screen = GetCurrentScreen()) {
        screen->SetOverlayActive(IsModalShowing());
        screen->OnOverlayHidden();
    }
}

void CBaseExperienceDriver::CloseDisallowedOverlaysAndNotify()
{
    CloseDisallowedOverlays();
    if (CBaseExperienceScreen* screen = GetCurrentScreen()) {
        screen->OnOverlayShown();
        screen->SetOverlayActive(IsModalShowing());
    }
}

void CBaseExperienceDriver::SetScreenTickClock(CTimer::Clock clock)
{
    m_tickTimer = CTimer(clock);
    m_tickTimer.SetTimeout(1);
    m_tickTimer.Start();
}

void CBaseExperienceDriver::TickScreenTimer()
{
    if (!m_tickTimer.IsExpired()) {
        return;
    }
    if (!IsModalShowing() && GetCurrentScreen()) {
        GetCurrentScreen()->OnTimerElapsed();
    }
    m_tickTimer.Restart();
}

void CBaseExperienceDriver::RearbitrateIfRequested()
{
    if (m_rearbitrateRequested) {
        m_rearbitrateRequested = false;
        ArbitrateOverlays();
    }
}

bool CBaseExperienceDriver::TakeFlag(bool (CBaseExperienceDriver::*isPending)() const,
                                     void (CBaseExperienceDriver::*setPending)(bool))
{
    if (!(this->*isPending)()) {
        return false;
    }
    (this->*setPending)(false);
    return true;
}
