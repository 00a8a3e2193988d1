#include "PaymentDriverFixture.h"

#include "data/report/shared/PaymentStateStreams.h"
#include "data/volm4/MoneyText.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"

namespace payment_test {
namespace {

std::vector<std::string> Resources(const Packets& packets)
{
    std::vector<std::string> resources;
    for (const auto& packet : packets) {
        resources.push_back(packet->GetResource());
    }
    return resources;
}

// The store link lost in the middle of a card payment: the processor's open payment is closed, a claimed
// ticket is settled as an error, and after the reconnection the driver comes back to Active through the
// processor's status.
TEST_F(PaymentDriverTest, AStoreLinkLostDuringAPaymentIsSettledBeforePaymentsResume)
{
    struct Case {
        const char* name;
        int swipes;  // 0: PaymentStarted, 1: ClaimingTicket; -1: WaitingForSwipe
        const char* line;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        { "PaymentStarted",
          0,
          "Warning | (Retail) Pos disconnect while payment is being requested. Cleaning up.",
          { "END_PAYMENT" } },
        { "WaitingForSwipe",
          -1,
          "Warning | (Retail) Pos disconnect while waiting for swipe requested. Cleaning up.",
          { "END_PAYMENT" } },
        { "ClaimingTicket",
          1,
          "Warning | (Retail) Pos disconnect while claiming ticket. Cleaning up.",
          { "END_PAYMENT" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_module.SetTicket(nullptr);
        BringActive();
        m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
        Tick();
        Requests();
        if (c.swipes != 0) {
            Answer("BEGIN_PAYMENT");
        }
        if (c.swipes == 1) {
            SwipeCard();
        }
        ToStore();
        m_driver.SetStallConnected(false);
        Tick();
        EXPECT_TRUE(Logged("Warning | (Retail) Lost POS conn while active."));
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForPos);
        EXPECT_EQ(m_driver.IsPaymentInProgress(), c.swipes == 1);
        Tick(3);
        EXPECT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForPos);

        m_driver.SetStallConnected(true);
        Tick();
        if (c.swipes == 1) {
            // The claimed ticket's error resolution was kept on disk and is sent again first.
            EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
            ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);
            EXPECT_EQ(m_driver.GetPaymentResolution()->GetResolution(), 4);
            EXPECT_NE(PaymentFile().find("\"T1\""), std::string::npos);
            EXPECT_TRUE(Logged("Warning | (Retail) Resolving with POS before accepting payment."));
            AcknowledgePayment("");
            EXPECT_TRUE(Logged("Info | (Retail) Resolved with POS. Init payment processor."));
            EXPECT_EQ(PaymentFile(), "");
        }
        EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ConnectingProcessor);
        Tick();
        EXPECT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
        StatusAnswer("Idle");
        EXPECT_EQ(m_driver.GetState(), PaymentDriverState::Active);
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A charged result waiting for the store when the processor link drops: the store hears that result, and the
// processor is asked for its status only once the store has it, so the status cannot replace it.
TEST_F(PaymentDriverTest, AChargedResultIsSettledWithTheStoreBeforeTheProcessorIsQueried)
{
    BringActive();
    RunToProcessing();
    PaymentResult("FULL_AUTH", 800, "E100");
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    Requests();
    ToStore();

    m_driver.SetProcessorOnline(false);
    Tick();
    EXPECT_TRUE(Logged("Warning | (Retail) Lost processor conn while active."));
    m_driver.SetProcessorOnline(true);
    Tick(3);
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    EXPECT_TRUE(Requests().empty());
    Packets store = ToStore();
    ASSERT_EQ(Resources(store), std::vector<std::string> { "/retail/PaymentResolved" });
    EXPECT_EQ(store[0]->GetPayload<CVOLM4_PaymentInfo>(Slot::First)->GetResolution(), 1);
    EXPECT_EQ(store[0]->GetPayload<CVOLM4_PaymentInfo>(Slot::First)->GetEpsNumber(), "E100");

    AcknowledgePayment("E100");
    Tick();
    EXPECT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
    StatusAnswer("Idle");
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::Active);
    EXPECT_EQ(m_driver.GetResolvedPayment()->GetResolution(), 1);
    EXPECT_EQ(m_driver.GetPaymentResolution(), nullptr);
    EXPECT_TRUE(ToStore().empty());
    EXPECT_EQ(PaymentFile(), "");
}

// The store's acknowledgement of a result settled on the way back to Active carries its updated ticket, while the
// module still holds the ticket as it was before the payment: Active goes on from the store's ticket, so a paid
// ticket is not charged again and a partly paid one is asked only for the rest.
TEST_F(PaymentDriverTest, AfterAResultSettledOnTheWayBackToActiveTheStoresUpdatedTicketIsPaid)
{
    struct Case {
        const char* name;
        const char* dueAfter;           // on the ticket the store sends back with its acknowledgement
        std::vector<std::string> sent;  // the requests once Active
        int requested;                  // the amount of the payment begun, when one is
    };
    const Case cases[] = {
        { "Paid", "0.00", {}, 0 },
        { "PartlyPaid", "3.00", { "BEGIN_PAYMENT" }, 300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_module.SetTicket(nullptr);
        BringActive();
        RunToProcessing();
        PaymentResult(c.requested ? "PARTIAL_AUTH" : "FULL_AUTH", 800 - c.requested, "E100");
        Requests();
        ToStore();
        m_driver.SetProcessorOnline(false);
        Tick();
        m_driver.SetProcessorOnline(true);
        Tick();
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
        // The store shows the charge among what was authorised, as it does once booked.
        AcknowledgePayment("E100", TicketFrom(R"({"Id":"T1","State":"TOTALED","Total":"8.00","AmountDue":")" +
                                              std::string(c.dueAfter) + R"(","AmountAuthSubTicketZero":")" +
                                              FormatCents(800 - c.requested) + R"(","SelectedSubticketID":"0"})"));
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
        StatusAnswer("Idle");
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);

        Tick();
        EXPECT_EQ(Requests(), c.sent);
        if (c.requested) {
            EXPECT_EQ(m_lastRequest.GetAmountRequested(), std::to_string(c.requested));
        } else {
            EXPECT_TRUE(Logged("Info | (Retail) No payment needed on ticket (TKT T1.0)."));
        }
        ASSERT_NE(m_driver.GetCurrentTicket(), nullptr);
        EXPECT_EQ(m_driver.GetCurrentTicket()->GetAmountDue(), c.dueAfter);
        // The store's next update is taken as it comes.
        m_module.SetTicket(Ticket("T2", "OPEN", "1.00"));
        Tick();
        EXPECT_EQ(m_driver.GetCurrentTicket()->GetId(), "T2");
        m_driver.SetStallConnected(false);
        Tick();
    }
}

