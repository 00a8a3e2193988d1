// Card payments through the real programs: the stall's payment driver, the payment processor it starts with
// its interface library and the simulated engine, and the store simulator playing the point of sale.

#include "stall/modules/RetailProgramFixture.h"
#include "support/LoopbackPort.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using retail_program_test::RetailProgramTest;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProcessesOf;

constexpr const char* kActive = "Info | (Retail) Processor is idle. Payment now active.";
constexpr const char* kResolvedWithPos = "Info | (Retail) Payment resolved with POS.";

// A store ticket with one amount due, ready for payment.
std::string Ticket(const std::string& id, const std::string& due)
{
    return R"({"Id":")" + id + R"(","State":"TOTALED","AmountDue":")" + due + R"(","Total":")" + due +
           R"(","Tax":"0.00"})";
}

class PaymentProgramTest : public RetailProgramTest {
protected:
    void SetUp() override
    {
        RetailProgramTest::SetUp();
        // Copies, not links: the stall kills every processor of that exact file, and other tests run theirs.
        const std::filesystem::path built = testing_support::BuildFolder() + "/tillward";
        std::filesystem::copy_file(built / "tillward", Prog() / "tillward");
        std::filesystem::copy_file(built / "QEV_POS.so", Prog() / "QEV_POS.so");
        std::filesystem::copy(built / "Quindel", Prog() / "Quindel", std::filesystem::copy_options::recursive);
        m_port = testing_support::FreeLoopbackPort();
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                         R"(" }, "Operations": { "ServePaymentPort": )" +
                                                         std::to_string(m_port) + R"(, "SignOnTimeRange": ")" +
                                                         testing_support::SignOnWindowAwayFromNow() + R"(" } })");
    }

    void TearDown() override
    {
        // A failed test must not leave its processor behind.
        m_run.Close(SIGKILL);
        KillProcessor();
    }

    std::filesystem::path Prog() const { return m_dir.Path() / "prog"; }

    void KillProcessor()
    {
        for (const pid_t pid : ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    // What the simulated terminal does ("key = value" lines).
    void Engine(const std::string& control) { m_dir.Write("prog/Quindel/sim-control.txt", control); }

    // The stall (again) with its processor, online with the store, its ticket cache answered.
    bool StartStall(const StoreSimulator& store)
    {
        // Short store time-outs keep the resends and the claims that get no answer quick.
        return Start(store.Port(), R"("Payment": { "ConnectPaymentProcessorPort": )" + std::to_string(m_port) +
                                       R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1,
                                       "PaymentResolutionResendTimeoutSeconds": 1, "TicketClaimTimeoutSeconds": 2 },)");
    }

    // Answers the stall's `count`th ticket cache request (one per login).
    void AnswerTicketCache(StoreSimulator& store, size_t count = 1)
    {
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = SentOnRetail(store);
                return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const Json::Value& m) {
                           return m["Resource"] == "/retail/TicketCache";
                       })) >= count;
            },
            "a ticket cache request", std::chrono::seconds(30)));
        store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
    }

    // The payment driver's lines, "Level | message", in order.
    std::vector<std::string> DriverLines() const { return LinesOf("PaymentDriver.cpp"); }

    // How many driver lines hold the text.
    int DriverCount(const std::string& text) const
    {
        const std::vector<std::string> lines = DriverLines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    bool WaitForDriver(const std::string& line, int count = 1)
    {
        const bool seen = m_run.WaitUntil([&] { return DriverCount(line) >= count; }, line, std::chrono::seconds(60));
        if (!seen) {
            ADD_FAILURE() << InOrder({ "(none)" }).message();
        }
        return seen;
    }

    // Each text of `expected` stands in a driver line, in that order.
    ::testing::AssertionResult InOrder(const std::vector<std::string>& expected) const
    {
        const std::vector<std::string> lines = DriverLines();
        auto at = lines.begin();
        for (const std::string& prefix : expected) {
            at = std::find_if(at, lines.end(),
                              [&](const std::string& line) { return line.find(prefix) != std::string::npos; });
            if (at == lines.end()) {
                std::string all;
                for (const std::string& line : lines) {
                    all += line + "\n";
                }
                return ::testing::AssertionFailure() << "missing, in order: " << prefix << "\n" << all;
            }
            ++at;
        }
        return ::testing::AssertionSuccess();
    }

    std::string PaymentFile() const { return Root() + "/data/stall/payment/paymentresolution.json"; }

    // The stall online with its processor and payments active.
    void StartActive(StoreSimulator& store)
    {
        ASSERT_TRUE(StartStall(store));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForDriver(kActive));
    }

    // The amounts of the store's first bookings of payments, in order.
    static std::vector<int> BookedAmounts(const StoreSimulator& store)
    {
        std::vector<int> amounts;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["kind"] == "payment" && !record["repeat"].asBool()) {
                amounts.push_back(record["amount"].asInt());
            }
        }
        return amounts;
    }

    // The charges the store booked (repeats and results without a charge left out), by EPS number.
    static std::map<std::string, int> Booked(const StoreSimulator& store)
    {
        std::map<std::string, int> booked;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["kind"] == "payment" && record["booked"].asBool() && record["amount"].asInt() > 0) {
                booked[record["eps"].asString()] += record["amount"].asInt();
            }
        }
        return booked;
    }

    // The store's answers to void resolutions, all or those given as `answer`.
    static std::vector<Json::Value> VoidAcks(const StoreSimulator& store, const std::string& answer)
    {
        std::vector<Json::Value> acks;
        for (const Json::Value& record : store.Events("pos-ack")) {
            if (record["kind"] == "void" && (answer.empty() || record["answer"] == answer)) {
                acks.push_back(record);
            }
        }
        return acks;
    }

    int m_port = 0;
};

