/*
 * Runs the built payment program as a separate process and talks to it over its loopback link,
 * checking the JSON answers, the resolution file, the log and the exit status. The fixture lays
 * out a program folder and a root folder in a temporary directory, starts the program, and waits
 * until it has booted before a test sends anything. Most tests are scripts of requests that are
 * sent in order, each one relying on the state the one before left behind. Some tests end the
 * program and start it again on the same folders, or write its settings and the simulator's files
 * before the start, to see what it takes from disk.
 */
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "tillward/support/LinkClient.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace {

using testing_support::FreeLoopbackPort;
using testing_support::LinkClient;
using testing_support::ProgramRun;
using testing_support::TempDir;
using namespace std::chrono_literals;

// Empty text becomes an empty object, so a request without fields can be written as "" in the
// scripts.
Json::Value Fields(const std::string& text)
{
    Json::Value fields;
    Json::Reader().parse(text.empty() ? "{}" : text, fields);
    return fields;
}

// One request and the record that must come back for it.
struct Exchange {
    // The operation and its fields are sent; the other four texts are compared with the answer.
    const char* operation;
    const char* fields;
    const char* answerOperation;
    // In these scripts "RESP" answers the request itself, while "DATA" carries the result of a run
    // that reached a resolved state.
    const char* type;
    const char* errorCode;
    const char* state;
};

