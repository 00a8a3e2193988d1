/*
 * Drives the retail order driver tick by tick against a test module whose ticket, lines, phase and
 * store link the tests set directly, and checks the state, packets and log lines that result. An
 * open ticket is posted as a receipt, a totaled one as a receipt plus a notice, and a canceled or
 * finished one leads back to Idle. The driver reacts on the Tick after a change, so a test sets
 * ticket and lines first, then calls Change, then ticks. Posted and Lines consume what they
 * return, and Posted has to run before ReceiptAt, which reads the packets it gathered.
 */
#include "DriverTestModule.h"
#include "TicketJson.h"

#include "data/volm4/Receipt.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "utilities/JsonRead.h"

#include <algorithm>
#include <optional>

namespace driver_test {
namespace {

using Phase = RetailTicketPhase;
using State = OrderDriverState;

class RetailOrderDriverTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        m_module.ticket = TicketFrom(R"({"Id":"7","State":"ACTIVE","Total":"5.00","Tax":"0.40"})");
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        m_driver.RequestBoot();
        // Booting takes two ticks and posts nothing, which leaves the first Run tick to the test.
        m_driver.Tick();
        m_driver.Tick();
        ASSERT_TRUE(m_driver.IsRunning());
    }

    // The driver's lines but the receipts it describes, which the receipt tests look at.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines = DriverTest::Lines();
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Debug | Receipt of ticket "); });
        return lines;
    }

    // The driver in that state, with what it took to get there consumed.
    void Enter(State state)
    {
        // Expects the driver to be in Idle. One change and one tick reach either other state:
        // ACTIVE leads to Receipt, TOTALED to Totalled. What that move posted and logged is then
        // thrown away, so the caller's checks see only its own tick.
        if (state != State::Idle) {
            m_module.Change(state == State::Receipt ? Phase::ACTIVE : Phase::TOTALED);
            m_driver.Tick();
        }
        ASSERT_EQ(m_driver.GetState(), state);
        Posted();
        Lines();
    }

    // The receipt in the packet at that index.
    const CReceipt* ReceiptAt(size_t index) const
    {
        // An index past the gathered packets gives null, so the tests check the pointer before
        // they read through it.
        return index < m_posted.size() ? m_posted[index]->GetPayload<CReceipt>(CAppBusPacket::PayloadIndex::First)
                                       : nullptr;
    }

    CRetailOrderDriver m_driver;
};

