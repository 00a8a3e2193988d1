// Card payments through the real programs: the stall's payment driver, the payment processor it starts with
// its interface library and the simulated engine, and the store simulator playing the point of sale.

#include "stall/PaymentProgramFixture.h"
#include "support/OwnNetwork.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace payment_program_test;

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
constexpr const char* kLostPos = "Warning | (Retail) Lost POS conn while active.";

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
    // The phone app pays a tip while the terminal waits for a card: the tip is begun and charged for its own
    // amount, booked as the tip; the ticket still owes its amount.
    { "PhoneAppTip",
      "swipe_delay_ms = 600000\n",
      "",
      "4.00",
      kWaiting,
      "1.00",
      "",
      { kBegin, kWaiting, "Info | (Retail) Tip proposal on TKT 31.0 while a payment waits for a card",
        "Trace | (Retail) Begin Auto-Tender TKT: 31.0 TIP: 100.", "Info | (Retail) Tip request received, claim TKT 31.",
        kClaimed, "Info | (Retail) Starting manual ticket tender payment.",
        "Info | (Retail) Manual Payment finished TKT: 31.0, RESULT: 1, DUE: 100, PAID: 100, REMAIN: 0",
        kResolvedWithPos },
      { 100 },
      "4.00" },
    // Half the amount, then the rest on a second card once the store shows what is left.
    { "PartialApprovalThenTheRest",
      "",
      "",
      "3.02",
      kResolvedWithPos,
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
    // Unanswered, the result is resent each second: the void comes while the store leaves it unanswered, however
    // slow the machine, and the answers are let through once the refusal was seen.
    LeaveResultsUnanswered(store);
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
    store.Command("pos-ack clear");
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));

    store.Command(voidRequest);
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Finished Void RESULT: 1, TKT 31.0, EPS: " + eps + "."));
    // The refusal and the void each got the store's answer; the planned silences fall on the refusal or on a
    // payment resend, whichever reached the store first, so each acknowledged one is awaited.
    ASSERT_TRUE(m_run.WaitUntil([&] { return VoidAcks(store, "").size() >= 2; }, "both void answers",
                                std::chrono::seconds(30)));
    // An answer to a resent resolution that came after the first answer was taken is logged as unexpected. A
    // taken answer's last line is the one that names its void, after "Void resolved with POS.".
    const int answered = static_cast<int>(VoidAcks(store, "ok").size());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            return DriverCount("Info | (Retail) Void resolved TKT: ") +
                       DriverCount("Error | (Retail) Unexpected pos packet \"/retail/VoidResolved\"") >=
                   answered;
        },
        "every void answer taken", std::chrono::seconds(60)));
    EXPECT_TRUE(
        InOrder({ "Info | (Retail) Void processing TKT 31.0 EPS: " + eps + ".",
                  "Info | (Retail) Finished Void RESULT: 1, TKT 31.0, EPS: " + eps + ".",
                  "Info | (Retail) Void resolved with POS.", "Info | (Retail) Void resolved TKT: 31.0, EPS: " + eps }));
    const std::vector<Json::Value> voids = BookedVoids(store);
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids.front()["eps"], eps);
    EXPECT_EQ(voids.front()["amount"], 400);
    EXPECT_EQ(voids.front()["due"], "4.00");
    EXPECT_FALSE(std::filesystem::exists(Root() + "/data/stall/payment/voidresolution.json"));
}

