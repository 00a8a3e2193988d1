/*
 * Fills the tables of a retail campaign driver by hand and checks what its queries return, what
 * validation accepts and which log lines both leave. A test writes through Tables(), calls the
 * driver, then compares the result and the lines taken from Lines() or Warnings(). Those exact
 * comparisons rely on a read using up the lines gathered so far, so tests call Lines() on its own
 * to drop earlier output. Two derived fixtures add a campaign for building an experience
 * definition and one whose references and files resolve, which the validation tests then break
 * piece by piece. Time of day comes from a global that tests set in seconds since midnight.
 */
#include "DriverTestModule.h"
#include "TicketJson.h"

#include "data/volm4/VOLM4_Ticket.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "utilities/JsonRead.h"

#include "support/TempDir.h"

#include <algorithm>

namespace driver_test {
namespace {

using Code = CampaignDaypartCode;

// Seconds since midnight, kept at namespace scope because the driver takes its clock as a plain
// function. It outlives a fixture: nothing sets it back to 0, so a test that depends on the
// current daypart has to set it first.
int g_nowSeconds = 0;
// Reads the global at the moment of the call, so a change to g_nowSeconds reaches a driver that is
// already built.
CTimeOfDay FakeTimeOfDay() { return CTimeOfDay(g_nowSeconds); }

// Builds the expected token list in the order written, since the tests compare token vectors
// element by element.
std::vector<CCopyToken> Tokens(std::initializer_list<std::pair<CopyTokenKind, std::string>> list)
{
    std::vector<CCopyToken> tokens;
    for (const auto& [kind, text] : list) {
        tokens.push_back({ kind, text });
    }
    return tokens;
}

// The start is given in seconds since midnight, so 5 * 3600 means 05:00. The daypart has no
// phases, and its default theme "T" is the key under which both derived fixtures store their
// theme.
CCampaignDaypart Daypart(const std::string& name, int seconds, const std::string& theme = "T")
{
    CCampaignDaypart daypart;
    daypart.Name = name;
    daypart.StartTime = CTimeOfDay(seconds);
    daypart.ThemeID = theme;
    return daypart;
}

// The button stays default constructed, and validation passes over such a button. A test that
// wants button checks has to set Button.Valid itself.
CExperiencePlaylistItem Asset(const std::string& media)
{
    CExperiencePlaylistItem asset;
    asset.MediaID = media;
    asset.Duration = 5000;
    return asset;
}

// The text given here becomes the "en" entry when a definition is built. Other languages have to
// be added to Translations by the caller.
CCampaignCopy Copy(const std::string& id, const std::string& text)
{
    CCampaignCopy copy;
    copy.ID = id;
    copy.Text = text;
    return copy;
}

// The dayparts argument is a mask of kSuggestiveSell bits. Media and copy IDs are derived from the
// rule ID: Rule("r1", ...) refers to media "m-r1" and copy "ss-r1", so a test that needs them to
// resolve must add table entries under exactly those names.
CSuggestiveSellRule Rule(const std::string& id, int32_t dayparts, std::vector<std::string> plus)
{
    CSuggestiveSellRule rule;
    rule.RuleID = id;
    rule.Dayparts = dayparts;
    rule.PLUs = std::move(plus);
    rule.PrimaryAsset = Asset("m-" + id);
    rule.CopyID = "ss-" + id;
    return rule;
}

// GoogleTest builds a new fixture for each test, so table changes end with the test that made
// them.
class RetailMktgQueriesTest : public DriverTest {
protected:
    // Gives the driver's live tables, not a copy: assigning to the result replaces the campaign
    // that the next query sees.
    CampaignTables& Tables() { return m_driver.GetTables(); }

    // Keeps the text after the "Warning | " prefix, in log order. It reads through Lines(), so
    // errors logged up to this point are used up too and a later Lines() will not show them.
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> warnings;
        for (const std::string& line : Lines()) {
            // Searching backwards from position 0 can match at the start of the line alone, which
            // makes this a prefix test. The prefix is 10 characters long, hence the substr(10).
            if (line.rfind("Warning | ", 0) == 0) {
                warnings.push_back(line.substr(10));
            }
        }
        return warnings;
    }

