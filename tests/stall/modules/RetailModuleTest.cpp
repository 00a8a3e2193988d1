/*
 * Steps the retail module by hand and checks what it logs, counts and puts on its queues. Going
 * online or offline shows its effect on the next Tick, while Activate and HandlePacket act at
 * once. Draining a queue and reading the log both consume what they return, so a check sees only
 * what came since the previous read, and the order of the reads matters. The last suite plays the
 * payment service itself and runs one scenario under two stall types.
 */
#include "RetailModuleFixture.h"

#include "data/volm4/PaymentInfo.h"
#include "utilities/ByteBuffer.h"

namespace retail_test {
namespace {

// The customer cache is requested but left unanswered throughout, which shows that the ticket
// cache alone holds back the connected state.
TEST_F(RetailModuleTest, GoingOnlineRequestsBothCachesAndConnectsOnlyOnceTheTicketCacheAnswers)
{
    Boot();
    m_module->SetStallOnline();
    m_module->Tick();
    const auto requests = Drain(m_toChannel);
    ASSERT_EQ(Commands(requests),
              (std::vector<std::string> { "GET /retail/TicketCache", "GET /retail/CustomerCache" }));
    for (const auto& request : requests) {
        EXPECT_EQ(request->GetType(), "RQST");
    }
    EXPECT_TRUE(m_module->GetPaymentDriver().IsStallConnected());
    // The visit manager takes the link's news in the same step.
    EXPECT_TRUE(Contains(Commands(Drain(m_toUI)), "POST /event/connected"));
    m_module->Tick();
    EXPECT_EQ(m_module->GetConnectionState(), RetailConnectionState::Recovering);

    FromStore("GET", "/retail/TicketCache", Ticket("77", "ACTIVE"));
    m_module->Tick();
    EXPECT_EQ(m_module->GetConnectionState(), RetailConnectionState::Connected);
    // This first read of the log reaches back to the boot and empties it, so the second read
    // further down holds only the lines of the disconnect.
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Info | Stall connection established (latent)"));
    EXPECT_TRUE(Contains(lines, "Info | Recovering ticket cache."));
    EXPECT_TRUE(Contains(lines, "Info | Recovering customer cache."));
    EXPECT_TRUE(Contains(lines, "Info | Ticket recovered: ID 77, State: ACTIVE"));
    EXPECT_TRUE(Contains(lines, "Info | Connection recovered"));
    // The recovered ticket is taken over in the same step.
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::ACTIVE);

    m_module->SetStallLocal();
    // Losing the link is worked off over two ticks: after the first the payment driver no longer
    // counts as connected, after the second the ticket is gone and the phase is back at IDLE.
    m_module->Tick();
    EXPECT_FALSE(m_module->GetPaymentDriver().IsStallConnected());
    m_module->Tick();
    EXPECT_EQ(m_module->GetConnectionState(), RetailConnectionState::Disconnected);
    EXPECT_EQ(m_module->GetCurrentTicket(), nullptr);
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::IDLE);
    EXPECT_TRUE(Contains(Commands(Drain(m_toUI)), "POST /event/disconnected"));
    const auto lost = Lines();
    EXPECT_TRUE(Contains(lost, "Info | Connection lost"));
    EXPECT_TRUE(Contains(lost, "Info | Disconnect complete"));
}

TEST_F(RetailModuleTest, ALinkLostBeforeTheTicketCacheAnswersDisconnects)
{
    Boot();
    m_module->SetStallOnline();
    // This one tick sends the cache requests and nothing answers them, so the link drops while the
    // recovery is still pending.
    m_module->Tick();
    m_module->SetStallLocal();
    m_module->Tick();
    EXPECT_EQ(m_module->GetConnectionState(), RetailConnectionState::Disconnecting);
    EXPECT_TRUE(Contains(Lines(), "Info | Connection lost before ticket recovery"));
}

