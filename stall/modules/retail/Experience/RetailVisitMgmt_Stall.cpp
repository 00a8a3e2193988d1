/*
 * Follows a customer visit through seven phases, from an empty stall through ordering and payment
 * to a delivered order. The module raises flags through the Signal calls and keeps running counts
 * of car and red button events. One Step per run tick then compares those inputs, the ticket phase
 * and the timers with the current phase. The order of the rows in a step is their priority, and
 * outside Paid the first row that fires ends the step. A move usually reports phase and reason,
 * starts a timer if the new phase needs one, posts the phase to the UI and then posts the event
 * itself. Start must run before the first Step, because it gives both timers their time-outs.
 */
#include "stall/modules/retail/Experience/RetailVisitMgmt_Stall.h"

#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailVisitMgmtStallCategory = "VISIT";

// The reasons reported with a visit phase.
enum VisitReason : int32_t {
    kReasonStart = 0,
    // Also reported when an unknown car event opens a visit from Empty.
    kReasonCarIn = 1,
    // Also reported when an unknown car event ends a visit in Delivered.
    kReasonCarOut = 2,
    kReasonRedButton = 3,
    kReasonActiveOrder = 4,
    kReasonTotaledOrder = 5,
    kReasonPaidOrder = 6,
    kReasonDeliveredOrder = 7,
    kReasonCanceledOrder = 8,
    kReasonEatTimeout = 9,
    kReasonPreOrderTimeout = 10,
    kReasonDisconnected = 11,
    kReasonDown = 12,
    kReasonConnected = 13,
};

// TOTALED does not count as open here, because a totaled order has its own visit phase,
// WaitForPayment. The module's HasOpenTicket does include TOTALED, so the two tests are not
// interchangeable.
bool IsOpen(RetailTicketPhase phase)
{
    return phase == RetailTicketPhase::ACTIVE || phase == RetailTicketPhase::RECALLED;
}

}  // namespace

// The module creates this object in its own constructor and passes itself, so the pointer is
// stored here and must not be called yet. Both timers run on the same clock.
RetailVisitMgmt_Stall::RetailVisitMgmt_Stall(CRetailModule* module, CTimer::Clock clock)
    : m_module(module)
    , m_eatTimer(clock)
    , m_preOrderTimer(clock)
{}

// The remembered counts must return to zero together with the module's own counters, which
// Initialize clears just before this call. If one side kept its number, the next look would take
// the difference for a new event. The phase is set directly, so neither the UI nor the report
// hears of it.
void RetailVisitMgmt_Stall::Reset()
{
    m_phase = kVisitEmpty;
    m_redButtonSeen = 0;
    m_carInSeen = 0;
    m_carOutSeen = 0;
    m_carUnknownSeen = 0;
    m_checkedInCount = 0;
    m_disconnectedPending = false;
    m_downPending = false;
    m_connectedPending = false;
    m_checkinPending = false;
    m_checkoutPending = false;
    m_checkoutReason = 1;
}

// Called by the module when boot completes, before the first Step. It starts neither timer; that
// happens on entry to a phase that reads one.
void RetailVisitMgmt_Stall::Start()
{
    ReloadConfig();
    ApplyTimeouts();
    Report(kVisitEmpty, kReasonStart);
}

void RetailVisitMgmt_Stall::ReloadConfig()
{
    // Without a configuration the present values stay, at first 600 seconds for eating and 180 for
    // the pre-order wait.
    if (!g_pConfiguration) {
        return;
    }
    m_eatTimeoutSeconds = g_pConfiguration->GetInt("Experience", "EatTimeoutSeconds");
    m_preOrderTimeoutSeconds = g_pConfiguration->GetInt("Experience", "PreOrderTimeoutSeconds");
}

// The values read by ReloadConfig have no effect until they are handed to the timers here, so the
// two calls belong together.
void RetailVisitMgmt_Stall::ApplyTimeouts()
{
    m_eatTimer.SetTimeout(m_eatTimeoutSeconds);
    m_preOrderTimer.SetTimeout(m_preOrderTimeoutSeconds);
}

// Two check-ins before the next step leave a single raised flag, so the screen is greeted once,
// while the count still goes up by two.
void RetailVisitMgmt_Stall::SignalCustomerCheckin()
{
    ++m_checkedInCount;
    m_checkinPending = true;
}

