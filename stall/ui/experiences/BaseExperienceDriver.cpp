/*
 * Carries the part that customer experiences share: a set of named screens with at most one
 * current, the learn-more action, the receipt and the suggestion of the visit. A concrete driver
 * supplies the state machine; its Update takes the pending event flags and asks for screens by
 * name. Campaign phases become screens through AddPhaseScreens, which must run before ShowScreen
 * can find them. Changes to overlays are told to the current screen, and one asked for during a
 * frame waits for RearbitrateIfRequested. The current screen is a bare pointer into the owning
 * map, so whatever removes a screen must clear it first.
 */
#include "stall/ui/experiences/BaseExperienceDriver.h"

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/retail/Drivers/ShowableCampaignRect.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/app_bus/AppBusPacket.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

// Must stay equal to the first entry of kPhaseNames in BuildPhaseScreen, which names the screen of
// phase 0.
constexpr const char* kEmptyScreen = "Empty";

}  // namespace

CBaseExperienceDriver::CBaseExperienceDriver() = default;

// Left to the members' own destruction, the screens would outlive the receipt and the suggestion,
// which are declared after the map and so destroyed before it.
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
    // Last, so that the concrete driver's reset already finds its mode, window and name. It is
    // pure virtual here and could not run from the constructor.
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
    // Neither OnStarting nor Activate runs, unlike in Start.
    OnTimersReset();
    RestartIdleTimer();
}

void CBaseExperienceDriver::AddScreen(const std::string& name, std::unique_ptr<CBaseExperienceScreen> screen)
{
    if (!screen) {
        return;
    }
    // The name is set before Build, so the controls are built in a screen that already knows it. A
    // screen stored earlier under this name stays alive and findable until the assignment below.
    screen->SetName(name);
    screen->Build();
    // A new name gets an empty entry here, which is why the slot is tested before it is compared.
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
    // Cleared first, so that nothing run by a screen's destructor can reach a deleted screen
    // through GetCurrentScreen.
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
        // Asked after the arbitration, so the screen hears the outcome and not the state before
        // it.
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
    // The whole timer is replaced to change its clock, so its timeout and start have to be given
    // again.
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
    // Restarted even when a modal withheld the tick, so seconds spent under a modal are not made
    // up afterwards. A frame that took several seconds also gives a single tick.
    m_tickTimer.Restart();
}

void CBaseExperienceDriver::RearbitrateIfRequested()
{
    if (m_rearbitrateRequested) {
        // Cleared before the arbitration, so a request made while it runs is kept for the next
        // call instead of being lost.
        m_rearbitrateRequested = false;
        ArbitrateOverlays();
    }
}

bool CBaseExperienceDriver::TakeFlag(bool (CBaseExperienceDriver::*isPending)() const,
                                     void (CBaseExperienceDriver::*setPending)(bool))
{
    // The flag is named by its getter and setter, as PendingEvents is private. Two events of one
    // kind before a frame leave one flag, so they are taken once.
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

// A driver without a mode counts as active, so its screens can still be shown.
bool CBaseExperienceDriver::IsRetailModeActive() const { return !GetUIMode() || GetUIMode()->IsActive(); }

void CBaseExperienceDriver::ShowScreen(const std::string& name)
{
    CBaseExperienceScreen* current = GetCurrentScreen();
    if (current && current->GetName() == name) {
        DRIVER_LOG(Debug, "Already showing %s screen, no change.", name.c_str());
        // Returns even when the current screen is hidden; bringing that one back is left to
        // ReshowCurrentScreen.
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
    // Made current even when it may not be shown yet, since ReshowCurrentScreen looks only at the
    // current screen.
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
        // Listeners get a pointer to this local string as untyped data: they must read it as a
        // std::string and copy it to keep it. The copy also stays valid if a listener causes the
        // action to be dropped.
        std::string id = m_learnMoreAction->actionId;
        GetCurrentScreen()->BroadcastEvent("ActionClosed", &id);
    }
}

void CBaseExperienceDriver::ReshowCurrentScreen()
{
    if (GetCurrentScreen() && !GetCurrentScreen()->IsShowing()) {
        GetCurrentScreen()->Show();
    }
}

// The screen is not told "ActionClosed" here, unlike in EndLearnMoreActionUnclosed.
void CBaseExperienceDriver::Teardown() { m_learnMoreAction.reset(); }

void CBaseExperienceDriver::HideCurrentScreen()
{
    if (GetCurrentScreen() && GetCurrentScreen()->IsShowing()) {
        GetCurrentScreen()->Hide();
    }
}

void CBaseExperienceDriver::Broadcast(const std::string& event, void* data)
{
    if (GetCurrentScreen()) {
        GetCurrentScreen()->BroadcastEvent(event, data);
    }
}

void CBaseExperienceDriver::RefreshScreen()
{
    if (GetCurrentScreen()) {
        GetCurrentScreen()->Refresh();
    }
}

void CBaseExperienceDriver::PostState(const std::string& name) const
{
    // Reported even without a mode; only the post needs one to send it.
    ReportExperiencePhase(name);
    if (GetUIMode()) {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/state");
        packet->SetDestination("DemoMgr");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(name));
        GetUIMode()->SendPacket(std::move(packet));
    }
}