// The store asks again for a void it has had its answer to, at once and after the stall was killed and started
// again: the engine voids the sale once, and each repeat gets the settled result, booked by the store once.
TEST_F(PaymentProgramTest, AVoidAskedForAgainAfterItSettledIsAnsweredNotRunAgain)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    PaidAndVoided sale;
    ASSERT_TRUE(PayAndVoid(store, "32", sale));
    const std::string& eps = sale.eps;
    const std::string& voidRequest = sale.voidRequest;
    const std::string voidFile = VoidFile();
    const auto voidAnswers = [&] {
        const std::vector<Json::Value> sent = SentOnRetail(store);
        return std::count_if(sent.begin(), sent.end(), [&](const Json::Value& m) {
            const Json::Value& info = m["Payload Retail"]["VoidInfo"];
            return m["Resource"] == "/retail/VoidResolved" && info["RESOLVED"] == 1 &&
                   info["Transaction"]["EPSNUMBER"] == eps;
        });
    };

    const std::string answered =
        "Info | (Retail) Void request TKT 32.0 EPS: " + eps + " already settled; answered with its result.";
    const long settled = voidAnswers();
    store.Command(voidRequest);
    ASSERT_TRUE(WaitForDriver(answered)) << InOrder({ "(none)" }).message();
    EXPECT_TRUE(m_run.WaitUntil([&] { return voidAnswers() > settled; }, "the settled result sent again",
                                std::chrono::seconds(30)));

    ASSERT_EQ(m_run.Close(SIGKILL), -1);
    ASSERT_TRUE(StartStall(store));
    AnswerTicketCache(store, 2);
    ASSERT_TRUE(WaitForDriver(kActive, 2));
    store.Command(voidRequest);
    ASSERT_TRUE(WaitForDriver(answered, 2)) << InOrder({ "(none)" }).message();
    EXPECT_TRUE(m_run.WaitUntil([&] { return voidAnswers() > settled + 1; }, "the settled result sent again",
                                std::chrono::seconds(30)));

    EXPECT_EQ(DriverCount("Info | (Retail) Void processing TKT 32.0"), 1);
    EXPECT_FALSE(std::filesystem::exists(voidFile));
    const std::vector<Json::Value> voids = BookedVoids(store);
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids.front()["eps"], eps);
}

// The store asks to void less than the host voids (300 of a 400 sale). The stall is killed between the void's
// result and the store's acknowledgement; after the restart the store takes the resent result and then asks again
// with its own request: the repeat is answered from the settled record, keyed on what the store asked for, and
// the host sees one void. A void request whose amount is a text gets a refusal, not silence.
TEST_F(PaymentProgramTest, AVoidSettledAfterAKillIsKeptUnderTheStoresRequestAndItsRepeatAnswered)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-ticket " + Ticket("33", "4.00"));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    ASSERT_TRUE(store.WaitForEvents("pos-ack", 1));
    const std::string eps = store.Events("pos-ack").front()["eps"].asString();
    const std::string voidInfo = R"({"Transaction":{"TICKET":"33","SUBTICKET":"0","EPSNUMBER":")" + eps + R"("},)";
    const std::string voidRequest = "pos-void " + voidInfo + R"("VOIDAMOUNT":300})";
    LeaveResultsUnanswered(store);
    store.Command(voidRequest);
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Finished Void RESULT: 1, TKT 33.0, EPS: " + eps + "."));
    ASSERT_TRUE(std::filesystem::exists(VoidFile()));
    ASSERT_EQ(m_run.Close(SIGKILL), -1);

    store.Command("pos-ack clear");
    ASSERT_TRUE(StartStall(store));
    AnswerTicketCache(store, 2);
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Void resolved TKT: 33.0, EPS: " + eps));
    ASSERT_TRUE(WaitForDriver(kActive, 2));
    Json::Value settled;
    ASSERT_TRUE(ParseJsonText(testing_support::ReadFile(Root() + "/data/stall/payment/settledvoids.json"), settled));
    ASSERT_EQ(settled.size(), 1u) << settled;
    EXPECT_EQ(settled[0]["REQUESTEDAMOUNT"], 300) << settled;
    EXPECT_FALSE(std::filesystem::exists(Root() + "/data/stall/payment/voidrequest.json"));

    const std::string answered =
        "Info | (Retail) Void request TKT 33.0 EPS: " + eps + " already settled; answered with its result.";
    const std::string processing = "Info | (Retail) Void processing TKT 33.0 EPS: " + eps + ".";
    store.Command(voidRequest);
    ASSERT_TRUE(m_run.WaitUntil([&] { return DriverCount(answered) > 0 || DriverCount(processing) > 1; },
                                "the repeat answered or run", std::chrono::seconds(60)));
    EXPECT_EQ(DriverCount(answered), 1) << InOrder({ "(none)" }).message();
    EXPECT_EQ(DriverCount(processing), 1);
    EXPECT_EQ(CountLogMessage(testing_support::ReadDayLog(Root() + "/logs/tillward"), "(Idle) Begin void. EPS: " + eps),
              1);

    // The amount as a text: refused at once, the store's record sent back with the refusal.
    store.Command("pos-void " + voidInfo + R"("VOIDAMOUNT":"400"})");
    EXPECT_TRUE(WaitForSent(store, [&](const Json::Value& m) {
        const Json::Value& info = m["Payload Retail"]["VoidInfo"];
        return m["Resource"] == "/retail/VoidResolved" && info["RESOLVED"] == 4 && info["VOIDAMOUNT"] == "400" &&
               info["Transaction"]["EPSNUMBER"] == eps;
    }));
    EXPECT_EQ(DriverCount(processing), 1);
}