TEST_F(RetailModuleTest, AStallThatNeverComesOnlineIsDownOnceItsTimeOutHasPassed)
{
    // The override has to come after the fixture has registered the defaults and before the boot.
    // With zero seconds the wait is over at once and the test needs no real delay.
    g_pConfiguration->SetInt("App", "StallDownTimeoutSeconds", 0, "test");
    Boot();
    m_module->Tick();
    m_module->Tick();
    EXPECT_EQ(m_module->GetConnectionState(), RetailConnectionState::Down);
    EXPECT_TRUE(m_module->IsStallDown());
    const auto lines = Lines();
    // Counted rather than searched for, because the module keeps ticking while the stall is down
    // and must not repeat the line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Info | Stall down"), 1);
    m_module->SetStallOnline();
    m_module->Tick();
    EXPECT_TRUE(Contains(Lines(), "Info | Stall connection established (down)"));
}

TEST_F(RetailModuleTest, ActivationTellsTheUIAndThePaymentServiceAndRestartsTheTicketSequence)
{
    Boot();
    // No Tick follows, since activation fills the queues itself. The lists are compared whole, so
    // booting must also leave nothing on these two queues.
    m_module->Activate();
    const auto ui = Drain(m_toUI);
    // The marketing driver's first activation publishes the campaign.
    ASSERT_EQ(Commands(ui), (std::vector<std::string> { "PUT /ui/mode", "POST /marketing/data" }));
    EXPECT_EQ(ui[0]->GetTo(), "UI Mgr");
    EXPECT_EQ(PayloadText(*ui[0], Slot::First), "Retail");
    const auto payment = Drain(m_toPayment);
    ASSERT_EQ(Commands(payment), std::vector<std::string> { "POST /payment/active" });
    EXPECT_EQ(payment[0]->GetTo(), "PaymentService");
    EXPECT_EQ(payment[0]->GetFrom(), "RetailModule");
    EXPECT_EQ(m_module->GetTicketSequence(), 1);
}

TEST_F(RetailModuleTest, CountsServiceEventsAndWarnsOfPacketsNoOneTakes)
{
    Boot();
    // Four packets wait on this queue and five on the others, and a single Tick must take them
    // all. The three car events go to separate counters; the fourth resource is no event and ends
    // as a warning.
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/event/in"));
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/event/out"));
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/event/unknown"));
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/state"));
    Push(m_fromRedButton, MakePacket("POST", "/service/redbutton/evnt"));
    Push(m_fromPayment, MakePacket("POST", "/payment/processor/online"));
    Push(m_fromPayment, MakePacket("POST", "/payment/other"));
    Push(m_fromMarketing, MakePacket("POST", "/campaign"));
    Push(m_fromChannel, MakePacket("POST", "/retail/Nothing"));
    m_module->Tick();
    EXPECT_EQ(m_module->GetCarInCount(), 1);
    EXPECT_EQ(m_module->GetCarOutCount(), 1);
    EXPECT_EQ(m_module->GetCarUnknownCount(), 1);
    EXPECT_EQ(m_module->GetRedButtonCount(), 1);
    EXPECT_TRUE(m_module->GetPaymentDriver().IsProcessorOnline());
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Warning | Unhandled Car Detection Service Pkt POST, /service/cardetection/state"));
    EXPECT_TRUE(Contains(lines, "Warning | Unhandled Payment Service Pkt POST, /payment/other"));
    EXPECT_TRUE(Contains(lines, "Warning | Unhandled Marketing Core Pkt POST, /campaign"));
    EXPECT_TRUE(Contains(lines, "Warning | Unhandled Pos Pkt POST, /retail/Nothing"));
}

TEST_F(RetailModuleTest, ShutsDownOnceTheImageRetrieverAnswersAndDropsItsTickets)
{
    BootOnline(Ticket("5", "ACTIVE"));
    ASSERT_NE(m_module->GetCurrentTicket(), nullptr);
    m_module->RequestShutdown();
    ASSERT_TRUE(testing_support::WaitFor([&] {
        m_module->Tick();
        return m_module->IsIdle();
    }));
    EXPECT_EQ(m_module->GetCurrentTicket(), nullptr);
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Info | Shutting down..."));
    EXPECT_TRUE(Contains(lines, "Trace | Mode transition: SHUTDOWN -> IDLE"));
    EXPECT_TRUE(Contains(lines, "Info | Shutdown complete"));
}