// One Run tick from each state: the ticket changed or not, its phase, the store link.
TEST_F(RetailOrderDriverTest, EachStateTakesTheTicketAndTheStoreLinkAsItsTableSays)
{
    const std::string receipt = "POST /retail/receipt";
    const std::string totaled = "POST /retail/receipt/totaled";
    struct Case {
        State from;
        bool changed;
        Phase phase;
        bool disconnected;
        std::string line;  // the Debug line, empty when none
        std::vector<std::string> packets;
        State to;
    };
    // The rows fix an order of precedence: the store link counts only on a tick without a ticket
    // change. Receipt with a change to DELIVERED stays in Receipt even with the link down, while
    // Receipt without a change goes to Idle. In Idle a lost link does nothing. DELIVERED ends a
    // ticket in Totalled but is ignored in Receipt.
    const Case cases[] = {
        { State::Idle, true, Phase::ACTIVE, false, "(Idle->Receipt) Ticket Active.", { receipt }, State::Receipt },
        { State::Idle, true, Phase::RECALLED, false, "(Idle->Receipt) Ticket Active.", { receipt }, State::Receipt },
        { State::Idle,
          true,
          Phase::TOTALED,
          false,
          "(Idle->Totalled) Ticket Totaled.",
          { receipt, totaled },
          State::Totalled },
        { State::Idle, true, Phase::IDLE, false, "", {}, State::Idle },
        { State::Idle, true, Phase::PAID, false, "", {}, State::Idle },
        { State::Idle, true, Phase::DELIVERED, false, "", {}, State::Idle },
        { State::Idle, false, Phase::ACTIVE, true, "", {}, State::Idle },
        { State::Receipt, true, Phase::IDLE, false, "(Receipt->Idle) Ticket Canceled.", {}, State::Idle },
        { State::Receipt, true, Phase::ACTIVE, false, "", { receipt }, State::Receipt },
        { State::Receipt, true, Phase::RECALLED, false, "", { receipt }, State::Receipt },
        { State::Receipt,
          true,
          Phase::TOTALED,
          false,
          "(Receipt->Totalled) Ticket Totaled.",
          { receipt, totaled },
          State::Totalled },
        { State::Receipt, true, Phase::PAID, false, "", {}, State::Receipt },
        { State::Receipt, true, Phase::DELIVERED, true, "", {}, State::Receipt },
        { State::Receipt, false, Phase::ACTIVE, false, "", {}, State::Receipt },
        { State::Receipt, false, Phase::ACTIVE, true, "(Receipt->Idle) Stall Down/Disconnected.", {}, State::Idle },
        { State::Totalled, true, Phase::IDLE, false, "(Totalled->Idle) Ticket Done.", {}, State::Idle },
        { State::Totalled, true, Phase::DELIVERED, false, "(Totalled->Idle) Ticket Done.", {}, State::Idle },
        { State::Totalled,
          true,
          Phase::ACTIVE,
          false,
          "(Totalled->Receipt) Ticket Active.",
          { receipt },
          State::Receipt },
        { State::Totalled,
          true,
          Phase::RECALLED,
          false,
          "(Totalled->Receipt) Ticket Active.",
          { receipt },
          State::Receipt },
        // A paid tip changes the ticket but brings no second totaled notice.
        { State::Totalled, true, Phase::TOTALED, false, "", {}, State::Totalled },
        { State::Totalled, true, Phase::PAID, true, "", {}, State::Totalled },
        { State::Totalled, false, Phase::TOTALED, false, "", {}, State::Totalled },
        { State::Totalled, false, Phase::TOTALED, true, "(Totalled->Idle) Stall Down/Disconnected.", {}, State::Idle },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << static_cast<int>(c.from) << " changed " << c.changed << " phase "
                                        << static_cast<int>(c.phase) << " disconnected " << c.disconnected);
        // The previous case leaves the link marked as lost. The state is entered with the link up,
        // and the case's own value is set afterwards, so that it bears on the one tick under test.
        m_module.disconnected = false;
        Enter(c.from);
        m_module.disconnected = c.disconnected;
        // Change gives the driver a changed ticket to notice; writing the phase field alone sets
        // the phase without reporting a change.
        if (c.changed) {
            m_module.Change(c.phase);
        } else {
            m_module.phase = c.phase;
        }
        m_driver.Tick();
        EXPECT_EQ(Posted(), c.packets);
        // An empty line in the table means that nothing at all may be logged, not that the log
        // goes unchecked.
        const std::vector<std::string> expected =
            c.line.empty() ? std::vector<std::string> {} : std::vector<std::string> { "Debug | " + c.line };
        EXPECT_EQ(Lines(), expected);
        EXPECT_EQ(m_driver.GetState(), c.to);
        // Back to Idle for the next case, whatever this one left.
        m_module.Change(Phase::IDLE);
        // The IDLE change already brings Receipt and Totalled back on the first tick. The second
        // tick sees no change, so the lost link would then return a driver still in either state.
        // The next Enter discards what this logs.
        m_module.disconnected = true;
        m_driver.Tick();
        m_driver.Tick();
        ASSERT_EQ(m_driver.GetState(), State::Idle);
    }
}

