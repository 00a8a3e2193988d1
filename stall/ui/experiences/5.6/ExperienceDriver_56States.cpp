/*
 * Runs a customer's visit as a state machine, from the empty screen through ordering,
 * confirmation, payment and the wait for delivery. Each Update call picks the handler for m_state;
 * it looks at timers and pending event flags in a fixed order, acts on the first that applies and,
 * where needed, calls a transition. A typical transition sets the allowed overlays, adjusts timers
 * and proposals, arbitrates, sets the state, shows the screen and then closes overlays that are no
 * longer allowed. Events a handler does not take stay pending, so the next state may still act on
 * them.
 */
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/report/shared/ExperienceStateStreams.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

using namespace ExperienceOverlayId;

}  // namespace

// ---- States ----

std::string CExperienceDriver_56::GetStateName(ExperienceState state)
{
    // The array is indexed by the numeric value of the enum, so its order and the bound of 10
    // below have to change together with ExperienceState. Value 5 gives "Payment"; -1 or 11 gives
    // an empty string instead of reading outside the array.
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

// The fade-out counts as ordering too, so the answer stays true until TransitionToPayment sets the
// next state.
bool CExperienceDriver_56::IsOrderingState() const
{
    return m_state == ExperienceState::Ordering || m_state == ExperienceState::OrderConfirmation ||
           m_state == ExperienceState::OrderConfirmationAnimateOut;
}

// PostOrderEat is left out, while PostOrderWaitFirstRunDelivered counts both here and in
// IsDeliveredState. The two tests overlap and cannot be used as opposites.
bool CExperienceDriver_56::IsPostOrderWaitState() const
{
    return m_state == ExperienceState::PostOrderWaitFirstRun ||
           m_state == ExperienceState::PostOrderWaitFirstRunDelivered || m_state == ExperienceState::PostOrderWait;
}

bool CExperienceDriver_56::IsDeliveredState() const
{
    return m_state == ExperienceState::PostOrderWaitFirstRunDelivered || m_state == ExperienceState::PostOrderEat;
}

// True only before an order has begun; from Ordering onwards, through payment and delivery, the
// answer is no.
bool CExperienceDriver_56::CanSwitchExperience()
{
    return m_state == ExperienceState::Empty || m_state == ExperienceState::PreOrder;
}

// The display name itself is handed to PostState, so changing a string in GetStateName changes
// what is posted as well as what is logged.
void CExperienceDriver_56::OnStateChanged() { PostState(GetStateName(m_state)); }

// Works on the order confirmation timer; the payment timer has its own m_idleTimeoutSeconds.
// TransitionToOrderConfirmation starts this timer without giving it a time-out.
void CExperienceDriver_56::RestartIdleTimer() { m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds); }

// The log line needs the old state and OnStateChanged reads the new one, so the assignment has to
// stand between them. Setting the state that is already current still posts it again.
void CExperienceDriver_56::SetState(ExperienceState state)
{
    LOG_DEBUG(kCategory, "Transitioning experience states from %s -> %s", GetStateName(m_state).c_str(),
              GetStateName(state).c_str());
    m_state = state;
    OnStateChanged();
}

// Payment and Tip share this one timer, and each of their transitions gives it a full period
// again.
void CExperienceDriver_56::StartPaymentTimer(int32_t seconds)
{
    LOG_TRACE(kCategory, "Starting Payment timer for %d seconds", seconds);
    m_paymentTimer.SetTimeout(seconds);
    m_paymentTimer.Start();
}

// Without a UI manager nothing is held, so time-outs take effect as usual.
bool CExperienceDriver_56::ScreenTimesHeld() const { return g_pUIManager && g_pUIManager->ScreenTimesHeld(); }

// A hold only postpones the time-out. The timer is left as it is, so if it has expired meanwhile,
// the first Update after the hold acts on it.
bool CExperienceDriver_56::PaymentTimeIsUp() const { return m_paymentTimer.IsExpired() && !ScreenTimesHeld(); }