// A sale from the store's ticket to its booking.
struct SaleCase {
    const char* name;
    const char* engine;              // the terminal's control lines at the start
    const char* store;               // a command planned before the ticket comes, or ""
    const char* due;                 // the ticket's amount due
    const char* release;             // when the driver says this, the terminal goes back to normal ("": never)...
    const char* tip;                 // ...or, when this is not "", the phone app proposes this tip, paid by gift card
    const char* again;               // when the driver says this, the store sends the ticket again with what it booked
    std::vector<const char*> lines;  // texts of driver lines, in order, up to the first result acknowledged
    std::vector<int> booked;         // the store's first payment bookings, in order
    const char* dueAfter;            // what the ticket then shows due ("": not checked)
};

class PaymentSaleTest : public PaymentProgramTest, public ::testing::WithParamInterface<SaleCase> {};

TEST_P(PaymentSaleTest, GivesItsLinesAndExactBookingsAndDropsTheResolutionFileOnAcknowledgement)
{
    const SaleCase& sale = GetParam();
    Engine(sale.engine);
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    if (*sale.store) {
        store.Command(sale.store);
    }
    store.Command("pos-ticket " + Ticket("31", sale.due));
    if (*sale.release) {
        ASSERT_TRUE(WaitForDriver(sale.release));
        if (*sale.tip) {
            store.Command(Retail("DATA", "SEND", "/customer",
                                 R"({"Customer":{"Bus":"WORK","Type":"RQST","To":"Stall","From":"CustomerSrvc",)"
                                 R"("For":"PROPOSE TIP","GiftcardNumber":"6006491234567890","TipAmount":")" +
                                     std::string(sale.tip) + R"("}})"));
        } else {
            Engine("");
        }
    }
    if (*sale.again) {
        ASSERT_TRUE(WaitForDriver(sale.again));
        store.Command("pos-ticket-again");
    }
    ASSERT_TRUE(m_run.WaitUntil([&] { return BookedAmounts(store).size() >= sale.booked.size(); }, "the bookings",
                                std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, static_cast<int>(sale.booked.size())));
    EXPECT_TRUE(InOrder(std::vector<std::string>(sale.lines.begin(), sale.lines.end())));

    std::vector<int> booked = BookedAmounts(store);
    booked.resize(sale.booked.size());
    EXPECT_EQ(booked, sale.booked);
    if (*sale.dueAfter) {
        EXPECT_EQ(store.Events("pos-booked").back()["due"], sale.dueAfter);
        EXPECT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(PaymentFile()); }, "the resolution file gone",
                                    std::chrono::seconds(10)));
    }
    // Every result the stall sent carries its own EPS number.
    std::set<std::string> numbers;
    for (const Json::Value& record : store.Events("pos-booked")) {
        if (!record["repeat"].asBool()) {
            EXPECT_TRUE(numbers.insert(record["eps"].asString()).second) << record;
        }
    }
}

