// A carhop's visit in the real stall: carhop assist entered as a customer screen's hotspot enters it, then only
// taps on the screen, with the store simulator answering the carhop channel and the payment processor on the
// simulated engine.

#include "stall/ui/admin_program/AdminProgramFixture.h"
#include "lumenkraft/support/TestImages.h"
#include "utilities/JsonRead.h"
#include "utilities/httpclient/server/TestServer.h"

namespace {

using namespace admin_program_test;
using http_test::CTestServer;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;

constexpr const char* kRetailActive = "Setting RetailModule ACTIVE";

std::string Carhop(const std::string& verb, const std::string& resource, const std::string& payload)
{
    return R"({"ChannelId":"carhop","Type":"RQST","Verb":")" + verb + R"(","Resource":")" + resource +
           R"(","Payload Carhop":)" + payload + "}";
}

// A customer checked in on the channel, with the picture at the URL.
std::string CheckIn(const std::string& channel, const std::string& payload, const std::string& url)
{
    return "service " + channel + R"( {"ChannelId":")" + channel +
           R"(","Type":"RQST","Verb":"CHECKIN","Resource":"/customer","Payload )" + payload +
           R"(":{"Customer":{"CustomerInfo":{"ID":"c1","FirstName":"Ann","LastName":"Lee","ProfilePictureUrl":")" +
           url + R"("}}}})";
}

// The store names the carhop of the badge it was asked about.
std::string LoginAnswer(const std::string& badge)
{
    return Carhop("GET", "/carhop/login",
                  R"({"Success":true,"CarhopInfo":{"DynamicBadge":")" + badge + R"(","Name":"Kim Park"}})");
}

// Thirty digits typed; the field keeps twenty-four.
const std::string kTyped = "739146285017364829105738264910";
const std::string kCode = kTyped.substr(0, 24);
const std::string kTicket =
    Carhop("GET", "/carhop/ticket",
           R"({"Success":true,"Ticket":{"Id":"1234","State":"COMPLETE","AmountDue":"9.00","SubTicketList":[)"
           R"({"Id":"1","AmountDue":"4.00","AmountAuth":""},{"Id":"2","AmountDue":"5.00"}]}})");

class CarhopProgramTest : public AdminProgramFixture {
protected:
    // The item at the id path below the carhop layout, or below the window's root of the first id.
    std::optional<Found> FindCarhopItem(const Json::Value& tree, const std::string& path, const char* root)
    {
        std::vector<std::string> parts = { root };
        std::stringstream stream(path);
        for (std::string part; std::getline(stream, part, '.');) {
            parts.push_back(part);
        }
        std::optional<Found> result;
        for (const Json::Value& top : tree["roots"]) {
            AnyItem(top, [&](const Json::Value& item) {
                Found found;
                if (!result && FindBelow(item, parts, 0, true, found)) {
                    result = found;
                }
                return result.has_value();
            });
        }
        return result;
    }

    std::optional<Found> Find(const std::string& path) { return FindCarhopItem(m_tree, path, "Carhop"); }

    bool Shown(const std::string& path)
    {
        Tree();
        const std::optional<Found> found = Find(path);
        return found && found->shown;
    }

    std::string TextAt(const std::string& path)
    {
        Tree();
        std::optional<Found> found = Find(path);
        if (found && !found->item["properties"].isMember("text")) {
            found = Find(path + ".mouse.label");
        }
        return found ? found->item["properties"]["text"].asString() : "(missing)";
    }

    bool WaitForCarhopText(const std::string& path, const std::string& text)
    {
        std::string last;
        const bool seen = Await(
            [&] {
                last = TextAt(path);
                return last == text;
            },
            path + " showing \"" + text + "\"", std::chrono::seconds(30));
        if (!seen) {
            ADD_FAILURE() << "shows instead: \"" << last << "\"";
        }
        return seen;
    }

    bool WaitForCarhopScreen(const std::string& screen)
    {
        return Await([&] { return Shown(screen); }, "the carhop screen " + screen, std::chrono::seconds(30));
    }

    bool TapAt(const std::string& path)
    {
        Tree();
        const std::optional<Found> found = Find(path);
        if (!found || !found->shown) {
            ADD_FAILURE() << "not on screen: " << path;
            return false;
        }
        const Json::Value& window = found->item["window"];
        return m_xdo.Click(window[0].asInt() + window[2].asInt() / 2, window[1].asInt() + window[3].asInt() / 2);
    }

    // Taps the item from the same look at the screen that finds it shown, so that an item shown only for a
    // while is tapped as soon as it is seen.
    bool TapWhenShown(const std::string& path)
    {
        return Await(
            [&] {
                Tree();
                const std::optional<Found> found = Find(path);
                if (!found || !found->shown) {
                    return false;
                }
                const Json::Value& window = found->item["window"];
                return m_xdo.Click(window[0].asInt() + window[2].asInt() / 2,
                                   window[1].asInt() + window[3].asInt() / 2);
            },
            path + " shown");
    }

    bool TapDigits(const std::string& screen, const std::string& digits)
    {
        for (char digit : digits) {
            if (!TapAt(screen + ".Container.Keypad." + digit)) {
                return false;
            }
        }
        return true;
    }

    // The store answers the stall's ticket cache request, which the payment link waits for before it is ready.
    void AnswerTicketCache(StoreSimulator& store)
    {
        ASSERT_TRUE(Await(
            [&] {
                for (const Json::Value& record : store.Events("received")) {
                    if (record["channel"].asString().find("/retail/TicketCache") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            "a ticket cache request"));
        store.Command(R"(service retail {"ChannelId":"retail","Type":"RESP","Verb":"GET",)"
                      R"("Resource":"/retail/TicketCache","Payload Retail":{}})");
    }

    // The carhop channel messages the stall sent.
    static std::vector<Json::Value> SentOnCarhop(const StoreSimulator& store)
    {
        std::vector<Json::Value> found;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "carhop" &&
                ParseJsonText(record["channel"].asString(), message)) {
                found.push_back(message);
            }
        }
        return found;
    }

    // What the 5.6 experience's hidden hotspot sends to enter carhop assist; sent again until the login screen
    // shows, as the module takes it only once the store link is up.
    bool EnterCarhopAssist()
    {
        return Await(
            [&] {
                m_hook.Ask(R"(send {"verb": "ACTIVATE", "resource": "/module", "to": "Module Mgr", )"
                           R"("payloads": ["CarhopAssistModule"]})");
                bool shown = Shown("Login");
                for (int i = 0; i < 20 && !shown; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    shown = Shown("Login");
                }
                return shown;
            },
            "the carhop login screen");
    }

    // The texts an error area shows once it is visible.
    bool WaitForError(const std::string& screen, const std::string& text)
    {
        return WaitForCarhopText(screen + ".Container.Error.Text", text) &&
               Await([&] { return Shown(screen + ".Container.Error"); }, "the error of " + screen);
    }

    bool Submit(const std::string& screen, const std::string& digits)
    {
        return TapDigits(screen, digits) && TapAt(screen + ".Container.NextButton");
    }

    // Into carhop assist with the payment driver idle, logged in as carhop 12, on ticket 1234's sub-tickets.
    bool OpenSubTicketsOf1234()
    {
        return EnterCarhopAssist() && WaitForLog("(Carhop) Processor is idle. Payment now active.") &&
               Submit("Login", "12") && WaitForCarhopScreen("Ticket") && Submit("Ticket", "1234") &&
               WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number.") &&
               Submit("Ticket", "1234") && WaitForCarhopScreen("SubTicket");
    }

    static StoreOptions AtGateway()
    {
        StoreOptions options;
        options.host = kGateway;
        return options;
    }

    // The demo's store: its carhop code and its tickets.
    static StoreOptions DemoStore()
    {
        StoreOptions options = AtGateway();
        options.carhopCode = "1357";
        options.carhopTickets = testing_support::SourceFolder() + "/tools/demo/carhop-tickets.json";
        return options;
    }

    // On the demo's store: the carhop logs in with the demo code and confirms the demo ticket, its payment active
    // first unless `asSoonAsItPlays`.
    bool OpenTheDemoTicket(StoreSimulator& store, bool asSoonAsItPlays = false)
    {
        if (!StartSetUp(store.Port())) {
            return false;
        }
        AnswerTicketCache(store);
        return WaitForLog(kRetailActive) && EnterCarhopAssist() &&
               (asSoonAsItPlays || WaitForLog("(Carhop) Processor is idle. Payment now active.")) &&
               Submit("Login", "1357") && WaitForCarhopScreen("Ticket") && Submit("Ticket", "1000") &&
               WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number.") &&
               Submit("Ticket", "1000");
    }

    // The same, and sub-ticket 1 chosen: its card is asked for.
    bool AskForACardOnTheDemoSubTicket1(StoreSimulator& store)
    {
        return OpenTheDemoTicket(store) && WaitForCarhopScreen("SubTicket") && Submit("SubTicket", "1") &&
               WaitForCarhopText(kPromptTitle, "Pay with card or cash.");
    }

    static constexpr const char* kPromptTitle = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
    static constexpr const char* kPromptTable = "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.";
    static constexpr const char* kPromptSideText =
        "Payment.CarhopPaymentPrompt.Dialog.Content.SideMessageArea.TextInformationArea.Text";

    std::string ProcessorLog() const { return testing_support::ReadDayLog(Root() + "/logs/tillward"); }

    // The terminal reads one card as `engine` says; once the card's `sale`-th sale is sent, the terminal holds no
    // card and answers as `after` says: what is still due may be begun at the result's acknowledgement. The host
    // answers the sale a little later, so that the terminal has let go of the card by then.
    void PayOneCard(StoreSimulator& store, const std::string& engine, int sale, const std::string& after)
    {
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nsale_host_delay_ms = 1000\n" + engine);
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), "(Carhop) Starting auto-tender payment.") >= sale; },
                          "the sale sent"));
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\n" + after);
        ASSERT_TRUE(Await([&] { return store.Events("pos-ack").size() >= static_cast<size_t>(sale); },
                          "the sale acknowledged"));
    }

    bool WaitForNavigation()
    {
        return Await([&] { return Find("Payment.PreviousButton")->item["properties"]["disabled"] == "no"; },
                     "the navigation enabled");
    }

    // What the store booked: kind and amount of each result that changed its ticket, and what it left due.
    static std::vector<std::string> Booked(const StoreSimulator& store)
    {
        std::vector<std::string> booked;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["booked"].asBool()) {
                booked.push_back(record["kind"].asString() + " " + std::to_string(record["amount"].asInt()) + " due " +
                                 record["due"].asString());
            }
        }
        return booked;
    }
};

