// kill -9 of the stall or of its payment processor at each point of a sale and of a void, then a restart: every
// charge the host approved reaches the store as one booking, nothing more, a declined charge none, and every void
// is booked once. A charge whose outcome the processor lost is told to the store as an error for it to check,
// never left untold.
//
// Power cuts at the same points: both programs' root folder lies on a disk of its own (tools/power_cut); both are
// stopped at once, the disk's image a few seconds later is booted in its place and the programs started on it.
//
// Runs per point: VALKO_PAYMENT_KILL_RUNS (1 when unset); power cuts take an image at each of
// VALKO_POWER_CUT_DELAYS seconds ("0 6" when unset), each of a run of its own. Each case prints one line (per
// delay) "kill-table: point program runs charges booked doubles losses to-check" for
// tools/payment_kill/kill-table.sh.

#include "stall/PaymentProgramFixture.h"
#include "support/PowerCutDisk.h"
#include "support/WaitFor.h"

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace payment_program_test;

enum class Point {
    PaymentStarted,
    WaitingForSwipe,
    PaymentProcessing,
    AfterApproval,
    WaitingForPos,
    VoidStarting,
    VoidRunning,
    // The host declines the card.
    DeclineProcessing,
    AfterDecline,
    // The customer has been told the sale is still being processed; the host has not answered yet.
    ProcessingNotice,
    // The host holds the sale and nothing has its number yet: the processor is held there.
    SaleAtHost,
};

// Power: both programs at once, their root folder on the power-cut disk.
enum class Victim { Stall, Processor, Power };

struct KillCase {
    const char* name;
    Point point;
    Victim victim;
};

// The host answers soon after the kill: the processor, if it lives, keeps the charge for the stall's return.
constexpr const char* kSlowHost = "host_delay_ms = 1500\n";
constexpr const char* kHeldHost = "host_delay_ms = 600000\n";
constexpr const char* kHeldSwipe = "swipe_delay_ms = 600000\n";
constexpr const char* kDeclines = "result = decline\n";
// The host answers a few seconds after the still-processing notice (a tenth of the design's wait in these runs).
constexpr const char* kLateHost = "host_delay_ms = 12000\n";
constexpr const char* kActiveAgain = "Info | (Retail) Resolved with POS. Payment active.";
constexpr const char* kBeginAny = "Info | (Retail) Begin payment on ticket (TKT ";

// What one run left: the charges and voids the processor got from the host, and what the store booked.
struct Outcome {
    std::map<std::string, int> approved;  // sale EPS number -> cents
    std::map<std::string, int> booked;    // sale EPS number -> cents
    int voidsApproved = 0;
    int voidsBooked = 0;
    int doubles = 0;
    int losses = 0;
    // Charges not booked that the store was told of as errors for it to check.
    int toCheck = 0;
    // Sales the processor reversed by itself.
    int reversed = 0;
};

void PrintTo(const KillCase& kill, std::ostream* out) { *out << kill.name; }

int RunsPerPoint()
{
    const char* text = std::getenv("VALKO_PAYMENT_KILL_RUNS");
    const int runs = text ? std::atoi(text) : 1;
    return runs > 0 ? runs : 1;
}

class PaymentStopTest : public PaymentProgramTest {
protected:
    void TearDown() override
    {
        for (const char* hook :
             { "VALKO_PAYMENT_HOLD_AT", "VALKO_PAYMENT_HOLD_SIGN", "VALKO_BACKGROUND_SYNC_DELAY_MS" }) {
            unsetenv(hook);
        }
        PaymentProgramTest::TearDown();
    }

    // The programs' root folder on the power-cut disk; before the first start.
    void UsePowerCutDisk()
    {
        std::filesystem::create_directories(m_dir.Path() / "cut");
        m_disk = std::make_unique<testing_support::PowerCutDisk>(m_dir.Str() + "cut/");
        ASSERT_TRUE(m_disk->Ready()) << "the power-cut disk: " << m_disk->Why();
        std::filesystem::create_directories(m_disk->Mount() + "root");
        std::filesystem::create_directory_symlink(m_disk->Mount() + "root", Root());
    }

