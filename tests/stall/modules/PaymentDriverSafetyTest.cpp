// The payment driver never charges twice, never loses a charge and never waits for ever.

#include "PaymentDriverFixture.h"
#include "data/volm4/MoneyText.h"
#include "utilities/DesignWaits.h"

#include <climits>
#include <filesystem>

namespace payment_test {
namespace {

size_t CountOf(const std::vector<std::string>& operations, const std::string& operation)
{
    return static_cast<size_t>(std::count(operations.begin(), operations.end(), operation));
}

const CVOLM4_PaymentInfo* SentResolution(const Packets& packets)
{
    for (const auto& packet : packets) {
        if (packet->Matches("POST", "/retail/PaymentResolved")) {
            return packet->GetPayload<CVOLM4_PaymentInfo>(Slot::First);
        }
    }
    return nullptr;
}

TEST_F(PaymentDriverTest, AResolutionFileThatCannotBeReadIsSetAsideAndPaymentsGoOn)
{
    const std::filesystem::path folder = m_root.Path() / "root/data/stall/payment";
    std::filesystem::create_directories(folder / "paymentresolution.json");

    BringActive();
    EXPECT_TRUE(Logged("Info | (Retail) POS Resolved. Initialize payment processor."));
    EXPECT_FALSE(std::filesystem::exists(folder / "paymentresolution.json"));
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        kept += entry.path().filename().string().starts_with("paymentresolution.json.unreadable-") ? 1 : 0;
    }
    EXPECT_EQ(kept, 1u);

    // The next result has its file again.
    RunToProcessing();
    PaymentResult("FULL_AUTH", 800);
    EXPECT_NE(PaymentFile().find("\"E100\""), std::string::npos);
}

// A charged result waits for the store's acknowledgement across a store-link loss while its file is torn: the
// result in memory is sent again, not an error resolution for the claimed ticket.
TEST_F(PaymentDriverTest, AResultHeldInMemoryIsNotGivenUpForAFileThatNoLongerReads)
{
    BringActive();
    RunToProcessing();
    PaymentResult("FULL_AUTH", 800);
    ToStore();
    m_driver.SetStallConnected(false);
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForPos);
    m_root.Write("root/data/stall/payment/paymentresolution.json", R"({ "Transaction" : { "TICK)");

    m_driver.SetStallConnected(true);
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    const Packets sent = ToStore();
    const CVOLM4_PaymentInfo* resolution = SentResolution(sent);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetEpsNumber(), "E100");
    EXPECT_EQ(resolution->GetResolution(), CVOLM4_PaymentInfo::RESOLUTION_FULL_AUTH);
    EXPECT_EQ(resolution->GetAmountPaid(), 800);
    // The file holds the result again, should the program stop before the store answers.
    EXPECT_NE(PaymentFile().find("\"E100\""), std::string::npos);
}