// Ticket 12 is paid and voided; the engine starts again and numbers afresh, and a new ticket 12 is paid under the
// same EPS number. The store's void of the new sale is run at the host, not answered with the old void's result.
TEST_F(PaymentProgramTest, AVoidOfANewSaleUnderAnOldSalesTicketAndEpsNumberRunsAtTheHost)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    PaidAndVoided sale;
    ASSERT_TRUE(PayAndVoid(store, "12", sale));
    const std::string& eps = sale.eps;
    const std::string voided = "Info | (Retail) Finished Void RESULT: 1, TKT 12.0, EPS: " + eps + ".";
    ASSERT_EQ(Host().voided.count(eps), 1u);

    // The engine, idle, is set to number from the old sale's number and killed; the stall starts it again.
    const std::filesystem::path state = Prog() / "Quindel" / "sim-state.txt";
    std::string text = testing_support::ReadFile(state);
    const size_t at = text.find("next_sequence = ");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, text.find('\n', at) - at, "next_sequence = " + std::to_string(std::stoi(eps)));
    m_dir.Replace("prog/Quindel/sim-state.txt", text);
    KillProcessor();
    ASSERT_TRUE(WaitForDriver(kActive, 2));

    store.Command("pos-ticket " + Ticket("12", "4.00"));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, 2));
    ASSERT_TRUE(store.WaitForEvents("pos-ack", 2));
    ASSERT_EQ(store.Events("pos-ack").back()["eps"].asString(), eps);
    ASSERT_EQ(Host().voided.count(eps), 0u);

    const std::string settled = "already settled; answered with its result.";
    store.Command(sale.voidRequest);
    ASSERT_TRUE(m_run.WaitUntil([&] { return DriverCount(voided) >= 2 || DriverCount(settled) > 0; },
                                "the void run or answered", std::chrono::seconds(60)));
    EXPECT_EQ(DriverCount(settled), 0) << InOrder({ "(none)" }).message();
    EXPECT_EQ(DriverCount("Info | (Retail) Void processing TKT 12.0 EPS: " + eps + "."), 2);
    EXPECT_TRUE(m_run.WaitUntil([&] { return Host().voided.count(eps) == 1; }, "the new sale voided at the host",
                                std::chrono::seconds(30)));
}