TEST_F(PaymentDriverTest, AProcessorLinkLostWhileClaimingSendsTheErrorResolutionAtOnce)
{
    BringActive();
    StartPayment();
    SwipeCard();
    ToStore();
    m_driver.SetProcessorOnline(false);
    Tick();
    EXPECT_TRUE(Logged("Warning | (Retail) Payment processor disconnect while claiming ticket. Cleaning up."));
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    EXPECT_EQ(Resources(ToStore()), std::vector<std::string> { "/retail/PaymentResolved" });
    // The void that arrives meanwhile is refused; the store link lost sends the driver back to wait for it.
    FromStore("/retail/VoidRequest", VoidRequest("T1", "E1"));
    EXPECT_EQ(Resources(ToStore()), std::vector<std::string> { "/retail/VoidResolved" });
    m_driver.SetStallConnected(false);
    Tick();
    EXPECT_TRUE(Logged("Warning | (Retail) Lost POS conn while resolving."));
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForPos);
}

TEST_F(PaymentDriverTest, EachLinkLostOnTheWayToActiveSendsTheDriverBackAStep)
{
    struct Case {
        const char* status;  // the status answer that reaches the state; null: QueryingProcessor itself
        bool storeLost;
        const char* line;
        PaymentDriverState next;
    };
    const Case cases[] = {
        { nullptr, true, "Warning | (Retail) Lost POS conn waiting for processor status.",
          PaymentDriverState::WaitingForPos },
        { nullptr, false, "Warning | (Retail) Lost Processor conn waiting for processor status.",
          PaymentDriverState::ConnectingProcessor },
        { "PaymentRunning", true, "Warning | (Retail) Lost POS conn waiting for processor results.",
          PaymentDriverState::WaitingForPos },
        { "PaymentRunning", false, "Warning | (Retail) Lost Processor conn waiting for processor results.",
          PaymentDriverState::ConnectingProcessor },
        { "PaymentActive", true, "Warning | (Retail) Lost POS conn waiting for processor cleanup.",
          PaymentDriverState::WaitingForPos },
        { "VoidActive", false, "Warning | (Retail) Lost Processor conn waiting for processor cleanup.",
          PaymentDriverState::ConnectingProcessor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_driver.SetStallConnected(true);
        m_driver.SetProcessorOnline(true);
        Tick(2);
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::QueryingProcessor);
        if (c.status) {
            StatusAnswer(c.status);
        }
        (c.storeLost ? m_driver.SetStallConnected(false) : m_driver.SetProcessorOnline(false));
        Tick();
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(m_driver.GetState(), c.next);
        m_driver.SetStallConnected(false);
        Tick(2);
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForPos);
        Requests();
    }
}

