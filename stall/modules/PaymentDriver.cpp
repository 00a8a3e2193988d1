/*
 * Drives card payments and voids for a module with two nested state machines: the driver state,
 * and within Active a sub-state for the payment or void in hand. Results are held as records until
 * the store acknowledges them, and they are sent again from those records when needed. Store
 * packets enter through HandlePosPacket, where the driver state decides who handles them. Once the
 * driver is initialised, state changes go through SetDriverState and SetPaymentState, which also
 * start waits, forget what belonged to the old state and report the new one.
 */
#include "stall/modules/PaymentDriver.h"

#include "data/volm4/MoneyText.h"
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/PaymentDriverLog.h"
#include "stall/modules/PaymentModule.h"
#include "utilities/TString.h"
#include "utilities/configuration/Configuration.h"

#include <chrono>
#include <ctime>

using Slot = CAppBusPacket::PayloadIndex;

namespace {

// The store answers a result with the record it was sent. The EPS number alone does not name it: an error
// resolution has none, and an engine numbers again from the start after a restart.
bool IsAcknowledgementOf(const CVOLM4_TransactionInfo& held, const CVOLM4_TransactionInfo& received)
{
    // For example, held ticket 12 and received ticket 13, both without an EPS number, agree on the
    // number but not on the ticket, so this is no match.
    return received.GetTicket() == held.GetTicket() && received.GetEpsNumber() == held.GetEpsNumber();
}

}  // namespace

// The sub-state counts only while the driver is Active: QueryingProcessor gives 3 whatever the
// sub-state, while Active with WaitingForTip gives 16. Active with a sub-state not listed gives 7,
// and 15 is not returned at all. The codes do not follow a simple running order, so a new state
// needs its own case here.
int PaymentDriverReportCode(PaymentDriverState state, PaymentSubState subState)
{
    switch (state) {
    case PaymentDriverState::WaitingForPos:
        return 0;
    case PaymentDriverState::ResolvingStored:
        return 1;
    case PaymentDriverState::ConnectingProcessor:
        return 2;
    case PaymentDriverState::QueryingProcessor:
        return 3;
    case PaymentDriverState::WaitingForBusyProcessor:
        return 4;
    case PaymentDriverState::ResolvingFromProcessor:
        return 5;
    case PaymentDriverState::WaitingForCleanup:
        return 6;
    case PaymentDriverState::Active:
        break;
    default:
        return 0;
    }
    switch (subState) {
    case PaymentSubState::PaymentStarted:
        return 8;
    case PaymentSubState::WaitingForSwipe:
        return 9;
    case PaymentSubState::ClaimingTicket:
        return 10;
    case PaymentSubState::PaymentProcessing:
        return 11;
    case PaymentSubState::VoidStarting:
        return 12;
    case PaymentSubState::VoidRunning:
        return 13;
    case PaymentSubState::Resolving:
        return 14;
    case PaymentSubState::WaitingForTip:
        return 16;
    default:
        return 7;
    }
}

// The five timers share the clock passed in, so a supplied clock moves all their waits together.
CPaymentDriver::CPaymentDriver(CTimer::Clock clock)
    : m_claimTimer(clock)
    , m_resendTimer(clock)
    , m_statusTimer(clock)
    , m_waitTimer(clock)
    , m_processingTimer(clock)
{
    // The module is looked up at each send, not now, so it may be set after construction. Without
    // one the packet is deleted when the function returns.
    m_requests.SetSender([this](std::unique_ptr<CAppBusPacket> packet) {
        if (CPaymentModule* module = GetModule()) {
            module->PostToPaymentService(std::move(packet));
        }
    });
    m_prompts.SetSender([this](std::unique_ptr<CAppBusPacket> packet) { SendUIPacket(std::move(packet)); });
}

void CPaymentDriver::SetName(const std::string& name)
{
    // The files and the settled voids take the name in TickBoot, so it has to be set before the
    // driver boots.
    m_name = name;
    m_requests.SetName(name);
    m_prompts.SetName(name);
}

void CPaymentDriver::SetUIModeName(const std::string& name)
{
    m_uiModeName = name;
    m_prompts.SetUIModeName(name);
}

CPaymentDriver::~CPaymentDriver() = default;

// ---- life cycle ------------------------------------------------------------------------------------

