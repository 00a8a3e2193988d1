#include "RetailModuleFixture.h"

#include "data/volm4/Receipt.h"

#include "data/report/shared/VisitStateStreams.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"

#include <sstream>

namespace retail_test {
namespace {

// Takes a ticket of the given state over (id "1", one step) and returns the module's phase.
class RetailTicketTest : public RetailModuleTest {
protected:
    void SetUp() override
    {
        RetailModuleTest::SetUp();
        BootOnline();
        Lines();
    }

    void Step(std::unique_ptr<CVOLM4_Ticket> ticket)
    {
        TicketUpdate(std::move(ticket));
        m_module->Tick();
    }
};

TEST_F(RetailTicketTest, TicketStatesMoveThePhaseWithTheirChangeAndInvalidStateLines)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> before;  // state, amount due
        std::string state;
        std::string amountDue;
        RetailTicketPhase phase;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        { {}, "ACTIVE", "5.00", RetailTicketPhase::ACTIVE, { "Info | IDLE: Ticket change ID:1 State:ACTIVE" } },
        { {}, "TOTALED", "0.00", RetailTicketPhase::PAID, { "Info | IDLE: Ticket change ID:1 State:TOTALED" } },
        { {}, "COMPLETE", "0.00", RetailTicketPhase::DELIVERED, { "Info | IDLE: Ticket change ID:1 State:COMPLETE" } },
        { { { "ACTIVE", "5.00" } },
          "RECALLED",
          "5.00",
          RetailTicketPhase::RECALLED,
          { "Info | ACTIVE: Ticket change ID:1 State:RECALLED",
            "Warning | ACTIVE: Invalid ticket state ID:1 State:RECALLED" } },
        { { { "RECALLED", "5.00" } },
          "ACTIVE",
          "5.00",
          RetailTicketPhase::ACTIVE,
          { "Info | RECALLED: Ticket change ID:1 State:ACTIVE",
            "Warning | RECALLED: Invalid ticket state ID:1 State:ACTIVE" } },
        { { { "ACTIVE", "5.00" } },
          "TOTALED",
          "5.00",
          RetailTicketPhase::TOTALED,
          { "Info | ACTIVE: Ticket change ID:1 State:TOTALED" } },
        { { { "TOTALED", "5.00" } },
          "VOIDED",
          "5.00",
          RetailTicketPhase::IDLE,
          { "Info | TOTALED: Ticket change ID:1 State:VOIDED",
            "Warning | TOTALED: Invalid ticket state ID:1 State:VOIDED" } },
        { { { "TOTALED", "5.00" } },
          "TOTALED",
          "0.00",
          RetailTicketPhase::PAID,
          { "Info | TOTALED: Ticket change ID:1 State:TOTALED" } },
        { { { "TOTALED", "0.00" } },
          "ACTIVE",
          "5.00",
          RetailTicketPhase::ACTIVE,
          { "Info | PAID: Ticket change ID:1 State:ACTIVE" } },
        { { { "ACTIVE", "5.00" } },
          "COMPLETE",
          "0.00",
          RetailTicketPhase::DELIVERED,
          { "Info | ACTIVE: Ticket change ID:1 State:COMPLETE",
            "Warning | ACTIVE: Invalid ticket state ID:1 State:COMPLETE" } },
        { { { "COMPLETE", "0.00" } },
          "TOTALED",
          "5.00",
          RetailTicketPhase::TOTALED,
          { "Info | DELIVERED: Ticket change ID:1 State:TOTALED" } },
        { { { "ACTIVE", "5.00" } },
          "ODD",
          "5.00",
          RetailTicketPhase::ACTIVE,
          { "Info | ACTIVE: Ticket change ID:1 State:ODD" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.state + " after " + std::to_string(test.before.size()) + " updates");
        TearDown();
        SetUp();
        for (const auto& [state, due] : test.before) {
            Step(Ticket("1", state, due));
        }
        Lines();
        Step(Ticket("1", test.state, test.amountDue));
        EXPECT_EQ(m_module->GetTicketPhase(), test.phase);
        std::vector<std::string> lines;
        for (const std::string& line : Lines()) {
            if (line.find("Ticket change") != std::string::npos || line.find("Invalid ticket") != std::string::npos) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, test.lines);
    }
}

TEST_F(RetailTicketTest, EachTakenOverTicketStateIsReportedAsTheActiveTicket)
{
    CReportManager manager;
    g_pReportManager = &manager;
    auto owned = std::make_unique<CActiveTicketStateStream>();
    CActiveTicketStateStream& stream = *owned;
    AddStateStream(std::move(owned));
    // The state of each closed trace, then that of the open one (0 when none is open).
    auto states = [&] {
        std::vector<int> found;
        manager.Lock();
        for (CReportTrace trace; stream.PopTrace(trace);) {
            found.push_back(trace.StartPayload["TicketState"].asInt());
        }
        Json::Value open;
        found.push_back(stream.IsTraceOpen() ? stream.GetStartPayload(open)["TicketState"].asInt() : 0);
        manager.Unlock();
        return found;
    };

    Step(Ticket("1", "ACTIVE", "5.00"));
    EXPECT_EQ(states(), (std::vector<int> { 1 }));
    Step(Ticket("1", "TOTALED", "5.00"));
    EXPECT_EQ(states(), (std::vector<int> { 1, 2 }));
    Step(Ticket("1", "COMPLETE", "0.00"));
    EXPECT_EQ(states(), (std::vector<int> { 2, 0 }));
    g_pReportManager = nullptr;
}

TEST_F(RetailTicketTest, OnlyTheLastOfTwoWaitingUpdatesIsTakenOver)
{
    TicketUpdate(Ticket("1", "ACTIVE"));
    TicketUpdate(Ticket("1", "TOTALED"));
    m_module->Tick();
    EXPECT_EQ(m_module->GetCurrentTicket()->GetState(), "TOTALED");
    EXPECT_EQ(m_module->GetTicketSequence(), 1);
    m_module->Tick();
    EXPECT_EQ(m_module->GetTicketSequence(), 1);
}

TEST_F(RetailTicketTest, ALockedTotaledTicketHoldsItsUpdatesUntilUnlocked)
{
    Step(Ticket("1", "TOTALED"));
    m_module->LockTicket();
    Step(Ticket("1", "ACTIVE"));
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::TOTALED);
    EXPECT_TRUE(m_module->IsTicketReadyForPayment());
    m_module->UnlockTicket();
    m_module->Tick();
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::ACTIVE);
    const auto lines = Lines();
    EXPECT_TRUE(Contains(lines, "Trace | Locking Retail Ticket"));
    EXPECT_TRUE(Contains(lines, "Trace | Unlocking Retail Ticket"));
}