// The store changes the money of a totaled order without opening it again, or marks an order paid with other money
// than it was rung up with: the screens get the new totals in a receipt, never a second totaled notice; a change
// that leaves the totals (a tip paid) posts nothing.
TEST_F(RetailOrderDriverTest, NewTotalsOfATotaledOrPaidTicketArePostedWithoutASecondTotaledNotice)
{
    // The starting point of each case: one entry of 7.65 plus 0.52 tax makes the total of 8.17.
    const std::string before =
        R"({"Id":"7","State":"TOTALED","AmountDue":"8.17","Total":"8.17","Tax":"0.52","SubTicketList":[
            {"Id":"0","Total":"8.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"7.65"}]}]})";
    struct Case {
        const char* name;
        Phase phase;
        std::string ticket;
        std::optional<std::string> total;  // the receipt's total, none when nothing is posted
        // Rows that give no state start from Totalled; the last two start from Receipt.
        State from = State::Totalled;
    };
    // Total, tax and a sub-ticket's total each count as a change on their own, while the amounts
    // due and paid do not. In the tip case AmountDue falls from 8.17 to 0.00 and AmountPaid is
    // 9.17, but the total stays 8.17, so nothing is posted.
    const Case cases[] = {
        { "total changed", Phase::TOTALED,
          R"({"Id":"7","State":"TOTALED","AmountDue":"10.17","Total":"10.17","Tax":"0.52","SubTicketList":[
              {"Id":"0","Total":"10.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"9.65"}]}]})",
          "10.17" },
        { "tax alone changed", Phase::TOTALED,
          R"({"Id":"7","State":"TOTALED","AmountDue":"8.17","Total":"8.17","Tax":"0.60","SubTicketList":[
              {"Id":"0","Total":"8.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"7.65"}]}]})",
          "8.17" },
        { "a sub-ticket's total alone changed", Phase::TOTALED,
          R"({"Id":"7","State":"TOTALED","AmountDue":"8.17","Total":"8.17","Tax":"0.52","SubTicketList":[
              {"Id":"0","Total":"6.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"7.65"}]}]})",
          "8.17" },
        { "paid with another total", Phase::PAID,
          R"({"Id":"7","State":"PAID","AmountDue":"0.00","Total":"10.17","Tax":"0.52","SubTicketList":[
              {"Id":"0","Total":"10.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"9.65"}]}]})",
          "10.17" },
        { "a tip paid", Phase::TOTALED,
          R"({"Id":"7","State":"TOTALED","AmountDue":"0.00","AmountPaid":"9.17","Total":"8.17","Tax":"0.52",
              "SubTicketList":[{"Id":"0","Total":"8.17","Tax":"0.52","EntryList":[
              {"Id":"1","Quantity":1,"Price":"7.65"}]}]})",
          std::nullopt },
        { "paid, the totals as they were", Phase::PAID,
          R"({"Id":"7","State":"PAID","AmountDue":"0.00","Total":"8.17","Tax":"0.52","SubTicketList":[
              {"Id":"0","Total":"8.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"7.65"}]}]})",
          std::nullopt },
        // Paid straight from the order, never totaled.
        { "paid from the order with another total", Phase::PAID,
          R"({"Id":"7","State":"PAID","AmountDue":"0.00","Total":"7.17","Tax":"0.52","SubTicketList":[
              {"Id":"0","Total":"7.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"6.65"}]}]})",
          "7.17", State::Receipt },
        { "paid from the order, the totals as they were", Phase::PAID,
          R"({"Id":"7","State":"PAID","AmountDue":"0.00","Total":"8.17","Tax":"0.52","SubTicketList":[
              {"Id":"0","Total":"8.17","Tax":"0.52","EntryList":[{"Id":"1","Quantity":1,"Price":"7.65"}]}]})",
          std::nullopt, State::Receipt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old ticket has to be in place before Enter, because the receipt posted on the way in
        // sets the totals that the new ticket is compared with.
        m_module.ticket = TicketFrom(before);
        m_module.lines = BuildTicketLines(*m_module.ticket);
        // The driver goes by the module's phase and not by the ticket's own State: this ticket
        // says TOTALED, yet the cases that start from Receipt get there through the ACTIVE phase.
        Enter(c.from);
        m_module.ticket = TicketFrom(c.ticket);
        m_module.lines = BuildTicketLines(*m_module.ticket);
        m_module.Change(c.phase);
        m_driver.Tick();
        EXPECT_EQ(m_driver.GetState(), c.from);
        // Whether something is posted cannot be told from the total itself: when only the tax
        // changes from 0.52 to 0.60, a receipt is due although its total is still 8.17.
        if (!c.total) {
            EXPECT_TRUE(Posted().empty());
            EXPECT_TRUE(Lines().empty());
        } else {
            EXPECT_EQ(Posted(), std::vector<std::string> { "POST /retail/receipt" });
            ASSERT_NE(ReceiptAt(0), nullptr);
            EXPECT_EQ(ReceiptAt(0)->GetTotal(), *c.total);
            EXPECT_EQ(Lines(), std::vector<std::string> { std::string("Debug | (") +
                                                          (c.from == State::Receipt ? "Receipt" : "Totalled") +
                                                          ") Totals changed." });
            // The same totals sent again are no news.
            m_module.Change(c.phase);
            // The comparison is with the totals last posted: 10.17 was news against 8.17, but is
            // none against the 10.17 just sent.
            m_driver.Tick();
            EXPECT_TRUE(Posted().empty());
        }
        // An IDLE change leads from Receipt and from Totalled to Idle in one tick, so the next
        // case can call Enter again.
        m_module.Change(Phase::IDLE);
        m_driver.Tick();
        ASSERT_EQ(m_driver.GetState(), State::Idle);
    }
}

TEST_F(RetailOrderDriverTest, ThePacketsGoToTheRetailUIWithTheReceiptInTheFirstSlot)
{
    m_module.Change(Phase::TOTALED);
    m_driver.Tick();
    ASSERT_EQ(Posted().size(), 2u);
    for (const auto& packet : m_posted) {
        EXPECT_EQ(packet->GetTo(), "UI Mgr|Retail");
        // Compared with a freshly made packet, so the test holds whatever the default type is.
        EXPECT_EQ(packet->GetType(), CAppBusPacket().GetType());
        EXPECT_EQ(packet->GetFrom(), "");
    }
    EXPECT_NE(ReceiptAt(0), nullptr);
    // The totaled notice carries no receipt; the amounts travel only in the packet before it.
    EXPECT_FALSE(m_posted[1]->HasPayload(CAppBusPacket::PayloadIndex::First));
}

TEST_F(RetailOrderDriverTest, TheReceiptCarriesTheTicketsAmountsSectionsItemsAndModifiers)
{
    m_module.ticket = TicketFrom(R"({"Id":"9","State":"ACTIVE","Total":"12.50","Tax":"1.05","SubTicketList":[
        {"Id":"0","Total":"8.00","Tax":"0.70","EntryList":[
            {"Id":"101","MktgDescription":"Burger","Quantity":2,"Price":"3.00","ImagePath":"b.png",
             "ModifierList":[{"Id":"m1","MktgDescription":"No onion","Quantity":1,"Price":"0.00"},
                             {"Id":"m2","MktgDescription":"Cheese","Quantity":2,"Price":"0.50"}]},
            {"Id":"102","MktgDescription":"Shake","Quantity":1,"Price":"2.00"}]},
        {"Id":"1","Total":"4.50","Tax":"0.35","EntryList":[{"Id":"103","MktgDescription":"Fries","Quantity":1,
             "Price":"1.50"}]}]})");
    // The lines are not derived from the ticket on their own. They have to be rebuilt whenever a
    // test replaces a ticket that has entries.
    m_module.lines = BuildTicketLines(*m_module.ticket);
    // More line lists than subtickets: the extra section has no amounts of its own.
    m_module.lines.push_back({});
    m_module.Change(Phase::ACTIVE);
    m_driver.Tick();
    ASSERT_EQ(Posted(), std::vector<std::string> { "POST /retail/receipt" });
    // The log tells which ticket's amounts went out over which lines.
    const std::vector<std::string> logged = DriverTest::Lines();
    // The list names the entries of both subtickets but not their modifiers, hence three lines and
    // no m1 or m2.
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "Debug | Receipt of ticket 9: subtotal 11.45, tax 1.05, total 12.50; 3 lines: 101, 102, 103"),
              logged.end());
    const CReceipt* receipt = ReceiptAt(0);
    ASSERT_NE(receipt, nullptr);
    // The subtotal is not in the ticket but worked out as total less tax: 12.50 - 1.05 = 11.45.
    EXPECT_EQ(receipt->GetSubtotal(), "11.45");
    EXPECT_EQ(receipt->GetTax(), "1.05");
    EXPECT_EQ(receipt->GetTotal(), "12.50");
    const std::vector<CReceiptSection> sections = receipt->GetSections();
    ASSERT_EQ(sections.size(), 3u);
    // Id, tax and total of each section. The first two rows come from the subtickets; the third
    // has no subticket behind it, so its id is its index, 2, and its amounts are zero.
    const std::vector<std::vector<std::string>> amounts { { "0", "0.70", "8.00" },
                                                          { "1", "0.35", "4.50" },
                                                          { "2", "0.00", "0.00" } };
    for (size_t index = 0; index < sections.size(); ++index) {
        EXPECT_EQ((std::vector<std::string> { sections[index].GetId(), sections[index].GetTax(),
                                              sections[index].GetTotal() }),
                  amounts[index]);
    }
    EXPECT_TRUE(sections[2].GetItems().empty());

    const std::vector<CReceiptItem> items = sections[0].GetItems();
    ASSERT_EQ(items.size(), 2u);
    const CReceiptItem& burger = items[0];
    EXPECT_EQ(burger.Kind, 0);
    EXPECT_EQ(burger.Quantity, 2);
    EXPECT_EQ(burger.Id, "101");
    EXPECT_EQ(burger.Description, "Burger");
    EXPECT_EQ(burger.ThirdText, "");
    EXPECT_EQ(burger.Price, "3.00");
    EXPECT_EQ(burger.ImagePath, "b.png");
    EXPECT_EQ(burger.Change, 1);
    EXPECT_TRUE(burger.TextPairs.empty());
    // Positions count from zero within a section, so the shake is at 1 here and the fries, first
    // in the next section, are at 0 again. The modifiers of an item are counted the same way.
    EXPECT_EQ(items[1].Position, 1);
    EXPECT_EQ(items[1].PreviousPosition, 1);
    const std::vector<CReceiptModifier> modifiers = burger.GetModifiers();
    ASSERT_EQ(modifiers.size(), 2u);
    EXPECT_EQ(modifiers[1].Quantity, 2);
    EXPECT_EQ(modifiers[1].Id, "m2");
    EXPECT_EQ(modifiers[1].Description, "Cheese");
    EXPECT_EQ(modifiers[1].ThirdText, "");
    EXPECT_EQ(modifiers[1].Price, "0.50");
    EXPECT_EQ(modifiers[1].Position, 1);
    EXPECT_EQ(modifiers[1].PreviousPosition, 1);
    EXPECT_EQ(modifiers[1].Change, 1);
    EXPECT_EQ(sections[1].GetItems().at(0).Description, "Fries");
    EXPECT_EQ(sections[1].GetItems().at(0).Position, 0);
}