void CPaymentDriver::OnInitialize()
{
    ClearRecords();
    m_voidQueue.clear();
    m_ticketSequence = 0;
    // The value -1 stands for no pulled ticket; OnPaymentResolved uses it too when there is no
    // module.
    m_pulledTicketSequence = -1;
    m_ticketChangeUnread = false;
    m_acknowledgedFigures.clear();
    m_acknowledgedResultShown = false;
    m_ticketRepeatsAcknowledged = false;
    m_dueResultShown = false;
    m_givenUpShown = false;
    m_dueResultFigures.clear();
    m_beginRepeatsResult = false;
    m_begunFromAcknowledged.clear();
    m_suppressSwipePrompt = false;
    m_claimAttempts = 0;
    m_bookedCharges.clear();
    m_claimedPaid.reset();
    m_ticketPaymentEndedForTip = false;
    m_begunTipCents.reset();
    m_reportedPayment.clear();
    m_heldEnd = HeldEnd::None;
    m_heldEndRecord.reset();
    m_paymentResultUnwritten = false;
    m_voidResultUnwritten = false;
    m_stallConnected = false;
    m_processorOnline = false;
    // Assigned directly, not through SetDriverState, so nothing is reported and no wait starts
    // before the boot.
    m_state = PaymentDriverState::WaitingForPos;
    m_subState = PaymentSubState::Idle;
    // Lies outside the codes of PaymentDriverReportCode, so it cannot be taken for a reported
    // state.
    m_reportedCode = -1;
}

void CPaymentDriver::ReloadConfig()
{
    if (g_pConfiguration) {
        m_ticketClaimTimeoutSeconds = GetIntInRange(*g_pConfiguration, "Payment", "TicketClaimTimeoutSeconds");
        m_maxClaimAttempts = GetIntInRange(*g_pConfiguration, "Payment", "RetailMaxClaimAttempts");
        m_resolutionResendTimeoutSeconds =
            GetIntInRange(*g_pConfiguration, "Payment", "PaymentResolutionResendTimeoutSeconds");
    }
    // Set outside the check, so without a configuration the timers still get the values held so
    // far.
    m_claimTimer.SetTimeout(m_ticketClaimTimeoutSeconds);
    m_resendTimer.SetTimeout(m_resolutionResendTimeoutSeconds);
}

// The boot takes a single tick, but its order matters: the root folder is read before the files
// are configured with it, and the settled voids take their folder from a path that only the
// configured files can give.
void CPaymentDriver::TickBoot()
{
    ReportState();
    if (g_pConfiguration) {
        m_rootFolder = g_pConfiguration->GetString("App", "RootFolder");
        m_stallNumber = g_pConfiguration->GetInt("Setup", "StallNumber");
    }
    ReloadConfig();
    m_claimTimer.Start();
    m_resendTimer.Start();
    m_statusTimer.SetTimeout(5);
    m_statusTimer.Start();
    m_files.Configure(m_name, m_rootFolder);
    const std::string& voidPath = m_files.GetVoidResolutionPath();
    // Keeps the folder with its slash: "/data/void.txt" becomes "/data/". For a path without a
    // slash, rfind gives npos, adding 1 wraps to 0, and the folder is empty.
    m_settledVoids.Configure(m_name, voidPath.substr(0, voidPath.rfind('/') + 1));
    m_settledVoids.Load();
    // A void this driver started before a stop: its result may still come from the processor or the file.
    if (!m_currentVoid) {
        // Read only when no started void is in memory. That is the case after OnInitialize or
        // OnShutdown, since both clear the records but not the file.
        m_currentVoid = m_files.ReadVoidRequestFile();
    }
    SetMode(ComponentMode::Run);
}