constexpr const char* kBegin = "Info | (Retail) Begin payment on ticket (TKT 31.0).";
constexpr const char* kWaiting = "Info | (Retail) Payment started, waiting for swipe (TKT 31.0).";
constexpr const char* kSwiped = "Info | (Retail) Swipe received, claim TKT 31.0.";
constexpr const char* kClaimed = "Info | (Retail) Ticket claim success, processing payment.";
constexpr const char* kResolved = "Info | (Retail) Payment resolved TKT: 31.0, EPS: ";
// The result is with the store, its acknowledgement awaited.
constexpr const char* kSending = "Debug | (Retail) Sending payment resolution TKT: 31.0, EPS: ";
constexpr const char* kResent = "Warning | (Retail) Resolving with POS before accepting payment.";
constexpr const char* kNothingDue = "Info | (Retail) No payment needed on ticket (TKT 31.0).";

const SaleCase kSales[] = {
    { "CardSale",
      "",
      "",
      "4.00",
      "",
      "",
      "",
      { kBegin, kWaiting, kSwiped, kClaimed, "DUE: 400, PAID: 400, REMAIN: 0", kResolved, kResolvedWithPos },
      { 400 },
      "0.00" },
    // The phone app pays with the tip while the terminal waits for a card.
    { "PhoneAppTip",
      "swipe_delay_ms = 600000\n",
      "",
      "4.00",
      kWaiting,
      "1.00",
      "",
      { kBegin, kWaiting, "Info | (Retail) Tip request received, claim TKT 31.", kClaimed,
        "Info | (Retail) Starting manual ticket tender payment.", "Info | (Retail) Manual Payment finished TKT: 31.0",
        kResolvedWithPos },
      { 400 },
      "0.00" },
    // Half the amount, then the rest on a second swipe once the store shows what is left.
    { "PartialApprovalThenTheRest",
      "",
      "",
      "3.02",
      "",
      "",
      kResolvedWithPos,
      { kBegin, kClaimed, "DUE: 302, PAID: 151, REMAIN: 151", kResolvedWithPos, kSwiped, kClaimed,
        "DUE: 151, PAID: 151, REMAIN: 0", kResolvedWithPos },
      { 151, 151 },
      "0.00" },
    // The next claim goes unanswered, so the payment the decline starts again is held there.
    { "Decline",
      "",
      "pos-claim ok\npos-claim none",
      "4.01",
      "",
      "",
      "",
      { kBegin, kSwiped, kClaimed, "DUE: 401, PAID: 0, REMAIN: 401", kResolved, kResolvedWithPos },
      { 0 },
      "" },
    { "BadSwipe",
      "swipe = bad\n",
      "",
      "4.00",
      "Info | (Retail) Bad swipe received TKT 31.0.",
      "",
      "",
      { kBegin, "Info | (Retail) Bad swipe received TKT 31.0.", kWaiting, kSwiped, kClaimed,
        "DUE: 400, PAID: 400, REMAIN: 0", kResolvedWithPos },
      { 400 },
      "0.00" },
    { "FailedClaim",
      "",
      "pos-claim fail",
      "4.00",
      "",
      "",
      "",
      { kBegin, kSwiped, "Ticket claim failure, restarting payment.", kSwiped, kClaimed,
        "DUE: 400, PAID: 400, REMAIN: 0", kResolvedWithPos },
      { 400 },
      "0.00" },
};

