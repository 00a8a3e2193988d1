#pragma once

#include "data/volm4/PaymentInfo.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "stall/modules/BaseDriver.h"
#include "stall/modules/PaymentPrompts.h"
#include "stall/modules/PaymentResolutionFile.h"
#include "stall/modules/PaymentServiceRequests.h"
#include "stall/modules/PaymentTicketView.h"
#include "stall/modules/SettledVoids.h"
#include "utilities/Timer.h"
#include "utilities/app_bus/AppBusNode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class PaymentDriverState : int32_t {
    WaitingForPos = 0,
    ResolvingStored = 1,
    ConnectingProcessor = 2,
    QueryingProcessor = 3,
    WaitingForBusyProcessor = 4,
    ResolvingFromProcessor = 5,
    Active = 6,
    WaitingForCleanup = 7,
};

enum class PaymentSubState : int32_t {
    Idle = 0,
    PaymentStarted = 1,
    WaitingForSwipe = 2,
    WaitingForTip = 3,
    ClaimingTicket = 4,
    PaymentProcessing = 5,
    VoidStarting = 6,
    VoidRunning = 7,
    Resolving = 8,
};

// The code the report facade gets for a state and sub-state.
int PaymentDriverReportCode(PaymentDriverState state, PaymentSubState subState);

// The pay-at-the-stall logic between the store, the stall's payment service and the customer UI. It first
// settles what earlier runs left with the store and the processor, then takes one ticket at a time through
// payment, tip, ticket claim, processing, voiding and resolution. Module manager's thread only.
class CPaymentDriver : public CBaseDriver {
public:
    struct TipProposal {
        std::string text;
        int32_t amountCents = 0;
    };
    // The questions a module asks about the payment's progress.
    enum class Question { PaymentInProgress, WaitingForSwipe, PaymentActive, FullyPaid, BeenActive };

    // The clock of the driver's timers; tests pass their own.
    explicit CPaymentDriver(CTimer::Clock clock = &MonotonicSeconds);
    ~CPaymentDriver() override;

    bool CanUpgrade() override { return true; }
    bool CanSetInactive() override;
    void OnSetInactive() override;
    void OnSetActive() override;
    void OnInitialize() override;
    void OnShutdown() override;
    void TickBoot() override;
    void TickRun() override;

    // Whether the UI shows the tip offer now; the program hands in the UI manager's answer. Without one the
    // driver offers no tip. Safe from any thread.
    static void SetTippingQuestion(bool (*question)()) { s_tippingQuestion = question; }

    // The longest waits for an answer that may never come, in seconds.
    static constexpr int64_t kTipAnswerSeconds = 60;
    static constexpr int64_t kCleanupAnswerSeconds = 30;
    static constexpr int64_t kBusyResultSeconds = 60;

    // The processor-record handler of Active, chosen by sub-state.
    virtual void HandleProcessorRecord(std::unique_ptr<CPaymentInfo> record);
    virtual void SetPaymentState(PaymentSubState subState);
    // The claim after an accepted card swipe.
    virtual void ClaimTicket();
    // The record carrying the customer's tip: claims the ticket.
    virtual void OnSwipeAccepted(std::unique_ptr<CPaymentInfo> record);
    // The tip offer when tipping is enabled, else null.
    virtual std::unique_ptr<CAppBusPacket> OfferTip();
    virtual std::unique_ptr<CAppBusPacket> BuildTipEvent();

    // The log name and the UI mode that receives its payment prompts.
    void SetName(const std::string& name);
    void SetUIModeName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    const std::string& GetUIModeName() const { return m_uiModeName; }
    // The payment settings read again; the timers keep running.
    void ReloadConfig();

    void SetStallConnected(bool connected) { m_stallConnected = connected; }
    void SetProcessorOnline(bool online) { m_processorOnline = online; }
    void SetMobileCode(int32_t code) { m_mobileCode = code; }
    bool IsStallConnected() const { return m_stallConnected; }
    bool IsProcessorOnline() const { return m_processorOnline; }
    int32_t GetMobileCode() const { return m_mobileCode; }

