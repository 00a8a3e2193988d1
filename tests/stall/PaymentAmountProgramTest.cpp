// The amounts the real programs charge: the stall's payment driver, its payment processor with the simulated engine,
// and the store simulator playing the point of sale.

#include "stall/PaymentProgramFixture.h"

#include "data/volm4/MoneyText.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace payment_program_test;

constexpr const char* kWaitingForTheCard = "Info | (Retail) Payment started, waiting for swipe (TKT 31.0).";

// The store's ticket changes between the start of a payment and its claim (a coupon, an added item) and is not
// sent again before the claim: the stall charges what the claimed ticket shows due.
class PaymentClaimedDueTest : public PaymentProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(PaymentClaimedDueTest, ChargesWhatTheClaimedTicketShowsDue)
{
    const int due = GetParam();
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    // The first claim goes unanswered; the store's ticket changes before the stall claims it again.
    store.Command("pos-claim none");
    store.Command("pos-ticket " + Ticket("31", "8.00"));
    ASSERT_TRUE(store.WaitForEvents("pos-claim", 1));
    store.Command("pos-keep " + Ticket("31", FormatCents(due)));

    ASSERT_TRUE(m_run.WaitUntil([&] { return !BookedAmounts(store).empty(); }, "a booking", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    EXPECT_EQ(BookedAmounts(store), std::vector<int> { due });
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    const std::string amount = std::to_string(due);
    EXPECT_TRUE(InOrder({ kWaitingForTheCard, "Info | (Retail) Ticket claim success, processing payment.",
                          "Payment finished TKT: 31.0, RESULT: 1, DUE: " + amount + ", PAID: " + amount + ", REMAIN: 0",
                          kResolvedWithPos }));
}

INSTANTIATE_TEST_SUITE_P(Dues, PaymentClaimedDueTest, ::testing::Values(300, 1200),
                         [](const ::testing::TestParamInfo<int>& info) { return "Due" + std::to_string(info.param); });

// After a booking the store's ticket asks for more, of the same amount as the charge: it is a new debt, and charged.
struct NewDebtCase {
    const char* name;
    const char* firstDue;  // the ticket's first amount due
    int firstBooked;       // what the engine approves of it
    const char* total;     // the store's ticket with the new debt
    const char* due;
    const char* authorised;
};

class PaymentNewDebtTest : public PaymentProgramTest, public ::testing::WithParamInterface<NewDebtCase> {};

TEST_P(PaymentNewDebtTest, IsChargedAfterTheBookedCharge)
{
    const NewDebtCase& c = GetParam();
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    HoldNextAcknowledgement(store);
    store.Command("pos-ticket " + Ticket("31", c.firstDue));
    ASSERT_TRUE(TakeCardBack(store, 1));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(PaymentFile()); }, "the resolution file gone",
                                std::chrono::seconds(30)));

    store.Command(R"(pos-ticket {"Id":"31","State":"TOTALED","Total":")" + std::string(c.total) +
                  R"(","Tax":"0.00","AmountDue":")" + c.due + R"(","AmountAuthSubTicketZero":")" + c.authorised +
                  R"("})");
    // The next card only once the new debt's payment waits for it.
    ASSERT_TRUE(WaitForDriver("Begin Auto-Tender TKT: 31.0 DUE: " + std::to_string(*ReadCents(c.due)) + ".", 2));
    HoldNextAcknowledgement(store);
    Engine("");
    ASSERT_TRUE(TakeCardBack(store, 2));
    const std::string heldBack = "cents on ticket 31.0 already charged and booked";
    ASSERT_TRUE(m_run.WaitUntil([&] { return BookedAmounts(store).size() >= 2 || DriverCount(heldBack) > 0; },
                                "the new debt charged, or held back", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    EXPECT_EQ(DriverCount(heldBack), 0) << InOrder({ "(none)" }).message();
    EXPECT_EQ(BookedAmounts(store), (std::vector<int> { c.firstBooked, c.firstBooked }));
    EXPECT_EQ(store.Events("pos-booked").back()["amount"], c.firstBooked);
}

const NewDebtCase kNewDebts[] = {
    // A reorder: total 16.00, the first 8.00 authorised, 8.00 due.
    { "Reorder", "8.00", 800, "16.00", "8.00", "8.00" },
    // Half of 8.02 approved, then an item added brings the due back to 8.02.
    { "DueBackAfterAPartialApproval", "8.02", 401, "12.03", "8.02", "4.01" },
};

INSTANTIATE_TEST_SUITE_P(Debts, PaymentNewDebtTest, ::testing::ValuesIn(kNewDebts),
                         [](const ::testing::TestParamInfo<NewDebtCase>& info) { return info.param.name; });

// A store that leaves the authorised amount out of its tickets, and new money owed after a booked charge: 5.00 more
// after a full charge (a reorder) or after a partial approval of 5.00 on 8.00 (an item added). The new money is
// paid once; a copy of the ticket from before either booking starts no payment; the host holds what the store booked.
struct NewMoneyCase {
    const char* name;
    const char* engine;  // what the terminal does for the first charge
    int firstBooked;
    const char* newTotal;  // the store's ticket with the new money, 5.00 due
};

class PaymentNewMoneyTest : public PaymentProgramTest, public ::testing::WithParamInterface<NewMoneyCase> {};

TEST_P(PaymentNewMoneyTest, IsPaidOnceAndAnOlderCopyStartsNothing)
{
    const NewMoneyCase& c = GetParam();
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-auth omit");
    Engine(c.engine);
    HoldNextAcknowledgement(store);
    store.Command("pos-ticket " + Ticket("31", "8.00"));
    ASSERT_TRUE(TakeCardBack(store, 1));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    ASSERT_EQ(BookedAmounts(store), std::vector<int> { c.firstBooked });

    const auto sendCopy = [&](const std::string& ticket) {
        store.Command(Retail("RQST", "POST", "/retail/ticket", R"({"Ticket":)" + ticket + "}"));
    };
    sendCopy(Ticket("31", "8.00"));
    ASSERT_TRUE(WaitForDriver(
        "Info | (Retail) 800 cents on ticket 31.0 already charged and booked; waiting for the store's ticket."));

    const std::string newMoney =
        R"({"Id":"31","State":"TOTALED","Total":")" + std::string(c.newTotal) + R"(","Tax":"0.00","AmountDue":"5.00"})";
    store.Command("pos-ticket " + newMoney);
    ASSERT_TRUE(WaitForDriver("Begin Auto-Tender TKT: 31.0 DUE: 500."));
    Engine("");
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, 2));
    sendCopy(newMoney);
    ASSERT_TRUE(WaitForDriver(
        "Info | (Retail) 500 cents on ticket 31.0 already charged and booked; waiting for the store's ticket."));
    ASSERT_TRUE(CatchUpWithLog(store));

    EXPECT_EQ(BookedAmounts(store), (std::vector<int> { c.firstBooked, 500 }));
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    EXPECT_EQ(DriverCount("Begin Auto-Tender TKT: 31.0 DUE: 500."), 1);
    std::vector<int> sales;
    for (const auto& [eps, cents] : Host().sales) {
        sales.push_back(cents);
    }
    std::sort(sales.begin(), sales.end());
    EXPECT_EQ(sales, (std::vector<int> { 500, c.firstBooked }));
}

