#include "RetailModuleFixture.h"

#include "utilities/ByteBuffer.h"

namespace retail_test {
namespace {

class RetailCustomerTest : public RetailModuleTest {
protected:
    void SetUp() override
    {
        RetailModuleTest::SetUp();
        g_pConfiguration->SetInt("Setup", "StallNumber", 12, "test");
        BootOnline();
        Lines();
    }

    void FromCustomerService(const std::string& verb, const std::string& json)
    {
        FromStore(verb, "/customer", CustomerMessage(json));
        m_module->Tick();
    }

    // The one answer to the customer service on the channel queue.
    std::unique_ptr<CCustomerServiceMessage> Answer()
    {
        auto packets = Drain(m_toChannel);
        EXPECT_EQ(Commands(packets), std::vector<std::string> { "SEND /customer" });
        if (packets.size() != 1) {
            return nullptr;
        }
        EXPECT_EQ(packets[0]->GetType(), "DATA");
        EXPECT_EQ(packets[0]->GetTo(), "Store");
        EXPECT_EQ(packets[0]->GetFrom(), "CustomerMgmt");
        return packets[0]->TakePayload<CCustomerServiceMessage>(Slot::First);
    }

    void MobileCode(int32_t code, bool dynamic)
    {
        auto packet = MakePacket("RCV", "/mobile-code");
        packet->SetPayload(Slot::First, std::make_unique<int32_t>(code));
        packet->SetPayload(Slot::Second, std::make_unique<bool>(dynamic));
        Push(m_fromChannel, std::move(packet));
        m_module->Tick();
    }

    // The code and flag of the one "/mobilecode" packet to the UI, or nothing.
    std::vector<int32_t> SentCode()
    {
        auto packets = Drain(m_toUI);
        if (packets.empty()) {
            return {};
        }
        EXPECT_EQ(Commands(packets), std::vector<std::string> { "POST /mobilecode" });
        return { *packets[0]->GetPayload<int32_t>(Slot::First),
                 static_cast<int32_t>(*packets[0]->GetPayload<bool>(Slot::Second)) };
    }
};

TEST_F(RetailCustomerTest, WorkItemsAreAnsweredOrRejectedByBusTypeAndRequest)
{
    const std::string request = R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"QRN_CUSTOMER_SRVC","For":)";
    FromCustomerService("RCV", request + R"("PING"})");
    std::unique_ptr<CCustomerServiceMessage> ping = Answer();
    ASSERT_NE(ping, nullptr);
    EXPECT_TRUE(ping->GetSuccess());
    EXPECT_EQ(ping->GetType(), "RESP");
    EXPECT_EQ(ping->GetTo(), "QRN_CUSTOMER_SRVC");
    EXPECT_EQ(ping->GetFrom(), "Stall");
    const auto shake = Drain(m_toUI);
    ASSERT_EQ(Commands(shake), std::vector<std::string> { "SHAKE /ui" });
    EXPECT_EQ(shake[0]->GetTo(), "UI Mgr");

    FromCustomerService("RCV", request + R"("PROPOSE_PAYMENT","GiftcardNumber":"6000"})");
    std::unique_ptr<CCustomerServiceMessage> refused = Answer();
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->GetSuccess());
    EXPECT_EQ(refused->GetErrMsg(), "No active ticket in stall");
    EXPECT_TRUE(Contains(Lines(), "Info | Propose payment request failed: No active ticket in stall"));

