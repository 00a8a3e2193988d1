/*
 * Drives the terminal manager's state machine step by step against a scripted terminal and checks
 * its answers, states, log lines and terminal calls. Requests enter through one queue and answers
 * leave through the other; the script decides what the terminal reports next, and two gates can
 * hold a sign-off or sign-on inside its thread. A payment needs a finished boot, so the tests of
 * running states call Boot first. Since the boot and sign threads are real, waiting for them means
 * stepping in a loop with a time limit, not counting steps.
 */
#include "tillward/device/QEVDeviceManager.h"

#include "tillward/TillwardConfig.h"
#include "tillward/device/ScriptedTerminal.h"
#include "utilities/configuration/Configuration.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;
using State = CQEVDeviceManager::TerminalState;
using namespace std::chrono_literals;

// Times of day are seconds since midnight, so noon is 43200.
constexpr int kNoon = 12 * 3600;
// 16200 seconds, inside the default sign-on window: setting the clock to it starts a sign cycle on
// a booted, idle manager.
constexpr int kHalfPastFour = 4 * 3600 + 30 * 60;

// The tip is kept apart from the requested amount: Sale("1300", 200) reaches the terminal as a
// purchase of 1500 when it is run.
std::unique_ptr<CPaymentInfo> Sale(const char* requested, int tip = 0)
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetTicketNumber("12");
    record->SetSubticketNumber("1");
    record->SetAmountRequested(requested);
    record->SetTipAmount(tip);
    return record;
}

// The device manager on a scripted terminal, stepped by the test in place of its worker; its one-shot boot
// and sign threads are real. The clock stands at noon, outside the default sign-on window.
class QEVDeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTillwardConfigDefaults();
        MakeDevice();
    }

    void TearDown() override
    {
        // A test may end with a thread still held at a gate. Both are opened before the manager is
        // destroyed, so that such a thread can finish.
        m_terminal->SignOffGate().Set(1);
        m_terminal->SignOnGate().Set(1);
        m_device.reset();
        DeleteConfiguration();
    }

    // Gives the test a new terminal and an unbooted manager. The queues, the log lines and the
    // configuration stay, so a test that calls this in a loop has to take its packets and put back
    // its settings itself.
    void MakeDevice()
    {
        // The old manager goes first, so that two of them are never attached to the same queues.
        m_device.reset();
        m_terminal = std::make_shared<ScriptedTerminal>();
        m_device = std::make_unique<CQEVDeviceManager>(m_terminal);
        m_device->SetTimeOfDaySource([this] { return m_timeOfDay.load(); });
        m_device->Init();
        m_device->SetInQueue(&m_toDevice);
        m_device->SetOutQueue(&m_fromDevice);
    }

    // Writes to the global configuration, so the value outlives MakeDevice and holds until
    // TearDown deletes the configuration.
    static void SetConfig(const char* group, const char* name, int value)
    {
        g_pConfiguration->SetInt(group, name, value, "test");
    }

    void Request(const char* resource, std::unique_ptr<CPaymentInfo> record = nullptr)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        if (record) {
            packet->SetPayload(Slot::First, std::move(record));
        }
        ASSERT_TRUE(m_toDevice.Push(packet));
    }

    // Looks at the condition before each step: one that already holds costs no step, and the
    // manager is not stepped past the point where it comes true. False after 10 s.
    bool StepUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            m_device->Step();
            // Gives the boot and sign threads time to move on between steps.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The next packet to the manager, stepping until one comes; null after 10 s.
    std::unique_ptr<CAppBusPacket> Answer()
    {
        std::unique_ptr<CAppBusPacket> answer;
        // The condition itself pops the packet and keeps it. Stepping ends as soon as one is
        // there, so the caller can check the state the manager had when it posted the packet.
        StepUntil([&] { return (answer = m_fromDevice.Pop()) != nullptr; });
        return answer;
    }

    // The record of the next answer, which must be the resource. The host's number for a sale, sent before its
    // answer, is passed over unless asked for.
    CPaymentInfo AnswerRecord(const char* resource)
    {
        std::unique_ptr<CAppBusPacket> answer = Answer();
        if (answer && answer->GetResource() == "/payment/sent" && std::string(resource) != "/payment/sent") {
            answer = Answer();
        }
        EXPECT_TRUE(answer);
        if (!answer) {
            return CPaymentInfo();
        }
        EXPECT_EQ(answer->GetResource(), resource);
        const CPaymentInfo* record = answer->GetPayload<CPaymentInfo>(Slot::First);
        EXPECT_TRUE(record) << resource;
        // A copy, since the packet and the record in it end with this call.
        return record ? *record : CPaymentInfo();
    }

    // Takes the manager to Run mode. The assertions leave only this helper, so after a failed boot
    // the test still goes on and fails further down.
    void Boot()
    {
        Request("/boot");
        std::unique_ptr<CAppBusPacket> answer = Answer();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->Matches("POST", "/boot"));
        ASSERT_TRUE(answer->GetSuccess());
        ASSERT_EQ(m_device->GetMode(), ComponentMode::Run);
        // Later checks of calls and counts then see nothing of the boot's own sign-on and ready
        // checks.
        m_terminal->ClearCalls();
    }

    // Asks the manager through its own echo, which is answered before the boot and during a sign
    // cycle too. Waiting for the answer steps the manager, so its state may move on.
    bool EchoSaysSignedOn()
    {
        Request("/echo", std::make_unique<CPaymentInfo>());
        const CPaymentInfo echo = AnswerRecord("/echo");
        EXPECT_EQ(echo.GetType(), "RESP");
        return echo.GetProcessorInfo()["CheckerSignOn"].asBool();
    }

    // Compares the whole line, level included. Lines are kept for the length of the test, so once
    // a line was found it is found at each later call, also in the next case of a loop.
    bool Logged(const std::string& line)
    {
        for (std::string& message : m_log.Messages()) {
            m_lines.push_back(std::move(message));
        }
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

    // Calls the terminal took after the given ones, in order.
    bool CalledInOrder(const std::vector<std::string>& expected)
    {
        const std::vector<std::string> calls = m_terminal->Calls();
        auto at = calls.begin();
        for (const std::string& call : expected) {
            // Searches on from the last match: other calls may lie between the expected ones, only
            // the order counts.
            at = std::find(at, calls.end(), call);
            if (at == calls.end()) {
                return false;
            }
        }
        return true;
    }

    testing_support::LogCapture m_log;
    std::vector<std::string> m_lines;
    // Declared before the manager and so destroyed after it, because it holds pointers to the
    // queues and its clock reads m_timeOfDay.
    CAppBusQueue m_toDevice, m_fromDevice;
    std::atomic<int> m_timeOfDay { kNoon };
    std::shared_ptr<ScriptedTerminal> m_terminal;
    std::unique_ptr<CQEVDeviceManager> m_device;
};