// The real program, started through a link in the test's folder so that it takes the test's
// "app-config-tillward.json" (root folder and port inside the test), and driven as the stall drives it.
class TillwardProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/tillward/tillward";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_symlink(program, m_dir.Str() + "prog/tillward");
        // The payment library and the simulated engine beside the program, as installed. No card ever comes
        // to the terminal, and typed gift cards hold nothing.
        const std::string built = testing_support::BuildFolder() + "/tillward/";
        std::filesystem::create_directories(m_dir.Path() / "prog" / "Quindel");
        std::filesystem::create_symlink(built + "QEV_POS.so", m_dir.Str() + "prog/QEV_POS.so");
        std::filesystem::create_symlink(built + "Quindel/QEV_EPS.so", m_dir.Str() + "prog/Quindel/QEV_EPS.so");
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\ngift_balance = 0\n");
        m_port = FreeLoopbackPort();
        WriteAppConfig(m_port);
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string ResolutionPath() const { return Root() + "/data/tillward/resolution.json"; }

    // The default window lies away from the present time, so that the daily sign-off and sign-on
    // does not begin in the middle of a test. The sign cycle test calls this again with a window
    // of its own, before the program starts and reads it.
    void WriteAppConfig(int port, const std::string& signOnWindow = testing_support::SignOnWindowAwayFromNow())
    {
        m_dir.Write("prog/app-config-tillward.json",
                    R"({ "App": { "RootFolder": ")" + Root() + R"(" }, "Operations": { "ServePaymentPort": )" +
                        std::to_string(port) + R"(, "SignOnTimeRange": ")" + signOnWindow + R"(" } })");
    }

    bool Start(const std::vector<std::string>& arguments = {})
    {
        return m_program.Start(m_dir.Str() + "prog/tillward", arguments, m_dir.Str() + "out.txt");
    }

    // Starts the program and connects once it answers as booted.
    bool StartAndConnect(const std::vector<std::string>& arguments = {}, int port = 0,
                         std::chrono::seconds bootTime = 10s)
    {
        // Port 0 stands for the fixture's own port. A test that moves the program to another port
        // by a later configuration file has to pass that port here.
        if (!Start(arguments) || !m_client.Connect(port ? port : m_port)) {
            return false;
        }
        // The link already answers while the program boots, so being connected is not enough: the
        // status is asked until the state is no longer "Bootup". The time counts from the
        // connection, and a test with a slow sign-on passes a longer one.
        const auto deadline = std::chrono::steady_clock::now() + bootTime;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<Json::Value> status = Ask("QUERY_STATUS");
            if (status && (*status)["SystemStatus"]["State"] != "Bootup") {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Returns whichever record comes next, without matching it to the request. A record the
    // program sends unasked, such as PAYMENT_SWIPE, must therefore be received before the next
    // call, or it is taken for the answer.
    std::optional<Json::Value> Ask(const std::string& operation, const std::string& fields = "")
    {
        if (!m_client.SendOperation(operation, Fields(fields))) {
            return std::nullopt;
        }
        return m_client.Receive();
    }

    void RunScript(const std::vector<Exchange>& script)
    {
        for (const Exchange& exchange : script) {
            // The checks below are the same lines for each exchange, so the trace tells which
            // request failed.
            SCOPED_TRACE(std::string(exchange.operation) + " " + exchange.fields);
            const std::optional<Json::Value> answer = Ask(exchange.operation, exchange.fields);
            // Without an answer this leaves the script but not the calling test, and m_last keeps
            // the answer before.
            ASSERT_TRUE(answer);
            EXPECT_EQ((*answer)["Operation"], exchange.answerOperation);
            EXPECT_EQ((*answer)["Type"], exchange.type);
            EXPECT_EQ((*answer)["SystemStatus"]["ErrorCode"], exchange.errorCode);
            EXPECT_EQ((*answer)["SystemStatus"]["State"], exchange.state);
            EXPECT_EQ((*answer)["Version"], "7.0.0.484");
            EXPECT_EQ((*answer)["Gateway"], "QEV Quindel");
            // Kept for the calling test, which looks at fields beyond the common ones after the
            // script.
            m_last = *answer;
        }
    }

    // Sends the signal; the exit status, or -1 when the program did not exit by itself within 30 s.
    int EndWith(int signal)
    {
        // The client goes before the signal, so the program ends without this connection and a
        // later StartAndConnect opens a new one.
        m_client.Close();
        return m_program.Close(signal, 30s);
    }

    // The log manager writes once a second: waits until the text is in the log.
    bool LogHas(const std::string& text, std::chrono::seconds wait = 10s) const
    {
        // The log is read before the time is checked, so a text that is already there is found
        // whatever the wait. The text may be any part of a line, unlike the whole messages that
        // CountLogMessage counts.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (testing_support::ReadDayLog(Root() + "/logs/tillward").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    TempDir m_dir;
    int m_port = 0;
    // Killed, if still running, before the folder goes.
    ProgramRun m_program;
    // Members are destroyed in reverse order, so the connection closes before the program is
    // ended.
    LinkClient m_client;
    // Set by RunScript only; a direct Ask leaves it as it was.
    Json::Value m_last;
};

// The amount requested is text and the tip a number, as the link's records carry them.
constexpr const char* kSale = R"({ "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300", "TipAmount": 200 })";

TEST_F(TillwardProgramTest, AnswersASaleThroughItsRunStates)
{
    ASSERT_TRUE(StartAndConnect());
    // A run without a begin is refused in Idle, and a second begin is refused while the first is
    // active. A refusal leaves the state as it was, which the status at the end confirms.
    RunScript({
        { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "Idle" },
        { "RUN_PAYMENT_AUTO", kSale, "RUN_PAYMENT_AUTO", "RESP", "FAILURE", "Idle" },
        { "BEGIN_PAYMENT", kSale, "BEGIN_PAYMENT", "RESP", "SUCCESS", "PaymentActive" },
        { "BEGIN_PAYMENT", kSale, "BEGIN_PAYMENT", "RESP", "FAILURE", "PaymentActive" },
        // Refused before a card was swiped.
        { "RUN_PAYMENT_AUTO", kSale, "RUN_PAYMENT_AUTO", "RESP", "FAILURE", "PaymentActive" },
        { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "PaymentActive" },
    });
    // The status request named no ticket: the ticket and the tip come from the BEGIN_PAYMENT that
    // the program still holds.
    EXPECT_EQ(m_last["TicketNumber"], "12");
    EXPECT_EQ(m_last["TipAmount"], 200);

    // The typed gift card holds nothing: the sale is declined, nothing authorised.
    RunScript({
        { "RUN_PAYMENT_MANUAL", R"({ "TicketNumber": "12", "Card": { "Number": "6000123412341234" } })",
          "RUN_PAYMENT_MANUAL", "DATA", "SUCCESS", "PaymentResolved" },
    });
    // A declined sale still answers with error code SUCCESS, because the run itself was completed.
    // Whether money was authorised is told by the transaction state and the amount.
    EXPECT_EQ(m_last["Charge"]["TransactionState"], "DECLINE");
    EXPECT_EQ(m_last["Charge"]["AmountAuthorized"], "0");
    // The first six and the last four digits stay and the six between are starred:
    // 6000123412341234 becomes 600012******1234.
    EXPECT_EQ(m_last["Card"]["Number"], "600012******1234");
    EXPECT_TRUE(std::filesystem::exists(ResolutionPath()));

    // A resolved sale blocks the next begin until END_PAYMENT, which clears the ticket and removes
    // the resolution file.
    RunScript({
        { "BEGIN_PAYMENT", kSale, "BEGIN_PAYMENT", "RESP", "FAILURE", "PaymentResolved" },
        { "END_PAYMENT", "", "END_PAYMENT", "RESP", "SUCCESS", "Idle" },
    });
    EXPECT_EQ(m_last["TicketNumber"], "");
    EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));

    // The echo returns the ID and ticket of its own request, although no payment is active.
    const std::optional<Json::Value> echo = Ask("ECHO", R"({ "ID": "e-7", "TicketNumber": "3" })");
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)["Operation"], "ECHO");
    EXPECT_EQ((*echo)["Type"], "RESP");
    EXPECT_EQ((*echo)["ID"], "e-7");
    EXPECT_EQ((*echo)["TicketNumber"], "3");
    EXPECT_EQ((*echo)["ProcessorInfo"]["CheckerSignOn"], true);
    EXPECT_EQ(EndWith(SIGTERM), 0);
}