// The count stays as it is: one check-in makes it 1, a replacement leaves it at 1, and one
// check-out brings it to 0, which lets PreOrder return to Empty.
void RetailVisitMgmt_Stall::SignalCustomerReplaced() { m_checkinPending = true; }

void RetailVisitMgmt_Stall::SignalCustomerCheckout(int32_t reason)
{
    // The floor at zero matters because StepPreOrder tests for exactly 0; a count of -1 would keep
    // the visit from emptying on check-out.
    if (m_checkedInCount > 0) {
        --m_checkedInCount;
    }
    // A second check-out before the step overwrites the reason, so the UI gets the latest one.
    m_checkoutReason = reason;
    m_checkoutPending = true;
}

// ---- inputs ----------------------------------------------------------------------------------------

bool RetailVisitMgmt_Stall::HasCarInChanged()
{
    // Tests for a difference, not for an amount: a count that goes from 3 to 5 between two looks
    // is one event. Calling this and ignoring the answer is how a phase discards car-ins it has no
    // use for.
    const int32_t count = m_module->GetCarInCount();
    const bool changed = count != m_carInSeen;
    m_carInSeen = count;
    return changed;
}

bool RetailVisitMgmt_Stall::HasCarOutChanged()
{
    const int32_t count = m_module->GetCarOutCount();
    const bool changed = count != m_carOutSeen;
    m_carOutSeen = count;
    return changed;
}

bool RetailVisitMgmt_Stall::HasCarUnknownChanged()
{
    // Steps that return before this look leave the difference standing, so the event is still
    // found by a later step.
    const int32_t count = m_module->GetCarUnknownCount();
    const bool changed = count != m_carUnknownSeen;
    m_carUnknownSeen = count;
    return changed;
}

bool RetailVisitMgmt_Stall::HasRedButtonChanged()
{
    const int32_t count = m_module->GetRedButtonCount();
    const bool changed = count != m_redButtonSeen;
    m_redButtonSeen = count;
    return changed;
}

bool RetailVisitMgmt_Stall::Take(bool& pending)
{
    const bool was = pending;
    pending = false;
    return was;
}

// ---- actions ---------------------------------------------------------------------------------------

void RetailVisitMgmt_Stall::SetPhase(int32_t phase)
{
    // The UI is told even when the phase equals the one before, because no comparison is made.
    m_phase = phase;
    m_module->PostVisitPhase(phase);
}

// The last phase and reason are kept beside the counter so that they can be read back after the
// report has gone out.
void RetailVisitMgmt_Stall::Report(int32_t phase, int32_t reason)
{
    m_reportedPhase = phase;
    m_reportedReason = reason;
    ++m_reportCount;
    ReportVisitPhase(phase, reason);
}

// The report goes out while m_phase still holds the old phase, which is why the new one is passed
// in. Callers post their event after this returns, so the phase packet is posted ahead of the
// event packet. Moves caused by a check-in or check-out go through SetPhase instead and send no
// report.
void RetailVisitMgmt_Stall::GoTo(int32_t phase, int32_t reason, CTimer* timer)
{
    Report(phase, reason);
    // Empty, Ordering, WaitForPayment and Paid are entered without a timer, since their steps read
    // none.
    if (timer) {
        timer->Start();
    }
    SetPhase(phase);
}

// Takes at most one flag per step, in the order disconnected, down, connected; the others stay
// raised for later steps. The phases from Ordering to Delivered handle just the disconnect
// themselves, so a down or connected flag raised there waits until the visit is back in a phase
// that calls this.
bool RetailVisitMgmt_Stall::TakeLinkEvents(const char* disconnected, const char* down, const char* connected)
{
    if (Take(m_disconnectedPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "%s", disconnected);
        // The phase is reported unchanged; the new information is the reason.
        Report(m_phase, kReasonDisconnected);
        m_module->PostDisconnected();
    } else if (Take(m_downPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "%s", down);
        Report(m_phase, kReasonDown);
        m_module->PostDown();
    } else if (Take(m_connectedPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "%s", connected);
        Report(m_phase, kReasonConnected);
        m_module->PostConnected();
    } else {
        return false;
    }
    return true;
}

void RetailVisitMgmt_Stall::CheckIn() { m_module->PostCustomerCheckin(); }

// Uses the reason stored by the latest check-out signal; the module chooses the UI resource from
// it.
void RetailVisitMgmt_Stall::CheckOut() { m_module->PostCustomerCheckout(m_checkoutReason); }

// ---- the machine -----------------------------------------------------------------------------------