// The demo's store: its carhop logs in with the demo code and reaches the payment screen of the demo ticket.
TEST_F(CarhopProgramTest, TheDemoStoreLogsTheDemoCarhopInAndFindsTheDemoTicket)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        ASSERT_TRUE(EnterCarhopAssist());

        ASSERT_TRUE(Submit("Login", "2468"));
        ASSERT_TRUE(WaitForError("Login", "Invalid security code. Please try again."));
        ASSERT_TRUE(Submit("Login", "1357"));
        ASSERT_TRUE(WaitForCarhopScreen("Ticket"));
        EXPECT_TRUE(WaitForCarhopText("Ticket.Container.CarhopName.Text", "Demo C."));

        ASSERT_TRUE(Submit("Ticket", "1000"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number."));
        ASSERT_TRUE(Submit("Ticket", "1000"));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "2"));
        ASSERT_TRUE(WaitForCarhopScreen("Payment"));
        EXPECT_TRUE(WaitForCarhopText("Payment.TicketNumber.Text", "TICKET #1000"));
        EXPECT_TRUE(WaitForCarhopText("Payment.SubTicketNumber.Text", "SUBTICKET #2"));
    });
}

// The demo's ticket is paid sub-ticket by sub-ticket with a store that, as the demo's does, sends no ticket after it
// acknowledges a sale: each result shows from the acknowledgement, each sale is booked once on its own sub-ticket,
// and the second sub-ticket is still open to payment once the first is paid.
TEST_F(CarhopProgramTest, TheDemoTicketIsPaidSubTicketBySubTicketWithoutAFurtherTicket)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        ASSERT_TRUE(OpenTheDemoTicket(store));

        const std::string title = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
        const std::string charged = "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.PaymentTable1By2.Value.Text";
        const auto acknowledged = [&] {
            int count = 0;
            for (const Json::Value& ack : store.Events("pos-ack")) {
                count += ack["answer"] == "ok" ? 1 : 0;
            }
            return count;
        };
        const auto pay = [&](const std::string& subticket, const std::string& amount, int sale) {
            ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
            ASSERT_TRUE(Submit("SubTicket", subticket));
            ASSERT_TRUE(WaitForCarhopText("Payment.SubTicketNumber.Text", "SUBTICKET #" + subticket));
            ASSERT_TRUE(WaitForCarhopText(title, "Pay with card or cash."));
            m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nresult = approve\n");
            ASSERT_TRUE(Await([&] { return acknowledged() == sale; }, "the sale acknowledged"));
            m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\nresult = approve\n");
            const auto since = std::chrono::steady_clock::now();
            EXPECT_TRUE(Await([&] { return TextAt(title) == "Thanks!" && TextAt(charged) == amount; },
                              "the result without a further ticket", std::chrono::seconds(5)));
            std::printf("sub-ticket %s: %.1f s after the acknowledgement the prompt shows \"%s\" %s\n",
                        subticket.c_str(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(),
                        TextAt(title).c_str(), TextAt(charged).c_str());
            EXPECT_EQ(TextAt("Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.PaymentTable1By2.Label.Text"),
                      "Amount Charged:");
            ASSERT_TRUE(Await([&] { return Find("Payment.PreviousButton")->item["properties"]["disabled"] == "no"; },
                              "the navigation enabled"));
        };
        ASSERT_NO_FATAL_FAILURE(pay("1", "$8.08", 1));
        ASSERT_TRUE(TapAt("Payment.PreviousButton"));
        ASSERT_NO_FATAL_FAILURE(pay("2", "$9.48", 2));

        ASSERT_TRUE(CatchUpWithLog(store));
        std::vector<std::pair<int, std::string>> booked;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["booked"].asBool()) {
                booked.emplace_back(record["amount"].asInt(), record["due"].asString());
            }
        }
        EXPECT_EQ(booked, (std::vector<std::pair<int, std::string>> { { 808, "9.48" }, { 948, "0.00" } }));
        EXPECT_EQ(store.Events("pos-booked").size(), 2u);
        const std::string log = ReadLog();
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1000.1 DUE: 808."), 1);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1000.2 DUE: 948."), 1);
        EXPECT_EQ(log.find("Cannot pay for subticket. Full ticket paid."), std::string::npos);
    });
}

// A carhop who pays as soon as a stall just started shows its screens is never told that something broke while its
// payment processor is started and connected: the busy pop-up stays up until the card is asked for.
TEST_F(CarhopProgramTest, OnAStallJustStartedTheCarhopsFirstPaymentShowsNoErrorWhileTheProcessorComesUp)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(OpenTheDemoTicket(store, true));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "1"));

        const std::string title = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
        std::vector<std::string> seen;
        const bool asked = Await(
            [&] {
                const std::string shown = Shown("Payment") ? TextAt(title) : std::string();
                if (!shown.empty() && (seen.empty() || seen.back() != shown)) {
                    seen.push_back(shown);
                }
                return shown == "Pay with card or cash.";
            },
            "the card asked for");
        std::printf("%.1f s after the start the payment screen asks for a card\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        EXPECT_TRUE(asked);
        EXPECT_EQ(seen, std::vector<std::string> { "Pay with card or cash." });
        EXPECT_EQ(TextAt("Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.PaymentTable3By2.BottomValue.Text"),
                  "$8.08");
    });
}