    TicketUpdate(Ticket("8", "TOTALED"));
    m_module->Tick();
    FromCustomerService("RCV", request + R"("PROPOSE TIP","GiftcardNumber":"6000","TipAmount":"1.25"})");
    std::unique_ptr<CCustomerServiceMessage> tip = Answer();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->GetSuccess());
    const CPaymentDriver::TipProposal* proposal = m_module->GetPaymentDriver().GetTipProposal("0");
    ASSERT_NE(proposal, nullptr);
    EXPECT_EQ(proposal->text, "6000");
    EXPECT_EQ(proposal->amountCents, 125);
    EXPECT_TRUE(Contains(Lines(), "Info | Propose tip request successful"));

    FromCustomerService("RCV", R"({"Bus":"CUST","Type":"RQST","For":"PING"})");
    FromCustomerService("RCV", R"({"Bus":"WORK","Type":"EVENT","For":"PING"})");
    FromCustomerService("RCV", R"({"Bus":"WORK","Type":"RQST","For":"DANCE"})");
    EXPECT_TRUE(Drain(m_toChannel).empty());
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Error | Invalid customer packet bus: CUST RQST PING"));
    EXPECT_TRUE(Contains(lines, "Error | Invalid customer packet work type: WORK EVENT PING"));
    EXPECT_TRUE(Contains(lines, "Error | Invalid customer packet work request: WORK RQST DANCE"));
}

// A tip is charged through a claim of the ticket: on a ticket that is not ready for payment (here delivered) the
// phone app hears that it is refused.
TEST_F(RetailCustomerTest, ATipOnATicketNotReadyForPaymentIsRefused)
{
    TicketUpdate(Ticket("8", "COMPLETE"));
    m_module->Tick();
    FromCustomerService(
        "RCV",
        R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"QRN_CUSTOMER_SRVC","For":"PROPOSE TIP","GiftcardNumber":"6000","TipAmount":"1.25"})");
    std::unique_ptr<CCustomerServiceMessage> tip = Answer();
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(tip->GetSuccess());
    EXPECT_EQ(tip->GetErrMsg(), "Ticket is not ready for payment");
    EXPECT_EQ(m_module->GetPaymentDriver().GetTipProposal("0"), nullptr);
    EXPECT_TRUE(Contains(Lines(), "Info | Propose tip request failed: Ticket is not ready for payment"));
}

// A tip the stall cannot read is refused, never taken as a tip of nothing that the phone app hears succeeded.
TEST_F(RetailCustomerTest, ATipThatCannotBeReadIsRefused)
{
    TicketUpdate(Ticket("8", "TOTALED"));
    m_module->Tick();
    for (const char* amount : { "1", "$1.25", "1.25 ", "" }) {
        SCOPED_TRACE(std::string("tip \"") + amount + "\"");
        FromCustomerService("RCV", std::string(R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"QRN_CUSTOMER_SRVC",)"
                                               R"("For":"PROPOSE TIP","GiftcardNumber":"6000","TipAmount":")") +
                                       amount + R"("})");
        std::unique_ptr<CCustomerServiceMessage> tip = Answer();
        ASSERT_NE(tip, nullptr);
        EXPECT_FALSE(tip->GetSuccess());
        EXPECT_EQ(tip->GetErrMsg(), "Tip amount cannot be read");
        EXPECT_EQ(m_module->GetPaymentDriver().GetTipProposal("0"), nullptr);
        EXPECT_TRUE(Contains(Lines(), "Info | Propose tip request failed: Tip amount cannot be read"));
    }
}

// A payment proposal, like a tip, would never be paid on a ticket that is not ready: it is refused.
TEST_F(RetailCustomerTest, APaymentProposalOnATicketNotReadyForPaymentIsRefused)
{
    TicketUpdate(Ticket("8", "COMPLETE"));
    m_module->Tick();
    FromCustomerService(
        "RCV",
        R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"QRN_CUSTOMER_SRVC","For":"PROPOSE_PAYMENT","GiftcardNumber":"6000"})");
    std::unique_ptr<CCustomerServiceMessage> proposal = Answer();
    ASSERT_NE(proposal, nullptr);
    EXPECT_FALSE(proposal->GetSuccess());
    EXPECT_EQ(proposal->GetErrMsg(), "Ticket is not ready for payment");
    EXPECT_EQ(m_module->GetPaymentDriver().GetPaymentProposal("0"), nullptr);
    EXPECT_TRUE(Contains(Lines(), "Info | Propose payment request failed: Ticket is not ready for payment"));
}

