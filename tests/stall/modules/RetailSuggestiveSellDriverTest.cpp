/*
 * Steps the suggestive sell driver by hand against a test module and a clock the tests move, then
 * checks what it posts and which state it reaches. Ticket() swaps the module's ticket, lines and
 * sequence number, Tick() lets the driver react, and Shown() turns the posted packets into short
 * strings. A first item without a rule leads from NoTicket to WaitForRule, one with a rule to
 * WaitForRuleTimeout until the delay ends. Shown() reports only what is new since its last call,
 * so tests also call it to discard earlier posts.
 */
#include "DriverTestModule.h"

#include "data/volm4/VOLM4_Ticket.h"
#include "stall/modules/retail/Drivers/RetailSuggestiveSellDriver.h"
#include "utilities/JsonRead.h"

namespace driver_test {
namespace {

using State = SuggestiveSellState;

// Lives as long as the process and is not set back in SetUp, so tests add to it instead of
// counting on a start value.
int64_t g_clock = 1000;
int64_t FakeClock() { return g_clock; }

CSuggestiveSellRule Rule(const std::string& id, std::vector<std::string> plus)
{
    CSuggestiveSellRule rule;
    rule.RuleID = id;
    // Valid in all dayparts by default; a test that needs a narrower rule overwrites this
    // afterwards, as the soup rule does.
    rule.Dayparts = kSuggestiveSellAllDayparts;
    rule.PLUs = std::move(plus);
    rule.PrimaryAsset.MediaID = "m-" + id;
    return rule;
}

class RetailSuggestiveSellDriverTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        CampaignTables& tables = m_module.marketing.GetTables();
        // PLU 900 belongs to the default rule and 101 to 103 to the others. Tests use 555 for an
        // item that no rule names.
        tables.suggestiveSellRules = { Rule("default", { "900" }), Rule("fries", { "101" }), Rule("shake", { "102" }),
                                       Rule("pie", { "103" }) };
        tables.suggestiveSellSettings.DefaultLunch = "default";
        tables.suggestiveSellSettings.RuleDelayTimeSeconds = 10;
        m_module.marketing.Publish("Lunch");
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        m_driver.RequestBoot();
        m_driver.Tick();
        m_driver.Tick();
        // A fatal failure in SetUp keeps the test body from running, so every test begins with a
        // running driver in NoTicket.
        ASSERT_TRUE(m_driver.IsRunning());
        ASSERT_EQ(m_driver.GetState(), State::NoTicket);
    }

    // A new version of the ticket with these first items.
    void Ticket(const std::string& id, const std::string& state, const std::vector<std::string>& items,
                bool foodReady = false)
    {
        // The text is joined without escaping, so id and state must not hold characters that JSON
        // would need escaped.
        Json::Value value;
        ASSERT_TRUE(ParseJsonText(R"({"Id":")" + id + R"(","State":")" + state + R"(","IsFoodReady":)" +
                                      (foodReady ? "true" : "false") + "}",
                                  value));
        m_module.ticket = std::make_unique<CVOLM4_Ticket>();
        ASSERT_TRUE(m_module.ticket->FromJson(value));
        // One list, still empty: lines[0] exists even for a ticket without items.
        m_module.lines = { {} };
        for (const std::string& item : items) {
            CRetailTicketLine line;
            line.id = item;
            m_module.lines[0].push_back(line);
        }
        ++m_module.sequence;
    }

    // "RuleID PLU" of each suggestion posted since the last call.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> shown;
        for (const std::string& command : Posted()) {
            // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
            // void.
            EXPECT_EQ(command, "POST /suggestive/sell");
        }
        for (const auto& packet : m_posted) {
            EXPECT_EQ(packet->GetTo(), "UI Mgr|Retail");
            EXPECT_EQ(packet->GetFrom(), "Suggestive Sell Driver");
            const auto* set = packet->GetPayload<CExperiencePlaylistItemSet>(CAppBusPacket::PayloadIndex::First);
            // A packet without the expected payload becomes "none", so the comparison in the test
            // fails instead of a null pointer being read.
            shown.push_back(set ? set->RuleID + " " + set->PLU : "none");
        }
        return shown;
    }

    // Takes its time from FakeClock, so the ten-second delay passes only when a test adds to
    // g_clock.
    CRetailSuggestiveSellDriver m_driver { &FakeClock };
};

TEST_F(RetailSuggestiveSellDriverTest, ATicketWhoseFirstItemHasARuleGetsBothSuggestionsInOneTick)
{
    Ticket("7", "ACTIVE", { "101", "900" });
    m_driver.Tick();
    // The default comes before the suggestion for the first item. Item 900 has a rule too, but as
    // the second item it adds nothing.
    EXPECT_EQ(Shown(), (std::vector<std::string> { "default 900", "fries 101" }));
    EXPECT_EQ(m_driver.GetState(), State::WaitForRuleTimeout);
    EXPECT_TRUE(m_log.Has("Default Rule Fired: Showing Default Suggestive Sell (default) for New Ticket"));
    EXPECT_TRUE(m_log.Has("NoTicket: Showing Suggestive Sell (fries) for PLU: 101. WaitForRuleTimeout"));
}