    CRetailMktgDriver m_driver { &MonotonicSeconds, &FakeTimeOfDay };
};

// A variable runs from "@(" to the next ")", and a ")" outside a variable is ordinary text. In
// "@(a@(b)c" the first ")" closes the first "@(", so the name is "a@(b" and "c" follows as text.
// On failure the tokens found before the broken one stay: "A@()B" yields just "A", and "B" is not
// reached.
TEST_F(RetailMktgQueriesTest, TokenizeCopySplitsVariablesAndKeepsTheTokensBeforeABrokenOne)
{
    using K = CopyTokenKind;
    struct Case {
        std::string text;
        bool result;
        std::vector<CCopyToken> tokens;
        std::string warning;
    };
    const Case cases[] = {
        { "", true, {}, "" },
        { "Hello @(CustomerFirstName)!", true,
          Tokens({ { K::Text, "Hello " }, { K::Variable, "CustomerFirstName" }, { K::Text, "!" } }), "" },
        { "@(CustomerFirstName)", true, Tokens({ { K::Variable, "CustomerFirstName" } }), "" },
        { "Price: 2)", true, Tokens({ { K::Text, "Price: 2)" } }), "" },
        { "@(a)@(b)", true, Tokens({ { K::Variable, "a" }, { K::Variable, "b" } }), "" },
        { "@(a@(b)c", true, Tokens({ { K::Variable, "a@(b" }, { K::Text, "c" } }), "" },
        { "Hi @(CustomerFirstName", false, Tokens({ { K::Text, "Hi " } }),
          "Copy could not be tokenized. Found the start of a token but was not properly closed." },
        { "A@()B", false, Tokens({ { K::Text, "A" } }), "Found variable token with no identifier." },
    };
    for (const Case& c : cases) {
        // A leftover token in the output shows that the list is replaced, not appended to, even
        // for empty text and for failures.
        std::vector<CCopyToken> tokens = Tokens({ { K::Text, "left over" } });
        EXPECT_EQ(CRetailMktgDriver::TokenizeCopy(c.text, tokens), c.result) << c.text;
        EXPECT_EQ(tokens, c.tokens) << c.text;
        // Read once into a variable, because a second read would find the lines already taken.
        // This also keeps one case's warning out of the next.
        const std::vector<std::string> warnings = Warnings();
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>() : std::vector<std::string> { c.warning })
            << c.text;
    }
}

// The current daypart is the one with the latest start at or before the given time; if there is
// none, the latest start of all still runs from the evening before. The next start is the earliest
// one after the time, else the earliest of all.
TEST_F(RetailMktgQueriesTest, TheDaypartAtATimeRunsOverMidnightAndTheNextStartWrapsToTheFirst)
{
    // The list is in name order, not start order (05:00, 16:00, 10:30), so a lookup that took the
    // neighbouring element as the next daypart would fail here.
    Tables().dayparts = { Daypart("Breakfast", 5 * 3600), Daypart("Dinner", 16 * 3600),
                          Daypart("Lunch", 10 * 3600 + 1800) };
    struct Case {
        int at;
        std::string current;
        int next;
    };
    // At 04:59 (17940) no start has passed, so Dinner (57600) is current and Breakfast (18000)
    // comes next. A start belongs to its own daypart: at 18000 Breakfast is already current and
    // the next start is 37800, not 18000 again.
    const Case cases[] = {
        { 4 * 3600 + 59 * 60, "Dinner", 5 * 3600 },
        { 0, "Dinner", 5 * 3600 },
        { 5 * 3600, "Breakfast", 10 * 3600 + 1800 },
        { 10 * 3600 + 1800, "Lunch", 16 * 3600 },
        { 15 * 3600 + 59 * 60, "Lunch", 16 * 3600 },
        { 16 * 3600, "Dinner", 5 * 3600 },
        { 86399, "Dinner", 5 * 3600 },
    };
    for (const Case& c : cases) {
        // GetCurrentDaypartName() takes no time and asks the clock, while GetNextDaypartStart()
        // gets the time as an argument. Both have to see the same moment for the row to make
        // sense.
        g_nowSeconds = c.at;
        EXPECT_EQ(m_driver.GetCurrentDaypartName(), c.current) << c.at;
        EXPECT_EQ(m_driver.GetNextDaypartStart(CTimeOfDay(c.at)).GetSeconds(), c.next) << c.at;
    }

    // Equal starts: the first in the list (by name) is current and gives the next start.
    Tables().dayparts = { Daypart("A", 3600, "first"), Daypart("B", 3600, "second") };
    // At 7200 both starts have passed; at 0 neither has, and the lookup wraps to the evening
    // before. The tie must go to the first entry on both paths.
    EXPECT_EQ(m_driver.GetDaypartAtTime(CTimeOfDay(7200)).ThemeID, "first");
    EXPECT_EQ(m_driver.GetDaypartAtTime(CTimeOfDay(0)).ThemeID, "first");

    Tables().dayparts.clear();
    // Drops what the lookups above may have logged, because the comparison below wants the
    // complete list of lines.
    Lines();
    EXPECT_EQ(m_driver.GetDaypartAtTime(CTimeOfDay(9 * 3600 + 5 * 60)).Name, "");
    // With no dayparts the next start is 0, midnight. This call logs nothing: the single error
    // expected below carries 09:05, the time given to the daypart lookup.
    EXPECT_EQ(m_driver.GetNextDaypartStart(CTimeOfDay(100)).GetSeconds(), 0);
    EXPECT_EQ(Lines(),
              std::vector<std::string> { "Error | Looking for daypart at time 09:05, but no possibilities found" });
}