TEST_F(RetailCustomerTest, ACheckedInCustomerIsHeldUntilTheirOwnCheckout)
{
    // The picture's user and password stay out of the log.
    FromCustomerService("CHECKIN",
                        R"({"CustomerInfo":{"ID":"c1","ProfilePictureUrl":"https://me:secret@pics/c1.png"}})");
    ASSERT_NE(m_module->GetCustomer(), nullptr);
    EXPECT_TRUE(m_module->IsCustomerCheckedIn());
    EXPECT_EQ(m_module->GetVisitManager()->GetCheckedInCount(), 1);
    auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Info | Customer c1 checked in"));
    EXPECT_TRUE(Contains(lines, "Info | Retrieving profile image 'https://***@pics/c1.png' for customer 'c1'."));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }

    FromCustomerService("CHECKOUT", R"({"CustomerInfo":{"ID":"c2"},"CustomerCheckoutReason":0})");
    EXPECT_NE(m_module->GetCustomer(), nullptr);
    FromCustomerService("CHECKOUT", R"({"CustomerInfo":{"ID":"c1"},"CustomerCheckoutReason":2})");
    EXPECT_EQ(m_module->GetCustomer(), nullptr);
    EXPECT_FALSE(m_module->IsCustomerCheckedIn());
    EXPECT_EQ(m_module->GetVisitManager()->GetCheckoutReason(), 2);
    lines = Lines();
    EXPECT_TRUE(Contains(lines, "Info | Customer c2 checked out"));
    EXPECT_TRUE(Contains(lines, "Info | Customer c1 checked out"));
}

TEST_F(RetailCustomerTest, TheUIChecksTheHeldCustomerOutAndResetsTheirTimers)
{
    FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})");
    auto checkout = MakePacket("CHECKOUT", "/customer");
    checkout->SetTo("RetailModule");
    m_module->HandlePacket(std::move(checkout));
    auto reset = MakePacket("RESET", "/timer");
    reset->SetTo("RetailModule");
    m_module->HandlePacket(std::move(reset));
    auto packets = Drain(m_toChannel);
    ASSERT_EQ(Commands(packets), (std::vector<std::string> { "CHECKOUT /customer", "SEND /customer" }));
    EXPECT_EQ(packets[0]->GetType(), "RQST");
    EXPECT_EQ(packets[0]->GetTo(), "RetailChannel");
    const auto* request = packets[0]->GetPayload<CCustomerServiceMessage>(Slot::First);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetFor(), "CHECKOUT");
    EXPECT_EQ(request->GetTo(), "CustomerMgr");
    ASSERT_NE(request->GetCustomerInfo(), nullptr);
    EXPECT_EQ(request->GetCustomerInfo()->GetID(), "c1");
    const auto* event = packets[1]->GetPayload<CCustomerServiceMessage>(Slot::First);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetFor(), "RESET_TIMERS");
    EXPECT_EQ(event->GetType(), "EVENT");
    EXPECT_EQ(event->GetTo(), "QRN_CUSTOMER_SRVC");
    // Held until the store's own check-out arrives.
    EXPECT_NE(m_module->GetCustomer(), nullptr);
}

TEST_F(RetailCustomerTest, TheCustomerCacheSetsTheCustomerAndTheBffStatus)
{
    auto packet = MakePacket("GET", "/retail/CustomerCache");
    packet->SetPayload(Slot::First, CustomerMessage(R"({"CustomerInfo":{"ID":"c7"}})"));
    packet->SetPayload(Slot::Second, std::make_unique<bool>(true));
    Push(m_fromChannel, std::move(packet));
    m_module->Tick();
    ASSERT_NE(m_module->GetCustomer(), nullptr);
    EXPECT_EQ(m_module->GetCustomer()->GetID(), "c7");
    EXPECT_TRUE(m_module->IsBffConnected());
    EXPECT_TRUE(Contains(Lines(), "Info | Received new BFF Status: True"));
    // The visit manager greets the cached customer in the same step.
    EXPECT_EQ(Commands(Drain(m_toUI)),
              (std::vector<std::string> { "POST /bff/connected", "POST /visit/phase", "CUSTOMER /hello" }));

    auto status = MakePacket("RCV", "/bff/stallstatus");
    status->SetPayload(Slot::First, std::make_unique<bool>(true));
    Push(m_fromChannel, std::move(status));
    m_module->Tick();
    EXPECT_TRUE(Contains(Lines(), "Info | Received new BFF Status: True"));
    EXPECT_EQ(Commands(Drain(m_toUI)), std::vector<std::string> { "POST /bff/connected" });

    // A lost link checks the customer out as an idle time-out.
    m_module->SetStallLocal();
    m_module->Tick();
    m_module->Tick();
    EXPECT_EQ(m_module->GetCustomer(), nullptr);
    EXPECT_EQ(m_module->GetVisitManager()->GetCheckoutReason(), 1);
}