// A card the host declines or approves in part on the demo ticket's first sub-ticket, with the demo's store, which
// sends no ticket after it acknowledges a sale, or sends its same ticket again after it.
struct NextCardCase {
    const char* name;
    const char* result;
    bool ticketAgain;
    // What the prompt shows of the result, and what the store books of each card.
    const char* title;
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<int> booked;
    // What the approval of the next card shows charged.
    const char* charged;
    std::vector<std::string> begun;
};

void PrintTo(const NextCardCase& c, std::ostream* out) { *out << c.name; }

class CarhopNextCardTest : public CarhopProgramTest, public ::testing::WithParamInterface<NextCardCase> {};

// The result shows from the acknowledgement with what is still due, and stays while the next card is asked for from
// the acknowledgement's own ticket (the store's same ticket again asks for nothing more); the next good card is
// charged what is due, once.
TEST_P(CarhopNextCardTest, IsChargedWhatIsDueOnce)
{
    const NextCardCase& c = GetParam();
    m_carhopIdleSeconds = 600;
    InOwnNetwork([&] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        ASSERT_TRUE(OpenTheDemoTicket(store));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "1"));

        const std::string title = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
        const std::string table = "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.";
        const std::string control = "prog/Quindel/sim-control.txt";
        const auto acknowledged = [&] { return store.Events("pos-ack").size(); };
        const auto shows = [&] {
            return std::all_of(c.rows.begin(), c.rows.end(),
                               [&](const auto& row) { return TextAt(table + row.first) == row.second; });
        };
        // The customer takes the card back once it was read (the store's claim follows the read), while the host
        // takes its time to answer: the terminal holds no card by the time the stall has the result.
        const auto swipeOnce = [&](const std::string& result) {
            const size_t claims = store.Events("pos-claim").size();
            m_dir.Replace(control, "swipe = good\nsale_host_delay_ms = 4000\nresult = " + result + "\n");
            ASSERT_TRUE(Await([&] { return store.Events("pos-claim").size() == claims + 1; }, "the claim"));
            // The sale is decided as it was asked, however soon the stall sends it; an answer named, not taken by the
            // amount's cents, has the engine wait for the next card whatever its amount ($4.04 by its cents would be
            // a terminal that fails at every card).
            m_dir.Replace(control, "swipe = none\nresult = " + result + "\n");
        };
        ASSERT_TRUE(WaitForCarhopText(title, "Pay with card or cash."));
        ASSERT_NO_FATAL_FAILURE(swipeOnce(c.result));
        ASSERT_TRUE(Await([&] { return acknowledged() == 1; }, "the sale acknowledged"));
        const auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(Await([&] { return TextAt(title) == c.title && shows(); }, "the result without a further ticket",
                          std::chrono::seconds(5)));
        std::printf("%.1f s after the acknowledgement the prompt shows \"%s\"\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(),
                    TextAt(title).c_str());
        EXPECT_TRUE(Await([&] { return Find("Payment.ExitButton")->item["properties"]["disabled"] == "no"; },
                          "the navigation enabled"));

        // The next card is asked for from the acknowledgement's ticket; the result stays on the screen.
        const std::string asked = "(Carhop) Payment started, waiting for swipe (TKT 1000.1).";
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), asked) == 2; }, "the next card asked for",
                          std::chrono::seconds(60)));
        if (c.ticketAgain) {
            store.Command("carhop-ticket-again");
            ASSERT_TRUE(WaitForLog("(Carhop) Ticket 1000.1 again as the waiting payment was begun from it; the "
                                   "payment goes on."));
        }
        EXPECT_EQ(TextAt(title), c.title);
        EXPECT_TRUE(shows());
        ASSERT_NO_FATAL_FAILURE(swipeOnce("approve"));
        ASSERT_TRUE(Await([&] { return acknowledged() == 2; }, "the second sale acknowledged"));
        const std::string charged = c.charged;
        EXPECT_TRUE(Await(
            [&] { return TextAt(title) == "Thanks!" && TextAt(table + "PaymentTable1By2.Value.Text") == charged; },
            "the approval", std::chrono::seconds(5)))
            << TextAt(title);

        ASSERT_TRUE(CatchUpWithLog(store));
        std::vector<int> booked;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (!record["repeat"].asBool()) {
                booked.push_back(record["amount"].asInt());
            }
        }
        EXPECT_EQ(booked, c.booked);
        const std::string log = ReadLog();
        std::vector<std::string> begun;
        for (const testing_support::LogLine& line : testing_support::ParseLog(log)) {
            if (line.message.rfind("(Carhop) Begin Auto-Tender TKT: ", 0) == 0) {
                begun.push_back(line.message.substr(32));
            }
        }
        EXPECT_EQ(begun, c.begun);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Swipe received, claim TKT 1000.1."), 2);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Ticket changed. Restarting payment."), 0);
    });
}

// A terminal that fails at every card (the engine's amounts ending in .04) after a partial approval left $4.04 due:
// the payment begun for it tries the terminal a few times and gives it up, the carhop is told of the problem with
// what was charged and what is still due, and may leave or choose the sub-ticket again, which tries the terminal again
// as often, no more.
TEST_F(CarhopProgramTest, ATerminalThatFailsAtEveryCardIsGivenUpAndTheCarhopTold)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        ASSERT_TRUE(AskForACardOnTheDemoSubTicket1(store));

        const auto givenUp = [&] { return CountLogMessage(ReadLog(), "(Carhop) Error in SvcCardSwipe"); };
        const auto toldOfTheProblem = [&](int times) {
            ASSERT_TRUE(Await([&] { return givenUp() == times; }, "the terminal given up"));
            EXPECT_TRUE(WaitForCarhopText(kPromptSideText,
                                          "We are having\ntechnical difficulties.\nFinish paying your\n"
                                          "Carhop with credit card\nor cash."));
            EXPECT_EQ(TextAt(kPromptTitle), "Almost there...");
            EXPECT_EQ(TextAt(std::string(kPromptTable) + "PaymentTable2By2.TopLabel.Text"), "Amount Charged:");
            EXPECT_EQ(TextAt(std::string(kPromptTable) + "PaymentTable2By2.TopValue.Text"), "$4.04");
            EXPECT_EQ(TextAt(std::string(kPromptTable) + "PaymentTable2By2.BottomValue.Text"), "$4.04");
            EXPECT_TRUE(WaitForNavigation());
        };
        // The rest is begun from the store's acknowledgement of the partial approval.
        ASSERT_NO_FATAL_FAILURE(PayOneCard(store, "result = partial\n", 1, "result = auto\n"));
        ASSERT_NO_FATAL_FAILURE(toldOfTheProblem(1));
        ASSERT_TRUE(TapAt("Payment.PreviousButton"));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "1"));
        ASSERT_TRUE(WaitForCarhopText("Payment.SubTicketNumber.Text", "SUBTICKET #1"));
        ASSERT_NO_FATAL_FAILURE(toldOfTheProblem(2));

        // Once the processor has taken the stall's end of each payment, the terminal is asked nothing more.
        ASSERT_TRUE(Await(
            [&] { return CountLogMessage(ProcessorLog(), "(Idle) Unexpected payment message END_PAYMENT.") >= 2; },
            "the end of the payments at the processor"));
        ASSERT_TRUE(CatchUpWithLog(store));
        EXPECT_EQ(CountLogMessage(ProcessorLog(), "SCAT Error (9)"), 10);
        const std::string log = ReadLog();
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1000.1 DUE: 808."), 1);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1000.1 DUE: 404."), 2);
        EXPECT_EQ(Booked(store), std::vector<std::string> { "payment 404 due 13.52" });
    });
}