void CPaymentDriver::TickRun()
{
    // Comes before the state's own step, so an end still held back is dealt with before the state
    // can move on.
    SendHeldEnd();
    switch (m_state) {
    case PaymentDriverState::WaitingForPos:
        TickWaitingForPos();
        break;
    case PaymentDriverState::ResolvingStored:
        TickResolvingStored();
        break;
    case PaymentDriverState::ConnectingProcessor:
        TickConnectingProcessor();
        break;
    case PaymentDriverState::QueryingProcessor:
        TickQueryingProcessor();
        break;
    case PaymentDriverState::WaitingForBusyProcessor:
        TickWaitingForBusyProcessor();
        break;
    case PaymentDriverState::ResolvingFromProcessor:
        TickResolvingFromProcessor();
        break;
    case PaymentDriverState::Active:
        TickActive();
        break;
    case PaymentDriverState::WaitingForCleanup:
        TickWaitingForCleanup();
        break;
    }
    // Taken after the state's step, whatever the state is. The machine goes back to its starting
    // point here, so that the next boot finds it at WaitingForPos, and the Shutdown mode itself is
    // stepped on the next tick.
    if (IsShutdownRequested()) {
        PD_DEBUG("(%s) (RUN) Shutdown proposed.", Name());
        SetDriverState(PaymentDriverState::WaitingForPos);
        SetPaymentState(PaymentSubState::Idle);
        // The link to the stall has to be learned anew after a shutdown.
        m_stallConnected = false;
        SetMode(ComponentMode::Shutdown);
        ClearShutdownRequest();
    }
}

void CPaymentDriver::OnSetActive()
{
    m_acceptingPayments = true;
    ClearProposals();
    m_ticketPaymentEndedForTip = false;
    // As in SetPaymentState, 0 has the module's present ticket read as a new one.
    m_ticketSequence = 0;
    m_pulledTicketSequence = -1;
    m_ticketChangeUnread = false;
    m_acknowledgedFigures.clear();
    m_dueResultFigures.clear();
    m_begunFromAcknowledged.clear();
    SetDriverState(PaymentDriverState::WaitingForPos);
    SetPaymentState(PaymentSubState::Idle);
}

void CPaymentDriver::OnSetInactive()
{
    // Only the proposals and the readiness for payments go; the driver and payment states stay as
    // they are until OnSetActive resets them.
    ClearProposals();
    m_acceptingPayments = false;
}

void CPaymentDriver::OnShutdown()
{
    ClearRecords();
    ClearProposals();
}

// Refuses while a result is being settled with the store or a payment or void is under way. Within
// Active, waiting for a swipe or for a tip does not hold the module back, and neither does a
// processor that is unconnected or busy.
bool CPaymentDriver::CanSetInactive()
{
    if (m_state == PaymentDriverState::ResolvingStored || m_state == PaymentDriverState::ResolvingFromProcessor) {
        PD_WARNING("(%s) Unable to inactivate module, resolving with POS.", Name());
        return false;
    }
    if (m_state == PaymentDriverState::Active) {
        switch (m_subState) {
        case PaymentSubState::ClaimingTicket:
        case PaymentSubState::PaymentProcessing:
        case PaymentSubState::VoidStarting:
        case PaymentSubState::VoidRunning:
        case PaymentSubState::Resolving:
            PD_WARNING("(%s) Unable to inactivate module, payment processing.", Name());
            return false;
        default:
            break;
        }
    }
    return true;
}

void CPaymentDriver::SetDriverState(PaymentDriverState state)
{
    // Acts on a real change only, so a tick that sets the same state again does not restart its
    // wait.
    if (state != m_state) {
        if (state == PaymentDriverState::WaitingForCleanup || state == PaymentDriverState::WaitingForBusyProcessor) {
            // The same timer serves the tip wait in SetPaymentState, so entering any of these
            // three states takes it over. The timeout is set before the restart, so the new wait
            // runs with its own length.
            m_waitTimer.SetTimeout(state == PaymentDriverState::WaitingForCleanup ? kCleanupAnswerSeconds
                                                                                  : kBusyResultSeconds);
            m_waitTimer.Restart();
        }
        m_state = state;
        ReportState();
    }
}

void CPaymentDriver::SetPaymentState(PaymentSubState subState)
{
    if (subState != m_subState) {
        if (subState == PaymentSubState::WaitingForTip) {
            m_waitTimer.SetTimeout(kTipAnswerSeconds);
            m_waitTimer.Restart();
        }
        if (subState == PaymentSubState::PaymentProcessing) {
            // Runs while m_subState still holds the state being left.
            StartProcessingWait();
        }
        // The payment is settled or given up: the change that came meanwhile is read on the next step.
        if (m_ticketChangeUnread && subState != PaymentSubState::ClaimingTicket &&
            subState != PaymentSubState::PaymentProcessing && subState != PaymentSubState::Resolving) {
            m_ticketChangeUnread = false;
            // Zeroing the sequence makes the module's current ticket look changed. It is held off
            // while claiming, processing or resolving, so that a new ticket does not replace the
            // one being paid.
            m_ticketSequence = 0;
        }
        // Only the ticket change read in Idle right after the acknowledgement can repeat its result.
        if (subState != PaymentSubState::Idle) {
            m_dueResultFigures.clear();
        }
        // Only a payment still waiting for its card can be begun again for the same ticket.
        if (subState != PaymentSubState::PaymentStarted && subState != PaymentSubState::WaitingForSwipe &&
            subState != PaymentSubState::WaitingForTip) {
            m_begunFromAcknowledged.clear();
        }
        m_subState = subState;
        ReportState();
    }
}

