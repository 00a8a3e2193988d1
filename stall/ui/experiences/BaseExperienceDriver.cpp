#include "stall/ui/experiences/BaseExperienceDriver.h"

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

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

// ---- Screens and learn-more actions, logged as the driver's own lines ----

// A line under the driver's category and source file.
#define DRIVER_LOG(level, format, ...)                                                                                 \
    do {                                                                                                               \
        if (g_pLogManager)                                                                                             \
            g_pLogManager->level(m_logCategory, m_logSource, __LINE__, (format)__VA_OPT__(, ) __VA_ARGS__);            \
    } while (0)

bool CBaseExperienceDriver::IsRetailModeActive() const { return !GetUIMode() || GetUIMode()->IsActive(); }

void CBaseExperienceDriver::ShowScreen(const std::string& name)
{
    CBaseExperienceScreen* current = GetCurrentScreen();
    if (current && current->GetName() == name) {
        DRIVER_LOG(Debug, "Already showing %s screen, no change.", name.c_str());
        return;
    }
    if (current) {
        DRIVER_LOG(Debug, "Hiding %s screen. Showing %s screen.", current->GetName().c_str(), name.c_str());
        if (current->IsShowing()) {
            current->Hide();
        }
    } else {
        DRIVER_LOG(Debug, "Showing %s screen.", name.c_str());
    }
    CBaseExperienceScreen* next = FindScreen(name);
    SetCurrentScreen(next);
    if (!next) {
        DRIVER_LOG(Warning, "Failed to show screen %s. Screen does not exist", name.c_str());
        return;
    }
    // Another mode has the screen: the reshow brings this one up when the retail mode is back.
    if (IsRetailModeActive()) {
        next->Show();
    }
}

void CBaseExperienceDriver::BroadcastActionClosed()
{
    if (GetCurrentScreen() && m_learnMoreAction) {
        std::string id = m_learnMoreAction->actionId;
        GetCurrentScreen()->BroadcastEvent("ActionClosed", &id);
    }
}

void CBaseExperienceDriver::DeleteLearnMoreAction() { m_learnMoreAction.reset(); }

// A modal taken down from outside never tells its close: the asset that opened it still waits for it to give
// its button back and resume its video.
void CBaseExperienceDriver::EndLearnMoreActionUnclosed()
{
    if (m_learnMoreAction) {
        BroadcastActionClosed();
        DeleteLearnMoreAction();
    }
}

// The content's own type tells a learn-more action; its text boxes are optional and say nothing of it.
void CBaseExperienceDriver::CloseLearnMoreAction()
{
    if (!m_learnMoreAction || m_learnMoreAction->GetContent().value != 0) {
        DRIVER_LOG(Warning, "Received unhandled modal action type.");
        return;
    }
    BroadcastActionClosed();
    DeleteLearnMoreAction();
    LearnMoreActionClosed();
    RequestRearbitration();
}

#undef DRIVER_LOG
