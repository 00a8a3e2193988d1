// The retail UI mode's campaign content: copy texts, PLU descriptions, media, actions and assets, with the
// logged lines of each failure.

#include "stall/ui/modes/RetailUIMode.h"

#include "data/marketing/MarketingRecords.h"
#include "stall/StallConfig.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;

// Checks how a CRetailUIMode turns marketing tables into the texts, media paths, actions and
// assets of a screen, and which log lines each lookup leaves. Small builders make the token lists,
// media records and overlays that SetUp moves into the mode as one ContentTables; the tests then
// query the mode and compare the answers with literals. The mode and the log capture belong to the
// fixture, so each test starts from the same tables and variables. Reading the log empties it, so
// a test must drain it after preparatory calls that log and before the call whose lines it
// compares.
CCopyToken Literal(const std::string& text) { return CCopyToken { CopyTokenKind::Text, text }; }
// The token carries the variable's name, not its value. The value is looked up when a text is
// asked for, so a later SetCopyVariable changes a copy whose tables are already set.
CCopyToken Variable(const std::string& name) { return CCopyToken { CopyTokenKind::Variable, name }; }

// The map goes from a language code to the tokens that are joined, in order, into that language's
// text.
CCopyItem Copy(std::map<std::string, std::vector<CCopyToken>> translations)
{
    CCopyItem item;
    item.Translations = std::move(translations);
    return item;
}

// The files are keyed by language code, so one media item can answer a different path for each
// language.
CMediaItem Media(const std::string& id, const std::string& promo, int32_t type,
                 std::map<std::string, std::string> files)
{
    CMediaItem item;
    item.ID = id;
    item.PromoName = promo;
    item.Type = type;
    item.Files = std::move(files);
    return item;
}

// Bottom comes before left, the reverse of the usual x, y order: Overlay("EnglishOnly", 10, 20,
// 300, 40) ends up as a text box with x 20 and y 10.
CTextOverlay Overlay(const std::string& copyId, int32_t bottom, int32_t left, int32_t width, int32_t height)
{
    CTextOverlay overlay;
    overlay.CopyID = copyId;
    overlay.Bottom = bottom;
    overlay.Left = left;
    overlay.Width = width;
    overlay.Height = height;
    return overlay;
}