    // The programs started from now on hold the processor the moment the host holds a sale, once for each removal
    // of the sign; and their disk is busy: what they leave to the background syncs is not on it for seconds.
    void HoldSalesAtTheHost()
    {
        setenv("VALKO_PAYMENT_HOLD_AT", "SaleAtHost", 1);
        setenv("VALKO_PAYMENT_HOLD_SIGN", HoldSign().c_str(), 1);
        setenv("VALKO_BACKGROUND_SYNC_DELAY_MS", "5000", 1);
    }
    std::string HoldSign() const { return m_dir.Str() + "held"; }

    std::string ProcessorLog() const { return testing_support::ReadDayLog(Root() + "/logs/tillward"); }

    // The sales and voids the host made since `before`. A sale the host voided again by itself (a sale whose
    // outcome the processor lost, reversed at its restart) charges nobody and needs no booking, unless the
    // store asked for the void.
    static void HostResults(const HostRecord& before, const HostRecord& after, bool voidRun, Outcome& outcome)
    {
        for (const auto& [sequence, cents] : after.sales) {
            if (before.sales.count(sequence)) {
                continue;
            }
            if (!voidRun && after.voided.count(sequence)) {
                ++outcome.reversed;
                continue;
            }
            outcome.approved[sequence] = cents;
        }
        for (const std::string& sequence : after.voided) {
            outcome.voidsApproved += before.voided.count(sequence) ? 0 : 1;
        }
    }

    // The store's bookings from record `from` on: charges by EPS number, and voids.
    static void StoreResults(const StoreSimulator& store, size_t from, Outcome& outcome)
    {
        const std::vector<Json::Value> records = store.Events("pos-booked");
        for (size_t i = from; i < records.size(); ++i) {
            const Json::Value& record = records[i];
            if (!record["booked"].asBool() || record["amount"].asInt() <= 0) {
                continue;
            }
            if (record["kind"] == "payment") {
                outcome.booked[record["eps"].asString()] += record["amount"].asInt();
            } else {
                ++outcome.voidsBooked;
            }
        }
    }

    // The store was told that the sale's outcome is unknown, for it to check: an error on the ticket with nothing
    // paid, naming the sale's number or, where the processor never learned it, the amount asked.
    static bool ToldToCheck(const StoreSimulator& store, const std::string& ticket, const std::string& sequence,
                            int cents)
    {
        for (const Json::Value& info : ResolutionsSent(store, "TICKET", ticket)) {
            const std::string eps = info["Transaction"]["EPSNUMBER"].asString();
            if (info["RESOLUTION"] == 4 && info["AMOUNTPAID"] == 0 &&
                (eps == sequence || (eps.empty() && info["ORIGINALAMOUNTDUE"] == cents))) {
                return true;
            }
        }
        return false;
    }

    int ActiveCount() const { return DriverCount(kActive) + DriverCount(kActiveAgain); }

    // The stall logged in again: its ticket cache answered.
    void AnswerLogin(StoreSimulator& store)
    {
        ++m_logins;
        AnswerTicketCache(store, m_logins);
    }

    void StartSelling(StoreSimulator& store)
    {
        StartActive(store);
        m_logins = 1;
    }

    // The store's last word on its ticket: what it shows due.
    static std::string StoreDue(const StoreSimulator& store, size_t from)
    {
        const std::vector<Json::Value> records = store.Events("pos-booked");
        for (size_t i = records.size(); i > from; --i) {
            if (records[i - 1]["kind"] == "payment" && records[i - 1]["booked"].asBool()) {
                return records[i - 1]["due"].asString();
            }
        }
        return "";
    }