TEST_F(QEVDeviceManagerTest, BootsOnceTheTerminalIsReadyAndEchoesTheSignOn)
{
    SetConfig("Setup", "StallNumber", 7);
    // 0 would divide by zero in the warning check: it counts as a warning on every try.
    SetConfig("App", "SCATReadyWarningAttemptsInterval", 0);
    m_terminal->Script([](ScriptedTerminal& t) { t.ready = false; });

    // Before the boot a payment is not started or answered, only logged as unexpected.
    Request("/payment/begin", Sale("1300"));
    m_device->Step();
    EXPECT_TRUE(Logged("Error | Unexpected packet \"POST\", \"/payment/begin\" in mode IDLE"));
    EXPECT_FALSE(EchoSaysSignedOn());

    Request("/boot");
    // By the third check two have come back as not ready, which gives the two warnings expected
    // below.
    ASSERT_TRUE(StepUntil([&] { return m_terminal->CountOf("IsScatReady") >= 3; }));
    EXPECT_EQ(m_device->GetMode(), ComponentMode::Boot);
    // The boot request stays unanswered for as long as the terminal is not ready.
    EXPECT_FALSE(m_fromDevice.Pop());
    m_terminal->Script([](ScriptedTerminal& t) { t.ready = true; });

    std::unique_ptr<CAppBusPacket> answer = Answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Matches("POST", "/boot"));
    EXPECT_EQ(answer->GetType(), "RESP");
    EXPECT_TRUE(answer->GetSuccess());
    EXPECT_EQ(m_device->GetMode(), ComponentMode::Run);
    EXPECT_EQ(m_device->GetState(), State::Idle);
    // The sign-on gets the stall number set above; with the default setting the other tests see
    // "SignOn -1".
    EXPECT_TRUE(CalledInOrder({ "LoadDll", "SignOn 7", "IsScatReady" }));
    EXPECT_TRUE(Logged("Warning | SCAT still not ready, tried 1 times so far"));
    EXPECT_TRUE(Logged("Warning | SCAT still not ready, tried 2 times so far"));
    EXPECT_TRUE(Logged("Info | *** Boot Complete."));
    EXPECT_TRUE(EchoSaysSignedOn());
}

TEST_F(QEVDeviceManagerTest, BootFailsWithoutLibraryOrReadyTerminal)
{
    struct Case {
        bool loadable;
        bool ready;
        int signOnTimeout;
        const char* reason;
    };
    // Each case leaves one cause of failure: the first has a ready terminal but no library, the
    // second a library but a terminal that never gets ready. A limit of 0 seconds runs out at
    // once, so the second case needs no real wait.
    const Case cases[] = {
        { false, true, 900, "Error | *** Failed to load Quindel" },
        { true, false, 0, "Error | (Boot) Checker sign-on operation timed out." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        MakeDevice();
        SetConfig("Operations", "CheckerSignOnTimeoutSeconds", c.signOnTimeout);
        m_terminal->Script([&](ScriptedTerminal& t) {
            t.loadable = c.loadable;
            t.ready = c.ready;
        });
        Request("/boot");
        std::unique_ptr<CAppBusPacket> answer = Answer();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->Matches("POST", "/boot"));
        EXPECT_FALSE(answer->GetSuccess());
        EXPECT_EQ(m_device->GetMode(), ComponentMode::Idle);
        EXPECT_TRUE(Logged(c.reason));
        EXPECT_TRUE(Logged("Error | *** Boot FAILED."));
        EXPECT_FALSE(EchoSaysSignedOn());
        // The boot has to end at the failed load, before it calls the library for a sign-on.
        if (!c.loadable) {
            EXPECT_EQ(m_terminal->CountOf("SignOn -1"), 0);
        }
    }
}

