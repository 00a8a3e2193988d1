#include "RetailProgramFixture.h"

#include <signal.h>

namespace {

using retail_program_test::RetailProgramTest;
using store_sim_test::StoreSimulator;

TEST_F(RetailProgramTest, TheRetailModuleFollowsTheStoresTicketsAndAnswersItsCustomerService)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_TRUE(Start(store.Port()));

    // Every module runs before the manager answers the boot.
    ASSERT_TRUE(WaitForLine("ModuleManager.cpp", "Info | **** Boot complete."));
    const std::vector<std::string> retailBoot = LinesOf("RetailModule.cpp");
    EXPECT_NE(std::find(retailBoot.begin(), retailBoot.end(), "Info | Boot complete"), retailBoot.end());

    // Going online asks for both caches.
    ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; }));
    ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/CustomerCache"; }));
    store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));

    store.Command(CustomerWork("WORK", "PING"));
    EXPECT_TRUE(WaitForSent(store, [](const Json::Value& m) { return IsAnswer(m, "CustomerSrvc", true, ""); }));
    store.Command(CustomerWork("WORK", "PROPOSE_PAYMENT"));
    EXPECT_TRUE(WaitForSent(
        store, [](const Json::Value& m) { return IsAnswer(m, "CustomerSrvc", false, "No active ticket in stall"); }));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Info | Propose payment request failed: No active ticket in stall"));
    store.Command(CustomerWork("CUST", "PING"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Error | Invalid customer packet bus: CUST RQST PING"));
    store.Command(Retail("DATA", "SEND", "/mobile-code", R"({"MobileCode":4711,"MobileCodeDynamic":true})"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Info | Received new mobile code: 4711"));

    const std::string ticket = R"({"Ticket":{"Id":"31","State":"%s","AmountDue":"%s","Total":"4.00","Tax":"0.30"}})";
    const auto withState = [&](const std::string& state, const std::string& due) {
        std::string text = ticket;
        text.replace(text.find("%s"), 2, state);
        text.replace(text.find("%s"), 2, due);
        return Retail("RQST", "POST", "/retail/ticket", text);
    };
    store.Command(withState("ACTIVE", "4.00"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Info | IDLE: Ticket change ID:31 State:ACTIVE"));
    store.Command(withState("TOTALED", "4.00"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Info | ACTIVE: Ticket change ID:31 State:TOTALED"));
    store.Command(withState("COMPLETE", "0.00"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Info | TOTALED: Ticket change ID:31 State:COMPLETE"));

    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

}  // namespace
