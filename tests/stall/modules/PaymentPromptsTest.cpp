/*
 * Drives the payment prompt builders with made-up tickets, payments and voids, and checks the bus
 * packets and log lines that come out. A table of cases describes the state as plain specs; the
 * fixture turns a spec into ticket, payment and void records, wraps them in a view and calls the
 * builder the case names. Packets are not posted but collected in a list by the sender set up in
 * the fixture, and the tests read them back from there. The same records feed a second test that
 * compares the numeric event records, in cents. The records must stay alive while an input made
 * from them is in use, and the list and the captured log must be emptied between cases, since the
 * checks expect exact contents.
 */
#include "stall/modules/PaymentPrompts.h"

#include "stall/BusPost.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testing_support::LogCapture;
using Slot = CAppBusPacket::PayloadIndex;

// A ticket of 12.00 (1.00 tax) with 9.00 due and nothing authorised; subtickets 1 and 2 when asked for.
struct TicketSpec {
    // Not explicit, because the case tables initialise this from bare braces: {} gives the
    // standard ticket, { "9.00", "3.00" } one with 3.00 already authorised, and { "-2.50" } one
    // that owes the customer money.
    TicketSpec(std::string due = "9.00", std::string auth = "0.00", std::string selection = "", bool split = false)
        : amountDue(std::move(due))
        , amountAuth(std::move(auth))
        , selected(std::move(selection))
        , subtickets(split)
    {}
    std::string amountDue;
    // Authorised on the whole ticket. A value above zero with no matching payment record is what
    // leads to the "Previous Payment" prompts, where 3.00 here shows up as the amount charged.
    std::string amountAuth;
    // Id of the subticket being paid, sent as text. Empty stands for the whole ticket, and so does
    // an id beyond the list, such as "3" on a ticket split in two.
    std::string selected;
    bool subtickets;
};

// Builds the ticket by way of JSON and FromJson, so the amounts pass through the ticket's own
// parsing rather than being set field by field.
std::unique_ptr<CVOLM4_Ticket> MakeTicket(const TicketSpec& spec)
{
    Json::Value json;
    json["Id"] = "1207";
    json["Total"] = "12.00";
    json["Tax"] = "1.00";
    json["AmountDue"] = spec.amountDue;
    json["AmountAuthSubTicketZero"] = spec.amountAuth;
    json["SelectedSubticketID"] = spec.selected;
    if (spec.subtickets) {
        // The two parts add up to the ticket: 5.50 + 6.50 = 12.00 in total and 0.50 + 0.50 = 1.00
        // in tax. Part 1 is partly paid, 2.25 authorised and 3.25 due out of 5.50, while part 2 is
        // unpaid. Neither due amount equals the whole ticket's default 9.00, so a prompt that
        // reads the wrong level fails on its text.
        for (const char* id : { "1", "2" }) {
            Json::Value subticket;
            subticket["Id"] = id;
            subticket["Total"] = std::string(id) == "1" ? "5.50" : "6.50";
            subticket["Tax"] = "0.50";
            subticket["AmountDue"] = std::string(id) == "1" ? "3.25" : "6.50";
            subticket["AmountAuth"] = std::string(id) == "1" ? "2.25" : "0.00";
            json["SubTicketList"].append(subticket);
        }
    }
    auto ticket = std::make_unique<CVOLM4_Ticket>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. A failed parse is therefore reported, but the ticket is still
    // handed on to the test.
    EXPECT_TRUE(ticket->FromJson(json));
    return ticket;
}

// The last payment the store acknowledged: for ticket 1207, whole ticket, unless told otherwise.
struct PaymentSpec {
    PaymentSpec(int32_t result = CVOLM4_PaymentInfo::RESOLUTION_PARTIAL_AUTH, std::string balanceText = "",
                std::string ticketId = "1207", std::string subticketId = "0")
        : resolution(result)
        , balance(std::move(balanceText))
        , ticket(std::move(ticketId))
        , subticket(std::move(subticketId))
    {}
    // Going by the rows that use them, 1 is a payment taken, 2 a partial one, 3 a declined one and
    // 4 an error. On the swipe prompt both 3 and 4 lead to the error text.
    int32_t resolution;
    // Decimal text; empty means the card reported no balance. The prompt's balance text then stays
    // empty and the event record carries -1, which keeps "unknown" apart from a balance of zero.
    std::string balance;
    std::string ticket;
    // "0" is the whole ticket. A payment for subticket "1" is ignored when the whole ticket is
    // being paid, and the prompt falls back to the full amount.
    std::string subticket;
};

