/*
 * Runs the drive-thru visit as a four-state machine and decides which overlays stand over its two
 * screens. Update hands each pass to the handler of the current state, which consumes pending
 * event flags or reads a timer and then calls a Transition method. A transition posts the new
 * state and, except for the short animation, settles the permitted overlays and picks the screen.
 * The overlay table holds what is proposed, permitted and showing; RunOverlayArbitration and
 * CloseDisallowedOverlays turn those flags into root items of the window. Configure has to come
 * before Activate, which shows a phase screen and uses the time settings.
 */
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

#include "data/report/shared/ExperienceStateStreams.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/DriveThru/Controllers/LearnMoreController.h"
#include "stall/ui/experiences/DriveThru/Controllers/TotalOverlayController.h"
#include "stall/ui/experiences/DriveThru/Controls/CarouselControls.h"
#include "stall/ui/experiences/DriveThru/Controls/OrderControls.h"
#include "stall/ui/experiences/DriveThru/Controls/TrayControl.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/app_bus/AppBusPacket.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

constexpr const char* kCategory = "Experience Driver Drive Thru";
constexpr const char* kPreOrderScreen = "PreOrder";
constexpr const char* kOrderingScreen = "Ordering";
// Serves as the root item's type, the modal's name in the reports and the name of the state
// stream, so Activate and Stop must go on using the same one.
constexpr const char* kLearnMoreName = "LearnMoreModal";
constexpr const char* kLearnMoreItem = "LearnMoreModalID";
constexpr const char* kTotalOverlayType = "TotalOverlay";
constexpr const char* kTotalOverlayItem = "TotalOverlayID";

using namespace DriveThruOverlayId;
using Slot = CAppBusPacket::PayloadIndex;

// The control types of the campaign, by type number.
const CBaseExperienceDriver::ControlMaker kControlsDriveThru[] = {
    &CBaseExperienceDriver::MakeControl<ExpDriveThru::CSlideshowControl>,
    &CBaseExperienceDriver::MakeControl<ExpDriveThru::COrderControl>,
    &CBaseExperienceDriver::MakeControl<ExpDriveThru::CTabbedControl>,
    &CBaseExperienceDriver::MakeControl<ExpDriveThru::CSliderControl>,
};

}  // namespace

// One clock feeds both timers and the screen tick, so a test that passes its own clock moves them
// together.
CExperienceDriver_DriveThru::CExperienceDriver_DriveThru(SecondsClock seconds)
    : m_preOverlayTimer(seconds)
    , m_totalTimer(seconds)
{
    SetLogOrigin(kCategory, __FILE__);
    SetScreenTickClock(seconds);
}

CExperienceDriver_DriveThru::~CExperienceDriver_DriveThru() = default;

// ---- Configuration and layout ----

void CExperienceDriver_DriveThru::Configure(const StandardMarketingRecord* record)
{
    if (!record) {
        // Legacy marketing hands no definition: this experience has nothing to lay out from.
        LOG_ERROR(kCategory, "No experience definition to configure the DriveThru experience; no phase screens built");
        return;
    }
    AddPhaseScreens(*record, kControlsDriveThru);
    LoadCampaignFonts(record->MediaPath, record->Fonts);
    // Stored here and put on the timer by TransitionToTotal at each start.
    m_totalTimeoutSeconds = record->PaymentSettings.DriveThruTotalTimeoutSeconds;
    m_preOverlayTimeSeconds = record->PaymentSettings.DriveThruPreOverlayTimeSeconds;
    m_preOverlayTimer.SetTimeout(m_preOverlayTimeSeconds);
}

