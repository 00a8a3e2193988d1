#include "support/WaitFor.h"
#include "tillward/e2e/TillwardHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include "support/BuildPaths.h"

namespace {

using payment_e2e::Form;
using payment_e2e::Request;
using payment_e2e::Sale;
using payment_e2e::StallPaymentLink;
using payment_e2e::TillwardInstall;
using namespace std::chrono_literals;

// The real program with the simulated engine, driven by the stall's own payment processor client. The link is
// made anew for each start of the program.
class Stall {
public:
    void StartAndConnect()
    {
        ASSERT_TRUE(m_install.Start());
        m_link = std::make_unique<StallPaymentLink>();
        ASSERT_TRUE(m_link->Connect(m_install.Port()));
        // The first status of the booted program.
        ASSERT_TRUE(testing_support::WaitFor(
            [&] {
                m_status = Status();
                return !m_status || (m_status->GetState() != "Bootup" && m_status->GetState() != "Inactive");
            },
            30s));
        ASSERT_TRUE(m_status);
    }

    // Kills the program (SIGKILL unless told otherwise) and drops the link.
    void Stop(int signal = SIGKILL)
    {
        m_link.reset();
        m_install.Stop(signal);
    }

    // Begins a sale and waits for the card on the terminal: the record to run it with.
    CPaymentInfo BeginAndSwipe(const std::string& ticket, const std::string& requested, int tip = 0)
    {
        EXPECT_EQ(Form(m_link->Ask(Sale("BEGIN_PAYMENT", ticket, requested, tip))),
                  "BEGIN_PAYMENT RESP SUCCESS PaymentActive");
        const std::optional<CPaymentInfo> swipe = m_link->ReceiveOperation("PAYMENT_SWIPE");
        EXPECT_EQ(Form(swipe), "PAYMENT_SWIPE DATA SUCCESS SwipePending");
        CPaymentInfo run = swipe.value_or(CPaymentInfo());
        run.SetOperation("RUN_PAYMENT_AUTO");
        return run;
    }

    std::optional<CPaymentInfo> Status() { return m_link->Ask(Request("QUERY_STATUS")); }

    TillwardInstall m_install { testing_support::BuildFolder() };
    std::unique_ptr<StallPaymentLink> m_link;
    // The status answered right after the last start.
    std::optional<CPaymentInfo> m_status;
};

class PaymentSafetyTest : public ::testing::Test, protected Stall {};

TEST_F(PaymentSafetyTest, EngineWithoutATransactionTimeOutStillWaitsForTheHost)
{
    // The host answers after 1.5 s; the engine's time-out query fails, or answers 0.
    const char* engines[] = {
        "host_delay_ms = 1500\nfail_entry = QEV_EPS_GET_TransactionTimeout\n",
        "host_delay_ms = 1500\ntransaction_timeout_s = 0\n",
    };
    m_install.Control(engines[0]);
    StartAndConnect();
    int sales = 0;
    for (const char* engine : engines) {
        SCOPED_TRACE(engine);
        m_install.Control(engine);
        const std::optional<CPaymentInfo> result = m_link->Ask(BeginAndSwipe("70", "1300"));
        EXPECT_EQ(Form(result), "RUN_PAYMENT_AUTO DATA SUCCESS PaymentResolved");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetTransactionState(), "FULL_AUTH");
        EXPECT_EQ(result->GetAmountAuthorizedText(), "1300");
        EXPECT_EQ(Form(m_link->Ask(Request("END_PAYMENT"))), "END_PAYMENT RESP SUCCESS Idle");
        EXPECT_TRUE(m_install.LogHas(
            "The engine gave no transaction time-out (0); waiting up to 120 seconds for the host.", ++sales));
    }
}