// A campaign of one daypart with everything the definition gathers.
class ExperienceDefinitionTest : public RetailMktgQueriesTest {
protected:
    // Two references are broken on purpose, the playlist "nowhere" and the thumbnail "gone", so
    // that the tests can see how the definition is built around them and what is logged.
    void SetUp() override
    {
        RetailMktgQueriesTest::SetUp();
        CCampaignDaypart lunch = Daypart("Lunch", 11 * 3600, "T");
        lunch.TimelineVisibleWithoutCheckin = true;
        CCampaignPhase phase;
        phase.Phase = CampaignPhaseName::Ordering;
        phase.BackgroundColor = "#000";
        CCampaignControl slideshow;
        slideshow.ControlID = "main";
        slideshow.PlaylistID = "P";
        slideshow.Width = 800;
        CCampaignControl missing;
        missing.ControlID = "side";
        missing.PlaylistID = "nowhere";
        phase.Controls = { slideshow, missing };
        lunch.Phases = { phase };
        // "Brunch" shares the theme but has no phases, and its name is one the driver does not
        // recognize. It stands in the table so that a definition can still be built for it.
        Tables().dayparts = { lunch, Daypart("Brunch", 9 * 3600, "T") };

        CCampaignTheme theme;
        theme.ID = "T";
        theme.SkinDefinition = "skin.json";
        theme.Fonts = { "fonts/a.ttf" };
        Tables().themesTable["T"] = theme;
        // "shared" is also a campaign copy ID, while "themed" exists in the theme alone. Together
        // they show both outcomes of merging the two tables.
        Tables().themeCopyTables["T"]["shared"] = Copy("shared", "theme text");
        Tables().themeCopyTables["T"]["themed"] = Copy("themed", "only in the theme");

        CCampaignPlaylist playlist;
        playlist.ID = "P";
        playlist.Name = "Main";
        CExperiencePlaylistItem asset = Asset("burger");
        asset.ThumbnailMediaID = "gone";
        playlist.Assets = { asset };
        Tables().playlistsTable["P"] = playlist;

        CCampaignMedia burger;
        burger.ID = "burger";
        burger.RelativeFileName = "burger.png";
        // Translations are keyed by language and daypart code, with Code::None for the whole day.
        // Spanish has both kinds, which forces a choice; French has the all-day file alone, which
        // forces the fallback.
        burger.Translations[{ "es", Code::Lunch }] = "a.png";
        burger.Translations[{ "es", Code::None }] = "b.png";
        burger.Translations[{ "fr", Code::None }] = "c.png";
        Tables().mediaTable["burger"] = burger;

        // The variable in the English text shows that definitions hold tokenized copy, not the raw
        // string.
        CCampaignCopy shared = Copy("shared", "Hi @(CustomerFirstName)");
        shared.Translations[{ "es", Code::Lunch }] = "Hola";
        shared.Translations[{ "es", Code::None }] = "Buenas";
        Tables().copyTable["shared"] = shared;
        // "101" is both a copy ID and the PLU of a price, so the two compete for one entry in the
        // definition.
        Tables().copyTable["101"] = Copy("101", "Burger");
        Tables().pricesTable["101"] = CCampaignPrice { "101", "$1.99" };
    }

    // Starts from an empty definition on each call, so whatever the tests find in it was put there
    // by this build.
    CExperienceDefinition Build(const std::string& daypart)
    {
        CExperienceDefinition definition;
        m_driver.BuildExperienceDefinition(daypart, definition);
        return definition;
    }
};

// Follows one daypart through the tables: its phases to controls, controls to playlists, playlists
// to media, and its theme to skin, fonts and copy.
TEST_F(ExperienceDefinitionTest, GathersPhasesThemeMediaCopyAndPricesOfTheDaypart)
{
    const CExperienceDefinition definition = Build("Lunch");

    EXPECT_EQ(definition.DaypartName, "Lunch");
    EXPECT_TRUE(definition.TimelineVisibleWithoutCheckin);
    // Phases are keyed by the number behind the enum value. The assertion ends the test when the
    // key is absent, before at() would throw.
    ASSERT_EQ(definition.Phases.count(static_cast<int32_t>(CampaignPhaseName::Ordering)), 1u);
    const CPhaseDefinition& phase = definition.Phases.at(static_cast<int32_t>(CampaignPhaseName::Ordering));
    EXPECT_EQ(phase.BackgroundColor, "#000");
    ASSERT_EQ(phase.Controls.size(), 2u);
    EXPECT_EQ(phase.Controls[0].PlaylistName, "Main");
    EXPECT_EQ(phase.Controls[0].Width, 800);
    ASSERT_EQ(phase.Controls[0].Assets.size(), 1u);
    EXPECT_EQ(phase.Controls[0].Assets[0].MediaID, "burger");
    // A control whose playlist does not exist stays in the phase, in its place, with an empty name
    // and no assets.
    EXPECT_EQ(phase.Controls[1].PlaylistName, "");
    EXPECT_TRUE(phase.Controls[1].Assets.empty());
    EXPECT_EQ(definition.Skins, std::vector<std::string> { "skin.json" });
    EXPECT_EQ(definition.Fonts, std::vector<std::string> { "fonts/a.ttf" });

    // A language gets this daypart's file, else its all-day file; English always has the main one.
    ASSERT_EQ(definition.Media.count("burger"), 1u);
    const std::map<std::string, std::string> lunchFiles = { { "en", "burger.png" },
                                                            { "es", "a.png" },
                                                            { "fr", "c.png" } };
    EXPECT_EQ(definition.Media.at("burger").Files, lunchFiles);
    // A media ID that cannot be found gets no entry at all, not an entry without files.
    EXPECT_EQ(definition.Media.count("gone"), 0u);

    using K = CopyTokenKind;
    // The campaign copy wins over the theme's; the theme's fills what the campaign lacks.
    const CCopyItem& shared = definition.CopyItems.at("shared");
    EXPECT_EQ(shared.Translations.at("es"), Tokens({ { K::Text, "Hola" } }));
    EXPECT_EQ(shared.Translations.at("en"), Tokens({ { K::Text, "Hi " }, { K::Variable, "CustomerFirstName" } }));
    EXPECT_EQ(definition.CopyItems.at("themed").Translations.at("en"), Tokens({ { K::Text, "only in the theme" } }));
    // A price whose PLU is also a copy ID: the price, English only.
    const std::map<std::string, std::vector<CCopyToken>> price = { { "en", Tokens({ { K::Text, "$1.99" } }) } };
    // Comparing the whole map also shows that the copy text "Burger" is gone and that no other
    // language was added.
    EXPECT_EQ(definition.CopyItems.at("101").Translations, price);

    const std::vector<std::string> lines = Lines();
    // The lines are searched for, not compared as a list, so other log output and its order are
    // left open here.
    for (const char* expected : { "Warning | Non-existent playlist nowhere referenced for screen data",
                                  "Warning | Non-existent media item gone referenced for screen data",
                                  "Error | Broken reference in screen asset thumbnail: gone" }) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    }
}

