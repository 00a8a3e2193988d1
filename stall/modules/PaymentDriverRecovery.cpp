// The payment driver's main states before Active: the store link, the resolutions left over, the processor's
// status, and the store's acknowledgements while resolving.

#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentDriverLog.h"
#include "stall/modules/PaymentModule.h"

#include <algorithm>

using Slot = CAppBusPacket::PayloadIndex;

// Reached once nothing is left to settle, for example when the processor is idle and no claim is
// held. The report code is made from both m_state and m_subState, so both are set before the
// comparison, and ReportState runs only if the last reported code is a different one.
void CPaymentDriver::EnterActiveIdle()
{
    m_state = PaymentDriverState::Active;
    m_beenActive = true;
    SetPaymentState(PaymentSubState::Idle);
    if (m_reportedCode != PaymentDriverReportCode(m_state, m_subState)) {
        ReportState();
    }
}

void CPaymentDriver::LoadResolutionFiles()
{
    CPaymentResolutionFiles::PaymentNotes notes = PaymentResolutionNotes();
    m_files.LoadResolutionFiles(m_paymentResolution, m_voidResolution, &notes);
    // After a restart the result's file is all that is left of its claim: without what the claimed ticket showed
    // paid, new money owed on a store that leaves out the authorised amount would pass for an older copy.
    if (m_paymentResolution && notes.claimedPaidCents) {
        m_claimedPaid = ClaimedPaid { m_paymentResolution->GetTicket(), m_paymentResolution->GetSubticket(),
                                      *notes.claimedPaidCents };
    }
}

// Works out what the ticket showed paid before the charge, from a store ticket that already has
// the charge booked. The outcome goes to m_claimedPaid, where PaymentResolutionNotes picks it up
// for the result's file.
void CPaymentDriver::KeepPaidBeforeFromStore(const CVOLM4_PaymentInfo& resolution, const CVOLM4_Ticket* storeTicket)
{
    // A figure already noted for this ticket and subticket wins over one derived here, and another
    // ticket's amounts would be meaningless.
    if (PaymentResolutionNotes().claimedPaidCents || !storeTicket || storeTicket->GetId() != resolution.GetTicket()) {
        return;
    }
    // Widened to 64 bits before the subtraction, so that extreme amounts cannot overflow. The tip
    // is taken off because the comparison below is with what the ticket itself shows as paid.
    const int64_t charged = int64_t { resolution.GetAmountPaid() } - resolution.GetTipAmount();
    if (charged <= 0 || resolution.GetPaymentType() != 0) {
        return;
    }
    // The store's ticket is const here; the subticket is selected on a copy, so the caller's
    // ticket keeps its own selection.
    std::unique_ptr<CVOLM4_Ticket> booked = storeTicket->Clone();
    booked->SetSelectedSubticketID(resolution.GetSubticket());
    const CPaymentTicketView view(booked.get(), nullptr, nullptr);
    const std::optional<int32_t> due = view.AmountDueCents();
    const std::optional<int64_t> paid = view.PaidCents();
    // A ticket that does not show the charge taken off what is due, or shows less paid than the charge, says nothing
    // of what came before it: the charge is then kept as before, an older copy held and nothing more asked for.
    if (!due || *due > std::max(0, resolution.GetAmountRemaining()) || !paid || *paid < charged) {
        return;
    }
    // With 2300 cents paid including a 300 tip, the charge is 2000. If 500 remain and the store's
    // ticket shows 500 due and 3000 paid, both checks pass and 3000 - 2000 = 1000 was paid before.
    m_claimedPaid = ClaimedPaid { resolution.GetTicket(), resolution.GetSubticket(), *paid - charged };
}