// One row of state and expected outcome. The event test reuses the type for its state alone and
// leaves the expected prompt fields unset.
struct Case {
    const char* name;
    TicketSpec ticket;
    // No value means the view gets a null payment, which differs from a payment that is present
    // but belongs to another ticket or subticket.
    std::optional<PaymentSpec> payment;
    // A void record exists in both settings; this decides whether it names ticket 1207 or a
    // different one. False thus also tests that a void of another ticket is ignored.
    bool voidForTicket = false;
    // With this off, a selected subticket is not used: the split ticket row selects "1" but
    // expects the whole ticket's 11.00, 1.00 and 9.00 instead of 3.25 due.
    bool allowsSubticketPayment = true;
    // The builder, by the name of the prompt operation.
    const char* show;
    // The full captured line including its level, which is Trace for some builders and Debug for
    // others, so a change of level fails the row too.
    const char* log;
    // Written as a plain number, so that renumbering the prompt types shows up here as a failure.
    int32_t type;
    // The nine texts in order; "-" is a text that must stay empty.
    std::vector<std::string> texts;
};

// Texts: subtotal, tax, -, amountDue, balance, amountCharged, refundDue, voidedAmount, -.
const std::vector<Case>& Cases()
{
    // The rows pin down which situation wins when several apply. For a swipe, a void of this
    // ticket beats a payment, and a declined or failed payment hides its own amounts: the declined
    // row has a balance of 4.00 and 3.00 paid, yet shows 9.00 due alone. A usable payment shows
    // 3.00 charged, plus the balance if known. With no matching void or payment, an earlier
    // authorisation counts, and otherwise the full amount appears, with the subtotal worked out as
    // 12.00 - 1.00 = 11.00. Bad swipe and payment error ignore both the void and the payment.
    static const std::vector<Case> cases = {
        // Swipe prompts.
        { "swipe, previous void wins over a payment",
          {},
          PaymentSpec {},
          true,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Previous Void)",
          4,
          { "", "", "", "9.00", "", "", "", "7.25", "" } },
        { "swipe, declined payment",
          {},
          PaymentSpec { 3, "4.00" },
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Error)",
          12,
          { "", "", "", "9.00", "", "", "", "", "" } },
        { "swipe, error payment",
          {},
          PaymentSpec { 4 },
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Error)",
          12,
          { "", "", "", "9.00", "", "", "", "", "" } },
        { "swipe, partial payment with balance",
          {},
          PaymentSpec { 2, "4.00" },
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Balance Supported)",
          22,
          { "", "", "", "9.00", "4.00", "3.00", "", "", "" } },
        { "swipe, partial payment without balance",
          {},
          PaymentSpec {},
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Balance Unsupported)",
          24,
          { "", "", "", "9.00", "", "3.00", "", "", "" } },
        { "swipe, payment of another subticket",
          {},
          PaymentSpec { 2, "", "1207", "1" },
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Full Amount)",
          2,
          { "11.00", "1.00", "", "9.00", "", "", "", "", "" } },
        { "swipe, void of another ticket",
          {},
          std::nullopt,
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Full Amount)",
          2,
          { "11.00", "1.00", "", "9.00", "", "", "", "", "" } },
        { "swipe, authorised before",
          { "9.00", "3.00" },
          std::nullopt,
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Previous Payment)",
          16,
          { "", "", "", "9.00", "", "3.00", "", "", "" } },
        { "swipe, selected subticket",
          { "9.00", "0.00", "1", true },
          std::nullopt,
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Previous Payment)",
          16,
          { "", "", "", "3.25", "", "2.25", "", "", "" } },
        { "swipe, subticket past the list is the whole ticket",
          { "9.00", "0.00", "3", true },
          std::nullopt,
          false,
          true,
          "Swipe",
          "Trace | (Retail) UI Show Swipe (Full Amount)",
          2,
          { "11.00", "1.00", "", "9.00", "", "", "", "", "" } },
        // Processing prompts: the same rows.
        { "processing, previous void",
          {},
          std::nullopt,
          true,
          true,
          "Processing",
          "Trace | (Retail) UI Show Processing (Previous Void)",
          7,
          { "", "", "", "9.00", "", "", "", "7.25", "" } },
        { "processing, declined payment",
          {},
          PaymentSpec { 3 },
          false,
          true,
          "Processing",
          "Trace | (Retail) UI Show Processing (Error)",
          8,
          { "", "", "", "9.00", "", "", "", "", "" } },
        { "processing, payment with balance",
          {},
          PaymentSpec { 1, "4.00" },
          false,
          true,
          "Processing",
          "Trace | (Retail) UI Show Processing (Balance Supported)",
          10,
          { "", "", "", "9.00", "4.00", "3.00", "", "", "" } },
        { "processing, payment without balance",
          {},
          PaymentSpec { 1 },
          false,
          true,
          "Processing",
          "Trace | (Retail) UI Show Processing (Balance Unsupported)",
          11,
          { "", "", "", "9.00", "", "3.00", "", "", "" } },
        { "processing, full amount",
          {},
          std::nullopt,
          false,
          true,
          "Processing",
          "Trace | (Retail) UI Show Processing (Full Amount)",
          6,
          { "11.00", "1.00", "", "9.00", "", "", "", "", "" } },
        { "processing, authorised before",
          { "9.00", "3.00" },
          std::nullopt,
          false,
          true,
          "Processing",
          "Trace | (Retail) UI Show Swipe (Previous Payment)",
          9,
          { "", "", "", "9.00", "", "3.00", "", "", "" } },
        // Result prompts.
        { "result, split ticket shows the whole ticket",
          { "9.00", "0.00", "1", true },
          PaymentSpec {},
          false,
          false,
          "Result",
          "Debug | (Retail) UI Show Result (Split Ticket)",
          19,
          { "11.00", "1.00", "", "9.00", "", "", "", "", "" } },
        { "result, refund due",
          { "-2.50" },
          PaymentSpec {},
          false,
          true,
          "Result",
          "Debug | (Retail) UI Show Result (Refund Due)",
          18,
          { "", "", "", "", "", "", "2.50", "", "" } },
        { "result, zero due",
          { "0.00" },
          std::nullopt,
          false,
          true,
          "Result",
          "Debug | (Retail) UI Show Result (Zero Due)",
          1,
          { "", "", "", "0.00", "", "", "", "", "" } },
        { "result, paid with balance",
          { "0.00" },
          PaymentSpec { 1, "4.00" },
          false,
          true,
          "Result",
          "Debug | (Retail) UI Show Result (Balance Supported)",
          20,
          { "11.00", "1.00", "", "0.00", "4.00", "3.00", "", "", "" } },
        { "result, declined payment is not tested",
          { "0.00" },
          PaymentSpec { 3 },
          false,
          true,
          "Result",
          "Debug | (Retail) UI Show Result (Balance Unsupported)",
          21,
          { "11.00", "1.00", "", "0.00", "", "3.00", "", "", "" } },
        // Not connected, bad swipe, payment error.
        { "not connected, partly paid",
          {},
          PaymentSpec { 2, "4.00" },
          false,
          true,
          "PaymentNotConnected",
          "Debug | (Retail) UI Show Payment Not Connected (Disconnected Partially Paid)",
          28,
          { "", "", "", "9.00", "4.00", "3.00", "", "", "" } },
        { "not connected, nothing paid",
          {},
          std::nullopt,
          false,
          true,
          "PaymentNotConnected",
          "Debug | (Retail) UI Show Payment Not Connected (Disconnected Payment Error)",
          27,
          { "", "", "", "9.00", "", "", "", "", "" } },
        { "bad swipe",
          {},
          PaymentSpec { 2, "4.00" },
          true,
          true,
          "BadSwipe",
          "Trace | (Retail) UI Show Swipe (Bad Swipe Error)",
          14,
          { "", "", "", "9.00", "", "", "", "", "" } },
        { "payment error",
          {},
          PaymentSpec { 2, "4.00" },
          true,
          true,
          "PaymentError",
          "Trace | (Retail) UI Show Swipe (Payment Error)",
          12,
          { "", "", "", "9.00", "", "", "", "", "" } },
    };
    return cases;
}