TEST_F(QEVDeviceManagerTest, AutomaticSaleRunsFromSwipeToResolution)
{
    Boot();
    // Status 0 holds the sale at each wait, first for the card and then for the host; setting it
    // to 1 later lets the sale go on. That way every state can be checked on its own.
    m_terminal->Script([](ScriptedTerminal& t) {
        t.scatStatus = 0;
        t.hostStatus = 0;
        t.approved = 1500;
    });
    Request("/payment/begin", Sale("1300"));
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::PaymentWaitForSwipe; }));
    EXPECT_TRUE(CalledInOrder({ "IsScatReady", "BeginOrder", "SetTicketNumber 12", "SetPurchaseAmount 1300",
                                "SetTenderDefault", "SetTransactionPurchase" }));
    // A step without a card changes nothing and posts nothing.
    m_device->Step();
    EXPECT_FALSE(m_fromDevice.Pop());

    m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 1; });
    const CPaymentInfo swipe = AnswerRecord("/swipe/good");
    EXPECT_EQ(m_device->GetState(), State::PaymentWaitForRun);
    EXPECT_EQ(swipe.GetTicketNumber(), "12");
    EXPECT_EQ(swipe.GetCardNumber(), "411111******1111");
    EXPECT_EQ(swipe.GetCardType(), "VI");
    EXPECT_EQ(swipe.GetCustomerName(), "TEST/VALKO");
    EXPECT_EQ(swipe.GetExpYear(), "28");
    EXPECT_EQ(swipe.GetExpMonth(), "12");

    // The stall runs the sale with the tip added.
    m_terminal->ClearCalls();
    // A list rather than a single value, so that a second call of the listener would show as well.
    std::vector<std::string> told;
    m_device->SetSaleSentListener([&](const std::string& number) { told.push_back(number); });
    Request("/payment/runauto", Sale("1300", 200));
    // This one step sets the new amount, sends the sale, tells the listener, posts the number and
    // goes on to wait for the host.
    m_device->Step();
    EXPECT_EQ(m_device->GetState(), State::PaymentWaitForResolution);
    EXPECT_TRUE(CalledInOrder({ "SetPurchaseAmount 1500", "SetAmountChangeAllowed 1", "SendTransaction",
                                "GetSequenceNumber", "GetTransactionTimeout" }));
    // The host's number for the sale, before its answer: a stop from now on can still reverse the sale.
    std::unique_ptr<CAppBusPacket> sent = m_fromDevice.Pop();
    ASSERT_TRUE(sent && sent->Matches("POST", "/payment/sent"));
    ASSERT_TRUE(sent->GetPayload<CPaymentInfo>(Slot::First));
    const std::string sentNumber = sent->GetPayload<CPaymentInfo>(Slot::First)->GetSequenceNumber();
    EXPECT_EQ(told, std::vector<std::string> { sentNumber });
    m_device->Step();
    EXPECT_FALSE(m_fromDevice.Pop());

    m_terminal->Script([](ScriptedTerminal& t) { t.hostStatus = 1; });
    const CPaymentInfo result = AnswerRecord("/payment/resolution");
    EXPECT_EQ(result.GetTicketNumber(), "12");
    EXPECT_EQ(result.GetTipAmount(), 200);
    EXPECT_EQ(sentNumber, result.GetSequenceNumber());
    EXPECT_EQ(result.GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(result.GetResponseCode(), "AA");
    EXPECT_EQ(result.GetAmountAuthorizedText(), "1500");
    EXPECT_EQ(result.GetAuthNumber(), "A12345");
    EXPECT_EQ(result.GetSequenceNumber(), "000042");
    // No balance came with this card: the text is then "0", and only the supported flag tells that
    // apart from an empty card.
    EXPECT_EQ(result.GetBalanceText(), "0");
    EXPECT_FALSE(result.GetBalanceSupported());
    EXPECT_EQ(result.GetCustomerReceipt(), "SALE^");
    EXPECT_EQ(result.GetStoreReceipt(), "SALE MERCHANT^");
    EXPECT_EQ(m_device->GetState(), State::Idle);
    // After the host's answer the transaction is completed, the order ended and the terminal
    // reset, which makes it ready for the next sale.
    EXPECT_TRUE(CalledInOrder({ "GetHostStatus", "TransactionComplete", "EndOrder", "Reset" }));
}