const NewMoneyCase kNewMoney[] = {
    { "ReorderAfterAFullCharge", "", 800, "13.00" },
    { "ItemAddedAfterAPartialApproval", "card = gift\ngift_balance = 500\n", 500, "10.00" },
};

INSTANTIATE_TEST_SUITE_P(Sequences, PaymentNewMoneyTest, ::testing::ValuesIn(kNewMoney),
                         [](const ::testing::TestParamInfo<NewMoneyCase>& info) { return info.param.name; });

// A totaled ticket whose amount due the stall cannot read is owed, not paid: the customer is sent to pay at the
// window (the payment error prompt, one Error line), no payment begins and no "nothing due" result shows.
TEST_F(PaymentProgramTest, ATicketWhoseAmountDueCannotBeReadSendsTheCustomerToPayAtTheWindow)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    // Past the 32-bit range of cents too: no amount the stall can charge.
    const std::vector<std::pair<std::string, std::string>> tickets = {
        { "41", "4" }, { "42", "4.00 " }, { "43", "$4.00" }, { "45", "21474837.00" }, { "46", "99999999999.99" }
    };
    for (const auto& [id, due] : tickets) {
        SCOPED_TRACE("due \"" + due + "\"");
        const int errors = DriverCount("Error | ");
        const int prompts = DriverCount("Trace | (Retail) UI Show Swipe (Payment Error)");
        store.Command("pos-ticket " + Ticket(id, due));
        ASSERT_TRUE(WaitForDriver("Error | (Retail) Amount due \"" + due + "\" on ticket " + id +
                                  ".0 cannot be read; the customer pays at the window."));
        EXPECT_EQ(DriverCount("Error | "), errors + 1);
        EXPECT_EQ(DriverCount("Trace | (Retail) UI Show Swipe (Payment Error)"), prompts + 1);
    }
    // A readable ticket after them is paid: the driver went on, and every line of the three is in the log.
    store.Command("pos-ticket " + Ticket("44", "4.00"));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    // Ticket 44's approval is the only result shown.
    for (const auto& [id, due] : tickets) {
        EXPECT_EQ(DriverCount("No payment needed on ticket (TKT " + id + ".0)"), 0) << id;
    }
    EXPECT_EQ(DriverCount("UI Show Result (Zero Due)"), 0);
    EXPECT_EQ(DriverCount("Begin payment on ticket (TKT 4"), 1);
    EXPECT_EQ(DriverCount("Begin Auto-Tender"), 1);
    EXPECT_EQ(BookedAmounts(store), std::vector<int> { 400 });
    EXPECT_EQ(Host().sales.size(), 1u);
}

