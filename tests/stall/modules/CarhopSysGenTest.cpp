// The carhop assist module in the real container, with the test as the UI on queues 54 and 55 and the store
// simulator as the store, answering logins and tickets by script.

#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/StoreSimulator.h"
#include "stall/SysGen.h"
#include "stall/modules/ModuleManager.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "utilities/ByteBuffer.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/httpclient/server/TestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using http_test::CTestServer;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::TempDir;
using testing_support::WaitFor;
using Slot = CAppBusPacket::PayloadIndex;
using Answer = CPaymentDriver::Question;

// A carhop channel message from the store.
std::string Carhop(const std::string& type, const std::string& verb, const std::string& resource,
                   const std::string& payload)
{
    // The payload is pasted in as raw JSON, so it must be a complete JSON value itself; the other
    // three go between quotes without escaping.
    return R"({"ChannelId":"carhop","Type":")" + type + R"(","Verb":")" + verb + R"(","Resource":")" + resource +
           R"(","Payload Carhop":)" + payload + "}";
}

// The carhop details are sent with a refusal too, so only the Success flag tells the two answers
// apart.
std::string LoginAnswer(bool success)
{
    return Carhop("RQST", "GET", "/carhop/login",
                  R"({"Success":)" + std::string(success ? "true" : "false") +
                      R"(,"CarhopInfo":{"DynamicBadge":"4711","Name":"Kim Park"}})");
}

// Without a ticket: the store's failure.
std::string TicketAnswer(const std::string& ticket)
{
    // An empty ticket leaves the Ticket key out altogether. The login test expects "Invalid
    // ticket." on the screen for that answer.
    return Carhop("RQST", "GET", "/carhop/ticket",
                  ticket.empty() ? R"({"Success":false})" : R"({"Success":true,"Ticket":)" + ticket + "}");
}

// The subtickets are JSON objects joined by commas, without the brackets; the default gives an
// empty SubTicketList.
std::string Ticket(const std::string& id, const std::string& state, const std::string& due,
                   const std::string& subtickets = "")
{
    return R"({"Id":")" + id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","SubTicketList":[)" +
           subtickets + "]}";
}

// The two parts add up to the 9.00 due on the tickets that carry them. The first has an empty
// AmountAuth and the second has none, so both forms are read.
const std::string kSplit = R"({"Id":"1","AmountDue":"4.00","AmountAuth":""},{"Id":"2","AmountDue":"5.00"})";

// The text becomes the "For" field, the work asked of the stall; the stall's reply is recognised
// by Type RESP and To CustomerSrvc.
std::string CustomerWork(const std::string& what)
{
    return Carhop("DATA", "SEND", "/customer",
                  R"({"Customer":{"Bus":"WORK","Type":"RQST","To":"Stall","From":"CustomerSrvc","For":")" + what +
                      R"("}})");
}