TEST_F(PaymentDriverTest, ASilentProcessorIsQueriedEveryFiveSeconds)
{
    m_driver.SetStallConnected(true);
    m_driver.SetProcessorOnline(true);
    Tick(2);
    EXPECT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
    for (int i = 0; i < 3; ++i) {
        Advance(4);
        EXPECT_TRUE(Requests().empty());
        Advance(1);
        EXPECT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
    }
}

// Results on disk from an earlier run: both are sent to the store, the payment first, before any payment.
TEST_F(PaymentDriverTest, ResultsLeftOnDiskAreSettledFirstPaymentBeforeVoid)
{
    m_root.Write("root/data/stall/payment/paymentresolution.json",
                 R"({"Transaction":{"TICKET":"T5","SUBTICKET":"0","EPSNUMBER":"E5"},"RESOLUTION":1,"AMOUNTPAID":500})");
    m_root.Write("root/data/stall/payment/voidresolution.json",
                 R"({"Transaction":{"TICKET":"T6","EPSNUMBER":"E6"},"RESOLVED":1})");
    m_driver.SetStallConnected(true);
    m_driver.SetProcessorOnline(true);
    Tick();
    EXPECT_TRUE(Logged("Info | (Retail) POS connected. Checking resolutions."));
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    Packets store = ToStore();
    ASSERT_EQ(Resources(store), std::vector<std::string> { "/retail/PaymentResolved" });
    EXPECT_EQ(store[0]->GetPayload<CVOLM4_PaymentInfo>(Slot::First)->GetAmountPaid(), 500);
    EXPECT_FALSE(m_driver.CanSetInactive());

    AcknowledgePayment("E5");
    EXPECT_TRUE(Logged("Error | (Retail) Resolved payment but there is still unresolved void."));
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    Advance(55);
    EXPECT_EQ(Resources(ToStore()), std::vector<std::string> { "/retail/VoidResolved" });
    AcknowledgeVoid("E6");
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ConnectingProcessor);
    EXPECT_FALSE(m_root.Exists("root/data/stall/payment/paymentresolution.json"));
    EXPECT_FALSE(m_root.Exists("root/data/stall/payment/voidresolution.json"));
    Tick();
    Requests();
    StatusAnswer("Idle");
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::Active);
}