INSTANTIATE_TEST_SUITE_P(Sales, PaymentSaleTest, ::testing::ValuesIn(kSales),
                         [](const ::testing::TestParamInfo<SaleCase>& info) { return info.param.name; });

// A void request of the store is refused while a payment awaits the store's answer, and runs once the payment
// is settled: the engine voids the charge and the store books it back once.
TEST_F(PaymentProgramTest, AStoreVoidIsRefusedDuringAPaymentAndVoidsTheSaleAfterIt)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    // Unanswered, the result is resent each second: the void comes while the first two wait.
    store.Command("pos-ack none\npos-ack none");
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    ASSERT_TRUE(WaitForDriver(kSending));
    ASSERT_TRUE(store.WaitForEvents("pos-ack", 1));
    const std::string eps = store.Events("pos-ack").front()["eps"].asString();
    const std::string voidRequest =
        R"(pos-void {"Transaction":{"TICKET":"31","SUBTICKET":"0","EPSNUMBER":")" + eps + R"("},"VOIDAMOUNT":400})";

    store.Command(voidRequest);
    EXPECT_TRUE(WaitForSent(store, [](const Json::Value& m) {
        return m["Resource"] == "/retail/VoidResolved" && m["Payload Retail"]["VoidInfo"]["RESOLVED"] == 4;
    }));
    EXPECT_TRUE(WaitForDriver("Warning | (Retail) Void requested while resolving with POS."));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));

    store.Command(voidRequest);
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Finished Void RESULT: 1, TKT 31.0, EPS: " + eps + "."));
    // The refusal and the void each got the store's answer; the planned silences fall on the refusal or on a
    // payment resend, whichever reached the store first, so each acknowledged one is awaited.
    ASSERT_TRUE(m_run.WaitUntil([&] { return VoidAcks(store, "").size() >= 2; }, "both void answers",
                                std::chrono::seconds(30)));
    // An answer to a resent resolution that came after the first answer was taken is logged as unexpected.
    const int answered = static_cast<int>(VoidAcks(store, "ok").size());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            return DriverCount("Info | (Retail) Void resolved with POS.") +
                       DriverCount("Error | (Retail) Unexpected pos packet \"/retail/VoidResolved\"") >=
                   answered;
        },
        "every void answer taken", std::chrono::seconds(60)));
    EXPECT_TRUE(
        InOrder({ "Info | (Retail) Void processing TKT 31.0 EPS: " + eps + ".",
                  "Info | (Retail) Finished Void RESULT: 1, TKT 31.0, EPS: " + eps + ".",
                  "Info | (Retail) Void resolved with POS.", "Info | (Retail) Void resolved TKT: 31.0, EPS: " + eps }));
    std::vector<Json::Value> voids;
    for (const Json::Value& record : store.Events("pos-booked")) {
        if (record["kind"] == "void" && record["booked"].asBool()) {
            voids.push_back(record);
        }
    }
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids.front()["eps"], eps);
    EXPECT_EQ(voids.front()["amount"], 400);
    EXPECT_EQ(voids.front()["due"], "4.00");
    EXPECT_FALSE(std::filesystem::exists(Root() + "/data/stall/payment/voidresolution.json"));
}