// The terminal's daily sign-off and sign-on refuses every begin; its sign-on is slowed to 12 s. A store void that
// arrives meanwhile is reported failed, nothing voided, for the store to send again; sent again after the cycle it
// voids the sale once, and the next card sale goes through, the processor never started again.
TEST_F(PaymentProgramTest, AStoreVoidDuringTheTerminalsSignCycleIsReportedFailedAndVoidsTheSaleOnceWhenSentAgain)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    PaidAndVoided sale;
    ASSERT_TRUE(Pay(store, "31", sale));

    // The processor the stall starts again signs the terminal on at its boot, then at once again in its daily cycle,
    // whose window opens during the boot.
    Engine("signon_delay_ms = 12000\n");
    WriteProcessorConfig(m_dir, Root(), m_port, testing_support::SignOnWindowFromNow(4, 600));
    KillProcessor();
    const auto processorSaid = [&](const std::string& line) {
        return m_run.WaitUntil(
            [&] { return CountLogMessage(testing_support::ReadDayLog(Root() + "/logs/tillward"), line) > 0; }, line,
            std::chrono::seconds(60));
    };
    ASSERT_TRUE(WaitForDriver(kActive, 2));
    ASSERT_TRUE(processorSaid("Sign-on Begin"));
    const std::vector<pid_t> processor = ProcessesOf(Prog() / "tillward");

    store.Command(sale.voidRequest);
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Finished Void RESULT: 3, TKT 31.0, EPS: " + sale.eps + "."))
        << testing_support::LastLines(testing_support::ReadDayLog(Root() + "/logs/tillward"));
    EXPECT_TRUE(WaitForSent(store, [&](const Json::Value& m) {
        const Json::Value& info = m["Payload Retail"]["VoidInfo"];
        return m["Resource"] == "/retail/VoidResolved" && info["RESOLVED"] == 3 &&
               info["Transaction"]["EPSNUMBER"] == sale.eps;
    }));
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Void resolved TKT: 31.0, EPS: " + sale.eps));
    EXPECT_TRUE(processorSaid("(CheckerSignOn) Void begin"));
    ASSERT_TRUE(processorSaid("(CheckerSignOn) Checker sign-on complete."));

    store.Command(sale.voidRequest);
    ASSERT_TRUE(WaitForDriver("Info | (Retail) Finished Void RESULT: 1, TKT 31.0, EPS: " + sale.eps + "."));
    store.Command("pos-ticket " + Ticket("32", "4.00"));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, 2));
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return Booked(store).size() == 2; }, "the next sale booked", std::chrono::seconds(30)));

    const std::vector<Json::Value> voids = BookedVoids(store);
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids.front()["eps"], sale.eps);
    EXPECT_EQ(voids.front()["amount"], 400);
    EXPECT_EQ(Host().voided, std::set<std::string> { sale.eps });
    EXPECT_EQ(Host().sales.size(), 2u);
    EXPECT_EQ(ProcessesOf(Prog() / "tillward"), processor);
    EXPECT_EQ(DriverCount("Processor still working with gateway"), 0);
}