TEST_F(RetailOrderDriverTest, ATicketWithoutLinesGivesAReceiptWithoutSections)
{
    m_module.Change(Phase::ACTIVE);
    m_driver.Tick();
    // Called for its effect alone: it gathers the packets that ReceiptAt looks through.
    Posted();
    ASSERT_NE(ReceiptAt(0), nullptr);
    EXPECT_TRUE(ReceiptAt(0)->GetSections().empty());
    // The amounts come from the ticket and not from its lines, so they are there even without
    // sections: 5.00 - 0.40 = 4.60.
    EXPECT_EQ(ReceiptAt(0)->GetSubtotal(), "4.60");
}

TEST_F(RetailOrderDriverTest, TheDriverKeepsItsOwnCopyOfTheTicket)
{
    m_module.Change(Phase::ACTIVE);
    m_driver.Tick();
    ASSERT_NE(m_driver.GetTicket(), nullptr);
    EXPECT_NE(m_driver.GetTicket(), m_module.ticket.get());
    // The module's ticket can go away while the driver still holds its copy; the driver drops that
    // copy when it takes the IDLE phase.
    m_module.ticket.reset();
    m_module.Change(Phase::IDLE);
    m_driver.Tick();
    EXPECT_EQ(m_driver.GetTicket(), nullptr);
}