// Stop has to come last: the timer goes back to its beginning and stands still. In the reverse
// order it would be left running.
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
    // The four post-order states share one handler, which tells them apart by a copy of the state
    // taken on entry.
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
    // Runs after the handler, so a request raised during this very pass is served before Update
    // returns.
    RearbitrateIfRequested();
}

// Pastes the event name into a getter and a setter: TAKE(Paid) passes IsPaidPending and
// SetPaidPending to TakeFlag. In a chain joined by || the first hit ends the evaluation, so with
// Disconnected and Down both pending one Update takes Disconnected and Down waits for a later one.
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
    // Resetting also stops the timer, so the running test above fails on the next call and the
    // time-out is broadcast once for each start.
    ResetTimer(m_redButtonTimer);
    Broadcast("RedButtonTimedOut");
    return true;
}

// The common way back to rest for handlers that end a visit: the empty screen where the experience
// has one, else PreOrder.
void CExperienceDriver_56::EmptyOrPreOrder()
{
    if (HasEmptyScreen()) {
        TransitionToEmpty();
    } else {
        TransitionToPreOrder();
    }
}

// Returns true when an event was used up; the caller must then return at once, because the state
// may have changed. Reset is looked at first and may lead to Empty, while a lost connection leads
// to PreOrder even where an empty screen exists.
bool CExperienceDriver_56::TakeResetOrLoss()
{
    if (TAKE(Reset)) {
        EmptyOrPreOrder();
        return true;
    }
    if (TAKE(Disconnected) || TAKE(Down)) {
        TransitionToPreOrder();
        return true;
    }
    return false;
}

// Handles the events that can end an order early, for Ordering, OrderConfirmation and Payment. The
// member pointer lets each of them choose its own overlay and timer work before the common move to
// PostOrderEat.
bool CExperienceDriver_56::TakeOrderEnd(void (CExperienceDriver_56::*deliveryDue)())
{
    // The flag is only read here, because StartDeliveryNotification clears it. The notice itself
    // comes on a later Update, when the stopwatch has run its time.
    if (IsDeliveryPending()) {
        StartDeliveryNotification();
        return true;
    }
    if (IsDeliveryNotificationDue()) {
        (this->*deliveryDue)();
        // All three functions passed in go through ShowDelivery, which stops the stopwatch. Left
        // running, it would make the same delivery due again on the next Update in PostOrderEat.
        TransitionToPostOrderEat();
        return true;
    }
    if (TAKE(Cancel)) {
        TransitionToPreOrder();
        return true;
    }
    if (m_firstRunCompletePending) {
        // Nothing waits for the first run in these states, but the flag must still be cleared:
        // left set, it would push a later PostOrderWaitFirstRun on to PostOrderWait too early.
        m_firstRunCompletePending = false;
        return true;
    }
    return TAKE(CustomerCheckIn) || TAKE(CustomerGoodbye);
}

// Shared by Empty and PreOrder. Paid is looked at before Order and Total: with Paid and Total both
// pending, this Update enters PostOrderWaitFirstRun, and the next one takes Total there and moves
// to OrderConfirmation.
bool CExperienceDriver_56::TakeEventsBeforeOrder()
{
    if (TAKE(Paid)) {
        TransitionToPostOrderWaitFirstRun();
        return true;
    }
    if (TAKE(Order)) {
        TransitionToOrdering();
        return true;
    }
    if (TAKE(Total)) {
        TransitionToOrderConfirmation();
        return true;
    }
    if (TAKE(Delivery)) {
        // There is no order to deliver yet, so the event is logged and used up without starting
        // the stopwatch.
        LOG_WARNING(kCategory, "Delivery event fired in %s", GetStateName(m_state).c_str());
        return true;
    }
    return TAKE(Cancel);
}