// The host charges the card but does not answer the sale within the terminal's time-out. The sale is voided before
// the store hears of it; the store is told once, of an error with nothing paid, and books no charge; no payment is
// taken on the stall meanwhile, and the next one is paid and booked once.
TEST_F(PaymentProgramTest, ASaleTheHostLeavesUnansweredIsVoidedAndToldOnceBeforeTheNextPayment)
{
    // The host answers voids at once.
    Engine("transaction_timeout_s = 1\nsale_host_delay_ms = 600000\n");
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    // The sale's claim is answered; the claims of the payment after it wait until the host answers sales again.
    store.Command("pos-claim ok");
    for (int i = 0; i < 30; ++i) {
        store.Command("pos-claim none");
    }
    // Nor does the store acknowledge the sale's result before the phone app's offer below was answered, however
    // slow the machine: the stall is then still at that sale.
    LeaveResultsUnanswered(store);
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    const std::string eps = WaitForSaleAtHost();
    ASSERT_FALSE(eps.empty());

    // While the host holds the sale, the store shows the ticket again and the phone app offers to pay it.
    store.Command("pos-ticket-again");
    store.Command(CustomerWork("WORK", "PROPOSE_PAYMENT"));
    EXPECT_TRUE(WaitForSent(store, [](const Json::Value& m) {
        return IsAnswer(m, "CustomerSrvc", false, "Payment is already being processed");
    }));

    ASSERT_TRUE(m_run.WaitUntil([&] { return !ResolutionsSent(store, "EPSNUMBER", eps).empty(); },
                                "the sale's result at the store", std::chrono::seconds(60)));
    // The host voided it before the store was told.
    EXPECT_EQ(Host().voided, std::set<std::string> { eps });
    store.Command("pos-ack clear");

    // The payment after it, held at its claim, runs with the host answering in time.
    ASSERT_TRUE(WaitForDriver(kSwiped, 2));
    Engine("transaction_timeout_s = 1\n");
    store.Command("pos-claim clear");
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Booked(store).empty(); }, "a booked payment", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return store.Events("pos-booked").back()["due"] == "0.00" && !std::filesystem::exists(PaymentFile()); },
        "the ticket paid and settled", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();

    // Every result sent for the sale (the first and its resends) is the same error with nothing paid, and the
    // store booked it once.
    for (const Json::Value& info : ResolutionsSent(store, "EPSNUMBER", eps)) {
        EXPECT_EQ(info["RESOLUTION"], 4) << info;
        EXPECT_EQ(info["AMOUNTPAID"], 0) << info;
        EXPECT_EQ(info["ORIGINALAMOUNTDUE"], 400) << info;
    }
    std::vector<Json::Value> bookings;
    for (const Json::Value& record : store.Events("pos-booked")) {
        if (record["eps"] == eps && !record["repeat"].asBool()) {
            bookings.push_back(record);
        }
    }
    ASSERT_EQ(bookings.size(), 1u);
    EXPECT_EQ(bookings.front()["amount"], 0);
    // The one charge the store booked is the next sale's, which the host holds and did not void.
    const std::map<std::string, int> booked = Booked(store);
    ASSERT_EQ(booked.size(), 1u);
    const std::string next = booked.begin()->first;
    EXPECT_NE(next, eps);
    EXPECT_EQ(booked.begin()->second, 400);
    const HostRecord host = Host();
    EXPECT_EQ(host.sales, (std::map<std::string, int> { { eps, 400 }, { next, 400 } }));
    EXPECT_EQ(host.voided, std::set<std::string> { eps });

    // The stall began no payment until the store had acknowledged the error (read once the log has caught up).
    ASSERT_TRUE(CatchUpWithLog(store));
    const std::string failed = "Info | (Retail) Auto tender Payment finished TKT: 31.0, RESULT: 4, DUE: 400, PAID: 0, "
                               "REMAIN: 400, EPS: " +
                               eps + ".";
    EXPECT_TRUE(InOrder({ kBegin, kClaimed, "Info | (Retail) Starting auto-tender payment.", failed, kResolvedWithPos,
                          kSwiped, kClaimed,
                          "Info | (Retail) Auto tender Payment finished TKT: 31.0, RESULT: 1, DUE: 400, PAID: 400, "
                          "REMAIN: 0, EPS: " +
                              next + ".",
                          kResolvedWithPos }));
    EXPECT_EQ(DriverCount(failed), 1);
    EXPECT_EQ(AutoTendersBeforeResolved("31"), 1) << InOrder({ "(none)" }).message();
}