// Link losses in later states lead back here, so the files are read again on each reconnection,
// not just at start. A result left over goes to the store first; the processor is contacted only
// when none is held.
void CPaymentDriver::TickWaitingForPos()
{
    if (!m_stallConnected) {
        return;
    }
    PD_INFO("(%s) POS connected. Checking resolutions.", Name());
    LoadResolutionFiles();
    if (HasPaymentResolution()) {
        // Reported when it was kept: the processor may still show it finished once the store has it.
        m_reportedPayment = PaymentReportKey(*m_paymentResolution);
    }
    if (HasPaymentResolution() || HasVoidResolution()) {
        PD_WARNING("(%s) Resolving with POS before accepting payment.", Name());
        SendResolution();
        // An expiry left from an earlier wait would make the next tick send the same result again
        // at once.
        m_resendTimer.Restart();
        SetDriverState(PaymentDriverState::ResolvingStored);
    } else {
        PD_INFO("(%s) POS Resolved. Initialize payment processor.", Name());
        SetDriverState(PaymentDriverState::ConnectingProcessor);
    }
}

// The tick only resends or falls back. The step forward comes from HandleResolvingPosPacket, once
// neither a payment nor a void result is held. On a tick that resends, a lost link is left for a
// later tick to notice.
void CPaymentDriver::TickResolvingStored()
{
    if (m_resendTimer.IsExpired()) {
        SendResolution();
    } else if (!m_stallConnected) {
        PD_WARNING("(%s) Lost POS conn while resolving.", Name());
        SetDriverState(PaymentDriverState::WaitingForPos);
    }
}

void CPaymentDriver::TickConnectingProcessor()
{
    // A result still waiting for the store's acknowledgement is settled before the processor is asked: its
    // status would not know the result and could have it overwritten.
    if (HasPaymentResolution() || HasVoidResolution()) {
        PD_WARNING("(%s) Resolving with POS before accepting payment.", Name());
        SendResolution();
        SetDriverState(PaymentDriverState::ResolvingStored);
        return;
    }
    // The processor's link is looked at before the store's. If the store is down at this moment,
    // the query is still sent, and the next state's tick finds the loss through LeaveOnLinkLoss.
    if (m_processorOnline) {
        PD_INFO("(%s) Payment processor connected. Query status.", Name());
        m_statusTimer.Restart();
        m_requests.RequestQueryStatus();
        SetDriverState(PaymentDriverState::QueryingProcessor);
    } else if (m_stallConnected) {
        if (m_acceptingPayments && RefreshTicket()) {
            OnTicketChangeNotConnected();
        }
    } else {
        PD_WARNING("(%s) Lost POS conn before Processor conn established.", Name());
        SetDriverState(PaymentDriverState::WaitingForPos);
    }
}

// Answers the customer while no sale can be started. A ticket ready for payment gets one of three
// messages: amount unreadable, no connection, or nothing due. Any other change only clears the
// prompts.
void CPaymentDriver::OnTicketChangeNotConnected()
{
    CPaymentModule* module = GetModule();
    if (module && module->IsTicketReadyForPayment()) {
        ClearProposals();
        // Tested before IsPayable, so that an amount nobody could read never ends up shown as
        // nothing due.
        if (!View().IsAmountDueReadable()) {
            RefuseUnreadableAmount(View().AmountDueText());
        } else if (IsPayable()) {
            PD_INFO("(%s) Payment requested, but no connection to processor (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
                    PD_TEXT(CurrentSubticketId()));
            ShowPaymentNotConnected();
            SendPaymentEvent(PaymentEventCode::PaymentError);
        } else {
            ShowNothingDue();
        }
        return;
    }
    if (m_currentTicket) {
        PD_INFO("(%s) Non-payment ticket change. Clear prompts (TKT %s.%s).", Name(), PD_TEXT(TicketId()),
                PD_TEXT(CurrentSubticketId()));
    } else {
        PD_INFO("(%s) Ticket canceled. Clear prompts.", Name());
    }
    ClearPrompts();
    // Both conditions are needed: a recall of some other ticket must not wipe what is remembered
    // of the last payment.
    if (IsResolvedPaymentForTicket() && IsTicketRecalled()) {
        PD_TRACE("(%s) Ticket recalled, forget previous payment.", Name());
        m_resolvedPayment.reset();
    }
}