// A ticket totaled while the processor is away is not paid; the customer is told so.
TEST_F(PaymentDriverTest, ATicketTotaledWithoutTheProcessorShowsThatPaymentCannotRun)
{
    m_driver.SetStallConnected(true);
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ConnectingProcessor);
    m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
    Tick();
    EXPECT_TRUE(Logged("Info | (Retail) Payment requested, but no connection to processor (TKT T1.0)."));
    Packets ui = ToUI();
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_TRUE(ui[0]->Matches("PUT", "/payment/prompt"));
    EXPECT_TRUE(ui[1]->Matches("POST", "/payment/event"));
    EXPECT_EQ(ui[1]->GetPayload<PaymentEventRecord>(Slot::First)->code,
              static_cast<int32_t>(PaymentEventCode::PaymentError));
    m_module.SetTicket(nullptr);
    Tick();
    EXPECT_TRUE(Logged("Info | (Retail) Ticket canceled. Clear prompts."));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(PaymentDriverTest, AnInactiveModuleFinishesItsResultsButStartsNoPayment)
{
    BringActive();
    RunToProcessing();
    EXPECT_FALSE(m_driver.CanSetInactive());
    EXPECT_TRUE(Logged("Warning | (Retail) Unable to inactivate module, payment processing."));
    m_driver.OnSetInactive();
    PaymentResult("FULL_AUTH", 800, "E1");
    AcknowledgePayment("E1");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    m_module.SetTicket(Ticket("T2", "TOTALED", "3.00"));
    Requests();
    Tick(2);
    EXPECT_TRUE(Requests().empty());
    m_driver.OnSetActive();
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForPos);
}

}  // namespace
}  // namespace payment_test

namespace payment_test {
namespace {

// The processor finished a void while its link was down: the result is settled and the void does not run again.
TEST_F(PaymentDriverTest, AVoidFinishedWhileTheProcessorWasAwayIsSettledAndNotRunAgain)
{
    m_module.openTicket = false;
    BringActive();
    FromStore("/retail/VoidRequest", VoidRequest("T2", "E2"));
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
    Answer("BEGIN_VOID");
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::VoidRunning);
    Requests();
    // A stray acknowledgement does not end the running void.
    AcknowledgeVoid("E2");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::VoidRunning);

    m_driver.SetProcessorOnline(false);
    Tick();
    m_driver.SetProcessorOnline(true);
    Tick();
    Requests();
    StatusAnswer("VoidRunning");
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForBusyProcessor);
    Answer("RUN_VOID", "SUCCESS", [](CPaymentInfo& r) {
        r.SetTransactionState("SUCCESS");
        r.SetSequenceNumber("E2");
    });
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingFromProcessor);
    EXPECT_EQ(Requests(), std::vector<std::string> { "END_VOID" });
    EXPECT_EQ(m_driver.GetQueuedVoidCount(), 0u);

    // An acknowledgement of another result leaves this one held and resent.
    AcknowledgeVoid("E9");
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingFromProcessor);
    AcknowledgeVoid("E2");
    EXPECT_TRUE(Logged("Info | (Retail) Resolved with POS. Payment active."));
    EXPECT_EQ(m_driver.GetState(), PaymentDriverState::Active);
    Tick(2);
    EXPECT_TRUE(Requests().empty());
}

// The carhop module's driver keeps its results apart from the retail driver's.
TEST_F(PaymentDriverTest, EachDriverHasItsOwnResolutionFiles)
{
    CPaymentDriver carhop { &Now };
    carhop.Initialize();
    carhop.SetName("Carhop");
    carhop.RequestBoot();
    carhop.Tick();
    carhop.Tick();
    EXPECT_EQ(m_driver.GetPaymentResolutionPath(), m_root.Str() + "root/data/stall/payment/paymentresolution.json");
    EXPECT_NE(carhop.GetPaymentResolutionPath(), m_driver.GetPaymentResolutionPath());
    EXPECT_NE(carhop.GetVoidResolutionPath(), m_driver.GetVoidResolutionPath());
}

}  // namespace
}  // namespace payment_test