TEST_F(TillwardProgramTest, AnswersVoidsAndCardReads)
{
    ASSERT_TRUE(StartAndConnect());
    // An END is accepted only for the kind of work that was begun: END_PAYMENT fails on a resolved
    // void and END_VOID fails on an active card read, both without changing the state.
    RunScript({
        { "BEGIN_VOID", R"({ "Charge": { "SequenceNumber": "880" } })", "BEGIN_VOID", "RESP", "SUCCESS", "VoidActive" },
        { "BEGIN_CARD_READ", "", "BEGIN_CARD_READ", "RESP", "FAILURE", "VoidActive" },
        { "RUN_VOID", R"({ "Charge": { "SequenceNumber": "880" } })", "RUN_VOID", "DATA", "SUCCESS", "VoidResolved" },
        { "END_PAYMENT", "", "END_PAYMENT", "RESP", "FAILURE", "VoidResolved" },
        { "END_VOID", "", "END_VOID", "RESP", "SUCCESS", "Idle" },
        { "BEGIN_CARD_READ", "", "BEGIN_CARD_READ", "RESP", "SUCCESS", "CardReadActive" },
        { "END_VOID", "", "END_VOID", "RESP", "FAILURE", "CardReadActive" },
        { "END_CARD_READ", "", "END_CARD_READ", "RESP", "SUCCESS", "Idle" },
    });
    // Unlike a resolved payment, the void has left no resolution file behind.
    EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
    EXPECT_EQ(EndWith(SIGINT), 0);
}