    // A sale of the ticket, paid and acknowledged without a blow: its EPS number.
    std::string PaySale(StoreSimulator& store, const std::string& ticket, size_t from)
    {
        Engine("");
        store.Command("pos-ticket " + Ticket(ticket, "4.00"));
        EXPECT_TRUE(m_run.WaitUntil([&] { return StoreDue(store, from) == "0.00"; }, "the sale booked",
                                    std::chrono::seconds(60)));
        EXPECT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(PaymentFile()); }, "the resolution file gone",
                                    std::chrono::seconds(30)));
        Outcome paid;
        StoreResults(store, from, paid);
        return paid.booked.empty() ? std::string() : paid.booked.begin()->first;
    }

    // Kills the program; the stall, killed, is started again. A power cut stops both, and the stall is started again
    // on the image the disk holds m_delay seconds later.
    void Kill(Victim victim, StoreSimulator& store)
    {
        if (victim == Victim::Processor) {
            KillProcessor();
            return;
        }
        if (victim == Victim::Power) {
            KillProcessor();
            ASSERT_EQ(m_run.Close(SIGKILL), -1);
            ASSERT_TRUE(testing_support::WaitFor([&] { return ProcessesOf(Prog() / "tillward").empty(); }));
            const std::vector<std::string> images = m_disk->TakeImages({ m_delay });
            ASSERT_EQ(images.size(), 1u) << m_disk->Why();
            ASSERT_TRUE(m_disk->Unplug()) << m_disk->Why();
            ASSERT_TRUE(m_disk->BootForGood(images.front())) << m_disk->Why() << m_disk->FsckReport(images.front());
            // What the image's log holds.
            m_activeAtKill = ActiveCount();
            ASSERT_TRUE(StartStall(store));
            AnswerLogin(store);
            return;
        }
        ASSERT_EQ(m_run.Close(SIGKILL), -1);
        // Counted once the stall is gone: it may have come back to its payments by itself before the blow.
        m_activeAtKill = ActiveCount();
        ASSERT_TRUE(StartStall(store));
        AnswerLogin(store);
    }

    // One run at the point: a blow, a restart, and the store settling its ticket as a store does.
    Outcome RunOnce(StoreSimulator& store, const KillCase& kill, const std::string& ticket)
    {
        Outcome outcome;
        const size_t from = store.Events("pos-booked").size();
        const HostRecord before = Host();
        const bool isVoid = kill.point == Point::VoidStarting || kill.point == Point::VoidRunning;
        std::string eps;
        if (isVoid) {
            eps = PaySale(store, ticket, from);
            EXPECT_FALSE(eps.empty()) << "the sale to void";
        }
        const std::string voidRequest = R"(pos-void {"Transaction":{"TICKET":")" + ticket +
                                        R"(","SUBTICKET":"0","EPSNUMBER":")" + eps + R"("},"VOIDAMOUNT":400})";
        const bool slow = kill.victim == Victim::Stall;
        std::string sign;
        switch (kill.point) {
        case Point::PaymentStarted:
            Engine("");
            sign = "Info | (Retail) Begin payment on ticket (TKT " + ticket + ".0).";
            break;
        case Point::WaitingForSwipe:
            Engine(kHeldSwipe);
            sign = "Info | (Retail) Payment started, waiting for swipe (TKT " + ticket + ".0).";
            break;
        case Point::PaymentProcessing:
        case Point::WaitingForPos:
            Engine(slow ? kSlowHost : kHeldHost);
            sign = "Info | (Retail) Starting auto-tender payment.";
            break;
        case Point::AfterApproval:
            Engine("");
            sign = "Info | (Retail) Auto tender Payment finished TKT: " + ticket + ".0, RESULT: 1,";
            break;
        case Point::VoidStarting:
            sign = "Info | (Retail) Void processing TKT " + ticket + ".0 EPS: " + eps + ".";
            break;
        case Point::DeclineProcessing:
            Engine(std::string(kDeclines) + (slow ? kSlowHost : kHeldHost));
            sign = "Info | (Retail) Starting auto-tender payment.";
            break;
        case Point::AfterDecline:
            Engine(kDeclines);
            sign = "Info | (Retail) Auto tender Payment finished TKT: " + ticket + ".0, RESULT: 3,";
            break;
        case Point::VoidRunning:
            Engine(slow ? kSlowHost : kHeldHost);
            sign = "Info | (Retail) Void started.";
            break;
        case Point::ProcessingNotice:
            Engine(slow ? kLateHost : kHeldHost);
            sign = "Warning | (Retail) No payment result within ";
            break;
        case Point::SaleAtHost:
            Engine("");
            break;
        }
        // Counted once the log has caught up with the last run's settlement.
        if (!CatchUpWithLog(store)) {
            return outcome;
        }
        const int signs = DriverCount(sign);
        const int active = ActiveCount();
        std::filesystem::remove(HoldSign());
        // As on a stall long in use: what came before the sale is on the disk.
        if (m_disk && !m_disk->Settle()) {
            ADD_FAILURE() << m_disk->Why();
            return outcome;
        }
        store.Command(isVoid ? voidRequest : "pos-ticket " + Ticket(ticket, "4.00"));
        const bool reached = kill.point == Point::SaleAtHost
                                 ? m_run.WaitUntil([&] { return std::filesystem::exists(HoldSign()); },
                                                   "the sale held at the host", std::chrono::seconds(60))
                                 : WaitForDriver(sign, signs + 1);
        if (!reached) {
            return outcome;
        }
        if (kill.point == Point::WaitingForPos) {
            const int lost = DriverCount("Warning | (Retail) Lost POS conn while active.");
            if (!store.DropUntil(
                    [&] { return WaitForDriver("Warning | (Retail) Lost POS conn while active.", lost + 1); })) {
                return outcome;
            }
        }
        Kill(kill.victim, store);
        if (HasFatalFailure()) {
            return outcome;
        }
        Engine("");
        if (kill.point == Point::WaitingForPos && kill.victim == Victim::Processor) {
            AnswerLogin(store);
        }
        const int activeBefore = kill.victim == Victim::Processor ? active : m_activeAtKill;
        EXPECT_TRUE(m_run.WaitUntil([&] { return ActiveCount() > activeBefore; }, "payments active again",
                                    std::chrono::seconds(60)))
            << InOrder({ "(none)" }).message();

        if (isVoid) {
            SettleVoid(store, voidRequest, from);
        } else {
            // The store shows its ticket with what it booked; the stall pays what is still due.
            store.Command("pos-ticket-again");
            EXPECT_TRUE(m_run.WaitUntil([&] { return StoreDue(store, from) == "0.00"; }, "the ticket paid",
                                        std::chrono::seconds(60)))
                << InOrder({ "(none)" }).message();
        }
        EXPECT_TRUE(m_run.WaitUntil(
            [&] { return !std::filesystem::exists(PaymentFile()) && !std::filesystem::exists(VoidFile()); },
            "the resolution files gone", std::chrono::seconds(30)));
        // Shown the settled ticket, the stall has nothing to pay: anything it still held is behind it. (A voided
        // sale leaves its ticket due again, so it is not shown.)
        if (!isVoid) {
            const std::string nothingLine = "Info | (Retail) No payment needed on ticket (TKT " + ticket + ".0).";
            EXPECT_TRUE(CatchUpWithLog(store));
            const int nothing = DriverCount(nothingLine);
            store.Command("pos-ticket-again");
            WaitForDriver(nothingLine, nothing + 1);
            // The log is written a pass at a time: a line may show well after the settlement the test saw, so the
            // lines' order tells what came after the stall first found nothing to pay, not counts taken before.
            const std::vector<std::string> lines = DriverLines();
            const auto has = [](std::string text) {
                return [text](const std::string& line) { return line.find(text) != std::string::npos; };
            };
            const auto settled = std::find_if(lines.begin(), lines.end(), has(nothingLine));
            EXPECT_EQ(std::count_if(settled, lines.end(), has(kBeginAny)), 0)
                << "a payment began on the settled ticket\n"
                << InOrder({ "(none)" }).message();
        }

        HostResults(before, Host(), isVoid, outcome);
        StoreResults(store, from, outcome);
        for (const auto& [number, cents] : outcome.approved) {
            const auto booked = outcome.booked.find(number);
            if (booked != outcome.booked.end() && booked->second == cents) {
                continue;
            }
            ++(ToldToCheck(store, ticket, number, cents) ? outcome.toCheck : outcome.losses);
        }
        for (const auto& [number, cents] : outcome.booked) {
            // A booking the processor never approved charges nobody, but the store counts it paid.
            outcome.losses += outcome.approved.count(number) ? 0 : 1;
        }
        // The ticket needed one charge of its amount; one the store was told to check is not charged silently.
        outcome.doubles += std::max<int>(0, static_cast<int>(outcome.approved.size()) - outcome.toCheck - 1);
        if (isVoid) {
            outcome.losses +=
                outcome.voidsApproved > outcome.voidsBooked ? outcome.voidsApproved - outcome.voidsBooked : 0;
            outcome.losses += outcome.voidsBooked == 0 ? 1 : 0;
            outcome.doubles += std::max(0, outcome.voidsApproved - 1) + std::max(0, outcome.voidsBooked - 1);
        }
        return outcome;
    }

    // A store whose void got no success answer asks again, a few times.
    void SettleVoid(StoreSimulator& store, const std::string& voidRequest, size_t from)
    {
        const auto booked = [&] {
            Outcome seen;
            StoreResults(store, from, seen);
            return seen.voidsBooked > 0;
        };
        for (int attempt = 0; attempt < 4 && !booked(); ++attempt) {
            const size_t answers = VoidAcks(store, "").size();
            store.Command(voidRequest);
            if (!m_run.WaitUntil([&] { return VoidAcks(store, "").size() > answers; }, "an answer to the void",
                                 std::chrono::seconds(60))) {
                return;
            }
            // Refused while the stall still runs the void it kept: its own result may come yet.
            testing_support::WaitFor(booked, std::chrono::seconds(10));
        }
    }

    std::string VoidFile() const { return Root() + "/data/stall/payment/voidresolution.json"; }

    // The point's runs (for a power cut, at each delay in turn), each judged; one table line per delay.
    void RunPoint(const KillCase& kill)
    {
        const bool power = kill.victim == Victim::Power;
        if (power) {
            ASSERT_NO_FATAL_FAILURE(UsePowerCutDisk());
        }
        if (kill.point == Point::SaleAtHost) {
            HoldSalesAtTheHost();
        }
        StoreSimulator store(m_dir.Str());
        StartSelling(store);
        const int runs = RunsPerPoint();
        int ticket = 500;
        for (const int delay : power ? testing_support::PowerCutDelays({ 0, 6 }) : std::vector<int> { 0 }) {
            m_delay = delay;
            Outcome total;
            int charges = 0;
            for (int run = 0; run < runs && !HasFatalFailure(); ++run) {
                SCOPED_TRACE("run " + std::to_string(run) + (power ? ", image " + std::to_string(delay) + " s" : ""));
                const Outcome outcome = RunOnce(store, kill, std::to_string(ticket++));
                EXPECT_EQ(outcome.doubles, 0) << InOrder({ "(none)" }).message();
                EXPECT_EQ(outcome.losses, 0) << InOrder({ "(none)" }).message() << ProcessorLog();
                EXPECT_EQ(outcome.booked.size(), 1u) << "one charge for the ticket";
                charges += static_cast<int>(outcome.booked.size());
                total.doubles += outcome.doubles;
                total.losses += outcome.losses;
                total.toCheck += outcome.toCheck;
            }
            const char* const points[] = { "PaymentStarted",   "WaitingForSwipe",   "PaymentProcessing",
                                           "AfterApproval",    "WaitingForPos",     "VoidStarting",
                                           "VoidRunning",      "DeclineProcessing", "AfterDecline",
                                           "ProcessingNotice", "SaleAtHost" };
            const std::string program = kill.victim == Victim::Stall       ? "stall"
                                        : kill.victim == Victim::Processor ? "tillward"
                                                                           : "power@" + std::to_string(delay) + "s";
            std::cout << "kill-table: " << points[static_cast<int>(kill.point)] << " " << program << " " << runs << " "
                      << charges << " " << total.doubles << " " << total.losses << " " << total.toCheck << std::endl;
        }
    }

    std::unique_ptr<testing_support::PowerCutDisk> m_disk;
    // Seconds from a power cut to its image.
    int m_delay = 0;
    size_t m_logins = 0;
    int m_activeAtKill = 0;
};