TEST_F(PaymentSafetyTest, ManualSaleAskedBeforeTheTerminalIsReadyIsSetUpFirst)
{
    m_install.Control("gift_balance = 5000\n");
    StartAndConnect();
    // From now on the terminal is not ready for a sale: the manual run comes while it is being prepared.
    m_install.Control("gift_balance = 5000\nready_delay_ms = 600000\n");
    EXPECT_EQ(Form(m_link->Ask(Sale("BEGIN_PAYMENT", "71", "1300"))), "BEGIN_PAYMENT RESP SUCCESS PaymentActive");
    CPaymentInfo manual = Sale("RUN_PAYMENT_MANUAL", "71", "1300");
    manual.SetCardNumber("6000123412341234");
    const std::optional<CPaymentInfo> result = m_link->Ask(manual);
    EXPECT_EQ(Form(result), "RUN_PAYMENT_MANUAL DATA SUCCESS PaymentResolved");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(result->GetAmountAuthorizedText(), "1300");
    EXPECT_EQ(result->GetBalanceText(), "3700");
    EXPECT_TRUE(m_install.LogHas("(PaymentScatInit) Setting up the sale before the manual run."));
}

TEST_F(PaymentSafetyTest, AmountsThatCannotBeChargedAreRefusedBeforeTheTerminal)
{
    StartAndConnect();
    struct Amount {
        const char* requested;
        int tip;
    };
    const Amount refused[] = {
        { "-500", 0 }, { "0", 0 },     { "abc", 0 },     { "99999999999", 0 },
        { "", 0 },     { "12.50", 0 }, { "1000", -200 }, { "2147483600", 100 },
    };
    for (const Amount& amount : refused) {
        SCOPED_TRACE(std::string(amount.requested) + " + " + std::to_string(amount.tip));
        EXPECT_EQ(Form(m_link->Ask(Sale("BEGIN_PAYMENT", "72", amount.requested, amount.tip))),
                  "BEGIN_PAYMENT RESP FAILURE Idle");
    }
    CPaymentInfo run = BeginAndSwipe("72", "1300");
    for (const Amount& amount : refused) {
        SCOPED_TRACE(std::string("run ") + amount.requested + " + " + std::to_string(amount.tip));
        CPaymentInfo bad = run;
        bad.SetAmountRequested(amount.requested);
        bad.SetTipAmount(amount.tip);
        EXPECT_EQ(Form(m_link->Ask(bad)), "RUN_PAYMENT_AUTO RESP FAILURE SwipePending");
    }
    EXPECT_TRUE(
        m_install.LogHas("(Idle) Refused BEGIN_PAYMENT: amount \"abc\" with tip 0 cents is not a chargeable amount."));
    EXPECT_TRUE(m_install.LogHas(
        "(Swipe Pending) Refused RUN_PAYMENT_AUTO: amount \"-500\" with tip 0 cents is not a chargeable amount."));
    // No refused sale reached the engine: the first one it runs has its first sequence number.
    EXPECT_EQ(m_install.EngineState(), "");
    const std::optional<CPaymentInfo> result = m_link->Ask(run);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(result->GetAmountAuthorizedText(), "1300");
    EXPECT_EQ(result->GetSequenceNumber(), "100001");
}

TEST_F(PaymentSafetyTest, TipOnlySaleIsLoggedAndChargedForTheTip)
{
    StartAndConnect();
    CPaymentInfo run = BeginAndSwipe("73", "", 200);
    EXPECT_TRUE(m_install.LogHas("(Idle) Begin payment. Ticket: 73.1 for 200 cents."));
    const std::optional<CPaymentInfo> result = m_link->Ask(run);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(result->GetAmountAuthorizedText(), "200");
}

