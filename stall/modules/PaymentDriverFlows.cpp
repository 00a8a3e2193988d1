// The payment driver in Active: payments, tips, ticket claims, processor answers and voids.

#include "data/volm4/MoneyText.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentDriverLog.h"
#include "stall/modules/PaymentModule.h"
#include "utilities/DesignWaits.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using Slot = CAppBusPacket::PayloadIndex;

namespace {

bool IsSuccess(const CPaymentInfo& record) { return record.GetErrorCode() == "SUCCESS"; }

}  // namespace

// ---- ticks -----------------------------------------------------------------------------------------

void CPaymentDriver::TickActive()
{
    if (LostLinkWhileActive()) {
        return;
    }
    ResumeTicketPaymentAfterTip();
    const bool changed = m_acceptingPayments && RefreshTicket();
    switch (m_subState) {
    case PaymentSubState::Idle:
        TickPaymentIdle(changed);
        break;
    case PaymentSubState::WaitingForSwipe:
        TickWaitingForSwipe();
        break;
    case PaymentSubState::WaitingForTip:
        TickWaitingForTip();
        break;
    case PaymentSubState::ClaimingTicket:
        TickClaimingTicket();
        break;
    case PaymentSubState::Resolving:
        TickResolving();
        break;
    case PaymentSubState::PaymentProcessing:
        TickPaymentProcessing();
        break;
    default:
        break;
    }
    if (changed) {
        OnTicketChanged();
    }
}

void CPaymentDriver::StartProcessingWait()
{
    m_processingTimer.SetTimeout(DesignWaitSeconds(DesignWait::PaymentResultNotice));
    m_processingTimer.Restart();
    m_processingNoticeShown = false;
    m_customerAwaitsVerdict = false;
    m_resultOwedToCustomer = false;
    m_dueResultShown = false;
    m_givenUpShown = false;
}