    // True when the driver took the packet (it is then moved out of `packet`); false leaves it with the
    // module.
    bool HandlePosPacket(std::unique_ptr<CAppBusPacket>& packet);
    bool HandleProcessorPacket(std::unique_ptr<CAppBusPacket>& packet);
    // Every UI packet routed to "PaymentDriver"; the driver owns it.
    void HandleUIPacket(std::unique_ptr<CAppBusPacket> packet) { HandleTipAdded(std::move(packet)); }
    void HandleTipAdded(std::unique_ptr<CAppBusPacket> packet);

    // A card payment is being processed: claim, processing or resolution.
    bool IsPaymentInProgress() const;
    // A payment has begun and waits for the card swipe.
    bool IsWaitingForSwipe() const;
    // The processor is settled and a payment can run.
    bool IsPaymentActive() const;
    // The processor has been settled at least once since the program started: before that it is still being
    // started and connected (or cannot be).
    bool HasBeenActive() const;
    // Nothing is due on what is being paid: the module's ticket, or its selected subticket when the selection
    // names one that exists. False without a ticket.
    bool IsFullyPaid() const;

    // Proposals by subticket id, each replacing the one held under its key.
    void AddPaymentProposal(const std::string& key, const std::string& giftcardNumber);
    void AddTipProposal(const std::string& key, const std::string& text, int32_t amountCents);
    // Null when none is held under the key.
    const std::string* GetPaymentProposal(const std::string& key) const;
    const TipProposal* GetTipProposal(const std::string& key) const;

    PaymentDriverState GetState() const { return m_state; }
    PaymentSubState GetSubState() const { return m_subState; }
    const CVOLM4_PaymentInfo* GetPaymentResolution() const { return m_paymentResolution.get(); }
    const CVOLM4_VoidInfo* GetVoidResolution() const { return m_voidResolution.get(); }
    const CVOLM4_PaymentInfo* GetResolvedPayment() const { return m_resolvedPayment.get(); }
    const CVOLM4_VoidInfo* GetResolvedVoid() const { return m_resolvedVoid.get(); }
    const CVOLM4_PaymentInfo* GetClaimRecord() const { return m_claimRecord.get(); }
    const CVOLM4_Ticket* GetCurrentTicket() const { return m_currentTicket.get(); }
    size_t GetQueuedVoidCount() const { return m_voidQueue.size(); }
    const std::string& GetPaymentResolutionPath() const { return m_files.GetPaymentResolutionPath(); }
    const std::string& GetVoidResolutionPath() const { return m_files.GetVoidResolutionPath(); }

    // Test hook, unused by the program: the answer to a question, in place of the driver's own; nullopt
    // gives the driver's own answer back. Safe from any thread.
    void ScriptAnswer(Question question, std::optional<bool> answer);

private:
    // Main states (recovery).
    void SetDriverState(PaymentDriverState state);
    void ReportState();
    void TickWaitingForPos();
    void TickResolvingStored();
    void TickConnectingProcessor();
    void TickQueryingProcessor();
    void TickWaitingForBusyProcessor();
    void TickResolvingFromProcessor();
    void TickWaitingForCleanup();
    void HandleResolvingPosPacket(std::unique_ptr<CAppBusPacket> packet, bool fromProcessor);
    // Warns with the line of the lost link and leaves for WaitingForPos or ConnectingProcessor; false when
    // both links are up.
    bool LeaveOnLinkLoss(const char* posLine, const char* processorLine);
    void EnterActiveIdle();
    void OnTicketChangeNotConnected();
    void OnStatusAnswer(std::unique_ptr<CPaymentInfo> record);
    void OnBusyResult(std::unique_ptr<CPaymentInfo> record);
    void OnCleanupAnswer(std::unique_ptr<CPaymentInfo> record);
    // The success or failure line of an END_PAYMENT, END_VOID or END_CARD_READ answer; false for another
    // operation.
    bool LogEndAnswer(const CPaymentInfo& record);