// The host answers neither the sale nor, for a while, its reversal: the processor keeps trying the reversal in the
// background. After the bounded wait the customer is told that the payment is still being processed, never to pay
// another way; the store hears nothing of the sale until the reversal has a verdict, and the stall takes no other
// payment meanwhile. Only that verdict (the sale given up) sends the customer to the carhop.
TEST_F(PaymentProgramTest, ACustomerIsToldTheSaleIsStillProcessedWhileTheHostStaysSilentAndSentToTheCarhopOnItsVerdict)
{
    Engine("transaction_timeout_s = 1\nhost_delay_ms = 600000\n");
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    const std::string eps = WaitForSaleAtHost();
    ASSERT_FALSE(eps.empty());

    const std::string notice = "Warning | (Retail) No payment result within ";
    ASSERT_TRUE(WaitForDriver(notice));
    ASSERT_TRUE(CatchUpWithLog(store));
    EXPECT_TRUE(InOrder({ notice, "Trace | (Retail) UI Show Processing (Full Amount)" }));
    EXPECT_EQ(DriverCount("UI Show Payment Not Connected"), 0) << InOrder({ "(none)" }).message();
    // The reversal is still being tried: the store has heard nothing of the sale, and a phone-app payment is refused.
    EXPECT_TRUE(ResolutionsSent(store, "EPSNUMBER", eps).empty());
    store.Command(CustomerWork("WORK", "PROPOSE_PAYMENT"));
    EXPECT_TRUE(WaitForSent(store, [](const Json::Value& m) {
        return IsAnswer(m, "CustomerSrvc", false, "Payment is already being processed");
    }));
    EXPECT_TRUE(ResolutionsSent(store, "EPSNUMBER", eps).empty());
    EXPECT_EQ(DriverCount("UI Show Payment Not Connected"), 0) << InOrder({ "(none)" }).message();

    // The host answers again: the reversal's verdict reaches the store, once, as an error with nothing paid, and the
    // customer is sent to the carhop.
    Engine("transaction_timeout_s = 1\n");
    ASSERT_TRUE(m_run.WaitUntil([&] { return !ResolutionsSent(store, "EPSNUMBER", eps).empty(); },
                                "the sale's result at the store", std::chrono::seconds(60)));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    for (const Json::Value& info : ResolutionsSent(store, "EPSNUMBER", eps)) {
        EXPECT_EQ(info["RESOLUTION"], 4) << info;
        EXPECT_EQ(info["AMOUNTPAID"], 0) << info;
    }
    EXPECT_EQ(Host().voided, std::set<std::string> { eps });
    EXPECT_TRUE(Booked(store).empty());
    const std::string finished = "Info | (Retail) Auto tender Payment finished TKT: 31.0, RESULT: 4, DUE: 400, PAID: 0";
    const std::string carhop = "Debug | (Retail) UI Show Payment Not Connected (Disconnected Payment Error)";
    EXPECT_TRUE(InOrder({ kBegin, kClaimed, "Info | (Retail) Starting auto-tender payment.", notice, finished,
                          "Warning | (Retail) The processor gave the sale on TKT 31.0 up; the customer is sent to the "
                          "carhop.",
                          carhop, kResolvedWithPos }));
    EXPECT_EQ(DriverCount(notice), 1);
    EXPECT_EQ(DriverCount(carhop), 1);
    EXPECT_EQ(AutoTendersBeforeResolved("31"), 1) << InOrder({ "(none)" }).message();
}

// The host approves the sale well after the customer was told it is still being processed (the processor waits up
// to its own limit when the engine gives none): the customer sees the approval once the store has it, the charge is
// booked once, and the customer is never told to pay the carhop.
TEST_F(PaymentProgramTest, AnApprovalAfterTheStillProcessingNoticeIsShownAndBookedOnce)
{
    // The notice comes 9 s after the sale is sent (a tenth of the design's wait); the host answers 4 s later.
    Engine("transaction_timeout_s = 0\nhost_delay_ms = 13000\n");
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    const std::string notice = "Warning | (Retail) No payment result within ";
    ASSERT_TRUE(WaitForDriver(notice));
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return !Booked(store).empty(); }, "the approval booked", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    // Shown from the store's acknowledgement: the store does not send its ticket again here.
    const std::string approved = "Debug | (Retail) UI Show Result (Balance ";
    ASSERT_TRUE(WaitForDriver(approved));

    const HostRecord host = Host();
    ASSERT_EQ(host.sales.size(), 1u);
    const std::string eps = host.sales.begin()->first;
    EXPECT_EQ(Booked(store), (std::map<std::string, int> { { eps, 400 } }));
    EXPECT_TRUE(host.voided.empty());
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    EXPECT_TRUE(InOrder({ kClaimed, notice, "Trace | (Retail) UI Show Processing (Full Amount)",
                          "Info | (Retail) Auto tender Payment finished TKT: 31.0, RESULT: 1, DUE: 400, PAID: 400",
                          "Info | (Retail) The payment result on TKT 31.0 came after the customer was told it is "
                          "still being processed.",
                          approved, kResolvedWithPos }));
    ASSERT_TRUE(CatchUpWithLog(store));
    EXPECT_EQ(DriverCount("UI Show Payment Not Connected"), 0) << InOrder({ "(none)" }).message();
    EXPECT_EQ(DriverCount("Payment Error"), 0) << InOrder({ "(none)" }).message();
    EXPECT_EQ(AutoTendersBeforeResolved("31"), 1) << InOrder({ "(none)" }).message();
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