// A store that leaves the authorised amount out of its tickets: after a partial approval its updated ticket, with
// the charge taken off what is due, asks for the rest, which is paid once; a copy of the ticket from before the
// booking starts no payment.
TEST_F(PaymentProgramTest, AfterAPartialApprovalTheRestIsPaidOnceWhenTheStoreLeavesOutTheAuthorisedAmount)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-auth omit");
    // The engine approves half of an amount ending in .02.
    HoldNextAcknowledgement(store);
    store.Command("pos-ticket " + Ticket("31", "11.02"));
    ASSERT_TRUE(TakeCardBack(store, 1));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    ASSERT_EQ(BookedAmounts(store), std::vector<int> { 551 });
    EXPECT_TRUE(InOrder({ "Payment finished TKT: 31.0, RESULT: 2, DUE: 1102, PAID: 551, REMAIN: 551" }));
    // The rest is begun from the acknowledgement's own ticket.
    ASSERT_TRUE(WaitForDriver("Begin Auto-Tender TKT: 31.0 DUE: 551."));

    // The copy ends that payment and begins none of its own.
    store.Command(Retail("RQST", "POST", "/retail/ticket", R"({"Ticket":)" + Ticket("31", "11.02") + "}"));
    ASSERT_TRUE(WaitForDriver(
        "Info | (Retail) 1102 cents on ticket 31.0 already charged and booked; waiting for the store's ticket."));

    store.Command("pos-ticket-again");
    ASSERT_TRUE(WaitForDriver("Begin Auto-Tender TKT: 31.0 DUE: 551.", 2));
    Engine("");
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, 2));
    ASSERT_TRUE(CatchUpWithLog(store));
    EXPECT_EQ(BookedAmounts(store), (std::vector<int> { 551, 551 }));
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    EXPECT_EQ(Host().sales.size(), 2u);
    EXPECT_EQ(DriverCount("Auto tender Payment finished TKT: 31.0, RESULT: 1, DUE: 551, PAID: 551"), 1);
    EXPECT_EQ(DriverCount("Begin Auto-Tender TKT: 31.0 DUE: 1102."), 1);
}