TEST_F(QEVDeviceManagerTest, SaleResultComparesTheApprovedAmountWithRequestAndTip)
{
    struct Case {
        const char* responseCode;
        int approved;
        const char* state;
    };
    // Request and tip make 1300 + 200 = 1500. With an approval code, 1500 is a full authorization,
    // 1000 a partial one, and 1600, more than was asked for, an error. The code is judged first:
    // "DN" or no code declines the sale even at a matching 1500.
    const Case cases[] = {
        { "AA", 1500, "FULL_AUTH" },
        { "AP", 1000, "PARTIAL_AUTH" },
        { "AA", 1600, "ERROR" },
        { "DN", 1500, "DECLINE" },
        { "", 1500, "DECLINE" },
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.responseCode) + " " + std::to_string(c.approved));
        m_terminal->Script([&](ScriptedTerminal& t) {
            t.responseCode = c.responseCode;
            t.approved = c.approved;
        });
        Request("/payment/begin", Sale("1300"));
        // Waits until the card is read, so that the run request finds the sale ready for it.
        AnswerRecord("/swipe/good");
        Request("/payment/runauto", Sale("1300", 200));
        const CPaymentInfo result = AnswerRecord("/payment/resolution");
        EXPECT_EQ(result.GetTransactionState(), c.state);
        // The terminal's amount is passed on unchanged, for declines and errors too; the state
        // alone tells whether it counts.
        EXPECT_EQ(result.GetAmountAuthorized(), c.approved);
        EXPECT_EQ(m_device->GetState(), State::Idle);
    }
}

TEST_F(QEVDeviceManagerTest, SwipeProblemsPrepareTheSaleAgain)
{
    struct Case {
        int status;
        int valid;
        const char* answer;
        const char* line;
    };
    // Status 1 with valid 0 is a card that could not be used, and status 3 a cancelled read: both
    // are answered as a bad swipe. Status 9 is a terminal error, which is only logged here, so no
    // answer is expected.
    const Case cases[] = {
        { 1, 0, "/swipe/bad", "Info | (WaitForSwipe) Bad swipe." },
        { 3, 1, "/swipe/bad", "Info | (WaitForSwipe) SCAT Cancel. Bad swipe." },
        { 9, 1, nullptr, "Error | SCAT Error (9)" },
    };
    Boot();
    m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 0; });
    Request("/payment/begin", Sale("1300"));
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::PaymentWaitForSwipe; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_terminal->ClearCalls();
        m_terminal->Script([&](ScriptedTerminal& t) {
            t.scatStatus = c.status;
            t.valid = c.valid;
        });
        m_device->Step();
        std::unique_ptr<CAppBusPacket> answer = m_fromDevice.Pop();
        // Both have to be there or both missing: the error case must not post anything.
        ASSERT_EQ(answer != nullptr, c.answer != nullptr);
        if (answer) {
            EXPECT_EQ(answer->GetResource(), c.answer);
            ASSERT_TRUE(answer->GetPayload<CPaymentInfo>(Slot::First));
            EXPECT_EQ(answer->GetPayload<CPaymentInfo>(Slot::First)->GetTicketNumber(), "12");
        }
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(m_device->GetState(), State::PaymentScatInit);
        m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 0; });
        // The step after a problem resets the terminal and starts the order again with the same
        // 1300; no new request is needed for it.
        m_device->Step();
        EXPECT_TRUE(CalledInOrder({ "Reset", "BeginOrder", "SetPurchaseAmount 1300" }));
        EXPECT_EQ(m_device->GetState(), State::PaymentWaitForSwipe);
    }
    // Ending the payment is not answered either; the manager just goes back to idle.
    Request("/payment/end");
    m_device->Step();
    EXPECT_EQ(m_device->GetState(), State::Idle);
    EXPECT_TRUE(Logged("Info | (PaymentWaitForSwipe) End payment."));
}