namespace payment_test {
namespace {

// A tip paid and acknowledged only after the store link came back is not paid a second time.
TEST_F(PaymentDriverTest, ATipAcknowledgedAfterAStoreLinkLossIsNotPaidAgain)
{
    BringActive();
    StartPayment();
    m_driver.AddTipProposal("0", "6000222", 150);
    StepToClaim();
    ClaimAnswer(true);
    Requests();
    PaymentResult("FULL_AUTH", 150, "E8");
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    m_driver.SetStallConnected(false);
    Tick();
    m_module.SetTicket(Ticket("T1", "PAID", "0.00"));
    m_driver.SetStallConnected(true);
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    AcknowledgePayment("E8");
    EXPECT_EQ(m_driver.GetTipProposal("0"), nullptr);
    Tick();
    Requests();
    StatusAnswer("Idle");
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);
    Tick(3);
    EXPECT_TRUE(Requests().empty());
}

// A payment the processor finished while the stall was away is reported as completed like one finished in the
// normal flow, once: whether the stall waits for it (busy) or finds it finished, and not again when the processor
// still shows, after a restart, a result the stall reported before.
TEST_F(PaymentDriverTest, EveryCompletedPaymentIsReportedOnceWhereverItsResultIsFound)
{
    CReportManager manager;
    g_pReportManager = &manager;
    auto owned = std::make_unique<CPaymentRunningStateStream>();
    CPaymentRunningStateStream& stream = *owned;
    AddStateStream(std::move(owned));
    // The EPS number and amount paid of each closed trace.
    const auto reported = [&] {
        std::vector<std::string> found;
        manager.Lock();
        for (CReportTrace trace; stream.PopTrace(trace);) {
            found.push_back(trace.EndPayload["EPSSequenceNumber"].asString() + " " +
                            trace.EndPayload["AmountPaid"].asString() + " " +
                            trace.StartPayload["TicketID"].asString());
        }
        manager.Unlock();
        return found;
    };
    const auto finished = [](const std::string& ticket, const std::string& eps) {
        return [ticket, eps](CPaymentInfo& r) {
            r.SetTicketNumber(ticket);
            r.SetSubticketNumber("0");
            r.SetAmountRequested(800);
            r.SetTransactionState("FULL_AUTH");
            r.SetAmountAuthorized(800);
            r.SetSequenceNumber(eps);
        };
    };
    const auto queryStatus = [&] {
        m_driver.SetStallConnected(true);
        m_driver.SetProcessorOnline(true);
        Tick(2);
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::QueryingProcessor);
        Requests();
    };

    // Busy at the restart, then finished.
    queryStatus();
    StatusAnswer("PaymentRunning");
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::WaitingForBusyProcessor);
    Answer("RUN_PAYMENT_AUTO", "SUCCESS", finished("T5", "E5"));
    EXPECT_EQ(reported(), std::vector<std::string> { "E5 800 T5" });
    AcknowledgePayment("E5");
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);

    // Finished before the restart, its result never sent to the store.
    RestartOnTheSameRoot();
    queryStatus();
    Answer("QUERY_STATUS", "SUCCESS", [&](CPaymentInfo& r) {
        r.SetState("PaymentResolved");
        finished("T6", "E6")(r);
    });
    EXPECT_EQ(reported(), std::vector<std::string> { "E6 800 T6" });
    AcknowledgePayment("E6");
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);

    // Reported in the normal flow; the stall stops before the processor ends the payment, and the processor still
    // shows it finished after the store has its result.
    Requests();
    RunToProcessing();
    PaymentResult("FULL_AUTH", 800, "E7");
    EXPECT_EQ(reported(), std::vector<std::string> { "E7 800 T1" });
    RestartOnTheSameRoot();
    m_driver.SetStallConnected(true);
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
    AcknowledgePayment("E7");
    m_driver.SetProcessorOnline(true);
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::QueryingProcessor);
    Requests();
    Answer("QUERY_STATUS", "SUCCESS", [&](CPaymentInfo& r) {
        r.SetState("PaymentResolved");
        finished("T1", "E7")(r);
        r.SetAuthNumber("A1");
    });
    EXPECT_TRUE(Logged("Info | (Retail) Processor has unresolved payment. Resolving with POS."));
    EXPECT_EQ(reported(), std::vector<std::string> {});
    g_pReportManager = nullptr;
}

}  // namespace
}  // namespace payment_test