// Returns true when the state was changed; the caller must then return without touching the old
// state's timers. The store's link comes first because WaitingForPos is the earlier state: with
// both links down, the driver goes there and only posLine is logged. Each line is a format string
// whose single %s takes Name().
bool CPaymentDriver::LeaveOnLinkLoss(const char* posLine, const char* processorLine)
{
    if (!m_stallConnected) {
        PD_WARNING(posLine, Name());
        SetDriverState(PaymentDriverState::WaitingForPos);
        return true;
    }
    if (!m_processorOnline) {
        PD_WARNING(processorLine, Name());
        SetDriverState(PaymentDriverState::ConnectingProcessor);
        return true;
    }
    return false;
}

// Asks again at each expiry until OnStatusAnswer moves the driver on. A failed or unknown answer
// leaves the state as it is and restarts the timer, so the next query follows a full interval
// later.
void CPaymentDriver::TickQueryingProcessor()
{
    if (LeaveOnLinkLoss("(%s) Lost POS conn waiting for processor status.",
                        "(%s) Lost Processor conn waiting for processor status.")) {
        return;
    }
    if (m_statusTimer.IsExpired()) {
        m_statusTimer.Restart();
        m_requests.RequestQueryStatus();
    }
}

// A time-out is not taken as a failed sale. The driver goes back to ConnectingProcessor and
// queries again; if the processor is still running the operation, OnStatusAnswer returns it here
// for another wait.
void CPaymentDriver::TickWaitingForBusyProcessor()
{
    if (LeaveOnLinkLoss("(%s) Lost POS conn waiting for processor results.",
                        "(%s) Lost Processor conn waiting for processor results.")) {
        return;
    }
    // The result goes to the active module only; the processor's status tells again where it stands.
    if (m_waitTimer.IsExpired()) {
        PD_WARNING("(%s) No processor result within %d s. Query status again.", Name(),
                   static_cast<int>(kBusyResultSeconds));
        SetDriverState(PaymentDriverState::ConnectingProcessor);
    }
}

void CPaymentDriver::TickResolvingFromProcessor()
{
    if (m_resendTimer.IsExpired()) {
        SendResolution();
        return;
    }
    // Neither exit loses the held result: WaitingForPos and ConnectingProcessor both send it to
    // the store before any new status query.
    LeaveOnLinkLoss("(%s) Lost POS conn while resolving with POS.",
                    "(%s) Lost processor conn while resolving with POS.");
}

// The end request is not repeated from here. After a time-out the new status shows whether
// something is still active, and OnStatusAnswer then asks for the end again.
void CPaymentDriver::TickWaitingForCleanup()
{
    if (LeaveOnLinkLoss("(%s) Lost POS conn waiting for processor cleanup.",
                        "(%s) Lost Processor conn waiting for processor cleanup.")) {
        return;
    }
    // The answer goes to the active module only; the processor's status tells again where it stands.
    if (m_waitTimer.IsExpired()) {
        PD_WARNING("(%s) No processor cleanup answer within %d s. Query status again.", Name(),
                   static_cast<int>(kCleanupAnswerSeconds));
        SetDriverState(PaymentDriverState::ConnectingProcessor);
    }
}

// ---- store packets while resolving -----------------------------------------------------------------

void CPaymentDriver::HandleResolvingPosPacket(std::unique_ptr<CAppBusPacket> packet, bool fromProcessor)
{
    if (packet->Matches("POST", "/retail/PaymentResolved")) {
        // Only the acknowledgement of the held result lets its ticket go.
        if (!AcknowledgePayment(*packet)) {
            return;
        }
        UnlockTicket();
        // The ticket is already unlocked, but the driver stays in its resolving state until the
        // void is acknowledged too.
        if (HasVoidResolution()) {
            PD_ERROR("(%s) Resolved payment but there is still unresolved void.", Name());
            return;
        }
    } else if (packet->Matches("POST", "/retail/VoidResolved")) {
        AcknowledgeVoid(*packet);
    } else {
        LogUnexpectedPosPacket(*packet);
        return;
    }
    // An acknowledgement that matched nothing leaves the result held, to be resent.
    if (HasPaymentResolution() || HasVoidResolution()) {
        return;
    }
    // A result from the stall's files tells nothing of where the processor stands, so that path
    // still needs a status query before payments are taken. A result the processor showed has had
    // its query.
    if (fromProcessor) {
        PD_INFO("(%s) Resolved with POS. Payment active.", Name());
        EnterActiveIdle();
    } else {
        PD_INFO("(%s) Resolved with POS. Init payment processor.", Name());
        SetDriverState(PaymentDriverState::ConnectingProcessor);
    }
}