void RetailVisitMgmt_Stall::Step()
{
    // One phase is handled per call. A phase set inside a step is acted on at the next call,
    // except that StepPaid carries on with its own later rows. The module steps link and ticket
    // first, so their changes are seen in the same tick.
    switch (m_phase) {
    case kVisitEmpty:
        StepEmpty();
        break;
    case kVisitPreOrder:
        StepPreOrder();
        break;
    case kVisitPreOrderRedBtn:
        StepPreOrderRedBtn();
        break;
    case kVisitOrdering:
        StepOrdering();
        break;
    case kVisitWaitForPayment:
        StepWaitForPayment();
        break;
    case kVisitPaid:
        StepPaid();
        break;
    case kVisitDelivered:
        StepDelivered();
        break;
    default:
        break;
    }
}

void RetailVisitMgmt_Stall::StepEmpty()
{
    // A car leaving an empty stall means nothing, but the count must be marked as seen, or it
    // would end the next visit as soon as PreOrder looked at it.
    HasCarOutChanged();
    // Read ahead of the rows below, so the count is marked as seen whichever of them takes the
    // step.
    const bool carIn = HasCarInChanged();
    if (TakeLinkEvents("event=Disconnected visitPhase=RemainingInEmpty", "event=Down visitPhase=RemainingInEmpty",
                       "event=Connected visitPhase=RemainingInEmpty")) {
        return;
    }
    // A check-in opens the visit without a report, so the timer is started and the phase set by
    // hand. The phase is posted before the greeting.
    if (Take(m_checkinPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CustomerCheckin visitPhaseTransition=Empty->PreOrder");
        m_preOrderTimer.Start();
        SetPhase(kVisitPreOrder);
        CheckIn();
        return;
    }
    // The customer can outlast the visit, for example when a car-out has already emptied it. The
    // screens are still told, and the phase stays Empty.
    if (Take(m_checkoutPending)) {
        CheckOut();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckout visitPhase=Empty");
        return;
    }
    // Stands above the car row: when a press and a car-in fall into the same step, the visit
    // starts in PreOrder_RedBtn.
    if (HasRedButtonChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=RedButton visitPhaseTransition=Empty->PreOrder_RedBtn");
        GoTo(kVisitPreOrderRedBtn, kReasonRedButton, &m_preOrderTimer);
        m_module->PostRedButton();
        return;
    }
    if (carIn) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CarIn visitPhaseTransition=Empty->PreOrder");
        GoTo(kVisitPreOrder, kReasonCarIn, &m_preOrderTimer);
        m_module->PostCar();
        return;
    }
    // An event without a known direction is taken as an arrival, because the stall was empty.
    // StepDelivered reads the same event as a departure.
    if (HasCarUnknownChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CarUnknown visitPhaseTransition=Empty->PreOrder");
        GoTo(kVisitPreOrder, kReasonCarIn, &m_preOrderTimer);
        m_module->PostCar();
        return;
    }
    // With no other event the ticket decides, so an order already under way, such as one recovered
    // after the link returned, puts the visit straight into the matching phase. IDLE and DELIVERED
    // open no visit.
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    if (IsOpen(ticket)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=ActiveOrder visitPhaseTransition=Empty->Ordering");
        GoTo(kVisitOrdering, kReasonActiveOrder);
        m_module->PostOrderStart();
    } else if (ticket == RetailTicketPhase::TOTALED) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=TotaledOrder visitPhaseTransition=Empty->WaitForPayment");
        GoTo(kVisitWaitForPayment, kReasonTotaledOrder);
        m_module->PostTotal();
    } else if (ticket == RetailTicketPhase::PAID) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=PaidOrder visitPhaseTransition=Empty->Paid");
        GoTo(kVisitPaid, kReasonPaidOrder);
        m_module->PostPaid();
    }
}