// The store voids the carhop's approved sale, with no ticket after it, while the carhop's screen shows "Thanks!":
// a store voids on its retail channel, whose driver cannot run a void while carhop assist holds the terminal, so the
// void is refused and nothing is given back, and the "Thanks!" with the amount charged stays true. Once the carhop
// has left, the store's void runs, once.
TEST_F(CarhopProgramTest, AVoidOfACarhopSaleIsRefusedWhileTheCarhopShowsItAndRunsOnceTheCarhopHasLeft)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        ASSERT_TRUE(AskForACardOnTheDemoSubTicket1(store));
        ASSERT_NO_FATAL_FAILURE(PayOneCard(store, "result = approve\n", 1, "result = approve\n"));
        ASSERT_TRUE(WaitForCarhopText(kPromptTitle, "Thanks!"));
        ASSERT_TRUE(WaitForNavigation());

        const std::string voidRequest = R"(pos-void {"Transaction":{"TICKET":"1000","SUBTICKET":"1","EPSNUMBER":")" +
                                        store.Events("pos-ack").front()["eps"].asString() + R"("},"VOIDAMOUNT":808})";
        store.Command(voidRequest);
        ASSERT_TRUE(WaitForLog("(Retail) Void requested while querying processor status."));
        ASSERT_TRUE(CatchUpWithLog(store));
        EXPECT_EQ(TextAt(kPromptTitle), "Thanks!");
        EXPECT_EQ(TextAt(std::string(kPromptTable) + "PaymentTable1By2.Value.Text"), "$8.08");
        EXPECT_EQ(Booked(store), std::vector<std::string> { "payment 808 due 9.48" });

        ASSERT_TRUE(TapAt("Payment.ExitButton"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 2; }, "retail again"));
        ASSERT_TRUE(
            Await([&] { return CountLogMessage(ReadLog(), "(Retail) Processor is idle. Payment now active.") >= 1; },
                  "the retail payment active"));
        store.Command(voidRequest);
        ASSERT_TRUE(WaitForLog("(Retail) Void resolved with POS."));
        ASSERT_TRUE(CatchUpWithLog(store));
        const std::string log = ReadLog();
        EXPECT_EQ(CountLogMessage(log, "(Retail) Finished Void RESULT: 1, TKT 1000.1, EPS: " +
                                           store.Events("pos-ack").front()["eps"].asString() + "."),
                  1);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1000.1 DUE: 808."), 1);
    });
}

// The stall restarts after the store acknowledged the carhop's approved sale, with no ticket after it: the carhop logs
// in again, the paid sub-ticket is refused with its reason, and the other is charged once.
TEST_F(CarhopProgramTest, AfterARestartPastTheAcknowledgementThePaidSubTicketIsRefusedAndTheOtherChargedOnce)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), DemoStore());
        ASSERT_TRUE(AskForACardOnTheDemoSubTicket1(store));
        ASSERT_NO_FATAL_FAILURE(PayOneCard(store, "result = approve\n", 1, "result = approve\n"));
        ASSERT_TRUE(WaitForCarhopText(kPromptTitle, "Thanks!"));

        StopPrograms();
        const auto count = [&](const std::string& line) { return CountLogMessage(ReadLog(), line); };
        ASSERT_TRUE(StartSetUp(store.Port()));
        ASSERT_TRUE(Await([&] { return count(kRetailActive) == 2; }, "retail after the restart"));
        ASSERT_TRUE(EnterCarhopAssist());
        ASSERT_TRUE(Await([&] { return count("(Carhop) Processor is idle. Payment now active.") == 2; },
                          "the carhop's payment active"));
        ASSERT_TRUE(Submit("Login", "1357") && WaitForCarhopScreen("Ticket") && Submit("Ticket", "1000") &&
                    WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number.") &&
                    Submit("Ticket", "1000") && WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "1"));
        ASSERT_TRUE(WaitForError("SubTicket", "Subticket already fully paid."));
        ASSERT_TRUE(Submit("SubTicket", "2"));
        ASSERT_TRUE(WaitForCarhopText(kPromptTitle, "Pay with card or cash."));
        ASSERT_NO_FATAL_FAILURE(PayOneCard(store, "result = approve\n", 2, "result = approve\n"));
        EXPECT_TRUE(WaitForCarhopText(kPromptTitle, "Thanks!"));
        EXPECT_EQ(TextAt(std::string(kPromptTable) + "PaymentTable1By2.Value.Text"), "$9.48");
        ASSERT_TRUE(CatchUpWithLog(store));
        EXPECT_EQ(Booked(store), (std::vector<std::string> { "payment 808 due 9.48", "payment 948 due 0.00" }));
        EXPECT_EQ(count("(Carhop) Begin Auto-Tender TKT: 1000.1 DUE: 808."), 1);
        EXPECT_EQ(count("(Carhop) Begin Auto-Tender TKT: 1000.2 DUE: 948."), 1);
    });
}
const NextCardCase kNextCards[] = {
    { "DeclinedWithoutAFurtherTicket",
      "decline",
      false,
      "Oops... There was a problem with that card.",
      { { "PaymentTable1By2.Value.Text", "$8.08" } },
      { 0, 808 },
      "$8.08",
      { "1000.1 DUE: 808.", "1000.1 DUE: 808." } },
    { "DeclinedThenTheStoresSameTicket",
      "decline",
      true,
      "Oops... There was a problem with that card.",
      { { "PaymentTable1By2.Value.Text", "$8.08" } },
      { 0, 808 },
      "$8.08",
      { "1000.1 DUE: 808.", "1000.1 DUE: 808." } },
    { "PartlyApprovedWithoutAFurtherTicket",
      "partial",
      false,
      "Almost there...",
      { { "PaymentTable2By2.TopValue.Text", "$4.04" }, { "PaymentTable2By2.BottomValue.Text", "$4.04" } },
      { 404, 404 },
      "$4.04",
      { "1000.1 DUE: 808.", "1000.1 DUE: 404." } },
};

INSTANTIATE_TEST_SUITE_P(Results, CarhopNextCardTest, ::testing::ValuesIn(kNextCards),
                         [](const ::testing::TestParamInfo<NextCardCase>& info) { return info.param.name; });