// A tip proposal that meets a ticket change, in the tick it is taken or on the way back to Active, is not
// begun and canceled on every tick.
TEST_F(PaymentDriverTest, ATipProposalMeetingATicketChangeIsNotBegunAndCanceledForEver)
{
    const char* cases[] = { "store update in the tick of the proposal", "return to Active" };
    for (const std::string name : cases) {
        SCOPED_TRACE(name);
        m_module.SetTicket(nullptr);
        BringActive();
        m_module.SetTicket(Ticket("T1", "TOTALED", "0.00"));
        Tick();
        Requests();
        m_driver.AddTipProposal("0", "6000", 150);
        if (name == "return to Active") {
            m_driver.SetProcessorOnline(false);
            Tick();
            m_driver.SetProcessorOnline(true);
            Tick(2);
            Requests();
            StatusAnswer("Idle");
        } else {
            m_module.SetTicket(Ticket("T1", "TOTALED", "0.00"));
        }
        Tick(20);
        const std::vector<std::string> sent = Requests();
        EXPECT_LE(CountOf(sent, "BEGIN_PAYMENT"), 1u);
        EXPECT_EQ(CountOf(sent, "END_PAYMENT"), 0u);
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A tip is charged through a claim of the ticket: on a ticket that cannot be claimed it is not begun.
TEST_F(PaymentDriverTest, ATipProposalOnATicketNotReadyForPaymentIsDropped)
{
    BringActive();
    m_module.SetTicket(Ticket("T1", "COMPLETE", "0.00"));
    Tick();
    m_driver.AddTipProposal("0", "6000", 150);
    Tick(5);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(m_driver.GetTipProposal("0"), nullptr);
    EXPECT_TRUE(Logged("Warning | (Retail) Tip proposal dropped: ticket T1 is not ready for payment."));
}

// The same sale is voided once, whether the store asks twice or the processor answers with its own number.
TEST_F(PaymentDriverTest, EachSaleIsVoidedOnce)
{
    struct Case {
        const char* name;
        int requests;             // void requests for the same sale
        const char* eps;          // the sale's
        const char* answeredEps;  // the sequence number of the processor's result
    };
    const Case cases[] = {
        { "asked twice", 2, "E7", "E7" },
        { "answered with another number", 1, "E8", "P-77" },
    };
    m_module.openTicket = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BringActive();
        for (int i = 0; i < c.requests; ++i) {
            EXPECT_TRUE(FromStore("/retail/VoidRequest", VoidRequest("T9", c.eps)));
        }
        EXPECT_EQ(m_driver.GetQueuedVoidCount(), 1u);
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
        Answer("BEGIN_VOID");
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_VOID" });
        Answer("RUN_VOID", "SUCCESS", [&](CPaymentInfo& r) {
            r.SetTransactionState("SUCCESS");
            r.SetSequenceNumber(c.answeredEps);
        });
        EXPECT_EQ(m_driver.GetQueuedVoidCount(), 0u);
        AcknowledgeVoid(c.answeredEps);
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        Requests();
        Tick(3);
        EXPECT_EQ(CountOf(Requests(), "BEGIN_VOID"), 0u);
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A charge the store booked is not begun again on the same ticket for the same amount until the store sends a
// newer ticket: neither when its acknowledgement carried no ticket and the processor link blipped, nor when the
// module hands over a copy of the ticket from before the booking.
TEST_F(PaymentDriverTest, ABookedChargeIsNotBegunAgainOnAnOlderCopyOfTheTicket)
{
    struct Case {
        const char* name;
        const char* ackDue;  // the ticket with the acknowledgement; null: none
        bool blip;           // the processor link blips after the acknowledgement
        bool parkedCopy;     // the module then hands over its copy of the ticket from before the booking
    };
    const Case cases[] = {
        { "acknowledged without its ticket, then a link blip", nullptr, true, false },
        { "the module's parked copy after the acknowledgement", "0.00", false, true },
        { "both", nullptr, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChargeAfresh("FULL_AUTH", 800, "E100");
        Requests();
        AcknowledgePayment("E100", c.ackDue ? Ticket("T1", "TOTALED", c.ackDue) : nullptr);
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        if (c.blip) {
            m_driver.SetProcessorOnline(false);
            Tick();
            m_driver.SetProcessorOnline(true);
            Tick(2);
            Requests();
            StatusAnswer("Idle");
        }
        if (c.parkedCopy) {
            m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
        }
        Tick(3);
        EXPECT_EQ(CountOf(Requests(), "BEGIN_PAYMENT"), 0u);
        EXPECT_TRUE(Logged("Info | (Retail) 800 cents on ticket T1.0 already charged and booked; waiting for the "
                           "store's ticket."));

        // The store's newer ticket, with the charge among what it authorised, asks for more, and that is paid.
        m_module.SetTicket(TicketFrom(R"({"Id":"T1","State":"TOTALED","AmountDue":"3.00","Total":"11.00",)"
                                      R"("AmountAuthSubTicketZero":"8.00","SelectedSubticketID":"0"})"));
        Tick();
        EXPECT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        EXPECT_EQ(m_lastRequest.GetAmountRequested(), "300");
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// After a partial approval the store's ticket asks for the rest. A missing authorised amount counts as none: the
// ticket shows the booked charge by its amount due as well, and only a copy that shows it neither way is held.
TEST_F(PaymentDriverTest, AfterAPartialApprovalTheRestIsAskedForWithOrWithoutTheAuthorisedAmount)
{
    struct Case {
        const char* name;
        const char* due;
        const char* authorised;  // null: the ticket leaves it out
        const char* begun;       // the amount begun; null: none
    };
    const Case cases[] = {
        { "the rest, without the authorised amount", "3.00", nullptr, "300" },
        { "the rest, with it", "3.00", "5.00", "300" },
        { "an older copy, without it", "8.00", nullptr, nullptr },
        { "an older copy, with nothing authorised", "8.00", "0.00", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChargeAfresh("PARTIAL_AUTH", 500, "E100");
        AcknowledgePayment("E100");
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        Requests();
        std::string ticket = R"({"Id":"T1","State":"TOTALED","Total":"8.00","SelectedSubticketID":"0","AmountDue":")" +
                             std::string(c.due) + "\"";
        if (c.authorised) {
            ticket += R"(,"AmountAuthSubTicketZero":")" + std::string(c.authorised) + "\"";
        }
        m_module.SetTicket(TicketFrom(ticket + "}"));
        Tick(3);
        const std::vector<std::string> requests = Requests();
        if (c.begun) {
            EXPECT_EQ(requests, std::vector<std::string> { "BEGIN_PAYMENT" });
            EXPECT_EQ(m_lastRequest.GetAmountRequested(), c.begun);
        } else {
            EXPECT_TRUE(requests.empty());
            EXPECT_TRUE(Logged("Info | (Retail) 800 cents on ticket T1.0 already charged and booked; waiting for the "
                               "store's ticket."));
        }
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// Nothing is booked for a declined card or a voided charge: the same amount is asked for again.
TEST_F(PaymentDriverTest, ADeclinedOrVoidedChargeIsAskedForAgain)
{
    BringActive();
    RunToProcessing();
    PaymentResult("DECLINE", 0, "E100");
    AcknowledgePayment("E100");
    Requests();
    m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
    Tick();
    EXPECT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });

    m_driver.SetStallConnected(false);
    Tick();
    m_module.SetTicket(nullptr);
    BringActive();
    RunToProcessing();
    PaymentResult("FULL_AUTH", 800, "E200");
    AcknowledgePayment("E200", Ticket("T1", "TOTALED", "0.00"));
    Requests();
    EXPECT_TRUE(FromStore("/retail/VoidRequest", VoidRequest("T1", "E200")));
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
    Answer("BEGIN_VOID");
    Requests();
    Answer("RUN_VOID", "SUCCESS", [](CPaymentInfo& r) { r.SetTransactionState("SUCCESS"); });
    AcknowledgeVoid("E200");
    m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
    Tick(2);
    EXPECT_EQ(CountOf(Requests(), "BEGIN_PAYMENT"), 1u);
}

// A claim the store answers with nothing due on the ticket runs no payment: a granted claim is released with an
// error resolution, a refused card claim does not begin the payment again.
TEST_F(PaymentDriverTest, AClaimAnsweredWithNothingDueStartsNoPayment)
{
    for (const bool granted : { true, false }) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        m_module.SetTicket(nullptr);
        BringActive();
        StartPayment();
        SwipeCard();
        Requests();
        ToStore();
        FromStore("/retail/TicketClaim", Ticket("T1", "TOTALED", "0.00"), granted);
        EXPECT_EQ(Requests(), std::vector<std::string> { "END_PAYMENT" });
        EXPECT_TRUE(Logged("Warning | (Retail) Ticket claim answered with nothing due on TKT T1.0; no payment runs."));
        const Packets sent = ToStore();
        const CVOLM4_PaymentInfo* resolution = SentResolution(sent);
        if (granted) {
            ASSERT_NE(resolution, nullptr);
            EXPECT_EQ(resolution->GetResolution(), CVOLM4_PaymentInfo::RESOLUTION_ERROR);
            EXPECT_EQ(resolution->GetAmountPaid(), 0);
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
            AcknowledgePayment("", Ticket("T1", "TOTALED", "0.00"));
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        } else {
            EXPECT_EQ(resolution, nullptr);
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
            EXPECT_EQ(m_driver.GetClaimRecord(), nullptr);
        }
        Tick(3);
        EXPECT_EQ(CountOf(Requests(), "BEGIN_PAYMENT"), 0u);
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A second card after a partial approval, as the store marks the ticket paid, is not charged: what the screens are
// told carries no payment for it (the 5.00 of the first card was told when it was charged), and no prompt approves
// the first card's 5.00 again.
TEST_F(PaymentDriverTest, ASecondCardAsTheStoreMarksTheTicketPaidIsToldAsNothingDue)
{
    for (const bool granted : { true, false }) {
        SCOPED_TRACE(granted ? "granted" : "refused");
        const std::string id = granted ? "T5" : "T6";
        m_module.SetTicket(nullptr);
        BringActive();
        StartPayment(Ticket(id, "TOTALED", "8.00"));
        SwipeCard();
        FromStore("/retail/TicketClaim", Ticket(id, "TOTALED", "8.00"), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        PaymentResult("PARTIAL_AUTH", 500, "E-" + id);
        AcknowledgePayment("E-" + id, Ticket(id, "TOTALED", "3.00"));
        Requests();
        m_module.SetTicket(Ticket(id, "TOTALED", "3.00"));
        Tick(2);
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        ASSERT_EQ(m_lastRequest.GetAmountRequested(), "300");
        Answer("BEGIN_PAYMENT");
        SwipeCard();
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
        Requests();
        ToStore();
        ToUI();

        FromStore("/retail/TicketClaim", Ticket(id, "PAID", "0.00"), granted);
        if (granted) {
            ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
            AcknowledgePayment("", Ticket(id, "PAID", "0.00"));
        }
        Tick();
        // The store's ticket follows.
        m_module.SetTicket(Ticket(id, "PAID", "0.00"));
        Tick(3);
        std::vector<int32_t> prompts;
        std::vector<std::pair<int32_t, int32_t>> told;
        for (const auto& packet : ToUI()) {
            if (const CPaymentPrompt* prompt = packet->GetPayload<CPaymentPrompt>(Slot::First)) {
                prompts.push_back(prompt->GetType());
            } else if (const PaymentEventRecord* record = packet->GetPayload<PaymentEventRecord>(Slot::First)) {
                told.emplace_back(record->amountDue, record->amountPaid);
            }
        }
        for (const int32_t type : prompts) {
            EXPECT_EQ(type, PROMPT_TOTALLED_NO_PAYMENT_DUE);
        }
        ASSERT_FALSE(told.empty());
        for (const auto& [due, paid] : told) {
            EXPECT_EQ(due, 0);
            EXPECT_EQ(paid, 0);
        }
        EXPECT_EQ(CountOf(Requests(), "BEGIN_PAYMENT"), 0u);
        m_driver.SetStallConnected(false);
        Tick();
    }
}

TEST_F(PaymentDriverTest, TheRemainingAmountIsWorkedOutBeyondThirtyTwoBits)
{
    BringActive();
    RunToProcessing();
    Answer("RUN_PAYMENT_AUTO", "SUCCESS", [](CPaymentInfo& r) {
        r.SetAmountRequested("2147483647");
        r.SetAmountAuthorized(-5);
        r.SetTransactionState("PARTIAL_AUTH");
        r.SetSequenceNumber("E1");
    });
    ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetAmountRemaining(), INT_MAX);
}

// Answers that may never come: the tip nobody chooses, the processor's clean-up answer and a busy processor's
// result. Each wait ends after its bound.
TEST_F(PaymentDriverTest, WaitsForAnswersThatMayNeverComeAreBounded)
{
    struct Case {
        const char* name;
        int64_t bound;
    };
    const Case cases[] = {
        { "cleanup", CPaymentDriver::kCleanupAnswerSeconds },
        { "busy processor", CPaymentDriver::kBusyResultSeconds },
        { "tip", CPaymentDriver::kTipAnswerSeconds },
    };
    CPaymentDriver::SetTippingQuestion([] { return true; });
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        m_module.SetTicket(nullptr);
        m_driver.SetStallConnected(true);
        m_driver.SetProcessorOnline(true);
        Tick(2);
        Requests();
        if (name == "tip") {
            StatusAnswer("Idle");
            StartPayment();
            SwipeCard();
            ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForTip);
        } else {
            StatusAnswer(name == "cleanup" ? "PaymentActive" : "PaymentRunning");
        }
        const PaymentDriverState waiting = m_driver.GetState();
        Requests();
        ToStore();
        Advance(c.bound - 1);
        EXPECT_EQ(m_driver.GetState(), waiting);
        EXPECT_TRUE(Requests().empty());
        Advance(1);
        if (name == "tip") {
            // The card read is paid without a tip.
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
            EXPECT_EQ(m_driver.GetCurrentTicket()->GetAmountDue(), "8.00");
            EXPECT_TRUE(Logged("Warning | (Retail) No tip chosen within 60 s; paying without a tip."));
        } else {
            // The processor is asked again where it stands.
            Tick();
            EXPECT_EQ(m_driver.GetState(), PaymentDriverState::QueryingProcessor);
            EXPECT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
        }
        m_driver.SetStallConnected(false);
        Tick();
    }
    CPaymentDriver::SetTippingQuestion(nullptr);
    EXPECT_TRUE(Logged("Warning | (Retail) No processor cleanup answer within 30 s. Query status again."));
    EXPECT_TRUE(Logged("Warning | (Retail) No processor result within 60 s. Query status again."));
}

// A payment whose result does not come (the processor settling it with a silent host, which may still approve it)
// holds the customer on the processing screen: after the bound the customer is told, once in the log, that it is
// still being processed, and the screen is kept there while the driver waits, telling the store nothing and
// starting no other payment. Only the processor's verdict that it gave the sale up sends the customer to the carhop.
struct VerdictCase {
    const char* name;
    const char* state;
    int authorised;
    bool toCarhop;
    // The store's ticket with the result booked, and the prompt then shown (0: none).
    const char* dueAfter;
    int resultPrompt;
};

class PaymentVerdictTest : public PaymentDriverTest, public ::testing::WithParamInterface<VerdictCase> {
protected:
    // The codes of the payment events and the types of the prompts among the UI packets.
    static std::vector<int> Told(const Packets& ui)
    {
        std::vector<int> told;
        for (const auto& packet : ui) {
            if (packet->Matches("POST", "/payment/event")) {
                told.push_back(packet->GetPayload<PaymentEventRecord>(Slot::First)->code);
            } else if (packet->Matches("PUT", "/payment/prompt")) {
                told.push_back(100 + packet->GetPayload<CPaymentPrompt>(Slot::First)->GetType());
            }
        }
        return told;
    }
};

TEST_P(PaymentVerdictTest, APaymentResultThatDoesNotComeIsShownAsStillProcessingUntilTheVerdict)
{
    const VerdictCase& c = GetParam();
    const int64_t bound = DesignWaitSeconds(DesignWait::PaymentResultNotice);
    ASSERT_GE(bound, 60);
    ASSERT_LE(bound, 120);
    BringActive();
    RunToProcessing();
    ToUI();
    ToStore();
    Advance(bound - 1);
    EXPECT_TRUE(ToUI().empty());
    Advance(1);
    EXPECT_TRUE(Logged("Warning | (Retail) No payment result within " + std::to_string(bound) +
                       " s on TKT T1.0; the customer is told the payment is still being processed. Still waiting "
                       "for the result."));
    const int cardSwipe = static_cast<int>(PaymentEventCode::CardSwipe);
    const std::vector<int> processing { cardSwipe, 100 + PROMPT_PROCESSING_SWIPE };
    EXPECT_EQ(Told(ToUI()), processing);
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::PaymentProcessing);
    EXPECT_TRUE(m_driver.IsPaymentInProgress());

    // Still nothing: the processing screen is kept up, nothing else happens.
    Advance(bound);
    EXPECT_EQ(Told(ToUI()), processing);
    EXPECT_TRUE(ToStore().empty());
    EXPECT_TRUE(Requests().empty());

    PaymentResult(c.state, c.authorised);
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    const Packets store = ToStore();
    const CVOLM4_PaymentInfo* sent = SentResolution(store);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetAmountPaid(), c.authorised);
    const std::vector<int> carhop { 100 + PROMPT_DISCONNECTED_PAYMENT_FAILED,
                                    static_cast<int>(PaymentEventCode::PaymentError) };
    EXPECT_EQ(Told(ToUI()), c.toCarhop ? carhop : processing);

    // Acknowledged, a charge or a decline is shown at once: the store's ticket may not come again.
    AcknowledgePayment("E100", Ticket("T1", "TOTALED", c.dueAfter));
    std::vector<int> result;
    if (c.resultPrompt) {
        result.push_back(100 + c.resultPrompt);
    }
    result.push_back(static_cast<int>(PaymentEventCode::AmountChanged));
    EXPECT_EQ(Told(ToUI()), c.toCarhop ? std::vector<int> {} : result);

    // The store's ticket after all: what is still due is begun, and the result already shown is not told again.
    Requests();
    m_module.SetTicket(Ticket("T1", "TOTALED", c.dueAfter));
    Tick(2);
    if (ReadCents(c.dueAfter).value_or(0) > 0) {
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        Answer("BEGIN_PAYMENT");
        // The carhop's prompt stays; the payment screen hears the amount due.
        const int amountChanged = static_cast<int>(PaymentEventCode::AmountChanged);
        EXPECT_EQ(Told(ToUI()), c.toCarhop ? std::vector<int> { amountChanged } : std::vector<int> {});
    }
    EXPECT_TRUE(Requests().empty());
}

const VerdictCase kVerdicts[] = {
    { "Approved", "FULL_AUTH", 800, false, "0.00", PROMPT_APPROVED_BALANCE_UNSUPPORTED },
    { "PartlyApproved", "PARTIAL_AUTH", 500, false, "3.00", PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF },
    { "Declined", "DECLINE", 0, false, "8.00", PROMPT_PAYMENT_ERROR_MOBILE_OFF },
    { "OverApprovalHeld", "ERROR", 1000, false, "-2.00", PROMPT_REFUND_DUE },
    { "GivenUp", "ERROR", 0, true, "8.00", 0 },
};

INSTANTIATE_TEST_SUITE_P(Verdicts, PaymentVerdictTest, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

// When the card claims run out the claim is given up: a later idle processor sends no error resolution.
TEST_F(PaymentDriverTest, AClaimGivenUpIsNotSettledLaterWithAnErrorResolution)
{
    BringActive();
    StartPayment();
    SwipeCard();
    Advance(10);
    Advance(10);
    Advance(10);
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::PaymentStarted);
    EXPECT_EQ(m_driver.GetClaimRecord(), nullptr);
    ToStore();
    m_driver.SetProcessorOnline(false);
    Tick();
    m_driver.SetProcessorOnline(true);
    Tick(2);
    Requests();
    StatusAnswer("Idle");
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::Active);
    EXPECT_EQ(SentResolution(ToStore()), nullptr);
}

// A processor error while the card is awaited closes the payment the processor began.
TEST_F(PaymentDriverTest, ASwipeErrorClosesTheProcessorsPayment)
{
    BringActive();
    StartPayment();
    Requests();
    Answer("ERROR", "FAILURE");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_EQ(Requests(), std::vector<std::string> { "END_PAYMENT" });
}

// The tip is offered when the UI shows the retail mode, whatever the driver's own mode name.
TEST_F(PaymentDriverTest, TheUIsCurrentModeDecidesWhetherTheTipIsOffered)
{
    static bool retailShown = false;
    CPaymentDriver::SetTippingQuestion([] { return retailShown; });
    g_pConfiguration->SetBool("Experience", "TippingEnabled", true, "Test");
    struct Case {
        const char* driverMode;
        bool shown;
    };
    for (const Case c : { Case { "Carhop", true }, Case { "Retail", false } }) {
        SCOPED_TRACE(c.driverMode);
        retailShown = c.shown;
        m_driver.SetUIModeName(c.driverMode);
        m_module.SetTicket(nullptr);
        BringActive();
        StartPayment();
        SwipeCard();
        EXPECT_EQ(m_driver.GetSubState(), c.shown ? PaymentSubState::WaitingForTip : PaymentSubState::ClaimingTicket);
        m_driver.SetStallConnected(false);
        Tick();
    }
    CPaymentDriver::SetTippingQuestion(nullptr);
}

}  // namespace
}  // namespace payment_test