void CPaymentDriver::ReportState()
{
    // Reads both members, so a caller has to assign the new state first. A sub-state change
    // outside Active hands over the same code again.
    m_reportedCode = PaymentDriverReportCode(m_state, m_subState);
    ReportPaymentDriverState(m_name, m_reportedCode);
}

// ---- questions of the modules ----------------------------------------------------------------------

bool CPaymentDriver::IsPaymentInProgress() const
{
    // The condition tests whether an answer has been scripted, not what it says: a scripted false
    // is returned as false and does not fall through to the driver's own answer. The other
    // questions work the same way.
    if (const std::optional<bool> scripted = Scripted(Question::PaymentInProgress)) {
        return *scripted;
    }
    // Looks at the sub-state alone, and does not count a void as a payment.
    return m_subState == PaymentSubState::ClaimingTicket || m_subState == PaymentSubState::PaymentProcessing ||
           m_subState == PaymentSubState::Resolving;
}

bool CPaymentDriver::IsWaitingForSwipe() const
{
    if (const std::optional<bool> scripted = Scripted(Question::WaitingForSwipe)) {
        return *scripted;
    }
    return m_state == PaymentDriverState::Active && m_subState == PaymentSubState::WaitingForSwipe;
}

bool CPaymentDriver::IsPaymentActive() const
{
    if (const std::optional<bool> scripted = Scripted(Question::PaymentActive)) {
        return *scripted;
    }
    return m_state == PaymentDriverState::Active;
}

bool CPaymentDriver::HasBeenActive() const
{
    if (const std::optional<bool> scripted = Scripted(Question::BeenActive)) {
        return *scripted;
    }
    return m_beenActive;
}

bool CPaymentDriver::IsFullyPaid() const
{
    if (const std::optional<bool> scripted = Scripted(Question::FullyPaid)) {
        return *scripted;
    }
    CPaymentModule* module = GetModule();
    // The ticket is owned here until the method returns, which keeps the subticket pointer taken
    // from it below valid.
    const std::unique_ptr<CVOLM4_Ticket> ticket = module ? module->GetTicket() : nullptr;
    if (!ticket) {
        return false;
    }
    // Subticket n (from 1) is the n-th of the list; "0", or a number past the list, is the whole ticket.
    const int selection = StringToInt(module->GetSubticketId());
    // The test for at least 1 has to come before the subtraction: 0 - 1 as size_t would be the
    // largest index. Selection 2 reads index 1.
    const CVOLM4_Subticket* subticket =
        selection >= 1 ? ticket->GetSubticket(static_cast<size_t>(selection) - 1) : nullptr;
    // An amount due the stall cannot read is not a paid ticket.
    const std::optional<int> due = ReadCents(subticket ? subticket->GetAmountDue() : ticket->GetAmountDue());
    // An amount due of 0 or -50 cents counts as paid, 1 cent does not, and an unreadable amount
    // gives false.
    return due && *due <= 0;
}

void CPaymentDriver::ScriptAnswer(Question question, std::optional<bool> answer)
{
    // One small integer holds three cases: 0 for false, 1 for true, and kOwnAnswer to give the
    // question back to the driver.
    m_scripted[static_cast<size_t>(question)] = answer ? static_cast<int8_t>(*answer) : kOwnAnswer;
}

std::optional<bool> CPaymentDriver::Scripted(Question question) const
{
    const int8_t answer = m_scripted[static_cast<size_t>(question)];
    if (answer == kOwnAnswer) {
        return std::nullopt;
    }
    return answer != 0;
}

// ---- proposals -------------------------------------------------------------------------------------