// The terminal's daily sign-off and sign-on, its sign-on slowed to 8 s, refuses every begin. A void begun meanwhile,
// run at once as the stall runs it, is told as a void that did not run, and the processor is idle again; a card read
// and a payment begun meanwhile are told as errors. After the cycle a payment is approved and the same void, sent
// again, runs once at the host.
TEST_F(TillwardProgramTest, BeginsDuringTheSignCycleAreToldAsNotRunAndTheVoidRunsOnceWhenSentAgain)
{
    // The host holds sale 880. The boot's sign-on takes 8 s too, and the window opens during it: the cycle starts
    // as soon as the terminal is ready.
    m_dir.Replace("prog/Quindel/sim-control.txt", "signon_delay_ms = 8000\n");
    // The seeded sale of 1500 under number 880 is what the void at the end finds; its amount comes
    // back as AmountVoided.
    m_dir.Replace("prog/Quindel/sim-state.txt", "next_sequence = 900\nsale = 880 1500\n");
    WriteAppConfig(m_port, testing_support::SignOnWindowFromNow(4, 600));
    // Booting includes the slowed sign-on of 8 s, so the usual 10 s would leave little room.
    ASSERT_TRUE(StartAndConnect({}, 0, 60s));
    // The begins below have to fall inside the sign cycle. The log may lag by about a second, and
    // the 8 s sign-on leaves time for them after this line is seen.
    ASSERT_TRUE(LogHas("Sign-on Begin", 30s));

    constexpr const char* kVoid =
        R"({ "TicketNumber": "31", "SubticketNumber": "0", "Charge": { "SequenceNumber": "880" } })";
    // The begin is answered with SUCCESS although the terminal refuses it; the refusal reaches the
    // stall as the failed answer to RUN_VOID. That answer keeps the ticket and sequence number, so
    // the stall can tell which void did not run.
    RunScript({
        { "BEGIN_VOID", kVoid, "BEGIN_VOID", "RESP", "SUCCESS", "VoidActive" },
        { "RUN_VOID", kVoid, "RUN_VOID", "RESP", "FAILURE", "VoidActive" },
    });
    EXPECT_EQ(m_last["TicketNumber"], "31");
    EXPECT_EQ(m_last["Charge"]["SequenceNumber"], "880");
    EXPECT_EQ(m_last["Charge"]["TransactionState"], "ERROR");
    EXPECT_EQ(m_last["Charge"]["AmountVoided"], "0");
    EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
    // The failed run leaves the state at VoidActive, so the stall still has to end the void to
    // reach Idle.
    RunScript({
        { "END_VOID", "", "END_VOID", "RESP", "SUCCESS", "Idle" },
    });
    for (const char* begin : { "BEGIN_CARD_READ", "BEGIN_PAYMENT" }) {
        SCOPED_TRACE(begin);
        // Two records come back for one request: first the answer to the begin, then the ERROR
        // that tells of the terminal's refusal. RunScript takes one record per request, so it
        // cannot be used here.
        ASSERT_TRUE(m_client.SendOperation(begin, Fields(kSale)));
        ASSERT_TRUE(m_client.Receive());
        const std::optional<Json::Value> error = m_client.Receive();
        ASSERT_TRUE(error);
        EXPECT_EQ((*error)["Operation"], "ERROR");
        EXPECT_EQ((*error)["SystemStatus"]["ErrorCode"], "FAILURE");
        EXPECT_EQ((*error)["SystemStatus"]["ErrorMessage"], "CHECKER SIGN ON");
        // After the error the state is Idle without an END request, unlike the void above.
        RunScript({ { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "Idle" } });
    }
    // Each was refused by the terminal while it signed on.
    for (const char* refused :
         { "(CheckerSignOn) Void begin", "(CheckerSignOn) Card read begin.", "(CheckerSignOn) Payment begin." }) {
        EXPECT_TRUE(LogHas(refused)) << refused;
    }
    // Begins are refused until the cycle is over, so the payment has to wait for this line.
    ASSERT_TRUE(LogHas("(CheckerSignOn) Checker sign-on complete.", 30s));
    RunScript({ { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "Idle" } });

    RunScript({ { "BEGIN_PAYMENT", kSale, "BEGIN_PAYMENT", "RESP", "SUCCESS", "PaymentActive" } });
    // The control text of this test has no "swipe = none", so a card is swiped and the program
    // reports it unasked. The record is taken here, before RUN_PAYMENT_AUTO, whose answer would
    // otherwise be mistaken for it.
    const std::optional<Json::Value> swipe = m_client.Receive();
    ASSERT_TRUE(swipe);
    EXPECT_EQ((*swipe)["Operation"], "PAYMENT_SWIPE");
    RunScript({
        { "RUN_PAYMENT_AUTO", kSale, "RUN_PAYMENT_AUTO", "DATA", "SUCCESS", "PaymentResolved" },
    });
    EXPECT_EQ(m_last["Charge"]["TransactionState"], "FULL_AUTH");
    RunScript({
        { "END_PAYMENT", "", "END_PAYMENT", "RESP", "SUCCESS", "Idle" },
        { "BEGIN_VOID", kVoid, "BEGIN_VOID", "RESP", "SUCCESS", "VoidActive" },
        { "RUN_VOID", kVoid, "RUN_VOID", "DATA", "SUCCESS", "VoidResolved" },
    });
    EXPECT_EQ(m_last["Charge"]["TransactionState"], "SUCCESS");
    EXPECT_EQ(m_last["Charge"]["AmountVoided"], "1500");
    RunScript({ { "END_VOID", "", "END_VOID", "RESP", "SUCCESS", "Idle" } });
    EXPECT_NE(testing_support::ReadFile(m_dir.Path() / "prog" / "Quindel" / "sim-state.txt").find("voided = 880\n"),
              std::string::npos);
    EXPECT_EQ(EndWith(SIGTERM), 0);
    // Counted after the program has ended, when no further line can be added. Exactly one shows
    // that the void refused during the cycle never got as far as running.
    EXPECT_EQ(testing_support::CountLogMessage(testing_support::ReadDayLog(Root() + "/logs/tillward"),
                                               "(VoidWaitForRun) Run Void."),
              1);
}