// A mode with no experiences, holding a small campaign; the log records from Trace on.
class RetailMarketingContentTest : public ::testing::Test {
protected:
    // Fills the tables with one entry per situation: complete, English only, neither English nor
    // the language asked for, variable not set, empty token list, unhandled token kind. The keys
    // are what the tests ask for, so changing an entry changes the expected texts and log lines
    // further down.
    void SetUp() override
    {
        CRetailUIMode::ContentTables tables;
        tables.copy["Greeting"] = Copy({ { "en", { Literal("Hi "), Variable("Name"), Literal("!") } },
                                         { "es", { Literal("Hola "), Variable("Name") } } });
        tables.copy["EnglishOnly"] = Copy({ { "en", { Literal("Welcome") } } });
        tables.copy["FrenchOnly"] = Copy({ { "fr", { Literal("Bienvenue") } } });
        tables.copy["MissingVariable"] = Copy({ { "en", { Variable("Nobody") } } });
        tables.copy["AskByName"] =
            Copy({ { "en", { Literal("Add a creamy shake, "), Variable("Nobody"), Literal("?") } } });
        tables.copy["Empty"] = Copy({ { "en", {} } });
        // The cast makes a token kind that the text builder does not handle, to reach its branch
        // for unknown kinds.
        tables.copy["BadToken"] = Copy({ { "en", { CCopyToken { static_cast<CopyTokenKind>(7), "x" } } } });
        tables.plu["100"].Languages = { { "en", { Literal("Burger") } }, { "es", { Literal("Hamburguesa") } } };
        // A description with no tokens is a valid entry whose text is empty, unlike PLU 300, which
        // has no usable language at all.
        tables.plu["200"].Languages = { { "en", {} } };
        tables.plu["300"].Languages = { { "fr", { Literal("Frites") } } };
        tables.plu["400"].Languages = { { "en", { Variable("Nobody") } } };
        tables.plu["500"].Languages = { { "en", { Literal("Classic "), Variable("Size"), Literal(" burger") } },
                                        { "es", { Literal("Hamburguesa "), Variable("Size") } } };
        tables.media["Shake"] =
            Media("Shake", "Shake promo", 0, { { "en", "shake_en.png" }, { "es", "shake_es.png" } });
        tables.media["Clip"] = Media("Clip", "Clip promo", 1, { { "en", "clip.mp4" } });
        // Type 5 is neither of the two kinds the mode tells apart, 0 and 1, so asking for the kind
        // of this item logs an error.
        tables.media["Odd"] = Media("Odd", "Odd promo", 5, { { "en", "odd.bin" } });
        tables.media["Nowhere"] = Media("Nowhere", "Lost", 0, { { "fr", "perdu.png" } });
        // Type 0 is the modal action, whose media, duration and overlays are carried over. The
        // other action has type 3 and a media ID as well, to show that its content is not.
        CActionDefinition modal;
        modal.Type = 0;
        modal.ID = "LearnShake";
        modal.MediaID = "Shake";
        modal.Duration = 8000;
        modal.TextOverlays = { Overlay("EnglishOnly", 10, 20, 300, 40), Overlay("Greeting", 60, 25, 200, 30) };
        tables.actions["LearnShake"] = modal;
        CActionDefinition other;
        other.Type = 3;
        other.ID = "Other";
        other.MediaID = "Clip";
        tables.actions["Other"] = other;
        m_mode.SetContentTables(std::move(tables));
        // "Nobody" and "Size" stay unset on purpose: the cases with a missing variable depend on
        // it.
        m_mode.SetCopyVariable("Name", "Ana");
        // Drops whatever the setup logged, so that a test's first comparison sees just its own
        // lines.
        m_log.Messages();
    }

    // Hands over the lines logged since the last call and empties the log. Called as a bare
    // statement, it discards them.
    std::vector<std::string> Logged() { return m_log.Messages(); }

    // Declared before the mode, so it is constructed first and destroyed last, and the mode's
    // whole lifetime falls within the capture.
    LogCapture m_log { 1 };
    // The folder does not exist and the factory returns no experiences, so the content under test
    // comes from SetContentTables alone.
    CRetailUIMode m_mode { "/nonexistent/", [] { return std::vector<CRetailUIMode::Experience>(); } };
};