// A daypart named outside the table has no code of its own: all-day translations and every rule's media.
TEST_F(ExperienceDefinitionTest, ADaypartOutsideTheNameTableTakesTheAllDayTranslations)
{
    // The rule is for dinner and its media is used by no playlist, so "m-r1" can enter the
    // definition through the rule alone.
    Tables().suggestiveSellRules = { Rule("r1", kSuggestiveSellDinner, { "101" }) };
    CCampaignMedia ruleMedia;
    ruleMedia.ID = "m-r1";
    ruleMedia.RelativeFileName = "rule.png";
    Tables().mediaTable["m-r1"] = ruleMedia;

    const CExperienceDefinition definition = Build("Brunch");

    EXPECT_EQ(definition.Media.count("m-r1"), 1u) << "every rule applies";
    // "Buenas" is the all-day text. The Lunch text "Hola" must not be picked for a daypart without
    // a code.
    EXPECT_EQ(definition.CopyItems.at("shared").Translations.at("es"), Tokens({ { CopyTokenKind::Text, "Buenas" } }));
    EXPECT_TRUE(m_log.Has("Unrecognized daypart 'Brunch' while forming copy list"));
}

// The rules come back as a map from PLU to asset set. For Lunch, "fries" fills 101 and 102, then
// "shake" overwrites 102. "coffee" is left out by its mask, and "empty" matches with mask 31 but
// has no PLU to be stored under, so two entries remain.
TEST_F(RetailMktgQueriesTest, SuggestiveSellRulesOfADaypartAndItsDefaultRule)
{
    Tables().suggestiveSellRules = { Rule("fries", kSuggestiveSellLunch | kSuggestiveSellDinner, { "101", "102" }),
                                     Rule("shake", kSuggestiveSellLunch, { "102" }),
                                     Rule("coffee", kSuggestiveSellBreakfast, { "103" }), Rule("empty", 31, {}) };
    Tables().suggestiveSellSettings.DefaultLunch = "fries";
    Tables().suggestiveSellSettings.DefaultDinner = "empty";

    std::map<std::string, CExperiencePlaylistItemSet> rules;
    m_driver.GetSuggestiveSellRules("Lunch", rules);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules.at("101").RuleID, "fries");
    EXPECT_EQ(rules.at("102").RuleID, "shake") << "the later rule naming a PLU wins";
    EXPECT_EQ(rules.at("102").PLU, "102");
    EXPECT_EQ(rules.at("102").PrimaryAsset.MediaID, "m-shake");
    EXPECT_EQ(rules.at("102").CopyID, "ss-shake");

    // The map still holds the Lunch entries when it is passed in. The three keys now are 101, 102
    // and 103, the last from the breakfast rule.
    m_driver.GetSuggestiveSellRules("Brunch", rules);
    EXPECT_EQ(rules.size(), 3u) << "every rule applies";
    EXPECT_TRUE(m_log.Has("Invalid daypart name 'Brunch' when retrieving suggestive sell rules"));

    CExperiencePlaylistItemSet set;
    // "L" is enough to reach DefaultLunch, while the dinner default is asked for by its full name
    // below.
    m_driver.GetDefaultSuggestiveSellRule("L", set);
    EXPECT_EQ(set.RuleID, "fries");
    EXPECT_EQ(set.PLU, "101") << "the rule's first PLU";
    m_driver.GetDefaultSuggestiveSellRule("Brunch", set);
    EXPECT_EQ(set.RuleID, "fries") << "a daypart without a default leaves the set";
    m_driver.GetDefaultSuggestiveSellRule("Dinner", set);
    EXPECT_EQ(set.RuleID, "empty");
    // A default rule without PLUs is still returned, and the "101" left in the set by the earlier
    // call is cleared.
    EXPECT_EQ(set.PLU, "");
}