    // Active: payments and tips.
    void TickActive();
    bool LostLinkWhileActive();
    bool RefreshTicket();
    void TickPaymentIdle(bool ticketChanged);
    void TickWaitingForSwipe();
    // The payment waiting for a card was begun for the tip proposal's own amount.
    bool IsBegunForTipProposal() const;
    // Ends the payment waiting for a card so that the tip proposal is begun for its own amount.
    void EndPaymentForTip();
    // Once the tip that ended the ticket's payment is done, the ticket is read again and its payment begun anew.
    void ResumeTicketPaymentAfterTip();
    void AwaitEndOfRestartedPayment();
    void TickWaitingForTip();
    void TickClaimingTicket();
    void TickResolving();
    // A result that does not come (the processor still settling the sale with its host): after a bounded wait the
    // customer is told the payment is still being processed; the driver goes on waiting for the result.
    void StartProcessingWait();
    void TickPaymentProcessing();
    void ShowStillProcessing();
    // The processor's verdict on a sale the customer was told is still being processed (none: the sale is gone
    // without a result); only a sale given up sends the customer to the carhop.
    void TellCustomerVerdict(const CVOLM4_PaymentInfo* verdict);
    // Shows the acknowledged result of a sale whose verdict came after the still-processing notice; true when that
    // was the final result (nothing left to pay). `pulled`: the acknowledgement brought the store's ticket, and the
    // active payment reads it at once.
    bool ShowResultOwed(bool pulled);
    // Once the store acknowledged a payment: the ticket it acknowledged with (`pulled`) is read on the next step as a
    // ticket change, for the store need not send it again. Left with money due, its result (declined, partly
    // approved, failed) is shown at once, and the rest begun from it without showing it again.
    void ReadAcknowledgedTicket(bool pulled);
    void ShowDueResult();
    // What a ticket says of the money and the state the driver reads, as one text.
    static std::string TicketFigures(const CVOLM4_Ticket& ticket);
    void OnTicketChanged();
    // The changed ticket says what the acknowledged one the waiting payment was begun from said.
    bool RepeatsTicketBegunFrom() const;
    void OnIdleTicketChange();
    // Tells the screen and the module that the ready ticket needs no payment.
    void ShowNothingDue();
    // Sends the customer to pay at the window for an amount due that cannot be read; nothing is charged.
    void RefuseUnreadableAmount(const std::string& dueText);
    void OnTipAdded(std::unique_ptr<CAppBusPacket> packet);
    // False, with the customer sent to pay at the window, when the amount due cannot be read.
    bool BeginCardPayment();
    void BeginTipPayment();
    void SendClaim();
    void CancelPayment();
    void SendErrorResolution();
    void RestartCardPayment();
    void FailMobileClaim();
    void FailSwipe();
    void LeaveResolving();
    void HandleActivePosPacket(std::unique_ptr<CAppBusPacket> packet);
    void OnClaimAnswer(CAppBusPacket& packet);
    // The claim answer's ticket is the one claimed and shows nothing due on what is being paid.
    bool ClaimShowsNothingDue(const CVOLM4_Ticket* ticket) const;
    // The store's claimed ticket with what is being paid selected.
    std::unique_ptr<CVOLM4_Ticket> ClaimedCopy(const CVOLM4_Ticket& ticket) const;
    // What the store's claimed ticket shows due on what is being paid; none when it cannot be read.
    std::optional<int32_t> ClaimedDueCents(const CVOLM4_Ticket& ticket) const;
    // Sets the running payment to what the claimed ticket shows due.
    void ChargeClaimedDue(const CVOLM4_Ticket& ticket);
    // Keeps what the claimed ticket shows paid, for telling a copy from before the charge's booking.
    void KeepClaimedPaid(const CVOLM4_Ticket& ticket);
    void RecordBookedCharge(const CVOLM4_PaymentInfo& resolution);
    void ForgetBookedCharges(const std::string& ticketId);
    // The current ticket is a copy from before a charge the store booked on it.
    bool IsAmountDueBooked() const;
    void LogUnexpectedPosPacket(const CAppBusPacket& packet);

    // Active: processor answers.
    void OnBeginPaymentAnswer(std::unique_ptr<CPaymentInfo> record);
    void OnSwipeAnswer(std::unique_ptr<CPaymentInfo> record);
    void OnTipAnswer(std::unique_ptr<CPaymentInfo> record);
    void OnClaimingAnswer(std::unique_ptr<CPaymentInfo> record);
    void OnPaymentResult(std::unique_ptr<CPaymentInfo> record);
    void LogUnexpectedProcessorRecord(const CPaymentInfo& record, bool fullStop = true);
    void LogPaymentFinished(const CPaymentInfo& record, const CVOLM4_PaymentInfo& resolution);
    // The completed payment to the report streams, unless that very result was reported already. `found`: a result
    // found on the way back to Active, whose payment trace the stall's or its processor's stop may have ended.
    void ReportCompletedOnce(const CVOLM4_PaymentInfo& resolution, bool found);
    static std::string PaymentReportKey(const CVOLM4_PaymentInfo& resolution);
    void LogVoidFinished(const CVOLM4_VoidInfo& resolution);
    std::unique_ptr<CVOLM4_PaymentInfo> MakePaymentResolution(const CPaymentInfo& record) const;
    std::unique_ptr<CVOLM4_VoidInfo> MakeVoidResolution(const CPaymentInfo& record) const;