// Results left on disk by an earlier run are sent to the store before payments start, and their files go once
// the store acknowledges them.
TEST_F(PaymentProgramTest, ResolutionFilesOnDiskAreSettledWithTheStoreBeforePaymentsStart)
{
    m_dir.Write("root/data/stall/payment/paymentresolution.json",
                R"({ "RESOLUTION" : 1, "ORIGINALAMOUNTDUE" : 400, "AMOUNTPAID" : 400, "AMOUNTREMAINING" : 0,
                     "Transaction" : { "TICKET" : "31", "SUBTICKET" : "0", "EPSNUMBER" : "E-9" } })");
    m_dir.Write("root/data/stall/payment/voidresolution.json",
                R"({ "RESOLVED" : 1, "VOIDAMOUNT" : 100,
                     "Transaction" : { "TICKET" : "30", "SUBTICKET" : "0", "EPSNUMBER" : "E-8" } })");
    StoreSimulator store(m_dir.Str());
    // The store plays the point of sale from the start.
    store.Command("pos-ack ok");
    StartActive(store);

    EXPECT_TRUE(InOrder({ "Info | (Retail) POS connected. Checking resolutions.", kResent, kActive }));
    std::map<std::string, std::string> acknowledged;
    for (const Json::Value& record : store.Events("pos-ack")) {
        // A slow acknowledgement lets the resend timer send the result again, so one may be answered twice.
        acknowledged[record["eps"].asString()] = record["kind"].asString();
    }
    EXPECT_EQ(acknowledged, (std::map<std::string, std::string> { { "E-8", "void" }, { "E-9", "payment" } }));
    EXPECT_FALSE(std::filesystem::exists(PaymentFile()));
    EXPECT_FALSE(std::filesystem::exists(Root() + "/data/stall/payment/voidresolution.json"));
}

// What befalls a sale held at one of its steps.
enum class Blow { KillStall, KillProcessor, DropStore };

struct CrashStep {
    const char* name;
    const char* engine;  // the terminal's control lines that hold the sale
    const char* store;   // a command planned before the ticket comes, or ""
    const char* heldAt;  // the driver line that says the sale is there
    Blow blow;
    const char* after;  // a driver line the blow must bring, or ""
    // The store shows the ticket again as soon as payments are active, for a stall that came back without it or
    // that settled its claim and waits for the store. A stall that pays the kept ticket on its own is not sent it
    // before the booking: that copy would still show the charged amount due and be paid again after the charge.
    bool resendAtActive;
};

class PaymentCrashTest : public PaymentProgramTest, public ::testing::WithParamInterface<CrashStep> {};

// Hit at a step of a sale, the programs come back to Active with every result acknowledged: the charge the engine
// made (if any) reaches the store as one booking under its own EPS number, the ticket is paid once, and no
// resolution file is left torn or behind.
TEST_P(PaymentCrashTest, EveryChargeReachesTheStoreOnceAfterABlowAtEachStep)
{
    const CrashStep& step = GetParam();
    Engine(step.engine);
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    if (*step.store) {
        store.Command(step.store);
    }
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    ASSERT_TRUE(WaitForDriver(step.heldAt));

    switch (step.blow) {
    case Blow::KillProcessor:
        KillProcessor();
        // Let the rest go through once the programs are back.
        Engine("");
        break;
    case Blow::DropStore:
        store.Command("drop");
        Engine("");
        AnswerTicketCache(store, 2);
        break;
    case Blow::KillStall: {
        ASSERT_EQ(m_run.Close(SIGKILL), -1);
        Engine("");
        if (std::filesystem::exists(PaymentFile())) {
            Json::Value json;
            EXPECT_TRUE(ParseJsonText(m_dir.Read("root/data/stall/payment/paymentresolution.json"), json))
                << "a torn resolution file";
        }
        ASSERT_TRUE(StartStall(store));
        AnswerTicketCache(store, 2);
        break;
    }
    }
    if (*step.after) {
        EXPECT_TRUE(WaitForDriver(step.after));
    }
    // Active again: straight, or once the result the processor kept is settled with the store.
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return DriverCount(kActive) + DriverCount("Info | (Retail) Resolved with POS. Payment active.") >= 2; },
        "payments active again", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    // The store shows the ticket again, with what it booked: the driver pays what is still due.
    if (step.resendAtActive) {
        store.Command("pos-ticket-again");
    }
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Booked(store).empty(); }, "a booked payment", std::chrono::seconds(60)));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(PaymentFile()); }, "the resolution file gone",
                                std::chrono::seconds(30)));
    // Shown the paid ticket after its acknowledgement, the driver has nothing left to pay.
    const int settled = DriverCount(kNothingDue);
    store.Command("pos-ticket-again");
    ASSERT_TRUE(WaitForDriver(kNothingDue, settled + 1));

    const std::map<std::string, int> booked = Booked(store);
    // Resends keep their EPS number, so the store books them as repeats.
    ASSERT_EQ(booked.size(), 1u) << "the ticket was charged once";
    EXPECT_EQ(booked.begin()->second, 400);
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    // No payment begins once the store acknowledged the charge.
    const std::vector<std::string> lines = DriverLines();
    const std::string acknowledged = kResolved + booked.begin()->first;
    const auto ack =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(acknowledged); });
    ASSERT_NE(ack, lines.end());
    EXPECT_EQ(
        std::count_if(ack, lines.end(), [](const std::string& line) { return line.find(kBegin) != std::string::npos; }),
        0)
        << InOrder({ "(none)" }).message();
}