class PaymentKillTest : public PaymentStopTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(PaymentKillTest, EveryChargeAndVoidIsBookedOnceAfterAKill) { RunPoint(GetParam()); }

const KillCase kKills[] = {
    { "StallPaymentStarted", Point::PaymentStarted, Victim::Stall },
    { "StallWaitingForSwipe", Point::WaitingForSwipe, Victim::Stall },
    { "StallPaymentProcessing", Point::PaymentProcessing, Victim::Stall },
    { "StallAfterApproval", Point::AfterApproval, Victim::Stall },
    { "StallWaitingForPos", Point::WaitingForPos, Victim::Stall },
    { "StallVoidStarting", Point::VoidStarting, Victim::Stall },
    { "StallVoidRunning", Point::VoidRunning, Victim::Stall },
    { "StallDeclineProcessing", Point::DeclineProcessing, Victim::Stall },
    { "StallAfterDecline", Point::AfterDecline, Victim::Stall },
    { "StallProcessingNotice", Point::ProcessingNotice, Victim::Stall },
    { "ProcessorPaymentStarted", Point::PaymentStarted, Victim::Processor },
    { "ProcessorWaitingForSwipe", Point::WaitingForSwipe, Victim::Processor },
    { "ProcessorPaymentProcessing", Point::PaymentProcessing, Victim::Processor },
    { "ProcessorAfterApproval", Point::AfterApproval, Victim::Processor },
    { "ProcessorWaitingForPos", Point::WaitingForPos, Victim::Processor },
    { "ProcessorVoidStarting", Point::VoidStarting, Victim::Processor },
    { "ProcessorVoidRunning", Point::VoidRunning, Victim::Processor },
    { "ProcessorDeclineProcessing", Point::DeclineProcessing, Victim::Processor },
    { "ProcessorAfterDecline", Point::AfterDecline, Victim::Processor },
    { "ProcessorProcessingNotice", Point::ProcessingNotice, Victim::Processor },
};

