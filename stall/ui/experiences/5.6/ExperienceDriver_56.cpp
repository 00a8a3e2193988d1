/*
 * Sets up, starts and stops the 5.6 experience. Configure builds the phase screens from the
 * campaign record, adds the payment screens and copies the record's times and switches into
 * members. Activate then shows the first screen and enters the matching state, so the screens must
 * exist before it runs. Stop closes the overlays and deletes the screens, leaving nothing to show
 * until they are built again. Copy texts and variables pass through the UI mode, and each use here
 * copes with there being none.
 */
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"
#include "stall/ui/experiences/5.6/Controls/OrderControls.h"
#include "stall/ui/experiences/5.6/Controls/SidebarControl.h"
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/experiences/5.6/Screens/PaymentTrayControls.h"
#include "stall/ui/experiences/5.6/Screens/TipScreen.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

// Gives 0 when there is no configuration object, so a driver can be constructed without one.
int ConfigInt(const char* group, const char* name)
{
    return g_pConfiguration ? g_pConfiguration->GetInt(group, name) : 0;
}

// The control types of the campaign, by type number.
const CBaseExperienceDriver::ControlMaker kControls56[] = {
    &CBaseExperienceDriver::MakeControl<Exp56::CSlideshowControl>,
    &CBaseExperienceDriver::MakeControl<Exp56::COrderControl>,
    &CBaseExperienceDriver::MakeControl<Exp56::CTabbedControl>,
    &CBaseExperienceDriver::MakeControl<Exp56::CSliderControl>,
    &CBaseExperienceDriver::MakeControl<Exp56::CSidebarControl>,
};

}  // namespace

// The order confirmation, payment, still-here, timeline and red button timers share one seconds
// clock, and the screens' tick gets the same one, so replacing it moves them together.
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
    // This delay comes from the configuration, not the campaign record, and is read once here;
    // Configure leaves it alone.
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
        // Must be set before the phase screens are built, because AddFixedControls copies the flag
        // into each tray it makes.
        m_timelineVisibleWithoutCheckin = record->TimelineVisibleWithoutCheckin;
        AddPhaseScreens(*record, kControls56);
    }
    // Added with or without a record. Without one, the times and switches below keep the values
    // they had, which are zero and false at first.
    AddPaymentScreens();
    if (!record) {
        return;
    }
    LoadCampaignFonts(record->MediaPath, record->Fonts);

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
    // Zero or more is taken from the record, so 0 stays 0; a negative value such as -1 means the
    // configuration decides.
    m_orderConfirmationWaitSeconds = settings.OrderConfirmationWaitSeconds >= 0
                                         ? settings.OrderConfirmationWaitSeconds
                                         : ConfigInt("Experience", "OrderConfirmationWaitSeconds");
    m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds);
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_redButtonTimer.SetTimeout(m_redButtonBarTimeSeconds);
    m_mobileEnabled = settings.MobileEnabled;
    m_valkoPayEnabled = settings.ValkoPayEnabled;
}

// Tray and hotspots: every phase screen has them.
void CExperienceDriver_56::AddFixedControls(CBaseExperienceScreen& screen, const CPhaseDefinition& phase)
{
    // The tray is set up first because the move in AddControl hands its ownership over.
    auto tray = std::make_unique<Exp56::CTrayControl>();
    tray->SetTaskbarVisible(phase.TaskbarVisible);
    tray->SetTimelineVisibleWithoutCheckin(m_timelineVisibleWithoutCheckin);
    tray->SetOnPaymentScreen(false);
    screen.AddControl("Tray", "Tray", LKRect(0, 0, Exp56::TrayWidth(), 160), std::move(tray));
    AddHotspots(screen, 256, &MakeControl<Exp56::CHotspotControl>);
}

// These two screens have no phase definition to read, so their taskbar is switched on here
// directly.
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
    // Configure sets this timeout only when it has a record; here the timer gets the current value
    // either way.
    m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds);
    // A customer may already be held at activation, so the name goes into the copy variables
    // before a screen is shown. An empty message leaves its variable unchanged.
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
    // Without an Empty screen the visit starts in PreOrder whatever phase the UI mode reports.
    if (!HasEmptyScreen()) {
        LOG_INFO(kCategory, "Empty phase is disabled, beginning with PreOrder");
        ShowScreen(kPreOrderScreen);
        TransitionToPreOrder();
        return;
    }
    // Phases 1 and 2 start in PreOrder, and no UI mode counts as phase 0. Others start in Empty:
    // phase 4 is first logged as "WaitForPayment", 9 or -1 as "Unknown".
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

// The stay permissions are cleared first so that the next call finds no overlay allowed to remain,
// and this happens while the screens still exist.
void CExperienceDriver_56::Stop()
{
    ClearAllowedToStay();
    CloseDisallowedOverlays();
    HideCurrentScreen();
    DeleteScreens();
    RemoveModalStateStreams();
}

// Without a UI mode the key itself comes back.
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