TEST_F(RetailTicketTest, ANextTicketWaitsForTheCurrentOneAndKeepsItsOwnLines)
{
    Step(Ticket("1", "ACTIVE", "5.00", { "burger" }));
    Step(Ticket("2", "ACTIVE", "5.00", { "shake", "fries" }));
    EXPECT_EQ(m_module->GetCurrentTicket()->GetId(), "1");
    // The current ticket's receipt is built from these lines while the next one waits.
    RetailTicketLines lines = m_module->GetTicketLines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0].id, "burger");

    Step(Ticket("1", "VOIDED"));
    EXPECT_EQ(m_module->GetCurrentTicket(), nullptr);
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::IDLE);
    m_module->Tick();
    ASSERT_NE(m_module->GetCurrentTicket(), nullptr);
    EXPECT_EQ(m_module->GetCurrentTicket()->GetId(), "2");
    lines = m_module->GetTicketLines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0].id, "shake");
    EXPECT_EQ(lines[0][1].id, "fries");
}

// An old ticket closed late at the point of sale says nothing about the next car's ticket; only its own close does.
TEST_F(RetailTicketTest, AClosedTicketOfAnotherIdNeverBecomesCurrentAndDropsOnlyAWaitingTicketOfItsId)
{
    Step(Ticket("1", "ACTIVE"));
    Step(Ticket("2", "TOTALED", "7.00"));
    Step(Ticket("3", "COMPLETE"));
    Step(Ticket("4", "VOIDED"));
    Step(Ticket("1", "VOIDED"));
    m_module->Tick();
    ASSERT_NE(m_module->GetCurrentTicket(), nullptr);
    EXPECT_EQ(m_module->GetCurrentTicket()->GetId(), "2");
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::TOTALED);

    Step(Ticket("5", "ACTIVE"));
    Step(Ticket("5", "VOIDED"));
    Step(Ticket("2", "COMPLETE"));
    m_module->Tick();
    EXPECT_EQ(m_module->GetCurrentTicket()->GetId(), "2");
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::DELIVERED);
}