void RetailVisitMgmt_Stall::StepPreOrder()
{
    // A visit is already open, so further arrivals are marked as seen and dropped; otherwise they
    // would open a second visit after this one ends.
    HasCarInChanged();
    HasCarUnknownChanged();
    if (TakeLinkEvents("Disconnected : Remaining in PreOrder", "Down : Remaining in PreOrder",
                       "Connected : Remaining in PreOrder")) {
        return;
    }
    if (Take(m_checkinPending)) {
        CheckIn();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "Customer Checkin : Preorder");
        return;
    }
    if (Take(m_checkoutPending)) {
        // The visit empties when nobody is left checked in. The signal has already lowered the
        // count, so one customer leaving reads as 0 here. The phase is posted before the goodbye.
        if (m_checkedInCount == 0) {
            LOG_INFO(kRetailVisitMgmtStallCategory, "Customer Checkout : Preorder -> Empty");
            SetPhase(kVisitEmpty);
        }
        CheckOut();
        return;
    }
    if (HasRedButtonChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "Red Button : PreOrder -> PreOrder_RedBtn");
        Report(kVisitPreOrderRedBtn, kReasonRedButton);
        // The press begins the pre-order wait anew, giving the customer the full time-out again.
        m_preOrderTimer.Restart();
        SetPhase(kVisitPreOrderRedBtn);
        m_module->PostRedButton();
        return;
    }
    if (HasCarOutChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "Car Out : PreOrder -> Empty");
        GoTo(kVisitEmpty, kReasonCarOut);
        m_module->PostCar();
        return;
    }
    // By default this is 180 seconds without an order; it sends the visit back to Empty even if no
    // car-out was seen.
    if (m_preOrderTimer.IsExpired()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "PreOrder Timeout : PreOrder -> Empty");
        GoTo(kVisitEmpty, kReasonPreOrderTimeout);
        m_module->PostPreOrderTimeout();
        return;
    }
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    if (IsOpen(ticket)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "Active Order : PreOrder -> Ordering");
        GoTo(kVisitOrdering, kReasonActiveOrder);
        m_module->PostOrderStart();
    } else if (ticket == RetailTicketPhase::TOTALED) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "Totaled Order : PreOrder -> WaitForPayment");
        GoTo(kVisitWaitForPayment, kReasonTotaledOrder);
        m_module->PostTotal();
    } else if (ticket == RetailTicketPhase::PAID) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "Paid Order : PreOrder -> Paid");
        GoTo(kVisitPaid, kReasonPaidOrder);
        m_module->PostPaid();
    }
}

void RetailVisitMgmt_Stall::StepPreOrderRedBtn()
{
    HasCarInChanged();
    HasCarUnknownChanged();
    if (TakeLinkEvents("event=Disconnected visitPhaseTransition=Remaining_in_PreOrder_RedBtn",
                       "event=Down visitPhaseTransition=Remaining_in_PreOrder_RedBtn",
                       "event=Connected visitPhaseTransition=Remaining_in_PreOrder_RedBtn")) {
        return;
    }
    if (Take(m_checkinPending)) {
        CheckIn();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckin visitPhase=Preorder_RedBtn");
        return;
    }
    // Unlike in PreOrder, a check-out leaves the phase alone; a car-out, the time-out or an order
    // ends it.
    if (Take(m_checkoutPending)) {
        CheckOut();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckout visitPhase=Preorder_RedBtn");
        return;
    }
    // A repeated press is passed to the UI but does not restart the timer, so pressing again does
    // not prolong the phase.
    if (HasRedButtonChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=RedButton visitPhase=Preorder_RedBtn");
        m_module->PostRedButton();
        return;
    }
    if (HasCarOutChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CarOut visitPhaseTransition=PreOrder_RedBtn->Empty");
        GoTo(kVisitEmpty, kReasonCarOut);
        m_module->PostCar();
        return;
    }
    if (m_preOrderTimer.IsExpired()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=PreOrderTimeout visitPhaseTransition=PreOrder_RedBtn->Empty");
        GoTo(kVisitEmpty, kReasonPreOrderTimeout);
        m_module->PostPreOrderTimeout();
        return;
    }
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    if (IsOpen(ticket)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=ActiveOrder visitPhaseTransition=PreOrder_RedBtn->Ordering");
        GoTo(kVisitOrdering, kReasonActiveOrder);
        m_module->PostOrderStart();
    } else if (ticket == RetailTicketPhase::TOTALED) {
        LOG_INFO(kRetailVisitMgmtStallCategory,
                 "event=TotaledOrder visitPhaseTransition=PreOrder_RedBtn->WaitForPayment");
        GoTo(kVisitWaitForPayment, kReasonTotaledOrder);
        m_module->PostTotal();
    } else if (ticket == RetailTicketPhase::PAID) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=PaidOrder visitPhaseTransition=PreOrder_RedBtn->Paid");
        GoTo(kVisitPaid, kReasonPaidOrder);
        m_module->PostPaid();
    }
}

