#include "RetailProgramFixture.h"

#include <signal.h>

namespace {

using retail_program_test::RetailProgramTest;
using store_sim_test::StoreSimulator;

// The real stall online with a store that sends what a broken store server might.
class RetailUntrustedStoreProgramTest : public RetailProgramTest {
protected:
    void StartOnline(StoreSimulator& store)
    {
        ASSERT_TRUE(Start(store.Port()));
        ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; }));
        store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
        ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));
    }

    // `amountDue` is JSON as the store wrote it.
    static std::string Ticket(const std::string& id, const std::string& state, const std::string& amountDue)
    {
        return Retail("RQST", "POST", "/retail/ticket",
                      R"({"Ticket":{"Id":")" + id + R"(","State":")" + state + R"(","AmountDue":)" + amountDue +
                          R"(,"Total":"7.00","Tax":"0.50"}})");
    }

    static std::string Customer(const std::string& verb, const std::string& message)
    {
        return Retail("RQST", verb, "/customer", R"({"Customer":)" + message + "}");
    }

    size_t Count(const std::string& file, const std::string& line) const
    {
        const std::vector<std::string> lines = LinesOf(file);
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(RetailUntrustedStoreProgramTest, TheNextCarsTicketSurvivesAnOldTicketClosedLateAndStaysDueUnlessReadablyPaid)
{
    StoreSimulator store(m_dir.Str());
    StartOnline(store);
    const std::string module = "RetailModule.cpp";
    const std::string visit = "RetailVisitMgmt_Stall.cpp";

    store.Command(Ticket("1", "ACTIVE", R"("7.00")"));
    ASSERT_TRUE(WaitForLine(module, "Info | IDLE: Ticket change ID:1 State:ACTIVE"));
    // The next car's ticket waits; an old ticket closed late at the point of sale leaves it alone.
    store.Command(Ticket("2", "TOTALED", R"("7.00")"));
    store.Command(Ticket("8", "COMPLETE", R"("0.00")"));
    store.Command(Ticket("1", "VOIDED", R"("0.00")"));
    ASSERT_TRUE(WaitForLine(module, "Info | ACTIVE: Ticket change ID:1 State:VOIDED"));
    EXPECT_TRUE(WaitForLine(module, "Info | IDLE: Ticket change ID:2 State:TOTALED"));

    // Amounts due the stall cannot read keep the ticket due. Updates that come faster than the module's steps
    // are taken as the last one, so each waits until the stall has read it.
    const std::vector<std::pair<std::string, std::string>> unreadable = {
        { "8", "8" }, { R"("8")", "8" }, { R"("8,00")", "8,00" }, { R"("")", "" }, { R"(" 0.00")", " 0.00" }
    };
    for (const auto& [due, shown] : unreadable) {
        const std::string error = "Error | Ticket 2: unreadable amount due '" + shown + "'; the ticket is kept unpaid";
        const size_t before = Count(module, error);
        store.Command(Ticket("2", "TOTALED", due));
        EXPECT_TRUE(m_run.WaitUntil([&] { return Count(module, error) > before; }, error)) << due;
    }
    store.Command(Ticket("2", "RECALLED", R"("7.00")"));
    ASSERT_TRUE(WaitForLine(module, "Info | TOTALED: Ticket change ID:2 State:RECALLED"));
    ASSERT_TRUE(CatchUpWithLog(store));
    for (const std::string& line : LinesOf(visit)) {
        EXPECT_EQ(line.find("PaidOrder"), std::string::npos) << line;
    }
    // A readable zero is paid.
    store.Command(Ticket("2", "TOTALED", R"("0.00")"));
    EXPECT_TRUE(WaitForLine(module, "Info | RECALLED: Ticket change ID:2 State:TOTALED"));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

TEST_F(RetailUntrustedStoreProgramTest, TheScreensHearOfEveryCustomerTheStallLetsGo)
{
    StoreSimulator store(m_dir.Str());
    StartOnline(store);
    const std::string module = "RetailModule.cpp";
    const std::string visit = "RetailVisitMgmt_Stall.cpp";
    const std::string emptied = "Info | Customer Checkout : Preorder -> Empty";

    store.Command(Customer("CHECKIN", R"({"CustomerInfo":{"ID":"c1"}})"));
    ASSERT_TRUE(WaitForLine(module, "Trace | Customer checkin event"));
    // The store's cache no longer knows the customer.
    store.Command(Retail("RESP", "GET", "/retail/CustomerCache", R"({"Customer":{},"BFFConnected":false})"));
    EXPECT_TRUE(WaitForLine(module, "Trace | Customer force checkout event (idle timeout)"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return Count(visit, emptied) == 1; }, "the visit emptied"));

    store.Command(Customer("CHECKIN", R"({"CustomerInfo":{"ID":"c2"}})"));
    store.Command(Customer("CHECKOUT", R"({"CustomerInfo":{"ID":"c2"},"CustomerCheckoutReason":7})"));
    ASSERT_TRUE(WaitForLine(module, "Warning | Customer checkout with unknown reason 7"));
    EXPECT_TRUE(WaitForLine(module, "Trace | Customer force checkout event (unknown reason)"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return Count(visit, emptied) == 2; }, "the visit emptied again"));

    // A check-in sent twice is one customer, whose own check-out empties the visit.
    store.Command(Customer("CHECKIN", R"({"CustomerInfo":{"ID":"c3"}})"));
    store.Command(Customer("CHECKIN", R"({"CustomerInfo":{"ID":"c3"}})"));
    store.Command(Customer("CHECKOUT", R"({"CustomerInfo":{"ID":"c3"},"CustomerCheckoutReason":0})"));
    ASSERT_TRUE(WaitForLine(module, "Trace | Customer checkout event"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return Count(visit, emptied) == 3; }, "the visit emptied a third time"));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

}  // namespace