void CPaymentDriver::AddPaymentProposal(const std::string& key, const std::string& giftcardNumber)
{
    // A second proposal for the same key replaces the first, so the latest one counts.
    m_paymentProposals[key] = giftcardNumber;
}

void CPaymentDriver::AddTipProposal(const std::string& key, const std::string& text, int32_t amountCents)
{
    m_tipProposals[key] = TipProposal { text, amountCents };
}

// The pointer leads into the map, so it must not be kept beyond ClearProposals or the erase in
// OnPaymentResolved. Null means there is no entry for the key.
const std::string* CPaymentDriver::GetPaymentProposal(const std::string& key) const
{
    const auto found = m_paymentProposals.find(key);
    return found == m_paymentProposals.end() ? nullptr : &found->second;
}

const CPaymentDriver::TipProposal* CPaymentDriver::GetTipProposal(const std::string& key) const
{
    const auto found = m_tipProposals.find(key);
    return found == m_tipProposals.end() ? nullptr : &found->second;
}

void CPaymentDriver::ClearProposals()
{
    m_paymentProposals.clear();
    m_tipProposals.clear();
}

// ---- derived values --------------------------------------------------------------------------------

std::string CPaymentDriver::SelectedSubticketKey() const
{
    return m_currentTicket ? m_currentTicket->GetSelectedSubticketID() : std::string();
}

bool CPaymentDriver::HasPaymentProposal() const
{
    const std::string* proposal = m_currentTicket ? GetPaymentProposal(SelectedSubticketKey()) : nullptr;
    // An entry with an empty number counts as no proposal here, although GetPaymentProposal still
    // finds it.
    return proposal && !proposal->empty();
}

// Presence alone counts, so a proposed tip of 0 cents is a proposal too.
bool CPaymentDriver::HasTipProposal() const { return m_currentTicket && GetTipProposal(SelectedSubticketKey()); }

bool CPaymentDriver::HasQueuedVoidForTicket() const
{
    const std::string ticket = TicketId();
    for (const CVOLM4_VoidInfo& queued : m_voidQueue) {
        // Compares the ticket only, so a void queued for any subticket of it counts.
        if (queued.GetTicket() == ticket) {
            return true;
        }
    }
    return false;
}

bool CPaymentDriver::IsPayable() const
{
    CPaymentModule* module = GetModule();
    // A ticket with many subtickets is payable only if the module allows paying one of them on its
    // own; without a module it is not.
    return NeedsPayment() && (!HasManySubtickets() || (module && module->AllowsSubticketPayment()));
}

// ---- store messages --------------------------------------------------------------------------------

void CPaymentDriver::SendToPos(std::unique_ptr<CAppBusPacket> packet)
{
    // Both addresses are set here, so callers fill in only the resource and payload. The sender
    // reads RetailModule whichever module owns the driver.
    packet->SetTo("RetailChannel");
    packet->SetFrom("RetailModule");
    if (CPaymentModule* module = GetModule()) {
        module->PostToChannel(std::move(packet));
    }
}

void CPaymentDriver::SendPaymentSwipe(bool successful, bool mobile)
{
    auto swipe = std::make_unique<CVOLM4_SwipeInfo>();
    swipe->SetTicket(TicketId());
    swipe->SetSubticket(CurrentSubticketId());
    swipe->SetSuccessfulSwipe(successful);
    swipe->SetMobilePayment(mobile);
    // Seconds and milliseconds come from a single reading of the clock, so they belong together. A
    // time of 1500 ms after the epoch gives "1970-01-01T00:00:01.500", in UTC; tm_year counts from
    // 1900 and tm_mon from 0, hence the additions.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    swipe->SetSwipeTime(StringFormat("%d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis)));
    // Without a processor record there is no amount to report yet, and 0 is sent.
    swipe->SetSwipeAmountDue(m_processorRecord ? m_processorRecord->GetAmountWithTip() : 0);
    swipe->SetSwipeCode(StringFormat("%d", m_mobileCode));
    auto packet = MakePacket("POST", "/retail/PaymentSwipe", "DATA");
    packet->SetPayload(Slot::First, std::move(swipe));
    SendToPos(std::move(packet));
}