TEST_F(CarhopProgramTest, ACarhopLogsInByTapsChoosesASubTicketAndLeavesForRetail)
{
    // The visit outlasts the stall's idle time-out on a loaded machine; leaving by idleness is a case of its own.
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        store.Command("answer carhop /carhop/ticket " + kTicket);
        ASSERT_TRUE(EnterCarhopAssist());

        // Thirty digits: the field keeps twenty-four, masked, and only they go to the store.
        ASSERT_TRUE(TapDigits("Login", kTyped));
        ASSERT_TRUE(WaitForCarhopText("Login.Container.Input.Text", std::string(24, '*')));
        ASSERT_TRUE(TapAt("Login.Container.NextButton"));
        ASSERT_TRUE(Await(
            [&] {
                for (const Json::Value& m : SentOnCarhop(store)) {
                    if (m["Resource"] == "/carhop/login" &&
                        m["Payload Carhop"]["CarhopInfo"]["DynamicBadge"] == kCode) {
                        return true;
                    }
                }
                return false;
            },
            "the login with the code"));
        // The busy pop-up covers the wait for the store's answer.
        ASSERT_TRUE(Await(
            [&] {
                const std::optional<Found> busy = FindCarhopItem(Tree(), "", "BusyModalID");
                return busy && busy->shown;
            },
            "the busy pop-up"));
        store.Command("service carhop " + LoginAnswer(kCode));
        ASSERT_TRUE(WaitForCarhopScreen("Ticket"));
        EXPECT_TRUE(WaitForCarhopText("Ticket.Container.CarhopName.Text", "Kim P."));

        // The ticket typed twice; its split asks for a sub-ticket.
        ASSERT_TRUE(TapDigits("Ticket", "1234"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.Input.Text", "1234"));
        ASSERT_TRUE(TapAt("Ticket.Container.NextButton"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number."));
        ASSERT_TRUE(TapDigits("Ticket", "1234"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.ConfirmInput.Text", "1234"));
        ASSERT_TRUE(TapAt("Ticket.Container.NextButton"));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        EXPECT_TRUE(WaitForCarhopText("SubTicket.Container.TicketNumber.Text", "#1234"));

        ASSERT_TRUE(TapDigits("SubTicket", "2"));
        ASSERT_TRUE(WaitForCarhopText("SubTicket.Container.Input.Text", "2"));
        ASSERT_TRUE(TapAt("SubTicket.Container.NextButton"));
        ASSERT_TRUE(WaitForCarhopScreen("Payment"));
        EXPECT_TRUE(WaitForCarhopText("Payment.TicketNumber.Text", "TICKET #1234"));
        EXPECT_TRUE(WaitForCarhopText("Payment.SubTicketNumber.Text", "SUBTICKET #2"));
        EXPECT_TRUE(WaitForCarhopText("Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText",
                                      "Pay with card or cash."));
        // The store sends these sub-tickets without a tax: the amount due stands alone.
        EXPECT_TRUE(WaitForCarhopText(
            "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.PaymentTable1By2.Value.Text", "$5.00"));
        EXPECT_TRUE(WaitForCarhopText("Payment.CustomerBase.StallNumberArea.StallNumber", "94"));
        EXPECT_EQ(TextAt("Payment.CustomerBase.StallNumberArea.StallNumberText"), "STALL #");

        // A mobile code from the store replaces the stall number.
        store.Command(R"(service carhop {"ChannelId":"carhop","Type":"DATA","Verb":"SEND","Resource":"/mobile-code",)"
                      R"("Payload Carhop":{"MobileCode":4321,"MobileCodeDynamic":true}})");
        EXPECT_TRUE(WaitForCarhopText("Payment.CustomerBase.StallNumberArea.StallNumberText", "MOBILE #"));
        EXPECT_TRUE(WaitForCarhopText("Payment.CustomerBase.StallNumberArea.StallNumber", "4321"));

        // A customer checks in on both channels: the first name and the picture served over HTTP replace the
        // stall number.
        const std::string jpeg = testing_support::MakeJpeg(64, 64, { 30, 140, 220, 255 });
        CTestServer pictures([&jpeg](int, int, const std::string&) {
            return CTestServer::Reply { "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                        std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg };
        });
        const std::string url = "http://127.0.0.1:" + std::to_string(pictures.GetPort()) + "/ann.jpg";
        store.Command(CheckIn("retail", "Retail", url));
        store.Command(CheckIn("carhop", "Carhop", url));
        ASSERT_TRUE(Await([&] { return Shown("Payment.CustomerBase.CustomerInfoArea.CustomerImage"); },
                          "the customer's picture"));
        EXPECT_EQ(TextAt("Payment.CustomerBase.CustomerInfoArea.CustomerText").rfind("Ann[style", 0), 0u);
        EXPECT_EQ(Find("Payment.CustomerBase.CustomerInfoArea.CustomerImage")->item["properties"]["image-src"],
                  "customer_carhop_profile.jpg");
        EXPECT_FALSE(Shown("Payment.CustomerBase.StallNumberArea"));

        // A tap asks to log out; unanswered, the question goes after 3 s. Log out checks the customer out.
        ASSERT_TRUE(TapAt("Payment.CustomerBase.CustomerInfoArea.CustomerLogoutButton"));
        ASSERT_TRUE(Await([&] { return Shown("Payment.CustomerBase.LogoutArea"); }, "the logout question"));
        ASSERT_TRUE(Await([&] { return Shown("Payment.CustomerBase.CustomerInfoArea"); }, "the customer again"));
        const auto checkedOut = [&] {
            for (const Json::Value& record : store.Events("received")) {
                if (record["channel"].asString().find("CHECKOUT") != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        // A tap that the stall takes only once the question has closed by itself lands on the customer box
        // below it and asks again; Log out is then tapped on the new question.
        ASSERT_TRUE(TapAt("Payment.CustomerBase.CustomerInfoArea.CustomerLogoutButton"));
        for (int tries = 1; !checkedOut(); ++tries) {
            ASSERT_LE(tries, 3) << "the check-out request never came";
            ASSERT_TRUE(TapWhenShown("Payment.CustomerBase.LogoutArea.LogoutArea.LogoutButton"));
            ASSERT_TRUE(Await([&] { return checkedOut() || Shown("Payment.CustomerBase.CustomerInfoArea"); },
                              "the question gone"));
            ASSERT_TRUE(Await([&] { return checkedOut() || Shown("Payment.CustomerBase.LogoutArea"); },
                              "the check-out request"));
        }

        // The store answers as the point of sale on the carhop channel; it keeps the ticket, which the carhop
        // channel asks for rather than being sent.
        store.Command("pos-channel carhop");
        store.Command(R"(pos-keep {"Id":"1234","State":"COMPLETE","AmountDue":"9.00","SubTicketList":[)"
                      R"({"Id":"1","AmountDue":"4.00","AmountAuth":""},{"Id":"2","AmountDue":"5.00"}]})");
        const std::string title = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
        const std::string due = "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.PaymentTable1By2.Value.Text";
        // One card read: processing with the navigation disabled; no further card comes, and the card's result
        // holds for a payment run only after a claim answered late. A payment begun again finds its card only
        // seconds later, by when the terminal holds none.
        const auto swipe = [&](const char* result) {
            m_dir.Replace("prog/Quindel/sim-control.txt",
                          std::string("swipe = good\nswipe_delay_ms = 8000\nresult = ") + result + "\n");
            const bool processing = WaitForCarhopText(title, "Processing your payment...");
            m_dir.Replace("prog/Quindel/sim-control.txt", std::string("swipe = none\nresult = ") + result + "\n");
            // The title and the navigation arrive as separate screen updates.
            return processing &&
                   Await([&] { return Find("Payment.ExitButton")->item["properties"]["disabled"] == "yes"; },
                         "the navigation disabled");
        };

        // The store leaves the first claim unanswered and refuses the second: the card's problem shows with the
        // amount still due.
        store.Command("pos-claim none");
        store.Command("pos-claim fail");
        ASSERT_TRUE(swipe("approve"));
        ASSERT_TRUE(WaitForCarhopText(title, "Oops... There was a problem with that card."));
        EXPECT_EQ(TextAt(due), "$5.00");
        EXPECT_EQ(store.Events("pos-claim").back()["answer"], "fail");
        // The log is written once a second: the line may come after the screen shows the problem.
        EXPECT_TRUE(
            Await([&] { return CountLogMessage(ReadLog(), "(Carhop) Ticket claim failure, restarting payment.") == 1; },
                  "the claim failure logged"));
        EXPECT_TRUE(Await([&] { return Find("Payment.ExitButton")->item["properties"]["disabled"] == "no"; },
                          "the navigation enabled"));

        // A declined card: the result is settled with the store, which then shows the stall its ticket again,
        // and the card's problem shows again.
        // Settled at once, a result leaves the navigation disabled too briefly to be seen, and the title waits
        // on for the store's ticket; the store leaves each first claim unanswered to hold the payment open.
        const std::string resolved = "(Carhop) Payment resolved with POS.";
        store.Command("pos-claim none");
        ASSERT_TRUE(swipe("decline"));
        ASSERT_TRUE(WaitForLog(resolved));
        store.Command("pos-ticket-again");
        ASSERT_TRUE(WaitForCarhopText(title, "Oops... There was a problem with that card."));
        EXPECT_EQ(TextAt(due), "$5.00");
        EXPECT_TRUE(Await([&] { return Find("Payment.ExitButton")->item["properties"]["disabled"] == "no"; },
                          "the navigation enabled"));

        // An approved card: the store books five dollars on sub-ticket 2, and the carhop sees them charged.
        store.Command("pos-claim none");
        ASSERT_TRUE(swipe("approve"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), resolved) == 2; }, "the approval settled"));
        store.Command("pos-ticket-again");
        ASSERT_TRUE(WaitForCarhopText(title, "Thanks!"));
        EXPECT_EQ(TextAt(due), "$5.00");
        const StoreSimulator::Records booked = store.Events("pos-booked");
        ASSERT_FALSE(booked.empty());
        EXPECT_EQ(booked.back()["amount"], 500);
        EXPECT_EQ(booked.back()["booked"], true);
        EXPECT_EQ(store.Events("pos-claim").back()["subticket"], "2");
        EXPECT_EQ(Find("Payment.ExitButton")->item["properties"]["disabled"].asString(), "no");

        ASSERT_TRUE(TapAt("Payment.ExitButton"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 2; }, "retail again"));
        EXPECT_TRUE(Await([&] { return !Shown("Login") && !Shown("Payment"); }, "the carhop layout gone"));
        EXPECT_EQ(ReadLog().find(kCode), std::string::npos);
    });
}

// Only the sub-ticket the carhop chose is charged: the store's ticket updates while the carhop still chooses begin
// no payment, and a second choice that reaches the stall once the first is being paid (a tap through the busy
// pop-up to the sub-ticket screen below it) changes neither the charge nor the screen.
TEST_F(CarhopProgramTest, OnlyTheSubTicketTheCarhopChoseIsCharged)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        store.Command("answer carhop /carhop/ticket " + kTicket);
        store.Command("answer carhop /carhop/login " + LoginAnswer("12"));
        ASSERT_TRUE(OpenSubTicketsOf1234());

        // The driver's reading of each ticket the store sends: a payment begun, or none.
        const auto begun = [&] { return CountLogMessage(ReadLog(), "(Carhop) Begin payment on ticket (TKT 1234.0)."); };
        const auto readings = [&] {
            return begun() + CountLogMessage(ReadLog(), "(Carhop) Non-payment ticket change (TKT 1234.0).");
        };
        const std::string ticket = R"({"Id":"1234","State":"COMPLETE","AmountDue":"9.00","SubTicketList":[)"
                                   R"({"Id":"1","AmountDue":"4.00","AmountAuth":""},{"Id":"2","AmountDue":"5.00"}]})";
        store.Command("pos-channel carhop");
        store.Command("pos-ticket " + ticket);
        ASSERT_TRUE(Await([&] { return readings() == 1; }, "the update read"));
        // A refused choice, then the store's ticket again.
        ASSERT_TRUE(Submit("SubTicket", "7"));
        ASSERT_TRUE(WaitForError("SubTicket", "Invalid subticket."));
        store.Command("pos-ticket-again");
        ASSERT_TRUE(Await([&] { return readings() == 2; }, "the second update read"));
        EXPECT_EQ(begun(), 0);
        EXPECT_TRUE(Shown("SubTicket"));

        // Sub-ticket 1 chosen; once its payment shows, a choice of sub-ticket 2 arrives as the screen's Next sends
        // it, and the store sends its ticket again, which restarts the payment.
        const std::string restarted = "(Carhop) Ticket changed. Restarting payment.";
        const auto allBegun = [&] {
            const std::string log = ReadLog();
            int count = 0;
            for (const char* subticket : { "0", "1", "2" }) {
                count +=
                    CountLogMessage(log, std::string("(Carhop) Begin payment on ticket (TKT 1234.") + subticket + ").");
            }
            return count;
        };
        const int begunBefore = allBegun();
        const int restartsBefore = CountLogMessage(ReadLog(), restarted);
        ASSERT_TRUE(TapAt("SubTicket.Container.Keypad.Clear"));
        ASSERT_TRUE(Submit("SubTicket", "1"));
        ASSERT_TRUE(WaitForCarhopScreen("Payment"));
        ASSERT_TRUE(WaitForCarhopText("Payment.SubTicketNumber.Text", "SUBTICKET #1"));
        ASSERT_TRUE(m_hook
                        .Ask(R"(send {"verb": "POST", "resource": "/select/subticket", )"
                             R"("to": "Module Mgr|CarhopAssistModule", "payloads": ["2"]})")["ok"]
                        .asBool());
        ASSERT_TRUE(WaitForLog("Subticket 2 chosen while subticket 1 is being paid, ignored"));
        store.Command("pos-ticket-again");
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), restarted) == restartsBefore + 1; },
                          "the payment restarted"));
        ASSERT_TRUE(Await([&] { return allBegun() == begunBefore + 2; }, "the payment begun again"));

        // The card is approved: sub-ticket 1's four dollars are charged and booked, as the screen shows.
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nresult = approve\n");
        ASSERT_TRUE(Await([&] { return !store.Events("pos-booked").empty(); }, "the charge booked"));
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\nresult = approve\n");
        const StoreSimulator::Records booked = store.Events("pos-booked");
        ASSERT_EQ(booked.size(), 1u);
        EXPECT_EQ(booked[0]["amount"], 400);
        EXPECT_EQ(store.Events("pos-claim").back()["subticket"], "1");
        EXPECT_EQ(TextAt("Payment.SubTicketNumber.Text"), "SUBTICKET #1");
    });
}