// A reference resolves if the campaign copy, the prices or the suggestive sell copy has the ID, or
// if the copy tables of all themes have it.
TEST_F(RetailMktgQueriesTest, ACopyReferenceResolvesInAnyCopyTableOrAsAPrice)
{
    // With no theme tables, "all themes have it" holds for any ID, even the empty one. The entries
    // added below end that, which is why HasCopy("") turns false later in the test.
    EXPECT_TRUE(m_driver.HasCopy("anything")) << "no theme copy table at all";
    EXPECT_TRUE(m_driver.HasCopy(""));
    Tables().themeCopyTables["T"]["themed"] = Copy("themed", "x");
    Tables().themeCopyTables["U"]["other"] = Copy("other", "x");
    Tables().copyTable["campaign"] = Copy("campaign", "x");
    Tables().pricesTable["101"] = CCampaignPrice { "101", "1.00" };
    Tables().suggestiveSellCopyTable["ss"] = Copy("ss", "x");
    for (const char* id : { "campaign", "101", "ss" }) {
        EXPECT_TRUE(m_driver.HasCopy(id)) << id;
    }
    // Theme "T" has this ID but "U" does not, so the copy would be absent whenever "U" is showing.
    EXPECT_FALSE(m_driver.HasCopy("themed")) << "only one theme has it";
    EXPECT_FALSE(m_driver.HasCopy(""));

    Lines();
    // An unknown theme gives an empty table and an error line, so callers can go through the
    // result without a check of their own.
    EXPECT_TRUE(m_driver.GetThemeCopy("V").empty());
    EXPECT_EQ(Lines(), std::vector<std::string> { "Error | Missing copy for theme V" });
    EXPECT_FALSE(m_driver.AllThemesHaveCopy("themed"));
}

// A campaign whose every reference resolves, its files in a temporary media folder.
class ValidationTest : public RetailMktgQueriesTest {
protected:
    // Validation looks at the disk as well as the tables, so the files named by media, fonts and
    // scripts are written first. The content does not matter to these tests; each file holds a
    // single "x".
    void SetUp() override
    {
        RetailMktgQueriesTest::SetUp();
        for (const char* file : { "main.png", "es/main.png", "fonts/a.ttf", "script.lua", "modal.png" }) {
            m_media.Write(file, "x");
        }
        m_driver.SetMediaPath(m_media.Str());
        Tables().dayparts = { Daypart("Lunch", 0, "T") };
        CCampaignControl control;
        control.ControlID = "main";
        control.PlaylistID = "P";
        // Every phase screen of the 5.6 experience, the first with the control; no Empty one, which it may go without.
        for (const CampaignPhaseName name : { CampaignPhaseName::PreOrder, CampaignPhaseName::Ordering,
                                              CampaignPhaseName::PostOrder, CampaignPhaseName::PostOrderEat }) {
            CCampaignPhase phase;
            phase.Phase = name;
            Tables().dayparts[0].Phases.push_back(phase);
        }
        // Phase 0 is PreOrder. The cases below reach the control through Phases[0].Controls[0], so
        // its position here matters.
        Tables().dayparts[0].Phases[0].Controls = { control };
        Tables().experienceName = "5.6";
        CCampaignTheme theme;
        theme.ID = "T";
        // No such file is written to the folder: validation wants the theme's copy table to be
        // loaded, which the next entries take care of.
        theme.CopyDefinition = "themecopy.json";
        theme.Fonts = { "fonts/a.ttf" };
        theme.Scripts = { "script.lua" };
        Tables().themesTable["T"] = theme;
        Tables().themeCopyTables["T"]["label"] = Copy("label", "Learn more");
        Tables().themeCopyTables["T"]["overlay"] = Copy("overlay", "x");
        CCampaignMedia media;
        media.ID = "main";
        media.RelativeFileName = "main.png";
        media.Translations[{ "es", Code::None }] = "es/main.png";
        Tables().mediaTable["main"] = media;
        media.ID = "modal";
        media.RelativeFileName = "modal.png";
        // The same object is reused for the second item, so the Spanish file of "main" has to be
        // removed or "modal" would carry it too.
        media.Translations.clear();
        Tables().mediaTable["modal"] = media;
        CExperiencePlaylistItem asset = Asset("main");
        // Without this flag the button would be passed over, and the cases that break its copy,
        // action or width would not fail.
        asset.Button.Valid = true;
        asset.Button.ActionID = "learn";
        // "label" exists only in theme "T". As that is the single theme table, it counts as copy
        // that all themes have.
        asset.Button.CopyID = "label";
        asset.TextOverlays = { CTextOverlay { "overlay", 0, 0, 10, 10 } };
        Tables().playlistsTable["P"] = CCampaignPlaylist { "P", "Main", { asset } };
        CCampaignAction action;
        action.ID = "learn";
        action.Data.MediaID = "modal";
        Tables().actionsTable["learn"] = action;
        CSuggestiveSellRule rule = Rule("fries", 31, { "101" });
        // Rule() set the asset to "m-fries", which has no media entry, so it is replaced by one
        // that resolves.
        rule.PrimaryAsset = Asset("main");
        Tables().suggestiveSellRules = { rule };
        Tables().suggestiveSellCopyTable["ss-fries"] = Copy("ss-fries", "Fries?");
        // Drops anything logged during the setup, so a test's first Warnings() covers its own
        // calls.
        Lines();
    }