// Runs a whole SysGen against a simulated store. The tests feed its UI-to-modules queue and read
// its modules-to-UI queue, keeping each packet read in m_ui with m_seen as the reading position,
// so expected packets must be named in the order they arrive.
class CarhopSysGenTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Null when a test ended before Start made it. The stall is stopped and destroyed before
        // the configuration it was started with is deleted.
        if (m_sysGen) {
            m_sysGen->Stop();
            m_sysGen->Cleanup();
            m_sysGen.reset();
        }
        DeleteConfiguration();
    }

    void Start(const StoreSimulator& store)
    {
        // Must come first: the next line dereferences the global configuration.
        RegisterConfigDefaults();
        CConfiguration& config = *g_pConfiguration;
        // The login test reads the day log under this same prefix, so the two paths must change
        // together.
        config.SetString("App", "RootFolder", m_dir.Str() + "root", "Test");
        config.SetBool("App", "AbleToChangeComputerSettings", false, "Test");
        config.SetInt("App", "StallReconnectTimeoutSeconds", 1, "Test");
        config.SetInt("Setup", "StallNumber", 4, "Test");
        config.SetInt("Setup", "StoreNumber", 12, "Test");
        config.SetString("Setup", "StoreIP", "127.0.0.1", "Test");
        // The port comes from the running simulator, so a test builds its store before it calls
        // Start.
        config.SetInt("Setup", "StorePort", store.Port(), "Test");
        // Whole-second timers: 2 s expire no sooner than 1 s after their start, long enough for a loopback answer.
        config.SetInt("Experience", "LoginTimeoutSeconds", 2, "Test");
        config.SetInt("Experience", "CarhopRetrieveTicketTimeoutSeconds", 2, "Test");
        // Longer than the 2 s answer timeouts above, so an unanswered login or ticket request
        // meets its own timeout first. The login test ends by waiting for this timer.
        config.SetInt("Experience", "CarhopAssistIdleTimerSeconds", 4, "Test");
        m_sysGen = std::make_unique<SysGen>();
        m_sysGen->InitLogging();
        m_sysGen->ApplyLogLevel();
        m_sysGen->Init();
        m_sysGen->Start();
    }

    // The module belongs to m_sysGen, so the reference holds only from Start until TearDown.
    CCarhopAssistModule& Module() { return m_sysGen->GetModuleManager().GetCarhopAssistModule(); }

    void ToModuleManager(const std::string& verb, const std::string& resource, const std::string& to,
                         const std::string* text)
    {
        auto packet = MakePacket(verb, resource);
        packet->SetTo(to);
        // A null text leaves the packet without a payload, which is not the same as sending an
        // empty string.
        if (text) {
            packet->SetPayload(Slot::First, std::make_unique<std::string>(*text));
        }
        ASSERT_TRUE(m_sysGen->GetUIToModulesQueue()->Push(packet));
    }

    // A command of the carhop UI mode.
    void Type(const std::string& resource, const std::string& text)
    {
        // Commands for the module carry its name after the bar; the activation in ActivateOnline
        // goes to the plain "Module Mgr" and names the module in the payload.
        ToModuleManager("POST", resource, "Module Mgr|CarhopAssistModule", &text);
    }
    void Press(const std::string& resource)
    {
        ToModuleManager("POST", resource, "Module Mgr|CarhopAssistModule", nullptr);
    }

    // Waits for a packet to the UI that comes after the last one waited for and matches; payload 1 is
    // compared when `text` is given. The packet stays available as m_ui.back() of the packets read.
    const CAppBusPacket* WaitForUI(const std::string& verb, const std::string& resource,
                                   const std::string* text = nullptr)
    {
        const CAppBusPacket* found = nullptr;
        WaitFor(
            [&] {
                // The whole queue is taken at once and kept, so packets that arrive together with
                // a match are still there for the next wait.
                for (auto& packet : m_sysGen->GetModulesToUIQueue()->PopAll()) {
                    m_ui.push_back(std::move(packet));
                }
                // Packets that do not match are passed over for good. Waiting for B and then A
                // fails if A came first and is not sent again.
                for (; m_seen < m_ui.size(); ++m_seen) {
                    const CAppBusPacket& packet = *m_ui[m_seen];
                    if (packet.Matches(verb, resource) && (!text || PayloadText(packet, Slot::First) == *text)) {
                        found = &packet;
                        // The return skips the loop's own increment. Without this step the next
                        // wait would find the same packet again, and two waits for ENABLE
                        // /payment/navigation would be met by one packet.
                        ++m_seen;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20));
        // Does not end the test: the caller gets null, so calls whose result matters are wrapped
        // in ASSERT_TRUE.
        EXPECT_NE(found, nullptr) << verb << " " << resource << " " << (text ? *text : "");
        return found;
    }
    const CAppBusPacket* WaitForUI(const std::string& verb, const std::string& resource, const std::string& text)
    {
        // Lets callers pass a literal, which does not convert to a string pointer. The temporary
        // outlives the wait because the call blocks until it is over.
        return WaitForUI(verb, resource, &text);
    }

    // The carhop channel messages the stall sent, read as JSON.
    static std::vector<Json::Value> SentOnCarhop(const StoreSimulator& store)
    {
        std::vector<Json::Value> found;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            // The channel message is itself JSON held as a string inside the event record, so it
            // is parsed a second time; text that does not parse is skipped.
            if (record["service"]["ServiceId"].asString() == "carhop" &&
                ParseJsonText(record["channel"].asString(), message)) {
                found.push_back(message);
            }
        }
        return found;
    }

    // Looks through everything sent since the store started, not just what is new, so the
    // condition must fit no earlier message. A second request for ticket 22, for example, could
    // not be told from the first this way.
    static bool WaitForSent(const StoreSimulator& store, const std::function<bool(const Json::Value&)>& test)
    {
        return WaitFor(
            [&] {
                for (const Json::Value& message : SentOnCarhop(store)) {
                    if (test(message)) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20));
    }

    // The stall online and the carhop assist module active, on its login screen.
    void ActivateOnline(const StoreSimulator& store)
    {
        ASSERT_TRUE(store.WaitForEvents("login", 1));
        // The retail module asks for its caches once the store link is up.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const Json::Value& record : store.Events("received")) {
                    if (record["channel"].asString().find("/retail/CustomerCache") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(30)));
        const std::string name = "CarhopAssistModule";
        // The activation is sent again after each 500 ms without the Carhop mode packet, for up to
        // 30 s, so one that comes too early does not fail the test.
        ASSERT_TRUE(WaitFor(
            [&] {
                ToModuleManager("ACTIVATE", "/module", "Module Mgr", &name);
                return WaitFor(
                    [&] {
                        for (auto& packet : m_sysGen->GetModulesToUIQueue()->PopAll()) {
                            m_ui.push_back(std::move(packet));
                        }
                        // Searches from m_seen without moving it, so the login layout is still
                        // unread for the wait below, whichever side of the mode packet it came on.
                        return std::any_of(m_ui.begin() + static_cast<long>(m_seen), m_ui.end(), [](const auto& p) {
                            return p->Matches("PUT", "/ui/mode") && PayloadText(*p, Slot::First) == "Carhop";
                        });
                    },
                    std::chrono::milliseconds(500));
            },
            std::chrono::seconds(30)));
        ASSERT_TRUE(WaitForUI("PUT", "/ui/layout", "/layout/carhopassist/login"));
        ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/carhop/CustomerCache"; }));
    }

    // The ticket layout has to come before the error text, since each wait only looks forward.
    void WaitForTicketError(const std::string& text)
    {
        ASSERT_TRUE(WaitForUI("PUT", "/ui/layout", "/layout/carhopassist/ticket"));
        ASSERT_TRUE(WaitForUI("POST", "/ticket/error", text));
    }

    TempDir m_dir;
    std::unique_ptr<SysGen> m_sysGen;
    // Owns the packets until the test ends. The vector may grow, but the packets stay where they
    // are, so pointers from WaitForUI remain valid.
    std::vector<std::unique_ptr<CAppBusPacket>> m_ui;
    // Index of the first packet in m_ui that no wait has looked at yet.
    size_t m_seen = 0;
};