    // Active: voids.
    void OnVoidRequest(std::unique_ptr<CAppBusPacket> packet);
    // The refusal line of a void request in Active; null when it is queued.
    const char* ActiveVoidRefusal(const CVOLM4_VoidInfo& request) const;
    void StartVoidForTicket();
    void StartBackgroundVoid();
    void StartQueuedVoid(std::unique_ptr<CVOLM4_VoidInfo> voidInfo);
    void OnVoidStartAnswer(std::unique_ptr<CPaymentInfo> record);
    void OnVoidRunAnswer(std::unique_ptr<CPaymentInfo> record);
    // Holds the finished void's result for the store and ends the void on the processor.
    void ResolveFinishedVoid(std::unique_ptr<CPaymentInfo> record);
    void RemoveQueuedVoid(const std::string& epsNumber);
    // Removes the queued request of the void that finished: the one that was started, else the result's.
    void RemoveFinishedVoid(const std::string& resultEps);
    bool IsVoidQueued(const std::string& epsNumber) const;
    // A request for a void the store already acknowledged as done is answered with its result; false for any
    // other.
    bool AnswerSettledVoid(const CVOLM4_VoidInfo& request);
    // The store's request of the void of `result`: the started one (kept on disk across a restart), else the result
    // itself.
    const CVOLM4_VoidInfo& RequestOf(const CVOLM4_VoidInfo& result) const;

    // Store messages.
    void SendToPos(std::unique_ptr<CAppBusPacket> packet);
    void SendPaymentSwipe(bool successful, bool mobile);
    void SendTicketClaim(const std::string& ticketId, const std::string& subticketId);
    void SendResolution();
    void SendVoidRefusal(std::unique_ptr<CVOLM4_VoidInfo> voidInfo);
    void QueueVoid(std::unique_ptr<CVOLM4_VoidInfo> voidInfo);
    // True when the record acknowledged the held result, which is then settled.
    bool OnPaymentResolved(std::unique_ptr<CVOLM4_PaymentInfo> record, std::unique_ptr<CVOLM4_Ticket> ticket);
    bool OnVoidResolved(std::unique_ptr<CVOLM4_VoidInfo> record);
    bool AcknowledgePayment(CAppBusPacket& packet);
    bool AcknowledgeVoid(CAppBusPacket& packet);
    void ClearRecords();
    void UnlockTicket();
    void LockTicket();
    void ClearProposals();

    // Resolution files.
    void StorePaymentResolution(std::unique_ptr<CVOLM4_PaymentInfo> record);
    void StoreVoidResolution(std::unique_ptr<CVOLM4_VoidInfo> record);
    // What the claimed ticket showed paid before the charge comes back with the result it was kept for.
    void LoadResolutionFiles();
    // What is kept beside the held payment result: what its claimed ticket showed paid, when known.
    CPaymentResolutionFiles::PaymentNotes PaymentResolutionNotes() const;
    // A result whose claim is not known here (found at the processor after a restart, or read from a file that
    // lacks it): what was paid before the charge is what the store's acknowledged ticket shows paid, less the
    // charge, when that ticket shows the charge booked.
    void KeepPaidBeforeFromStore(const CVOLM4_PaymentInfo& resolution, const CVOLM4_Ticket* storeTicket);
    void DeletePaymentResolutionFile() { m_files.DeletePaymentResolutionFile(); }
    void DeleteVoidResolutionFile() { m_files.DeleteVoidResolutionFile(); }