// ---- processor answers outside Active --------------------------------------------------------------

bool CPaymentDriver::HandleProcessorPacket(std::unique_ptr<CAppBusPacket>& packet)
{
    // With false the packet stays with the caller, untouched. From here on the return is true and
    // the packet is used up, even if its record is missing or ignored.
    if (!packet || !packet->Matches("POST", "/receive/packet")) {
        return false;
    }
    std::unique_ptr<CPaymentInfo> record = packet->TakePayload<CPaymentInfo>(Slot::First);
    packet.reset();
    if (!record) {
        PD_ERROR("(%s) Processor packet without its payment record, dropped.", Name());
        return true;
    }
    if (record->GetOperation() == "QUERY_STATUS" && m_state != PaymentDriverState::QueryingProcessor) {
        // Answers reach the active module's driver only: this one may be the answer to the other driver's query,
        // which goes on asking while its module is inactive.
        PD_DEBUG("(%s) Status answer while no status is asked for, ignored.", Name());
        return true;
    }
    // There is no default: a state without a case would have its record dropped silently, with
    // true returned.
    switch (m_state) {
    case PaymentDriverState::WaitingForPos:
    case PaymentDriverState::ResolvingStored:
    case PaymentDriverState::ConnectingProcessor:
        LogUnexpectedProcessorRecord(*record);
        break;
    case PaymentDriverState::QueryingProcessor:
        OnStatusAnswer(std::move(record));
        break;
    case PaymentDriverState::WaitingForBusyProcessor:
        OnBusyResult(std::move(record));
        break;
    case PaymentDriverState::ResolvingFromProcessor:
        // EndOnceKept may have asked for the end of a payment or void, so those answers are
        // expected; the end of a card read is not part of resolving. The state stays, as it is the
        // store's acknowledgement that ends it.
        if (!LogEndAnswer(*record) || record->GetOperation() == "END_CARD_READ") {
            LogUnexpectedProcessorRecord(*record, false);
        }
        break;
    case PaymentDriverState::Active:
        HandleProcessorRecord(std::move(record));
        break;
    case PaymentDriverState::WaitingForCleanup:
        OnCleanupAnswer(std::move(record));
        break;
    }
    return true;
}