// What the store does to the ticket around a card sale reaches the carhop's screen: a ticket marked paid while the
// prompt asks for a card takes the amount off the prompt; the booked ticket sent before the store acknowledges the
// sale shows the sale's result once it does; an item added during the sale is asked for once, and what was booked
// is never begun again.
TEST_F(CarhopProgramTest, TheStoresChangesAroundACardSaleReachTheCarhopsScreen)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        // A resolution the store leaves unanswered is sent again 5 s later.
        m_dir.Write("root/conf/stall/tuning-config.json",
                    R"({ "Payment": { "PaymentResolutionResendTimeoutSeconds": 5 } })");
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        // The ticket as the store holds it: its state, its amount due and each sub-ticket's amount due and authorised.
        const auto ticket = [](const std::string& state, const std::string& due, const std::string& first,
                               const std::string& firstAuth, const std::string& second) {
            return R"({"Id":"1234","State":")" + state + R"(","AmountDue":")" + due +
                   R"(","AmountAuthSubTicketZero":"","SubTicketList":[{"Id":"1","AmountDue":")" + first +
                   R"(","AmountAuth":")" + firstAuth + R"("},{"Id":"2","AmountDue":")" + second +
                   R"(","AmountAuth":""}]})";
        };
        const auto answer = [](const std::string& found) {
            return "answer carhop /carhop/ticket " +
                   Carhop("GET", "/carhop/ticket", R"({"Success":true,"Ticket":)" + found + "}");
        };
        store.Command(answer(ticket("COMPLETE", "8.00", "4.00", "", "4.00")));
        store.Command("answer carhop /carhop/login " + LoginAnswer("12"));
        ASSERT_TRUE(OpenSubTicketsOf1234());
        store.Command("pos-channel carhop");
        store.Command("pos-keep " + ticket("COMPLETE", "8.00", "4.00", "", "4.00"));
        ASSERT_TRUE(Submit("SubTicket", "1"));
        ASSERT_TRUE(WaitForCarhopScreen("Payment"));
        const std::string title = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
        const std::string table = "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.";
        const std::string due = table + "PaymentTable1By2.Value.Text";
        ASSERT_TRUE(WaitForCarhopText(title, "Pay with card or cash."));
        ASSERT_TRUE(WaitForCarhopText(due, "$4.00"));
        const auto seconds = [](std::chrono::steady_clock::time_point since) {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        };

        // Marked paid while the prompt asks for a card: nothing is due any more.
        store.Command("pos-ticket " + ticket("PAID", "8.00", "4.00", "", "4.00"));
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(Await([&] { return TextAt(title) == "And we're off!" && TextAt(due) == "$0.00"; },
                          "nothing due on the prompt", std::chrono::seconds(5)));
        std::printf("ticket marked paid: after %.1f s the prompt shows \"%s\" %s\n", seconds(since),
                    TextAt(title).c_str(), TextAt(due).c_str());
        EXPECT_EQ(TextAt(table + "PaymentTable1By2.Label.Text"), "Amount Due:");
        // Open again: the card is asked for again.
        store.Command("pos-ticket " + ticket("COMPLETE", "8.00", "4.00", "", "4.00"));
        ASSERT_TRUE(WaitForCarhopText(title, "Pay with card or cash."));
        ASSERT_TRUE(WaitForCarhopText(due, "$4.00"));

        // The store books the sale and sends its ticket before it acknowledges the sale, which it does when the
        // result comes again.
        const auto acks = [&] {
            int count = 0;
            for (const Json::Value& ack : store.Events("pos-ack")) {
                count += ack["answer"] == "ok" ? 1 : 0;
            }
            return count;
        };
        store.Command("pos-ack none");
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nresult = approve\n");
        ASSERT_TRUE(Await([&] { return !store.Events("pos-booked").empty(); }, "the sale booked"));
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\nresult = approve\n");
        store.Command("pos-ticket-again");
        ASSERT_TRUE(WaitForLog("(Carhop) Ticket changed while resolving with POS. Payment processing is out of sync."));
        ASSERT_TRUE(Await([&] { return acks() == 1; }, "the sale acknowledged"));
        since = std::chrono::steady_clock::now();
        EXPECT_TRUE(Await([&] { return TextAt(title) == "Thanks!"; }, "the result", std::chrono::seconds(5)));
        std::printf("booked ticket before the acknowledgement: %.1f s after the acknowledgement the prompt shows "
                    "\"%s\" %s\n",
                    seconds(since), TextAt(title).c_str(), TextAt(due).c_str());
        EXPECT_EQ(TextAt(table + "PaymentTable1By2.Label.Text"), "Amount Charged:");
        EXPECT_EQ(TextAt(due), "$4.00");
        EXPECT_EQ(store.Events("pos-booked").back()["amount"], 400);

        // Sub-ticket 2; an item added to it while its sale runs.
        ASSERT_TRUE(Await([&] { return Find("Payment.PreviousButton")->item["properties"]["disabled"] == "no"; },
                          "the navigation enabled"));
        const std::string paidFirst = ticket("COMPLETE", "4.00", "0.00", "4.00", "4.00");
        store.Command(answer(paidFirst));
        store.Command("pos-keep " + paidFirst);
        ASSERT_TRUE(TapAt("Payment.PreviousButton"));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "2"));
        ASSERT_TRUE(WaitForCarhopText("Payment.SubTicketNumber.Text", "SUBTICKET #2"));
        ASSERT_TRUE(WaitForCarhopText(title, "Pay with card or cash."));
        ASSERT_TRUE(WaitForCarhopText(due, "$4.00"));
        const size_t claims = store.Events("pos-claim").size();
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nsale_host_delay_ms = 8000\nresult = approve\n");
        ASSERT_TRUE(Await([&] { return store.Events("pos-claim").size() == claims + 1; }, "the claim"));
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\nsale_host_delay_ms = 8000\nresult = approve\n");
        store.Command("pos-ticket " + ticket("COMPLETE", "6.00", "0.00", "4.00", "6.00"));
        ASSERT_TRUE(WaitForLog("(Carhop) Ticket changed while payment processing. Payment processing is out of sync."));
        ASSERT_TRUE(Await([&] { return acks() == 2; }, "the second sale acknowledged"));
        since = std::chrono::steady_clock::now();
        const std::string begunRest = "(Carhop) Begin Auto-Tender TKT: 1234.2 DUE: 200.";
        EXPECT_TRUE(
            Await([&] { return TextAt(title) == "Almost there..."; }, "the rest asked for", std::chrono::seconds(5)));
        std::printf("item added during the sale: %.1f s after the acknowledgement the prompt shows \"%s\"\n",
                    seconds(since), TextAt(title).c_str());
        EXPECT_EQ(TextAt(table + "PaymentTable2By2.TopValue.Text"), "$4.00");
        EXPECT_EQ(TextAt(table + "PaymentTable2By2.BottomValue.Text"), "$2.00");
        ASSERT_TRUE(WaitForLog("(Carhop) Payment started, waiting for swipe (TKT 1234.2)."));
        ASSERT_TRUE(CatchUpWithLog(store));
        const std::string log = ReadLog();
        EXPECT_EQ(CountLogMessage(log, begunRest), 1);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1234.2 DUE: 400."), 1);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1234.1 DUE: 400."), 2);
        std::vector<int> booked;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["booked"].asBool()) {
                booked.push_back(record["amount"].asInt());
            }
        }
        EXPECT_EQ(booked, (std::vector<int> { 400, 400 }));
    });
}