// The order here must stay the same as in the texts of the case table, since the two lists are
// compared position by position. The third and ninth texts are expected to be empty in every row.
std::vector<std::string> TextsOf(const CPaymentPrompt& prompt)
{
    return { prompt.GetSubtotal(),    prompt.GetTax(),         prompt.GetThirdText(),
             prompt.GetAmountDue(),   prompt.GetCardBalance(), prompt.GetAmountPaid(),
             prompt.GetSeventhText(), prompt.GetVoidAmount(),  prompt.GetNinthText() };
}

class PaymentPromptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This name appears in the parentheses of the captured log lines, so the expected lines in
        // the case table depend on it.
        m_prompts.SetName("Retail");
        // Decides the addressee of the packets: a mode of "Carhop" gives "UI Mgr|Carhop". It is
        // separate from the name above, even though both hold the same text here.
        m_prompts.SetUIModeName("Retail");
        // Takes ownership of each packet and keeps them in sending order, which lets the tests
        // tell the prompt update from the show request by index.
        m_prompts.SetSender([this](std::unique_ptr<CAppBusPacket> packet) { m_sent.push_back(std::move(packet)); });
    }

    // The driver's state of a case; the records live in the fixture.
    CPaymentPrompts::Input InputOf(const Case& c)
    {
        // Replaces the ticket of the previous call, so an input made earlier must not be used once
        // this runs again.
        m_ticket = MakeTicket(c.ticket);
        // Without the reset, a row with no payment would inherit the record of the row before it
        // and get the wrong prompt.
        m_payment.reset();
        if (c.payment) {
            m_payment = std::make_unique<CVOLM4_PaymentInfo>();
            m_payment->SetTicket(c.payment->ticket);
            m_payment->SetSubticket(c.payment->subticket);
            m_payment->SetResolution(c.payment->resolution);
            // In cents, and the same for all cases: 300 appears as "3.00" in the prompt texts and
            // as 300 in the event records.
            m_payment->SetAmountPaid(300);
            m_payment->SetCardBalance(c.payment->balance);
        }
        m_void = std::make_unique<CVOLM4_VoidInfo>();
        // "99" is a ticket that no case uses, so the void must then have no effect on the prompt
        // or the event.
        m_void->SetTicket(c.voidForTicket ? "1207" : "99");
        // In cents, shown as "7.25" in the prompts after a void of this ticket.
        m_void->SetVoidAmount(725);
        // The view gets raw pointers while the fixture keeps ownership; a payment that was not set
        // goes in as null.
        return { CPaymentTicketView(m_ticket.get(), m_payment.get(), m_void.get()), c.allowsSubticketPayment };
    }

    void Show(const std::string& which, const CPaymentPrompts::Input& input)
    {
        // Maps the names used in the case table to the member functions. A new builder needs an
        // entry here before a row can name it.
        const std::pair<const char*, void (CPaymentPrompts::*)(const CPaymentPrompts::Input&)> builders[] = {
            { "Swipe", &CPaymentPrompts::ShowSwipe },
            { "Processing", &CPaymentPrompts::ShowProcessing },
            { "Result", &CPaymentPrompts::ShowResult },
            { "PaymentNotConnected", &CPaymentPrompts::ShowPaymentNotConnected },
            { "BadSwipe", &CPaymentPrompts::ShowBadSwipe },
            { "PaymentError", &CPaymentPrompts::ShowPaymentError },
        };
        for (const auto& [name, builder] : builders) {
            if (which == name) {
                (m_prompts.*builder)(input);
                // Leaves before the failure below, which is reached when no entry matches.
                return;
            }
        }
        // FAIL returns from this helper and not from the test. The caller carries on, but its
        // check on the number of packets then stops it, as nothing was sent.
        FAIL() << which;
    }

    LogCapture m_log;
    CPaymentPrompts m_prompts;
    // Holds what the sender received, plus tip events that the tests add by hand. It starts out
    // empty in each test because googletest creates a new fixture for every one.
    std::vector<std::unique_ptr<CAppBusPacket>> m_sent;
    // Kept as members, together with the payment and void below, so that they outlive the helper
    // that fills them and remain valid while the builder reads them.
    std::unique_ptr<CVOLM4_Ticket> m_ticket;
    std::unique_ptr<CVOLM4_PaymentInfo> m_payment;
    std::unique_ptr<CVOLM4_VoidInfo> m_void;
};