TEST_F(CarhopSysGenTest, ACarhopLogsInRetrievesATicketAndPays)
{
    // The store refuses the first login and answers the asked-for tickets in turn.
    const std::string script = m_dir.Write(
        "store-script.txt",
        "answer carhop /carhop/login " + LoginAnswer(false) + "\n" + "answer carhop /carhop/ticket " +
            TicketAnswer(Ticket("12", "ACTIVE", "9.00")) + "\n" + "answer carhop /carhop/ticket " + TicketAnswer("") +
            "\n" + "answer carhop /carhop/ticket " + TicketAnswer(Ticket("12", "COMPLETE", "0.00")) + "\n");
    StoreOptions options;
    options.scriptPath = script;
    StoreSimulator store(m_dir.Str(), options);
    Start(store);
    ActivateOnline(store);

    // Refused, then no answer at all, then accepted; the login carries the typed badge.
    Type("/login/credentials", "4711");
    ASSERT_TRUE(WaitForUI("POST", "/login/error", "Invalid security code. Please try again."));
    EXPECT_TRUE(WaitForSent(store, [](const Json::Value& m) {
        return m["Resource"] == "/carhop/login" && m["Payload Carhop"]["CarhopInfo"]["DynamicBadge"] == "4711";
    }));
    // The script held a single login answer and the first attempt used it, so this one runs into
    // the 2 s timeout. The next answer is added only after that.
    Type("/login/credentials", "4711");
    ASSERT_TRUE(WaitForUI("POST", "/login/error", "A timeout occurred. Please try again."));
    store.Command("answer carhop /carhop/login " + LoginAnswer(true));
    Type("/login/credentials", "4711");
    // The name "Kim Park" from the login answer is shown as first name and initial.
    ASSERT_TRUE(WaitForUI("POST", "/ticket/selectiondata", "Kim P."));

    // Tickets that cannot be paid, each with its text.
    Type("/select/ticket", "12");
    Type("/confirm/ticket", "13");
    WaitForTicketError("Ticket numbers do not match.");
    // In script order: ACTIVE is not ready, Success false is invalid, 0.00 due is already paid,
    // and the fourth request finds no answer left. The mismatch before must not send a request, or
    // each error would move by one.
    for (const char* error : { "Ticket not ready for payment.", "Invalid ticket.", "Ticket already paid.",
                               "A timeout occurred. Please try again." }) {
        Type("/select/ticket", "12");
        // Leading zeros do not count: 0012 confirms 12, where a plain text comparison would report
        // a mismatch.
        Type("/confirm/ticket", "0012");
        WaitForTicketError(error);
    }

    // The late answer for 12 arrives while 22 is asked for: dropped; then 22 itself, split in two.
    store.Command("answer carhop /carhop/ticket " + TicketAnswer(Ticket("12", "COMPLETE", "9.00", kSplit)));
    Type("/select/ticket", "22");
    Type("/confirm/ticket", "22");
    // The store has sent the late answer once it has the request; what it sends next comes after it.
    ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) {
        return m["Resource"] == "/carhop/ticket" && m["Payload Carhop"]["Ticket"]["Id"] == "22";
    }));
    // Sent unasked, because the scripted answer to this request was the one for ticket 12. Both
    // tickets have the same amount and split, so only the id tells them apart.
    store.Command("service carhop " + TicketAnswer(Ticket("22", "COMPLETE", "9.00", kSplit)));
    ASSERT_TRUE(WaitForUI("PUT", "/ui/layout", "/layout/carhopassist/subticket"));
    // The log is written on its own thread.
    EXPECT_TRUE(WaitFor([&] {
        return testing_support::CountLogMessage(testing_support::ReadDayLog(m_dir.Str() + "root/logs/stall"),
                                                "Dropped ticket answer for ticket 12 while 22 is asked for") == 1;
    }));

    // The second subticket, paid by card as the scripted driver says.
    CPaymentDriver& driver = Module().GetPaymentDriver();
    // Scripted before the subticket is chosen, so the driver already reports an active payment
    // when the module turns to it; the swipe answer follows only once the busy popup was seen.
    driver.ScriptAnswer(Answer::PaymentActive, true);
    Type("/select/subticket", "2");
    ASSERT_TRUE(WaitForUI("SHOW", "/popup/carhopassist/busy"));
    EXPECT_TRUE(WaitForSent(store, [](const Json::Value& m) {
        return m["Resource"] == "/carhop/subticket" && m["Payload Carhop"]["Ticket"]["SelectedSubticketID"] == "2";
    }));
    driver.ScriptAnswer(Answer::WaitingForSwipe, true);
    const CAppBusPacket* selection = WaitForUI("POST", "/payment/selectiondata");
    ASSERT_TRUE(selection);
    EXPECT_EQ(PayloadText(*selection, Slot::Second), "22");
    EXPECT_EQ(PayloadText(*selection, Slot::Third), "2");
    ASSERT_TRUE(WaitForUI("PUT", "/ui/layout", "/layout/carhopassist/payment"));
    ASSERT_TRUE(WaitForUI("ENABLE", "/payment/navigation"));
    driver.ScriptAnswer(Answer::PaymentInProgress, true);
    ASSERT_TRUE(WaitForUI("DISABLE", "/payment/navigation"));

    // While a card is processed the customer service's proposal is refused; a ping is answered.
    store.Command("service carhop " + CustomerWork("PROPOSE_PAYMENT"));
    store.Command("service carhop " + CustomerWork("PING"));
    // Success and ErrMsg must both fit. A missing ErrMsg is JSON null and does not equal the empty
    // string, so the ping's reply has to carry the key.
    const auto answered = [&](bool success, const std::string& error) {
        return WaitForSent(store, [&](const Json::Value& m) {
            const Json::Value& customer = m["Payload Carhop"]["Customer"];
            return m["Resource"] == "/customer" && customer["Type"] == "RESP" && customer["To"] == "CustomerSrvc" &&
                   customer["Success"].asBool() == success && customer["ErrMsg"] == error;
        });
    };
    EXPECT_TRUE(answered(false, "Payment is already being processed"));
    EXPECT_TRUE(answered(true, ""));

    driver.ScriptAnswer(Answer::PaymentInProgress, false);
    ASSERT_TRUE(WaitForUI("ENABLE", "/payment/navigation"));
    // Needs an ENABLE of its own, since the wait before has already used up the one that followed
    // the end of processing.
    driver.ScriptAnswer(Answer::FullyPaid, true);
    ASSERT_TRUE(WaitForUI("ENABLE", "/payment/navigation"));

    // Back from the paid subticket: the ticket is fetched again and the subticket screen shows.
    store.Command("answer carhop /carhop/ticket " + TicketAnswer(Ticket("22", "COMPLETE", "4.00", kSplit)));
    // The answer is queued before the press, because going back is what fetches the ticket. Its
    // 4.00 is the 9.00 less the 5.00 of the paid subticket.
    Press("/payment/back");
    ASSERT_TRUE(WaitForUI("PUT", "/ui/layout", "/layout/carhopassist/subticket"));

    // A lost link: the disconnected popup, the login screen, and the popup gone once the link is back.
    ASSERT_TRUE(store.DropUntil([&] { return WaitForUI("SHOW", "/popup/carhopassist/disconnected") != nullptr; }));
    ASSERT_TRUE(WaitForUI("PUT", "/ui/layout", "/layout/carhopassist/login"));
    ASSERT_TRUE(WaitForUI("HIDE", "/popup/carhopassist/disconnected"));

    // Nobody touches the screen: back to retail.
    const CAppBusPacket* retail = WaitForUI("SHOW", "/mode/retail");
    ASSERT_TRUE(retail);
    EXPECT_EQ(retail->GetTo(), "UI Mgr|Carhop");
}