// A terminal that fails at every wait for a card is not set up again without end: after its tries the manager is
// told the payment cannot go on, and the terminal is left idle. A card read between failures starts the count anew.
TEST_F(QEVDeviceManagerTest, ATerminalThatKeepsFailingGivesThePaymentUpAfterItsTries)
{
    Boot();
    const auto errors = [&] {
        // Called only to move the new messages into m_lines before they are counted.
        Logged("");
        return std::count(m_lines.begin(), m_lines.end(), "Error | SCAT Error (9)");
    };
    // Causes exactly one failure per round: status 0 lets the manager get as far as waiting for a
    // card, and then a single step meets status 9.
    const auto failAtEveryWait = [&](int times) {
        for (int i = 0; i < times; ++i) {
            m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 0; });
            ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::PaymentWaitForSwipe; }));
            m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 9; });
            m_device->Step();
        }
    };
    // Four failures, a card the customer takes back, four more: the payment still waits for a card.
    Request("/payment/begin", Sale("404"));
    // The assertion inside the lambda leaves only the lambda; this wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(failAtEveryWait(4));
    m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 3; });
    m_device->Step();
    EXPECT_EQ(AnswerRecord("/swipe/bad").GetTicketNumber(), "12");
    ASSERT_NO_FATAL_FAILURE(failAtEveryWait(4));
    // Eight errors in all, but never more than four in a row, since the cancelled card between
    // them set the count back.
    EXPECT_EQ(errors(), 8);
    EXPECT_FALSE(m_fromDevice.Pop());
    EXPECT_EQ(m_device->GetState(), State::PaymentScatInit);

    // The fifth in a row gives the payment up, once.
    ASSERT_NO_FATAL_FAILURE(failAtEveryWait(1));
    const CPaymentInfo failure = AnswerRecord("/error");
    EXPECT_EQ(failure.GetOperation(), "ERROR");
    EXPECT_EQ(failure.GetErrorCode(), "FAILURE");
    EXPECT_EQ(failure.GetTicketNumber(), "12");
    EXPECT_EQ(failure.GetAmountRequested(), "404");
    EXPECT_TRUE(Logged("Error | (WaitForSwipe) 5 terminal errors in a row; the payment is given up."));
    EXPECT_EQ(m_device->GetState(), State::Idle);
    // The terminal still reports status 9. Idle steps must neither log it again nor post a second
    // "/error".
    for (int step = 0; step < 20; ++step) {
        m_device->Step();
    }
    // 4 + 4 + 1: the steps above added none.
    EXPECT_EQ(errors(), 9);
    EXPECT_FALSE(m_fromDevice.Pop());
    EXPECT_EQ(m_device->GetState(), State::Idle);

    // The next payment gets its own tries.
    Request("/payment/begin", Sale("404"));
    ASSERT_NO_FATAL_FAILURE(failAtEveryWait(4));
    EXPECT_FALSE(m_fromDevice.Pop());
    ASSERT_NO_FATAL_FAILURE(failAtEveryWait(1));
    EXPECT_EQ(AnswerRecord("/error").GetOperation(), "ERROR");
    // The nine from before and five of this payment, so its count started from zero.
    EXPECT_EQ(errors(), 14);
}

TEST_F(QEVDeviceManagerTest, CardReadsReportEachCardWithTheEnginesFields)
{
    struct Case {
        const char* track1;
        const char* expiration;
        const char* name;
        const char* year;
        const char* month;
    };
    // The expiration has the year first: "2907" gives year 29 and month 07. In the second case the
    // name has no closing "^" and the expiration is one character short, so name, year and month
    // all stay empty, but the card is still reported.
    const Case cases[] = {
        { "%B601100******0004^DOE/JANE^2907?", "2907", "DOE/JANE", "29", "07" },
        { "%B601100******0004^DOE/JANE", "290", "", "", "" },
        { "", "", "", "", "" },
    };
    Boot();
    // One request is enough for all the cards: the manager goes on reading until "/cardread/end".
    Request("/cardread/begin", std::make_unique<CPaymentInfo>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track1);
        m_terminal->Script([&](ScriptedTerminal& t) {
            t.track1 = c.track1;
            t.expiration = c.expiration;
        });
        const CPaymentInfo card = AnswerRecord("/swipe/good");
        EXPECT_EQ(card.GetCustomerName(), c.name);
        EXPECT_EQ(card.GetExpYear(), c.year);
        EXPECT_EQ(card.GetExpMonth(), c.month);
        // The number is the engine's own field and not taken from track 1, which starts with
        // 601100 here.
        EXPECT_EQ(card.GetCardNumber(), "411111******1111");
        if (*c.name == '\0') {
            EXPECT_TRUE(Logged("Error | Could not extract card holder name from track 1 data."));
        }
        // Ready for the next card.
        EXPECT_EQ(m_device->GetState(), State::CardReadScatInit);
    }
    m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 3; });
    AnswerRecord("/swipe/bad");
    m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 9; });
    // An error during card reading is logged without an answer, so the log line is what shows that
    // it was handled.
    ASSERT_TRUE(StepUntil([&] { return Logged("Error | (CardReadWaitForSwipe) SCAT error (9)."); }));
    EXPECT_FALSE(m_fromDevice.Pop());

    Request("/cardread/end");
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::Idle; }));
}

