#include "stall/StoreSimulator.h"
#include "stall/services/car_detect/StreamingSonar.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <signal.h>

namespace {

using store_sim_test::StoreSimulator;
using testing_support::LogLine;
using testing_support::ParseLog;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// The real headless stall logged in to the store simulator, which plays the store's retail service.
class RetailProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_symlink(testing_support::BuildFolder() + "/stall/stall", m_dir.Str() + "prog/stall");
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    // `groups`: more setting groups for the configuration file, each followed by a comma.
    bool Start(int storePort, const std::string& groups = "")
    {
        m_dir.Write("prog/app-config.json", "{ " + groups + R"( "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                 "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(storePort) + " } }");
        return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt");
    }

    // "Level | message" of the lines of one source file, in order.
    std::vector<std::string> LinesOf(const std::string& file) const
    {
        std::vector<std::string> found;
        for (const LogLine& line : ParseLog(ReadDayLog(Root() + "/logs/stall"))) {
            if (line.file == file) {
                found.push_back(line.level + " | " + line.message);
            }
        }
        return found;
    }

    bool WaitForLine(const std::string& file, const std::string& line)
    {
        return m_run.WaitUntil(
            [&] {
                const std::vector<std::string> lines = LinesOf(file);
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            line, std::chrono::seconds(30));
    }

    // A retail channel message from the store.
    static std::string Retail(const std::string& type, const std::string& verb, const std::string& resource,
                              const std::string& payload = "{}")
    {
        return R"(service retail {"ChannelId":"retail","Type":")" + type + R"(","Verb":")" + verb +
               R"(","Resource":")" + resource + R"(","Payload Retail":)" + payload + "}";
    }

    static std::string CustomerWork(const std::string& bus, const std::string& what)
    {
        return Retail("DATA", "SEND", "/customer",
                      R"({"Customer":{"Bus":")" + bus +
                          R"(","Type":"RQST","To":"Stall","From":"CustomerSrvc","For":")" + what + R"("}})");
    }

    // The channel messages the stall sent on the retail channel, read as JSON.
    std::vector<Json::Value> SentOnRetail(const StoreSimulator& store) const
    {
        std::vector<Json::Value> found;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "retail" &&
                ParseJsonText(record["channel"].asString(), message)) {
                found.push_back(message);
            }
        }
        return found;
    }

    // Waits for a message the stall sent on the retail channel that passes the test.
    bool WaitForSent(const StoreSimulator& store, const std::function<bool(const Json::Value&)>& test)
    {
        return m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = SentOnRetail(store);
                return std::any_of(sent.begin(), sent.end(), test);
            },
            "a message on the retail channel", std::chrono::seconds(30));
    }

    static bool IsAnswer(const Json::Value& message, const std::string& to, bool success, const std::string& error)
    {
        const Json::Value& customer = message["Payload Retail"]["Customer"];
        return message["Verb"] == "SEND" && message["Resource"] == "/customer" && customer["Type"] == "RESP" &&
               customer["To"] == to && customer["Success"].asBool() == success && customer["ErrMsg"] == error;
    }

    TempDir m_dir;
    ProgramRun m_run;
};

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

// A ticket update from the store in that state with that amount due.
std::string TicketUpdate(const std::string& id, const std::string& state, const std::string& due)
{
    return R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
           R"("Payload Retail":{"Ticket":{"Id":")" +
           id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":"4.00","Tax":"0.30"}}})";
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
    EXPECT_EQ(LinesOf("RetailOrderDriver.cpp"),
              (std::vector<std::string> { "Debug | (Idle->Receipt) Ticket Active.",
                                          "Debug | (Receipt->Totalled) Ticket Totaled.",
                                          "Debug | (Totalled->Idle) Ticket Done." }));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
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

    // The order driver is still showing the receipt of the delivered ticket when the store goes away.
    store.Command("drop");
    ASSERT_TRUE(WaitForLine("RetailOrderDriver.cpp", "Debug | (Receipt->Idle) Stall Down/Disconnected."));
    EXPECT_EQ(LinesOf("RetailOrderDriver.cpp"),
              (std::vector<std::string> { "Debug | (Idle->Receipt) Ticket Active.",
                                          "Debug | (Receipt->Idle) Stall Down/Disconnected." }));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

}  // namespace