void RetailVisitMgmt_Stall::StepOrdering()
{
    // All four counts are marked as seen and ignored while ordering. Without this a press made now
    // would be passed on as new once WaitForPayment looks.
    HasRedButtonChanged();
    HasCarInChanged();
    HasCarOutChanged();
    HasCarUnknownChanged();
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    // Must come before the ticket rows: on a lost link the module sets the ticket phase to IDLE in
    // the same tick, and the IDLE row would report a canceled order instead. A check-out raised
    // with it stays pending for a later step in PreOrder.
    if (Take(m_disconnectedPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=Disconnected visitPhaseTransition=Ordering->PreOrder");
        GoTo(kVisitPreOrder, kReasonDisconnected, &m_preOrderTimer);
        m_module->PostDisconnected();
    } else if (Take(m_checkinPending)) {
        CheckIn();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckin visitPhase=Ordering");
    } else if (Take(m_checkoutPending)) {
        CheckOut();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckout visitPhase=Ordering");
    } else if (ticket == RetailTicketPhase::TOTALED) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=TotaledOrder visitPhaseTransition=Ordering->WaitForPayment");
        GoTo(kVisitWaitForPayment, kReasonTotaledOrder);
        m_module->PostTotal();
    } else if (ticket == RetailTicketPhase::IDLE) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CanceledOrder visitPhaseTransition=Ordering->PreOrder");
        GoTo(kVisitPreOrder, kReasonCanceledOrder, &m_preOrderTimer);
        m_module->PostCancel();
    } else if (ticket == RetailTicketPhase::PAID) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=PaidOrder visitPhaseTransition=Ordering->Paid");
        GoTo(kVisitPaid, kReasonPaidOrder);
        m_module->PostPaid();
    } else if (ticket == RetailTicketPhase::DELIVERED) {
        LOG_WARNING(kRetailVisitMgmtStallCategory,
                    "event=UnexpectedDeliveredOrder visitPhaseTransition=Ordering->Delivered");
        // Delivery without a payment seen first is logged as a warning but followed all the same,
        // with the eating time started.
        GoTo(kVisitDelivered, kReasonDeliveredOrder, &m_eatTimer);
        m_module->PostDelivery();
    }
}

void RetailVisitMgmt_Stall::StepWaitForPayment()
{
    HasCarInChanged();
    HasCarOutChanged();
    HasCarUnknownChanged();
    if (Take(m_disconnectedPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=Disconnected visitPhaseTransition=WaitForPayment->PreOrder");
        GoTo(kVisitPreOrder, kReasonDisconnected, &m_preOrderTimer);
        m_module->PostDisconnected();
        return;
    }
    if (Take(m_checkinPending)) {
        CheckIn();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckin visitPhase=WaitForPayment");
        return;
    }
    if (Take(m_checkoutPending)) {
        CheckOut();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckout visitPhase=WaitForPayment");
        return;
    }
    // Here a press counts, unlike in Ordering: it is passed to the UI while the phase stays.
    if (HasRedButtonChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=RedButton visitPhase=WaitForPayment");
        m_module->PostRedButton();
        return;
    }
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    if (ticket == RetailTicketPhase::IDLE) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CanceledOrder visitPhaseTransition=WaitForPayment->PreOrder");
        GoTo(kVisitPreOrder, kReasonCanceledOrder, &m_preOrderTimer);
        m_module->PostCancel();
    } else if (IsOpen(ticket)) {
        // A totaled order can be opened again, and the visit then follows it back to Ordering. A
        // ticket that is still TOTALED matches no row and keeps the phase.
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=ActiveOrder visitPhaseTransition=WaitForPayment->Ordering");
        GoTo(kVisitOrdering, kReasonActiveOrder);
        m_module->PostOrderStart();
    } else if (ticket == RetailTicketPhase::PAID) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=PaidOrder visitPhaseTransition=WaitForPayment->Paid");
        GoTo(kVisitPaid, kReasonPaidOrder);
        m_module->PostPaid();
    } else if (ticket == RetailTicketPhase::DELIVERED) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=DeliveredOrder visitPhaseTransition=WaitForPayment->Delivered");
        GoTo(kVisitDelivered, kReasonDeliveredOrder, &m_eatTimer);
        m_module->PostDelivery();
    }
}