TEST_F(QEVDeviceManagerTest, ManualSaleReportsTheTypedNumberMasked)
{
    struct Case {
        const char* typed;
        const char* shown;
        bool warned;
    };
    // The case without a warning has to come first: Logged also finds lines of earlier cases, so
    // after the short number the warning would be found for good.
    const Case cases[] = {
        { "6000123412341234", "600012******1234", false },
        { "6000123412", "**********", true },
    };
    Boot();
    m_terminal->Script([](ScriptedTerminal& t) {
        // No card is ever read here: the run request alone takes the sale out of its wait for a
        // swipe.
        t.scatStatus = 0;
        t.approved = 1300;
        t.cardType = "GC";
        t.balanceAvailable = true;
        t.balance = 3700;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_terminal->ClearCalls();
        Request("/payment/begin", Sale("1300"));
        auto run = Sale("1300");
        run->SetCardNumber(c.typed);
        Request("/payment/runmanual", std::move(run));
        const CPaymentInfo result = AnswerRecord("/payment/resolution");
        EXPECT_TRUE(CalledInOrder({ "SetTenderGift", "SetManualEntry", std::string("SetCardNumber ") + c.typed,
                                    "SetAmountChangeAllowed 1", "SendTransaction" }));
        EXPECT_EQ(result.GetCardNumber(), c.shown);
        // There is no tip, so the approved 1300 equals the request and the sale is fully
        // authorized.
        EXPECT_EQ(result.GetTransactionState(), "FULL_AUTH");
        EXPECT_EQ(result.GetBalanceText(), "3700");
        EXPECT_TRUE(result.GetBalanceSupported());
        EXPECT_EQ(Logged("Warning | Unable to mask card number with only 10 characters"), c.warned);
    }
}

TEST_F(QEVDeviceManagerTest, VoidSucceedsOnlyWithAnApprovalCode)
{
    struct Case {
        const char* responseCode;
        const char* state;
    };
    // Both cases get the same amount back, so the response code alone decides between success and
    // decline.
    const Case cases[] = { { "AA", "SUCCESS" }, { "ND", "DECLINE" } };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.responseCode);
        m_terminal->Script([&](ScriptedTerminal& t) {
            t.responseCode = c.responseCode;
            t.approved = 1500;
            // Differs from the number of the sale on purpose: the result has to carry "000042",
            // the sale that was voided, and not the number the terminal reports now.
            t.sequence = "000043";
        });
        auto original = std::make_unique<CPaymentInfo>();
        original->SetSequenceNumber("000042");
        Request("/void/begin", original->Clone());
        m_device->Step();
        EXPECT_EQ(m_device->GetState(), State::VoidWaitForRun);
        m_terminal->ClearCalls();
        Request("/void/run", std::move(original));
        const CPaymentInfo result = AnswerRecord("/void/resolution");
        EXPECT_TRUE(CalledInOrder({ "SetTransactionVoid 000042", "SendTransaction", "GetHostStatus",
                                    "TransactionComplete", "Reset" }));
        // Unlike a sale, a void ends no order; it goes from the completed transaction straight to
        // the reset.
        EXPECT_EQ(m_terminal->CountOf("EndOrder"), 0);
        EXPECT_EQ(result.GetTransactionState(), c.state);
        // Filled in for the declined void too, so the state has to be read before the amount.
        EXPECT_EQ(result.GetAmountVoidedText(), "1500");
        EXPECT_EQ(result.GetSequenceNumber(), "000042");
        EXPECT_EQ(result.GetAuthNumber(), "A12345");
        EXPECT_EQ(m_device->GetState(), State::Idle);
    }
}

TEST_F(QEVDeviceManagerTest, HostThatNeverAnswersEndsTheSaleUnansweredAndTheVoidAsError)
{
    Boot();
    m_terminal->Script([](ScriptedTerminal& t) {
        t.hostStatus = 0;
        // The shortest limit the engine can give: 0 would mean none.
        t.transactionTimeout = 1;
    });
    Request("/payment/begin", Sale("1300"));
    AnswerRecord("/swipe/good");
    Request("/payment/runauto", Sale("1300"));
    // The host may still have charged the card: not a result, the manager voids it.
    const CPaymentInfo sale = AnswerRecord("/payment/timeout");
    EXPECT_EQ(sale.GetTransactionState(), "ERROR");
    EXPECT_EQ(sale.GetAmountAuthorizedText(), "0");
    // With the ticket still open at the host, this number is what a void of the sale has to name,
    // as the one below does.
    EXPECT_EQ(sale.GetSequenceNumber(), "000042");
    EXPECT_EQ(sale.GetCustomerReceipt(), "SALE^");
    EXPECT_TRUE(Logged("Error | (PaymentWaitForResolution) Transaction timeout."));
    // Without an answer from the host there is nothing to complete, so this call is left out.
    EXPECT_EQ(m_terminal->CountOf("TransactionComplete"), 0);

    auto original = std::make_unique<CPaymentInfo>();
    original->SetSequenceNumber("000042");
    Request("/void/begin", original->Clone());
    Request("/void/run", std::move(original));
    // A void without an answer has no packet of its own, unlike the sale: it comes as the usual
    // resolution, with state "ERROR" and amount 0. The script above still holds, so the same limit
    // of one second applies.
    const CPaymentInfo voided = AnswerRecord("/void/resolution");
    EXPECT_EQ(voided.GetTransactionState(), "ERROR");
    EXPECT_EQ(voided.GetAmountVoidedText(), "0");
    EXPECT_TRUE(Logged("Error | (VoidWaitForResolution) Transaction timeout."));
    EXPECT_EQ(m_device->GetState(), State::Idle);
}