// Tray and hotspots: every phase screen has them.
void CExperienceDriver_DriveThru::AddFixedControls(CBaseExperienceScreen& screen, const CPhaseDefinition& phase)
{
    auto tray = std::make_unique<ExpDriveThru::CTrayControl>();
    // The flag is set while the tray is still held here, since the move into AddControl leaves
    // this pointer null.
    tray->SetFlag(phase.TaskbarVisible);
    screen.AddControl("Tray", "Tray", LKRect(0, 0, 1080, 160), std::move(tray));
    AddHotspots(screen, 250, &MakeControl<ExpDriveThru::CHotspotControl>);
}

void CExperienceDriver_DriveThru::Activate()
{
    // The modal's stream stands from here until Stop removes it under the same name.
    AddStateStream(std::make_unique<CModalStateStream>(kLearnMoreName));
    OnStateChanged();
    Broadcast("LanguageUpdated");
    m_preOverlayTimer.SetTimeout(m_preOverlayTimeSeconds);
    ShowScreen(kPreOrderScreen);
    TransitionToPreOrder();
}

void CExperienceDriver_DriveThru::OnUIModeDeactivated() { HideCurrentScreen(); }

// With nothing allowed to stay, the close that follows takes down whatever is showing. The state
// stream goes last, after a showing modal has reported its close.
void CExperienceDriver_DriveThru::Stop()
{
    ClearAllowedToStay();
    CloseDisallowedOverlays();
    HideCurrentScreen();
    DeleteScreens();
    RemoveStateStream("Modal", kLearnMoreName);
}

// ---- States ----

std::string CExperienceDriver_DriveThru::GetStateName(DriveThruState state)
{
    // Indexed by the enum's value, so the order must follow DriveThruState: 3 gives "Total", while
    // 4 or -1 gives an empty string.
    static const char* const kNames[] = { "PreOrder", "Ordering", "OrderConfirmationAnimation", "Total" };
    const int value = static_cast<int>(state);
    return value >= 0 && value <= 3 ? kNames[value] : "";
}

void CExperienceDriver_DriveThru::OnStateChanged() { PostState(GetStateName(m_state)); }

// Posts the state even when it is the one already held, as when Activate enters PreOrder on a
// fresh driver.
void CExperienceDriver_DriveThru::SetState(DriveThruState state)
{
    LOG_DEBUG(kCategory, "Transitioning experience states from %s -> %s", GetStateName(m_state).c_str(),
              GetStateName(state).c_str());
    m_state = state;
    OnStateChanged();
}

void CExperienceDriver_DriveThru::Update()
{
    switch (m_state) {
    case DriveThruState::PreOrder:
        HandlePreOrder();
        break;
    case DriveThruState::Ordering:
        HandleOrdering();
        break;
    case DriveThruState::OrderConfirmationAnimation:
        HandleOrderConfirmationAnimation();
        break;
    case DriveThruState::Total:
        HandleTotal();
        break;
    default:
        LOG_ERROR(kCategory, "Unknown experience state %d", static_cast<int>(m_state));
        break;
    }
    // Runs after the handler, so a transition made in this pass has already set its overlay flags.
    RearbitrateIfRequested();
}

// Pastes the flag's name into its getter and setter, so TAKE(Order) hands TakeFlag IsOrderPending
// and SetOrderPending. In a chain of || the first flag found ends the test, and the later ones
// stay pending for a following Update.
#define TAKE(Flag) TakeFlag(&CBaseExperienceDriver::Is##Flag##Pending, &CBaseExperienceDriver::Set##Flag##Pending)

// A payment is no event of this experience's visit: PreOrder and Total let it go before anything else, so that a
// drive-thru paying after its total does not send the next order straight to the total animation.
void CExperienceDriver_DriveThru::HandlePreOrder()
{
    TickScreenTimer();
    if (TAKE(Paid)) {
        return;
    }
    // Order is looked at before Total: when both are pending, this pass enters Ordering and the
    // next finds the total there, so the confirmation animation still plays. A total alone goes
    // straight to the overlay.
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    if (TAKE(Total)) {
        TransitionToTotal();
        return;
    }
    // There is no visit to end yet, so these are consumed without a transition; left pending, they
    // would end the next order as soon as it began.
    if (TAKE(Delivery) || TAKE(Cancel) || TAKE(Reset) || TAKE(Disconnected) || TAKE(Down)) {
        return;
    }
    TAKE(Connected);
}

