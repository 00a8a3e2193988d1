#include "RetailProgramFixture.h"
#include "stall/SampleCampaign.h"
#include "stall/services/car_detect/StreamingSonar.h"
#include "support/OutsideConnection.h"

#include <signal.h>

#include <filesystem>

namespace {

using retail_program_test::RetailProgramTest;
using store_sim_test::StoreSimulator;

// The order driver's moves alone: the campaign's daypart reaches it whenever the boot publishes it, before or
// during a visit, and its receipts are looked at on their own.
std::vector<std::string> OnlyMoves(std::vector<std::string> lines)
{
    std::erase_if(lines, [](const std::string& line) {
        return line.find("Daypart Change (to ") != std::string::npos || line.starts_with("Debug | Receipt of ticket ");
    });
    return lines;
}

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

// A ticket of one entry, as the store sends it.
std::string TicketWithEntry(const std::string& id, const std::string& entry)
{
    return R"({"Ticket":{"Id":")" + id +
           R"(","State":"ACTIVE","AmountDue":"7.00","Total":"7.00","Tax":"0.50","SelectedSubticketID":"0",)"
           R"("SubTicketList":[{"Id":"0","EntryList":[{"Id":")" +
           entry + R"(","MktgDescription":")" + entry + R"(","Quantity":1,"Price":"7.00"}]}]}})";
}

// After a lost link the store's ticket may be another one: what the stall shows follows its items. The sample
// campaign suggests a shake with item 1001 at any time of day, so the suggestion tells which items the stall holds.
TEST_F(RetailProgramTest, ARecoveredTicketsItemsReplaceThoseOfTheTicketBeforeTheLinkWasLost)
{
    ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Root() + "/data/stall/marketing/"));
    StoreSimulator store(m_dir.Str());
    ASSERT_TRUE(Start(store.Port()));
    const auto cacheRequests = [&] {
        const std::vector<Json::Value> sent = SentOnRetail(store);
        return std::count_if(sent.begin(), sent.end(),
                             [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; });
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return cacheRequests() >= 1; }, "the ticket cache request"));
    store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));
    store.Command(Retail("RQST", "POST", "/retail/ticket", TicketWithEntry("1", "shake")));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | IDLE: Ticket change ID:1 State:ACTIVE"));

    ASSERT_TRUE(store.DropUntil([&] { return WaitForLine("RetailModule.cpp", "Info | Connection lost"); }));
    ASSERT_TRUE(m_run.WaitUntil([&] { return cacheRequests() >= 2; }, "the ticket cache asked for again",
                                std::chrono::seconds(30)));
    store.Command(Retail("RESP", "GET", "/retail/TicketCache", TicketWithEntry("9", "1001")));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Ticket recovered: ID 9, State: ACTIVE"));
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            for (const std::string& line : LinesOf("RetailSuggestiveSellDriver.cpp")) {
                if (line.find("Showing Suggestive Sell (ShakeWithBurger) for PLU: 1001.") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        "the suggestion for the recovered ticket's item", std::chrono::seconds(30)));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// Ticket "1" in one state with its totals and its entries, one of each, as the store sends it.
std::string TicketWithEntries(const std::string& state, const std::string& total,
                              const std::vector<std::string>& entries)
{
    std::string list;
    for (const std::string& entry : entries) {
        list += (list.empty() ? "" : ",") + std::string(R"({"Id":")") + entry + R"(","MktgDescription":")" + entry +
                R"(","Quantity":1,"Price":"1.00"})";
    }
    return RetailProgramTest::Retail(
        "RQST", "POST", "/retail/ticket",
        R"({"Ticket":{"Id":"1","State":")" + state + R"(","AmountDue":")" + total + R"(","Total":")" + total +
            R"(","Tax":"0.00","SelectedSubticketID":"0","SubTicketList":[{"Id":"0","EntryList":[)" + list + "]}]}}");
}

