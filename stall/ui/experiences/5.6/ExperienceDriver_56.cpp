#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/marketing/MarketingRecords.h"
#include "data/report/shared/ExperienceStateStreams.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/packages/Exp56Controllers.h"
#include "stall/ui/experiences/5.6/Controllers/ModalControllers.h"
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"
#include "stall/ui/experiences/5.6/Controls/OrderControls.h"
#include "stall/ui/experiences/5.6/Controls/SidebarControl.h"
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/experiences/5.6/Screens/PaymentTrayControls.h"
#include "stall/ui/experiences/5.6/Screens/TipScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

constexpr const char* kCategory = "Experience Driver 5.6";
constexpr const char* kEmptyScreen = "Empty";
constexpr const char* kPreOrderScreen = "PreOrder";
constexpr const char* kDefaultProfileImage = "empty_profile.png";

using namespace ExperienceOverlayId;
using Slot = CAppBusPacket::PayloadIndex;

struct TraySettings {
    bool taskbarVisible;
    bool timelineVisibleWithoutCheckin;
    bool onPaymentScreen;
};

struct ModalEntry {
    int id;
    const char* name;
    const char* itemId;
    bool root;
    bool reported;
};

const ModalEntry kModals[] = {
    { LearnMoreModal, "LearnMoreModal", "LearnMoreModalID", true, true },
    { CustomerMessage, "CustomerMessage", "CustomerMessageID", false, true },
    { CustomerCheckoutConfirmation, "CustomerCheckoutConfirmation", "CustomerCheckoutConfirmationID", true, true },
    { LogoutConfirmation, "LogoutConfirmation", "LogoutConfirmationID", false, true },
    { DeliveryOverlay, "DeliveryOverlay", "DeliveryOverlayID", true, true },
    { StillHereWarning, "StillHereWarning", "StillHereWarningID", false, false },
    { TicketAssignFailureAlert, "TicketAssignFailureAlert", "TicketAssignFailureAlertID", true, true },
};

// The report streams of the modals, in the order they are registered and removed.
const char* const kReportedModals[] = { "LearnMoreModal",          "CustomerCheckoutConfirmation",
                                        "CustomerMessage",         "DeliveryOverlay",
                                        "RedButtonTray",           "LogoutConfirmation",
                                        "TicketAssignFailureAlert" };

const ModalEntry* FindModal(int id)
{
    for (const ModalEntry& modal : kModals) {
        if (modal.id == id) {
            return &modal;
        }
    }
    return nullptr;
}

const char* ModalName(int id)
{
    if (id == RedButtonTray) {
        return "RedButtonTray";
    }
    const ModalEntry* modal = FindModal(id);
    return modal ? modal->name : "";
}

int ConfigInt(const char* group, const char* name)
{
    return g_pConfiguration ? g_pConfiguration->GetInt(group, name) : 0;
}

CLKBaseItem* MainLayer() { return g_pUIManager ? g_pUIManager->GetMainLayer() : nullptr; }

// Tray and hotspots: every phase screen has them.
void AddFixedControls(CBaseExperienceScreen& screen, float hotspotSize, int orientation, const TraySettings& tray)
{
    auto trayControl = std::make_unique<Exp56::CTrayControl>();
    trayControl->SetTaskbarVisible(tray.taskbarVisible);
    trayControl->SetTimelineVisibleWithoutCheckin(tray.timelineVisibleWithoutCheckin);
    trayControl->SetOnPaymentScreen(tray.onPaymentScreen);
    screen.AddControl("Tray", "Tray", LKRect(0, 0, Exp56::TrayWidth(), 160), std::move(trayControl));
    const bool landscape = orientation == 0 || orientation == 2;
    screen.AddControl("LeftHotspot", "Hotspot",
                      landscape ? LKRect(0, 830, hotspotSize, hotspotSize) : LKRect(0, 1670, hotspotSize, hotspotSize),
                      std::make_unique<Exp56::CHotspotControl>());
    screen.AddControl("RightHotspot", "Hotspot",
                      landscape ? LKRect(1670, 830, hotspotSize, hotspotSize)
                                : LKRect(830, 1670, hotspotSize, hotspotSize),
                      std::make_unique<Exp56::CHotspotControl>());
}

std::unique_ptr<CBaseExperienceControl> NewControl(int type)
{
    switch (type) {
    case 0:
        return std::make_unique<Exp56::CSlideshowControl>();
    case 1:
        return std::make_unique<Exp56::COrderControl>();
    case 2:
        return std::make_unique<Exp56::CTabbedControl>();
    case 3:
        return std::make_unique<Exp56::CSliderControl>();
    default:
        return std::make_unique<Exp56::CSidebarControl>();
    }
}

}  // namespace

CExperienceDriver_56::CExperienceDriver_56(SecondsClock seconds, MillisecondsClock milliseconds)
    : m_milliseconds(milliseconds)
    , m_orderConfirmationTimer(seconds)
    , m_paymentTimer(seconds)
    , m_stillHereTimer(seconds)
    , m_hideTimelineTimer(seconds)
    , m_redButtonTimer(seconds)
    , m_profileImage(kDefaultProfileImage)
{
    SetLogOrigin(kCategory, __FILE__);
    m_deliveryNotificationDelaySeconds = ConfigInt("Experience", "DeliveryNotificationDelaySeconds");
    SetScreenTickClock(seconds);
}

CExperienceDriver_56::~CExperienceDriver_56() = default;

// ---- Configuration and layout ----

void CExperienceDriver_56::Configure(const StandardMarketingRecord* record)
{
    if (!record) {
        // Legacy marketing hands no definition: this experience has nothing to lay out from.
        LOG_ERROR(kCategory, "No experience definition to configure the 5.6 experience; no phase screens built");
    } else {
        m_timelineVisibleWithoutCheckin = record->TimelineVisibleWithoutCheckin;
        for (const auto& [key, phase] : record->Phases) {
            std::unique_ptr<CBaseExperienceScreen> screen = BuildScreen(phase);
            const std::string name = screen->GetName();
            AddScreen(name, std::move(screen));
        }
    }
    AddPaymentScreens();
    if (!record) {
        return;
    }
    CExperienceDefinition fonts;
    fonts.MediaPath = record->MediaPath;
    fonts.Fonts = record->Fonts;
    LoadCampaignFonts(fonts);

    const CPaymentSettings& settings = record->PaymentSettings;
    m_idleTimeoutSeconds = settings.IdleTimeoutSeconds;
    m_approvedPaymentResultsTimeoutSeconds = settings.ApprovedPaymentResultsTimeoutSeconds;
    m_errorPaymentResultsTimeoutSeconds = settings.ErrorPaymentResultsTimeoutSeconds;
    m_redButtonBarTimeSeconds = settings.RedButtonBarTimeSeconds;
    m_customerMessageTimeSeconds = settings.CustomerMessageTimeSeconds;
    m_customerCheckoutConfirmationTimeSeconds = settings.CustomerCheckoutConfirmationTimeSeconds;
    m_deliveryOverlayTimeSeconds = settings.DeliveryOverlayTimeSeconds;
    m_logoutConfirmationTimeoutSeconds = settings.LogoutConfirmationTimeoutSeconds;
    m_visitCompleteMessageTimeSeconds = settings.VisitCompleteMessageTimeSeconds;
    m_stillHereWarningTimeSeconds = settings.StillHereWarningTimeSeconds;
    m_hideTimelineTimeoutSeconds = settings.HideTimelineTimeoutSeconds;
    m_ticketAssignFailureAlertTimeSeconds = settings.TicketAssignFailureAlertTimeSeconds;
    m_orderConfirmationWaitSeconds = settings.OrderConfirmationWaitSeconds >= 0
                                         ? settings.OrderConfirmationWaitSeconds
                                         : ConfigInt("Experience", "OrderConfirmationWaitSeconds");
    m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds);
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_redButtonTimer.SetTimeout(m_redButtonBarTimeSeconds);
    m_mobileEnabled = settings.MobileEnabled;
    m_valkoPayEnabled = settings.ValkoPayEnabled;
}