// Finished results are kept and sent to the store, while a payment, void or card read left open is
// closed first. Each recognised state replaces m_processorRecord before any request is made from
// it.
void CPaymentDriver::OnStatusAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (record->GetOperation() != "QUERY_STATUS") {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    if (record->GetErrorCode() != "SUCCESS") {
        PD_ERROR("(%s) Query response error.", Name());
        m_statusTimer.Restart();
        return;
    }
    const std::string state = record->GetState();
    if (state == "PaymentRunning" || state == "VoidRunning") {
        PD_INFO("(%s) Processor still working with gateway. Waiting until complete.", Name());
        m_processorRecord = std::move(record);
        SetDriverState(PaymentDriverState::WaitingForBusyProcessor);
    } else if (state == "PaymentResolved") {
        PD_INFO("(%s) Processor has unresolved payment. Resolving with POS.", Name());
        m_processorRecord = std::move(record);
        // Keeping comes before EndOnceKept, which looks at whether the file was written. If it was
        // not, the processor is left holding the result, as its copy may be the only lasting one.
        StorePaymentResolution(MakePaymentResolution(*m_processorRecord));
        ReportCompletedOnce(*m_paymentResolution, true);
        TellCustomerVerdict(m_paymentResolution.get());
        EndOnceKept(HeldEnd::Payment);
        SendResolution();
        SetDriverState(PaymentDriverState::ResolvingFromProcessor);
    } else if (state == "VoidResolved") {
        PD_INFO("(%s) Processor has unresolved void. Resolving with POS.", Name());
        m_processorRecord = std::move(record);
        StoreVoidResolution(MakeVoidResolution(*m_processorRecord));
        // The number is read from m_voidResolution, so the void must be stored first.
        RemoveFinishedVoid(m_voidResolution->GetEpsNumber());
        EndOnceKept(HeldEnd::Void);
        SendResolution();
        SetDriverState(PaymentDriverState::ResolvingFromProcessor);
    } else if (state == "Idle") {
        PD_INFO("(%s) Processor is idle. Payment now active.", Name());
        m_processorRecord = std::move(record);
        // The sale the customer waits for is gone without a charge.
        TellCustomerVerdict(nullptr);
        // A claim still held means the store has the ticket locked for a sale the processor does
        // not know. Going active now would leave it locked, so an error result is sent and its
        // acknowledgement awaited.
        if (!m_claimRecord) {
            m_ticketSequence = 0;
            EnterActiveIdle();
            return;
        }
        PD_WARNING("(%s) Payment processor reports idle, but ticket is locked with POS. Ticket needs to be unlocked.",
                   Name());
        SendErrorResolution();
        SetDriverState(PaymentDriverState::ResolvingFromProcessor);
    } else if (state == "PaymentActive" || state == "SwipePending") {
        PD_INFO("(%s) Processor has an active payment. Closing payment.", Name());
        m_processorRecord = std::move(record);
        TellCustomerVerdict(nullptr);
        RequestEndPayment();
        SetDriverState(PaymentDriverState::WaitingForCleanup);
    } else if (state == "VoidActive") {
        PD_INFO("(%s) Processor has an active void. Closing void.", Name());
        m_processorRecord = std::move(record);
        RequestEndVoid();
        SetDriverState(PaymentDriverState::WaitingForCleanup);
    } else if (state == "CardReadActive") {
        PD_INFO("(%s) Processor has an active card read. Closing card read.", Name());
        m_processorRecord = std::move(record);
        // The request gets a plain pointer; `record` is empty after the move, and
        // m_processorRecord stays the owner.
        m_requests.RequestEndCardRead(m_processorRecord.get());
        SetDriverState(PaymentDriverState::WaitingForCleanup);
    } else {
        PD_ERROR("(%s) Unexpected query response %s.", Name(), PD_TEXT(state));
        m_statusTimer.Restart();
    }
}

// Takes the result of an operation that was running when the status was asked. A payment goes
// through the same steps as a PaymentResolved status: kept, reported, ended, then sent. Any other
// operation changes nothing, and the wait runs on to its time-out.
void CPaymentDriver::OnBusyResult(std::unique_ptr<CPaymentInfo> record)
{
    const std::string operation = record->GetOperation();
    if (operation == "RUN_PAYMENT_AUTO" || operation == "RUN_PAYMENT_MANUAL") {
        m_processorRecord = std::move(record);
        StorePaymentResolution(MakePaymentResolution(*m_processorRecord));
        ReportCompletedOnce(*m_paymentResolution, true);
        LogPaymentFinished(*m_processorRecord, *m_paymentResolution);
        TellCustomerVerdict(m_paymentResolution.get());
        EndOnceKept(HeldEnd::Payment);
    } else if (operation == "RUN_VOID") {
        ResolveFinishedVoid(std::move(record));
    } else {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    SendResolution();
    SetDriverState(PaymentDriverState::ResolvingFromProcessor);
}

// Which end is answered is not compared here with the one asked for. An unrelated record leaves
// the driver waiting until TickWaitingForCleanup gives up.
void CPaymentDriver::OnCleanupAnswer(std::unique_ptr<CPaymentInfo> record)
{
    if (!LogEndAnswer(*record)) {
        LogUnexpectedProcessorRecord(*record);
        return;
    }
    EnterActiveIdle();
}