    testing_support::TempDir m_media;
};

TEST_F(ValidationTest, EachBrokenReferenceOrMissingFileFailsTheCampaignWithItsWarning)
{
    // The untouched campaign has to pass without a warning first; otherwise a failure below would
    // say nothing about the change that a case makes.
    ASSERT_TRUE(m_driver.ValidateCampaign());
    EXPECT_TRUE(Warnings().empty());

    struct Case {
        const char* name;
        std::function<void(CampaignTables&)> breakIt;
        // The complete list of warnings in the order logged. An empty list, as for "rule copy",
        // means the campaign fails without a warning line.
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        { "theme",
          [](CampaignTables& t) { t.dayparts[0].ThemeID = "X"; },
          { "Broken theme reference to 'X' from daypart 'Lunch'" } },
        { "playlist",
          [](CampaignTables& t) { t.dayparts[0].Phases[0].Controls[0].PlaylistID = "Q"; },
          { "Broken playlist reference to 'Q' from control 'main'" } },
        { "main file",
          [](CampaignTables& t) { t.mediaTable["main"].RelativeFileName = "none.png"; },
          { "Missing main media file 'none.png' referenced from media item 'main'" } },
        { "leaves the folder",
          [](CampaignTables& t) { t.mediaTable["main"].RelativeFileName = "../main.png"; },
          { "Missing main media file '../main.png' referenced from media item 'main'" } },
        { "absolute",
          [](CampaignTables& t) { t.mediaTable["main"].RelativeFileName = "/etc/hostname"; },
          { "Missing main media file '/etc/hostname' referenced from media item 'main'" } },
        { "translated file",
          [](CampaignTables& t) {
              // A translation for a single daypart is checked as well, not just the all-day ones.
              t.mediaTable["main"].Translations[{ "fr", Code::Lunch }] = "fr.png";
          },
          { "Missing translated media file 'fr.png' referenced from media item 'main'" } },
        { "theme copy",
          [](CampaignTables& t) { t.themeCopyTables.clear(); },
          { "Referenced theme copy file 'themecopy.json' for theme 'T' not loaded in" } },
        { "font",
          [](CampaignTables& t) { t.themesTable["T"].Fonts.push_back("fonts/b.ttf"); },
          { "Referenced font file 'fonts/b.ttf' for theme 'T' does not exist" } },
        { "script",
          [](CampaignTables& t) { t.themesTable["T"].Scripts = { "none.lua" }; },
          { "Referenced script file 'none.lua' for theme 'T' does not exist" } },
        { "asset media",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].MediaID = "none"; },
          { "Broken media reference to 'none' from asset" } },
        { "thumbnail",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].ThumbnailMediaID = "none"; },
          { "Broken thumbnail reference to 'none'" } },
        { "button copy",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].Button.CopyID = "none"; },
          { "Broken copy (button) reference to 'none'" } },
        { "button action",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].Button.ActionID = ""; },
          { "Broken action reference to ''" } },
        { "overlay copy",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].TextOverlays[0].CopyID = ""; },
          { "Broken copy (text overlay) reference to ''" } },
        { "action media",
          [](CampaignTables& t) { t.actionsTable["learn"].Data.MediaID = ""; },
          { "Broken media (action) reference to '' from action 'learn'" } },
        { "action overlay",
          [](CampaignTables& t) {
              t.actionsTable["learn"].Data.TextOverlays = { CTextOverlay { "none", 0, 0, 0, 0 } };
          },
          { "Broken copy (overlay) reference to 'none' from action 'learn'" } },
        { "rule asset",
          [](CampaignTables& t) { t.suggestiveSellRules[0].ThumbnailAsset = Asset("none"); },
          { "Broken media reference to 'none' from asset" } },
        { "rule copy", [](CampaignTables& t) { t.suggestiveSellRules[0].CopyID = "none"; }, {} },
        { "control far beyond any screen",
          [](CampaignTables& t) { t.dayparts[0].Phases[0].Controls[0].Width = 100000000; },
          { "Control 'main' has a rectangle no screen can show (Left 0, Bottom 0, Width 100000000, Height 0)" } },
        { "control whose right edge passes 32 bits",
          [](CampaignTables& t) {
              // The right edge would be 2147483647 + 10, which does not fit in 32 bits. The
              // rectangle must be refused rather than pass because its sum wrapped to a negative
              // number.
              t.dayparts[0].Phases[0].Controls[0].Left = INT32_MAX;
              t.dayparts[0].Phases[0].Controls[0].Width = 10;
          },
          { "Control 'main' has a rectangle no screen can show (Left 2147483647, Bottom 0, Width 10, Height 0)" } },
        { "control of negative height",
          [](CampaignTables& t) { t.dayparts[0].Phases[0].Controls[0].Height = -1; },
          { "Control 'main' has a rectangle no screen can show (Left 0, Bottom 0, Width 0, Height -1)" } },
        { "overlay of the largest height",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].TextOverlays[0].Height = INT32_MAX; },
          { "Text overlay of copy 'overlay' has a layout no screen can show (Left 0, Bottom 0, Width 10, Height "
            "2147483647)" } },
        { "button far beyond any screen",
          [](CampaignTables& t) { t.playlistsTable["P"].Assets[0].Button.Width = 100000000; },
          { "Button of action 'learn' has a layout no screen can show (Left 0, Bottom 0, Width 100000000, Height "
            "0)" } },
        { "action overlay below any screen",
          [](CampaignTables& t) {
              // The numbers after the copy ID are Bottom, Left, Width and Height, as the warning
              // shows. -8193 is one past -8192, the lowest value that the next test expects to
              // pass.
              t.actionsTable["learn"].Data.TextOverlays = { CTextOverlay { "overlay", -8193, 0, 10, 10 } };
          },
          { "Text overlay of copy 'overlay' from action 'learn' has a layout no screen can show (Left 0, Bottom -8193, "
            "Width 10, Height 10)" } },
        { "no daypart",
          [](CampaignTables& t) { t.dayparts.clear(); },
          { "Template has no daypart: nothing to show at any time of day" } },
        { "a phase the experience shows",
          [](CampaignTables& t) { t.dayparts[0].Phases.pop_back(); },
          { "Daypart 'Lunch' has no PostOrderEat phase, which the 5.6 experience shows" } },
        { "a later daypart without phases",
          [](CampaignTables& t) { t.dayparts.push_back(Daypart("Dinner", 16 * 3600)); },
          { "Daypart 'Dinner' has no PreOrder phase, which the 5.6 experience shows",
            "Daypart 'Dinner' has no Ordering phase, which the 5.6 experience shows",
            "Daypart 'Dinner' has no PostOrder phase, which the 5.6 experience shows",
            "Daypart 'Dinner' has no PostOrderEat phase, which the 5.6 experience shows" } },
        { "a drive-thru daypart without its ordering screen",
          [](CampaignTables& t) {
              t.experienceName = "DriveThru";
              // Index 1 is Ordering. PreOrder and the two PostOrder phases stay, so Ordering is
              // the one reported.
              t.dayparts[0].Phases.erase(t.dayparts[0].Phases.begin() + 1);
          },
          { "Daypart 'Lunch' has no Ordering phase, which the DriveThru experience shows" } },
        { "two at once",
          [](CampaignTables& t) {
              // Both problems are reported: validation goes on after the first one, so a single
              // run lists them together.
              t.dayparts[0].ThemeID = "X";
              t.playlistsTable["P"].Assets[0].MediaID = "none";
          },
          { "Broken theme reference to 'X' from daypart 'Lunch'", "Broken media reference to 'none' from asset" } },
    };
    // A copy, not a reference, taken before anything is changed. Restoring it ahead of each case
    // keeps the changes from adding up.
    const CampaignTables valid = Tables();
    for (const Case& c : cases) {
        Tables() = valid;
        c.breakIt(Tables());
        EXPECT_FALSE(m_driver.ValidateCampaign()) << c.name;
        EXPECT_EQ(Warnings(), c.warnings) << c.name;
    }

    // A button without copy passes; a font in a sub-folder is found; a button that did not load is not checked.
    Tables() = valid;
    Tables().playlistsTable["P"].Assets[0].Button.CopyID = "";
    EXPECT_TRUE(m_driver.ValidateCampaign());
    Tables().playlistsTable["P"].Assets[0].Button = CAssetButton();
    // This width is far beyond what a loaded button may have, and the default button has no action
    // that resolves, so passing shows that its layout and references are both skipped.
    Tables().playlistsTable["P"].Assets[0].Button.Width = INT32_MAX;
    EXPECT_TRUE(m_driver.ValidateCampaign());
    EXPECT_TRUE(Warnings().empty());
}