TEST_F(RetailSuggestiveSellDriverTest, AnotherFirstItemDuringTheDelayWaitsAndTheLastOneIsShownWhenItEnds)
{
    Ticket("7", "ACTIVE", { "101" });
    m_driver.Tick();
    Shown();

    Ticket("7", "ACTIVE", { "101", "102" });
    m_driver.Tick();
    EXPECT_TRUE(Shown().empty()) << "items behind the first do not count; the same ticket repeats no default";
    Ticket("7", "ACTIVE", { "102" });
    m_driver.Tick();
    // Replaces the pending shake of item 102: only one suggestion is kept for the end of the
    // delay, so shake is never shown for ticket 7.
    Ticket("7", "ACTIVE", { "103" });
    m_driver.Tick();
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(m_log.Has("WaitForRuleTimeout: Set Pending Suggestive Sell (pie) for PLU: 103."));

    // Nine of the ten seconds have passed here; the one added below completes the delay exactly,
    // which is enough to release pie.
    g_clock += 9;
    m_driver.Tick();
    EXPECT_TRUE(Shown().empty());
    g_clock += 1;
    m_driver.Tick();
    EXPECT_EQ(Shown(), std::vector<std::string> { "pie 103" });
    EXPECT_EQ(m_driver.GetState(), State::WaitForRuleTimeout) << "the delay starts again";
    g_clock += 10;
    m_driver.Tick();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(m_driver.GetState(), State::WaitForRule);

    // Item 555 has no rule, so only the default is posted. That starts no delay: the state stays
    // WaitForRule, and item 102 below is shown at once.
    Ticket("8", "ACTIVE", { "555" });
    m_driver.Tick();
    EXPECT_EQ(Shown(), std::vector<std::string> { "default 900" }) << "a new ticket Id repeats the default";
    EXPECT_EQ(m_driver.GetState(), State::WaitForRule);
    Ticket("8", "ACTIVE", { "102" });
    m_driver.Tick();
    EXPECT_EQ(Shown(), std::vector<std::string> { "shake 102" });
    EXPECT_TRUE(m_log.Has("WaitForRule: Showing Suggestive Sell (shake) for PLU: 102. WaitForRuleTimeout"));
}

TEST_F(RetailSuggestiveSellDriverTest, ATicketThatIsNoLongerActiveEndsTheCycle)
{
    for (const State from : { State::WaitForRule, State::WaitForRuleTimeout }) {
        // Item 555 has no rule and leads to WaitForRule, item 101 has one and leads to
        // WaitForRuleTimeout, so the cycle is ended once from each state.
        Ticket("7", "ACTIVE", { from == State::WaitForRule ? "555" : "101" });
        m_driver.Tick();
        ASSERT_EQ(m_driver.GetState(), from);
        Ticket("7", "TOTALED", { "101" });
        m_driver.Tick();
        EXPECT_EQ(m_driver.GetState(), State::NoTicket);
        Shown();
        // A new ticket after the cycle is new again.
        m_module.ticket.reset();
        ++m_module.sequence;
        m_driver.Tick();
    }
    Shown();

    // A totaled ticket with the food ready is only noted.
    Ticket("9", "TOTALED", {}, true);
    m_driver.Tick();
    EXPECT_TRUE(Shown().empty());
    // The recalled ticket starts a cycle like an active one. The clock has not moved since item
    // 101 started its delay above, yet shake appears at once: the end of a cycle ends its delay
    // too.
    Ticket("9", "RECALLED", { "102" });
    m_driver.Tick();
    EXPECT_EQ(Shown(), (std::vector<std::string> { "default 900", "shake 102" }));
}

TEST_F(RetailSuggestiveSellDriverTest, RulesFollowTheDaypartOnlyBetweenTicketsAndActivationLooksAgain)
{
    CampaignTables& tables = m_module.marketing.GetTables();
    tables.suggestiveSellRules.push_back(Rule("soup", { "104" }));
    tables.suggestiveSellRules.back().Dayparts = kSuggestiveSellDinner;
    Ticket("7", "ACTIVE", { "555" });
    m_driver.Tick();
    Shown();
    m_module.marketing.Publish("Dinner");
    Ticket("7", "ACTIVE", { "104" });
    m_driver.Tick();
    EXPECT_TRUE(Shown().empty()) << "the lunch rules hold while the order runs";

    Ticket("7", "PAID", {});
    m_driver.Tick();
    // The second step runs after the paid ticket has been handled and before ticket 8 arrives,
    // between two orders, where the dinner rules may take over.
    m_driver.Tick();
    Ticket("8", "ACTIVE", { "104" });
    m_driver.Tick();
    // Dinner names no default: the lunch default stays.
    EXPECT_EQ(Shown(), (std::vector<std::string> { "default 900", "soup 104" }));

    // Ten seconds alone would end the delay in WaitForRule, as in the test of the delay above.
    // After the activation item 104 is matched again, so the state is WaitForRuleTimeout, but the
    // suggestion is not posted twice.
    m_driver.OnSetActive();
    g_clock += 10;
    m_driver.Tick();
    EXPECT_EQ(m_driver.GetState(), State::WaitForRuleTimeout) << "the present ticket is looked at again";
    EXPECT_TRUE(Shown().empty()) << "same ticket, same first item";
}

}  // namespace
}  // namespace driver_test