// An update that reaches the stall in the step right after the one that took the ticket before it over: the
// receipt of that ticket still shows that ticket's lines, not the waiting update's.
TEST_F(RetailProgramTest, EveryReceiptShowsOneTicketsLinesWithThatTicketsTotals)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_TRUE(Start(store.Port()));
    ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; }));
    store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));

    const std::string small = "subtotal 1.00, tax 0.00, total 1.00; 1 lines: burger";
    const std::string large = "subtotal 9.00, tax 0.00, total 9.00; 3 lines: burger, shake, fries";
    const auto receipts = [&] {
        std::vector<std::string> found;
        for (const std::string& line : LinesOf("RetailOrderDriver.cpp")) {
            if (line.rfind("Debug | Receipt of ticket ", 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    };
    const auto largeReceipts = [&] {
        const std::vector<std::string> found = receipts();
        return std::count(found.begin(), found.end(), "Debug | Receipt of ticket 1: " + large);
    };
    store.Command(TicketWithEntries("ACTIVE", "1.00", { "burger" }));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | IDLE: Ticket change ID:1 State:ACTIVE"));
    // The store totals the ticket, then the point of sale recalls it and adds two items a few milliseconds later:
    // each comes on its own, and the stall's steps run as they come. A step of the stall's own period that falls
    // between them leaves nothing to see in that round, which happens about every other round.
    constexpr int kRounds = 12;
    for (int round = 1; round <= kRounds; ++round) {
        store.Command(TicketWithEntries("TOTALED", "1.00", { "burger" }));
        store.Command("sleep 0.005");
        store.Command(TicketWithEntries("RECALLED", "9.00", { "burger", "shake", "fries" }));
        ASSERT_TRUE(m_run.WaitUntil([&] { return largeReceipts() >= round; }, "the recalled ticket's receipt",
                                    std::chrono::seconds(30)));
    }
    const std::vector<std::string> shown = receipts();
    // Each recalled ticket's receipt, the first ticket's, and the totalled ticket's of the rounds in which it came
    // a step before its recall (on a loaded machine both may come in one step: only the recall then shows).
    EXPECT_GE(std::count(shown.begin(), shown.end(), "Debug | Receipt of ticket 1: " + small), 2);
    EXPECT_GE(shown.size(), static_cast<size_t>(kRounds + 2));
    for (const std::string& line : shown) {
        EXPECT_TRUE(line == "Debug | Receipt of ticket 1: " + small || line == "Debug | Receipt of ticket 1: " + large)
            << line;
    }
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// A ticket update from the store in that state with that amount due.
std::string TicketUpdate(const std::string& id, const std::string& state, const std::string& due)
{
    return R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
           R"("Payload Retail":{"Ticket":{"Id":")" +
           id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":"4.00","Tax":"0.30"}}})";
}

// The store voids a car's ticket while the next car's ticket waits behind it, and updates that ticket a few
// milliseconds later: the update then comes in the stall's step right after the void, in about every other round
// (as above). The copy that waited is older than the update and never takes over from it: each ticket moves only
// forward, and the next car's ticket becomes current after it.
TEST_F(RetailProgramTest, AWaitingCopyOfTheNextTicketNeverTakesOverFromItsNewerUpdate)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_TRUE(Start(store.Port()));
    ASSERT_TRUE(AnswerTicketCache(m_run, store));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));
    // The states of one ticket as the module took it over, in order.
    const auto takenOver = [&](const std::string& id) {
        std::vector<std::string> states;
        const std::string mark = "Ticket change ID:" + id + " State:";
        for (const std::string& line : LinesOf("RetailModule.cpp")) {
            const size_t at = line.find(mark);
            if (line.starts_with("Info | ") && at != std::string::npos) {
                states.push_back(line.substr(at + mark.size()));
            }
        }
        return states;
    };
    const auto waitFor = [&](const std::string& id, const std::string& state) {
        return m_run.WaitUntil(
            [&] {
                const std::vector<std::string> states = takenOver(id);
                return std::find(states.begin(), states.end(), state) != states.end();
            },
            "ticket " + id + " " + state, std::chrono::seconds(30));
    };
    constexpr int kRounds = 6;
    int inWindow = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string voided = std::to_string(100 + 3 * round);
        const std::string next = std::to_string(101 + 3 * round);
        const std::string after = std::to_string(102 + 3 * round);
        store.Command(TicketUpdate(voided, "ACTIVE", "4.00"));
        ASSERT_TRUE(waitFor(voided, "ACTIVE"));
        for (const std::string& command :
             { TicketUpdate(next, "ACTIVE", "4.00"), TicketUpdate(voided, "VOIDED", "0.00"), std::string("sleep 0.005"),
               TicketUpdate(next, "TOTALED", "4.00"), std::string("sleep 0.1"), TicketUpdate(next, "COMPLETE", "0.00"),
               std::string("sleep 0.1"), TicketUpdate(after, "ACTIVE", "4.00"), std::string("sleep 0.1"),
               TicketUpdate(after, "TOTALED", "4.00"), std::string("sleep 0.1"),
               TicketUpdate(after, "COMPLETE", "0.00") }) {
            store.Command(command);
        }
        ASSERT_TRUE(waitFor(after, "COMPLETE"));
        const std::vector<std::string> states = takenOver(next);
        inWindow += !states.empty() && states.front() == "TOTALED";
        // Its update after the void came in the step after it, or a step later, after its older copy.
        EXPECT_TRUE(states == (std::vector<std::string> { "TOTALED", "COMPLETE" }) ||
                    states == (std::vector<std::string> { "ACTIVE", "TOTALED", "COMPLETE" }))
            << "round " << round << ": " << ::testing::PrintToString(states);
        EXPECT_EQ(takenOver(after), (std::vector<std::string> { "ACTIVE", "TOTALED", "COMPLETE" }));
    }
    RecordProperty("RoundsInTheWindow", inWindow);
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// The real stall with its sonar on a pseudo-terminal, online with the store simulator and its ticket cache
// answered.
class RetailVisitProgramTest : public RetailProgramTest {
protected:
    void SetUp() override
    {
        RetailProgramTest::SetUp();
        m_dir.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(m_sonar.Path()));
    }
    // The sonar goes before the stall does.
    void TearDown() override
    {
        m_dir.Write("root/data/system/registry.json",
                    testing_support::SerialCommRegistryJson(testing_support::kUnpluggedPortPath));
    }

    void StartOnline(StoreSimulator& store, const std::string& experience)
    {
        ASSERT_TRUE(
            Start(store.Port(), R"("CarDetect": { "CarDetectEnabled": true }, "Experience": )" + experience + ","));
        ASSERT_TRUE(
            WaitForLine("SonarCarDetector.cpp",
                        "Debug | (Boot_ParseVerify -> Boot_Succeeded) Sonar data validated on port " + m_sonar.Path()));
        ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; }));
        store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
        ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));
    }

    // "Phase|Reason" of each visit-phase trace in the stall's report database, in the order they were stored.
    std::vector<std::string> StoredVisitPhases() const
    {
        const std::string database = Root() + "/data/stall/reports/Stall_Report.db";
        if (!std::filesystem::exists(database)) {
            return {};
        }
        return testing_support::OutsideConnection(database, true)
            .Rows("SELECT json_extract(StartPayload, '$.Phase'), json_extract(StartPayload, '$.Reason') FROM Traces "
                  "WHERE StreamType = 'VisitPhase' ORDER BY rowid;");
    }

    // The first `count` stored visit phases, waited for while the stall runs: a trace is stored once the next phase
    // closes it, on the report manager's own step.
    std::vector<std::string> FirstStoredVisitPhases(size_t count)
    {
        m_run.WaitUntil([&] { return StoredVisitPhases().size() >= count; }, "stored visit-phase traces",
                        std::chrono::seconds(30));
        std::vector<std::string> stored = StoredVisitPhases();
        stored.resize(std::min(stored.size(), count));
        return stored;
    }

    testing_support::StreamingSonar m_sonar;
};