void CExperienceDriver_56::HandleEmpty()
{
    TickScreenTimer();
    // The driver is already at rest, so these events are used up without a transition.
    if (TAKE(Reset) || TAKE(Disconnected) || TAKE(Down) || TAKE(Connected)) {
        return;
    }
    if (TAKE(Car)) {
        // The car event is used up whatever the phase. Only phase 1 leaves Empty; HandlePreOrder
        // tests for phase 0 on the way back, so the two handlers do not bounce between states on
        // the same phase.
        if (GetUIMode() && GetUIMode()->GetVisitPhase() == 1) {
            TransitionToPreOrder();
        }
        return;
    }
    if (TAKE(RedButton)) {
        // The tray can be started before the transition because PreOrder allows RedButtonTray and
        // does not reset its timer. HandlePreOrder then ends the tray when the time is up.
        StartRedButtonTray();
        TransitionToPreOrder();
        return;
    }
    if (TakeEventsBeforeOrder()) {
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
        // Without an empty screen the reset is used up and PreOrder is not entered again, so its
        // timers and overlays stay as they are.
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
        // While the still-here warning is up, the button press is used up without opening the
        // tray.
        if (!IsOverlayShowing(StillHereWarning)) {
            StartRedButtonTray();
        }
        return;
    }
    if (TakeEventsBeforeOrder()) {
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
    // The timer must be running as well as expired, since a stopped one may still read as expired.
    // Stopping it here keeps the warning from being proposed again on each Update.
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
    if (TakeResetOrLoss()) {
        return;
    }
    if (TAKE(Connected) || TAKE(Car) || TAKE(RedButton)) {
        return;
    }
    if (TAKE(Order)) {
        LOG_WARNING(kCategory, "OrderStart event fired in Ordering");
        return;
    }
    // A payment reported while still ordering takes the same road as a total, through the
    // confirmation. If both are pending, Total is taken here and HandleOrderConfirmation uses up
    // Paid.
    if (TAKE(Total) || TAKE(Paid)) {
        TransitionToOrderConfirmation();
        return;
    }
    TakeOrderEnd(&CExperienceDriver_56::DeliveryDueRearbitrated);
}

void CExperienceDriver_56::HandleOrderConfirmation()
{
    TickScreenTimer();
    // The time-out is checked before any event. An Order that arrives on the same frame stays
    // pending through the fade-out and is picked up in Payment, which then goes to Ordering.
    if (m_orderConfirmationTimer.IsExpired() && !ScreenTimesHeld()) {
        TransitionToOrderConfirmationAnimateOut();
        return;
    }
    if (TakeResetOrLoss()) {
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
    TakeOrderEnd(&CExperienceDriver_56::DeliveryDue);
}

// No event is taken during the fade; whatever arrives waits for Payment. With no current screen
// there is no animation to wait for, so the state moves on at once instead of getting stuck.
void CExperienceDriver_56::HandleOrderConfirmationAnimateOut()
{
    if (!GetCurrentScreen() || GetCurrentScreen()->AreAnimationsFinished("FadeOut")) {
        TransitionToPayment();
    }
}

void CExperienceDriver_56::HandlePayment()
{
    TickScreenTimer();
    // Looked at before the events: once the time is up, the visit goes on to the post-order screen
    // even if, say, a Total is pending, and that Total is then handled there.
    if (PaymentTimeIsUp()) {
        TransitionToPostOrderWaitFirstRun();
        return;
    }
    if (TakeResetOrLoss()) {
        return;
    }
    if (TAKE(Connected) || TAKE(Car)) {
        return;
    }
    if (TAKE(RedButton)) {
        // Unlike in the ordering states, the button has an effect here, since Payment allows the
        // RedButtonTray overlay.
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
        // Paid alone does not leave this screen; the payment timer or one of the other events
        // does.
        return;
    }
    if (TakeOrderEnd(&CExperienceDriver_56::ShowDelivery)) {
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
    // Other events, such as Order or Paid, are not touched in this state and stay pending for the
    // one that follows.
    if (TAKE(Disconnected) || TAKE(Down) || TAKE(Cancel)) {
        TransitionToPreOrder();
        return;
    }
}

void CExperienceDriver_56::HandlePostOrder()
{
    TickScreenTimer();
    // The state is copied once so that every test below means the state on entry, even after a
    // transition has changed m_state.
    const ExperienceState state = m_state;
    const bool delivered = state == ExperienceState::PostOrderWaitFirstRunDelivered;
    const bool eat = state == ExperienceState::PostOrderEat;
    if (TakeResetOrLoss()) {
        return;
    }
    if (TAKE(Connected)) {
        return;
    }
    if (TAKE(Car)) {
        // A new car ends the visit only in PostOrderEat. In the waiting states the order is still
        // to come, so the event is dropped.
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
        // A payment after delivery starts a new wait with the timeline shown again;
        // m_timelineHidden is cleared here because the transition does not do it. Before delivery
        // the event is dropped, which keeps the running wait from starting over.
        if (delivered || eat) {
            m_timelineHidden = false;
            TransitionToPostOrderWaitFirstRun();
        }
        return;
    }
    if (IsDeliveryPending()) {
        // Returning here means that even a delay of 0 shows the notice on a later Update, not on
        // this one.
        StartDeliveryNotification();
        return;
    }
    if (IsDeliveryNotificationDue()) {
        // The first delivery during the first run leads to the delivered variant of that state,
        // and one in PostOrderWait leads to PostOrderEat. In the two states that are already
        // delivered, a further delivery only brings the overlays back and restarts the timer that
        // hides the timeline.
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
            // Update calls this handler for four states only, so what is left here is
            // PostOrderEat. It runs the arbitration explicitly, as no transition follows.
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
        // EatTimeout is the last test in the condition, so its flag is not used up outside
        // PostOrderEat or during a hold.
        EmptyOrPreOrder();
        return;
    }
    if (m_firstRunCompletePending) {
        m_firstRunCompletePending = false;
        // The end of the first run moves the waiting state to PostOrderWait and the delivered one
        // to PostOrderEat. In the other two states only the flag is cleared.
        if (state == ExperienceState::PostOrderWaitFirstRun) {
            TransitionToPostOrderWait();
        } else if (delivered) {
            TransitionToPostOrderEat();
        }
        return;
    }
    if (TAKE(CustomerCheckIn)) {
        // After delivery a check-in belongs to the next visit, so PreOrder is entered and the old
        // visit's data is forgotten. Before delivery it leads to Payment if an amount above 0 is
        // still due; with no payment event nothing happens.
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
        // The timer is reset whether or not the timeline gets hidden. Hiding needs both the
        // setting that shows the timeline without a check-in and the absence of a customer.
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
    // Widening before the multiplication keeps a long delay from overflowing 32 bits; 3 seconds
    // become 3000 ms.
    m_deliveryStopwatch.durationMs = static_cast<int64_t>(m_deliveryNotificationDelaySeconds) * 1000;
    m_deliveryStopwatch.startMs = m_milliseconds();
    m_deliveryStopwatch.running = true;
    // Without clearing the flag, each Update would set a new start time and a delay above 0 would
    // never run out.
    SetDeliveryPending(false);
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_hideTimelineTimer.Start();
}

bool CExperienceDriver_56::IsDeliveryNotificationDue() const
{
    // With a start at 10000 and a duration of 3000 the notice is due from 13000 on. The start has
    // to come from the same m_milliseconds clock for the difference to mean anything.
    return m_deliveryStopwatch.running &&
           m_milliseconds() - m_deliveryStopwatch.startMs >= m_deliveryStopwatch.durationMs;
}

void CExperienceDriver_56::ShowDelivery()
{
    StopDeliveryStopwatch();
    ProposeDeliveryOverlay();
    ProposeOverlay(DeliveryNotice);
    ArbitrateOverlays();
}

void CExperienceDriver_56::DeliveryDue()
{
    ShowDelivery();
    // The move to a delivered state does not reset this timer, so it runs on and HandlePostOrder
    // hides the timeline when it expires.
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_hideTimelineTimer.Start();
}

void CExperienceDriver_56::DeliveryDueRearbitrated()
{
    DeliveryDue();
    ArbitrateOverlays();
}

// ---- Transitions ----

void CExperienceDriver_56::LanguageReset(ExperienceState previous)
{
    // The step between Ordering and OrderConfirmation keeps the language the customer chose. An
    // order that starts from any other state, such as Payment, goes back to English, and the
    // update is broadcast only if the language really changes.
    const bool ordering = previous == ExperienceState::Ordering || previous == ExperienceState::OrderConfirmation ||
                          previous == ExperienceState::OrderConfirmationAnimateOut;
    if (ordering || !GetUIMode() || GetUIMode()->GetLanguage() == "en") {
        return;
    }
    GetUIMode()->SetLanguage("en");
    BroadcastLanguageUpdated();
}

void CExperienceDriver_56::ForgetVisit()
{
    // Payment and tip are dropped unconditionally; only the receipt may already belong to the next
    // order.
    m_paymentEvent.reset();
    m_tipEvent.reset();
    // The retail module announces an order before the order driver sends its receipt: a receipt that came after the
    // next order's event, still waiting for its frame, is that order's own.
    if (!IsOrderPending() && !IsTotalPending()) {
        ClearReceipt();
    }
}

void CExperienceDriver_56::TransitionToEmpty()
{
    if (!HasEmptyScreen()) {
        // The error is only logged; the transition still runs to its end.
        LOG_ERROR(kCategory, "Transitioning to Empty phase even though it is disabled!");
    }
    ForgetVisit();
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
    // From Empty the visit has just begun: what came for it meanwhile is its own.
    if (m_state != ExperienceState::Empty && m_state != ExperienceState::PreOrder) {
        ForgetVisit();
    }
    SetAllowed({ RedButtonTray, Idle, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation,
                 StillHereWarning, TicketAssignFailureAlert });
    m_timelineHidden = false;
    ResetTimer(m_hideTimelineTimer);
    // The still-here timer is meant for checked-in customers. Without a check-in it is stopped, so
    // one started earlier cannot bring up the warning.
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
    // Kept because SetState overwrites m_state, and LanguageReset must know where the order came
    // from.
    const ExperienceState previous = m_state;
    SetAllowed({ LanguageToggle, ScrollDownArrow, ScrollUpArrow, Totals, CustomerMessage, CustomerCheckoutConfirmation,
                 LogoutConfirmation });
    m_timelineHidden = false;
    ResetTimer(m_hideTimelineTimer);
    // Goes together with withdrawing the tray below: a timer left running could later broadcast a
    // time-out for a tray that is gone.
    ResetTimer(m_redButtonTimer);
    ProposeOverlay(LanguageToggle);
    ProposeOverlay(Totals);
    WithdrawOverlay(TicketAssignFailureAlert);
    WithdrawOverlay(RedButtonTray);
    ArbitrateOverlays();
    DropEarlierSuggestion();
    LanguageReset(previous);
    SetState(ExperienceState::Ordering);
    ShowScreen("Ordering");
    // Sent once the screen has been shown. Going straight from PreOrder to OrderConfirmation on a
    // Total does not send it.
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
    // Confirmation uses the same screen as Ordering; what sets it apart is the
    // OrderConfirmationPanel overlay and the running timer.
    ShowScreen("Ordering");
    CloseDisallowedOverlaysAndNotify();
}

void CExperienceDriver_56::TransitionToOrderConfirmationAnimateOut()
{
    // The allowed overlays and the screen stay those of the confirmation while it fades. The
    // animation name has to match the one HandleOrderConfirmationAnimateOut asks about.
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
    // Uses the payment timer with a fresh full period, which is why HandleTip can test
    // PaymentTimeIsUp.
    StartPaymentTimer(m_idleTimeoutSeconds);
    SetState(ExperienceState::Tip);
    ShowScreen("Tip");
    CloseDisallowedOverlaysAndNotify();
}

// Leaves m_timelineHidden and the red button timer alone, so a tray opened during Payment can run
// on, and a caller that wants the timeline back must clear the flag first.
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

// The PostOrder screen and its allowed overlays stay in place; only the state changes and the
// delivery is broadcast.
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
    // Coming from PostOrderWaitFirstRunDelivered, "Deliver" has already gone out; sending it here
    // as well would announce one delivery twice.
    if (previous != ExperienceState::PostOrderWaitFirstRunDelivered) {
        Broadcast("Deliver");
    }
}