void CPaymentDriver::TickPaymentProcessing()
{
    if (!m_processingTimer.IsExpired()) {
        return;
    }
    // The processor may still be settling the sale with its host, for as long as the host is silent, and the host
    // may still approve it: the customer is told it is still being processed, never to pay another way. The store
    // hears of the sale only once the processor has its outcome, and no other payment starts before it.
    m_processingTimer.Restart();
    if (!m_processingNoticeShown) {
        m_processingNoticeShown = true;
        PD_WARNING("(%s) No payment result within %d s on TKT %s.%s; the customer is told the payment is still being "
                   "processed. Still waiting for the result.",
                   Name(), static_cast<int>(DesignWaitSeconds(DesignWait::PaymentResultNotice)), PD_TEXT(TicketId()),
                   PD_TEXT(CurrentSubticketId()));
    } else {
        PD_DEBUG("(%s) Still no payment result on TKT %s.%s; still shown as being processed.", Name(),
                 PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    }
    m_customerAwaitsVerdict = true;
    ShowStillProcessing();
}

void CPaymentDriver::ShowStillProcessing()
{
    // The swipe's own event: it brings a customer who left the payment screen back to the processing one.
    SendPaymentEvent(m_isMobilePayment ? PaymentEventCode::MobileSwipe : PaymentEventCode::CardSwipe);
    ShowProcessing();
}

void CPaymentDriver::TellCustomerVerdict(const CVOLM4_PaymentInfo* verdict)
{
    if (!m_customerAwaitsVerdict) {
        return;
    }
    m_customerAwaitsVerdict = false;
    const bool givenUp =
        !verdict || (verdict->GetResolution() == CVOLM4_PaymentInfo::RESOLUTION_ERROR && verdict->GetAmountPaid() <= 0);
    if (!givenUp) {
        // Approved or declined: shown as any result once the store has it (its ticket tells what is left to pay).
        PD_INFO("(%s) The payment result on TKT %s.%s came after the customer was told it is still being processed.",
                Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
        ShowStillProcessing();
        m_resultOwedToCustomer = true;
        return;
    }
    PD_WARNING("(%s) The processor gave the sale on TKT %s.%s up; the customer is sent to the carhop.", Name(),
               PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    ShowPaymentNotConnected();
    SendPaymentEvent(PaymentEventCode::PaymentError);
    // The payment begun again for the ticket leaves the carhop prompt on the screen.
    m_suppressSwipePrompt = true;
    m_givenUpShown = true;
}

bool CPaymentDriver::ShowResultOwed(bool pulled)
{
    // The store's ticket may never come again (a ticket voided meanwhile): the result is shown from its
    // acknowledgement.
    if (!m_resultOwedToCustomer || !m_resolvedPayment) {
        return false;
    }
    m_resultOwedToCustomer = false;
    const int32_t resolution = m_resolvedPayment->GetResolution();
    const bool charged = m_resolvedPayment->GetAmountPaid() > 0;
    bool final = false;
    if (resolution == CVOLM4_PaymentInfo::RESOLUTION_DECLINED ||
        (resolution == CVOLM4_PaymentInfo::RESOLUTION_ERROR && !charged)) {
        ShowPaymentError();
    } else if (AmountDueCents().value_or(0) <= 0) {
        ShowResult();
        final = true;
    } else if (pulled) {
        // What the card paid and what is left, from the store's own ticket: the copy held before the sale shows
        // what was charged as still due.
        ShowSwipe();
    }
    SendPaymentEvent(PaymentEventCode::AmountChanged);
    m_dueResultShown = !final;
    return final;
}

void CPaymentDriver::ReadAcknowledgedTicket(bool pulled)
{
    // The ticket the store acknowledged with is read at once, as any ticket change, for the store need not send it
    // again: left with nothing to pay, its result is shown; left with money due (a decline, a partial approval), its
    // result is shown now and the rest begun from it, the result staying on the screens. The card just read was
    // charged and let go with the result, so the new begin asks the terminal for the next card. A result the
    // acknowledgement showed already is not shown twice.
    m_acknowledgedFigures.clear();
    m_dueResultFigures.clear();
    const bool shown = std::exchange(m_acknowledgedResultShown, false);
    const bool dueShown = std::exchange(m_dueResultShown, false);
    const bool givenUpShown = std::exchange(m_givenUpShown, false);
    if (!pulled || !m_currentTicket) {
        return;
    }
    CPaymentModule* module = GetModule();
    if (shown) {
        m_acknowledgedFigures = TicketFigures(*m_currentTicket);
    } else if (View().IsAmountDueReadable() && !NeedsPayment()) {
        m_acknowledgedFigures = TicketFigures(*m_currentTicket);
        m_ticketSequence = 0;
    } else if (!givenUpShown && IsResolvedPaymentForTicket() && IsPayable() && !IsAmountDueBooked() && module &&
               module->IsTicketReadyForPayment()) {
        if (!dueShown) {
            ShowDueResult();
        }
        m_dueResultFigures = TicketFigures(*m_currentTicket);
        m_ticketSequence = 0;
    }
}

void CPaymentDriver::ShowDueResult()
{
    PD_INFO("(%s) Payment result on TKT %s.%s shown from the store's acknowledgement; %d cents still due.", Name(),
            PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()), AmountDueCents().value_or(0));
    ShowSwipe();
    SendPaymentEvent(PaymentEventCode::AmountChanged);
}

bool CPaymentDriver::LostLinkWhileActive()
{
    if (!m_stallConnected) {
        PD_WARNING("(%s) Lost POS conn while active.", Name());
        switch (m_subState) {
        case PaymentSubState::PaymentStarted:
            PD_WARNING("(%s) Pos disconnect while payment is being requested. Cleaning up.", Name());
            CancelPayment();
            break;
        case PaymentSubState::WaitingForSwipe:
            PD_WARNING("(%s) Pos disconnect while waiting for swipe requested. Cleaning up.", Name());
            CancelPayment();
            break;
        case PaymentSubState::ClaimingTicket:
            PD_WARNING("(%s) Pos disconnect while claiming ticket. Cleaning up.", Name());
            SendErrorResolution();
            CancelPayment();
            break;
        default:
            break;
        }
        SetDriverState(PaymentDriverState::WaitingForPos);
        return true;
    }
    if (!m_processorOnline) {
        PD_WARNING("(%s) Lost processor conn while active.", Name());
        if (m_subState == PaymentSubState::PaymentProcessing) {
            // The sale may still be approved: the customer hears the processor's verdict once it is back.
            m_customerAwaitsVerdict = true;
        } else {
            if (m_currentTicket) {
                ShowPaymentNotConnected();
            }
            SendPaymentEvent(PaymentEventCode::PaymentError);
        }
        if (m_subState == PaymentSubState::ClaimingTicket) {
            PD_WARNING("(%s) Payment processor disconnect while claiming ticket. Cleaning up.", Name());
            SendErrorResolution();
            SetDriverState(PaymentDriverState::ResolvingStored);
        } else {
            SetDriverState(PaymentDriverState::ConnectingProcessor);
        }
        return true;
    }
    return false;
}

std::string CPaymentDriver::TicketFigures(const CVOLM4_Ticket& ticket)
{
    const CPaymentTicketView view(&ticket, nullptr, nullptr);
    std::string figures = ticket.GetId() + "|" + ticket.GetState() + "|" + view.CurrentSubticketId() + "|" +
                          ticket.GetAmountDue() + "|" + ticket.GetAmountAuthSubTicketZero() + "|" + ticket.GetTotal() +
                          "|" + ticket.GetTax();
    for (const CVOLM4_Subticket* subticket : ticket.GetSubTicketList()) {
        figures += "|" + subticket->GetId() + ":" + subticket->GetAmountDue() + ":" + subticket->GetAmountAuth() + ":" +
                   subticket->GetTotal() + ":" + subticket->GetTax();
    }
    return figures;
}

bool CPaymentDriver::RefreshTicket()
{
    CPaymentModule* module = GetModule();
    if (!module) {
        return false;
    }
    const int32_t sequence = module->GetTicketSequence();
    m_ticketRepeatsAcknowledged = false;
    if (sequence == m_ticketSequence) {
        return false;
    }
    // A read the driver asked for is made whatever the ticket says.
    const bool asked = m_ticketSequence == 0;
    m_ticketSequence = sequence;
    std::unique_ptr<CVOLM4_Ticket> ticket = module->GetTicket();
    // A re-read forced on the way back to Active must not trade the store's acknowledged ticket for the module's
    // older copy of it: that copy still shows the paid amount due, which would be charged again.
    const bool older =
        sequence == m_pulledTicketSequence && ticket && m_currentTicket && ticket->GetId() == m_currentTicket->GetId();
    const bool asAcknowledged =
        ticket && !m_acknowledgedFigures.empty() && TicketFigures(*ticket) == m_acknowledgedFigures;
    m_ticketRepeatsAcknowledged = !older && asAcknowledged && !asked;
    if (!older) {
        m_currentTicket = std::move(ticket);
        m_pulledTicketSequence = -1;
        if (!asAcknowledged) {
            m_acknowledgedFigures.clear();
        }
        // Charges booked on a ticket that has left the stall say nothing about the next one.
        const std::string id = TicketId();
        std::erase_if(m_bookedCharges, [&](const BookedCharge& charge) { return charge.ticket != id; });
    }
    return true;
}

void CPaymentDriver::TickPaymentIdle(bool ticketChanged)
{
    if (!m_acceptingPayments) {
        return;
    }
    CPaymentModule* module = GetModule();
    if (HasQueuedVoidForTicket()) {
        PD_INFO("(%s) Starting void for current ticket.", Name());
        StartVoidForTicket();
        SetPaymentState(PaymentSubState::VoidStarting);
    } else if (m_voidQueue.empty() || (module && module->HasOpenTicket())) {
        // A changed ticket is looked at first: a tip begun in this tick would be canceled by the change and
        // begun again on the next, for ever.
        if (m_currentTicket && HasTipProposal() && !ticketChanged) {
            if (!module || !module->IsTicketReadyForPayment()) {
                // The processor would wait for a ticket that cannot be claimed, cancel, and begin again.
                PD_WARNING("(%s) Tip proposal dropped: ticket %s is not ready for payment.", Name(),
                           PD_TEXT(TicketId()));
                m_tipProposals.erase(SelectedSubticketKey());
                return;
            }
            PD_INFO("(%s) Begin tip on ticket (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
                    PD_TEXT(CurrentSubticketId()));
            m_paymentProposals.clear();
            BeginTipPayment();
            SetPaymentState(PaymentSubState::PaymentStarted);
        }
    } else {
        PD_INFO("(%s) Starting background void.", Name());
        StartBackgroundVoid();
        SetPaymentState(PaymentSubState::VoidStarting);
    }
}

void CPaymentDriver::TickWaitingForSwipe()
{
    CPaymentModule* module = GetModule();
    if (module && module->IsTicketReadyForPayment()) {
        if (HasTipProposal() && !IsBegunForTipProposal()) {
            EndPaymentForTip();
            return;
        }
        if (HasTipProposal()) {
            PD_INFO("(%s) Tip request received, claim TKT %s.%s", Name(), PD_TEXT(TicketId()),
                    PD_TEXT(SelectedSubticketKey()));
            m_paymentType = 1;
        } else if (HasPaymentProposal()) {
            PD_INFO("(%s) Mobile swipe received, claim TKT %s.%s", Name(), PD_TEXT(TicketId()),
                    PD_TEXT(SelectedSubticketKey()));
            m_paymentType = 0;
        } else {
            return;
        }
        LockTicket();
        m_isMobilePayment = true;
        ReportPaymentAttempt(TicketId(), CurrentSubticketId(), true);
        SendPaymentSwipe(true, true);
        m_claimAttempts = 0;
        SendClaim();
        SendPaymentEvent(PaymentEventCode::MobileSwipe);
        ShowProcessing();
        SetPaymentState(PaymentSubState::ClaimingTicket);
        return;
    }
    if (m_acceptingPayments) {
        PD_INFO("(%s) Active module no longer accepting payment for current ticket, cancel payment.", Name());
        CancelPayment();
        SetDriverState(PaymentDriverState::WaitingForCleanup);
        SetPaymentState(PaymentSubState::Idle);
    }
}

bool CPaymentDriver::IsBegunForTipProposal() const
{
    const TipProposal* proposal = GetTipProposal(SelectedSubticketKey());
    return proposal && m_begunTipCents == proposal->amountCents;
}

void CPaymentDriver::EndPaymentForTip()
{
    // The processor charges what the payment was begun for: the ticket's amount due, run as a tip, would be taken
    // whole and booked as a tip. The tip is begun for its own amount once the processor has ended this payment.
    PD_INFO("(%s) Tip proposal on TKT %s.%s while a payment waits for a card; the payment is ended and the tip begun "
            "for its own amount.",
            Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    CancelPayment();
    m_ticketPaymentEndedForTip = true;
    SetPaymentState(PaymentSubState::Idle);
    SetDriverState(PaymentDriverState::WaitingForCleanup);
}

void CPaymentDriver::ResumeTicketPaymentAfterTip()
{
    if (!m_ticketPaymentEndedForTip || m_subState != PaymentSubState::Idle || HasTipProposal()) {
        return;
    }
    // The tip is paid or given up: the ticket still owes what its payment was begun for.
    m_ticketPaymentEndedForTip = false;
    m_ticketSequence = 0;
}

void CPaymentDriver::TickClaimingTicket()
{
    // The last claim, like every other, gets its full time-out before the claim is given up.
    if (!m_claimTimer.IsExpired()) {
        return;
    }
    if (m_claimAttempts < m_maxClaimAttempts) {
        SendClaim();
        return;
    }
    if (m_isMobilePayment) {
        PD_WARNING("(%s) Max ticket claims. Sending mobile error resolution", Name());
        CancelPayment();
        ReportPaymentRunningEnded();
        SendErrorResolution();
        SetPaymentState(PaymentSubState::Resolving);
        return;
    }
    PD_INFO("(%s) Max ticket claims. Restart payment", Name());
    CancelPayment();
    ReportPaymentRunningEnded();
    // The claim is given up: a later idle processor must not settle it with an error resolution.
    m_claimRecord.reset();
    UnlockTicket();
    RestartCardPayment();
}

void CPaymentDriver::TickWaitingForTip()
{
    // Nobody may answer the tip offer (no tip screen): the card that was read is then paid without a tip.
    if (!m_waitTimer.IsExpired()) {
        return;
    }
    PD_WARNING("(%s) No tip chosen within %d s; paying without a tip.", Name(), static_cast<int>(kTipAnswerSeconds));
    std::unique_ptr<CPaymentInfo> record =
        m_processorRecord ? m_processorRecord->Clone() : std::make_unique<CPaymentInfo>();
    record->SetTipAmount(0);
    OnSwipeAccepted(std::move(record));
}

void CPaymentDriver::TickResolving()
{
    if (m_resendTimer.IsExpired()) {
        SendResolution();
    }
}

// ---- ticket changes --------------------------------------------------------------------------------

void CPaymentDriver::OnTicketChanged()
{
    switch (m_subState) {
    case PaymentSubState::Idle:
        OnIdleTicketChange();
        break;
    case PaymentSubState::PaymentStarted:
        if (RepeatsTicketBegunFrom()) {
            break;
        }
        PD_INFO("(%s) Ticket changed. Restarting payment.", Name());
        CancelPayment();
        AwaitEndOfRestartedPayment();
        break;
    case PaymentSubState::WaitingForSwipe:
    case PaymentSubState::WaitingForTip:
        if (RepeatsTicketBegunFrom()) {
            break;
        }
        // The tip offer ends like the swipe: a ticket canceled meanwhile must not hold the processor.
        PD_INFO("(%s) Ticket changed. Restarting payment.", Name());
        RequestEndPayment();
        AwaitEndOfRestartedPayment();
        break;
    case PaymentSubState::ClaimingTicket:
        PD_ERROR("(%s) Ticket changed while claiming. Payment processing is out of sync.", Name());
        m_ticketChangeUnread = true;
        break;
    case PaymentSubState::PaymentProcessing:
        PD_ERROR("(%s) Ticket changed while payment processing. Payment processing is out of sync.", Name());
        m_ticketChangeUnread = true;
        break;
    case PaymentSubState::Resolving:
        PD_ERROR("(%s) Ticket changed while resolving with POS. Payment processing is out of sync.", Name());
        m_ticketChangeUnread = true;
        break;
    default:
        break;
    }
}

bool CPaymentDriver::RepeatsTicketBegunFrom() const
{
    // The store's ticket again as it acknowledged the last payment with it, the payment begun from it still waiting
    // for its card: begun again, it would only ask the terminal for the same card twice.
    if (m_begunFromAcknowledged.empty() || !m_currentTicket ||
        TicketFigures(*m_currentTicket) != m_begunFromAcknowledged) {
        return false;
    }
    PD_DEBUG(
        "(%s) The store's ticket %s.%s again as the payment waiting for a card was begun from it; the payment goes "
        "on.",
        Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    return true;
}

void CPaymentDriver::AwaitEndOfRestartedPayment()
{
    // The processor answers the old start (and its card) before the end: taken in a new start, they would run
    // it out of step. The next start waits for the end's answer; the ticket is read again then.
    m_ticketSequence = 0;
    SetPaymentState(PaymentSubState::Idle);
    SetDriverState(PaymentDriverState::WaitingForCleanup);
}

void CPaymentDriver::OnIdleTicketChange()
{
    // The ticket is looked at afresh: a payment a tip ended is begun again from it, or not.
    m_ticketPaymentEndedForTip = false;
    CPaymentModule* module = GetModule();
    if (module && module->IsTicketReadyForPayment()) {
        ClearProposals();
        if (!View().IsAmountDueReadable()) {
            RefuseUnreadableAmount(View().AmountDueText());
        } else if (IsPayable() && IsAmountDueBooked()) {
            // An older copy of the ticket, from before the store booked the charge: it is not paid twice.
            PD_INFO("(%s) %d cents on ticket %s.%s already charged and booked; waiting for the store's ticket.", Name(),
                    *AmountDueCents(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
        } else if (IsPayable()) {
            PD_INFO("(%s) Begin payment on ticket (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
                    PD_TEXT(CurrentSubticketId()));
            // The store's ticket as it acknowledged the last payment, whose result the screens show.
            const bool repeats = !m_dueResultFigures.empty() && TicketFigures(*m_currentTicket) == m_dueResultFigures;
            const std::string begunFrom = repeats ? m_dueResultFigures : std::string();
            if (BeginCardPayment()) {
                m_beginRepeatsResult = repeats;
                SetPaymentState(PaymentSubState::PaymentStarted);
                m_begunFromAcknowledged = begunFrom;
            }
        } else {
            ShowNothingDue();
        }
        return;
    }
    if (m_currentTicket) {
        PD_INFO("(%s) Non-payment ticket change (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
                PD_TEXT(CurrentSubticketId()));
    } else {
        PD_INFO("(%s) No current ticket.", Name());
    }
    ClearPrompts();
    if (IsResolvedPaymentForTicket() && IsTicketRecalled()) {
        PD_DEBUG("(%s) Ticket recalled, forget previous payment.", Name());
        m_resolvedPayment.reset();
    }
    if (IsTicketRecalled()) {
        ForgetBookedCharges(TicketId());
    }
}

void CPaymentDriver::ShowNothingDue()
{
    PD_INFO("(%s) No payment needed on ticket (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
            PD_TEXT(CurrentSubticketId()));
    if (m_ticketRepeatsAcknowledged) {
        // The store's ticket again as it acknowledged the payment with it: its result is on the screens already.
        PD_DEBUG("(%s) Result on TKT %s.%s shown from the payment's acknowledgement already.", Name(),
                 PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
        return;
    }
    ShowResult();
    SendPaymentEvent(PaymentEventCode::AmountChanged);
}

void CPaymentDriver::RefuseUnreadableAmount(const std::string& dueText)
{
    PD_ERROR("(%s) Amount due \"%s\" on ticket %s.%s cannot be read; the customer pays at the window.", Name(),
             PD_TEXT(dueText), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    ShowPaymentError();
    SendPaymentEvent(PaymentEventCode::PaymentError);
}

// ---- payments and tips -----------------------------------------------------------------------------

bool CPaymentDriver::BeginCardPayment()
{
    const std::optional<int32_t> due = AmountDueCents();
    if (!due) {
        RefuseUnreadableAmount(View().AmountDueText());
        SetPaymentState(PaymentSubState::Idle);
        return false;
    }
    PD_TRACE("(%s) Begin Auto-Tender TKT: %s.%s DUE: %d.", Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()),
             *due);
    m_begunTipCents.reset();
    m_beginRepeatsResult = false;
    m_requests.RequestBeginPayment(TicketId(), CurrentSubticketId(), *due, CPaymentInfo::TICKET_TENDER);
    return true;
}

void CPaymentDriver::BeginTipPayment()
{
    const TipProposal* proposal = GetTipProposal(SelectedSubticketKey());
    const int32_t amount = proposal ? proposal->amountCents : 0;
    PD_TRACE("(%s) Begin Auto-Tender TKT: %s.%s TIP: %d.", Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()),
             amount);
    m_begunTipCents = amount;
    m_beginRepeatsResult = false;
    m_requests.RequestBeginPayment(TicketId(), CurrentSubticketId(), amount, CPaymentInfo::TIP);
}

void CPaymentDriver::SendClaim()
{
    PD_TRACE("(%s) Sending Ticket claim %s.%s to POS.", Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    SendTicketClaim(TicketId(), CurrentSubticketId());
    ++m_claimAttempts;
    m_claimTimer.Restart();
}

void CPaymentDriver::CancelPayment()
{
    PD_TRACE("(%s) Payment Cancel.", Name());
    RequestEndPayment();
}

void CPaymentDriver::SendErrorResolution()
{
    std::unique_ptr<CVOLM4_PaymentInfo> resolution;
    if (m_claimRecord) {
        resolution = m_claimRecord->Clone();
    } else {
        // Never without a claim in the flows; the ticket on the stall stands in for it.
        resolution = std::make_unique<CVOLM4_PaymentInfo>();
        resolution->SetLane(StringFormat("%d", m_stallNumber));
        resolution->SetTicket(TicketId());
        resolution->SetSubticket(CurrentSubticketId());
        resolution->SetPaymentType(m_paymentType);
    }
    resolution->SetResolution(CVOLM4_PaymentInfo::RESOLUTION_ERROR);
    resolution->SetAmountPaid(0);
    StorePaymentResolution(std::move(resolution));
    SendResolution();
}

void CPaymentDriver::RestartCardPayment()
{
    ShowPaymentError();
    m_suppressSwipePrompt = true;
    if (BeginCardPayment()) {
        SetPaymentState(PaymentSubState::PaymentStarted);
    }
}

void CPaymentDriver::FailMobileClaim()
{
    CancelPayment();
    ReportPaymentRunningEnded();
    SendErrorResolution();
    SetPaymentState(PaymentSubState::Resolving);
}

void CPaymentDriver::OnTipAdded(std::unique_ptr<CAppBusPacket> packet)
{
    // Only the tip offer waits for a tip; one arriving at any other time is not a processor answer.
    if (m_state != PaymentDriverState::Active || m_subState != PaymentSubState::WaitingForTip) {
        PD_WARNING("(%s) Tip received while no tip is offered, dropped.", Name());
        return;
    }
    const std::optional<int32_t> tip = m_prompts.ReadTipAdded(*packet);
    if (!tip) {
        return;
    }
    std::unique_ptr<CPaymentInfo> record =
        m_processorRecord ? m_processorRecord->Clone() : std::make_unique<CPaymentInfo>();
    record->SetTipAmount(*tip);
    // The processor would refuse it, after the screen and the store had shown it.
    if (!record->GetChargeAmount()) {
        PD_ERROR("(%s) Tip of %d cents on %s cents is not a chargeable amount; dropped.", Name(), *tip,
                 PD_TEXT(record->GetAmountRequested()));
        return;
    }
    OnSwipeAccepted(std::move(record));
}

void CPaymentDriver::OnSwipeAccepted(std::unique_ptr<CPaymentInfo> record)
{
    const int32_t due = record->GetAmountWithTip();
    m_processorRecord = std::move(record);
    UnlockTicket();
    if (m_currentTicket) {
        m_currentTicket->SetAmountDue(FormatCents(due));
    }
    ClaimTicket();
}

void CPaymentDriver::ClaimTicket()
{
    PD_INFO("(%s) Swipe received, claim TKT %s.%s.", Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    LockTicket();
    m_isMobilePayment = false;
    m_paymentType = 0;
    ReportPaymentAttempt(TicketId(), CurrentSubticketId(), true);
    SendPaymentSwipe(true, false);
    m_claimAttempts = 0;
    SendClaim();
    SendPaymentEvent(PaymentEventCode::CardSwipe);
    ShowProcessing();
    SetPaymentState(PaymentSubState::ClaimingTicket);
}

std::unique_ptr<CAppBusPacket> CPaymentDriver::OfferTip() { return IsTippingEnabled() ? BuildTipEvent() : nullptr; }

// ---- store packets in Active -----------------------------------------------------------------------

void CPaymentDriver::HandleActivePosPacket(std::unique_ptr<CAppBusPacket> packet)
{
    switch (m_subState) {
    case PaymentSubState::ClaimingTicket:
        if (packet->Matches("POST", "/retail/TicketClaim")) {
            OnClaimAnswer(*packet);
            return;
        }
        break;
    case PaymentSubState::Resolving:
        // A stale or repeated acknowledgement leaves the result held and its ticket locked: the store has not
        // taken it yet.
        if (packet->Matches("POST", "/retail/PaymentResolved")) {
            const CVOLM4_Ticket* held = m_currentTicket.get();
            if (AcknowledgePayment(*packet)) {
                // The acknowledgement brought the store's ticket in place of the one held.
                const bool pulled = m_currentTicket.get() != held;
                PD_INFO("(%s) Payment resolved with POS.", Name());
                UnlockTicket();
                LeaveResolving();
                ReadAcknowledgedTicket(pulled && m_subState == PaymentSubState::Idle);
            }
            return;
        }
        if (packet->Matches("POST", "/retail/VoidResolved")) {
            PD_INFO("(%s) Void resolved with POS.", Name());
            if (AcknowledgeVoid(*packet)) {
                m_ticketSequence = 0;
                LeaveResolving();
            }
            return;
        }
        break;
    case PaymentSubState::VoidRunning:
        if (packet->Matches("POST", "/retail/VoidResolved")) {
            PD_INFO("(%s) Void resolved with POS.", Name());
            // Only an acknowledgement of a held result ends the void; the running one still has to finish.
            if (AcknowledgeVoid(*packet)) {
                m_ticketSequence = 0;
                SetPaymentState(PaymentSubState::Idle);
            }
            return;
        }
        break;
    default:
        break;
    }
    LogUnexpectedPosPacket(*packet);
}

void CPaymentDriver::LeaveResolving()
{
    // A result the store has not acknowledged stays in Resolving, where it is resent.
    if (HasPaymentResolution()) {
        return;
    }
    if (HasVoidResolution()) {
        PD_ERROR("(%s) Resolved payment but there is still unresolved void.", Name());
        return;
    }
    SetPaymentState(PaymentSubState::Idle);
}

void CPaymentDriver::OnClaimAnswer(CAppBusPacket& packet)
{
    const CVOLM4_Ticket* ticket = packet.GetPayload<CVOLM4_Ticket>(Slot::First);
    const bool claimed = packet.GetSuccess() && ticket && ticket->GetId() == TicketId() &&
                         ticket->GetState() != "INACTIVE" && ticket->GetState() != "VOIDED";
    if (ClaimShowsNothingDue(ticket)) {
        PD_WARNING("(%s) Ticket claim answered with nothing due on TKT %s.%s; no payment runs.", Name(),
                   PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
        if (claimed || m_isMobilePayment) {
            // The error resolution releases a claim the store granted.
            FailMobileClaim();
            return;
        }
        CancelPayment();
        ReportPaymentRunningEnded();
        m_claimRecord.reset();
        UnlockTicket();
        // Held as the answer was judged: the store's copy may name no subticket, or another.
        m_currentTicket = ClaimedCopy(*ticket);
        // This card was not charged, as a granted claim's error resolution would record: an earlier card's charge,
        // told when it was made, is not shown again as this card's approval.
        m_resolvedPayment.reset();
        CPaymentModule* module = GetModule();
        m_pulledTicketSequence = module ? module->GetTicketSequence() : -1;
        // A change read while claiming is no newer than this answer: read again, it would only repeat the result.
        m_ticketChangeUnread = false;
        ShowResult();
        SendPaymentEvent(PaymentEventCode::AmountChanged);
        SetPaymentState(PaymentSubState::Idle);
        return;
    }
    if (claimed && m_paymentType == CPaymentInfo::TICKET_TENDER && !ClaimedDueCents(*ticket)) {
        // The claimed ticket is the one charged; the claim the store granted is released unpaid.
        RefuseUnreadableAmount(CPaymentTicketView(ClaimedCopy(*ticket).get(), nullptr, nullptr).AmountDueText());
        FailMobileClaim();
        return;
    }
    if (claimed) {
        PD_INFO("(%s) Ticket claim success, processing payment.", Name());
        ChargeClaimedDue(*ticket);
        KeepClaimedPaid(*ticket);
        if (!m_isMobilePayment) {
            PD_INFO("(%s) Starting auto-tender payment.", Name());
            m_requests.RequestRunPaymentAuto(m_processorRecord.get());
        } else if (m_paymentType == 1) {
            PD_INFO("(%s) Starting manual ticket tender payment.", Name());
            const TipProposal* proposal = GetTipProposal(SelectedSubticketKey());
            m_requests.RequestRunPaymentManualTip(m_processorRecord.get(), proposal ? proposal->text : std::string());
        } else {
            PD_INFO("(%s) Starting manual ticket tender payment.", Name());
            const std::string* proposal = GetPaymentProposal(SelectedSubticketKey());
            m_requests.RequestRunPaymentManual(m_processorRecord.get(), proposal ? *proposal : std::string());
        }
        SetPaymentState(PaymentSubState::PaymentProcessing);
        return;
    }
    if (m_isMobilePayment) {
        PD_WARNING("(%s) Ticket claim failure, sending mobile error resolution", Name());
        FailMobileClaim();
        return;
    }
    PD_WARNING("(%s) Ticket claim failure, restarting payment.", Name());
    CancelPayment();
    ReportPaymentRunningEnded();
    m_claimRecord.reset();
    UnlockTicket();
    RestartCardPayment();
}

// ---- processor answers in Active -------------------------------------------------------------------

void CPaymentDriver::HandleProcessorRecord(std::unique_ptr<CPaymentInfo> record)
{
    switch (m_subState) {
    case PaymentSubState::Idle:
    case PaymentSubState::Resolving:
        if (!LogEndAnswer(*record)) {
            LogUnexpectedProcessorRecord(*record);
        }
        break;
    case PaymentSubState::PaymentStarted:
        OnBeginPaymentAnswer(std::move(record));
        break;
    case PaymentSubState::WaitingForSwipe:
        OnSwipeAnswer(std::move(record));
        break;
    case PaymentSubState::WaitingForTip:
        OnTipAnswer(std::move(record));
        break;
    case PaymentSubState::ClaimingTicket:
        OnClaimingAnswer(std::move(record));
        break;
    case PaymentSubState::PaymentProcessing:
        OnPaymentResult(std::move(record));
        break;
    case PaymentSubState::VoidStarting:
        OnVoidStartAnswer(std::move(record));
        break;
    case PaymentSubState::VoidRunning:
        OnVoidRunAnswer(std::move(record));
        break;
    }
}

bool CPaymentDriver::LogEndAnswer(const CPaymentInfo& record)
{
    const char* what = nullptr;
    const std::string operation = record.GetOperation();
    if (operation == "END_PAYMENT") {
        what = "payment";
    } else if (operation == "END_VOID") {
        what = "void";
    } else if (operation == "END_CARD_READ") {
        what = "card read";
    } else {
        return false;
    }
    if (IsSuccess(record)) {
        PD_INFO("(%s) End %s response success.", Name(), what);
    } else {
        PD_ERROR("(%s) End %s response failure.", Name(), what);
    }
    return true;
}

void CPaymentDriver::LogUnexpectedProcessorRecord(const CPaymentInfo& record, bool fullStop)
{
    if (fullStop) {
        PD_ERROR("(%s) Unexpected processor packet %s.", Name(), PD_TEXT(record.GetOperation()));
    } else {
        PD_ERROR("(%s) Unexpected processor packet %s", Name(), PD_TEXT(record.GetOperation()));
    }
}

void CPaymentDriver::OnBeginPaymentAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (record->GetOperation() != "BEGIN_PAYMENT") {
        if (record->GetOperation() != "END_PAYMENT" || !LogEndAnswer(*record)) {
            LogUnexpectedProcessorRecord(*record);
        }
        return;
    }
    const bool repeatsResult = std::exchange(m_beginRepeatsResult, false);
    if (!IsSuccess(*record)) {
        PD_ERROR("(%s) Unable to start payment.", Name());
        if (HasTipProposal()) {
            // Held, the refused tip would be begun again on the next step, and refused again, without end.
            PD_WARNING("(%s) Tip proposal on TKT %s.%s dropped: the processor refused to start it.", Name(),
                       PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
            m_tipProposals.erase(SelectedSubticketKey());
        }
        m_suppressSwipePrompt = false;
        if (m_currentTicket) {
            ShowPaymentNotConnected();
        }
        SendPaymentEvent(PaymentEventCode::PaymentError);
        SetPaymentState(PaymentSubState::Idle);
        return;
    }
    PD_INFO("(%s) Payment started, waiting for swipe (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
            PD_TEXT(record->GetSubticketNumber()));
    m_processorRecord = std::move(record);
    if (repeatsResult) {
        // Sent again, the result's prompt would show twice, and its event would take the payment screen off the
        // result the customer is reading.
        m_suppressSwipePrompt = false;
        PD_DEBUG("(%s) The screens show the result on TKT %s.%s from its acknowledgement already.", Name(),
                 PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    } else {
        if (m_suppressSwipePrompt) {
            m_suppressSwipePrompt = false;
        } else {
            ShowSwipe();
        }
        SendPaymentEvent(PaymentEventCode::AmountChanged);
    }
    SetPaymentState(PaymentSubState::WaitingForSwipe);
}

void CPaymentDriver::FailSwipe()
{
    PD_ERROR("(%s) Error in SvcCardSwipe", Name());
    // The processor still holds the payment it began.
    CancelPayment();
    ShowPaymentNotConnected();
    SendPaymentEvent(PaymentEventCode::PaymentError);
    SetPaymentState(PaymentSubState::Idle);
}

void CPaymentDriver::OnSwipeAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (record->GetOperation() == "ERROR") {
        FailSwipe();
        return;
    }
    if (record->GetOperation() != "PAYMENT_SWIPE") {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    if (IsSuccess(*record)) {
        m_processorRecord = std::move(record);
        if (std::unique_ptr<CAppBusPacket> offer = OfferTip()) {
            PD_DEBUG("(%s) Tip offered TKT %s.%s.", Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
            SendUIPacket(std::move(offer));
            SetPaymentState(PaymentSubState::WaitingForTip);
        } else {
            ClaimTicket();
        }
        return;
    }
    PD_INFO("(%s) Bad swipe received TKT %s.%s.", Name(), PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()));
    ReportPaymentAttempt(TicketId(), CurrentSubticketId(), false);
    SendPaymentSwipe(false, false);
    CancelPayment();
    SendPaymentEvent(PaymentEventCode::BadSwipe);
    ShowBadSwipe();
    m_suppressSwipePrompt = true;
    if (BeginCardPayment()) {
        SetPaymentState(PaymentSubState::PaymentStarted);
    }
}

void CPaymentDriver::OnTipAnswer(std::unique_ptr<CPaymentInfo> record)
{
    // While the tip is offered only the customer's tip moves the payment on; the processor can only end it.
    if (record->GetOperation() == "ERROR") {
        FailSwipe();
        return;
    }
    LogUnexpectedProcessorRecord(*record);
}

void CPaymentDriver::OnClaimingAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (record->GetOperation() != "ERROR") {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    PD_ERROR("(%s) Error in PosTktClaim", Name());
    ShowPaymentNotConnected();
    SendPaymentEvent(PaymentEventCode::PaymentError);
    SendErrorResolution();
    SetPaymentState(PaymentSubState::Resolving);
}

void CPaymentDriver::OnPaymentResult(std::unique_ptr<CPaymentInfo> record)
{
    const std::string operation = record->GetOperation();
    if (operation != "RUN_PAYMENT_AUTO" && operation != "RUN_PAYMENT_MANUAL") {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    m_processorRecord = std::move(record);
    StorePaymentResolution(MakePaymentResolution(*m_processorRecord));
    ReportCompletedOnce(*m_paymentResolution, false);
    LogPaymentFinished(*m_processorRecord, *m_paymentResolution);
    TellCustomerVerdict(m_paymentResolution.get());
    EndOnceKept(HeldEnd::Payment);
    SendResolution();
    SetPaymentState(PaymentSubState::Resolving);
}

void CPaymentDriver::LogPaymentFinished(const CPaymentInfo& record, const CVOLM4_PaymentInfo& resolution)
{
    PD_INFO("(%s) %s Payment finished TKT: %s.%s, RESULT: %d, DUE: %d, PAID: %d, REMAIN: %d, EPS: %s.", Name(),
            record.GetOperation() == "RUN_PAYMENT_AUTO" ? "Auto tender" : "Manual", PD_TEXT(resolution.GetTicket()),
            PD_TEXT(resolution.GetSubticket()), resolution.GetResolution(), resolution.GetOriginalAmountDue(),
            resolution.GetAmountPaid(), resolution.GetAmountRemaining(), PD_TEXT(resolution.GetEpsNumber()));
}

std::string CPaymentDriver::PaymentReportKey(const CVOLM4_PaymentInfo& resolution)
{
    // Engines number again after a restart: the number alone does not name the result.
    return StringFormat("%s|%s|%s|%s|%d|%d", resolution.GetTicket().c_str(), resolution.GetSubticket().c_str(),
                        resolution.GetEpsNumber().c_str(), resolution.GetAuthNumber().c_str(),
                        resolution.GetResolution(), resolution.GetAmountPaid());
}

void CPaymentDriver::ReportCompletedOnce(const CVOLM4_PaymentInfo& resolution, bool found)
{
    const std::string key = PaymentReportKey(resolution);
    if (key == m_reportedPayment) {
        PD_DEBUG("(%s) Payment TKT: %s.%s, EPS: %s reported already.", Name(), PD_TEXT(resolution.GetTicket()),
                 PD_TEXT(resolution.GetSubticket()), PD_TEXT(resolution.GetEpsNumber()));
        return;
    }
    m_reportedPayment = key;
    if (found) {
        ReportFoundPaymentCompleted(resolution);
    } else {
        ReportPaymentCompleted(resolution);
    }
}

void CPaymentDriver::LogVoidFinished(const CVOLM4_VoidInfo& resolution)
{
    PD_INFO("(%s) Finished Void RESULT: %d, TKT %s.%s, EPS: %s.", Name(), resolution.GetResolved(),
            PD_TEXT(resolution.GetTicket()), PD_TEXT(resolution.GetSubticket()), PD_TEXT(resolution.GetEpsNumber()));
}

std::unique_ptr<CVOLM4_PaymentInfo> CPaymentDriver::MakePaymentResolution(const CPaymentInfo& record) const
{
    auto resolution = std::make_unique<CVOLM4_PaymentInfo>();
    const std::string state = record.GetTransactionState();
    int32_t code = CVOLM4_PaymentInfo::RESOLUTION_NONE;
    if (state == "FULL_AUTH") {
        code = CVOLM4_PaymentInfo::RESOLUTION_FULL_AUTH;
    } else if (state == "PARTIAL_AUTH") {
        code = CVOLM4_PaymentInfo::RESOLUTION_PARTIAL_AUTH;
    } else if (state == "DECLINE") {
        code = CVOLM4_PaymentInfo::RESOLUTION_DECLINED;
    } else if (state == "ERROR") {
        code = CVOLM4_PaymentInfo::RESOLUTION_ERROR;
    }
    if (!IsSuccess(record)) {
        // The processor did not run the sale (an amount it will not charge, a state it cannot run it in): nothing
        // was charged, and the store and the customer are told of an error, not of a result of no kind.
        PD_WARNING("(%s) The processor refused the payment on TKT %s.%s; sent to the store as an error.", Name(),
                   PD_TEXT(record.GetTicketNumber()), PD_TEXT(record.GetSubticketNumber()));
        code = CVOLM4_PaymentInfo::RESOLUTION_ERROR;
    }
    resolution->SetResolution(code);
    resolution->SetPaymentType(record.GetPaymentType() == 1 ? 1 : 0);
    const int32_t due = record.GetAmountWithTip();
    const int32_t paid = record.GetAmountAuthorized();
    resolution->SetOriginalAmountDue(due);
    resolution->SetAmountPaid(paid);
    // Both ends of the 32-bit range can meet here; the difference is taken whole and capped.
    resolution->SetAmountRemaining(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t { due } - paid, INT32_MIN, INT32_MAX)));
    resolution->SetTipAmount(record.GetTipAmount());
    resolution->SetCardType(record.GetCardType());
    resolution->SetCardNumber(record.GetCardNumber());
    resolution->SetAuthNumber(record.GetAuthNumber());
    resolution->SetCustomerReceipt(record.GetCustomerReceipt());
    resolution->SetStoreReceipt(record.GetStoreReceipt());
    resolution->SetCardHolder(record.GetCustomerName());
    resolution->SetCardBalance(record.GetBalanceSupported() ? FormatCents(record.GetBalance()) : std::string());
    resolution->SetTicket(record.GetTicketNumber());
    resolution->SetSubticket(record.GetSubticketNumber());
    resolution->SetLane(StringFormat("%d", m_stallNumber));
    resolution->SetEpsNumber(record.GetSequenceNumber());
    resolution->SetMobileCode(StringFormat("%d", m_mobileCode));
    return resolution;
}

std::unique_ptr<CVOLM4_VoidInfo> CPaymentDriver::MakeVoidResolution(const CPaymentInfo& record) const
{
    auto resolution = std::make_unique<CVOLM4_VoidInfo>();
    const std::string state = record.GetTransactionState();
    int32_t code = CVOLM4_VoidInfo::RESOLVED_NONE;
    if (state == "SUCCESS") {
        code = CVOLM4_VoidInfo::RESOLVED_SUCCESS;
    } else if (state == "DECLINE") {
        code = CVOLM4_VoidInfo::RESOLVED_DECLINED;
    } else if (state == "ERROR") {
        code = CVOLM4_VoidInfo::RESOLVED_ERROR;
    }
    resolution->SetResolved(code);
    resolution->SetVoidType(record.GetPaymentType() == 1 ? 1 : 0);
    resolution->SetVoidAmount(record.GetAmountVoided());
    resolution->SetCustomerReceipt(record.GetCustomerReceipt());
    resolution->SetStoreReceipt(record.GetStoreReceipt());
    resolution->SetTicket(record.GetTicketNumber());
    resolution->SetSubticket(record.GetSubticketNumber());
    resolution->SetEpsNumber(record.GetSequenceNumber());
    return resolution;
}

// ---- voids -----------------------------------------------------------------------------------------

void CPaymentDriver::OnVoidRequest(std::unique_ptr<CAppBusPacket> packet)
{
    std::unique_ptr<CVOLM4_VoidInfo> request = packet->TakePayload<CVOLM4_VoidInfo>(Slot::First);
    if (!request) {
        PD_ERROR("(%s) Void request without its void record, dropped.", Name());
        return;
    }
    if (AnswerSettledVoid(*request)) {
        return;
    }
    const char* refusal = nullptr;
    switch (m_state) {
    case PaymentDriverState::WaitingForPos:
        refusal = "(%s) Void requested while waiting for POS.";
        break;
    case PaymentDriverState::ResolvingStored:
        refusal = "(%s) Void requested while resolving with POS.";
        break;
    case PaymentDriverState::ConnectingProcessor:
        refusal = "(%s) Void requested while connecting processor.";
        break;
    case PaymentDriverState::QueryingProcessor:
        refusal = "(%s) Void requested while querying processor status.";
        break;
    case PaymentDriverState::WaitingForBusyProcessor:
        refusal = "(%s) Void requested while Waiting for busy processor.";
        break;
    case PaymentDriverState::ResolvingFromProcessor:
        refusal = "(%s) Void requested while resolving with POS (from processor).";
        break;
    case PaymentDriverState::WaitingForCleanup:
        refusal = "(%s) Void requested while Waiting for processor cleanup.";
        break;
    case PaymentDriverState::Active:
        refusal = ActiveVoidRefusal(*request);
        break;
    }
    if (refusal) {
        PD_WARNING(refusal, Name());
        SendVoidRefusal(std::move(request));
        return;
    }
    if (IsVoidQueued(request->GetEpsNumber())) {
        // One sale is voided once; the queued request's result answers this one too.
        PD_WARNING("(%s) Void request for EPS %s is already queued, dropped.", Name(),
                   PD_TEXT(request->GetEpsNumber()));
        return;
    }
    PD_DEBUG("(%s) Void request (Idle).", Name());
    QueueVoid(std::move(request));
}

const char* CPaymentDriver::ActiveVoidRefusal(const CVOLM4_VoidInfo& request) const
{
    switch (m_subState) {
    case PaymentSubState::Idle: {
        CPaymentModule* module = GetModule();
        const bool busy = request.GetTicket() != TicketId() && module && module->HasOpenTicket();
        return busy ? "(%s) Void request while busy (Idle)." : nullptr;
    }
    case PaymentSubState::PaymentStarted:
        return "(%s) Void request (payment started).";
    case PaymentSubState::WaitingForSwipe:
    case PaymentSubState::ClaimingTicket:
        return "(%s) Void request (swipe).";
    case PaymentSubState::WaitingForTip:
        return "(%s) Void request (tip).";
    case PaymentSubState::PaymentProcessing:
        return "(%s) Void request (payment processing).";
    case PaymentSubState::VoidStarting:
        return "(%s) Void request (void starting).";
    case PaymentSubState::VoidRunning:
        return "(%s) Void request (void running).";
    case PaymentSubState::Resolving:
        return "(%s) Void requested while resolving with POS.";
    }
    return nullptr;
}

void CPaymentDriver::StartVoidForTicket()
{
    const std::string ticket = TicketId();
    const auto found = std::find_if(m_voidQueue.begin(), m_voidQueue.end(),
                                    [&](const CVOLM4_VoidInfo& queued) { return queued.GetTicket() == ticket; });
    if (found != m_voidQueue.end()) {
        StartQueuedVoid(found->Clone());
    }
}

void CPaymentDriver::StartBackgroundVoid()
{
    if (!m_voidQueue.empty()) {
        StartQueuedVoid(m_voidQueue.front().Clone());
    }
}

void CPaymentDriver::StartQueuedVoid(std::unique_ptr<CVOLM4_VoidInfo> voidInfo)
{
    PD_INFO("(%s) Void processing TKT %s.%s EPS: %s.", Name(), PD_TEXT(voidInfo->GetTicket()),
            PD_TEXT(voidInfo->GetSubticket()), PD_TEXT(voidInfo->GetEpsNumber()));
    m_currentVoid = std::move(voidInfo);
    // Before the processor has it: a stop from now on still settles the result under the store's request.
    m_files.WriteVoidRequestFile(*m_currentVoid);
    m_requests.RequestBeginVoid(m_currentVoid->GetTicket(), m_currentVoid->GetSubticket(),
                                m_currentVoid->GetEpsNumber(), m_currentVoid->GetVoidAmountAuthorized(),
                                m_currentVoid->GetVoidType());
}

void CPaymentDriver::OnVoidStartAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (record->GetOperation() != "BEGIN_VOID") {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    PD_INFO("(%s) Void started.", Name());
    m_processorRecord = std::move(record);
    m_requests.RequestRunVoid(m_processorRecord.get());
    SetPaymentState(PaymentSubState::VoidRunning);
}

void CPaymentDriver::OnVoidRunAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (record->GetOperation() != "RUN_VOID") {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    ResolveFinishedVoid(std::move(record));
    SendResolution();
    SetPaymentState(PaymentSubState::Resolving);
}

void CPaymentDriver::ResolveFinishedVoid(std::unique_ptr<CPaymentInfo> record)
{
    m_processorRecord = std::move(record);
    StoreVoidResolution(MakeVoidResolution(*m_processorRecord));
    LogVoidFinished(*m_voidResolution);
    // The void is done: it must not run again from the queue.
    RemoveFinishedVoid(m_voidResolution->GetEpsNumber());
    EndOnceKept(HeldEnd::Void);
}

void CPaymentDriver::RemoveFinishedVoid(const std::string& resultEps)
{
    // The processor may answer with its own sequence number: the request that was started is the one done.
    if (m_currentVoid && IsVoidQueued(m_currentVoid->GetEpsNumber())) {
        RemoveQueuedVoid(m_currentVoid->GetEpsNumber());
        return;
    }
    RemoveQueuedVoid(resultEps);
}

bool CPaymentDriver::IsVoidQueued(const std::string& epsNumber) const
{
    return std::any_of(m_voidQueue.begin(), m_voidQueue.end(),
                       [&](const CVOLM4_VoidInfo& queued) { return queued.GetEpsNumber() == epsNumber; });
}

bool CPaymentDriver::ClaimShowsNothingDue(const CVOLM4_Ticket* ticket) const
{
    if (!ticket || ticket->GetId() != TicketId()) {
        return false;
    }
    const std::optional<int32_t> due = ClaimedDueCents(*ticket);
    return due && *due <= 0;
}

std::unique_ptr<CVOLM4_Ticket> CPaymentDriver::ClaimedCopy(const CVOLM4_Ticket& ticket) const
{
    std::unique_ptr<CVOLM4_Ticket> claimed = ticket.Clone();
    claimed->SetSelectedSubticketID(CurrentSubticketId());
    return claimed;
}

std::optional<int32_t> CPaymentDriver::ClaimedDueCents(const CVOLM4_Ticket& ticket) const
{
    return CPaymentTicketView(ClaimedCopy(ticket).get(), nullptr, nullptr).AmountDueCents();
}

void CPaymentDriver::ChargeClaimedDue(const CVOLM4_Ticket& ticket)
{
    // The claimed ticket is the one charged: a coupon or an added item since the payment began changes what is
    // owed, and the amount begun with would be charged wrong. A tip is its own amount.
    if (m_paymentType != CPaymentInfo::TICKET_TENDER || !m_processorRecord) {
        return;
    }
    const int32_t tip = m_processorRecord->GetTipAmount();
    const int64_t begun = int64_t { m_processorRecord->GetAmountWithTip() } - tip;
    // Read before the claim was taken: OnClaimAnswer refuses a claimed ticket whose amount does not read.
    const std::optional<int32_t> claimedDue = ClaimedDueCents(ticket);
    if (!claimedDue) {
        return;
    }
    const int32_t due = *claimedDue;
    if (due == begun) {
        return;
    }
    PD_WARNING("(%s) Ticket claim shows %d cents due on TKT %s.%s, the payment began with %lld; charging %d.", Name(),
               due, PD_TEXT(TicketId()), PD_TEXT(CurrentSubticketId()), static_cast<long long>(begun), due);
    m_processorRecord->SetAmountRequested(due);
    if (m_currentTicket) {
        m_currentTicket->SetAmountDue(FormatCents(m_processorRecord->GetAmountWithTip()));
    }
    ShowProcessing();
}

void CPaymentDriver::KeepClaimedPaid(const CVOLM4_Ticket& ticket)
{
    m_claimedPaid.reset();
    const std::optional<int64_t> paid = CPaymentTicketView(ClaimedCopy(ticket).get(), nullptr, nullptr).PaidCents();
    // A total below the amount due does not say what was paid.
    if (paid && *paid >= 0) {
        m_claimedPaid = ClaimedPaid { TicketId(), CurrentSubticketId(), *paid };
    }
}

void CPaymentDriver::RecordBookedCharge(const CVOLM4_PaymentInfo& resolution)
{
    // Kept for this result alone, whatever it paid: the next charge has a claim of its own.
    const std::optional<ClaimedPaid> claimed = std::exchange(m_claimedPaid, std::nullopt);
    // What the card paid towards the ticket, the tip aside: the store shows that much more authorised once booked.
    const int64_t paid = int64_t { resolution.GetAmountPaid() } - resolution.GetTipAmount();
    if (paid <= 0 || resolution.GetPaymentType() != 0) {
        return;
    }
    const std::string ticket = resolution.GetTicket();
    std::optional<int64_t> paidBefore;
    if (claimed && claimed->ticket == ticket && claimed->subticket == resolution.GetSubticket()) {
        paidBefore = claimed->cents;
    }
    std::erase_if(m_bookedCharges, [&](const BookedCharge& charge) { return charge.ticket != ticket; });
    m_bookedCharges.push_back(BookedCharge { ticket, resolution.GetSubticket(), resolution.GetEpsNumber(),
                                             static_cast<int32_t>(std::min<int64_t>(paid, INT32_MAX)),
                                             std::max(0, resolution.GetAmountRemaining()), paidBefore });
}

void CPaymentDriver::ForgetBookedCharges(const std::string& ticketId)
{
    std::erase_if(m_bookedCharges, [&](const BookedCharge& charge) { return charge.ticket == ticketId; });
}

bool CPaymentDriver::IsAmountDueBooked() const
{
    // A copy from before a booking shows less authorised than the charges booked on it, the amount due from before
    // the last one, and no more paid than the ticket that charge was claimed on. The store's ticket shows them
    // authorised, or, from a store that leaves the authorised amount out, the last charge taken off what is due or
    // paid: new money owed (a reorder, an item added after a partial approval) raises the due, not what was paid.
    const std::string ticket = TicketId();
    const std::string subticket = CurrentSubticketId();
    int64_t booked = 0;
    const BookedCharge* last = nullptr;
    for (const BookedCharge& charge : m_bookedCharges) {
        if (charge.ticket == ticket && charge.subticket == subticket) {
            booked += charge.amountCents;
            last = &charge;
        }
    }
    if (!last) {
        return false;
    }
    // An authorised amount that is missing, or does not read, counts as nothing authorised.
    const int32_t authorised = View().AmountAuthorizedCents().value_or(0);
    const std::optional<int32_t> due = AmountDueCents();
    const bool dueShowsLast = due && *due <= last->dueLeftCents;
    const std::optional<int64_t> paid = View().PaidCents();
    const bool paidShowsLast = paid && last->paidBeforeCents && *paid >= *last->paidBeforeCents + last->amountCents;
    return authorised < booked && !dueShowsLast && !paidShowsLast;
}

void CPaymentDriver::RemoveQueuedVoid(const std::string& epsNumber)
{
    const auto found = std::find_if(m_voidQueue.begin(), m_voidQueue.end(),
                                    [&](const CVOLM4_VoidInfo& queued) { return queued.GetEpsNumber() == epsNumber; });
    if (found != m_voidQueue.end()) {
        m_voidQueue.erase(found);
    }
}