void CPaymentDriver::SendTicketClaim(const std::string& ticketId, const std::string& subticketId)
{
    auto packet = MakePacket("POST", "/retail/TicketClaim", "RQST");
    packet->SetPayload(Slot::First, std::make_unique<std::string>(ticketId));
    packet->SetPayload(Slot::Second, std::make_unique<std::string>(subticketId));
    SendToPos(std::move(packet));
    auto claim = std::make_unique<CVOLM4_PaymentInfo>();
    claim->SetLane(StringFormat("%d", m_stallNumber));
    claim->SetTicket(ticketId);
    claim->SetSubticket(subticketId);
    // The record starts out as an error and replaces that of any earlier claim. It goes away in
    // OnPaymentResolved once the store acknowledges a result.
    claim->SetResolution(CVOLM4_PaymentInfo::RESOLUTION_ERROR);
    claim->SetPaymentType(m_paymentType);
    m_claimRecord = std::move(claim);
}

// Sends a copy and keeps the original, so the same result can go out again until the store
// acknowledges it. A payment goes before a void: with both held, the void is not sent until the
// payment has been acknowledged.
void CPaymentDriver::SendResolution()
{
    if (m_paymentResolution) {
        std::unique_ptr<CVOLM4_PaymentInfo> copy = m_paymentResolution->Clone();
        PD_DEBUG("(%s) Sending payment resolution TKT: %s.%s, EPS: %s.", Name(), PD_TEXT(copy->GetTicket()),
                 PD_TEXT(copy->GetSubticket()), PD_TEXT(copy->GetEpsNumber()));
        auto packet = MakePacket("POST", "/retail/PaymentResolved", "RQST");
        packet->SetPayload(Slot::First, std::move(copy));
        SendToPos(std::move(packet));
    } else if (m_voidResolution) {
        std::unique_ptr<CVOLM4_VoidInfo> copy = m_voidResolution->Clone();
        PD_DEBUG("(%s) Sending void resolution TKT: %s.%s, EPS: %s.", Name(), PD_TEXT(copy->GetTicket()),
                 PD_TEXT(copy->GetSubticket()), PD_TEXT(copy->GetEpsNumber()));
        auto packet = MakePacket("POST", "/retail/VoidResolved", "RQST");
        packet->SetPayload(Slot::First, std::move(copy));
        SendToPos(std::move(packet));
    }
    // Restarted on each send, so the next resend is counted from the latest one.
    m_resendTimer.Restart();
}

void CPaymentDriver::SendVoidRefusal(std::unique_ptr<CVOLM4_VoidInfo> voidInfo)
{
    // The request's own record goes back as the answer, with only its result changed. Nothing is
    // held for sending again.
    voidInfo->SetResolved(4);
    auto packet = MakePacket("POST", "/retail/VoidResolved", "RQST");
    packet->SetPayload(Slot::First, std::move(voidInfo));
    SendToPos(std::move(packet));
}

// True means the store already has its answer and the caller must not start the void; false means
// this void is not known as settled.
bool CPaymentDriver::AnswerSettledVoid(const CVOLM4_VoidInfo& request)
{
    // The sale was voided once; a second void would be declined by the host, or reverse it twice.
    const CVOLM4_VoidInfo* settled = m_settledVoids.Find(request);
    if (!settled) {
        return false;
    }
    PD_INFO("(%s) Void request TKT %s.%s EPS: %s already settled; answered with its result.", Name(),
            PD_TEXT(request.GetTicket()), PD_TEXT(request.GetSubticket()), PD_TEXT(request.GetEpsNumber()));
    auto packet = MakePacket("POST", "/retail/VoidResolved", "RQST");
    // A copy goes out, so the kept result can answer further repeats of the request.
    packet->SetPayload(Slot::First, settled->Clone());
    SendToPos(std::move(packet));
    return true;
}

// The result is a reference either to m_currentVoid or to the argument, so it has to be used
// before either record is replaced. The match is by ticket alone, because the number may differ
// between request and result.
const CVOLM4_VoidInfo& CPaymentDriver::RequestOf(const CVOLM4_VoidInfo& result) const
{
    // The processor may answer with its own number and amount; the store asks again with the ones it asked with.
    if (m_currentVoid && m_currentVoid->GetTicket() == result.GetTicket()) {
        return *m_currentVoid;
    }
    return result;
}