INSTANTIATE_TEST_SUITE_P(Points, PaymentKillTest, ::testing::ValuesIn(kKills),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

const KillCase kPowerCuts[] = {
    { "PaymentStarted", Point::PaymentStarted, Victim::Power },
    { "WaitingForSwipe", Point::WaitingForSwipe, Victim::Power },
    { "PaymentProcessing", Point::PaymentProcessing, Victim::Power },
    { "SaleAtHost", Point::SaleAtHost, Victim::Power },
    { "AfterApproval", Point::AfterApproval, Victim::Power },
    { "WaitingForPos", Point::WaitingForPos, Victim::Power },
    { "VoidStarting", Point::VoidStarting, Victim::Power },
    { "VoidRunning", Point::VoidRunning, Victim::Power },
    { "DeclineProcessing", Point::DeclineProcessing, Victim::Power },
    { "AfterDecline", Point::AfterDecline, Victim::Power },
    { "ProcessingNotice", Point::ProcessingNotice, Victim::Power },
};

// Only for the table (root and loop devices, minutes a point); the test below takes its new point.
INSTANTIATE_TEST_SUITE_P(DISABLED_PowerCutPoints, PaymentKillTest, ::testing::ValuesIn(kPowerCuts),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

class PaymentPowerCutTest : public PaymentStopTest {};

// The power goes the moment the host holds a sale, while the disk is too busy to have synced what was left to it:
// booted on what the disk held then, the programs tell the store of the sale as an error for it to check (or
// reverse it), never nothing, and the ticket's second charge is not a silent one.
TEST_F(PaymentPowerCutTest, ASaleTheHostHeldAtAPowerCutIsToldToTheStoreAfterTheBoot)
{
    ASSERT_NO_FATAL_FAILURE(UsePowerCutDisk());
    HoldSalesAtTheHost();
    StoreSimulator store(m_dir.Str());
    StartSelling(store);
    m_delay = 0;
    const Outcome outcome = RunOnce(store, { "SaleAtHost", Point::SaleAtHost, Victim::Power }, "41");
    std::ostringstream charges;
    charges << "the host holds:";
    for (const auto& [sequence, cents] : Host().sales) {
        charges << " " << sequence << " (" << cents << ")";
    }
    charges << "; the store booked:";
    for (const auto& [sequence, cents] : Booked(store)) {
        charges << " " << sequence << " (" << cents << ")";
    }
    EXPECT_EQ(outcome.toCheck + outcome.reversed, 1) << charges.str() << "\n"
                                                     << InOrder({ "(none)" }).message() << ProcessorLog();
    EXPECT_EQ(outcome.doubles, 0) << charges.str();
    EXPECT_EQ(outcome.losses, 0) << charges.str();
    EXPECT_EQ(outcome.booked.size(), 1u) << "one charge booked for the ticket";
}

}  // namespace