void CExperienceDriver_DriveThru::HandleOrdering()
{
    TickScreenTimer();
    if (TAKE(Order)) {
        return;
    }
    // A payment counts as a total here. If both are pending, the total is taken and the payment
    // waits until HandleTotal lets it go.
    if (TAKE(Total) || TAKE(Paid)) {
        TransitionToOrderConfirmationAnimation();
        return;
    }
    if (TAKE(Delivery) || TAKE(Cancel) || TAKE(Reset) || TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return;
    }
    TAKE(Connected);
}

// Only a new order interrupts the animation. Other events stay pending: a cancel that arrives now
// is taken by HandleTotal, which then returns to PreOrder.
void CExperienceDriver_DriveThru::HandleOrderConfirmationAnimation()
{
    TickScreenTimer();
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    // The later of the two decides: with a time of 3 seconds and an animation of 5, the total
    // appears after 5. Without a screen the timer decides alone.
    if (m_preOverlayTimer.IsExpired() && (!GetCurrentScreen() || GetCurrentScreen()->AreAnimationsFinished("Total"))) {
        TransitionToTotal();
    }
}

void CExperienceDriver_DriveThru::HandleTotal()
{
    TickScreenTimer();
    // Checked before the flags, so an order pending at the time-out is left for HandlePreOrder,
    // which opens Ordering in the next pass.
    if (m_totalTimer.IsExpired()) {
        TransitionToPreOrder();
        return;
    }
    if (TAKE(Paid)) {
        return;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return;
    }
    // A repeated total is consumed without a transition, so it does not restart the time-out.
    if (TAKE(Total)) {
        return;
    }
    // Served, or gone: the total must not stand for its full time-out before the next car.
    if (TAKE(Delivery) || TAKE(Car) || TAKE(Cancel) || TAKE(Reset) || TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return;
    }
    TAKE(Connected);
}

#undef TAKE

// ---- Transitions ----