TEST_F(PaymentSafetyTest, TypedCardNumberNeverLeavesInTheClear)
{
    // The host holds the sale: the stall asks for the status meanwhile.
    m_install.Control("swipe = none\nhost_delay_ms = 600000\n");
    StartAndConnect();
    EXPECT_EQ(Form(m_link->Ask(Sale("BEGIN_PAYMENT", "74", "1300"))), "BEGIN_PAYMENT RESP SUCCESS PaymentActive");
    CPaymentInfo manual = Sale("RUN_PAYMENT_MANUAL", "74", "1300");
    manual.SetCardNumber("6000123412341234");
    ASSERT_TRUE(m_link->Send(manual));
    std::optional<CPaymentInfo> status;
    ASSERT_TRUE(testing_support::WaitFor([&] {
        status = Status();
        return status && status->GetState() == "PaymentRunning";
    }));
    EXPECT_EQ(status->GetCardNumber(), "600012******1234");
    EXPECT_EQ(status->GetTicketNumber(), "74");
    // Nor is it kept in the clear.
    EXPECT_EQ(testing_support::ReadFile(m_install.ResolutionPath()).find("6000123412341234"), std::string::npos);
}

TEST_F(PaymentSafetyTest, SimulatedGiftCardSpendsItsBalanceAcrossRestarts)
{
    m_install.Control("card = gift\ngift_balance = 5000\n");
    std::string first;
    for (const char* expected : { "FULL_AUTH", "PARTIAL_AUTH" }) {
        SCOPED_TRACE(expected);
        StartAndConnect();
        const std::optional<CPaymentInfo> result = m_link->Ask(BeginAndSwipe("75", "3000"));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetTransactionState(), expected);
        EXPECT_EQ(result->GetAmountAuthorizedText(), first.empty() ? "3000" : "2000");
        EXPECT_EQ(result->GetBalanceText(), first.empty() ? "2000" : "0");
        // A new sale, not the first one again.
        EXPECT_NE(result->GetSequenceNumber(), first);
        first = result->GetSequenceNumber();
        EXPECT_EQ(Form(m_link->Ask(Request("END_PAYMENT"))), "END_PAYMENT RESP SUCCESS Idle");
        m_link.reset();
        ASSERT_EQ(m_install.Stop(SIGTERM), 0);
    }
}

// The host approves 100 cents more than was asked and declines every void: the charge stands at the host, and the
// stall is told of it as an error that carries the amount the host holds.
TEST_F(PaymentSafetyTest, AnOverApprovalTheHostWillNotVoidIsReportedWithWhatTheHostHolds)
{
    m_install.Control("result = over\nvoid = decline\n");
    StartAndConnect();
    const std::optional<CPaymentInfo> result = m_link->Ask(BeginAndSwipe("76", "1300"));
    ASSERT_EQ(Form(result), "RUN_PAYMENT_AUTO DATA SUCCESS PaymentResolved");
    EXPECT_EQ(result->GetTransactionState(), "ERROR");
    EXPECT_EQ(result->GetAmountAuthorizedText(), "1400");
    const std::string host = m_install.EngineState();
    EXPECT_NE(host.find("sale = " + result->GetSequenceNumber() + " 1400\n"), std::string::npos) << host;
    EXPECT_EQ(host.find("voided"), std::string::npos) << host;
    EXPECT_EQ(Form(m_link->Ask(Request("END_PAYMENT"))), "END_PAYMENT RESP SUCCESS Idle");
}

enum class KillStep { HostHoldsTheSale, HostAnswered, EndInFlight };