TEST_F(TillwardProgramTest, ResolutionIsKeptAcrossARestartUntilTheStallEndsIt)
{
    ASSERT_TRUE(StartAndConnect());
    RunScript({
        { "BEGIN_PAYMENT", kSale, "BEGIN_PAYMENT", "RESP", "SUCCESS", "PaymentActive" },
        { "RUN_PAYMENT_MANUAL", R"({ "TicketNumber": "12", "SubticketNumber": "1", "Card": { "Number": "6000123412341234" } })",
          "RUN_PAYMENT_MANUAL", "DATA", "SUCCESS", "PaymentResolved" },
    });
    // A copy, because the scripts after the restart overwrite m_last.
    const Json::Value resolution = m_last;
    // The first process must be gone before the next start, which uses the same port and the same
    // root folder.
    ASSERT_EQ(EndWith(SIGTERM), 0);
    ASSERT_TRUE(std::filesystem::exists(ResolutionPath()));

    ASSERT_TRUE(StartAndConnect());
    // The resolved state comes from the file alone: the new process has been sent no begin and no
    // run.
    RunScript({ { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "PaymentResolved" } });
    EXPECT_EQ(m_last["TicketNumber"], "12");
    // Charge and card are compared whole, so any field lost or altered on the way through the file
    // shows up.
    EXPECT_EQ(m_last["Charge"], resolution["Charge"]);
    EXPECT_EQ(m_last["Card"], resolution["Card"]);
    EXPECT_TRUE(LogHas("(Init) Unresolved payment."));
    RunScript({ { "END_PAYMENT", "", "END_PAYMENT", "RESP", "SUCCESS", "Idle" } });
    ASSERT_EQ(EndWith(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));

    // A third start proves that END_PAYMENT also removed the payment for later runs, not just from
    // the memory of the second.
    ASSERT_TRUE(StartAndConnect());
    RunScript({ { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "Idle" } });
    EXPECT_EQ(EndWith(SIGTERM), 0);
}