    // Requests to the payment service.
    void RequestEndPayment() { m_requests.RequestEndPayment(m_processorRecord.get()); }
    void RequestEndVoid() { m_requests.RequestEndVoid(m_processorRecord.get()); }
    // The end of a finished payment or void at the processor, which then drops its record of the result: held while
    // the stall's own file does not hold the result, else the result would live only in memory.
    enum class HeldEnd { None, Payment, Void };
    void EndOnceKept(HeldEnd end);
    // Each step: writes the held result's file again; once it holds it, or the store has acknowledged it, the held
    // end goes to the processor.
    void SendHeldEnd();

    // UI.
    CPaymentPrompts::Input PromptInput() const;
    void SendPaymentEvent(PaymentEventCode code) { m_prompts.SendEvent(code, PromptInput()); }
    // A ticket change that opens no payment: what the screens still ask for is taken back.
    void ClearPrompts() { m_prompts.SendNothingPayable(PromptInput()); }
    void ShowSwipe() { m_prompts.ShowSwipe(PromptInput()); }
    void ShowProcessing() { m_prompts.ShowProcessing(PromptInput()); }
    void ShowResult() { m_prompts.ShowResult(PromptInput()); }
    void ShowPaymentNotConnected() { m_prompts.ShowPaymentNotConnected(PromptInput()); }
    void ShowBadSwipe() { m_prompts.ShowBadSwipe(PromptInput()); }
    void ShowPaymentError() { m_prompts.ShowPaymentError(PromptInput()); }
    bool IsTippingEnabled() const;

    // Derived values of the current ticket and the results the store acknowledged.
    CPaymentTicketView View() const
    {
        return CPaymentTicketView(m_currentTicket.get(), m_resolvedPayment.get(), m_resolvedVoid.get());
    }
    std::string TicketId() const { return View().TicketId(); }
    std::string CurrentSubticketId() const { return View().CurrentSubticketId(); }
    // The key of the proposals: the ticket's "SelectedSubticketID" as it is.
    std::string SelectedSubticketKey() const;
    std::optional<int32_t> AmountDueCents() const { return View().AmountDueCents(); }
    bool NeedsPayment() const { return View().NeedsPayment(); }
    bool HasManySubtickets() const { return View().HasManySubtickets(); }
    bool IsTicketRecalled() const { return View().IsTicketRecalled(); }
    bool IsResolvedPaymentForTicket() const { return View().IsResolvedPaymentForTicket(); }
    bool HasPaymentProposal() const;
    bool HasTipProposal() const;
    bool HasQueuedVoidForTicket() const;
    bool HasPaymentResolution() const { return m_paymentResolution != nullptr; }
    bool HasVoidResolution() const { return m_voidResolution != nullptr; }
    bool IsPayable() const;

    std::optional<bool> Scripted(Question question) const;
    const char* Name() const { return m_name.c_str(); }