TEST_F(RetailCustomerTest, TheMobileCodeReachesTheUIAndThePaymentDriverOnlyWhenItChanges)
{
    auto request = MakePacket("RQST", "/mobilecode");
    request->SetTo("RetailModule");
    m_module->HandlePacket(std::move(request));
    EXPECT_EQ(SentCode(), (std::vector<int32_t> { 12, 0 }));
    EXPECT_EQ(m_module->GetPaymentDriver().GetMobileCode(), 12);

    MobileCode(4711, true);
    EXPECT_EQ(SentCode(), (std::vector<int32_t> { 4711, 1 }));
    EXPECT_EQ(m_module->GetPaymentDriver().GetMobileCode(), 4711);
    EXPECT_TRUE(Contains(Lines(), "Info | Received new mobile code: 4711"));

    MobileCode(4711, true);
    EXPECT_TRUE(SentCode().empty());

    MobileCode(4711, false);
    EXPECT_EQ(SentCode(), (std::vector<int32_t> { 4711, 0 }));
    EXPECT_EQ(m_module->GetPaymentDriver().GetMobileCode(), 12);
}

TEST_F(RetailCustomerTest, AProfilePictureIsShownOnlyForTheCustomerStillHeld)
{
    FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})");
    Drain(m_toUI);
    Lines();
    const auto answer = [](const std::string& id, bool success, bool bytes) {
        auto packet = MakePacket("GET", "/customer/profileImage", "RESP");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(id));
        if (bytes) {
            packet->SetPayload(Slot::Second, std::make_unique<CByteBuffer>(4));
        }
        packet->SetSuccess(success);
        packet->SetStatusDescription("timed out");
        return packet;
    };
    m_module->HandleImageRetrieverPacket(answer("c1", true, true));
    const auto shown = Drain(m_toUI);
    ASSERT_EQ(Commands(shown), std::vector<std::string> { "CUSTOMER /profileImage" });
    ASSERT_NE(shown[0]->GetPayload<CByteBuffer>(Slot::First), nullptr);
    EXPECT_EQ(shown[0]->GetPayload<CByteBuffer>(Slot::First)->GetSize(), 4u);

    m_module->HandleImageRetrieverPacket(answer("c1", true, false));
    m_module->HandleImageRetrieverPacket(answer("c9", true, true));
    m_module->HandleImageRetrieverPacket(answer("c1", false, false));
    EXPECT_TRUE(Drain(m_toUI).empty());
    EXPECT_EQ(Lines(),
              (std::vector<std::string> { "Info | Successfully received profile image for customer c1.",
                                          "Warning | Received null profile image for customer c1.",
                                          "Warning | Received profile image late for customer c9. Ignoring.",
                                          "Warning | Failed to retrieve profile image for customer c1.  timed out" }));
}

TEST_F(RetailCustomerTest, CheckoutEventsFollowTheReason)
{
    const std::vector<std::pair<int32_t, std::string>> cases = {
        { 0, "CUSTOMER /goodbye" }, { 1, "CUSTOMER /none" }, { 2, "CUSTOMER /complete" }, { 3, "CUSTOMER /none" }
    };
    for (const auto& [reason, command] : cases) {
        m_module->PostCustomerCheckout(reason);
        const auto packets = Drain(m_toUI);
        ASSERT_EQ(Commands(packets), std::vector<std::string> { command });
        EXPECT_EQ(packets[0]->GetTo(), "UI Mgr|Retail");
        EXPECT_EQ(packets[0]->GetFrom(), "Retail Module");
    }
    m_module->PostVisitPhase(3);
    const auto phase = Drain(m_toUI);
    ASSERT_EQ(Commands(phase), std::vector<std::string> { "POST /visit/phase" });
    EXPECT_EQ(*phase[0]->GetPayload<int32_t>(Slot::First), 3);
    EXPECT_TRUE(Contains(Lines(), "Trace | Visit phase change to Ordering"));
}