TEST_F(PaymentPromptsTest, EachSituationGetsItsPromptTypeTextsAndLogLine)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        m_sent.clear();
        // The returned lines are thrown away on purpose: reading also empties the capture, as the
        // exact comparison at the end of each row relies on seeing that row's lines alone.
        m_log.Messages();
        Show(c.show, InputOf(c));

        // These builders send a second packet that brings the payment screen up. The others, such
        // as the plain swipe prompt, just update the prompt.
        const bool showsScreen = std::string(c.show) == "Processing" || std::string(c.show) == "BadSwipe" ||
                                 std::string(c.show) == "PaymentError";
        // ASSERT, because the code below indexes into the list. A failure ends the whole test, so
        // later rows are not run.
        ASSERT_EQ(m_sent.size(), showsScreen ? 2u : 1u);
        const CAppBusPacket& packet = *m_sent[0];
        EXPECT_TRUE(packet.Matches("PUT", "/payment/prompt"));
        const CPaymentPrompt* prompt = packet.GetPayload<CPaymentPrompt>(Slot::First);
        // Guards the dereferences that follow in case the packet has no prompt in its first slot.
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->GetType(), c.type);
        // Comparing all texts at once also catches an amount that lands in the wrong place. For
        // the refund row, a due amount of -2.50 must appear as a positive "2.50" in the seventh
        // text while the amount due stays empty.
        EXPECT_EQ(TextsOf(*prompt), c.texts);
        for (int flag = 0; flag < 3; ++flag) {
            EXPECT_FALSE(prompt->GetFlag(flag));
        }
        // The order matters: the builder logs its situation first, then the update, and the show
        // line last if there is one.
        std::vector<std::string> lines { c.log, "Trace | (Retail) Update payment prompt" };
        if (showsScreen) {
            EXPECT_TRUE(m_sent[1]->Matches("SHOW", "/payment"));
            // The show request carries no prompt of its own, so the update has to be sent before
            // it.
            EXPECT_FALSE(m_sent[1]->HasPayload(Slot::First));
            lines.push_back("Trace | (Retail) Show payment prompt");
        }
        EXPECT_EQ(m_log.Messages(), lines);
    }
}