// The campaign's font files join the program's; a canvas takes its font set only with a new surface, so the
// main layer's base, already drawn, is given a fresh one.
void CExperienceDriver_56::LoadCampaignFonts(CExperienceDefinition& definition) const
{
    std::string folder = definition.MediaPath;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    for (std::string& font : definition.Fonts) {
        font = folder + font;
    }
    FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance();
    if (!loader) {
        return;
    }
    loader->SetFontFiles(definition.Fonts);
    CLKBaseItem* base = g_pUIManager ? g_pUIManager->FindItem("MainId.base") : nullptr;
    if (auto* layer = dynamic_cast<Core::CLKLayerItem*>(base)) {
        layer->GetLayer().Release();
        layer->OnFrameChanged();
        layer->Invalidate();
    }
}

std::unique_ptr<CBaseExperienceScreen> CExperienceDriver_56::BuildScreen(const CPhaseDefinition& phase)
{
    static const char* const kPhaseNames[] = { "Empty", "PreOrder", "Ordering", "PostOrder", "PostOrderEat" };
    auto screen = std::make_unique<CBaseExperienceScreen>();
    screen->SetName(phase.Phase >= 0 && phase.Phase <= 4 ? kPhaseNames[phase.Phase] : "Unknown");
    screen->SetBackground(phase);
    for (const CControlDefinition& definition : phase.Controls) {
        std::string typeName;
        if (std::unique_ptr<CBaseExperienceControl> control = BuildControl(definition, typeName)) {
            screen->AddControl(definition.ControlID, typeName,
                               LKRect(static_cast<float>(definition.Left), static_cast<float>(definition.Bottom),
                                      static_cast<float>(definition.Width), static_cast<float>(definition.Height)),
                               std::move(control));
        }
    }
    AddFixedControls(*screen, 256, ConfigInt("App", "StallOrientation"),
                     { phase.TaskbarVisible, m_timelineVisibleWithoutCheckin, false });
    return screen;
}

std::unique_ptr<CBaseExperienceControl> CExperienceDriver_56::BuildControl(const CControlDefinition& definition,
                                                                           std::string& typeName)
{
    static const char* const kTypeNames[] = { "Slideshow", "OrderConfirmation", "Tabbed", "Slider", "Sidebar" };
    if (definition.Control < 0 || definition.Control > 4) {
        LOG_ERROR(kCategory, "Unknown control type %d, skipping control", definition.Control);
        return nullptr;
    }
    typeName = kTypeNames[definition.Control];
    if ((definition.Control == 0 || definition.Control == 3) && definition.Assets.empty()) {
        LOG_ERROR(kCategory, "Not creating %s control since playlist %s is empty", typeName.c_str(),
                  definition.PlaylistName.c_str());
        return nullptr;
    }
    std::unique_ptr<CBaseExperienceControl> control = NewControl(definition.Control);
    if (!definition.PlaylistName.empty()) {
        control->SetPlaylist(definition.PlaylistName, definition.Assets);
    }
    return control;
}

void CExperienceDriver_56::AddPaymentScreens()
{
    auto payment = std::make_unique<Exp56::CPaymentScreen>(this);
    payment->SetTaskbarVisible(true);
    AddScreen("Payment", std::move(payment));
    auto tip = std::make_unique<Exp56::TipScreen>(this);
    tip->SetTaskbarVisible(true);
    AddScreen("Tip", std::move(tip));
}

void CExperienceDriver_56::Activate()
{
    RegisterModalStateStreams();
    OnStateChanged();
    Broadcast("LanguageUpdated");
    m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds);
    if (m_customer) {
        SetCopyVariable("CustomerFirstName", m_customer->GetFirstName());
        SetCopyVariable("CustomerLastName", "");
        if (!m_customer->GetMessage().empty()) {
            SetCopyVariable("PersonalizedMessage", RichText::SwapBrackets(m_customer->GetMessage()));
        }
    }
    if (GetUIMode()) {
        GetUIMode()->RequestMobileCode();
    }
    if (!HasEmptyScreen()) {
        LOG_INFO(kCategory, "Empty phase is disabled, beginning with PreOrder");
        ShowScreen(kPreOrderScreen);
        TransitionToPreOrder();
        return;
    }
    const int phase = GetUIMode() ? GetUIMode()->GetVisitPhase() : 0;
    if (phase == 1 || phase == 2) {
        ShowScreen(kPreOrderScreen);
        TransitionToPreOrder();
        return;
    }
    if (phase != 0) {
        static const char* const kPhases[] = { "Empty",          "PreOrder", "PreOrder_RedBtn", "Ordering",
                                               "WaitForPayment", "Paid",     "Delivered" };
        LOG_ERROR(kCategory, "Experience activated with invalid visit phase %s",
                  phase > 0 && phase <= 6 ? kPhases[phase] : "Unknown");
    }
    ShowScreen(kEmptyScreen);
    TransitionToEmpty();
}

void CExperienceDriver_56::Stop()
{
    ClearAllowedToStay();
    CloseDisallowedOverlays();
    if (GetCurrentScreen() && GetCurrentScreen()->IsShowing()) {
        GetCurrentScreen()->Hide();
    }
    DeleteScreens();
    RemoveModalStateStreams();
}

void CExperienceDriver_56::Teardown() { m_learnMoreAction.reset(); }

// ---- States ----

std::string CExperienceDriver_56::GetStateName(ExperienceState state)
{
    static const char* const kNames[] = { "Empty",
                                          "PreOrder",
                                          "Ordering",
                                          "OrderConfirmation",
                                          "OrderConfirmationAnimateOut",
                                          "Payment",
                                          "Tip",
                                          "PostOrderWaitFirstRun",
                                          "PostOrderWaitFirstRunDelivered",
                                          "PostOrderWait",
                                          "PostOrderEat" };
    const int value = static_cast<int>(state);
    return value >= 0 && value <= 10 ? kNames[value] : "";
}

bool CExperienceDriver_56::IsOrderingState() const
{
    return m_state == ExperienceState::Ordering || m_state == ExperienceState::OrderConfirmation ||
           m_state == ExperienceState::OrderConfirmationAnimateOut;
}

bool CExperienceDriver_56::IsPostOrderWaitState() const
{
    return m_state == ExperienceState::PostOrderWaitFirstRun ||
           m_state == ExperienceState::PostOrderWaitFirstRunDelivered || m_state == ExperienceState::PostOrderWait;
}

bool CExperienceDriver_56::IsDeliveredState() const
{
    return m_state == ExperienceState::PostOrderWaitFirstRunDelivered || m_state == ExperienceState::PostOrderEat;
}

bool CExperienceDriver_56::CanSwitchExperience()
{
    return m_state == ExperienceState::Empty || m_state == ExperienceState::PreOrder;
}

void CExperienceDriver_56::OnStateChanged()
{
    const std::string name = GetStateName(m_state);
    ReportExperiencePhase(name);
    if (GetUIMode()) {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/state");
        packet->SetDestination("DemoMgr");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(name));
        GetUIMode()->SendPacket(std::move(packet));
    }
}

void CExperienceDriver_56::RestartIdleTimer() { m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds); }

void CExperienceDriver_56::SetState(ExperienceState state)
{
    LOG_DEBUG(kCategory, "Transitioning experience states from %s -> %s", GetStateName(m_state).c_str(),
              GetStateName(state).c_str());
    m_state = state;
    OnStateChanged();
}

void CExperienceDriver_56::StartPaymentTimer(int32_t seconds)
{
    LOG_TRACE(kCategory, "Starting Payment timer for %d seconds", seconds);
    m_paymentTimer.SetTimeout(seconds);
    m_paymentTimer.Start();
}

bool CExperienceDriver_56::ScreenTimesHeld() const { return g_pUIManager && g_pUIManager->ScreenTimesHeld(); }

bool CExperienceDriver_56::PaymentTimeIsUp() const { return m_paymentTimer.IsExpired() && !ScreenTimesHeld(); }

void CExperienceDriver_56::ResetTimer(CTimer& timer)
{
    timer.Restart();
    timer.Stop();
}