TEST_F(RetailModuleTest, UIPacketsReachTheModuleOrItsDriversByTheirRoute)
{
    Boot();
    auto checkout = MakePacket("CHECKOUT", "/customer");
    // Addressed to the module alone, the command is handled there: without a payload it logs an
    // error and sends nothing to the store.
    checkout->SetTo("RetailModule");
    m_module->HandlePacket(std::move(checkout));
    EXPECT_TRUE(Contains(Lines(), "Error | Received checkout command from UI without customer information"));
    EXPECT_TRUE(Drain(m_toChannel).empty());

    auto other = MakePacket("CHECKOUT", "/customer");
    // The further part after the bar takes the same command past the module's own handling. The
    // empty log proves it only because the read above consumed the first error.
    other->SetTo("RetailModule|Somewhere");
    m_module->HandlePacket(std::move(other));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(RetailModuleTest, ImageRetrieverAnswersOfAnotherKindAreErrors)
{
    m_module->HandleImageRetrieverPacket(MakePacket("POST", "/boot", "RESP"));
    EXPECT_TRUE(Contains(Lines(), "Error | Invalid packet: RESP POST /boot"));
}

}  // namespace
namespace {

// The drive-thru's customer pays at the window: a totaled ticket there begins no card payment, where a standard
// stall begins the card payment of the same ticket.
class RetailStallTypeTest : public RetailModuleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RetailStallTypeTest, OnlyAStallThatTakesPaymentBeginsACardPaymentOnATotaledTicket)
{
    const bool driveThru = std::string(GetParam()) == "DriveThru";
    g_pConfiguration->SetString("App", "StallType", GetParam(), "test");
    // An assertion that fails inside a helper only returns from the helper; the macro makes the
    // test stop as well.
    ASSERT_NO_FATAL_FAILURE(BootOnline());
    m_module->Activate();
    Push(m_fromPayment, MakePacket("POST", "/payment/processor/online"));
    // The processor's operations the payment driver asks for; each status query is answered idle.
    std::vector<std::string> operations;
    // One round of module and service. An answer pushed here is taken on the next round's tick, so
    // progress needs several rounds.
    const auto step = [&] {
        m_module->Tick();
        for (std::unique_ptr<CAppBusPacket>& packet : Drain(m_toPayment)) {
            const CPaymentInfo* request = packet->GetPayload<CPaymentInfo>(Slot::First);
            // Activation puts POST /payment/active on the same queue, so packets other than
            // /send/packet are passed over, as is one without payment data.
            if (!packet->Matches("POST", "/send/packet") || !request) {
                continue;
            }
            operations.push_back(request->GetOperation());
            if (request->GetOperation() == "QUERY_STATUS") {
                auto answer = std::make_unique<CPaymentInfo>(*request);
                answer->SetErrorCode("SUCCESS");
                answer->SetState("Idle");
                auto received = MakePacket("POST", "/receive/packet");
                received->SetPayload(Slot::First, std::move(answer));
                Push(m_fromPayment, std::move(received));
            }
        }
    };
    // The ticket may come only once payment is active. Each poll consumes the log, so the later
    // wait cannot match a line from this one.
    ASSERT_TRUE(testing_support::WaitFor([&] {
        step();
        return Contains(Lines(), "Info | (Retail) Processor is idle. Payment now active.");
    }));
    TicketUpdate(Ticket("1", "TOTALED", "8.17"));
    // Each type logs its own line once it has looked at the ticket. Waiting for it makes a count
    // of zero mean that no payment was begun, not that the test looked too early.
    const std::string sign = driveThru ? "Info | (Retail) Non-payment ticket change (TKT 1.0)."
                                       : "Info | (Retail) Begin payment on ticket (TKT 1.0).";
    ASSERT_TRUE(testing_support::WaitFor([&] {
        step();
        return Contains(Lines(), sign);
    }));
    // One more round catches an operation sent only on the tick after the log line, and would
    // reveal a second begin.
    step();
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "BEGIN_PAYMENT"), driveThru ? 0 : 1);
    EXPECT_EQ(m_module->IsTicketReadyForPayment(), !driveThru);
}

// With the same 8.17 due, Standard must give one BEGIN_PAYMENT and DriveThru none.
INSTANTIATE_TEST_SUITE_P(StallTypes, RetailStallTypeTest, ::testing::Values("Standard", "DriveThru"));

}  // namespace

}  // namespace retail_test