TEST_F(CarhopSysGenTest, ACheckedInCustomersPictureReachesTheUI)
{
    CTestServer pictures([](int, int, const std::string&) {
        // The body is exactly the 8 bytes that Content-Length announces, and the size check at the
        // end counts on it.
        return CTestServer::Reply { "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 8\r\n\r\n"
                                    "\x89PNG\r\n\x1a\n" };
    });
    StoreSimulator store(m_dir.Str());
    Start(store);
    ActivateOnline(store);

    store.Command("service carhop " +
                  Carhop("RQST", "CHECKIN", "/customer",
                         R"({"Customer":{"CustomerInfo":{"ID":"c1","ProfilePictureUrl":"http://127.0.0.1:)" +
                             std::to_string(pictures.GetPort()) + R"(/p.png"}}})"));
    // The greeting is expected ahead of the picture, which follows in a packet of its own once it
    // has been fetched from the local server.
    const CAppBusPacket* hello = WaitForUI("CUSTOMER", "/hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->GetPayload<CCustomerInfo>(Slot::First)->GetID(), "c1");
    const CAppBusPacket* picture = WaitForUI("CUSTOMER", "/profileImage");
    ASSERT_TRUE(picture);
    ASSERT_NE(picture->GetPayload<CByteBuffer>(Slot::First), nullptr);
    // Eight bytes means the body alone reached the UI, without the HTTP headers.
    EXPECT_EQ(picture->GetPayload<CByteBuffer>(Slot::First)->GetSize(), 8u);
}

}  // namespace