// Ticket 2 waits as the next one while ticket 1 is voided; an update of ticket 2 comes in the step after the void
// (no current ticket then) and waits as the update. The older copy that waited as the next one never comes back:
// ticket 2's newest copy stays current, and the next car's ticket 3 follows it.
TEST_F(RetailTicketTest, AWaitingCopyOfATicketNeverOutlivesANewerUpdateOfIt)
{
    // A ticket is "Id State AmountDue"; "" is a step without an update.
    struct Case {
        const char* name;
        std::vector<std::string> updates;  // one per step after the void
        std::vector<std::string> current;  // the current ticket after each step
    };
    const std::string two = "2 TOTALED 3.00";
    const std::string delivered = "2 COMPLETE 0.00";
    const std::string three = "3 TOTALED 4.00";
    const Case cases[] = {
        { "totaled", { two, "", "", "", "" }, { two, two, two, two, two } },
        { "delivered, then the next car",
          { "2 ACTIVE 3.00", two, delivered, "", "3 ACTIVE 4.00", "", three, "", "", "", "", "", "", "", "", "" },
          { "2 ACTIVE 3.00", two, delivered, delivered, "3 ACTIVE 4.00", "3 ACTIVE 4.00", three, three, three, three,
            three, three, three, three, three, three } },
    };
    const auto ticket = [](const std::string& text) {
        std::istringstream fields(text);
        std::string id, state, due;
        fields >> id >> state >> due;
        // Ticket 2's newest copies hold two lines, its older copy one.
        return Ticket(id, state, due,
                      id == "2" ? std::vector<std::string> { "burger", "shake" }
                                : std::vector<std::string> { "fries" });
    };
    const auto current = [&] {
        const CVOLM4_Ticket* held = m_module->GetCurrentTicket();
        return held ? held->GetId() + " " + held->GetState() + " " + held->GetAmountDue() : std::string("none");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A ticket cache answer without a ticket starts afresh.
        FromStore("GET", "/retail/TicketCache");
        m_module->Tick();
        Step(Ticket("1", "ACTIVE", "5.00", { "burger" }));
        Step(Ticket("2", "ACTIVE", "3.00", { "burger" }));
        Step(Ticket("1", "VOIDED"));
        ASSERT_EQ(current(), "none");
        std::vector<std::string> seen;
        for (const std::string& update : c.updates) {
            if (!update.empty()) {
                TicketUpdate(ticket(update));
            }
            m_module->Tick();
            seen.push_back(current());
        }
        EXPECT_EQ(seen, c.current);
        // The receipt's lines are those of the newest copy, not the one-line order of the older one.
        ASSERT_EQ(m_module->GetTicketLines().size(), 1u);
        EXPECT_EQ(m_module->GetTicketLines()[0].size(), c.current.back().starts_with("2 ") ? 2u : 1u);
    }
}

// The receipt pairs the ticket the order driver copied with the module's lines: they stay that ticket's while a
// newer update waits, locked behind a payment or for the next step.
TEST_F(RetailTicketTest, TheLinesStayThoseOfTheCurrentTicketWhileAnUpdateWaits)
{
    const auto receiptItems = [&] {
        std::vector<std::vector<std::string>> found;
        for (const std::unique_ptr<CAppBusPacket>& packet : Drain(m_toUI)) {
            if (const CReceipt* receipt = packet->GetPayload<CReceipt>(Slot::First)) {
                std::vector<std::string> ids;
                for (const CReceiptSection& section : receipt->GetSections()) {
                    for (const CReceiptItem& item : section.GetItems()) {
                        ids.push_back(item.Id);
                    }
                }
                found.push_back(ids);
            }
        }
        return found;
    };
    Drain(m_toUI);
    Step(Ticket("1", "ACTIVE", "1.00", { "burger" }));
    // The order driver takes the ticket over in the next step, when the bigger update has just arrived.
    TicketUpdate(Ticket("1", "ACTIVE", "1.00", { "burger", "shake", "fries" }));
    m_module->Tick();
    EXPECT_EQ(receiptItems(), (std::vector<std::vector<std::string>> { { "burger" } }));
    m_module->Tick();
    m_module->Tick();
    EXPECT_EQ(receiptItems(), (std::vector<std::vector<std::string>> { { "burger", "shake", "fries" } }));

    Step(Ticket("1", "TOTALED", "1.00", { "burger" }));
    m_module->LockTicket();
    Step(Ticket("1", "TOTALED", "9.00", { "burger", "shake", "fries" }));
    m_module->Tick();
    const RetailTicketLines held = m_module->GetTicketLines();
    ASSERT_EQ(held.size(), 1u);
    ASSERT_EQ(held[0].size(), 1u);
    EXPECT_EQ(held[0][0].id, "burger");
    EXPECT_EQ(m_module->GetCurrentTicket()->GetAmountDue(), "1.00");
    m_module->UnlockTicket();
    m_module->Tick();
    EXPECT_EQ(m_module->GetCurrentTicket()->GetAmountDue(), "9.00");
    EXPECT_EQ(m_module->GetTicketLines().at(0).size(), 3u);
}