// A phone-app tip proposed while the ticket's card payment waits for the card is charged for the tip's own amount:
// the host and the store see 3.00 charged as a tip, and the ticket's 8.00 is then paid by card, once.
TEST_F(PaymentProgramTest, APhoneAppTipProposedWhileACardIsAwaitedIsChargedForItsOwnAmount)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    // No card comes until the test lets it.
    Engine("swipe_delay_ms = 600000\n");
    store.Command("pos-ticket " + Ticket("31", "8.00"));
    ASSERT_TRUE(WaitForDriver(kWaitingForTheCard));
    store.Command(Retail("DATA", "SEND", "/customer",
                         R"({"Customer":{"Bus":"WORK","Type":"RQST","To":"Stall","From":"CustomerSrvc",)"
                         R"("For":"PROPOSE TIP","GiftcardNumber":"6006491234567890","TipAmount":"3.00"}})"));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    const std::vector<Json::Value> tip = ResolutionsSent(store, "TICKET", "31");
    ASSERT_FALSE(tip.empty());
    EXPECT_EQ(tip[0]["PAYMENTTYPE"], 1);
    EXPECT_EQ(tip[0]["ORIGINALAMOUNTDUE"], 300);
    EXPECT_EQ(tip[0]["AMOUNTPAID"], 300);
    EXPECT_EQ(tip[0]["Transaction"]["TIPAMOUNT"], 0);

    // The ticket's payment begins again; the card is read now.
    ASSERT_TRUE(WaitForDriver("Begin Auto-Tender TKT: 31.0 DUE: 800.", 2));
    Engine("");
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, 2));
    ASSERT_TRUE(CatchUpWithLog(store));
    std::vector<int> charged;
    for (const auto& [eps, cents] : Host().sales) {
        charged.push_back(cents);
    }
    std::sort(charged.begin(), charged.end());
    EXPECT_EQ(charged, (std::vector<int> { 300, 800 }));
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    EXPECT_TRUE(InOrder({ "Begin Auto-Tender TKT: 31.0 TIP: 300.", "Tip request received, claim TKT 31",
                          "Manual Payment finished TKT: 31.0, RESULT: 1, DUE: 300, PAID: 300, REMAIN: 0",
                          "Auto tender Payment finished TKT: 31.0, RESULT: 1, DUE: 800, PAID: 800, REMAIN: 0" }));
}

// A phone-app tip the stall cannot charge (nothing, less, or past what the stall can hold) on a paid ticket is
// answered as failed and begins no payment; a tip after them is begun, once.
TEST_F(PaymentProgramTest, APhoneAppTipThatCannotBeChargedIsRefusedAndBeginsNoPayment)
{
    StoreSimulator store(m_dir.Str());
    StartActive(store);
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    store.Command("pos-ticket-again");
    ASSERT_TRUE(WaitForDriver("Info | (Retail) No payment needed on ticket (TKT 31.0)."));
    // The gift card's tip is paid by the phone app alone: no card is read meanwhile.
    Engine("swipe_delay_ms = 600000\n");
    const auto tip = [&](const std::string& amount) {
        store.Command(Retail("DATA", "SEND", "/customer",
                             R"({"Customer":{"Bus":"WORK","Type":"RQST","To":"Stall","From":"CustomerSrvc",)"
                             R"("For":"PROPOSE TIP","GiftcardNumber":"6006491234567890","TipAmount":")" +
                                 amount + R"("}})"));
    };
    const std::pair<const char*, const char*> refused[] = { { "0.00", "Tip amount must be more than zero" },
                                                            { "-1.00", "Tip amount must be more than zero" },
                                                            { "99999999999.99", "Tip amount cannot be read" } };
    for (const auto& [amount, error] : refused) {
        SCOPED_TRACE(amount);
        tip(amount);
        const std::string answer = error;
        EXPECT_TRUE(
            WaitForSent(store, [&](const Json::Value& m) { return IsAnswer(m, "CustomerSrvc", false, answer); }));
    }
    // The driver went on past them: a chargeable tip is begun and settled.
    tip("1.00");
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos, 2)) << InOrder({ "(none)" }).message();
    ASSERT_TRUE(CatchUpWithLog(store));
    EXPECT_EQ(DriverCount("Info | (Retail) Begin tip on ticket (TKT 31.0)."), 1) << InOrder({ "(none)" }).message();
    EXPECT_EQ(DriverCount("Begin Auto-Tender TKT: 31.0 TIP:"), 1);
    EXPECT_EQ(DriverCount("Begin Auto-Tender TKT: 31.0 TIP: 100."), 1);
    EXPECT_EQ(DriverCount("Unable to start payment."), 0);
    // The ticket's charge, and the one result of the tip (the store settles a tip's claim on a paid ticket its way).
    EXPECT_EQ(BookedAmounts(store).size(), 2u) << InOrder({ "(none)" }).message();
}

}  // namespace