void CExperienceDriver_56::Update()
{
    switch (m_state) {
    case ExperienceState::Empty:
        HandleEmpty();
        break;
    case ExperienceState::PreOrder:
        HandlePreOrder();
        break;
    case ExperienceState::Ordering:
        HandleOrdering();
        break;
    case ExperienceState::OrderConfirmation:
        HandleOrderConfirmation();
        break;
    case ExperienceState::OrderConfirmationAnimateOut:
        HandleOrderConfirmationAnimateOut();
        break;
    case ExperienceState::Payment:
        HandlePayment();
        break;
    case ExperienceState::Tip:
        HandleTip();
        break;
    case ExperienceState::PostOrderWaitFirstRun:
    case ExperienceState::PostOrderWaitFirstRunDelivered:
    case ExperienceState::PostOrderWait:
    case ExperienceState::PostOrderEat:
        HandlePostOrder();
        break;
    default:
        LOG_ERROR(kCategory, "Unknown experience state %d", static_cast<int>(m_state));
        break;
    }
    RearbitrateIfRequested();
}

#define TAKE(Flag) TakeFlag(&CBaseExperienceDriver::Is##Flag##Pending, &CBaseExperienceDriver::Set##Flag##Pending)

void CExperienceDriver_56::StartRedButtonTray()
{
    m_redButtonTimer.SetTimeout(m_redButtonBarTimeSeconds);
    m_redButtonTimer.Start();
    ProposeOverlay(RedButtonTray);
    ArbitrateOverlays();
}

bool CExperienceDriver_56::RedButtonTimerExpired()
{
    // A reset timer with a time-out of 0 still counts as expired: only a running one may end the tray.
    if (!m_redButtonTimer.IsRunning() || !m_redButtonTimer.IsExpired()) {
        return false;
    }
    ResetTimer(m_redButtonTimer);
    Broadcast("RedButtonTimedOut");
    return true;
}

void CExperienceDriver_56::EmptyOrPreOrder()
{
    if (HasEmptyScreen()) {
        TransitionToEmpty();
    } else {
        TransitionToPreOrder();
    }
}