TEST_F(QEVDeviceManagerTest, UnexpectedRequestsAreLoggedAndChangeNothing)
{
    Boot();
    Request("/payment/runauto", Sale("1300"));
    Request("/status", Sale("1300"));
    m_device->Step();
    EXPECT_TRUE(Logged("Error | (Idle) Unexpected packet \"POST\", \"/payment/runauto\"."));
    EXPECT_EQ(m_device->GetState(), State::Idle);

    m_terminal->Script([](ScriptedTerminal& t) { t.scatStatus = 0; });
    Request("/payment/begin", Sale("1300"));
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::PaymentWaitForSwipe; }));
    Request("/cardread/end");
    Request("/void/run", Sale("1300"));
    // Both requests are taken in this one step, and each gets its own log line.
    m_device->Step();
    EXPECT_TRUE(Logged("Error | (PaymentWaitForSwipe) Unexpected packet \"POST\", \"/cardread/end\"."));
    EXPECT_TRUE(Logged("Error | (PaymentWaitForSwipe) Unexpected packet \"POST\", \"/void/run\"."));
    EXPECT_EQ(m_device->GetState(), State::PaymentWaitForSwipe);
    // Nothing was popped before this, so it covers the whole test since the boot: no stray request
    // was answered.
    EXPECT_FALSE(m_fromDevice.Pop());
}

TEST_F(QEVDeviceManagerTest, CardOnAnIdleTerminalIsDiscarded)
{
    struct Case {
        int status;
        bool discarded;
    };
    // A card that was read or taken back has to be cleared, or the next payment would find it.
    // With nothing there (0) or an error (9) the idle manager leaves the terminal alone.
    const Case cases[] = { { 1, true }, { 3, true }, { 0, false }, { 9, false } };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The count below is then that of this single step.
        m_terminal->ClearCalls();
        m_terminal->Script([&](ScriptedTerminal& t) { t.scatStatus = c.status; });
        m_device->Step();
        EXPECT_EQ(m_terminal->CountOf("Reset"), c.discarded ? 1 : 0);
        EXPECT_FALSE(m_fromDevice.Pop());
    }
    EXPECT_TRUE(Logged("Info | Resetting EPS on out-of-band swipe"));
}

TEST(SignOnWindowTest, CoversItsRangeAndCrossesMidnight)
{
    struct Case {
        const char* range;
        int hour;
        int minute;
        bool inside;
    };
    // The start belongs to the window and the end does not. An end before the start crosses
    // midnight, so 22 to 2 covers 23:00 and 1:00 but not 3:00. Equal ends cover the whole day.
    // Parts left out count as zero: "4-5" is 04:00:00 to 05:00:00. Hours past 23 wrap around: 28 -
    // 24 = 4 and 29 - 24 = 5.
    const Case cases[] = {
        { "04:00:00-05:00:00", 4, 30, true },
        { "04:00:00-05:00:00", 4, 0, true },
        { "04:00:00-05:00:00", 5, 0, false },
        { "04:00:00-05:00:00", 3, 59, false },
        { "22:00:00-02:00:00", 23, 0, true },
        { "22:00:00-02:00:00", 1, 0, true },
        { "22:00:00-02:00:00", 3, 0, false },
        { "05:00:00-05:00:00", 17, 0, true },
        { "4-5", 4, 30, true },
        { "04:30-05", 4, 29, false },
        { "28:00:00-29:00:00", 4, 30, true },
    };
    for (const Case& c : cases) {
        // The time is passed as seconds since midnight: 4:30 becomes 4 * 3600 + 30 * 60 = 16200.
        EXPECT_EQ(CQEVDeviceManager::InSignOnWindow(c.range, c.hour * 3600 + c.minute * 60), c.inside)
            << c.range << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(QEVDeviceManagerTest, SignsOffAndOnOncePerWindow)
{
    Boot();
    m_timeOfDay = kHalfPastFour;
    m_device->Step();
    EXPECT_EQ(m_device->GetState(), State::CheckerSignOff);
    EXPECT_TRUE(Logged("Info | (Idle) Start checker the sign off and sign on process."));
    // The sign-off and the sign-on each run on a thread, so the number of steps they take is not
    // fixed.
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::Idle; }));
    EXPECT_TRUE(CalledInOrder({ "SignOff", "SignOn -1" }));
    EXPECT_TRUE(Logged("Info | (CheckerSignOff) Checker sign-off complete."));
    EXPECT_TRUE(Logged("Info | (CheckerSignOn) Checker sign-on complete."));
    EXPECT_TRUE(EchoSaysSignedOn());

    // Done for this window: no second cycle until the window has been left and entered again.
    for (int i = 0; i < 3; ++i) {
        m_device->Step();
    }
    EXPECT_EQ(m_device->GetState(), State::Idle);
    // The end of the window is already outside it. The step that follows is needed: the manager
    // only notices that the window was left if it is stepped at such a time.
    m_timeOfDay = 5 * 3600;
    m_device->Step();
    EXPECT_EQ(m_device->GetState(), State::Idle);
    // Back inside the window, as on the next day, so a new cycle is due.
    m_timeOfDay = 4 * 3600 + 10 * 60;
    m_device->Step();
    EXPECT_EQ(m_device->GetState(), State::CheckerSignOff);
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::Idle; }));
    // One sign-off for each cycle, counted since the boot.
    EXPECT_EQ(m_terminal->CountOf("SignOff"), 2);
}