// Holds the accepting side of the limits and phase rules tested above: these campaigns must pass
// without a single warning.
TEST_F(ValidationTest, CampaignsTheScreenShowsAllDayPass)
{
    const std::vector<std::pair<const char*, std::function<void(CampaignTables&)>>> cases = {
        { "rectangles at the largest side",
          [](CampaignTables& t) {
              // 8192 is still allowed, in either direction. The limit applies to each value, not
              // to the far edge: Bottom 8192 plus Height 8192 puts the top at 16384, and the
              // control passes.
              CCampaignControl& control = t.dayparts[0].Phases[0].Controls[0];
              control.Left = -8192;
              control.Bottom = 8192;
              control.Width = 8192;
              control.Height = 8192;
              // In the order Bottom, Left, Width, Height this puts the overlay at Left 8192 with
              // Width 8192, so overlays have the same inclusive limit.
              t.playlistsTable["P"].Assets[0].TextOverlays[0] = CTextOverlay { "overlay", -8192, 8192, 8192, 0 };
          } },
        // The daypart that starts first runs on over midnight until it starts again.
        { "one daypart starting late in the day",
          [](CampaignTables& t) { t.dayparts[0].StartTime = CTimeOfDay(37800); } },
        { "a drive-thru daypart of its two screens",
          [](CampaignTables& t) {
              t.experienceName = "DriveThru";
              // Keeps PreOrder and Ordering, the first two pushed in SetUp. The DriveThru
              // experience does not ask for the two PostOrder phases.
              t.dayparts[0].Phases.resize(2);
          } },
        // The first of dayparts starting together is the one shown; the other is never current.
        { "a daypart without phases starting with another",
          [](CampaignTables& t) { t.dayparts.push_back(Daypart("Lunch2", 0)); } },
    };
    const CampaignTables valid = Tables();
    for (const auto& [name, change] : cases) {
        Tables() = valid;
        change(Tables());
        EXPECT_TRUE(m_driver.ValidateCampaign()) << name;
        EXPECT_TRUE(Warnings().empty()) << name;
    }
}