void CPaymentDriver::QueueVoid(std::unique_ptr<CVOLM4_VoidInfo> voidInfo)
{
    PD_TRACE("(%s) Void Queue TKT %s.%s EPS: %s.", Name(), PD_TEXT(voidInfo->GetTicket()),
             PD_TEXT(voidInfo->GetSubticket()), PD_TEXT(voidInfo->GetEpsNumber()));
    // The queue keeps a copy at its end; the record passed in is deleted on return.
    m_voidQueue.push_back(*voidInfo);
}

// Returns true only when the record answers the held resolution. That ends the holding: the charge
// is booked, the file is deleted and the store's ticket, if it is the current one, becomes the
// ticket to go on with.
bool CPaymentDriver::OnPaymentResolved(std::unique_ptr<CVOLM4_PaymentInfo> record,
                                       std::unique_ptr<CVOLM4_Ticket> ticket)
{
    // An acknowledgement without its record cannot match the held resolution.
    const std::string eps = record ? record->GetEpsNumber() : std::string();
    const std::string ticketText = record ? record->GetTicket() : std::string();
    const std::string subticketText = record ? record->GetSubticket() : std::string();
    PD_INFO("(%s) Payment resolved TKT: %s.%s, EPS: %s", Name(), PD_TEXT(ticketText), PD_TEXT(subticketText),
            PD_TEXT(eps));
    if (record && m_paymentResolution && IsAcknowledgementOf(*m_paymentResolution, *record)) {
        m_claimRecord.reset();
        // This call and the next read the held record, so they must come before the move that
        // empties m_paymentResolution.
        KeepPaidBeforeFromStore(*m_paymentResolution, ticket.get());
        RecordBookedCharge(*m_paymentResolution);
        m_resolvedPayment = std::move(m_paymentResolution);
        DeletePaymentResolutionFile();
        // Whichever state takes the acknowledgement, the proposal it paid is not paid again.
        if (m_isMobilePayment) {
            m_isMobilePayment = false;
            m_paymentType = 0;
            // The key comes from m_currentTicket, so both erasures have to happen before that
            // ticket is replaced below by one that may have another subticket selected.
            m_paymentProposals.erase(SelectedSubticketKey());
            m_tipProposals.erase(SelectedSubticketKey());
        }
        // No ticket, or one with another id, leaves m_currentTicket as it was.
        const bool pulled = ticket && ticket->GetId() == TicketId();
        if (pulled) {
            PD_DEBUG("(%s) Pulling ticket info from resolved payment. TKT: %s.%s, DUE: %s, PAID: %s", Name(),
                     PD_TEXT(ticket->GetId()), PD_TEXT(ticket->GetSelectedSubticketID()),
                     PD_TEXT(ticket->GetAmountDue()), PD_TEXT(ticket->GetAmountAuthSubTicketZero()));
            CPaymentModule* module = GetModule();
            // The store's copy names no subticket, or the one it last saw claimed: a module that pays a subticket
            // on its own goes on with the one just paid, not the whole ticket's amount due.
            if (module && module->AllowsSubticketPayment()) {
                ticket->SetSelectedSubticketID(CurrentSubticketId());
            }
            m_currentTicket = std::move(ticket);
            // Notes which of the module's ticket changes was current when this copy was taken
            // over.
            m_pulledTicketSequence = module ? module->GetTicketSequence() : -1;
        }
        // Only the active payment's path reads the acknowledged ticket at once, and so keeps its result from
        // showing twice.
        m_acknowledgedResultShown = ShowResultOwed(pulled && m_state == PaymentDriverState::Active);
        return true;
    }
    // Nothing is changed on this path: the held resolution and its file stay, so SendResolution
    // can send the result again.
    PD_ERROR("(%s) Unexpected payment resolved received TKT: %s.%s, EPS: %s", Name(), PD_TEXT(ticketText),
             PD_TEXT(subticketText), PD_TEXT(eps));
    return false;
}