// The store sends its ticket again while the stall pays it, as a store does before it has the result: at each
// delay into the payment the ticket is charged once.
class PaymentResentTicketTest : public PaymentProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(PaymentResentTicketTest, IsChargedOnce)
{
    // The host takes a second, so that the delays fall on every step from the start to the acknowledgement.
    Engine("host_delay_ms = 1000\n");
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-ticket " + Ticket("501", "15.25"));
    // The store's own timing is the point here, not a wait for the stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    // What the store holds then: before its booking the same ticket, due in full.
    store.Command("pos-ticket-again");
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Booked(store).empty(); }, "a booked payment", std::chrono::seconds(60)));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return store.Events("pos-booked").back()["due"] == "0.00" && !std::filesystem::exists(PaymentFile()); },
        "the ticket paid and settled", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    // Shown the paid ticket, the stall has nothing to pay: whatever copy it held is behind it. Counted once the
    // log has caught up with the settlement: a copy's line may still be on its way to the file.
    const std::string nothing = "Info | (Retail) No payment needed on ticket (TKT 501.0).";
    ASSERT_TRUE(CatchUpWithLog(store));
    const int settled = DriverCount(nothing);
    store.Command("pos-ticket-again");
    ASSERT_TRUE(WaitForDriver(nothing, settled + 1));

    const std::map<std::string, int> booked = Booked(store);
    EXPECT_EQ(booked.size(), 1u) << InOrder({ "(none)" }).message();
    EXPECT_EQ(booked.begin()->second, 1525);
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    // Every sale the processor ran was that one charge.
    EXPECT_EQ(DriverCount("Info | (Retail) Auto tender Payment finished TKT: 501.0, RESULT: 1,"), 1);
    // Nor does a payment begin once the store acknowledged the charge: a copy the stall held from before would
    // charge the ticket again.
    const std::vector<std::string> lines = DriverLines();
    const auto ack = std::find(lines.begin(), lines.end(), kResolvedWithPos);
    ASSERT_NE(ack, lines.end());
    EXPECT_EQ(std::count_if(ack, lines.end(),
                            [](const std::string& line) {
                                return line == "Info | (Retail) Begin payment on ticket (TKT 501.0).";
                            }),
              0)
        << InOrder({ "(none)" }).message();
}