TEST_F(RetailTicketTest, PaymentQuestionsFollowTheCurrentTicket)
{
    EXPECT_EQ(m_module->GetTicket(), nullptr);
    EXPECT_FALSE(m_module->HasOpenTicket());
    Step(Ticket("1", "ACTIVE"));
    EXPECT_TRUE(m_module->HasOpenTicket());
    EXPECT_FALSE(m_module->IsTicketReadyForPayment());
    std::unique_ptr<CVOLM4_Ticket> copy = m_module->GetTicket();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), m_module->GetCurrentTicket());
    EXPECT_EQ(copy->GetId(), "1");
    EXPECT_EQ(m_module->GetSubticketId(), "0");
    EXPECT_FALSE(m_module->AllowsSubticketPayment());
}

TEST_F(RetailTicketTest, ACacheAnswerReplacesEveryHeldTicket)
{
    Step(Ticket("1", "ACTIVE"));
    Step(Ticket("2", "ACTIVE"));
    FromStore("GET", "/retail/TicketCache", Ticket("9", "TOTALED"));
    m_module->Tick();
    EXPECT_EQ(m_module->GetCurrentTicket()->GetId(), "9");
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::TOTALED);
    FromStore<CVOLM4_Ticket>("GET", "/retail/TicketCache");
    m_module->Tick();
    EXPECT_EQ(m_module->GetCurrentTicket(), nullptr);
    EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::IDLE);
    EXPECT_TRUE(Contains(Lines(), "Debug | Ticket recovered: No Ticket"));
}

// The receipt is built from the ticket lines: after a lost link they are those of the ticket the store holds now.
TEST_F(RetailTicketTest, ARecoveredTicketBringsItsOwnLines)
{
    Step(Ticket("1", "ACTIVE", "5.00", { "burger" }));
    ASSERT_EQ(m_module->GetTicketLines().at(0).at(0).id, "burger");

    FromStore("GET", "/retail/TicketCache", Ticket("9", "ACTIVE", "7.00", { "shake" }));
    m_module->Tick();
    const RetailTicketLines lines = m_module->GetTicketLines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0].id, "shake");
    EXPECT_EQ(lines[0][0].change, kLineNew);

    // A store that holds no ticket leaves no lines behind.
    FromStore<CVOLM4_Ticket>("GET", "/retail/TicketCache");
    m_module->Tick();
    EXPECT_TRUE(m_module->GetTicketLines().empty());
}

// A totaled ticket is paid only on an amount due that reads as zero or less; what the stall cannot read keeps the
// ticket due, locked by a payment or not, with one Error for the ticket.
TEST_F(RetailTicketTest, ATotaledTicketWithAnUnreadableAmountDueStaysUnpaid)
{
    const std::string missing = "missing";
    for (const std::string due : { "8", "8,00", "", "$8.00", " 8.00", "1.234", missing.c_str() }) {
        for (const bool locked : { false, true }) {
            SCOPED_TRACE("amount due \"" + due + "\", " + (locked ? "locked" : "not locked"));
            FromStore<CVOLM4_Ticket>("GET", "/retail/TicketCache");
            m_module->UnlockTicket();
            m_module->Tick();
            Drain(m_toUI);
            Lines();
            const std::string amount = due == missing ? "" : R"("AmountDue":")" + due + R"(",)";
            Step(TicketFrom(R"({"Id":"1","State":"TOTALED",)" + amount + R"("Total":"8.00","Tax":"0.50"})"));
            if (locked) {
                m_module->LockTicket();
            }
            for (int step = 0; step < 5; ++step) {
                m_module->Tick();
            }
            EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::TOTALED);
            const std::vector<std::string> sent = Commands(Drain(m_toUI));
            EXPECT_TRUE(Contains(sent, "POST /event/total"));
            EXPECT_FALSE(Contains(sent, "POST /event/paid"));
            const std::vector<std::string> lines = Lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "Error | Ticket 1: unreadable amount due '" + (due == missing ? "" : due) +
                                     "'; the ticket is kept unpaid"),
                      1);
        }
    }
    // Well-formed amounts of zero or less are paid.
    for (const std::string due : { "0.00", "-0.00", "-1.50", "0.0" }) {
        FromStore<CVOLM4_Ticket>("GET", "/retail/TicketCache");
        m_module->Tick();
        Step(Ticket("1", "TOTALED", due));
        EXPECT_EQ(m_module->GetTicketPhase(), RetailTicketPhase::PAID) << due;
    }
}

}  // namespace
}  // namespace retail_test