std::unique_ptr<CBaseExperienceScreen>
CBaseExperienceDriver::BuildPhaseScreen(const CPhaseDefinition& phase, std::span<const ControlMaker> controls) const
{
    static const char* const kPhaseNames[] = { "Empty", "PreOrder", "Ordering", "PostOrder", "PostOrderEat" };
    // Indexed by the same type number as the makers, so an experience's table must list its makers
    // in this order.
    static const char* const kTypeNames[] = { "Slideshow", "OrderConfirmation", "Tabbed", "Slider", "Sidebar" };
    auto screen = std::make_unique<CBaseExperienceScreen>();
    // Phase 2 gives "Ordering", while 5 or -1 gives "Unknown".
    screen->SetName(phase.Phase >= 0 && phase.Phase <= 4 ? kPhaseNames[phase.Phase] : "Unknown");
    screen->SetBackground(phase);
    for (const CControlDefinition& definition : phase.Controls) {
        const int type = definition.Control;
        // The bound is the experience's own table: with three makers, type 3 is skipped although
        // it has a name above. A skipped control leaves the rest of the phase intact.
        if (type < 0 || static_cast<size_t>(type) >= controls.size()) {
            DRIVER_LOG(Error, "Unknown control type %d, skipping control", type);
            continue;
        }
        const std::string typeName = kTypeNames[type];
        // Types 0 and 3, the slideshow and the slider, are not made without playlist entries; the
        // other types are.
        if ((type == 0 || type == 3) && definition.Assets.empty()) {
            DRIVER_LOG(Error, "Not creating %s control since playlist %s is empty", typeName.c_str(),
                       definition.PlaylistName.c_str());
            continue;
        }
        // Validation refuses such a campaign; one that was never validated must not take the screen down either.
        if (!IsShowableCampaignRect(definition.Left, definition.Bottom, definition.Width, definition.Height)) {
            DRIVER_LOG(Error, "Not creating %s control %s since no screen can show its rectangle", typeName.c_str(),
                       definition.ControlID.c_str());
            continue;
        }
        std::unique_ptr<CBaseExperienceControl> control = controls[static_cast<size_t>(type)]();
        // Without a playlist name the control's HasPlaylist stays false, even if the definition
        // carries assets.
        if (!definition.PlaylistName.empty()) {
            control->SetPlaylist(definition.PlaylistName, definition.Assets);
        }
        screen->AddControl(definition.ControlID, typeName,
                           LKRect(static_cast<float>(definition.Left), static_cast<float>(definition.Bottom),
                                  static_cast<float>(definition.Width), static_cast<float>(definition.Height)),
                           std::move(control));
    }
    return screen;
}

void CBaseExperienceDriver::AddPhaseScreens(const StandardMarketingRecord& record,
                                            std::span<const ControlMaker> controls)
{
    for (const auto& [key, phase] : record.Phases) {
        std::unique_ptr<CBaseExperienceScreen> screen = BuildPhaseScreen(phase, controls);
        // Before AddScreen, because that builds the screen with the controls it has by then.
        AddFixedControls(*screen, phase);
        // Copied out first: the call below moves the pointer away, and its arguments have no fixed
        // order of evaluation. Phases that map to the same name, such as two "Unknown" ones,
        // replace each other and the last one stays.
        const std::string name = screen->GetName();
        AddScreen(name, std::move(screen));
    }
}

void CBaseExperienceDriver::AddHotspots(CBaseExperienceScreen& screen, float size, ControlMaker hotspot) const
{
    // Without a configuration the orientation is 0, which is landscape, as is 2.
    const int orientation = g_pConfiguration ? g_pConfiguration->GetInt("App", "StallOrientation") : 0;
    const bool landscape = orientation == 0 || orientation == 2;
    screen.AddControl("LeftHotspot", "Hotspot", landscape ? LKRect(0, 830, size, size) : LKRect(0, 1670, size, size),
                      hotspot());
    // With a size of 250 the landscape square ends at 1670 + 250 = 1920 and 830 + 250 = 1080; in
    // portrait the two sums change places.
    screen.AddControl("RightHotspot", "Hotspot",
                      landscape ? LKRect(1670, 830, size, size) : LKRect(830, 1670, size, size), hotspot());
}