// The store leaves a few resends unanswered: the log, written each second, shows the first one in time.
constexpr const char* kNoAcks = "pos-ack none\npos-ack none\npos-ack none\npos-ack none";
constexpr const char* kHoldSwipe = "swipe_delay_ms = 600000\n";
constexpr const char* kHoldHost = "host_delay_ms = 600000\n";
// The host answers soon after the stall is gone: the processor keeps the charge for the stall's return.
constexpr const char* kSlowHost = "host_delay_ms = 1500\n";

const CrashStep kCrashSteps[] = {
    { "StallWaitingForSwipe", kHoldSwipe, "", kWaiting, Blow::KillStall, "", true },
    { "StallClaiming", "", "pos-claim none", kSwiped, Blow::KillStall, "", true },
    { "StallAtTheHost", kSlowHost, "", kClaimed, Blow::KillStall, "", true },
    { "StallAwaitingTheAck", "", kNoAcks, kSending, Blow::KillStall, kResent, true },
    { "ProcessorWaitingForSwipe", kHoldSwipe, "", kWaiting, Blow::KillProcessor,
      "Warning | (Retail) Lost processor conn while active.", false },
    { "ProcessorClaiming", "", "pos-claim none", kSwiped, Blow::KillProcessor,
      "Warning | (Retail) Payment processor disconnect while claiming ticket. Cleaning up.", false },
    { "ProcessorAtTheHost", kHoldHost, "", kClaimed, Blow::KillProcessor,
      "Warning | (Retail) Lost processor conn while active.", true },
    { "ProcessorAwaitingTheAck", "", kNoAcks, kSending, Blow::KillProcessor,
      "Warning | (Retail) Lost processor conn while active.", false },
    { "StoreWaitingForSwipe", kHoldSwipe, "", kWaiting, Blow::DropStore,
      "Warning | (Retail) Pos disconnect while waiting for swipe requested. Cleaning up.", true },
    { "StoreClaiming", "", "pos-claim none", kSwiped, Blow::DropStore,
      "Warning | (Retail) Pos disconnect while claiming ticket. Cleaning up.", true },
    { "StoreAtTheHost", kSlowHost, "", kClaimed, Blow::DropStore, "Warning | (Retail) Lost POS conn while active.",
      true },
    { "StoreAwaitingTheAck", "", kNoAcks, kSending, Blow::DropStore, kResent, true },
};

INSTANTIATE_TEST_SUITE_P(Steps, PaymentCrashTest, ::testing::ValuesIn(kCrashSteps),
                         [](const ::testing::TestParamInfo<CrashStep>& info) { return info.param.name; });

}  // namespace