TEST_F(PaymentPromptsTest, WithoutATicketThePromptsHaveEmptyTexts)
{
    // All three records are null, the state before any ticket exists. The builder must still send
    // one prompt and not fail on the missing ticket.
    m_prompts.ShowSwipe({ CPaymentTicketView(nullptr, nullptr, nullptr), false });
    ASSERT_EQ(m_sent.size(), 1u);
    const CPaymentPrompt* prompt = m_sent[0]->GetPayload<CPaymentPrompt>(Slot::First);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetType(), PROMPT_SWIPE_PROMPT_MOBILE_OFF);
    // Empty and not "0.00": with no ticket there is no amount to show.
    EXPECT_EQ(TextsOf(*prompt), std::vector<std::string>(9, ""));
}

TEST_F(PaymentPromptsTest, UIPacketsGoToTheDriversUIModeFromTheRetailPaymentDriver)
{
    // Changes the mode but not the name, which shows that the address follows the mode while the
    // sender stays "RetailPaymentDriver".
    m_prompts.SetUIModeName("Carhop");
    const CPaymentPrompts::Input input { CPaymentTicketView(nullptr, nullptr, nullptr), false };
    m_prompts.ShowProcessing(input);
    m_prompts.SendCardSwipe(input);
    // The tip event is returned to the caller instead of going through the sender, so it is added
    // by hand to get the same address checks.
    m_sent.push_back(m_prompts.BuildTipEvent(input));
    // Two packets from the processing prompt, one from the card swipe and the tip event.
    ASSERT_EQ(m_sent.size(), 4u);
    for (const auto& packet : m_sent) {
        EXPECT_EQ(packet->GetTo(), "UI Mgr|Carhop");
        EXPECT_EQ(packet->GetFrom(), "RetailPaymentDriver");
    }
}