TEST_F(QEVDeviceManagerTest, RequestsDuringTheSignCycleAreRefused)
{
    Boot();
    // With this gate closed the sign-on cannot finish, which holds the cycle in CheckerSignOn
    // while the requests come in.
    m_terminal->SignOnGate().Reset();
    m_timeOfDay = kHalfPastFour;
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::CheckerSignOn; }));
    EXPECT_FALSE(EchoSaysSignedOn());

    Request("/payment/begin", Sale("1300"));
    // The begin request is answered, so that the caller does not wait for a swipe; the end request
    // further down is only logged.
    const CPaymentInfo refusal = AnswerRecord("/error");
    EXPECT_EQ(refusal.GetOperation(), "ERROR");
    EXPECT_EQ(refusal.GetErrorCode(), "FAILURE");
    EXPECT_EQ(refusal.GetErrorMessage(), "CHECKER SIGN ON");
    EXPECT_TRUE(Logged("Info | (CheckerSignOn) Payment begin."));
    Request("/payment/end");
    m_device->Step();
    EXPECT_TRUE(Logged("Info | (CheckerSignOn) End payment."));
    EXPECT_EQ(m_device->GetState(), State::CheckerSignOn);
    EXPECT_FALSE(m_fromDevice.Pop());

    // The cycle was not disturbed by the requests: it finishes as soon as the sign-on returns.
    m_terminal->SignOnGate().Set(1);
    ASSERT_TRUE(StepUntil([&] { return m_device->GetState() == State::Idle; }));
    EXPECT_TRUE(EchoSaysSignedOn());
}

TEST_F(QEVDeviceManagerTest, SignCycleOverItsTimeLimitEndsTheComponent)
{
    struct Case {
        const char* timeoutKey;
        bool holdSignOff;
        const char* line;
    };
    const Case cases[] = {
        { "CheckerSignOffTimeoutSeconds", true, "Error | (CheckerSignOff) Checker Sign-Off operation timed out." },
        { "CheckerSignOnTimeoutSeconds", false, "Error | (CheckerSignOn) Checker Sign-On operation timed out." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MakeDevice();
        m_timeOfDay = kNoon;
        Boot();
        // Set only after the boot, because the boot's own sign-on works under the same sign-on
        // limit and would fail at 0.
        SetConfig("Operations", c.timeoutKey, 0);
        (c.holdSignOff ? m_terminal->SignOffGate() : m_terminal->SignOnGate()).Reset();
        m_timeOfDay = kHalfPastFour;
        // Answer steps the manager through the cycle until the held operation runs over its limit
        // of 0 seconds. In the second case the sign-off still has its normal limit and passes
        // first.
        std::unique_ptr<CAppBusPacket> answer = Answer();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->Matches("POST", "/signon/timeout"));
        EXPECT_FALSE(answer->GetSuccess());
        EXPECT_TRUE(Logged(c.line));
        // The manager has left Run mode, so it would need a new boot before the next sale.
        EXPECT_EQ(m_device->GetMode(), ComponentMode::Idle);
        EXPECT_EQ(m_device->GetState(), State::Idle);
        // Lets the held thread finish before the next case destroys this manager.
        m_terminal->SignOffGate().Set(1);
        m_terminal->SignOnGate().Set(1);
        // The configuration is shared by the cases, and the next one has to boot and pass its
        // other operation under a normal limit.
        SetConfig("Operations", c.timeoutKey, 900);
    }
}

TEST_F(QEVDeviceManagerTest, WaitForStopCoversTheOneShotThreads)
{
    // Waiting for the terminal ends with the program.
    m_terminal->Script([](ScriptedTerminal& t) { t.ready = false; });
    Request("/boot");
    // One check is enough to know that the boot thread has reached its wait for the terminal.
    ASSERT_TRUE(StepUntil([&] { return m_terminal->CountOf("IsScatReady") >= 1; }));
    m_device->Stop();
    EXPECT_TRUE(m_device->WaitForStop());

    // A sign-on blocks inside the library: the component reports it still running.
    MakeDevice();
    m_terminal->SignOnGate().Reset();
    Request("/boot");
    // The call is on record, so the thread is in the sign-on when the stop comes; stopping any
    // earlier could end the boot before it.
    ASSERT_TRUE(StepUntil([&] { return m_terminal->CountOf("SignOn -1") == 1; }));
    m_device->Stop();
    EXPECT_FALSE(m_device->WaitForStop());
    m_terminal->SignOnGate().Set(1);
    // Waiting may be repeated after a false: once the sign-on has returned, the same call reports
    // that everything has ended.
    EXPECT_TRUE(m_device->WaitForStop());
}

}  // namespace