// New money on a sub-ticket the carhop has paid is asked for on the same screen, and while its card is charged the
// carhop cannot leave: Previous is disabled, a tap on it leaves nothing, and the card's result shows once the sale
// ends. Each card is charged once.
TEST_F(CarhopProgramTest, NewMoneyOnAPaidSubTicketKeepsTheCarhopOnTheScreenWhileItsCardIsCharged)
{
    m_carhopIdleSeconds = 600;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        const auto ticket = [](const std::string& due, const std::string& first, const std::string& firstAuth) {
            return R"({"Id":"1234","State":"COMPLETE","AmountDue":")" + due +
                   R"(","AmountAuthSubTicketZero":"","SubTicketList":[{"Id":"1","AmountDue":")" + first +
                   R"(","AmountAuth":")" + firstAuth + R"("},{"Id":"2","AmountDue":"4.00","AmountAuth":""}]})";
        };
        store.Command(
            "answer carhop /carhop/ticket " +
            Carhop("GET", "/carhop/ticket", R"({"Success":true,"Ticket":)" + ticket("8.00", "4.00", "") + "}"));
        store.Command("answer carhop /carhop/login " + LoginAnswer("12"));
        ASSERT_TRUE(OpenSubTicketsOf1234());
        store.Command("pos-channel carhop");
        store.Command("pos-keep " + ticket("8.00", "4.00", ""));
        ASSERT_TRUE(Submit("SubTicket", "1"));
        ASSERT_TRUE(WaitForCarhopScreen("Payment"));
        const std::string title = "Payment.CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText";
        const std::string table = "Payment.CarhopPaymentPrompt.Dialog.Content.TableArea.";
        const std::string value = table + "PaymentTable1By2.Value.Text";
        const auto previous = [&] { return Find("Payment.PreviousButton")->item["properties"]["disabled"].asString(); };
        const auto booked = [&] {
            std::vector<int> amounts;
            for (const Json::Value& record : store.Events("pos-booked")) {
                if (record["booked"].asBool()) {
                    amounts.push_back(record["amount"].asInt());
                }
            }
            return amounts;
        };
        ASSERT_TRUE(WaitForCarhopText(title, "Pay with card or cash."));
        ASSERT_TRUE(WaitForCarhopText(value, "$4.00"));

        // The sub-ticket's 4.00 charged; the store sends its booked ticket.
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nresult = approve\n");
        ASSERT_TRUE(Await([&] { return booked().size() == 1; }, "the first card booked"));
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\nresult = approve\n");
        ASSERT_TRUE(WaitForLog("(Carhop) Payment resolved with POS."));
        store.Command("pos-ticket-again");
        ASSERT_TRUE(WaitForCarhopText(title, "Thanks!"));
        ASSERT_TRUE(Await([&] { return previous() == "no"; }, "Previous enabled"));

        // The store adds 2.00 to the paid sub-ticket.
        store.Command("pos-ticket " + ticket("6.00", "2.00", "4.00"));
        ASSERT_TRUE(WaitForCarhopText(title, "Almost there..."));
        EXPECT_EQ(TextAt(table + "PaymentTable2By2.TopValue.Text"), "$4.00");
        EXPECT_EQ(TextAt(table + "PaymentTable2By2.BottomValue.Text"), "$2.00");
        EXPECT_EQ(previous(), "no");

        // Its card: the host answers 8 s after the card is read.
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = good\nsale_host_delay_ms = 8000\nresult = approve\n");
        ASSERT_TRUE(WaitForCarhopText(title, "Processing your payment..."));
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\nresult = approve\n");
        const bool disabled = Await([&] { return previous() == "yes"; }, "Previous disabled during the sale");
        std::printf("during the second sale: \"%s\", Previous disabled \"%s\"\n", TextAt(title).c_str(),
                    previous().c_str());
        EXPECT_TRUE(disabled);
        ASSERT_TRUE(TapAt("Payment.PreviousButton"));
        ASSERT_TRUE(Await([&] { return booked().size() == 2; }, "the second card booked"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), "(Carhop) Payment resolved with POS.") == 2; },
                          "the second card settled"));
        store.Command("pos-ticket-again");
        const bool result = Await([&] { return Shown("Payment") && TextAt(title) == "Thanks!"; },
                                  "the second card's result", std::chrono::seconds(10));
        std::printf("after the second sale: payment screen %s, \"%s\" %s %s, Previous disabled \"%s\"\n",
                    Shown("Payment") ? "shown" : "gone", TextAt(title).c_str(),
                    TextAt(table + "PaymentTable1By2.Label.Text").c_str(), TextAt(value).c_str(), previous().c_str());
        EXPECT_TRUE(result);
        EXPECT_EQ(TextAt(table + "PaymentTable1By2.Label.Text"), "Amount Charged:");
        EXPECT_EQ(TextAt(value), "$2.00");
        EXPECT_TRUE(Await([&] { return previous() == "no"; }, "Previous enabled after the sale"));
        ASSERT_TRUE(CatchUpWithLog(store));
        const std::string log = ReadLog();
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1234.1 DUE: 400."), 1);
        EXPECT_EQ(CountLogMessage(log, "(Carhop) Begin Auto-Tender TKT: 1234.1 DUE: 200."), 1);
        EXPECT_EQ(booked(), (std::vector<int> { 400, 200 }));
    });
}