void CExperienceDriver_56::HandleEmpty()
{
    TickScreenTimer();
    if (TAKE(Reset) || TAKE(Disconnected) || TAKE(Down) || TAKE(Connected)) {
        return;
    }
    if (TAKE(Car)) {
        if (GetUIMode() && GetUIMode()->GetVisitPhase() == 1) {
            TransitionToPreOrder();
        }
        return;
    }
    if (TAKE(RedButton)) {
        StartRedButtonTray();
        TransitionToPreOrder();
        return;
    }
    if (TAKE(Paid)) {
        TransitionToPostOrderWaitFirstRun();
        return;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    if (TAKE(Total)) {
        TransitionToOrderConfirmation();
        return;
    }
    if (TAKE(Delivery)) {
        LOG_WARNING(kCategory, "Delivery event fired in Empty");
        return;
    }
    if (TAKE(Cancel)) {
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        return;
    }
    if (TAKE(CustomerCheckIn)) {
        // A check-in moves the visit to PreOrder by itself, and the car that follows brings no event of its own.
        if (GetUIMode() && GetUIMode()->GetVisitPhase() == 1) {
            TransitionToPreOrder();
        }
        return;
    }
    if (TAKE(CustomerGoodbye)) {
        return;
    }
    RedButtonTimerExpired();
}

void CExperienceDriver_56::HandlePreOrder()
{
    TickScreenTimer();
    if (TAKE(Reset)) {
        if (HasEmptyScreen()) {
            TransitionToEmpty();
        }
        return;
    }
    if (TAKE(Disconnected) || TAKE(Down) || TAKE(Connected)) {
        return;
    }
    if (TAKE(Car)) {
        if (HasEmptyScreen() && GetUIMode() && GetUIMode()->GetVisitPhase() == 0) {
            TransitionToEmpty();
        }
        return;
    }
    if (TAKE(RedButton)) {
        if (!IsOverlayShowing(StillHereWarning)) {
            StartRedButtonTray();
        }
        return;
    }
    if (TAKE(Paid)) {
        TransitionToPostOrderWaitFirstRun();
        return;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    if (TAKE(Total)) {
        TransitionToOrderConfirmation();
        return;
    }
    if (TAKE(Delivery)) {
        LOG_WARNING(kCategory, "Delivery event fired in PreOrder");
        return;
    }
    if (TAKE(Cancel)) {
        return;
    }
    if (TAKE(PreOrderTimeout)) {
        if (HasEmptyScreen()) {
            TransitionToEmpty();
        }
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        return;
    }
    if (TAKE(CustomerCheckIn) || TAKE(CustomerGoodbye)) {
        return;
    }
    if (m_customerCheckedIn && m_stillHereTimer.IsRunning() && m_stillHereTimer.IsExpired()) {
        m_stillHereTimer.Stop();
        ProposeOverlay(StillHereWarning);
        ArbitrateOverlays();
        return;
    }
    RedButtonTimerExpired();
}

void CExperienceDriver_56::HandleOrdering()
{
    TickScreenTimer();
    if (TAKE(Reset)) {
        EmptyOrPreOrder();
        return;
    }
    if (TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return;
    }
    if (TAKE(Connected) || TAKE(Car) || TAKE(RedButton)) {
        return;
    }
    if (TAKE(Order)) {
        LOG_WARNING(kCategory, "OrderStart event fired in Ordering");
        return;
    }
    if (TAKE(Total) || TAKE(Paid)) {
        TransitionToOrderConfirmation();
        return;
    }
    if (IsDeliveryPending()) {
        StartDeliveryNotification();
        return;
    }
    if (IsDeliveryNotificationDue()) {
        DeliveryDue();
        ArbitrateOverlays();
        TransitionToPostOrderEat();
        return;
    }
    if (TAKE(Cancel)) {
        TransitionToPreOrder();
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        return;
    }
    if (TAKE(CustomerCheckIn) || TAKE(CustomerGoodbye)) {
        return;
    }
}

void CExperienceDriver_56::HandleOrderConfirmation()
{
    TickScreenTimer();
    if (m_orderConfirmationTimer.IsExpired()) {
        TransitionToOrderConfirmationAnimateOut();
        return;
    }
    if (TAKE(Reset)) {
        EmptyOrPreOrder();
        return;
    }
    if (TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return;
    }
    if (TAKE(Connected) || TAKE(Car) || TAKE(RedButton)) {
        return;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    if (TAKE(Total)) {
        LOG_WARNING(kCategory, "Total event fired in OrderConfirmation");
        return;
    }
    if (TAKE(Paid)) {
        return;
    }
    if (IsDeliveryPending()) {
        StartDeliveryNotification();
        return;
    }
    if (IsDeliveryNotificationDue()) {
        DeliveryDue();
        TransitionToPostOrderEat();
        return;
    }
    if (TAKE(Cancel)) {
        TransitionToPreOrder();
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        return;
    }
    if (TAKE(CustomerCheckIn) || TAKE(CustomerGoodbye)) {
        return;
    }
}

void CExperienceDriver_56::HandleOrderConfirmationAnimateOut()
{
    if (!GetCurrentScreen() || GetCurrentScreen()->AreAnimationsFinished("FadeOut")) {
        TransitionToPayment();
    }
}

void CExperienceDriver_56::HandlePayment()
{
    TickScreenTimer();
    if (PaymentTimeIsUp()) {
        TransitionToPostOrderWaitFirstRun();
        return;
    }
    if (TAKE(Reset)) {
        EmptyOrPreOrder();
        return;
    }
    if (TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return;
    }
    if (TAKE(Connected) || TAKE(Car)) {
        return;
    }
    if (TAKE(RedButton)) {
        StartRedButtonTray();
        return;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    if (TAKE(Total)) {
        TransitionToOrderConfirmation();
        return;
    }
    if (TAKE(Paid)) {
        return;
    }
    if (IsDeliveryPending()) {
        StartDeliveryNotification();
        return;
    }
    if (IsDeliveryNotificationDue()) {
        StopDeliveryStopwatch();
        ProposeDeliveryOverlay();
        ProposeOverlay(DeliveryNotice);
        ArbitrateOverlays();
        TransitionToPostOrderEat();
        return;
    }
    if (TAKE(Cancel)) {
        TransitionToPreOrder();
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        return;
    }
    if (TAKE(CustomerCheckIn) || TAKE(CustomerGoodbye)) {
        return;
    }
    RedButtonTimerExpired();
}

// The tip screen waits for the customer, but not past the payment's idle time: the car behind must not find it.
void CExperienceDriver_56::HandleTip()
{
    TickScreenTimer();
    if (PaymentTimeIsUp()) {
        OnTipAdded(0);
        return;
    }
    if (TAKE(Reset)) {
        EmptyOrPreOrder();
        return;
    }
    if (TAKE(Disconnected) || TAKE(Down) || TAKE(Cancel)) {
        TransitionToPreOrder();
        return;
    }
}

void CExperienceDriver_56::HandlePostOrder()
{
    TickScreenTimer();
    const ExperienceState state = m_state;
    const bool delivered = state == ExperienceState::PostOrderWaitFirstRunDelivered;
    const bool eat = state == ExperienceState::PostOrderEat;
    if (TAKE(Reset)) {
        EmptyOrPreOrder();
        return;
    }
    if (TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return;
    }
    if (TAKE(Connected)) {
        return;
    }
    if (TAKE(Car)) {
        if (eat) {
            EmptyOrPreOrder();
        }
        return;
    }
    if (TAKE(RedButton)) {
        StartRedButtonTray();
        return;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    if (TAKE(Total)) {
        TransitionToOrderConfirmation();
        return;
    }
    if (TAKE(Paid)) {
        if (delivered || eat) {
            m_timelineHidden = false;
            TransitionToPostOrderWaitFirstRun();
        }
        return;
    }
    if (IsDeliveryPending()) {
        StartDeliveryNotification();
        return;
    }
    if (IsDeliveryNotificationDue()) {
        switch (state) {
        case ExperienceState::PostOrderWaitFirstRun:
            DeliveryDue();
            ArbitrateOverlays();
            TransitionToPostOrderWaitFirstRunDelivered();
            break;
        case ExperienceState::PostOrderWaitFirstRunDelivered:
            StopDeliveryStopwatch();
            ProposeDeliveryOverlay();
            m_hideTimelineTimer.Restart();
            ProposeOverlay(DeliveryNotice);
            ArbitrateOverlays();
            break;
        case ExperienceState::PostOrderWait:
            StopDeliveryStopwatch();
            ProposeDeliveryOverlay();
            ProposeOverlay(DeliveryNotice);
            m_hideTimelineTimer.Restart();
            ArbitrateOverlays();
            TransitionToPostOrderEat();
            break;
        default:
            StopDeliveryStopwatch();
            ProposeDeliveryOverlay();
            ProposeOverlay(DeliveryNotice);
            ArbitrateOverlays();
            RunOverlayArbitration();
            m_hideTimelineTimer.Restart();
            break;
        }
        return;
    }
    if (TAKE(Cancel)) {
        TransitionToPreOrder();
        return;
    }
    // Held, the time-out waits for the hold to end.
    if (eat && !ScreenTimesHeld() && TAKE(EatTimeout)) {
        EmptyOrPreOrder();
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        if (state == ExperienceState::PostOrderWaitFirstRun) {
            TransitionToPostOrderWait();
        } else if (delivered) {
            TransitionToPostOrderEat();
        }
        return;
    }
    if (TAKE(CustomerCheckIn)) {
        if (delivered || eat) {
            TransitionToPreOrder();
        } else if (m_paymentEvent && m_paymentEvent->amountDue > 0) {
            TransitionToPayment();
        }
        return;
    }
    if (TAKE(CustomerGoodbye)) {
        return;
    }
    if (RedButtonTimerExpired()) {
        return;
    }
    if ((delivered || eat) && m_hideTimelineTimer.IsExpired()) {
        ResetTimer(m_hideTimelineTimer);
        if (m_timelineVisibleWithoutCheckin && !m_customer) {
            m_timelineHidden = true;
            RefreshScreen();
        }
    }
}

#undef TAKE

void CExperienceDriver_56::StartDeliveryNotification()
{
    m_deliveryStopwatch.durationMs = static_cast<int64_t>(m_deliveryNotificationDelaySeconds) * 1000;
    m_deliveryStopwatch.startMs = m_milliseconds();
    m_deliveryStopwatch.running = true;
    SetDeliveryPending(false);
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_hideTimelineTimer.Start();
}

bool CExperienceDriver_56::IsDeliveryNotificationDue() const
{
    return m_deliveryStopwatch.running &&
           m_milliseconds() - m_deliveryStopwatch.startMs >= m_deliveryStopwatch.durationMs;
}

void CExperienceDriver_56::DeliveryDue()
{
    StopDeliveryStopwatch();
    ProposeDeliveryOverlay();
    ProposeOverlay(DeliveryNotice);
    ArbitrateOverlays();
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_hideTimelineTimer.Start();
}

// ---- Transitions ----

void CExperienceDriver_56::SetAllowed(std::initializer_list<int> ids)
{
    ClearAllowedToStay();
    ClearAllowedToShow();
    for (int id : ids) {
        SetAllowedToStay(id, true);
        SetAllowedToShow(id, true);
    }
}

void CExperienceDriver_56::LanguageReset(ExperienceState previous)
{
    const bool ordering = previous == ExperienceState::Ordering || previous == ExperienceState::OrderConfirmation ||
                          previous == ExperienceState::OrderConfirmationAnimateOut;
    if (ordering || !GetUIMode() || GetUIMode()->GetLanguage() == "en") {
        return;
    }
    GetUIMode()->SetLanguage("en");
    BroadcastLanguageUpdated();
}

void CExperienceDriver_56::TransitionToEmpty()
{
    if (!HasEmptyScreen()) {
        LOG_ERROR(kCategory, "Transitioning to Empty phase even though it is disabled!");
    }
    SetAllowed({ RedButtonTray, Idle, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation,
                 TicketAssignFailureAlert });
    m_timelineHidden = false;
    ResetTimer(m_hideTimelineTimer);
    ProposeOverlay(Idle);
    ArbitrateOverlays();
    SetState(ExperienceState::Empty);
    ShowScreen(kEmptyScreen);
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToPreOrder()
{
    SetAllowed({ RedButtonTray, Idle, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation,
                 StillHereWarning, TicketAssignFailureAlert });
    m_timelineHidden = false;
    ResetTimer(m_hideTimelineTimer);
    if (m_customerCheckedIn) {
        m_stillHereTimer.SetTimeout(m_stillHereWarningTimeSeconds);
        m_stillHereTimer.Start();
    } else {
        m_stillHereTimer.Stop();
    }
    ProposeOverlay(Idle);
    ArbitrateOverlays();
    SetState(ExperienceState::PreOrder);
    ShowScreen(kPreOrderScreen);
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToOrdering()
{
    const ExperienceState previous = m_state;
    SetAllowed({ LanguageToggle, ScrollDownArrow, ScrollUpArrow, Totals, CustomerMessage, CustomerCheckoutConfirmation,
                 LogoutConfirmation });
    m_timelineHidden = false;
    ResetTimer(m_hideTimelineTimer);
    ResetTimer(m_redButtonTimer);
    ProposeOverlay(LanguageToggle);
    ProposeOverlay(Totals);
    WithdrawOverlay(TicketAssignFailureAlert);
    WithdrawOverlay(RedButtonTray);
    ArbitrateOverlays();
    if (!m_suggestionForComingOrder) {
        m_suggestion.reset();
    }
    m_suggestionForComingOrder = false;
    LanguageReset(previous);
    SetState(ExperienceState::Ordering);
    ShowScreen("Ordering");
    Broadcast("OrderStart");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToOrderConfirmation()
{
    const ExperienceState previous = m_state;
    SetAllowed({ OrderConfirmationPanel, LanguageToggle, ScrollDownArrow, ScrollUpArrow, Totals, CustomerMessage,
                 CustomerCheckoutConfirmation, LogoutConfirmation });
    m_timelineHidden = false;
    m_orderConfirmationTimer.Start();
    ResetTimer(m_hideTimelineTimer);
    ResetTimer(m_redButtonTimer);
    ProposeOverlay(OrderConfirmationPanel);
    ProposeOverlay(LanguageToggle);
    ProposeOverlay(Totals);
    WithdrawOverlay(TicketAssignFailureAlert);
    WithdrawOverlay(RedButtonTray);
    ArbitrateOverlays();
    LanguageReset(previous);
    SetState(ExperienceState::OrderConfirmation);
    ShowScreen("Ordering");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToOrderConfirmationAnimateOut()
{
    SetState(ExperienceState::OrderConfirmationAnimateOut);
    if (GetCurrentScreen()) {
        GetCurrentScreen()->PlayAnimation("FadeOut");
    }
}

void CExperienceDriver_56::TransitionToPayment()
{
    SetAllowed({ RedButtonTray, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation });
    m_timelineHidden = false;
    StartPaymentTimer(m_idleTimeoutSeconds);
    ResetTimer(m_hideTimelineTimer);
    ResetTimer(m_redButtonTimer);
    WithdrawOverlay(TicketAssignFailureAlert);
    WithdrawOverlay(RedButtonTray);
    ArbitrateOverlays();
    SetState(ExperienceState::Payment);
    ShowScreen("Payment");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToTip()
{
    SetAllowed({ RedButtonTray, Idle, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation,
                 StillHereWarning, TicketAssignFailureAlert });
    StartPaymentTimer(m_idleTimeoutSeconds);
    SetState(ExperienceState::Tip);
    ShowScreen("Tip");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToPostOrderWaitFirstRun()
{
    SetAllowed({ RedButtonTray, CustomerMessage, CustomerCheckoutConfirmation, DeliveryOverlay, LogoutConfirmation,
                 VisitCompleteMessage, TicketAssignFailureAlert });
    ResetTimer(m_hideTimelineTimer);
    WithdrawOverlay(OrderConfirmationPanel);
    WithdrawOverlay(TicketAssignFailureAlert);
    ArbitrateOverlays();
    SetState(ExperienceState::PostOrderWaitFirstRun);
    ShowScreen("PostOrder");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToPostOrderWaitFirstRunDelivered()
{
    SetState(ExperienceState::PostOrderWaitFirstRunDelivered);
    Broadcast("Deliver");
}

void CExperienceDriver_56::TransitionToPostOrderWait() { SetState(ExperienceState::PostOrderWait); }

void CExperienceDriver_56::TransitionToPostOrderEat()
{
    const ExperienceState previous = m_state;
    SetAllowed({ RedButtonTray, CustomerMessage, CustomerCheckoutConfirmation, DeliveryOverlay, LogoutConfirmation,
                 VisitCompleteMessage, TicketAssignFailureAlert });
    ProposeOverlay(EatPhase);
    ArbitrateOverlays();
    SetState(ExperienceState::PostOrderEat);
    ShowScreen("PostOrderEat");
    CloseDisallowedOverlaysAndNotify();
    if (previous != ExperienceState::PostOrderWaitFirstRunDelivered) {
        Broadcast("Deliver");
    }
}

// ---- Overlays ----

void CExperienceDriver_56::ProposeDisabledOverlay(int id)
{
    Flags(id).proposed = true;
    Flags(id).disabled = true;
}

void CExperienceDriver_56::ClearAllowedToStay()
{
    for (OverlayFlags& flags : m_overlays) {
        flags.allowedToStay = false;
    }
}

void CExperienceDriver_56::ClearAllowedToShow()
{
    for (OverlayFlags& flags : m_overlays) {
        flags.allowedToShow = false;
    }
}

bool CExperienceDriver_56::IsModalShowing() const
{
    return S(LearnMoreModal) || S(CustomerCheckoutConfirmation) || S(DeliveryOverlay) || S(TicketAssignFailureAlert);
}

void CExperienceDriver_56::ResetOverlays()
{
    ResetOverlayTable();
    m_learnMoreAction.reset();
    ClearRearbitration();
}

void CExperienceDriver_56::ResetOverlayTable()
{
    m_overlays.fill(OverlayFlags());
    for (int id : { RedButtonTray, Idle, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation,
                    TicketAssignFailureAlert }) {
        SetAllowedToStay(id, true);
        SetAllowedToShow(id, true);
    }
    ProposeOverlay(Idle);
}

void CExperienceDriver_56::Opened(int id)
{
    const char* name = ModalName(id);
    LOG_DEBUG(kCategory, "Modal %s opened", name);
    ReportModalOpened(name);
}

void CExperienceDriver_56::Closed(int id, int reason)
{
    const char* name = ModalName(id);
    LOG_DEBUG(kCategory, "Modal %s closed (%d)", name, reason);
    ReportModalClosed(name, reason);
}

Core::CLKItemController* CExperienceDriver_56::OpenModalItem(int id)
{
    const ModalEntry* modal = FindModal(id);
    CLKBaseItem* item = nullptr;
    if (modal->root) {
        if (GetWindow()) {
            GetWindow()->CreateRootItem(modal->itemId, modal->name);
            item = GetWindow()->GetItemGraph().FindChild(modal->itemId);
        }
    } else if (CLKBaseItem* main = MainLayer()) {
        item = GetPackageManager().CreateItem(modal->name);
        if (item) {
            item->Initialize();
            if (auto* laidOut = dynamic_cast<Core::CLKItem*>(item)) {
                laidOut->SetAnchors(LKAnchors::Fill);
            }
            item->SetVisible(true);
            main->AddChild(modal->itemId, item);
            main->LayoutTree();
        }
    }
    auto* withController = dynamic_cast<Core::CLKItem*>(item);
    Core::CLKItemController* controller = withController ? withController->GetController() : nullptr;
    if (controller) {
        return controller;
    }
    // Without its item tree or controller the modal could never end: it is not shown at all.
    LOG_ERROR(kCategory, "Cannot show modal %s: %s", modal->name,
              item ? "its item has no controller" : "its item type cannot be created");
    if (item) {
        RemoveModalItem(id);
    }
    Flags(id).showing = false;
    WithdrawOverlay(id);
    if (modal->reported) {
        Closed(id, 2);
    }
    return nullptr;
}

void CExperienceDriver_56::RemoveModalItem(int id)
{
    const ModalEntry* modal = FindModal(id);
    if (!modal) {
        return;
    }
    if (modal->root) {
        if (GetWindow()) {
            GetWindow()->RemoveRootItem(modal->itemId);
        }
    } else if (CLKBaseItem* main = MainLayer()) {
        main->DeleteChildById(modal->itemId);
    }
}

void CExperienceDriver_56::RunOverlayArbitration()
{
    // Closing, in precedence order.
    if (S(LearnMoreModal) &&
        (!P(LearnMoreModal) || !A(LearnMoreModal) || (P(RedButtonTray) && !S(RedButtonTray)) || P(DeliveryOverlay) ||
         P(VisitCompleteMessage) || (P(CustomerMessage) && !S(CustomerMessage)) ||
         (P(StillHereWarning) && !S(StillHereWarning)) ||
         (P(TicketAssignFailureAlert) && !S(TicketAssignFailureAlert)))) {
        Flags(LearnMoreModal).showing = false;
        if (P(RedButtonTray) || P(CustomerMessage) || P(DeliveryOverlay) || P(VisitCompleteMessage) ||
            P(StillHereWarning) || P(TicketAssignFailureAlert)) {
            WithdrawOverlay(LearnMoreModal);
        }
        Closed(LearnMoreModal, 2);
        RemoveModalItem(LearnMoreModal);
        EndLearnMoreActionUnclosed();
    }
    if (S(CustomerCheckoutConfirmation) &&
        (!P(CustomerCheckoutConfirmation) || !A(CustomerCheckoutConfirmation) || P(DeliveryOverlay))) {
        Flags(CustomerCheckoutConfirmation).showing = false;
        Closed(CustomerCheckoutConfirmation, 2);
        if (P(DeliveryOverlay)) {
            WithdrawOverlay(CustomerCheckoutConfirmation);
        }
        RemoveModalItem(CustomerCheckoutConfirmation);
    }
    if ((S(LogoutConfirmation) && (!P(LogoutConfirmation) || !A(LogoutConfirmation) || P(RedButtonTray) ||
                                   (P(StillHereWarning) && !S(StillHereWarning)))) ||
        (S(VisitCompleteMessage) && P(LogoutConfirmation))) {
        Flags(LogoutConfirmation).showing = false;
        Closed(LogoutConfirmation, 2);
        if (P(StillHereWarning) || P(RedButtonTray) || P(VisitCompleteMessage)) {
            WithdrawOverlay(LogoutConfirmation);
        }
        RemoveModalItem(LogoutConfirmation);
    }
    if (S(TicketAssignFailureAlert) && (!P(TicketAssignFailureAlert) || !A(TicketAssignFailureAlert))) {
        Flags(TicketAssignFailureAlert).showing = false;
        Closed(TicketAssignFailureAlert, 2);
        RemoveModalItem(TicketAssignFailureAlert);
    }
    if (S(StillHereWarning) && (!P(StillHereWarning) || !A(StillHereWarning))) {
        Flags(StillHereWarning).showing = false;
        RemoveModalItem(StillHereWarning);
    }
    if (S(DeliveryOverlay) && (!P(DeliveryOverlay) || !A(DeliveryOverlay) || P(CustomerCheckoutConfirmation) ||
                               P(TicketAssignFailureAlert))) {
        Flags(DeliveryOverlay).showing = false;
        Closed(DeliveryOverlay, 2);
        if (P(CustomerCheckoutConfirmation) || P(TicketAssignFailureAlert)) {
            WithdrawOverlay(DeliveryOverlay);
        }
        RemoveModalItem(DeliveryOverlay);
    }
    if (S(CustomerMessage) && (!P(CustomerMessage) || !A(CustomerMessage))) {
        Flags(CustomerMessage).showing = false;
        Closed(CustomerMessage, 2);
        RemoveModalItem(CustomerMessage);
    }

    // Opening.
    if (P(LearnMoreModal) && B(LearnMoreModal) && !S(LearnMoreModal)) {
        if (m_learnMoreAction) {
            Flags(LearnMoreModal).showing = true;
            if (Core::CLKItemController* opened = OpenModalItem(LearnMoreModal)) {
                Opened(LearnMoreModal);
                if (auto* controller = dynamic_cast<Exp56::CLearnMoreController*>(opened)) {
                    controller->SetAction(*m_learnMoreAction);
                    controller->BuildModal();
                    controller->PlayEnter();
                }
            }
        } else {
            LOG_WARNING(kCategory, "Trying to display Learn More modal but no action data stored");
            WithdrawOverlay(LearnMoreModal);
            Closed(LearnMoreModal, 2);
        }
    }
    if (P(CustomerCheckoutConfirmation) && B(CustomerCheckoutConfirmation) && !S(CustomerCheckoutConfirmation)) {
        Flags(CustomerCheckoutConfirmation).showing = true;
        if (auto* controller = dynamic_cast<Exp56::CCustomerCheckoutConfirmationController*>(
                OpenModalItem(CustomerCheckoutConfirmation))) {
            controller->SetDriver(this);
            controller->LoadCopy();
            controller->PlayEnter();
            Opened(CustomerCheckoutConfirmation);
        }
    }
    if (P(DeliveryOverlay) && B(DeliveryOverlay) && !S(DeliveryOverlay)) {
        Flags(DeliveryOverlay).showing = true;
        if (auto* controller = dynamic_cast<Exp56::CDeliveryOverlayController*>(OpenModalItem(DeliveryOverlay))) {
            controller->SetDriver(this);
            controller->SetHasCarhopName(GetUIMode() && GetUIMode()->HasCopyVariable("EmployeeFirstName") &&
                                         GetUIMode()->HasCopyVariable("EmployeeLastName"));
            controller->LoadCopy();
            controller->PlayEnter();
            Opened(DeliveryOverlay);
        }
    }
    if (P(CustomerMessage)) {
        if (!B(CustomerMessage)) {
            Flags(CustomerMessage).showing = false;
        } else if (!S(CustomerMessage)) {
            if (IsRetailModeActive()) {
                Flags(CustomerMessage).showing = true;
                if (auto* controller =
                        dynamic_cast<Exp56::CCustomerMessageController*>(OpenModalItem(CustomerMessage))) {
                    Opened(CustomerMessage);
                    controller->SetDriver(this);
                    controller->SetCustomerCheckedIn(m_customer != nullptr);
                    controller->LoadCopy();
                    controller->PlayEnter();
                }
            } else {
                WithdrawOverlay(CustomerMessage);
            }
        }
    } else {
        Flags(CustomerMessage).showing = false;
    }
    if (P(LogoutConfirmation) && B(LogoutConfirmation)) {
        if (!S(LogoutConfirmation)) {
            Flags(LogoutConfirmation).showing = true;
            if (auto* controller =
                    dynamic_cast<Exp56::CLogoutConfirmationController*>(OpenModalItem(LogoutConfirmation))) {
                Opened(LogoutConfirmation);
                controller->SetDriver(this);
                controller->LoadCopy();
                controller->PlayEnter();
            }
        }
    } else if (S(LogoutConfirmation)) {
        Closed(LogoutConfirmation, 2);
        Flags(LogoutConfirmation).showing = false;
        RemoveModalItem(LogoutConfirmation);
    }
    if (P(StillHereWarning) && B(StillHereWarning)) {
        if (!S(StillHereWarning)) {
            Flags(StillHereWarning).showing = true;
            if (auto* controller = dynamic_cast<Exp56::CStillHereWarningController*>(OpenModalItem(StillHereWarning))) {
                controller->SetDriver(this);
                controller->LoadCopy();
                controller->PlayEnter();
            }
        }
    } else if (S(StillHereWarning)) {
        Flags(StillHereWarning).showing = false;
        RemoveModalItem(StillHereWarning);
    }
    if (P(TicketAssignFailureAlert) && B(TicketAssignFailureAlert) && !S(TicketAssignFailureAlert)) {
        if (IsRetailModeActive()) {
            Flags(TicketAssignFailureAlert).showing = true;
            if (auto* controller = dynamic_cast<Exp56::CTicketAssignFailureAlertController*>(
                    OpenModalItem(TicketAssignFailureAlert))) {
                controller->SetDriver(this);
                controller->LoadCopy();
                controller->PlayEnter();
                Opened(TicketAssignFailureAlert);
            }
        } else {
            WithdrawOverlay(TicketAssignFailureAlert);
        }
    }
    if (S(RedButtonTray) && P(StillHereWarning)) {
        ResetTimer(m_redButtonTimer);
        WithdrawOverlay(RedButtonTray);
        Flags(RedButtonTray).showing = false;
        Closed(RedButtonTray, 2);
    }
    if (P(RedButtonTray) && B(RedButtonTray)) {
        if (!S(RedButtonTray)) {
            Opened(RedButtonTray);
        }
        Flags(RedButtonTray).showing = true;
    } else if (S(RedButtonTray)) {
        Closed(RedButtonTray, 2);
        ResetTimer(m_redButtonTimer);
        Flags(RedButtonTray).showing = false;
    }
    Flags(VisitCompleteMessage).showing = P(VisitCompleteMessage) && B(VisitCompleteMessage);
    for (int id : { LanguageToggle, OrderConfirmationPanel }) {
        if (P(id) && B(id) && !S(id)) {
            Flags(id).showing = true;
        }
    }
    for (int id : { ScrollDownArrow, ScrollUpArrow, Totals }) {
        Flags(id).showing = P(id) && B(id);
    }
}

void CExperienceDriver_56::CloseDisallowedOverlays()
{
    for (OverlayFlags& flags : m_overlays) {
        flags.proposed = flags.showing;
    }
    for (int id : { LearnMoreModal, CustomerCheckoutConfirmation, CustomerMessage, LogoutConfirmation, DeliveryOverlay,
                    StillHereWarning, TicketAssignFailureAlert }) {
        if (S(id) && !A(id)) {
            WithdrawOverlay(id);
            Flags(id).showing = false;
            RemoveModalItem(id);
            if (id != StillHereWarning) {
                Closed(id, 1);
            }
            if (id == LearnMoreModal) {
                EndLearnMoreActionUnclosed();
            }
        }
    }
    if (S(RedButtonTray) && !A(RedButtonTray)) {
        ResetTimer(m_redButtonTimer);
        WithdrawOverlay(RedButtonTray);
        Flags(RedButtonTray).showing = false;
        Closed(RedButtonTray, 1);
    }
    if (S(VisitCompleteMessage) && !A(VisitCompleteMessage)) {
        WithdrawOverlay(VisitCompleteMessage);
        Flags(VisitCompleteMessage).showing = false;
    }
    for (int id : { LanguageToggle, OrderConfirmationPanel, ScrollDownArrow, ScrollUpArrow, Totals }) {
        if (S(id) && !A(id)) {
            Flags(id).showing = false;
        }
    }
}

void CExperienceDriver_56::ProposeDeliveryOverlay()
{
    ClearAllowedToStay();
    SetAllowedToStay(DeliveryOverlay, true);
    ClearAllowedToShow();
    SetAllowedToShow(DeliveryOverlay, true);
    ProposeOverlay(DeliveryOverlay);
    RunOverlayArbitration();
    ArbitrateOverlays();
}

void CExperienceDriver_56::RegisterModalStateStreams()
{
    for (const char* name : kReportedModals) {
        AddStateStream(std::make_unique<CModalStateStream>(name));
    }
}

void CExperienceDriver_56::RemoveModalStateStreams()
{
    for (const char* name : kReportedModals) {
        RemoveStateStream("Modal", name);
    }
}

void CExperienceDriver_56::OnUIModeDeactivated()
{
    if (GetCurrentScreen() && GetCurrentScreen()->IsShowing()) {
        GetCurrentScreen()->Hide();
    }
    for (int id : { StillHereWarning, CustomerMessage, LogoutConfirmation }) {
        if (!S(id)) {
            continue;
        }
        Flags(id).showing = false;
        WithdrawOverlay(id);
        RemoveModalItem(id);
        if (id != StillHereWarning) {
            Closed(id, 2);
        }
    }
}

void CExperienceDriver_56::OnTicketAssignFailure()
{
    ProposeOverlay(TicketAssignFailureAlert);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseCustomerCheckoutConfirmation(bool confirmed)
{
    WithdrawOverlay(CustomerCheckoutConfirmation);
    ArbitrateOverlays();
    if (confirmed && GetUIMode()) {
        GetUIMode()->SendCustomerCheckout();
    }
}

void CExperienceDriver_56::CloseCustomerMessage()
{
    WithdrawOverlay(CustomerMessage);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseDeliveryOverlay()
{
    WithdrawOverlay(DeliveryOverlay);
    ArbitrateOverlays();
}

void CExperienceDriver_56::ProposeLogoutConfirmation()
{
    ProposeOverlay(LogoutConfirmation);
    ArbitrateOverlays();
}

void CExperienceDriver_56::ConfirmLogout()
{
    if (m_customer && GetUIMode()) {
        GetUIMode()->SendCustomerCheckout();
    }
}

void CExperienceDriver_56::CloseLogoutConfirmation()
{
    WithdrawOverlay(LogoutConfirmation);
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnStillHere()
{
    if (!m_customerCheckedIn) {
        return;
    }
    m_stillHereTimer.SetTimeout(m_stillHereWarningTimeSeconds);
    m_stillHereTimer.Restart();
    if (GetUIMode()) {
        GetUIMode()->ResetTimer();
    }
}

void CExperienceDriver_56::CloseStillHereWarning()
{
    WithdrawOverlay(StillHereWarning);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseTicketAssignFailureAlert()
{
    WithdrawOverlay(TicketAssignFailureAlert);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseRedButtonTray()
{
    ResetTimer(m_redButtonTimer);
    WithdrawOverlay(RedButtonTray);
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnVisitCompleteMessageEnded()
{
    WithdrawOverlay(VisitCompleteMessage);
    m_showDefaultProfileImage = true;
    Broadcast("CustomerProfileImageUpdated");
    ArbitrateOverlays();
}

// ---- Learn-more actions ----

void CExperienceDriver_56::ShowLearnMore(const CMarketingAction& action)
{
    m_learnMoreAction = action.Clone();
    SetAllowedToStay(LearnMoreModal, true);
    SetAllowedToShow(LearnMoreModal, true);
    ProposeOverlay(LearnMoreModal);
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnActionClose(const std::string& actionId)
{
    if (!m_learnMoreAction) {
        LOG_WARNING(kCategory, "Received action close event but saved action data is empty.");
        return;
    }
    if (m_learnMoreAction->actionId != actionId) {
        LOG_WARNING(kCategory, "Received action close event with unexpected action id. Expected: %s, Received: %s.",
                    m_learnMoreAction->actionId.c_str(), actionId.c_str());
        return;
    }
    ReportActionEnded(actionId);
    if (m_learnMoreAction->kind == 0) {
        CloseLearnMoreAction();
    } else {
        LOG_WARNING(kCategory, "Received unhandled action type.");
    }
}

void CExperienceDriver_56::LearnMoreActionClosed()
{
    WithdrawOverlay(LearnMoreModal);
    Closed(LearnMoreModal, 3);
}

void CExperienceDriver_56::OnAssetAction(const std::string& actionId, const std::string& controlName,
                                         const CExperienceAsset& asset, const LKRect& itemFrame)
{
    std::unique_ptr<CMarketingAction> action = GetUIMode() ? GetUIMode()->FindAction(actionId) : nullptr;
    if (!action) {
        LOG_WARNING(kCategory, "Action %s is not in the campaign; ignored", actionId.c_str());
        return;
    }
    if (action->kind != 0) {
        LOG_WARNING(kCategory, "Received unhandled action.");
        return;
    }
    if (action->GetContent().value != 0) {
        LOG_WARNING(kCategory, "Received unhandled modal action.");
        return;
    }
    ShowLearnMore(*action);
    ReportActionStarted(actionId, 0, "", controlName, asset.mediaPath, LKRect(0, 0, itemFrame.width, itemFrame.height),
                        asset.name);
}

// ---- Data of the visit ----

void CExperienceDriver_56::OnReceipt(std::unique_ptr<CReceipt> receipt)
{
    if (!receipt) {
        LOG_WARNING(kCategory, "Receipt event without a receipt; ignored");
        return;
    }
    m_receiptTax = receipt->GetTax();
    m_receiptTotal = receipt->GetTotal();
    receipt->Stamp();
    m_receipt = std::move(receipt);
    RefreshScreen();
}

uint64_t CExperienceDriver_56::GetReceiptNumber() const { return m_receipt ? m_receipt->GetNumber() : 0; }

void CExperienceDriver_56::OnReceiptTotaled()
{
    ProposeOverlay(ReceiptTotaled);
    Broadcast("ScrollOCTop");
}

void CExperienceDriver_56::OnPaymentPrompt(std::unique_ptr<CPaymentPrompt>) {}

void CExperienceDriver_56::OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event)
{
    if (!event) {
        LOG_WARNING(kCategory, "Payment event without a record; ignored");
        return;
    }
    event->mobileEnabled = m_mobileEnabled;
    event->valkoPayEnabled = m_valkoPayEnabled;
    const int32_t code = event->code;
    m_paymentEvent = std::move(event);
    ++m_paymentEventCount;
    const bool swipe = code == static_cast<int32_t>(PaymentEventCode::CardSwipe) ||
                       code == static_cast<int32_t>(PaymentEventCode::MobileSwipe) ||
                       code == static_cast<int32_t>(PaymentEventCode::BadSwipe);
    const bool waiting = m_state == ExperienceState::OrderConfirmation ||
                         m_state == ExperienceState::PostOrderWaitFirstRun || m_state == ExperienceState::PostOrderWait;
    // On the tip screen any payment news means the payment goes on: its screen takes over.
    if ((waiting && swipe) || m_state == ExperienceState::Tip) {
        TransitionToPayment();
    }
    RefreshScreen();
}

void CExperienceDriver_56::OnTipEvent(std::unique_ptr<PaymentEventRecord> event)
{
    if (event) {
        event->mobileEnabled = m_mobileEnabled;
        event->valkoPayEnabled = m_valkoPayEnabled;
        m_tipEvent = std::move(event);
    }
    TransitionToTip();
}

void CExperienceDriver_56::OnTipAdded(int32_t tipAmount)
{
    if (GetUIMode()) {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/tip/added");
        packet->SetTo("UI Mgr|RetailModule|PaymentDriver");
        packet->SetPayload(Slot::First, std::make_unique<int32_t>(tipAmount));
        GetUIMode()->SendPacket(std::move(packet));
    }
    TransitionToPostOrderWaitFirstRun();
}

void CExperienceDriver_56::OnDaypart(const CDaypart*)
{
    LOG_ERROR(kCategory, "Legacy marketing daypart received in 5.6 experience driver");
}

void CExperienceDriver_56::OnLoyaltyData(const CMarketingDataHandle*)
{
    LOG_ERROR(kCategory, "Received campaign loyalty data in 5.6 experience driver");
}

void CExperienceDriver_56::OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet> suggestion)
{
    m_suggestion = std::move(suggestion);
    m_suggestionForComingOrder = IsOrderPending();
    RefreshScreen();
}

void CExperienceDriver_56::OnCustomerCheckIn(std::unique_ptr<CCustomerInfo> customer)
{
    SetCustomerCheckInPending(true);
    m_customer = std::move(customer);
    m_customerCheckedIn = m_customer != nullptr;
    if (!m_customer) {
        return;
    }
    m_customer->SetFirstName(RichText::SwapBrackets(m_customer->GetFirstName()));
    m_customer->SetLastName(RichText::SwapBrackets(m_customer->GetLastName()));
    SetCopyVariable("CustomerFirstName", m_customer->GetFirstName());
    SetCopyVariable("CustomerLastName", "");
    // The message is the customer's own text: it must not open markup.
    SetCopyVariable("WelcomeMessage", !m_customer->GetMessage().empty()
                                          ? RichText::SwapBrackets(m_customer->GetMessage())
                                          : CopyText("CustomerMessage_Checkin"));
    if (m_state == ExperienceState::PreOrder) {
        m_stillHereTimer.SetTimeout(m_stillHereWarningTimeSeconds);
        m_stillHereTimer.Start();
    }
    if (S(CustomerMessage)) {
        WithdrawOverlay(CustomerMessage);
        ArbitrateOverlays();
    }
    ProposeOverlay(CustomerMessage);
    m_showDefaultProfileImage = true;
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnCustomerGoodbye(std::unique_ptr<CCustomerInfo> customer)
{
    SetCustomerGoodbyePending(true);
    m_customerCheckedIn = false;
    if (m_customer) {
        m_customer = std::move(customer);
        if (S(CustomerMessage)) {
            WithdrawOverlay(CustomerMessage);
            ArbitrateOverlays();
        }
        if (S(TicketAssignFailureAlert)) {
            WithdrawOverlay(TicketAssignFailureAlert);
        }
        ProposeOverlay(CustomerMessage);
        WithdrawOverlay(CustomerCheckoutConfirmation);
        m_stillHereTimer.Stop();
        if (S(StillHereWarning)) {
            WithdrawOverlay(StillHereWarning);
        }
        ArbitrateOverlays();
    } else {
        m_customer = std::move(customer);
    }
    m_showDefaultProfileImage = true;
    Broadcast("CustomerProfileImageUpdated");
}

void CExperienceDriver_56::OnCustomerNone(std::unique_ptr<CCustomerInfo> customer)
{
    m_customer = std::move(customer);
    m_customerCheckedIn = false;
    m_stillHereTimer.Stop();
    if (S(StillHereWarning)) {
        WithdrawOverlay(StillHereWarning);
        ArbitrateOverlays();
    }
    if (S(TicketAssignFailureAlert)) {
        WithdrawOverlay(TicketAssignFailureAlert);
        ArbitrateOverlays();
    }
    m_showDefaultProfileImage = true;
    Broadcast("CustomerProfileImageUpdated");
    RefreshScreen();
}

void CExperienceDriver_56::OnCustomerComplete(std::unique_ptr<CCustomerInfo> customer)
{
    m_customerCheckedIn = false;
    if (!m_customer) {
        m_customer = std::move(customer);
        return;
    }
    m_customer = std::move(customer);
    m_stillHereTimer.Stop();
    if (m_state == ExperienceState::Empty || m_state == ExperienceState::PreOrder) {
        if (S(StillHereWarning)) {
            WithdrawOverlay(StillHereWarning);
        }
        m_showDefaultProfileImage = true;
        Broadcast("CustomerProfileImageUpdated");
        ArbitrateOverlays();
    } else if (IsDeliveredState()) {
        if (S(RedButtonTray)) {
            ArbitrateOverlays();
            return;
        }
        if (S(CustomerMessage) || S(LogoutConfirmation)) {
            WithdrawOverlay(CustomerMessage);
            WithdrawOverlay(LogoutConfirmation);
            ArbitrateOverlays();
        }
        if (S(TicketAssignFailureAlert)) {
            WithdrawOverlay(TicketAssignFailureAlert);
            ArbitrateOverlays();
        }
        ProposeOverlay(VisitCompleteMessage);
        m_timelineHidden = true;
        ArbitrateOverlays();
    } else {
        ArbitrateOverlays();
    }
}

void CExperienceDriver_56::OnCustomerProfileImage(std::string imageName)
{
    m_profileImage = std::move(imageName);
    m_showDefaultProfileImage = false;
    Broadcast("CustomerProfileImageUpdated");
}

void CExperienceDriver_56::OnCustomerProfileImageCleared()
{
    m_profileImage = kDefaultProfileImage;
    Broadcast("CustomerProfileImageCleared");
}

void CExperienceDriver_56::OnMobileCode(int32_t, bool) { Broadcast("NewMobileCode"); }

void CExperienceDriver_56::DiscardEvent(std::unique_ptr<CAppBusPacket>) {}

void CExperienceDriver_56::OnBffConnection() { RefreshScreen(); }

void CExperienceDriver_56::ReshowCurrentScreen()
{
    if (GetCurrentScreen() && !GetCurrentScreen()->IsShowing()) {
        GetCurrentScreen()->Show();
    }
}

// ---- Operations of the controls ----

void CExperienceDriver_56::ToggleLanguage()
{
    SetLanguage(IsSecondLanguage() ? "en" : "es");
    BroadcastLanguageUpdated();
}

void CExperienceDriver_56::SetLanguage(const std::string& language)
{
    if (GetUIMode() && GetUIMode()->GetLanguage() != language) {
        GetUIMode()->SetLanguage(language);
    }
}

bool CExperienceDriver_56::IsDefaultLanguage() const { return GetUIMode() && GetUIMode()->GetLanguage() == "en"; }

bool CExperienceDriver_56::IsSecondLanguage() const { return GetUIMode() && GetUIMode()->GetLanguage() == "es"; }

void CExperienceDriver_56::OpenPaymentFromTray()
{
    TransitionToPayment();
    RefreshScreen();
}

bool CExperienceDriver_56::IsAmountSettled() const { return m_paymentEvent && m_paymentEvent->amountDue < 1; }

void CExperienceDriver_56::Broadcast(const std::string& event, void* data)
{
    if (GetCurrentScreen()) {
        GetCurrentScreen()->BroadcastEvent(event, data);
    }
}

void CExperienceDriver_56::RefreshScreen()
{
    if (GetCurrentScreen()) {
        GetCurrentScreen()->Refresh();
    }
}

std::string CExperienceDriver_56::CopyText(const std::string& key) const
{
    return GetUIMode() ? GetUIMode()->GetCopyText(key) : key;
}

void CExperienceDriver_56::SetCopyVariable(const std::string& name, const std::string& text) const
{
    if (GetUIMode()) {
        GetUIMode()->SetCopyVariable(name, text);
    }
}