TEST_F(TillwardProgramTest, ResynchronisesAfterGarbageAndServesOneClientAtATime)
{
    ASSERT_TRUE(StartAndConnect());
    // Loose bytes, a header whose length is not a number, a header with length zero, and a
    // well-formed frame whose JSON is an array instead of an object. None of them may be answered,
    // or the QUERY_STATUS below would receive that answer first.
    ASSERT_TRUE(m_client.SendRaw("\x01\x02junk VOLM12ab VOLM00000000" + LinkClient::Frame("[]")));
    RunScript({ { "QUERY_STATUS", "", "QUERY_STATUS", "RESP", "SUCCESS", "Idle" } });

    LinkClient second;
    ASSERT_TRUE(second.Connect(m_port, 2s));
    // The second client can connect but is then closed by the program, while the first one is
    // still served.
    EXPECT_TRUE(second.WaitClosed(10s));
    RunScript({ { "BEGIN_CARD_READ", "", "BEGIN_CARD_READ", "RESP", "SUCCESS", "CardReadActive" } });

    // The stall going away ends what waited for it; the next client finds the machine idle.
    m_client.Close();
    ASSERT_TRUE(m_client.Connect(m_port));
    std::optional<Json::Value> status;
    // The program may not have finished with the closed link when the new client first asks, so
    // the status is asked again until it is Idle. A missing answer ends the loop at once and fails
    // the check after it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        status = Ask("QUERY_STATUS");
    } while (status && (*status)["SystemStatus"]["State"] != "Idle" && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["SystemStatus"]["State"], "Idle");
    EXPECT_EQ(EndWith(SIGTERM), 0);
}

TEST_F(TillwardProgramTest, FrameLongerThanItsJsonIsRefusedAndTheNextOneAnswered)
{
    ASSERT_TRUE(StartAndConnect());
    // The header announces 5000 bytes but only 17 of JSON follow, directly before a good frame. If
    // the program waited for all 5000, it would swallow the query as part of the first frame and
    // no answer would come.
    ASSERT_TRUE(
        m_client.SendRaw("VOLM00005000{\"Operation\":\"X\"}" + LinkClient::Frame("{\"Operation\": \"QUERY_STATUS\"}")));
    const std::optional<Json::Value> answer = m_client.Receive(10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["Operation"], "QUERY_STATUS");
    EXPECT_EQ(EndWith(SIGTERM), 0);
}

TEST_F(TillwardProgramTest, LaterConfigurationFilesOverrideEarlierOnes)
{
    // Three files name three different ports: the program's own file, this tuning file, and the
    // file given as an argument. Connecting on the last one shows that it wins.
    const int tuningPort = FreeLoopbackPort();
    const int commandLinePort = FreeLoopbackPort();
    m_dir.Write("root/conf/tillward/tuning-config.json",
                R"({ "Operations": { "ServePaymentPort": )" + std::to_string(tuningPort) + " } }");
    const std::string commandLine = m_dir.Write(
        "tillward-test.json", R"({ "Operations": { "ServePaymentPort": )" + std::to_string(commandLinePort) +
                                  R"( }, "Setup": { "StallNumber": 7 } })");

    ASSERT_TRUE(StartAndConnect({ commandLine }, commandLinePort));
    EXPECT_TRUE(LogHas("Listening for payment client on port " + std::to_string(commandLinePort)));
    // The log names the file a value came from, which shows that the stall number was taken from
    // the command line's file.
    EXPECT_TRUE(LogHas("Setup.StallNumber = 7 (" + commandLine + ")"));
    EXPECT_EQ(EndWith(SIGTERM), 0);
    // Looked up after the exit, so the last lines must have been written out before the program
    // ended.
    EXPECT_TRUE(LogHas(" tillward Stopping "));
}

}  // namespace