TEST_F(RetailVisitProgramTest, ACarsVisitMovesThroughEachPhaseInOrder)
{
    StoreSimulator store(m_dir.Str());
    StartOnline(store, R"({ "PreOrderTimeoutSeconds": 600, "EatTimeoutSeconds": 600 })");
    const std::string visit = "RetailVisitMgmt_Stall.cpp";

    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForLine(visit, "Info | event=CarIn visitPhaseTransition=Empty->PreOrder"));
    store.Command(TicketUpdate("31", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForLine(visit, "Info | Active Order : PreOrder -> Ordering"));
    store.Command(TicketUpdate("31", "TOTALED", "4.00"));
    ASSERT_TRUE(WaitForLine(visit, "Info | event=TotaledOrder visitPhaseTransition=Ordering->WaitForPayment"));
    // Totaled with nothing left due is paid.
    store.Command(TicketUpdate("31", "TOTALED", "0.00"));
    ASSERT_TRUE(WaitForLine(visit, "Info | event=PaidOrder visitPhaseTransition=WaitForPayment->Paid"));
    store.Command(TicketUpdate("31", "COMPLETE", "0.00"));
    ASSERT_TRUE(WaitForLine(visit, "Info | event=DeliveredOrder visitPhaseTransition=Paid->Delivered"));
    m_sonar.SetCar(false);
    ASSERT_TRUE(WaitForLine(visit, "Info | event=CarOut visitPhaseTransition=Delivered->Empty"));
    // The module logs the phase it posts after the visit's own line.
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Trace | Visit phase change to Empty"));
    std::vector<std::string> stored = {
        "Empty|0", "Empty|13", "PreOrder|1", "Ordering|4", "WaitForPayment|5", "Paid|6", "Delivered|7",
    };
    EXPECT_EQ(FirstStoredVisitPhases(stored.size()), stored);

    EXPECT_EQ(LinesOf(visit), (std::vector<std::string> {
                                  "Info | event=Connected visitPhase=RemainingInEmpty",
                                  "Info | event=CarIn visitPhaseTransition=Empty->PreOrder",
                                  "Info | Active Order : PreOrder -> Ordering",
                                  "Info | event=TotaledOrder visitPhaseTransition=Ordering->WaitForPayment",
                                  "Info | event=PaidOrder visitPhaseTransition=WaitForPayment->Paid",
                                  "Info | event=DeliveredOrder visitPhaseTransition=Paid->Delivered",
                                  "Info | event=CarOut visitPhaseTransition=Delivered->Empty",
                              }));
    std::vector<std::string> phases;
    for (const std::string& line : LinesOf("RetailModule.cpp")) {
        if (line.find("Visit phase change to ") != std::string::npos) {
            phases.push_back(line);
        }
    }
    EXPECT_EQ(phases, (std::vector<std::string> {
                          "Trace | Visit phase change to PreOrder", "Trace | Visit phase change to Ordering",
                          "Trace | Visit phase change to WaitForPayment", "Trace | Visit phase change to Paid",
                          "Trace | Visit phase change to Delivered", "Trace | Visit phase change to Empty" }));
    EXPECT_EQ(OnlyMoves(LinesOf("RetailOrderDriver.cpp")),
              (std::vector<std::string> { "Debug | (Idle->Receipt) Ticket Active.",
                                          "Debug | (Receipt->Totalled) Ticket Totaled.",
                                          "Debug | (Totalled->Idle) Ticket Done." }));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    // The phase still open is stored by the time the stall has shut down; the link lost on the way out may follow.
    stored.push_back("Empty|2");
    EXPECT_EQ(FirstStoredVisitPhases(stored.size()), stored);
}