// Whenever the module lets a customer go, the screens hear it: the next car must not see the previous
// customer's name and picture.
TEST_F(RetailCustomerTest, TheScreensHearOfEveryCustomerTheModuleLetsGo)
{
    const auto cacheAnswer = [&](const std::string& json) {
        auto packet = MakePacket("GET", "/retail/CustomerCache");
        packet->SetPayload(Slot::First, CustomerMessage(json));
        packet->SetPayload(Slot::Second, std::make_unique<bool>(false));
        Push(m_fromChannel, std::move(packet));
        m_module->Tick();
    };
    const auto customerEvents = [&] {
        std::vector<std::string> found;
        for (const std::string& command : Commands(Drain(m_toUI))) {
            if (command.rfind("CUSTOMER ", 0) == 0) {
                found.push_back(command);
            }
        }
        return found;
    };
    FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})");
    EXPECT_EQ(customerEvents(), std::vector<std::string> { "CUSTOMER /hello" });
    cacheAnswer("{}");
    EXPECT_EQ(m_module->GetCustomer(), nullptr);
    EXPECT_EQ(m_module->GetVisitManager()->GetCheckedInCount(), 0);
    EXPECT_EQ(customerEvents(), std::vector<std::string> { "CUSTOMER /none" });

    FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})");
    EXPECT_EQ(customerEvents(), std::vector<std::string> { "CUSTOMER /hello" });
    FromCustomerService("CHECKOUT", R"({"CustomerInfo":{"ID":"c1"},"CustomerCheckoutReason":7})");
    EXPECT_EQ(m_module->GetCustomer(), nullptr);
    EXPECT_EQ(customerEvents(), std::vector<std::string> { "CUSTOMER /none" });
    EXPECT_TRUE(Contains(Lines(), "Warning | Customer checkout with unknown reason 7"));
}

// The module holds one customer: a check-in repeated, or of another customer, replaces the one held and counts
// once, so that the held customer's check-out empties the visit.
TEST_F(RetailCustomerTest, ACheckinWhileACustomerIsCheckedInReplacesThemAndCountsOnce)
{
    for (const std::string second : { "c1", "c2" }) {
        SCOPED_TRACE(second);
        FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})");
        FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":")" + second + R"("}})");
        EXPECT_EQ(m_module->GetVisitManager()->GetCheckedInCount(), 1);
        const auto packets = Drain(m_toUI);
        const auto hello = std::find_if(packets.rbegin(), packets.rend(),
                                        [](const auto& packet) { return packet->Matches("CUSTOMER", "/hello"); });
        ASSERT_NE(hello, packets.rend());
        ASSERT_NE((*hello)->template GetPayload<CCustomerInfo>(Slot::First), nullptr);
        EXPECT_EQ((*hello)->template GetPayload<CCustomerInfo>(Slot::First)->GetID(), second);
        FromCustomerService("CHECKOUT", R"({"CustomerInfo":{"ID":")" + second + R"("},"CustomerCheckoutReason":0})");
        EXPECT_EQ(m_module->GetCustomer(), nullptr);
        EXPECT_EQ(m_module->GetVisitManager()->GetCheckedInCount(), 0);
    }
    // The same holds for a cache answer that names a customer while one is checked in.
    FromCustomerService("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})");
    auto packet = MakePacket("GET", "/retail/CustomerCache");
    packet->SetPayload(Slot::First, CustomerMessage(R"({"CustomerInfo":{"ID":"c1"}})"));
    packet->SetPayload(Slot::Second, std::make_unique<bool>(false));
    Push(m_fromChannel, std::move(packet));
    m_module->Tick();
    EXPECT_EQ(m_module->GetVisitManager()->GetCheckedInCount(), 1);
}

}  // namespace
}  // namespace retail_test