TEST_F(RetailOrderDriverTest, AMarketingPublicationInIdleIsLoggedOnceWithItsDaypart)
{
    m_module.marketing.Publish("Lunch");
    // The first tick logs the publication and the second must stay silent, since the same
    // publication is no longer news.
    m_driver.Tick();
    m_driver.Tick();
    EXPECT_EQ(Lines(), std::vector<std::string> { "Info | Daypart Change (to Lunch)" });
    // Looked at only when the ticket did not change.
    m_module.marketing.Publish("Dinner");
    m_module.Change(Phase::IDLE);
    // The ticket change takes up this tick. The publication is not lost by that, only logged one
    // tick later.
    m_driver.Tick();
    EXPECT_TRUE(Lines().empty());
    m_driver.Tick();
    EXPECT_EQ(Lines(), std::vector<std::string> { "Info | Daypart Change (to Dinner)" });
    EXPECT_TRUE(Posted().empty());
}

TEST_F(RetailOrderDriverTest, ActivationMakesTheNextTickPostTheReceiptAgain)
{
    Enter(State::Receipt);
    m_driver.Tick();
    EXPECT_TRUE(Posted().empty());
    // The ticket itself stays the same. In Receipt a change is posted without a look at the
    // totals, so activation alone brings the receipt out again.
    m_driver.OnSetActive();
    m_driver.Tick();
    EXPECT_EQ(Posted(), std::vector<std::string> { "POST /retail/receipt" });
}