TEST_F(RetailVisitProgramTest, TimeOutsEndTheVisitAndALostStoreLinkEndsTheReceipt)
{
    StoreSimulator store(m_dir.Str());
    StartOnline(store, R"({ "PreOrderTimeoutSeconds": 1, "EatTimeoutSeconds": 1 })");
    const std::string visit = "RetailVisitMgmt_Stall.cpp";

    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForLine(visit, "Info | PreOrder Timeout : PreOrder -> Empty"));
    store.Command(TicketUpdate("41", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForLine(visit, "Info | event=ActiveOrder visitPhaseTransition=Empty->Ordering"));
    store.Command(TicketUpdate("41", "COMPLETE", "0.00"));
    ASSERT_TRUE(WaitForLine(visit, "Info | event=EatTimeout visitPhaseTransition=Delivered->Empty"));
    const std::vector<std::string> stored = { "Empty|0",    "Empty|13",    "PreOrder|1", "Empty|10",
                                              "Ordering|4", "Delivered|7", "Empty|9" };
    EXPECT_EQ(FirstStoredVisitPhases(stored.size() - 1), std::vector<std::string>(stored.begin(), stored.end() - 1));

    // The order driver is still showing the receipt of the delivered ticket when the store goes away.
    ASSERT_TRUE(store.DropUntil(
        [&] { return WaitForLine("RetailOrderDriver.cpp", "Debug | (Receipt->Idle) Stall Down/Disconnected."); }));
    EXPECT_EQ(OnlyMoves(LinesOf("RetailOrderDriver.cpp")),
              (std::vector<std::string> { "Debug | (Idle->Receipt) Ticket Active.",
                                          "Debug | (Receipt->Idle) Stall Down/Disconnected." }));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    // The eat time-out's phase is stored by the lost link's report or at shutdown; what follows it depends on when
    // the link comes back.
    EXPECT_EQ(FirstStoredVisitPhases(stored.size()), stored);
}

}  // namespace