void CExperienceDriver_DriveThru::TransitionToPreOrder()
{
    // A visit ends here: the tray and the lists must not show the last order to the next car.
    ClearReceipt();
    // No overlay may stand over PreOrder, so a learn-more modal opened during the visit goes as
    // well.
    SetAllowed({});
    ArbitrateOverlays();
    SetState(DriveThruState::PreOrder);
    ShowScreen(kPreOrderScreen);
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_DriveThru::TransitionToOrdering()
{
    SetAllowed({ Idle });
    ProposeOverlay(Idle);
    ArbitrateOverlays();
    DropEarlierSuggestion();
    SetState(DriveThruState::Ordering);
    ShowScreen(kOrderingScreen);
    Broadcast("OrderStart");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_DriveThru::TransitionToOrderConfirmationAnimation()
{
    // Screen and overlay permissions stay as Ordering left them, because the animation plays on
    // the screen already up. With a time of zero, neither the animation nor the timer is started.
    SetState(DriveThruState::OrderConfirmationAnimation);
    if (m_preOverlayTimeSeconds > 0) {
        if (GetCurrentScreen()) {
            GetCurrentScreen()->PlayAnimation("Total");
        }
        m_preOverlayTimer.Start();
    }
}

void CExperienceDriver_DriveThru::TransitionToTotal()
{
    // Only a car event after the total means the car has gone; an earlier one was its arrival.
    SetCarPending(false);
    SetAllowed({ Idle, TotalOverlay });
    // Set and started at each entry, so every total stands for its full time from this moment.
    m_totalTimer.SetTimeout(m_totalTimeoutSeconds);
    m_totalTimer.Start();
    ProposeOverlay(Idle);
    ProposeOverlay(TotalOverlay);
    ArbitrateOverlays();
    SetState(DriveThruState::Total);
    // Total has no screen of its own: the overlay stands over Ordering, which is first shown here
    // when the visit came straight from PreOrder.
    ShowScreen(kOrderingScreen);
    CloseDisallowedOverlaysAndNotify();
}

// ---- Overlays ----

void CExperienceDriver_DriveThru::ResetOverlays()
{
    // Clears the bookkeeping alone: flags, held action and any requested arbitration. No root item
    // is removed here.
    m_overlays.Reset();
    m_learnMoreAction.reset();
    ClearRearbitration();
}

void CExperienceDriver_DriveThru::ReportLearnMoreClosed(int reason)
{
    LOG_DEBUG(kCategory, "Modal %s closed (%d)", kLearnMoreName, reason);
    ReportModalClosed(kLearnMoreName, reason);
}

// Any id but LearnMoreModal selects the total's item, so Idle, which has no item, must not be
// passed.
void CExperienceDriver_DriveThru::RemoveOverlayItem(int id)
{
    if (GetWindow()) {
        GetWindow()->RemoveRootItem(id == LearnMoreModal ? kLearnMoreItem : kTotalOverlayItem);
    }
}

// Brings the items in line with the flags. For each overlay the closing test comes before the
// opening one, so one that has lost its proposal or its permission is taken down first.
void CExperienceDriver_DriveThru::RunOverlayArbitration()
{
    OverlayFlags& learnMore = Flags(LearnMoreModal);
    if (learnMore.showing && (!learnMore.proposed || !learnMore.allowedToStay)) {
        learnMore.showing = false;
        RemoveOverlayItem(LearnMoreModal);
        EndLearnMoreActionUnclosed();
    }
    if (learnMore.proposed && learnMore.allowedToShow && !learnMore.showing) {
        if (m_learnMoreAction) {
            learnMore.showing = true;
            CLKBaseItem* item = nullptr;
            if (GetWindow()) {
                GetWindow()->CreateRootItem(kLearnMoreItem, kLearnMoreName);
                item = GetWindow()->GetItemGraph().FindChild(kLearnMoreItem);
            }
            // Reported before the modal enters: a modal that cannot enter closes at once, and its close must
            // follow its opening.
            LOG_DEBUG(kCategory, "Modal %s opened", kLearnMoreName);
            ReportModalOpened(kLearnMoreName);
            auto* laidOut = dynamic_cast<Core::CLKItem*>(item);
            if (auto* modal =
                    laidOut ? dynamic_cast<ExpDriveThru::CLearnMoreController*>(laidOut->GetController()) : nullptr) {
                // A local copy outlives the held action, should the modal close and end that
                // action while Enter is still running.
                const CMarketingAction action = *m_learnMoreAction;
                modal->SetAction(action);
                modal->Build();
                modal->Enter();
            }
        } else {
            LOG_WARNING(kCategory, "Trying to display Learn More modal but no action data stored in driver. Clearing "
                                   "proposal for modal.");
            // Without this the proposal would stand and each arbitration would try again and log
            // the same warning.
            WithdrawOverlay(LearnMoreModal);
        }
    }

    OverlayFlags& total = Flags(TotalOverlay);
    if (total.showing && (!total.proposed || !total.allowedToStay)) {
        total.showing = false;
        RemoveOverlayItem(TotalOverlay);
    }
    if (total.proposed && total.allowedToShow && !total.showing) {
        total.showing = true;
        if (GetWindow()) {
            GetWindow()->CreateRootItem(kTotalOverlayItem, kTotalOverlayType);
        }
    }

    // Idle is a marker without an item, so its flag is simply worked out anew from proposal and
    // permission.
    OverlayFlags& idle = Flags(Idle);
    idle.showing = idle.proposed && idle.allowedToShow;
}

void CExperienceDriver_DriveThru::CloseDisallowedOverlays()
{
    // Proposals not yet on screen are dropped first, so that a later arbitration does not open
    // them.
    m_overlays.WithdrawUnshown();
    for (int id : { LearnMoreModal, TotalOverlay }) {
        OverlayFlags& flags = Flags(id);
        if (flags.showing && !flags.allowedToStay) {
            // The proposal goes along with the item; otherwise the overlay would return as soon as
            // it was allowed again.
            WithdrawOverlay(id);
            flags.showing = false;
            RemoveOverlayItem(id);
            if (id == LearnMoreModal) {
                ReportLearnMoreClosed(1);
                EndLearnMoreActionUnclosed();
            }
        }
    }
    // Idle keeps its proposal here, so it can show again once a state allows it.
    if (Flags(Idle).showing && !Flags(Idle).allowedToStay) {
        Flags(Idle).showing = false;
    }
}

// ---- Learn-more actions ----

void CExperienceDriver_DriveThru::OnAssetAction(const std::string& actionId)
{
    std::unique_ptr<CMarketingAction> action = FindLearnMoreAction(actionId);
    if (!action) {
        return;
    }
    ShowLearnMore(*action);
}

void CExperienceDriver_DriveThru::ShowLearnMore(const CMarketingAction& action)
{
    // The action must be held before arbitration, which opens the modal from it and withdraws the
    // proposal when there is none.
    m_learnMoreAction = action.Clone();
    SetAllowed({ LearnMoreModal });
    ProposeOverlay(LearnMoreModal);
    ArbitrateOverlays();
}

void CExperienceDriver_DriveThru::OnActionClose(const std::string& actionId)
{
    // A close that names another action than the held one is ignored, so a late close cannot take
    // down a newer modal.
    if (!HoldsAction(actionId)) {
        return;
    }
    CloseHeldAction();
}

// Withdraws the proposal and reports the close; the item itself is removed by the arbitration that
// finds it showing without a proposal.
void CExperienceDriver_DriveThru::LearnMoreActionClosed()
{
    WithdrawOverlay(LearnMoreModal);
    ReportLearnMoreClosed(3);
}

// ---- Data of the visit ----

void CExperienceDriver_DriveThru::OnReceipt(std::unique_ptr<CReceipt> receipt)
{
    // The base takes the receipt first, since ownership passes on here and the overlay is to show
    // the new figures.
    CBaseExperienceDriver::OnReceipt(std::move(receipt));
    // The store may change a totaled order's money while its total stands: the overlay says what is owed now.
    if (!IsOverlayShowing(TotalOverlay) || !GetWindow()) {
        return;
    }
    auto* item = dynamic_cast<Core::CLKItem*>(GetWindow()->GetItemGraph().FindChild(kTotalOverlayItem));
    if (auto* overlay = item ? dynamic_cast<ExpDriveThru::CTotalOverlayController*>(item->GetController()) : nullptr) {
        overlay->ShowTotal();
    }
}

// The prompt is owned by the unnamed parameter and destroyed on return; the payment and tip
// handlers below do the same with their events.
void CExperienceDriver_DriveThru::OnPaymentPrompt(std::unique_ptr<CPaymentPrompt>) {}

void CExperienceDriver_DriveThru::OnPaymentEvent(std::unique_ptr<PaymentEventRecord>) {}

void CExperienceDriver_DriveThru::OnTipEvent(std::unique_ptr<PaymentEventRecord>) {}

void CExperienceDriver_DriveThru::OnDaypart(const CDaypart*)
{
    LOG_ERROR(kCategory, "Legacy marketing daypart received in DriveThru experience driver");
}

void CExperienceDriver_DriveThru::OnLoyaltyData(const CMarketingDataHandle*)
{
    LOG_ERROR(kCategory, "Received campaign loyalty data in DriveThru experience driver");
}

void CExperienceDriver_DriveThru::DiscardEvent(std::unique_ptr<CAppBusPacket>) {}