// A canvas takes its font set only with a new surface, so the main layer's base, already drawn, is given a fresh one.
void CBaseExperienceDriver::LoadCampaignFonts(const std::string& mediaPath, const std::vector<std::string>& fonts) const
{
    std::string folder = mediaPath;
    // "media" becomes "media/", while an empty path stays empty so that the font names are used as
    // they are and not taken from the root.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    std::vector<std::string> files;
    for (const std::string& font : fonts) {
        files.push_back(folder + font);
    }
    FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance();
    if (!loader) {
        return;
    }
    // Has to come before the base's surface is released below, or the fresh surface would be made
    // with the former font set.
    loader->SetFontFiles(files);
    CLKBaseItem* base = g_pUIManager ? g_pUIManager->FindItem("MainId.base") : nullptr;
    if (auto* layer = dynamic_cast<Core::CLKLayerItem*>(base)) {
        layer->GetLayer().Release();
        layer->OnFrameChanged();
        layer->Invalidate();
    }
}

void CBaseExperienceDriver::OnReceipt(std::unique_ptr<CReceipt> receipt)
{
    if (!receipt) {
        DRIVER_LOG(Warning, "Receipt event without a receipt; ignored");
        return;
    }
    m_receiptTax = receipt->GetTax();
    m_receiptTotal = receipt->GetTotal();
    // Stamped before the refresh, since the order lists compare GetReceiptNumber to notice a new
    // receipt.
    receipt->Stamp();
    m_receipt = std::move(receipt);
    RefreshScreen();
}

uint64_t CBaseExperienceDriver::GetReceiptNumber() const { return m_receipt ? m_receipt->GetNumber() : 0; }

void CBaseExperienceDriver::ClearReceipt()
{
    // The screen is not refreshed here, so a caller that keeps it up has to do that itself.
    m_receiptTax.clear();
    m_receiptTotal.clear();
    m_receipt.reset();
}

void CBaseExperienceDriver::OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet> suggestion)
{
    // A null suggestion is accepted and clears the held one.
    m_suggestion = std::move(suggestion);
    m_suggestionForComingOrder = IsOrderPending();
    RefreshScreen();
}

void CBaseExperienceDriver::DropEarlierSuggestion()
{
    // A suggestion that arrived before the order event has the flag false and is dropped. One that
    // arrived between the event and its frame is kept, once: the flag is cleared below, so the
    // following order drops it.
    if (!m_suggestionForComingOrder) {
        m_suggestion.reset();
    }
    m_suggestionForComingOrder = false;
}

void CBaseExperienceDriver::DeleteLearnMoreAction() { m_learnMoreAction.reset(); }

// A modal taken down from outside never tells its close: the asset that opened it still waits for it to give
// its button back and resume its video.
void CBaseExperienceDriver::EndLearnMoreActionUnclosed()
{
    if (m_learnMoreAction) {
        // Must precede the deletion, as the event takes its id from the held action. Unlike
        // CloseLearnMoreAction, this neither calls LearnMoreActionClosed nor asks for arbitration,
        // the modal being gone already.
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
    // Dropped before LearnMoreActionClosed, so the driver's hook already finds no action held.
    DeleteLearnMoreAction();
    LearnMoreActionClosed();
    RequestRearbitration();
}

std::unique_ptr<CMarketingAction> CBaseExperienceDriver::FindLearnMoreAction(const std::string& actionId) const
{
    // The action found belongs to the caller; nothing is held until the driver stores it in
    // m_learnMoreAction.
    std::unique_ptr<CMarketingAction> action = GetUIMode() ? GetUIMode()->FindAction(actionId) : nullptr;
    if (!action) {
        DRIVER_LOG(Warning, "Action %s is not in the campaign; ignored", actionId.c_str());
        return nullptr;
    }
    if (action->kind != 0) {
        DRIVER_LOG(Warning, "Received unhandled action.");
        return nullptr;
    }
    if (action->GetContent().value != 0) {
        DRIVER_LOG(Warning, "Received unhandled modal action.");
        return nullptr;
    }
    return action;
}

bool CBaseExperienceDriver::HoldsAction(const std::string& actionId) const
{
    if (!m_learnMoreAction) {
        DRIVER_LOG(Warning, "Received action close event but saved action data is empty.");
        return false;
    }
    // Keeps a late close from ending a newer action: while "b" is held, a close for "a" is refused
    // and "b" stays.
    if (m_learnMoreAction->actionId != actionId) {
        DRIVER_LOG(Warning, "Received action close event with unexpected action id. Expected: %s, Received: %s.",
                   m_learnMoreAction->actionId.c_str(), actionId.c_str());
        return false;
    }
    return true;
}

void CBaseExperienceDriver::CloseHeldAction()
{
    // Reads the held action unchecked, so call it only after HoldsAction has returned true. The
    // kind is tested here and the content type in CloseLearnMoreAction; an action failing either
    // test stays held.
    if (m_learnMoreAction->kind == 0) {
        CloseLearnMoreAction();
    } else {
        DRIVER_LOG(Warning, "Received unhandled action type.");
    }
}

#undef DRIVER_LOG