// Sales the host approves, each with a kill -9 of the program at the step and a restart: after the restart the
// program reports the sale's outcome to the stall, and it never reports one sale as new twice.
void KillAtEverySale(KillStep step, int runs)
{
    Stall stall;
    ASSERT_NO_FATAL_FAILURE(stall.StartAndConnect());
    ASSERT_EQ(stall.m_status->GetState(), "Idle");
    std::set<std::string> newSales;
    for (int round = 0; round < runs; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const std::string ticket = std::to_string(1000 + round);
        // The engine holds its answer while the step needs it to.
        stall.m_install.Control(step == KillStep::HostHoldsTheSale ? "host_delay_ms = 600000\n"
                                                                   : "host_delay_ms = 0\n");
        const CPaymentInfo run = stall.BeginAndSwipe(ticket, "1300", 200);
        std::optional<CPaymentInfo> before;
        if (step == KillStep::HostHoldsTheSale) {
            const std::string engineBefore = stall.m_install.EngineState();
            ASSERT_TRUE(stall.m_link->Send(run));
            // The engine has the sale once it has handed out its sequence number.
            ASSERT_TRUE(testing_support::WaitFor([&] { return stall.m_install.EngineState() != engineBefore; }));
        } else {
            before = stall.m_link->Ask(run);
            ASSERT_EQ(Form(before), "RUN_PAYMENT_AUTO DATA SUCCESS PaymentResolved");
            EXPECT_EQ(before->GetTransactionState(), "FULL_AUTH");
            EXPECT_TRUE(newSales.insert(before->GetSequenceNumber()).second) << before->GetSequenceNumber();
            if (step == KillStep::EndInFlight) {
                ASSERT_TRUE(stall.m_link->Send(Request("END_PAYMENT")));
            }
        }
        stall.Stop();
        if (step == KillStep::HostHoldsTheSale) {
            stall.m_install.Control("host_delay_ms = 0\n");
        }

        ASSERT_NO_FATAL_FAILURE(stall.StartAndConnect());
        if (step == KillStep::HostHoldsTheSale && stall.m_status->GetState() == "PaymentRunning") {
            // The sale had its host number: the program voids it with the host before it reports it.
            const std::optional<CPaymentInfo> resolved = stall.m_link->ReceiveOperation("RUN_PAYMENT_AUTO");
            ASSERT_EQ(Form(resolved), "RUN_PAYMENT_AUTO DATA SUCCESS PaymentResolved");
            EXPECT_NE(stall.m_install.EngineState().find("voided = " + resolved->GetSequenceNumber() + "\n"),
                      std::string::npos);
            stall.m_status = stall.Status();
        }
        const std::optional<CPaymentInfo>& status = stall.m_status;
        if (step == KillStep::EndInFlight && status->GetState() == "Idle") {
            // The stall's end came through before the kill: it had the outcome already.
            continue;
        }
        ASSERT_EQ(Form(status), "QUERY_STATUS RESP SUCCESS PaymentResolved");
        EXPECT_EQ(status->GetTicketNumber(), ticket);
        EXPECT_EQ(status->GetAmountRequested(), "1300");
        EXPECT_EQ(status->GetTipAmount(), 200);
        if (before) {
            // The same outcome again, not a new sale.
            EXPECT_EQ(status->GetTransactionState(), "FULL_AUTH");
            EXPECT_EQ(status->GetSequenceNumber(), before->GetSequenceNumber());
            EXPECT_EQ(status->GetAmountAuthorizedText(), "1500");
        } else {
            // Whether the host charged the card is unknown: an error the store can check.
            EXPECT_EQ(status->GetTransactionState(), "ERROR");
            EXPECT_EQ(status->GetAmountAuthorizedText(), "0");
        }
        EXPECT_EQ(Form(stall.m_link->Ask(Request("END_PAYMENT"))), "END_PAYMENT RESP SUCCESS Idle");
        EXPECT_FALSE(std::filesystem::exists(stall.m_install.ResolutionPath()));
    }
    EXPECT_EQ(newSales.size(), step == KillStep::HostHoldsTheSale ? 0u : static_cast<size_t>(runs));
}

// Each step is a test of its own, on a program and engine of its own, so the three run side by side.
struct KillCase {
    const char* what;
    KillStep step;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.what; }

class PaymentKillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(PaymentKillTest, SaleOutcomeSurvivesAKill) { KillAtEverySale(GetParam().step, 20); }

INSTANTIATE_TEST_SUITE_P(Steps, PaymentKillTest,
                         ::testing::Values(KillCase { "BeforeTheEngineAnswers", KillStep::HostHoldsTheSale },
                                           KillCase { "AfterTheEngineAnswered", KillStep::HostAnswered },
                                           KillCase { "WhileEndPaymentIsInFlight", KillStep::EndInFlight }),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.what); });

}  // namespace