void RetailVisitMgmt_Stall::StepPaid()
{
    HasCarInChanged();
    HasCarOutChanged();
    HasCarUnknownChanged();
    // These rows do not end the step: the red button and the ticket are looked at after them.
    if (Take(m_disconnectedPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=Disconnected visitPhaseTransition=Paid->PreOrder");
        GoTo(kVisitPreOrder, kReasonDisconnected, &m_preOrderTimer);
        m_module->PostDisconnected();
    } else if (Take(m_checkinPending)) {
        CheckIn();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckin visitPhaseTransition=Paid");
    } else if (Take(m_checkoutPending)) {
        CheckOut();
        LOG_TRACE(kRetailVisitMgmtStallCategory, "event=CustomerCheckout visitPhase=Paid");
    }
    if (HasRedButtonChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=RedButton visitPhase=Paid");
        m_module->PostRedButton();
        return;
    }
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    // After a disconnect above, the module has already set the ticket phase to IDLE, so this row
    // runs in the same step. PreOrder is then reported twice, first with reason 11 and then with
    // 8.
    if (ticket == RetailTicketPhase::IDLE) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CanceledOrder visitPhase=Paid->PreOrder");
        GoTo(kVisitPreOrder, kReasonCanceledOrder, &m_preOrderTimer);
        m_module->PostCancel();
    } else if (IsOpen(ticket)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=ActiveOrder visitPhaseTransition=Paid->Ordering");
        GoTo(kVisitOrdering, kReasonActiveOrder);
        m_module->PostOrderStart();
    } else if (ticket == RetailTicketPhase::DELIVERED) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=DeliveredOrder visitPhaseTransition=Paid->Delivered");
        GoTo(kVisitDelivered, kReasonDeliveredOrder, &m_eatTimer);
        m_module->PostDelivery();
    }
}

void RetailVisitMgmt_Stall::StepDelivered()
{
    // Car-ins are not looked at in this phase. One that arrives now remains a difference, and once
    // the visit is Empty it opens the next one, unless an earlier row there takes the step.
    const bool carOut = HasCarOutChanged();
    if (Take(m_disconnectedPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=Disconnected visitPhaseTransition=Delivered->PreOrder");
        GoTo(kVisitPreOrder, kReasonDisconnected, &m_preOrderTimer);
        m_module->PostDisconnected();
        return;
    }
    // A check-in after delivery begins a new visit, so it starts the pre-order wait instead of
    // merely greeting.
    if (Take(m_checkinPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CustomerCheckin visitPhaseTransition=Delivered->PreOrder");
        m_preOrderTimer.Start();
        SetPhase(kVisitPreOrder);
        CheckIn();
        return;
    }
    if (Take(m_checkoutPending)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CustomerCheckout visitPhase=Delivered");
        CheckOut();
        return;
    }
    if (carOut) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CarOut visitPhaseTransition=Delivered->Empty");
        GoTo(kVisitEmpty, kReasonCarOut);
        m_module->PostCar();
        return;
    }
    // After delivery an unknown direction is taken as the car leaving, the reverse of its meaning
    // in StepEmpty.
    if (HasCarUnknownChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=CarUnknown visitPhaseTransition=Delivered->Empty");
        GoTo(kVisitEmpty, kReasonCarOut);
        m_module->PostCar();
        return;
    }
    if (HasRedButtonChanged()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=RedButton visitPhase=Delivered");
        m_module->PostRedButton();
        return;
    }
    // Counts from the delivery, 600 seconds by default, and ends a visit whose car-out was never
    // seen.
    if (m_eatTimer.IsExpired()) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=EatTimeout visitPhaseTransition=Delivered->Empty");
        GoTo(kVisitEmpty, kReasonEatTimeout);
        m_module->PostEatTimeout();
        return;
    }
    // A further order can begin without the car leaving, so the visit moves straight to the phase
    // of the new ticket.
    const RetailTicketPhase ticket = m_module->GetTicketPhase();
    if (IsOpen(ticket)) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=ActiveOrder visitPhaseTransition=Delivered->Ordering");
        GoTo(kVisitOrdering, kReasonActiveOrder);
        m_module->PostOrderStart();
    } else if (ticket == RetailTicketPhase::TOTALED) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=TotaledOrder visitPhaseTransition=Delivered->WaitForPayment");
        GoTo(kVisitWaitForPayment, kReasonTotaledOrder);
        m_module->PostTotal();
    } else if (ticket == RetailTicketPhase::PAID) {
        LOG_INFO(kRetailVisitMgmtStallCategory, "event=PaidOrder visitPhaseTransition=Delivered->Paid");
        GoTo(kVisitPaid, kReasonPaidOrder);
        m_module->PostPaid();
    }
}