TEST_F(RetailMarketingContentTest, CopyTextsFillTheirVariablesInTheLanguageFallBackToEnglishAndAreNeverEmpty)
{
    struct Case {
        std::string language;
        std::string copyId;
        std::string text;
        std::vector<std::string> log;
    };
    // A text is sought in the current language, then in English. If neither exists, or the result
    // is empty, the copy ID itself is the answer: "Empty" builds without complaint to "" and so
    // returns "Empty" with no log line. The log lists are compared whole and in order, so the
    // Debug line with the cause has to come before the Warning that names the copy.
    const std::vector<Case> cases = {
        { "en", "Greeting", "Hi Ana!", {} },
        { "es", "Greeting", "Hola Ana", {} },
        { "es", "EnglishOnly", "Welcome", {} },
        { "es", "FrenchOnly", "FrenchOnly", { "Error | No 'es' or 'en' translation for copy ID 'FrenchOnly'" } },
        { "en",
          "MissingVariable",
          "MissingVariable",
          { "Debug | Variable ID 'Nobody' does not exist in Variable Map.",
            "Warning | Could not build copy text from copy token list and variables map (copy ID "
            "'MissingVariable')." } },
        { "en",
          "BadToken",
          "BadToken",
          { "Debug | Received unhandled copy token type.",
            "Warning | Could not build copy text from copy token list and variables map (copy ID 'BadToken')." } },
        { "en", "Empty", "Empty", {} },
        { "en", "Unknown", "Unknown", { "Warning | Tried to retrieve non-existent copy ID 'Unknown'" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + " " + c.copyId);
        m_mode.SetLanguage(c.language);
        // A language change logs a line of its own, which would otherwise be counted among those
        // of the lookup.
        Logged();
        EXPECT_EQ(m_mode.GetCopyText(c.copyId), c.text);
        EXPECT_EQ(Logged(), c.log);
    }
}

// A screen asks for its copy on every refresh: a copy that cannot be built whole is reported once, and again
// only once what it is built from (a variable, the language) has changed.
TEST_F(RetailMarketingContentTest, ACopyThatCannotBeBuiltWholeIsReportedOnceUntilItsVariablesOrLanguageChange)
{
    const std::string warning =
        "Warning | Could not build copy text from copy token list and variables map (copy ID 'MissingVariable').";
    // The warnings logged since the last look.
    auto warnings = [&] {
        // Draining here makes each count cover just the calls since the previous one. The exact
        // match leaves out the Debug line that comes with the warning.
        const std::vector<std::string> lines = Logged();
        return std::count(lines.begin(), lines.end(), warning);
    };
    m_mode.SetLanguage("en");
    Logged();
    for (int refresh = 0; refresh < 5; ++refresh) {
        EXPECT_EQ(m_mode.GetCopyText("MissingVariable"), "MissingVariable");
    }
    EXPECT_EQ(warnings(), 1);
    // The variable has nothing to do with this copy, yet a new value for it is enough to have the
    // failure reported again: two lookups follow and one warning is expected.
    m_mode.SetCopyVariable("StallNumber", "12");
    m_mode.GetCopyText("MissingVariable");
    m_mode.GetCopyText("MissingVariable");
    EXPECT_EQ(warnings(), 1);
    // The same value again is no change, so the copy stays reported and the count is 0.
    m_mode.SetCopyVariable("StallNumber", "12");
    m_mode.GetCopyText("MissingVariable");
    EXPECT_EQ(warnings(), 0);
    // The copy has no Spanish translation, so the lookup falls back to the same English tokens and
    // fails again. The warning returns because the language changed, not because the tokens did.
    m_mode.SetLanguage("es");
    m_mode.GetCopyText("MissingVariable");
    EXPECT_EQ(warnings(), 1);
}

TEST_F(RetailMarketingContentTest, PluDescriptionsMayBeEmptyAndNeverFallBackToThePlu)
{
    struct Case {
        std::string language;
        std::string plu;
        std::string text;
        std::vector<std::string> log;
    };
    // The language falls back to English as for copies: "de" gives "Burger" for PLU 100. The
    // difference is the last resort, which is an empty string instead of the key. PLU 200 is empty
    // by its own data and logs nothing, while 300, 400 and 999 are empty through a failure and say
    // so in the log.
    const std::vector<Case> cases = {
        { "es", "100", "Hamburguesa", {} },
        { "de", "100", "Burger", {} },
        { "en", "200", "", {} },
        { "de", "300", "", { "Error | No 'de' or 'en' description for PLU '300'" } },
        { "en",
          "400",
          "",
          { "Debug | Variable ID 'Nobody' does not exist in Variable Map.",
            "Warning | Could not build PLU description from copy token list and variables map." } },
        { "en", "999", "", { "Warning | Tried to retrieve non-existent PLU '999'" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + " " + c.plu);
        m_mode.SetLanguage(c.language);
        Logged();
        EXPECT_EQ(m_mode.GetPluDescription(c.plu), c.text);
        EXPECT_EQ(Logged(), c.log);
    }
}

// What reaches the screen never holds a copy id or a token: a variable that is not set is left out, with the
// space or comma that led up to it.
TEST_F(RetailMarketingContentTest, AVariableThatIsNotSetIsLeftOutOfWhatTheScreenShows)
{
    struct Case {
        std::string language;
        std::string plu;
        std::string text;
    };
    // In English "Classic " loses its trailing space and " burger" keeps its leading one, so a
    // single space remains. In Spanish the variable comes last, and no space is left hanging at
    // the end.
    for (const Case& c : { Case { "en", "500", "Classic burger" }, Case { "es", "500", "Hamburguesa" } }) {
        m_mode.SetLanguage(c.language);
        EXPECT_EQ(m_mode.GetPluDescription(c.plu), c.text) << c.language;
    }
    m_mode.SetLanguage("en");
    // Both the comma and the space before the name go, and the question mark closes up to "shake".
    // With text left over, the copy ID is not used as it is for "MissingVariable", where the unset
    // variable is the whole copy.
    EXPECT_EQ(m_mode.GetCopyText("AskByName"), "Add a creamy shake?");
    m_mode.SetCopyVariable("Nobody", "Ann");
    EXPECT_EQ(m_mode.GetCopyText("AskByName"), "Add a creamy shake, Ann?");
    m_mode.SetCopyVariable("Size", "large");
    EXPECT_EQ(m_mode.GetPluDescription("500"), "Classic large burger");
}

TEST_F(RetailMarketingContentTest, MediaAnswersPathsPromoNamesAndKindsOrLogsAnError)
{
    const std::string absent = "Error | Failed to retrieve media item Gone: not present in map";
    m_mode.SetLanguage("es");
    Logged();
    EXPECT_EQ(m_mode.GetMediaPath("Shake"), "shake_es.png");
    // "Clip" has just an English file, so the Spanish lookup falls back to it without logging.
    EXPECT_EQ(m_mode.GetMediaPath("Clip"), "clip.mp4");
    EXPECT_EQ(m_mode.GetMediaPromoName("Shake"), "Shake promo");
    EXPECT_FALSE(m_mode.GetMediaKind("Shake"));
    EXPECT_TRUE(m_mode.GetMediaKind("Clip"));
    EXPECT_TRUE(Logged().empty());

    EXPECT_EQ(m_mode.GetMediaPath("Nowhere"), "");
    EXPECT_EQ(Logged(),
              std::vector<std::string> { "Error | Failed to find any valid translation for media item Nowhere" });
    // False is also the answer for a type 0 item such as "Shake"; the log line is what tells an
    // unknown type from that.
    EXPECT_FALSE(m_mode.GetMediaKind("Odd"));
    EXPECT_EQ(Logged(), std::vector<std::string> { "Error | Unknown media type for item Odd" });
    EXPECT_EQ(m_mode.GetMediaPath("Gone"), "");
    EXPECT_EQ(m_mode.GetMediaPromoName("Gone"), "");
    EXPECT_FALSE(m_mode.GetMediaKind("Gone"));
    // Each of the three lookups reports the absent item for itself, so the same line is expected
    // three times.
    EXPECT_EQ(Logged(), (std::vector<std::string> { absent, absent, absent }));
}

TEST_F(RetailMarketingContentTest, AModalActionCarriesItsContentAndOtherKindsOnlyTheirId)
{
    CMarketingAction action;
    // Stale values go in first, to show that GetAction overwrites the caller's object instead of
    // adding to it.
    action.actionId = "stale";
    action.content.duration = 5;
    m_mode.GetAction(action, "LearnShake");
    EXPECT_EQ(action.actionId, "LearnShake");
    EXPECT_EQ(action.kind, 0);
    EXPECT_EQ(action.content.value, 0);
    EXPECT_EQ(action.content.duration, 8000);
    EXPECT_EQ(action.content.mediaId, "Shake");
    EXPECT_EQ(action.content.mediaPath, "shake_en.png");
    EXPECT_EQ(action.content.name, "Shake promo");
    ASSERT_EQ(action.content.textBoxes.size(), 2u);
    const CAssetTextBox& first = action.content.textBoxes[0];
    // Left and Bottom as they are: no change of origin.
    EXPECT_EQ(first.GetX(), 20.0f);
    EXPECT_EQ(first.GetY(), 10.0f);
    EXPECT_EQ(first.GetWidth(), 300.0f);
    EXPECT_EQ(first.GetHeight(), 40.0f);
    EXPECT_EQ(first.GetText(), "Welcome");
    EXPECT_EQ(action.content.textBoxes[1].GetText(), "Hi Ana!");

    // The same object is passed again while it still holds the modal's media and two text boxes.
    // They must be gone afterwards, although this action's record names a media ID.
    m_mode.GetAction(action, "Other");
    EXPECT_EQ(action.actionId, "Other");
    EXPECT_EQ(action.content.mediaId, "");
    EXPECT_TRUE(action.content.textBoxes.empty());

    Logged();
    m_mode.GetAction(action, "Missing");
    // A failed lookup clears the ID too, so an empty actionId tells the caller that nothing was
    // found.
    EXPECT_EQ(action.actionId, "");
    EXPECT_EQ(Logged(), std::vector<std::string> { "Warning | Tried to retrieve non-existent action ID 'Missing'" });
}

TEST_F(RetailMarketingContentTest, AnAssetIsBuiltFromItsMediaThumbnailOverlaysAndButton)
{
    CExperiencePlaylistItem raw;
    raw.MediaID = "Clip";
    raw.Duration = 4500;
    // The thumbnail is a media ID like the main one. It is resolved to a path and lands in the
    // asset's background.
    raw.ThumbnailMediaID = "Shake";
    raw.TextOverlays = { Overlay("Greeting", 5, 6, 70, 80) };
    raw.Button.Valid = true;
    raw.Button.ActionID = "LearnShake";
    raw.Button.CopyID = "EnglishOnly";
    raw.Button.Bottom = 11;
    raw.Button.Left = 12;
    raw.Button.Width = 13;
    raw.Button.Height = 14;

    CExperienceAsset asset;
    asset.name = "stale";
    m_mode.BuildExperienceAsset(asset, raw);
    EXPECT_EQ(asset.mediaId, "Clip");
    EXPECT_EQ(asset.name, "Clip promo");
    EXPECT_EQ(asset.mediaValue, 1);
    // The playlist item's duration arrives as assetValue, while mediaValue holds the media type, 1
    // for "Clip".
    EXPECT_EQ(asset.assetValue, 4500);
    EXPECT_EQ(asset.mediaPath, "clip.mp4");
    EXPECT_EQ(asset.background, "shake_en.png");
    ASSERT_EQ(asset.textBoxes.size(), 1u);
    EXPECT_EQ(asset.textBoxes[0].GetText(), "Hi Ana!");
    ASSERT_EQ(asset.actionButtons.size(), 1u);
    const CAssetActionButton& button = asset.actionButtons[0];
    // As with overlays, Left becomes x and Bottom becomes y: 12 and 11.
    EXPECT_EQ(button.x, 12.0f);
    EXPECT_EQ(button.y, 11.0f);
    EXPECT_EQ(button.width, 13.0f);
    EXPECT_EQ(button.height, 14.0f);
    EXPECT_EQ(button.text, "Welcome");
    EXPECT_EQ(button.actionId, "LearnShake");

    // No media: only the duration, the thumbnail, the text boxes and the button; no media lookups logged.
    raw.MediaID.clear();
    // The button's other fields stay filled in; the Valid flag alone decides whether a button is
    // made.
    raw.Button.Valid = false;
    Logged();
    // The asset still holds the first build's media, text box and button. One text box rather than
    // two shows that the lists are rebuilt, not appended to.
    m_mode.BuildExperienceAsset(asset, raw);
    EXPECT_EQ(asset.mediaId, "");
    EXPECT_EQ(asset.name, "");
    EXPECT_EQ(asset.mediaPath, "");
    EXPECT_EQ(asset.mediaValue, 0);
    EXPECT_EQ(asset.assetValue, 4500);
    EXPECT_EQ(asset.background, "shake_en.png");
    EXPECT_EQ(asset.textBoxes.size(), 1u);
    EXPECT_TRUE(asset.actionButtons.empty());
    EXPECT_TRUE(Logged().empty());
}

// Validation refuses such a campaign; one that was never validated still reaches the screen without them. A modal's
// overlays go through the same path.
TEST_F(RetailMarketingContentTest, OverlaysAndAButtonNoScreenCanShowAreLeftOut)
{
    CExperiencePlaylistItem raw;
    raw.MediaID = "Shake";
    // One overlay that fits is followed by three that do not: a width of 100000000, a left edge at
    // INT32_MAX, where adding the width of 10 would pass the 32-bit range, and a negative bottom
    // and height. The three share a copy ID, so their log lines are identical and the count of
    // lines matters.
    raw.TextOverlays = { Overlay("Greeting", 5, 6, 70, 80), Overlay("EnglishOnly", 0, 0, 100000000, 80),
                         Overlay("EnglishOnly", 0, INT32_MAX, 10, 10), Overlay("EnglishOnly", -1, 0, 10, -10) };
    raw.Button.Valid = true;
    raw.Button.ActionID = "LearnShake";
    raw.Button.Width = INT32_MAX;
    CExperienceAsset asset;
    m_mode.BuildExperienceAsset(asset, raw);
    ASSERT_EQ(asset.textBoxes.size(), 1u);
    EXPECT_EQ(asset.textBoxes[0].GetText(), "Hi Ana!");
    EXPECT_TRUE(asset.actionButtons.empty());
    EXPECT_EQ(Logged(),
              (std::vector<std::string> { "Debug | Text overlay of copy EnglishOnly left out: no screen can show it",
                                          "Debug | Text overlay of copy EnglishOnly left out: no screen can show it",
                                          "Debug | Text overlay of copy EnglishOnly left out: no screen can show it",
                                          "Debug | Button of action LearnShake left out: no screen can show it" }));
}

TEST_F(RetailMarketingContentTest, VariablesAreSetReadAndRemovedAndTheResetRestoresTheDefaults)
{
    EXPECT_TRUE(m_mode.HasCopyVariable("Name"));
    m_mode.RemoveCopyVariable("Name");
    EXPECT_FALSE(m_mode.HasCopyVariable("Name"));
    // Reading a variable that is not set gives an empty string, so HasCopyVariable is needed to
    // tell it from one set to "".
    EXPECT_EQ(m_mode.GetCopyVariable("Name"), "");
    Logged();
    m_mode.RemoveCopyVariable("Name");
    EXPECT_EQ(Logged(),
              std::vector<std::string> { "Trace | Did not remove Variable from map because it could not be found." });

    // The configuration must have its defaults registered before the stall number is set, and the
    // number must be set before Activate, which is when the mode takes it.
    RegisterConfigDefaults();
    g_pConfiguration->SetInt("Setup", "StallNumber", 42, "Test");
    m_mode.Activate();
    // Changed after activation, to show that the reset goes back to the number taken then, 42, and
    // does not read the configuration again.
    g_pConfiguration->SetInt("Setup", "StallNumber", 7, "Test");
    m_mode.SetLanguage("es");
    m_mode.SetCopyVariable("Extra", "x");
    Logged();
    m_mode.ResetMarketingContent();
    // The exact match also shows that emptying the tables and restoring the variables log nothing
    // at this level.
    EXPECT_EQ(Logged(), std::vector<std::string> { "Debug | Setting active language to 'en'" });
    EXPECT_EQ(m_mode.GetLanguage(), "en");
    EXPECT_FALSE(m_mode.HasCopyVariable("Extra"));
    EXPECT_EQ(m_mode.GetCopyVariable("StallNumber"), "42");
    EXPECT_EQ(m_mode.GetCopyVariable("CheckinText"), "STALL #");
    EXPECT_EQ(m_mode.GetCopyVariable("MobileOrStall"), "stall");
    EXPECT_EQ(m_mode.GetCopyVariable("CheckinMobileCode"), "42");
    // The media, copy and PLU tables are emptied; the actions stay until a load replaces them.
    EXPECT_TRUE(m_mode.GetContentTables().media.empty());
    EXPECT_TRUE(m_mode.GetContentTables().copy.empty());
    EXPECT_TRUE(m_mode.GetContentTables().plu.empty());
    EXPECT_EQ(m_mode.GetContentTables().actions.size(), 2u);
    // The configuration is global, not part of the fixture, so it has to be deleted here or it
    // would outlive this test.
    DeleteConfiguration();
}

}  // namespace
