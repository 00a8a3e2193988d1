/*
 * Checks the payment driver as a state machine: a test brings a fresh driver to a chosen place,
 * feeds it one packet from the store or the processor, and compares the state, the sub-state, the
 * log and the outgoing queues. Reach does the first step for the table-driven tests and empties
 * the queues behind it, so what a test reads afterwards was caused by its own packet. One table
 * holds the report code and the void answer of a place, the other the effect of a processor answer
 * there. The remaining tests follow longer runs: a partial approval with a tip, a queue of voids,
 * packets with unusable payloads, and two drivers sharing one stream of processor answers.
 */
#include "PaymentDriverFixture.h"

#include "data/report/shared/VisitStateStreams.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"

namespace payment_test {
namespace {

// Every place of the driver, reached through its links, the store and a scripted processor.
enum class Where {
    WaitingForPos,
    ResolvingStored,
    ConnectingProcessor,
    QueryingProcessor,
    WaitingForBusyProcessor,
    ResolvingFromProcessor,
    WaitingForCleanup,
    // Has the same state and sub-state as Idle. It is kept apart because the module's open ticket
    // alone decides whether a void request is refused, as here, or queued.
    IdleWithOtherOpenTicket,
    Idle,
    PaymentStarted,
    WaitingForSwipe,
    WaitingForTip,
    ClaimingTicket,
    PaymentProcessing,
    VoidStarting,
    VoidRunning,
    Resolving,
};

// Reach expects a driver that has not been moved yet: its paths start from the place of a new
// driver and build on each other, so a second call in one test would start from the wrong place.
class PaymentStateTest : public PaymentDriverTest {
protected:
    void TearDown() override
    {
        // The tipping question is set on the class, not on one driver, so it would outlive the
        // test. Left set, it would send a later test's card swipe to WaitingForTip where
        // ClaimingTicket is expected.
        CPaymentDriver::SetTippingQuestion(nullptr);
        PaymentDriverTest::TearDown();
    }
    void Reach(Where where)
    {
        // The deeper places call Reach for the place before them and add one step. For example
        // ResolvingStored goes through ClaimingTicket, which goes through WaitingForSwipe.
        switch (where) {
        case Where::WaitingForPos:
            // Nothing to do: a new driver without a store link already waits here.
            break;
        case Where::ResolvingStored:
            // Needs a claim still unanswered when the processor link drops. The sub-state stays
            // ClaimingTicket afterwards, although the state is no longer Active.
            Reach(Where::ClaimingTicket);
            m_driver.SetProcessorOnline(false);
            Tick();
            break;
        case Where::ConnectingProcessor:
            // Only the store link is up, so one Tick leaves WaitingForPos and the driver then
            // stops for want of a processor.
            m_driver.SetStallConnected(true);
            Tick();
            break;
        case Where::QueryingProcessor:
            m_driver.SetStallConnected(true);
            m_driver.SetProcessorOnline(true);
            // One Tick for each step: from WaitingForPos to ConnectingProcessor, then on to
            // QueryingProcessor. With a single Tick the status answers that build on this place
            // would come too early.
            Tick(2);
            Requests();
            break;
        case Where::WaitingForBusyProcessor:
            Reach(Where::QueryingProcessor);
            StatusAnswer("PaymentRunning");
            break;
        case Where::ResolvingFromProcessor:
            Reach(Where::QueryingProcessor);
            // The status answer is built by hand because it must also carry the sequence number of
            // the payment the processor still holds, here E5.
            Answer("QUERY_STATUS", "SUCCESS", [](CPaymentInfo& r) {
                r.SetState("PaymentResolved");
                r.SetSequenceNumber("E5");
            });
            break;
        case Where::WaitingForCleanup:
            Reach(Where::QueryingProcessor);
            StatusAnswer("PaymentActive");
            break;
        case Where::IdleWithOtherOpenTicket:
            BringActive();
            // The ticket is ACTIVE, not TOTALED, so the Tick begins no payment although 8.00 is
            // due, and the driver stays idle with the ticket open.
            m_module.SetTicket(Ticket("T1", "ACTIVE", "8.00"));
            Tick();
            break;
        case Where::Idle:
            // Without an open ticket a void request is accepted here. With one, the same state
            // refuses it.
            m_module.openTicket = false;
            BringActive();
            break;
        case Where::PaymentStarted:
            BringActive();
            // A TOTALED ticket with an amount due makes the Tick begin a payment. The processor's
            // answer to it is held back, which is what keeps the driver in PaymentStarted.
            m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
            Tick();
            break;
        case Where::WaitingForSwipe:
            BringActive();
            StartPayment();
            break;
        case Where::WaitingForTip:
            // The UI shows its retail mode.
            CPaymentDriver::SetTippingQuestion([] { return true; });
            Reach(Where::WaitingForSwipe);
            // The question set above has to be in place before the card is swiped, for the swipe
            // is where the driver chooses between the tip and the claim.
            SwipeCard();
            break;
        case Where::ClaimingTicket:
            Reach(Where::WaitingForSwipe);
            // No tipping question is set on this path, so the swipe leads straight to the claim,
            // which the store has not answered yet.
            SwipeCard();
            break;
        case Where::PaymentProcessing:
            BringActive();
            RunToProcessing();
            break;
        case Where::VoidStarting:
            BringActive();
            // The request has to be queued for the Tick to begin it, and with an open ticket it
            // would be refused instead.
            m_module.openTicket = false;
            FromStore("/retail/VoidRequest", VoidRequest("T0", "E9"));
            Tick();
            break;
        case Where::VoidRunning:
            Reach(Where::VoidStarting);
            Requests();
            Answer("BEGIN_VOID");
            break;
        case Where::Resolving:
            Reach(Where::PaymentProcessing);
            // The charge is done but the store has not acknowledged it, so the driver keeps
            // holding the result.
            PaymentResult("FULL_AUTH", 800);
            break;
        }
        // Empties all three outgoing queues, so that a test can compare them exactly with what its
        // own step adds. Without this a check such as an empty store queue would see the traffic
        // of getting here.
        Requests();
        ToStore();
        ToUI();
    }
};

// One place and what is expected there. The state and sub-state are checked twice, on arrival and
// again after a refused void request, since a refusal must not disturb what is under way.
struct StateCase {
    const char* name;
    Where where;
    PaymentDriverState state;
    PaymentSubState subState;
    int reportCode;
    // The warning of a refused void request; null when the request is queued.
    const char* voidRefusal;
};

// Outside Active the report code follows the state alone: ResolvingStored reports 1 although its
// sub-state is ClaimingTicket, which reports 10 when Active. Within Active the sub-state decides,
// and the codes do not run in the order of the places: WaitingForTip is 16, between 9 for the
// swipe and 10 for the claim. Of all places only Idle without an open ticket queues a void, so it
// alone has a null refusal.
const StateCase kStateCases[] = {
    { "WaitingForPos", Where::WaitingForPos, PaymentDriverState::WaitingForPos, PaymentSubState::Idle, 0,
      "(Retail) Void requested while waiting for POS." },
    { "ResolvingStored", Where::ResolvingStored, PaymentDriverState::ResolvingStored, PaymentSubState::ClaimingTicket,
      1, "(Retail) Void requested while resolving with POS." },
    { "ConnectingProcessor", Where::ConnectingProcessor, PaymentDriverState::ConnectingProcessor, PaymentSubState::Idle,
      2, "(Retail) Void requested while connecting processor." },
    { "QueryingProcessor", Where::QueryingProcessor, PaymentDriverState::QueryingProcessor, PaymentSubState::Idle, 3,
      "(Retail) Void requested while querying processor status." },
    { "WaitingForBusyProcessor", Where::WaitingForBusyProcessor, PaymentDriverState::WaitingForBusyProcessor,
      PaymentSubState::Idle, 4, "(Retail) Void requested while Waiting for busy processor." },
    { "ResolvingFromProcessor", Where::ResolvingFromProcessor, PaymentDriverState::ResolvingFromProcessor,
      PaymentSubState::Idle, 5, "(Retail) Void requested while resolving with POS (from processor)." },
    { "WaitingForCleanup", Where::WaitingForCleanup, PaymentDriverState::WaitingForCleanup, PaymentSubState::Idle, 6,
      "(Retail) Void requested while Waiting for processor cleanup." },
    { "IdleWithOtherOpenTicket", Where::IdleWithOtherOpenTicket, PaymentDriverState::Active, PaymentSubState::Idle, 7,
      "(Retail) Void request while busy (Idle)." },
    { "Idle", Where::Idle, PaymentDriverState::Active, PaymentSubState::Idle, 7, nullptr },
    { "PaymentStarted", Where::PaymentStarted, PaymentDriverState::Active, PaymentSubState::PaymentStarted, 8,
      "(Retail) Void request (payment started)." },
    { "WaitingForSwipe", Where::WaitingForSwipe, PaymentDriverState::Active, PaymentSubState::WaitingForSwipe, 9,
      "(Retail) Void request (swipe)." },
    { "WaitingForTip", Where::WaitingForTip, PaymentDriverState::Active, PaymentSubState::WaitingForTip, 16,
      "(Retail) Void request (tip)." },
    { "ClaimingTicket", Where::ClaimingTicket, PaymentDriverState::Active, PaymentSubState::ClaimingTicket, 10,
      "(Retail) Void request (swipe)." },
    { "PaymentProcessing", Where::PaymentProcessing, PaymentDriverState::Active, PaymentSubState::PaymentProcessing, 11,
      "(Retail) Void request (payment processing)." },
    { "VoidStarting", Where::VoidStarting, PaymentDriverState::Active, PaymentSubState::VoidStarting, 12,
      "(Retail) Void request (void starting)." },
    { "VoidRunning", Where::VoidRunning, PaymentDriverState::Active, PaymentSubState::VoidRunning, 13,
      "(Retail) Void request (void running)." },
    { "Resolving", Where::Resolving, PaymentDriverState::Active, PaymentSubState::Resolving, 14,
      "(Retail) Void requested while resolving with POS." },
};

class PaymentStateCaseTest : public PaymentStateTest, public ::testing::WithParamInterface<StateCase> {};

// The report facade hears the code of each place, and a void request there is queued or refused at once.
TEST_P(PaymentStateCaseTest, ReportsItsCodeAndAnswersAVoidRequest)
{
    const StateCase& c = GetParam();
    CReportManager manager;
    // The global pointer and the stream are set up before Reach, so that the reporting is in place
    // while the driver moves.
    g_pReportManager = &manager;
    auto owned = std::make_unique<CPaymentDriverStateStream>("Retail");
    // The reference is taken before ownership of the stream is handed over in the next step.
    // Afterwards the unique_ptr is empty and this is the test's only way to read the value.
    CPaymentDriverStateStream& stream = *owned;
    AddStateStream(std::move(owned));

    Reach(c.where);
    EXPECT_EQ(m_driver.GetState(), c.state);
    EXPECT_EQ(m_driver.GetSubState(), c.subState);
    // The value is read under the manager's lock. The check between is an EXPECT, which goes on
    // after a failure; an ASSERT would leave the function with the lock held.
    manager.Lock();
    EXPECT_EQ(stream.GetValue(), c.reportCode);
    manager.Unlock();
    // The manager is a local object, so the global must let go of it. This is done before the
    // ASSERTs below, any of which may leave the test early and would otherwise leave the pointer
    // dangling.
    g_pReportManager = nullptr;

    // Counted beforehand because the void places are themselves reached through a void request, so
    // the queue need not be empty. What matters is whether this request adds one.
    const size_t queued = m_driver.GetQueuedVoidCount();
    ASSERT_TRUE(FromStore("/retail/VoidRequest", VoidRequest("T7", "E70")));
    Packets store = ToStore();
    if (!c.voidRefusal) {
        // A queued void is not answered yet: the store hears of it only with the result, once the
        // processor has run it.
        EXPECT_TRUE(store.empty());
        EXPECT_EQ(m_driver.GetQueuedVoidCount(), queued + 1);
        EXPECT_TRUE(Logged("Debug | (Retail) Void request (Idle)."));
        return;
    }
    EXPECT_EQ(m_driver.GetQueuedVoidCount(), queued);
    EXPECT_TRUE(Logged(std::string("Warning | ") + c.voidRefusal));
    ASSERT_EQ(store.size(), 1u);
    EXPECT_TRUE(store[0]->Matches("POST", "/retail/VoidResolved"));
    const auto* refusal = store[0]->GetPayload<CVOLM4_VoidInfo>(Slot::First);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->GetResolved(), 4);
    // The refusal carries the number of the request, E70, not that of the sale the driver may be
    // busy with, such as E9 while a void runs.
    EXPECT_EQ(refusal->GetEpsNumber(), "E70");
    EXPECT_EQ(m_driver.GetState(), c.state);
    EXPECT_EQ(m_driver.GetSubState(), c.subState);
}

INSTANTIATE_TEST_SUITE_P(Places, PaymentStateCaseTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A processor answer given at one place and everything it should cause. The requests are compared
// as a whole and in order, so an empty list means that the driver asks the processor for nothing.
struct AnswerCase {
    const char* name;
    Where where;
    const char* operation;
    const char* errorCode;
    // SystemStatus.State of a status answer, or Charge.TransactionState of a result.
    const char* state;
    const char* line;
    PaymentDriverState nextState;
    PaymentSubState nextSubState;
    std::vector<std::string> requests;
};

// The rows follow the driver from start-up to a finished void. An unresolved sale reported by the
// processor is closed there and taken to the store, while one that is merely open is closed and
// its clean-up answer awaited; a failed clean-up answer ends that wait as a success does. An ERROR
// returns to Idle while the card is awaited, but leads to Resolving once the ticket is being
// claimed. A bad swipe closes the payment and begins it again. The busy results show an empty
// ticket and zero amounts because the answer is modelled on the status query, which names no sale.
const AnswerCase kAnswerCases[] = {
    { "BeforeThePos",
      Where::WaitingForPos,
      "BEGIN_PAYMENT",
      "SUCCESS",
      "",
      "Error | (Retail) Unexpected processor packet BEGIN_PAYMENT.",
      PaymentDriverState::WaitingForPos,
      PaymentSubState::Idle,
      {} },
    { "QueryError",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "FAILURE",
      "Idle",
      "Error | (Retail) Query response error.",
      PaymentDriverState::QueryingProcessor,
      PaymentSubState::Idle,
      {} },
    { "QueryOtherOperation",
      Where::QueryingProcessor,
      "BEGIN_PAYMENT",
      "SUCCESS",
      "Idle",
      "Error | (Retail) Unexpected processor packet BEGIN_PAYMENT.",
      PaymentDriverState::QueryingProcessor,
      PaymentSubState::Idle,
      {} },
    { "PaymentRunning",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "PaymentRunning",
      "Info | (Retail) Processor still working with gateway. Waiting until complete.",
      PaymentDriverState::WaitingForBusyProcessor,
      PaymentSubState::Idle,
      {} },
    { "VoidRunning",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "VoidRunning",
      "Info | (Retail) Processor still working with gateway. Waiting until complete.",
      PaymentDriverState::WaitingForBusyProcessor,
      PaymentSubState::Idle,
      {} },
    { "PaymentResolved",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "PaymentResolved",
      "Info | (Retail) Processor has unresolved payment. Resolving with POS.",
      PaymentDriverState::ResolvingFromProcessor,
      PaymentSubState::Idle,
      { "END_PAYMENT" } },
    { "VoidResolved",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "VoidResolved",
      "Info | (Retail) Processor has unresolved void. Resolving with POS.",
      PaymentDriverState::ResolvingFromProcessor,
      PaymentSubState::Idle,
      { "END_VOID" } },
    { "Idle",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "Idle",
      "Info | (Retail) Processor is idle. Payment now active.",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      {} },
    { "PaymentActive",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "PaymentActive",
      "Info | (Retail) Processor has an active payment. Closing payment.",
      PaymentDriverState::WaitingForCleanup,
      PaymentSubState::Idle,
      { "END_PAYMENT" } },
    { "SwipePending",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "SwipePending",
      "Info | (Retail) Processor has an active payment. Closing payment.",
      PaymentDriverState::WaitingForCleanup,
      PaymentSubState::Idle,
      { "END_PAYMENT" } },
    { "VoidActive",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "VoidActive",
      "Info | (Retail) Processor has an active void. Closing void.",
      PaymentDriverState::WaitingForCleanup,
      PaymentSubState::Idle,
      { "END_VOID" } },
    { "CardReadActive",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "CardReadActive",
      "Info | (Retail) Processor has an active card read. Closing card read.",
      PaymentDriverState::WaitingForCleanup,
      PaymentSubState::Idle,
      { "END_CARD_READ" } },
    { "UnknownStatus",
      Where::QueryingProcessor,
      "QUERY_STATUS",
      "SUCCESS",
      "Bootup",
      "Error | (Retail) Unexpected query response Bootup.",
      PaymentDriverState::QueryingProcessor,
      PaymentSubState::Idle,
      {} },
    { "BusyPaymentResult",
      Where::WaitingForBusyProcessor,
      "RUN_PAYMENT_AUTO",
      "SUCCESS",
      "FULL_AUTH",
      "Info | (Retail) Auto tender Payment finished TKT: ., RESULT: 1, DUE: 0, PAID: 0, REMAIN: 0, EPS: .",
      PaymentDriverState::ResolvingFromProcessor,
      PaymentSubState::Idle,
      { "END_PAYMENT" } },
    { "BusyVoidResult",
      Where::WaitingForBusyProcessor,
      "RUN_VOID",
      "SUCCESS",
      "SUCCESS",
      "Info | (Retail) Finished Void RESULT: 1, TKT ., EPS: .",
      PaymentDriverState::ResolvingFromProcessor,
      PaymentSubState::Idle,
      { "END_VOID" } },
    { "BusyOther",
      Where::WaitingForBusyProcessor,
      "END_PAYMENT",
      "SUCCESS",
      "",
      "Error | (Retail) Unexpected processor packet END_PAYMENT.",
      PaymentDriverState::WaitingForBusyProcessor,
      PaymentSubState::Idle,
      {} },
    { "ResolvingFromProcessorOther",
      Where::ResolvingFromProcessor,
      "BEGIN_PAYMENT",
      "SUCCESS",
      "",
      "Error | (Retail) Unexpected processor packet BEGIN_PAYMENT",
      PaymentDriverState::ResolvingFromProcessor,
      PaymentSubState::Idle,
      {} },
    { "CleanupDone",
      Where::WaitingForCleanup,
      "END_PAYMENT",
      "SUCCESS",
      "",
      "Info | (Retail) End payment response success.",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      {} },
    { "CleanupCardReadFailed",
      Where::WaitingForCleanup,
      "END_CARD_READ",
      "FAILURE",
      "",
      "Error | (Retail) End card read response failure.",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      {} },
    { "IdleEndVoid",
      Where::Idle,
      "END_VOID",
      "SUCCESS",
      "",
      "Info | (Retail) End void response success.",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      {} },
    { "IdleSwipe",
      Where::Idle,
      "PAYMENT_SWIPE",
      "SUCCESS",
      "",
      "Error | (Retail) Unexpected processor packet PAYMENT_SWIPE.",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      {} },
    { "PaymentNotStarted",
      Where::PaymentStarted,
      "BEGIN_PAYMENT",
      "FAILURE",
      "",
      "Error | (Retail) Unable to start payment.",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      {} },
    { "BadSwipe",
      Where::WaitingForSwipe,
      "PAYMENT_SWIPE",
      "CARD_ERROR",
      "",
      "Info | (Retail) Bad swipe received TKT T1.0.",
      PaymentDriverState::Active,
      PaymentSubState::PaymentStarted,
      { "END_PAYMENT", "BEGIN_PAYMENT" } },
    { "SwipeError",
      Where::WaitingForSwipe,
      "ERROR",
      "FAILURE",
      "",
      "Error | (Retail) Error in SvcCardSwipe",
      PaymentDriverState::Active,
      PaymentSubState::Idle,
      { "END_PAYMENT" } },
    { "ClaimError",
      Where::ClaimingTicket,
      "ERROR",
      "FAILURE",
      "",
      "Error | (Retail) Error in PosTktClaim",
      PaymentDriverState::Active,
      PaymentSubState::Resolving,
      {} },
    // A result the processor ran with a state of no known kind; a refused sale (FAILURE) is an error instead.
    { "UnknownResult",
      Where::PaymentProcessing,
      "RUN_PAYMENT_AUTO",
      "SUCCESS",
      "TIMEOUT",
      "Info | (Retail) Auto tender Payment finished TKT: T1.0, RESULT: 0, DUE: 800, PAID: 0, REMAIN: 800, EPS: .",
      PaymentDriverState::Active,
      PaymentSubState::Resolving,
      { "END_PAYMENT" } },
    { "VoidStartFailed",
      Where::VoidStarting,
      "BEGIN_VOID",
      "FAILURE",
      "",
      "Info | (Retail) Void started.",
      PaymentDriverState::Active,
      PaymentSubState::VoidRunning,
      { "RUN_VOID" } },
    { "VoidDone",
      Where::VoidRunning,
      "RUN_VOID",
      "SUCCESS",
      "DECLINE",
      "Info | (Retail) Finished Void RESULT: 2, TKT T0.0, EPS: E9.",
      PaymentDriverState::Active,
      PaymentSubState::Resolving,
      { "END_VOID" } },
};

class PaymentAnswerTest : public PaymentStateTest, public ::testing::WithParamInterface<AnswerCase> {};

// Each processor answer, by where the driver is: its log line, the next place and the requests it makes.
TEST_P(PaymentAnswerTest, MovesTheDriverOn)
{
    const AnswerCase& c = GetParam();
    Reach(c.where);
    CPaymentInfo answer;
    answer.SetOperation(c.operation);
    answer.SetErrorCode(c.errorCode);
    // A status answer carries its state in another field than a result does, so the row's one
    // state text goes to SetState here and to SetTransactionState otherwise.
    if (std::string(c.operation) == "QUERY_STATUS") {
        answer.SetState(c.state);
    } else {
        // Starts from the driver's last request, so that the answer names the same ticket and
        // amounts: the unknown result is logged with T1.0 and 800 due for that reason. The copy
        // overwrites the operation and error code set above, which is why both are set again.
        answer = m_lastRequest;
        answer.SetOperation(c.operation);
        answer.SetErrorCode(c.errorCode);
        answer.SetTransactionState(c.state);
        if (std::string(c.operation) == "RUN_VOID") {
            answer.SetSequenceNumber(m_lastRequest.GetSequenceNumber());
        }
    }
    SendProcessorRecord(std::make_unique<CPaymentInfo>(answer));
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(m_driver.GetState(), c.nextState);
    EXPECT_EQ(m_driver.GetSubState(), c.nextSubState);
    // BadSwipe depends on the order here: END_PAYMENT has to come before BEGIN_PAYMENT, since the
    // old payment is closed before the next one opens.
    EXPECT_EQ(Requests(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(Answers, PaymentAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaymentStateTest, APartialAuthorisationWithATipKeepsWhatRemainsForTheStore)
{
    Reach(Where::PaymentProcessing);
    // Amounts are in cents. The tip is part of what was due: 800 requested and 100 tip make 900,
    // and with 500 authorised 400 remain. Leaving the tip out would give 300 and lose it from the
    // amount still to be paid.
    Answer("RUN_PAYMENT_AUTO", "SUCCESS", [](CPaymentInfo& r) {
        r.SetTransactionState("PARTIAL_AUTH");
        r.SetAmountRequested("800");
        r.SetTipAmount(100);
        r.SetAmountAuthorized(500);
        r.SetSequenceNumber("E3");
        r.SetBalanceSupported(true);
        r.SetBalance("1234");
        r.SetCustomerName("Kim Park");
        r.SetPaymentType(1);
    });
    const CVOLM4_PaymentInfo* resolution = m_driver.GetPaymentResolution();
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetResolution(), 2);
    EXPECT_EQ(resolution->GetOriginalAmountDue(), 900);
    EXPECT_EQ(resolution->GetAmountPaid(), 500);
    EXPECT_EQ(resolution->GetAmountRemaining(), 400);
    EXPECT_EQ(resolution->GetTipAmount(), 100);
    // The processor gives the balance as cents in a text, 1234, and the store gets it with a
    // decimal point.
    EXPECT_EQ(resolution->GetCardBalance(), "12.34");
    EXPECT_EQ(resolution->GetCardHolder(), "Kim Park");
    EXPECT_EQ(resolution->GetPaymentType(), 1);
    EXPECT_EQ(resolution->GetLane(), "7");
    EXPECT_EQ(resolution->GetEpsNumber(), "E3");
}

TEST_F(PaymentStateTest, QueuedVoidsRunOneAtATimeOldestFirstAndTheTicketsOwnFirstOfAll)
{
    BringActive();
    // The requests are taken while no ticket is open, as they would be refused otherwise. The
    // driver also has to be active by now, for before that every void request is refused.
    m_module.openTicket = false;
    FromStore("/retail/VoidRequest", VoidRequest("T2", "E2"));
    FromStore("/retail/VoidRequest", VoidRequest("T3", "E3"));
    FromStore("/retail/VoidRequest", VoidRequest("T4", "E4"));
    // The void of the open ticket came in last but has to run first. The ticket is ACTIVE, so no
    // payment is begun on it in between.
    m_module.openTicket = true;
    m_module.SetTicket(Ticket("T4", "ACTIVE", "8.00"));
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
        // The sequence number in the request tells which sale was picked. It is collected in each
        // round and the whole order is compared at the end.
        order.push_back(m_lastRequest.GetSequenceNumber());
        EXPECT_EQ(m_lastRequest.GetAmountAuthorizedText(), "800");
        Answer("BEGIN_VOID");
        EXPECT_EQ(Requests(), std::vector<std::string> { "RUN_VOID" });
        Answer("RUN_VOID", "SUCCESS", [](CPaymentInfo& r) {
            r.SetTransactionState("SUCCESS");
            r.SetAmountVoided("800");
        });
        EXPECT_EQ(Requests(), std::vector<std::string> { "END_VOID" });
        Packets store = ToStore();
        // One message to the store for each void, sent when the processor's result arrives and
        // before the store acknowledges anything.
        ASSERT_EQ(store.size(), 1u);
        ASSERT_TRUE(store[0]->Matches("POST", "/retail/VoidResolved"));
        EXPECT_EQ(store[0]->GetPayload<CVOLM4_VoidInfo>(Slot::First)->GetVoidAmount(), 800);
        // The driver returns to Idle only with this acknowledgement, and the next void needs it
        // there.
        AcknowledgeVoid(order.back());
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        EXPECT_EQ(m_driver.GetResolvedVoid()->GetEpsNumber(), order.back());
        // The stall's own ticket stays open until its void ran; then the others run in the background.
        m_module.openTicket = false;
        // From the second round on, this Tick and the one at the top of the loop both run before
        // the requests are read, and still a single BEGIN_VOID is expected: a second queued void
        // must not begin beside the first.
        Tick();
    }
    // E4 belongs to the open ticket and goes first; E2 and E3 follow in the order they arrived.
    EXPECT_EQ(order, (std::vector<std::string> { "E4", "E2", "E3" }));
    EXPECT_EQ(m_driver.GetQueuedVoidCount(), 0u);
}

TEST_F(PaymentStateTest, StorePacketsWithoutTheirRecordsAreLoggedAndDropped)
{
    // A result has to be outstanding, so that the test can show that the bad acknowledgement does
    // not settle it.
    Reach(Where::Resolving);
    auto packet = MakePacket("POST", "/retail/PaymentResolved");
    // The number is the right one, E100, but it comes as a plain string and not as the payment
    // record. The payload is looked up by type, so the driver finds no record and must not settle
    // the result.
    packet->SetPayload(Slot::First, std::make_unique<std::string>("E100"));
    // True means that the driver took the packet as its own, even though it then drops it.
    EXPECT_TRUE(FromStore(std::move(packet)));
    EXPECT_TRUE(Logged("Error | (Retail) Unexpected payment resolved received TKT: ., EPS: "));
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);

    EXPECT_TRUE(FromStore(MakePacket("POST", "/retail/VoidRequest")));
    EXPECT_TRUE(Logged("Error | (Retail) Void request without its void record, dropped."));
    // No refusal is sent either: without the record there is no sale number to refuse.
    EXPECT_TRUE(ToStore().empty());

    auto processor = MakePacket("POST", "/receive/packet");
    processor->SetPayload(Slot::First, std::make_unique<int32_t>(3));
    EXPECT_TRUE(m_driver.HandleProcessorPacket(processor));
    EXPECT_TRUE(Logged("Error | (Retail) Processor packet without its payment record, dropped."));

    // Packets that are not the driver's stay with the module.
    auto other = MakePacket("PUT", "/retail/VoidRequest");
    // The path is one of the driver's but the method is PUT instead of POST, so it is left alone.
    // The pointer must still hold the packet afterwards, since the module goes on to use it.
    EXPECT_FALSE(m_driver.HandlePosPacket(other));
    EXPECT_NE(other, nullptr);
    auto notProcessor = MakePacket("POST", "/send/packet");
    EXPECT_FALSE(m_driver.HandleProcessorPacket(notProcessor));

    // The right acknowledgement still settles the result.
    AcknowledgePayment("E100");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
}

// The carhop is logged in (its module active) before the processor comes online. The payment service hands every
// processor answer to the active module, so the answers to the inactive retail driver's status queries, which it
// keeps sending every 5 s, reach the carhop driver: they are not errors there.
TEST_F(PaymentDriverTest, StatusAnswersForTheInactiveRetailDriverAreNoErrorsForTheCarhopDriver)
{
    m_driver.SetName("Carhop");
    m_driver.SetUIModeName("Carhop");
    // The second driver gets queues of its own, so that its queries can be told from those of the
    // carhop driver. The queues are declared before the module and the module before the driver:
    // locals are destroyed in reverse order, so nothing is left pointing at an object already
    // gone.
    CAppBusQueue retailToProcessor;
    CAppBusQueue retailToOthers;
    TestPaymentModule retailModule;
    retailModule.SetUIQueue(&retailToOthers);
    retailModule.SetChannelQueues(&retailToOthers, nullptr);
    retailModule.SetPaymentServiceQueues(&retailToProcessor, nullptr);
    CPaymentDriver retail { &Now };
    retail.Initialize();
    retail.SetModule(&retailModule);
    retail.SetName("Retail");
    retail.SetUIModeName("Retail");
    // The retail driver is booted and ticked before it is made inactive, so it is a running driver
    // in the background and not one that never started.
    retail.RequestBoot();
    retail.Tick();
    retail.Tick();
    retail.OnSetInactive();

    // The processor answers each query with its idle status, to the carhop driver.
    const auto answerQueries = [&](CAppBusQueue& queue) {
        // An ASSERT that fails in here leaves only the lambda, not the test. It also catches a
        // request other than a status query from either driver.
        for (const auto& packet : queue.PopAll()) {
            const CPaymentInfo* query = packet->GetPayload<CPaymentInfo>(Slot::First);
            ASSERT_NE(query, nullptr);
            ASSERT_EQ(query->GetOperation(), "QUERY_STATUS");
            auto answer = std::make_unique<CPaymentInfo>(*query);
            answer->SetErrorCode("SUCCESS");
            answer->SetState("Idle");
            // Goes to the carhop driver whichever queue the query came from, which is the
            // situation under test.
            SendProcessorRecord(std::move(answer));
        }
    };
    for (CPaymentDriver* driver : { &retail, &m_driver }) {
        driver->SetStallConnected(true);
        // Ticked between the two links, so that both drivers are at ConnectingProcessor when the
        // processor comes online. The first Tick of the loop below then sends them on to query it.
        driver->Tick();
        driver->SetProcessorOnline(true);
    }
    int rounds = 0;
    for (; rounds < 6; ++rounds) {
        retail.Tick();
        Tick();
        // The carhop's own query is answered first. In the first round this makes it Active, so
        // the answer to the retail driver's query then meets a driver that has asked for nothing.
        answerQueries(m_toProcessor);
        answerQueries(retailToProcessor);
        // Moves the clock on by the interval between two status queries, so that the retail driver
        // has a new one to send in the next round.
        g_now += 5;
    }
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::Active);
    // No answer ever reaches the retail driver, so it is still asking after six rounds.
    EXPECT_EQ(retail.GetState(), PaymentDriverState::QueryingProcessor);
    EXPECT_TRUE(Logged("Info | (Carhop) Processor is idle. Payment now active."));
    EXPECT_TRUE(Logged("Debug | (Carhop) Status answer while no status is asked for, ignored."));
    for (const std::string& line : m_lines) {
        // Searching backwards from position 0 can only match at the start of the line, so a line
        // that merely contains the word further on does not count as an error.
        EXPECT_EQ(line.rfind("Error | ", 0), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace payment_test