    std::string m_name;
    std::string m_uiModeName;
    bool m_stallConnected = false;
    bool m_processorOnline = false;
    bool m_beenActive = false;
    bool m_acceptingPayments = false;
    PaymentDriverState m_state = PaymentDriverState::WaitingForPos;
    std::string m_rootFolder;
    int32_t m_ticketClaimTimeoutSeconds = 10;
    int32_t m_maxClaimAttempts = 3;
    int32_t m_resolutionResendTimeoutSeconds = 55;
    int32_t m_stallNumber = 0;
    PaymentSubState m_subState = PaymentSubState::Idle;
    int32_t m_claimAttempts = 0;
    CTimer m_claimTimer;
    std::unique_ptr<CVOLM4_Ticket> m_currentTicket;
    int32_t m_ticketSequence = 0;
    // The module's ticket sequence when an acknowledgement brought the store's updated ticket (-1: none): the
    // module's ticket of that sequence is older than the one the driver holds.
    int32_t m_pulledTicketSequence = -1;
    // A ticket change came while the payment was claimed, processed or resolved, and was not acted on: the ticket is
    // read again once the payment is settled, and the store's ticket decides what comes next.
    bool m_ticketChangeUnread = false;
    // What the ticket the store acknowledged the last payment with says of its money and state, once its result is
    // on the screens (empty: none): a ticket of the store that says the same brings no new result.
    std::string m_acknowledgedFigures;
    // The acknowledgement of the last payment showed its final result already.
    bool m_acknowledgedResultShown = false;
    // The ticket change being read is the store's ticket again as it acknowledged the last payment with it.
    bool m_ticketRepeatsAcknowledged = false;
    // The acknowledgement of the last payment showed its result with money still due (after the still-processing
    // notice), or the processor's verdict sent the customer to the carhop before it.
    bool m_dueResultShown = false;
    bool m_givenUpShown = false;
    // What the acknowledged ticket said when its result with money due went to the screens (empty: none): the
    // payment begun for the same ticket asks for nothing they do not show already.
    std::string m_dueResultFigures;
    // The payment being begun is for what the screens show already: its start sends no prompt and no event.
    bool m_beginRepeatsResult = false;
    // What the acknowledged ticket said that the payment waiting for a card was begun from (empty: none): the
    // store's same ticket sent again begins it no second time.
    std::string m_begunFromAcknowledged;
    std::unique_ptr<CVOLM4_PaymentInfo> m_resolvedPayment;
    bool m_suppressSwipePrompt = false;
    std::deque<CVOLM4_VoidInfo> m_voidQueue;
    std::unique_ptr<CVOLM4_VoidInfo> m_currentVoid;
    std::unique_ptr<CVOLM4_VoidInfo> m_resolvedVoid;
    std::unique_ptr<CVOLM4_PaymentInfo> m_paymentResolution;
    std::unique_ptr<CVOLM4_VoidInfo> m_voidResolution;
    std::unique_ptr<CPaymentInfo> m_processorRecord;
    CTimer m_resendTimer;
    CTimer m_statusTimer;
    std::unique_ptr<CVOLM4_PaymentInfo> m_claimRecord;
    // Bounds the waits for the tip, the processor's clean-up answer and a busy processor's result.
    CTimer m_waitTimer;
    // Bounds the customer's wait on the processing screen; the customer is told once per payment.
    CTimer m_processingTimer;
    bool m_processingNoticeShown = false;
    // The customer was told the payment is still being processed and waits for the processor's verdict.
    bool m_customerAwaitsVerdict = false;
    // That verdict was a charge or a decline, shown to the customer once the store acknowledges it.
    bool m_resultOwedToCustomer = false;
    // Charges the store acknowledged on the current ticket: a copy of it that shows the last one neither authorised,
    // nor taken off its amount due, nor paid is not paid again.
    struct BookedCharge {
        std::string ticket;
        std::string subticket;
        std::string eps;
        // Paid, tip aside.
        int32_t amountCents = 0;
        // What the charge left due on the ticket.
        int32_t dueLeftCents = 0;
        // What the claimed ticket showed paid before the charge; none when it did not show it.
        std::optional<int64_t> paidBeforeCents;
    };
    std::vector<BookedCharge> m_bookedCharges;
    // What the ticket claimed for the running payment showed paid, for the charge booked next.
    struct ClaimedPaid {
        std::string ticket;
        std::string subticket;
        int64_t cents = 0;
    };
    std::optional<ClaimedPaid> m_claimedPaid;
    std::map<std::string, std::string> m_paymentProposals;
    std::map<std::string, TipProposal> m_tipProposals;
    bool m_isMobilePayment = false;
    int8_t m_paymentType = 0;
    // A tip proposal ended the ticket's payment while it waited for a card.
    bool m_ticketPaymentEndedForTip = false;
    // The amount of the tip the last payment was begun for; none for a payment of the ticket.
    std::optional<int32_t> m_begunTipCents;
    int32_t m_mobileCode = -1;
    // The report code last sent, so that only changes are reported.
    int m_reportedCode = -1;
    // The last payment result reported as completed, or found in its file at a start: the processor may show it
    // again once the store has it.
    std::string m_reportedPayment;
    CPaymentResolutionFiles m_files;
    // The last payment and void results kept could not be written to their files.
    bool m_paymentResultUnwritten = false;
    bool m_voidResultUnwritten = false;
    HeldEnd m_heldEnd = HeldEnd::None;
    std::unique_ptr<CPaymentInfo> m_heldEndRecord;
    CSettledVoids m_settledVoids;
    CPaymentServiceRequests m_requests;
    CPaymentPrompts m_prompts;

    inline static std::atomic<bool (*)()> s_tippingQuestion { nullptr };

    static constexpr int8_t kOwnAnswer = -1;
    std::array<std::atomic<int8_t>, 5> m_scripted { kOwnAnswer, kOwnAnswer, kOwnAnswer, kOwnAnswer, kOwnAnswer };
};