// Catalog values replace those from the POS where the catalog has them; otherwise the POS values
// stay. The ticket is changed in place, and modifiers are looked up by their ID in the same
// catalog as items.
TEST_F(RetailMktgQueriesTest, FillItemDescriptionsGivesTicketEntriesTheCatalogTextsImagesAndSuggestions)
{
    CProductCatalogItem burger;
    burger.EnglishLongDescription = "Big Burger";
    burger.SpanishLongDescription = "Hamburguesa";
    burger.ImagePath = "img/burger.png";
    burger.ImageType = "Entree";
    burger.SuggestiveSells = { CCatalogSuggestiveSell { "Fries", "Side", false, true, false, true, false },
                               CCatalogSuggestiveSell { "Shake", "Drink", true, false, false, false, false } };
    Tables().productCatalog["101"] = burger;
    // No English text and no image, to show that each field is treated separately: Spanish text
    // and category are still filled in.
    CProductCatalogItem bare;
    bare.SpanishLongDescription = "Sin nombre";
    bare.ImageType = "Misc";
    Tables().productCatalog["102"] = bare;
    Tables().productCatalog["9"] = CProductCatalogItem { "Extra cheese", "Queso", "ignored.png", "Mod", {} };

    // Four kinds of entry: one in the catalog with POS values to replace, one with no English text
    // on either side, a "NULL" entry that merely carries a modifier, and one the catalog does not
    // know.
    auto ticket = TicketFrom(R"({"Id":"1","State":"ACTIVE","SubTicketList":[{"Id":"0","EntryList":[
        {"Id":"101","MktgDescription":"BRG","ImagePath":"pos.png","SuggestList":[{"Id":"101","Text":"POS"}],
         "ModifierList":[{"Id":"9","MktgDescription":"CHZ"},{"Id":"8"}]},
        {"Id":"102","MktgDescription":"","SpanishDescription":"old"},
        {"Id":"NULL","ModifierList":[{"Id":"9"}]},
        {"Id":"555","MktgDescription":"POS only"}]}]})");
    m_driver.FillItemDescriptions(ticket.get());
    // A null ticket must be accepted. It adds no warning either, as the list at the end of the
    // test shows.
    m_driver.FillItemDescriptions(nullptr);

    const std::vector<CVOLM4_TicketEntry*> entries = ticket->GetSubTicketList()[0]->GetEntryList();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]->GetMktgDescription(), "Big Burger");
    EXPECT_EQ(entries[0]->GetSpanishDescription(), "Hamburguesa");
    EXPECT_EQ(entries[0]->GetImagePath(), "img/burger.png");
    EXPECT_EQ(entries[0]->GetCategory(), "Entree");
    const std::vector<CVOLM4_SuggestItem*> suggestions = entries[0]->GetSuggestList();
    // The POS suggestion stays first and the catalog's two follow it in catalog order.
    ASSERT_EQ(suggestions.size(), 3u);
    EXPECT_EQ(suggestions[0]->GetText(), "POS");
    EXPECT_EQ(suggestions[1]->GetText(), "Fries");
    // A catalog suggestion takes the ID of the item it belongs to, here "101", not one of its own.
    EXPECT_EQ(suggestions[1]->GetId(), "101");
    EXPECT_EQ(suggestions[1]->GetImage(), "Side");
    EXPECT_TRUE(suggestions[1]->GetLunch() && suggestions[1]->GetDinner() && !suggestions[1]->GetBreakfast());
    EXPECT_EQ(suggestions[2]->GetText(), "Shake");
    EXPECT_EQ(entries[0]->GetModifierList()[0]->GetMktgDescription(), "Extra cheese");
    EXPECT_EQ(entries[0]->GetModifierList()[0]->GetCategory(), "Mod");

    EXPECT_EQ(entries[1]->GetMktgDescription(), "");
    // The POS text "old" is replaced although the same item has no English description to give.
    EXPECT_EQ(entries[1]->GetSpanishDescription(), "Sin nombre");
    EXPECT_EQ(entries[1]->GetCategory(), "Misc");
    EXPECT_EQ(entries[2]->GetModifierList()[0]->GetSpanishDescription(), "Queso") << "modifiers of a NULL entry too";
    EXPECT_EQ(entries[3]->GetMktgDescription(), "POS only");

    // Warnings follow the walk through the ticket: modifier 8 belongs to the first entry, so it
    // comes before item 102. The "NULL" entry and 555, which has its POS text, cause none.
    EXPECT_EQ(Warnings(), (std::vector<std::string> { "No description available from menu or POS for modifier 8",
                                                      "No description available from menu or POS for item 102" }));
}

}  // namespace
}  // namespace driver_test