TEST_F(CarhopProgramTest, RefusalsTimeOutsAndALostLinkShowTheirTextsAndTheCornerOpensTheAdminLogin)
{
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        ASSERT_TRUE(EnterCarhopAssist());

        // A corner held for two seconds opens the admin login, whose Cancel gives the customer screen back.
        Tree();
        const std::optional<Found> corner = Find("Login.AdminLeft");
        ASSERT_TRUE(corner && corner->shown);
        const Json::Value& place = corner->item["window"];
        ASSERT_TRUE(m_xdo.ButtonDown(place[0].asInt() + place[2].asInt() / 2, place[1].asInt() + place[3].asInt() / 2));
        const bool admin = Await(
            [&] {
                const std::optional<Found> login = FindCarhopItem(Tree(), "AdminLogin.CancelButton", "Admin");
                return login && login->shown;
            },
            "the admin login with Cancel");
        ASSERT_TRUE(m_xdo.ButtonUp());
        ASSERT_TRUE(admin);
        ASSERT_TRUE(Tap("AdminLogin.CancelButton"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 2; }, "retail again"));
        ASSERT_TRUE(EnterCarhopAssist());

        // A refused code, then a store that does not answer.
        store.Command("answer carhop /carhop/login " +
                      Carhop("GET", "/carhop/login", R"({"Success":false,"CarhopInfo":{"DynamicBadge":"12"}})"));
        ASSERT_TRUE(Submit("Login", "12"));
        ASSERT_TRUE(WaitForError("Login", "Invalid security code. Please try again."));
        ASSERT_TRUE(Submit("Login", "12"));
        ASSERT_TRUE(WaitForError("Login", "A timeout occurred. Please try again."));
        store.Command("answer carhop /carhop/login " + LoginAnswer("12"));
        ASSERT_TRUE(Submit("Login", "12"));
        ASSERT_TRUE(WaitForCarhopScreen("Ticket"));

        // Two different numbers: the text, both fields emptied.
        ASSERT_TRUE(Submit("Ticket", "1234"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number."));
        ASSERT_TRUE(Submit("Ticket", "1243"));
        ASSERT_TRUE(WaitForError("Ticket", "Ticket numbers do not match."));
        EXPECT_EQ(TextAt("Ticket.Container.Input.Text"), "");
        EXPECT_EQ(TextAt("Ticket.Container.ConfirmInput.Text"), "");

        // A paid ticket.
        store.Command("answer carhop /carhop/ticket " +
                      Carhop("GET", "/carhop/ticket",
                             R"({"Success":true,"Ticket":{"Id":"55","State":"COMPLETE","AmountDue":"0.00",)"
                             R"("SubTicketList":[]}})"));
        ASSERT_TRUE(Submit("Ticket", "55"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number."));
        ASSERT_TRUE(Submit("Ticket", "55"));
        ASSERT_TRUE(WaitForError("Ticket", "Ticket already paid."));

        // A sub-ticket the ticket does not have.
        store.Command("answer carhop /carhop/ticket " + kTicket);
        ASSERT_TRUE(Submit("Ticket", "1234"));
        ASSERT_TRUE(WaitForCarhopText("Ticket.Container.Instructions.Text", "Confirm ticket number."));
        ASSERT_TRUE(Submit("Ticket", "1234"));
        ASSERT_TRUE(WaitForCarhopScreen("SubTicket"));
        ASSERT_TRUE(Submit("SubTicket", "7"));
        ASSERT_TRUE(WaitForError("SubTicket", "Invalid subticket."));

        // The store goes away: the modal covers the screens, and a press on it gives the customer screen back.
        store.Command("quit");
        const bool covered = Await(
            [&] {
                const std::optional<Found> modal = FindCarhopItem(Tree(), "Background.Panel.Title", "Disconnected");
                return modal && modal->shown && modal->item["properties"]["text"].asString() == "Disconnected";
            },
            "the disconnected modal");
        ASSERT_TRUE(covered);
        const std::optional<Found> modal = FindCarhopItem(m_tree, "Background.MouseArea", "Disconnected");
        ASSERT_TRUE(modal);
        const Json::Value& area = modal->item["window"];
        ASSERT_TRUE(m_xdo.Click(area[0].asInt() + area[2].asInt() / 2, area[1].asInt() + area[3].asInt() / 4));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 3; }, "retail once more"));
    });
}

TEST_F(CarhopProgramTest, BackgroundTapsHoldCarhopAssistAndIdlenessReturnsToRetail)
{
    constexpr const char* kIdle = "Switching modes due to inactivity";
    // Ten seconds: on a loaded machine the first tap can come later than five after the module's activation.
    m_carhopIdleSeconds = 10;
    // The taps come as fast as the log is read: on a quick machine that is a burst the stall takes for a bad sensor,
    // whose ignored taps then let the idle time run out.
    m_screenSensorCheck = false;
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        ASSERT_TRUE(EnterCarhopAssist());

        // Taps on the background below the keypad, the first as soon as the login screen shows (the idle time
        // runs from the module's activation), then one after each look at the log, for over twice the time-out.
        const std::optional<Found> background = Find("Background.MouseArea");
        ASSERT_TRUE(background);
        const Json::Value& area = background->item["window"];
        const int x = area[0].asInt() + area[2].asInt() / 2;
        const int y = area[1].asInt() + area[3].asInt() - 10;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(22);
        while (std::chrono::steady_clock::now() < until) {
            ASSERT_TRUE(m_xdo.Click(x, y));
            ASSERT_EQ(CountLogMessage(ReadLog(), kIdle), 0);
        }
        EXPECT_TRUE(Shown("Login"));
        EXPECT_EQ(CountLogMessage(ReadLog(), kIdle), 0);
        EXPECT_EQ(CountLogMessage(ReadLog(), kRetailActive), 1);

        // Left alone, it gives the screen back to retail.
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kIdle) == 1; }, "the idle time-out"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 2; }, "retail again"));
        EXPECT_TRUE(Await([&] { return !Shown("Login"); }, "the carhop layout gone"));
    });
}

}  // namespace