// Works like OnPaymentResolved for voids: a match ends the holding, anything else is logged and
// leaves the held record alone. Only a successful void releases the booked charge and is
// remembered as settled.
bool CPaymentDriver::OnVoidResolved(std::unique_ptr<CVOLM4_VoidInfo> record)
{
    const std::string eps = record ? record->GetEpsNumber() : std::string();
    const std::string ticketText = record ? record->GetTicket() : std::string();
    const std::string subticketText = record ? record->GetSubticket() : std::string();
    PD_INFO("(%s) Void resolved TKT: %s.%s, EPS: %s", Name(), PD_TEXT(ticketText), PD_TEXT(subticketText),
            PD_TEXT(eps));
    if (record && m_voidResolution && IsAcknowledgementOf(*m_voidResolution, *record)) {
        // A voided charge may be paid again.
        if (m_voidResolution->GetResolved() == CVOLM4_VoidInfo::RESOLVED_SUCCESS) {
            std::erase_if(m_bookedCharges, [&](const BookedCharge& charge) { return charge.eps == eps; });
            // Kept before the resolution file goes: a stop in between leaves both, never neither.
            m_settledVoids.Add(RequestOf(*m_voidResolution), *m_voidResolution);
        }
        // Moved only now, because the settled void above is built from the held record.
        m_resolvedVoid = std::move(m_voidResolution);
        DeleteVoidResolutionFile();
        // With the request file gone, TickBoot finds no started void to take up after the next
        // start.
        m_files.DeleteVoidRequestFile();
        return true;
    }
    PD_ERROR("(%s) Unexpected void resolved received TKT: %s.%s, EPS: %s", Name(), PD_TEXT(ticketText),
             PD_TEXT(subticketText), PD_TEXT(eps));
    return false;
}

bool CPaymentDriver::AcknowledgePayment(CAppBusPacket& packet)
{
    // The record travels in the first slot and the store's ticket in the second. The payloads are
    // taken out of the packet, so it can be acknowledged only once.
    return OnPaymentResolved(packet.TakePayload<CVOLM4_PaymentInfo>(Slot::First),
                             packet.TakePayload<CVOLM4_Ticket>(Slot::Second));
}

bool CPaymentDriver::AcknowledgeVoid(CAppBusPacket& packet)
{
    return OnVoidResolved(packet.TakePayload<CVOLM4_VoidInfo>(Slot::First));
}

void CPaymentDriver::LogUnexpectedPosPacket(const CAppBusPacket& packet)
{
    PD_ERROR("(%s) Unexpected pos packet \"%s\":\"%s\".", Name(), PD_TEXT(packet.GetResource()),
             PD_TEXT(packet.GetVerb()));
}

// Clears memory only. The files, the queued voids and the settled voids stay, which lets TickBoot
// read a started void back.
void CPaymentDriver::ClearRecords()
{
    m_resolvedPayment.reset();
    m_currentVoid.reset();
    m_resolvedVoid.reset();
    m_paymentResolution.reset();
    m_voidResolution.reset();
    m_currentTicket.reset();
    m_processorRecord.reset();
    m_claimRecord.reset();
}

void CPaymentDriver::UnlockTicket()
{
    if (CPaymentModule* module = GetModule()) {
        module->UnlockTicket();
    }
}

void CPaymentDriver::LockTicket()
{
    if (CPaymentModule* module = GetModule()) {
        module->LockTicket();
    }
}

// False leaves the packet with the caller, for others to look at. True means it was taken, even if
// the present state has no use for it, and the caller's pointer is then empty.
bool CPaymentDriver::HandlePosPacket(std::unique_ptr<CAppBusPacket>& packet)
{
    if (!packet ||
        !(packet->Matches("POST", "/retail/TicketClaim") || packet->Matches("POST", "/retail/PaymentResolved") ||
          packet->Matches("POST", "/retail/VoidResolved") || packet->Matches("POST", "/retail/VoidRequest"))) {
        return false;
    }
    std::unique_ptr<CAppBusPacket> owned = std::move(packet);
    // Handled ahead of the state switch, because the store may ask for a void in any driver state.
    if (owned->Matches("POST", "/retail/VoidRequest")) {
        OnVoidRequest(std::move(owned));
        return true;
    }
    switch (m_state) {
    case PaymentDriverState::ResolvingStored:
        // The two resolving states share one handler; the flag tells it whether the driver is in
        // ResolvingFromProcessor.
        HandleResolvingPosPacket(std::move(owned), false);
        break;
    case PaymentDriverState::ResolvingFromProcessor:
        HandleResolvingPosPacket(std::move(owned), true);
        break;
    case PaymentDriverState::Active:
        HandleActivePosPacket(std::move(owned));
        break;
    default:
        // The remaining states expect no answer from the store, so the packet is logged and
        // dropped.
        LogUnexpectedPosPacket(*owned);
        break;
    }
    return true;
}