// The events carry the amounts of what is being paid; the screen shows `total` as the total.
TEST_F(PaymentPromptsTest, EventsCarryTheAmountsOfWhatIsBeingPaid)
{
    struct EventCase {
        const char* name;
        Case state;
        PaymentEventRecord expected;
    };
    // Fills in just the parts that InputOf reads. The name and builder stay null, so such a state
    // must not be passed to the prompt checks.
    auto state = [](TicketSpec ticket, std::optional<PaymentSpec> payment, bool voidForTicket) {
        Case c {};
        c.ticket = ticket;
        c.payment = payment;
        c.voidForTicket = voidForTicket;
        return c;
    };
    // Amounts are in cents: total, due, balance, paid and void, after a code that is filled in
    // later. A payment for ticket "55" counts as none, giving a balance of -1 and 0 paid despite
    // its 4.00 and 3.00. With subticket 2 selected, total and due are both 650, taken from the
    // subticket rather than from the ticket's 1200 and 900.
    const EventCase cases[] = {
        { "nothing paid", state({}, std::nullopt, false), { 0, 1200, 900, -1, 0, 0, 0, false, false } },
        { "paid with a card that reports no balance",
          state({}, PaymentSpec {}, false),
          { 0, 1200, 900, -1, 300, 0, 0, false, false } },
        { "paid with a balance, voided before",
          state({}, PaymentSpec { 2, "4.00" }, true),
          { 0, 1200, 900, 400, 300, 725, 0, false, false } },
        { "payment of another ticket",
          state({}, PaymentSpec { 2, "4.00", "55" }, false),
          { 0, 1200, 900, -1, 0, 0, 0, false, false } },
        { "selected subticket",
          state({ "9.00", "0.00", "2", true }, std::nullopt, false),
          { 0, 650, 650, -1, 0, 0, 0, false, false } },
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_sent.clear();
        const CPaymentPrompts::Input input = InputOf(c.state);
        // The lambdas capture the input by reference, so they must run within this iteration,
        // before the input goes away and the records are replaced.
        const std::pair<PaymentEventCode, std::function<void()>> senders[] = {
            { PaymentEventCode::AmountChanged, [&] { m_prompts.SendAmountChanged(input); } },
            { PaymentEventCode::CardSwipe, [&] { m_prompts.SendCardSwipe(input); } },
            { PaymentEventCode::MobileSwipe, [&] { m_prompts.SendMobileSwipe(input); } },
            { PaymentEventCode::BadSwipe, [&] { m_prompts.SendBadSwipe(input); } },
            { PaymentEventCode::PaymentError, [&] { m_prompts.SendPaymentError(input); } },
            { PaymentEventCode::TipOffered, [&] { m_sent.push_back(m_prompts.BuildTipEvent(input)); } },
        };
        for (const auto& [code, send] : senders) {
            send();
            ASSERT_FALSE(m_sent.empty());
            // The list grows with each sender, so the packet just produced is the last one.
            const CAppBusPacket& packet = *m_sent.back();
            // The tip event goes to its own path but carries the same record as the other events.
            const bool tip = code == PaymentEventCode::TipOffered;
            EXPECT_TRUE(packet.Matches("POST", tip ? "/event/tip" : "/payment/event"));
            const PaymentEventRecord* record = packet.GetPayload<PaymentEventRecord>(Slot::First);
            ASSERT_NE(record, nullptr);
            PaymentEventRecord expected = c.expected;
            // The amounts must not depend on which event is sent, so one expected record serves
            // all the codes and just this field changes.
            expected.code = static_cast<int32_t>(code);
            // Field by field: the record's two padding bytes carry nothing.
            const auto fields = [](const PaymentEventRecord& r) {
                return std::make_tuple(r.code, r.total, r.amountDue, r.cardBalance, r.amountPaid, r.voidAmount,
                                       r.reserved, r.mobileEnabled, r.valkoPayEnabled);
            };
            EXPECT_EQ(fields(*record), fields(expected))
                << record->code << " " << record->total << " " << record->amountDue << " " << record->cardBalance << " "
                << record->amountPaid << " " << record->voidAmount;
        }
        // One packet per sender: an event that also sent a prompt or a duplicate would raise the
        // count.
        EXPECT_EQ(m_sent.size(), 6u);
    }
}

TEST_F(PaymentPromptsTest, TipAddedGivesItsCentsAndATipWithoutAmountIsDropped)
{
    auto added = MakePacket("POST", "/tip/added");
    // The amount travels as a 32-bit integer in cents, so 275 is a tip of 2.75.
    added->SetPayload(Slot::First, std::make_unique<int32_t>(275));
    EXPECT_TRUE(CPaymentPrompts::IsTipAdded(*added));
    EXPECT_EQ(m_prompts.ReadTipAdded(*added), 275);

    auto wrong = MakePacket("POST", "/tip/added");
    // Text is not converted, even if it looks like an amount; a payload of another type counts as
    // no amount.
    wrong->SetPayload(Slot::First, std::make_unique<std::string>("2.75"));
    EXPECT_EQ(m_prompts.ReadTipAdded(*wrong), std::nullopt);
    EXPECT_EQ(m_prompts.ReadTipAdded(*MakePacket("POST", "/tip/added")), std::nullopt);
    const std::vector<std::string> lines = m_log.Messages();
    // One error line for the payload of the wrong type and one for the missing payload. Counting
    // the lines, rather than comparing the whole log, leaves room for other messages.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error | (Retail) Tip added without a tip amount dropped."), 2);

    // The path alone is not enough: the method has to be POST as well.
    EXPECT_FALSE(CPaymentPrompts::IsTipAdded(*MakePacket("PUT", "/tip/added")));
}

}  // namespace