INSTANTIATE_TEST_SUITE_P(Delays, PaymentResentTicketTest, ::testing::Values(0, 300, 600, 900, 1200, 1500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "After" + std::to_string(info.param) + "ms";
                         });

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
        // The rest goes through only once the stall has seen its processor go: let go at once, the store's answer to
        // a claim sent again can reach the stall first and the blow falls on the payment instead.
        if (*step.after) {
            ASSERT_TRUE(WaitForDriver(step.after));
        }
        store.Command("pos-claim clear");
        Engine("");
        break;
    case Blow::DropStore: {
        const int lost = DriverCount(kLostPos);
        ASSERT_TRUE(store.DropUntil([&] { return WaitForDriver(kLostPos, lost + 1); }));
        store.Command("pos-claim clear");
        // The held swipe is let go only once the stall has seen the store leave: let go at once, it can reach the
        // stall first and the blow falls on the claim instead.
        if (std::string_view(step.heldAt) == kWaiting) {
            ASSERT_TRUE(WaitForDriver(step.after));
        }
        Engine("");
        AnswerTicketCache(store, 2);
        break;
    }
    case Blow::KillStall: {
        ASSERT_EQ(m_run.Close(SIGKILL), -1);
        store.Command("pos-claim clear");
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
    // Shown the paid ticket after its acknowledgement, the driver has nothing left to pay (counted once the log
    // has caught up with the settlement).
    ASSERT_TRUE(CatchUpWithLog(store));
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
// Every claim of the payment goes unanswered until the blow: a claim that times out on a loaded machine is
// sent again, and an answer to it would move the payment past the step before the blow falls.
constexpr const char* kNoClaims = "pos-claim none\npos-claim none\npos-claim none";
constexpr const char* kHoldSwipe = "swipe_delay_ms = 600000\n";
constexpr const char* kHoldHost = "host_delay_ms = 600000\n";
// The host answers soon after the stall is gone: the processor keeps the charge for the stall's return.
constexpr const char* kHostAnswersLate = "host_delay_ms = 1500\n";

const CrashStep kCrashSteps[] = {
    { "StallWaitingForSwipe", kHoldSwipe, "", kWaiting, Blow::KillStall, "", true },
    { "StallClaiming", "", kNoClaims, kSwiped, Blow::KillStall, "", true },
    { "StallAtTheHost", kHostAnswersLate, "", kClaimed, Blow::KillStall, "", true },
    { "StallAwaitingTheAck", "", kNoAcks, kSending, Blow::KillStall, kResent, true },
    { "ProcessorWaitingForSwipe", kHoldSwipe, "", kWaiting, Blow::KillProcessor,
      "Warning | (Retail) Lost processor conn while active.", false },
    { "ProcessorClaiming", "", kNoClaims, kSwiped, Blow::KillProcessor,
      "Warning | (Retail) Payment processor disconnect while claiming ticket. Cleaning up.", false },
    { "ProcessorAtTheHost", kHoldHost, "", kClaimed, Blow::KillProcessor,
      "Warning | (Retail) Lost processor conn while active.", true },
    { "ProcessorAwaitingTheAck", "", kNoAcks, kSending, Blow::KillProcessor,
      "Warning | (Retail) Lost processor conn while active.", false },
    { "StoreWaitingForSwipe", kHoldSwipe, "", kWaiting, Blow::DropStore,
      "Warning | (Retail) Pos disconnect while waiting for swipe requested. Cleaning up.", true },
    { "StoreClaiming", "", kNoClaims, kSwiped, Blow::DropStore,
      "Warning | (Retail) Pos disconnect while claiming ticket. Cleaning up.", true },
    { "StoreAtTheHost", kHostAnswersLate, "", kClaimed, Blow::DropStore, kLostPos, true },
    { "StoreAwaitingTheAck", "", kNoAcks, kSending, Blow::DropStore, kResent, true },
};

INSTANTIATE_TEST_SUITE_P(Steps, PaymentCrashTest, ::testing::ValuesIn(kCrashSteps),
                         [](const ::testing::TestParamInfo<CrashStep>& info) { return info.param.name; });

// A router forgets the store link while the host decides on a card: every packet of that connection is lost
// from then on, while new connections pass. The stall, sending the result again and again into the silence,
// gives the link up within the silence it allows, logs in on a new connection, and the store books the charge
// once, over the new link.
TEST_F(PaymentProgramTest, AResultSentIntoAForgottenStoreLinkIsBookedOnceOverTheNextLink)
{
    Engine("host_delay_ms = 3000\n");
    testing_support::RunInOwnNetwork(
        [&] {
            testing_support::PacketFilter network;
            ASSERT_TRUE(network.IsReady());
            StoreSimulator store(m_dir.Str());
            StartActive(store);
            const StoreSimulator::Records connected = store.Events("connected");
            ASSERT_EQ(connected.size(), 1u);
            const int stallPort = connected.front()["peer"].asInt();
            store.Command("pos-ticket " + Ticket("31", "4.00"));
            ASSERT_TRUE(WaitForDriver(kClaimed));
            ASSERT_TRUE(network.Drop(stallPort, store.Port()));
            ASSERT_TRUE(network.Drop(store.Port(), stallPort));
            // Sent into the silence, and sent again.
            ASSERT_TRUE(WaitForDriver(kSending, 2));

            ASSERT_TRUE(store.WaitForEvents("login", 2));
            AnswerTicketCache(store, 2);
            ASSERT_TRUE(WaitForDriver(kResolved));
            const HostRecord host = Host();
            ASSERT_EQ(host.sales.size(), 1u);
            EXPECT_EQ(Booked(store), (std::map<std::string, int> { { host.sales.begin()->first, 400 } }));
            EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
            // Nothing of it crossed the forgotten link.
            for (const Json::Value& record : store.Events("pos-booked")) {
                EXPECT_EQ(record["conn"].asInt(), 2) << record;
            }
            EXPECT_TRUE(InOrder({ kClaimed, kSending, kResent, kResolved }));
        },
        [&] {
            m_run.Close(SIGKILL);
            KillProcessor();
        });
}

}  // namespace