TEST_F(RetailOrderDriverTest, AShutdownIsHonouredAfterTheStateHandlerAndBootStartsAfresh)
{
    Enter(State::Receipt);
    m_module.Change(Phase::TOTALED);
    m_driver.RequestShutdown();
    // One tick does both: the state handler first takes the ticket from Receipt to Totalled and
    // posts its two packets, and only then is the shutdown proposed.
    m_driver.Tick();
    EXPECT_EQ(Posted().size(), 2u);
    EXPECT_EQ(Lines(), (std::vector<std::string> { "Debug | (Receipt->Totalled) Ticket Totaled.",
                                                   "Debug | (RUN) Shutdown proposed." }));
    // The shutdown resets the state without a transition line of its own, which is why the log
    // above ends with the proposal.
    EXPECT_EQ(m_driver.GetState(), State::Idle);
    EXPECT_EQ(m_driver.GetMode(), ComponentMode::Shutdown);
    // The copy of the ticket is checked only after this second tick, which completes the shutdown.
    m_driver.Tick();
    EXPECT_TRUE(m_driver.IsIdle());
    EXPECT_EQ(m_driver.GetTicket(), nullptr);

    // Booting sends nothing; the first Run tick takes the module's ticket as a change.
    m_driver.RequestBoot();
    m_driver.Tick();
    m_driver.Tick();
    EXPECT_TRUE(m_driver.IsRunning());
    EXPECT_TRUE(Posted().empty());
    // The module's phase is still TOTALED, so the restarted driver goes from Idle straight to
    // Totalled and posts the receipt and the notice anew, although both went out before the
    // shutdown.
    m_driver.Tick();
    EXPECT_EQ(Posted(), (std::vector<std::string> { "POST /retail/receipt", "POST /retail/receipt/totaled" }));
}

}  // namespace
}  // namespace driver_test
