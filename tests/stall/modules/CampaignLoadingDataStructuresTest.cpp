/*
 * Feeds small JSON texts to the campaign record types and checks what Load returns, which members
 * it fills and which debug lines it logs. Version parsing and comparison come first, because the
 * records accept or refuse their JSON by version. Most tests load a record straight from a
 * literal, while two table-driven tests at the end put many records through one loop. Log checks
 * need a LogCapture that is built before the Load whose lines they look for. No campaign files are
 * involved, so the records are tested apart from the reader that collects them into tables.
 */
#include "stall/modules/retail/Drivers/CampaignLoadingDataStructures.h"

#include "support/LogCapture.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;

// Returns a value, so it cannot use the fatal ASSERT macros, which need a void function. A text
// that does not parse marks the test as failed and prints itself, but the test still goes on to
// the record's Load.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(ParseJsonText(text, value)) << text;
    return value;
}

// Version 1.0 gets past the version check of the records loaded with it here. Version 1.1 is
// accepted by some, such as dayparts and suggestive sell rules, and refused by others, such as
// copy and media, so it serves on both sides.
const CampaignVersion k10 = CampaignVersion::Of(1, 0);
const CampaignVersion k11 = CampaignVersion::Of(1, 1);

// Compares whole lines, with the severity prefix added here. A message logged at another severity,
// or with one more character, does not count as found.
bool Logged(LogCapture& log, const std::string& message)
{
    for (const std::string& line : log.Messages()) {
        if (line == "Debug | " + message)
            return true;
    }
    return false;
}

// The sum binds tighter than the comparison, and the comparison tighter than the conditional, so a
// line adds 1 only when it equals prefix plus message. It is for cases where the number of repeats
// matters and not just the presence of a line.
int CountLogged(LogCapture& log, const std::string& message)
{
    int count = 0;
    for (const std::string& line : log.Messages())
        count += line == "Debug | " + message ? 1 : 0;
    return count;
}

// Holds just the two keys an asset cannot load without. It is also spliced unquoted into larger
// JSON texts as a nested object, so it must stay a complete object by itself.
constexpr const char* kGoodAsset = R"({"MediaID": "m1", "Duration": 5000})";

}  // namespace

TEST(CampaignVersionTest, ReadsMajorAndMinorOfTheText)
{
    struct Case {
        const char* text;
        int32_t major;
        int32_t minor;
    };
    // "5" without a dot expects 5 for the minor as well, so it equals 5.5 and not 5.0. "5.06"
    // equals "5.6" because the minor is read as a number and not as a decimal fraction. A third
    // part, a leading blank, a plus sign and trailing letters change nothing, and text without a
    // number gives 0.0.
    const Case cases[] = {
        { "5.6", 5, 6 },    { "5.06", 5, 6 },    { "5.6.1", 5, 6 },   { "5", 5, 5 },   { "", 0, 0 },
        { " +5.6x", 5, 6 }, { "1.65536", 1, 0 }, { "abc.def", 0, 0 }, { "1.1", 1, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CampaignVersion::Parse(c.text), CampaignVersion::Of(c.major, c.minor)) << c.text;
    EXPECT_EQ(CampaignVersion::Parse("1.7").Major(), 1);
    // The sign belongs to the major number and must survive whatever form the version is stored
    // in.
    EXPECT_EQ(CampaignVersion::Parse("-1.7").Major(), -1);
}

TEST(CampaignVersionTest, HugeNumbersDoNotWrapIntoAnotherVersion)
{
    // 65541 * 65536 and 2^32 + 6 both come out as 5.6 in 32-bit arithmetic.
    for (const char* text : { "65541.6", "5.4294967302", "99999999999999999999.6", "4294967301.6" }) {
        // 4294967301 is 2^32 + 5 and would be cut to 5 in 32 bits, and the twenty-digit major does
        // not fit 64 bits either. Being unequal is not enough: a huge version has to sort above
        // 5.6, so that a caller comparing versions takes it for a newer one and not for an old
        // one.
        EXPECT_NE(CampaignVersion::Parse(text), CampaignVersion::Of(5, 6)) << text;
        EXPECT_GT(CampaignVersion::Parse(text), CampaignVersion::Of(5, 6)) << text;
    }
    // The same at the other end: a huge negative number must stay below zero and not wrap round to
    // a positive version.
    EXPECT_LT(CampaignVersion::Parse("-99999999999999.6"), CampaignVersion::Of(0, 0));
}

TEST(CampaignDaypartTest, StartTimeIsSecondsSinceMidnightWithinOneDay)
{
    struct Case {
        const char* text;
        int seconds;
    };
    // Times wrap round midnight in both directions: 25 hours is 90000 seconds, less 86400 leaves
    // 3600, and -1 hour is -3600 + 86400 = 82800. The huge values fit numbers held at the 32-bit
    // limits: 2147483647 hours leave 7 hours after whole days, which is 25200. In the last row
    // -2147483648 in each place leaves -28800, -7680 and -11648 seconds, together -48128, and
    // adding 86400 gives 38272.
    const Case cases[] = {
        { "6:30", 23400 },
        { "25:00:00", 3600 },
        { "no digits", 0 },
        { "23:59:59", 86399 },
        { "-1:00:00", 82800 },
        { "0:0:-1", 86399 },
        { "99999999999:0:0", 25200 },
        { "-99999999999:-99999999999:-99999999999", 38272 },
    };
    for (const Case& c : cases) {
        CCampaignDaypart daypart;
        const std::string json = std::string(R"({"StartTime": ")") + c.text + R"(", "ThemeID": "t", "Phases": {}})";
        EXPECT_TRUE(daypart.Load(k10, "Lunch", ParseJson(json))) << c.text;
        EXPECT_EQ(daypart.StartTime.GetSeconds(), c.seconds) << c.text;
        // The range is checked apart from the value, so that a row added with a wrong expectation
        // outside the day still fails.
        EXPECT_GE(daypart.StartTime.GetSeconds(), 0);
        EXPECT_LT(daypart.StartTime.GetSeconds(), 86400);
    }
}

TEST(CampaignDaypartTest, FeaturesNeedVersionOnePointOne)
{
    LogCapture log;
    const Json::Value json = ParseJson(
        R"({"StartTime": "6:00", "ThemeID": "t", "Phases": {}, "Features": {"TimelineVisibleWithoutCheckin": true}})");
    // The same JSON is loaded under 1.0 and 1.1, so the version alone decides. Under 1.0 the mere
    // presence of "Features" fails the daypart, although dayparts without that key load with 1.0.
    CCampaignDaypart old;
    EXPECT_FALSE(old.Load(k10, "Breakfast", json));
    EXPECT_TRUE(Logged(log, "Error while loading campaign features - invalid version"));
    CCampaignDaypart current;
    EXPECT_TRUE(current.Load(k11, "Breakfast", json));
    EXPECT_TRUE(current.TimelineVisibleWithoutCheckin);
    EXPECT_EQ(current.Name, "Breakfast");

    // An empty "Features" object is valid under 1.1 and leaves the flag off.
    CCampaignDaypart withoutKey;
    EXPECT_TRUE(
        withoutKey.Load(k11, "B", ParseJson(R"({"StartTime": "6", "ThemeID": "t", "Phases": {}, "Features": {}})")));
    EXPECT_FALSE(withoutKey.TimelineVisibleWithoutCheckin);
    // This JSON has just loaded under 1.1, so the failure can only come from version 1.3.
    CCampaignDaypart outside;
    EXPECT_FALSE(outside.Load(CampaignVersion::Of(1, 3), "B", json));
}

TEST(CampaignDaypartTest, PhasesComeInByteOrderAndKeepTheirControls)
{
    LogCapture log;
    CCampaignDaypart daypart;
    // The phases are written in one order and expected in another: Idle, Ordering, PostOrder,
    // PreOrder, which is their order by bytes ("Po" sorts before "Pr"). Code that uses Phases by
    // index must not count on the order in the file.
    const Json::Value json = ParseJson(R"({"StartTime": "6:00", "ThemeID": "t", "Phases": {
        "Ordering": {"Controls": []},
        "Idle": {"Controls": [{"Control": "Slider", "ControlID": "c", "Bottom": 1, "Left": 2, "Width": 300.0, "Height": 4}]},
        "PreOrder": {"TaskbarVisible": false, "Background": {"Color": "#fff", "MediaID": 7}, "Controls": []},
        "PostOrder": {"TaskbarVisible": "false", "Controls": []}}})");
    // The unknown name "Idle" fails the daypart but does not stop it. The phase stays in the list
    // under the name Empty with its controls read, and the three phases after it are loaded too.
    EXPECT_FALSE(daypart.Load(k10, "Lunch", json));
    EXPECT_TRUE(Logged(log, "Unknown Phase - Idle"));
    // Fatal on purpose, since the lines below index into the list and would read past its end if a
    // phase were lacking.
    ASSERT_EQ(daypart.Phases.size(), 4u);
    EXPECT_EQ(daypart.Phases[0].Phase, CampaignPhaseName::Empty);
    ASSERT_EQ(daypart.Phases[0].Controls.size(), 1u);
    const CCampaignControl& control = daypart.Phases[0].Controls[0];
    EXPECT_EQ(control.Control, CampaignControlType::Slider);
    // 300.0 is a whole number and is taken as 300, while the failure table further down refuses
    // 300.5 for the same key.
    EXPECT_EQ(control.Width, 300);
    EXPECT_EQ(control.PlaylistID, "");
    EXPECT_EQ(daypart.Phases[1].Phase, CampaignPhaseName::Ordering);
    EXPECT_EQ(daypart.Phases[2].Phase, CampaignPhaseName::PostOrder);
    // The text "false" is not a boolean. It is passed over without being read as false, so the
    // taskbar stays visible; only a real false, as in PreOrder, hides it.
    EXPECT_TRUE(daypart.Phases[2].TaskbarVisible);
    EXPECT_EQ(daypart.Phases[3].Phase, CampaignPhaseName::PreOrder);
    EXPECT_FALSE(daypart.Phases[3].TaskbarVisible);
    EXPECT_EQ(daypart.Phases[3].BackgroundColor, "#fff");
    // A number given as a media ID is turned into its text.
    EXPECT_EQ(daypart.Phases[3].BackgroundMediaID, "7");
}

TEST(CampaignAssetTest, ButtonOverlaysAndThumbnail)
{
    CExperiencePlaylistItem plain;
    // An empty "Thumbnail" and a missing "Button" are both fine. Button.Valid is what tells an
    // absent button from one with empty members.
    EXPECT_TRUE(plain.Load(k10, ParseJson(R"({"MediaID": "m", "Duration": 5000.0, "Thumbnail": {}})")));
    EXPECT_EQ(plain.Duration, 5000);
    EXPECT_FALSE(plain.Button.Valid);
    EXPECT_EQ(plain.ThumbnailMediaID, "");

    CExperiencePlaylistItem full;
    // Layout numbers are converted more loosely than a control's: 2.9 is cut to 2, true counts as
    // 1, and null or a missing member does not fail the asset. Strings, arrays and values too
    // large for the member still fail, as the table of failures shows. Version 1.9 loads here and
    // 2.0 does not, so assets accept later minors of version 1.
    EXPECT_TRUE(full.Load(CampaignVersion::Of(1, 9), ParseJson(R"({"MediaID": "m", "Duration": 1,
        "Thumbnail": {"MediaID": "th"},
        "TextOverlays": [{"CopyID": "c1", "Layout": {"Bottom": 1, "Left": 2.9, "Width": true, "Height": null}}],
        "Button": {"ActionID": "a", "CopyID": "b", "Layout": {}}})")));
    EXPECT_EQ(full.ThumbnailMediaID, "th");
    ASSERT_EQ(full.TextOverlays.size(), 1u);
    EXPECT_EQ(full.TextOverlays[0].Left, 2);
    EXPECT_EQ(full.TextOverlays[0].Width, 1);
    EXPECT_TRUE(full.Button.Valid);
    EXPECT_EQ(full.Button.ActionID, "a");
    EXPECT_EQ(full.Button.Width, 0);

    CExperiencePlaylistItem badVersion;
    EXPECT_FALSE(badVersion.Load(CampaignVersion::Of(2, 0), ParseJson(kGoodAsset)));
}

TEST(CampaignCopyTest, TranslationsByLanguageAndDaypart)
{
    LogCapture log;
    CCampaignCopy copy;
    // Translations are keyed by language and daypart together. The two "es" entries without a
    // daypart share one key and the later text stays, so four elements give three entries. "B" and
    // "Lunch" show that both the letter and the full name are understood.
    EXPECT_TRUE(copy.Load(k10, ParseJson(R"({"ID": "c", "Text": "Hi", "Translations": [
        {"Language": "es", "Text": "Hola"}, {"Language": "es", "Text": "Buenas"},
        {"Language": "es", "Text": "Almuerzo", "DayPart": "Lunch"}, {"Language": "en", "Text": 12, "DayPart": "B"}]})")));
    // Checked before the lookups, because operator[] adds an entry for a key it does not find and
    // would change the size.
    EXPECT_EQ(copy.Translations.size(), 3u);
    EXPECT_EQ((copy.Translations[{ "es", CampaignDaypartCode::None }]), "Buenas");
    EXPECT_EQ((copy.Translations[{ "es", CampaignDaypartCode::Lunch }]), "Almuerzo");
    EXPECT_EQ((copy.Translations[{ "en", CampaignDaypartCode::Breakfast }]), "12");

    CCampaignCopy lower;
    // Daypart names are case-sensitive here: "lunch" fails the copy although "Lunch" loads.
    EXPECT_FALSE(lower.Load(k10, ParseJson(R"({"ID": "c", "Text": "Hi", "Translations": [{"DayPart": "lunch"}]})")));
    EXPECT_TRUE(Logged(log, "Invalid Daypart : lunch"));
}

TEST(CampaignMediaTest, TypeAndTranslations)
{
    LogCapture log;
    CCampaignMedia media;
    EXPECT_TRUE(media.Load(k10, ParseJson(R"({"ID": "m", "RelativeFileName": "a.png", "Type": "VIDEO",
        "Translations": [{"Language": "es"}]})")));
    EXPECT_EQ(media.Type, CampaignMediaType::VIDEO);
    EXPECT_EQ(media.PromoName, "");
    EXPECT_EQ((media.Translations[{ "es", CampaignDaypartCode::None }]), "");

    CCampaignMedia image;
    // Type names are matched by case, so "Image" is refused where "IMAGE" loads. For this failure
    // the message carries the refused type instead of the member's name.
    EXPECT_FALSE(image.Load(k10, ParseJson(R"({"ID": "m", "RelativeFileName": "a.png", "Type": "Image"})")));
    EXPECT_TRUE(Logged(log, "Error while loading Media : Image - missing or invalid member/type"));
}

TEST(CampaignActionTest, OtherTypeStillReadsItsData)
{
    LogCapture log;
    CCampaignAction action;
    // A type other than the expected one makes Load return false, but "Data" is read all the same.
    // A caller has to look at the result, since filled members do not prove that the action
    // loaded.
    EXPECT_FALSE(
        action.Load(k10, ParseJson(R"({"ID": "a", "Type": "Screen", "Data": {"MediaID": "m", "Duration": 3}})")));
    EXPECT_TRUE(Logged(log, "Error while loading Action : Screen - invalid Type"));
    EXPECT_EQ(action.Data.MediaID, "m");
    EXPECT_TRUE(action.Data.TextOverlays.empty());
}

TEST(CampaignPaymentSettingsTest, RequiredKeysOnlyKeepTheInitialValues)
{
    LogCapture log;
    CPaymentSettings settings;
    // The last key is optional and given as 1 instead of true. It keeps its initial false without
    // failing the load or logging anything, unlike a required key of the wrong kind. The optional
    // keys left out keep their initial -1 and 60.
    EXPECT_TRUE(settings.Load(CampaignVersion::Of(1, 2), ParseJson(R"({"MobileEnabled": true, "IdleTimeoutSeconds": 30,
        "ApprovedPaymentResultsTimeoutSeconds": 5, "ErrorPaymentResultsTimeoutSeconds": 6, "ValkoPayEnabled": 1})")));
    EXPECT_TRUE(settings.MobileEnabled);
    EXPECT_FALSE(settings.ValkoPayEnabled);
    EXPECT_EQ(settings.IdleTimeoutSeconds, 30);
    EXPECT_EQ(settings.OrderConfirmationWaitSeconds, -1);
    EXPECT_EQ(settings.StillHereWarningTimeSeconds, 60);
    EXPECT_EQ(log.Messages().size(), 0u);

    CPaymentSettings partial;
    // The missing required key fails the record, yet the keys around it are still read, so a
    // failed load leaves partly new settings behind.
    EXPECT_FALSE(partial.Load(k10, ParseJson(R"({"MobileEnabled": true, "ApprovedPaymentResultsTimeoutSeconds": 5,
        "ErrorPaymentResultsTimeoutSeconds": 6, "HideTimelineTimeoutSeconds": 9})")));
    EXPECT_TRUE(
        Logged(log, "Error while loading Payment Settings IdleTimeoutSeconds - missing or invalid member/type"));
    EXPECT_EQ(partial.ErrorPaymentResultsTimeoutSeconds, 6);
    EXPECT_EQ(partial.HideTimelineTimeoutSeconds, 9);
}

TEST(CampaignSuggestiveSellTest, RuleDaypartLetters)
{
    struct Case {
        const char* letters;
        int32_t bits;
        bool loads;
    };
    // Each letter sets a bit: B is 1 and L is 2, so "BL" gives 3, and "*" gives the five bits of
    // 31. A letter that is not known fails the rule but keeps the bits of the good ones, as "BX"
    // shows with 1. An empty text is valid and means no daypart.
    const Case cases[] = {
        { "BL", 3, true }, { "*", 31, true }, { "BX", 1, false }, { "bl", 0, false }, { "", 0, true }
    };
    for (const Case& c : cases) {
        LogCapture log;
        CSuggestiveSellRule rule;
        const std::string json = std::string(R"({"RuleID": "r", "Dayparts": ")") + c.letters + R"(", "PLUs": [1, "2"],
            "PrimaryAsset": )" + kGoodAsset +
                                 R"(, "ThumbnailAsset": )" + kGoodAsset + R"(, "CopyID": "c"})";
        EXPECT_EQ(rule.Load(k11, ParseJson(json)), c.loads) << c.letters;
        EXPECT_EQ(rule.Dayparts, c.bits) << c.letters;
        EXPECT_EQ(rule.PLUs, (std::vector<std::string> { "1", "2" }));
        EXPECT_EQ(rule.SecondaryAsset.MediaID, "");
        // One line is logged for each bad letter, so "bl" gives two and "BX" one.
        EXPECT_EQ(CountLogged(log, "Error while loading SuggestiveSellRule Dayparts - invalid Daypart"),
                  c.loads ? 0 : (c.letters == std::string("bl") ? 2 : 1))
            << c.letters;
    }
}

TEST(CampaignSuggestiveSellTest, SettingsDefaultsAreOptional)
{
    CSuggestiveSellSettings settings;
    // Only the delay is required; a default that is left out becomes an empty string.
    EXPECT_TRUE(settings.Load(k10, ParseJson(R"({"RuleDelayTimeSeconds": 4, "DefaultBreakfast": "p1"})")));
    EXPECT_EQ(settings.RuleDelayTimeSeconds, 4);
    EXPECT_EQ(settings.DefaultBreakfast, "p1");
    EXPECT_EQ(settings.DefaultLunch, "");
    CSuggestiveSellSettings badVersion;
    EXPECT_FALSE(badVersion.Load(CampaignVersion::Of(1, 2), ParseJson(R"({"RuleDelayTimeSeconds": 4})")));
}

// Each case: one record, one change from a good object, the message it logs. Members of another kind than the
// record expects fail the record with the message of the key that holds them, and never throw.
TEST(CampaignRecordsTest, MissingOrWrongKindMembersFailTheirRecord)
{
    using Loader = std::function<bool(const Json::Value&)>;
    // Each loader builds a new record for each call, so nothing read in one case can hide a
    // missing member in the next. The phase and daypart loaders also supply the name that their
    // Load takes besides the JSON.
    const Loader control = [](const Json::Value& v) { return CCampaignControl().Load(k10, v); };
    const Loader phase = [](const Json::Value& v) { return CCampaignPhase().Load(k10, "PreOrder", v); };
    const Loader daypart = [](const Json::Value& v) { return CCampaignDaypart().Load(k10, "Lunch", v); };
    const Loader copy = [](const Json::Value& v) { return CCampaignCopy().Load(k10, v); };
    const Loader theme = [](const Json::Value& v) { return CCampaignTheme().Load(k10, v); };
    const Loader asset = [](const Json::Value& v) { return CExperiencePlaylistItem().Load(k10, v); };
    const Loader playlist = [](const Json::Value& v) { return CCampaignPlaylist().Load(k10, v); };
    const Loader media = [](const Json::Value& v) { return CCampaignMedia().Load(k10, v); };
    const Loader price = [](const Json::Value& v) { return CCampaignPrice().Load(k10, v); };
    const Loader action = [](const Json::Value& v) { return CCampaignAction().Load(k10, v); };
    const Loader rule = [](const Json::Value& v) { return CSuggestiveSellRule().Load(k10, v); };
    const Loader settings = [](const Json::Value& v) { return CSuggestiveSellSettings().Load(k10, v); };
    struct Case {
        // Points to one of the loaders above, which must outlive the table.
        const Loader* load;
        const char* json;
        // Either the part between "Error while loading " and the common ending or, after a leading
        // "=", the whole message. "Copy ID" stands for "Error while loading Copy ID - missing or
        // invalid member/type".
        const char* message;
    };
    const std::string m = " - missing or invalid member/type";
    // Each object has one defect, so that no other missing member can be the cause. A value such
    // as 1e12 is a number but does not fit a 32-bit member, and it fails like a wrong kind. For
    // nested records the message may name the inner record, as with "TextOverlay CopyID", or the
    // key that holds it, as with "Daypart Phases".
    const Case cases[] = {
        { &control, R"({"Control": "Slider", "Bottom": 1, "Left": 1, "Width": 1, "Height": 1})", "ControlID" },
        { &control, R"({"Control": "Carousel", "ControlID": "c", "Bottom": 1, "Left": 1, "Width": 1, "Height": 1})",
          "=Invalid Control : Carousel" },
        { &control, R"({"Control": 3, "ControlID": "c", "Bottom": 1, "Left": 1, "Width": 1, "Height": 1})", "Control" },
        { &control, R"({"Control": "Slider", "ControlID": "c", "Bottom": 1, "Left": 1, "Width": 300.5, "Height": 1})",
          "Control Width" },
        { &control, R"({"Control": "Slider", "ControlID": "c", "Bottom": 1, "Left": 1, "Width": 1, "Height": "1"})",
          "Control Height" },
        { &control, R"({"Control": "Slider", "ControlID": "c", "Bottom": 1e12, "Left": 1, "Width": 1, "Height": 1})",
          "Control Bottom" },
        { &phase, R"({})", "Phase Controls" },
        { &phase, R"({"Controls": [7]})", "=Error while loading Phase Controls - invalid object" },
        { &phase, R"({"Controls": [], "Background": {"Color": {}}})", "Phase Background" },
        { &daypart, R"({"ThemeID": "t", "Phases": {}})", "Daypart StartTime" },
        { &daypart, R"({"StartTime": 6, "ThemeID": "t", "Phases": {}})", "Daypart StartTime" },
        { &daypart, R"({"StartTime": "6", "Phases": {}})", "Daypart ThemeID" },
        { &daypart, R"({"StartTime": "6", "ThemeID": "t", "Phases": []})", "Daypart Phases" },
        { &daypart, R"({"StartTime": "6", "ThemeID": "t", "Phases": {"PreOrder": "x"}})", "Daypart Phases" },
        { &copy, R"({"Text": "x"})", "Copy ID" },
        { &copy, R"({"ID": "c", "Text": ["x"]})", "Copy Text" },
        { &copy, R"({"ID": "c", "Text": "x", "Translations": [3]})", "Copy Translations" },
        { &copy, R"({"ID": "c", "Text": "x", "Translations": [{"Language": {}}]})", "Copy Translations" },
        { &theme, R"({"ID": "t", "Name": "n", "CopyDefinition": "c", "Fonts": []})", "Theme SkinDefinition" },
        { &theme, R"({"ID": "t", "Name": "n", "SkinDefinition": "s", "CopyDefinition": "c"})", "Theme Fonts" },
        { &theme, R"({"ID": "t", "Name": "n", "SkinDefinition": "s", "CopyDefinition": "c", "Fonts": [[1]]})",
          "Theme Fonts" },
        { &theme,
          R"({"ID": "t", "Name": "n", "SkinDefinition": "s", "CopyDefinition": "c", "Fonts": [], "Scripts": [{}]})",
          "Theme Scripts" },
        { &asset, R"({"Duration": 1})", "Asset MediaID" },
        { &asset, R"({"MediaID": "m", "Duration": "5000"})", "Asset Duration" },
        { &asset, R"({"MediaID": "m", "Duration": 1, "TextOverlays": [5]})", "Asset TextOverlays" },
        { &asset, R"({"MediaID": "m", "Duration": 1, "TextOverlays": [{"Layout": {}}]})", "TextOverlay CopyID" },
        { &asset, R"({"MediaID": "m", "Duration": 1, "TextOverlays": [{"CopyID": "c", "Layout": {"Left": []}}]})",
          "TextOverlay Layout" },
        { &asset, R"({"MediaID": "m", "Duration": 1, "Button": {"CopyID": "c", "Layout": {}}})", "Button ActionID" },
        { &asset, R"({"MediaID": "m", "Duration": 1, "Button": {"ActionID": "a", "CopyID": "c"}})", "Button Layout" },
        { &asset,
          R"({"MediaID": "m", "Duration": 1, "Button": {"ActionID": "a", "CopyID": "c", "Layout": {"Width": "9"}}})",
          "Button Layout" },
        { &asset,
          R"({"MediaID": "m", "Duration": 1, "Button": {"ActionID": "a", "CopyID": "c", "Layout": {"Width": 1e12}}})",
          "Button Layout" },
        { &playlist, R"({"ID": "p", "Name": "n"})", "Playlist Assets" },
        { &playlist, R"({"ID": "p", "Name": "n", "Assets": ["a"]})", "Playlist Assets" },
        { &playlist, R"({"Name": "n", "Assets": []})", "Playlist ID" },
        { &media, R"({"ID": "m", "RelativeFileName": "f"})", "Media Type" },
        { &media, R"({"ID": "m", "Type": "IMAGE"})", "Media RelativeFileName" },
        { &media, R"({"ID": "m", "RelativeFileName": "f", "Type": "IMAGE", "Translations": ["x"]})",
          "Media Translations" },
        { &price, R"({"PLU": "1", "Price": 1.99})", "Price -> Price" },
        { &price, R"({"PLU": 1, "Price": "1.99"})", "Price PLU" },
        { &action, R"({"ID": "a", "Type": "Modal", "Data": []})", "Action Data" },
        { &action, R"({"ID": "a", "Data": {"MediaID": "m", "Duration": 1}})", "Action Type" },
        { &action, R"({"ID": "a", "Type": "Modal", "Data": {"Duration": 1}})", "ActionDataModal MediaID" },
        { &action, R"({"ID": "a", "Type": "Modal", "Data": {"MediaID": "m", "Duration": 1, "TextOverlays": [null]}})",
          "ActionDataModal TextOverlays" },
        { &rule, R"({"RuleID": "r", "Dayparts": "*", "PLUs": [{}], "PrimaryAsset": {"MediaID": "m", "Duration": 1},
            "ThumbnailAsset": {"MediaID": "m", "Duration": 1}, "CopyID": "c"})",
          "SuggestiveSellRule PLUs" },
        { &rule, R"({"RuleID": "r", "Dayparts": "*", "PLUs": [], "PrimaryAsset": {"MediaID": "m", "Duration": 1},
            "CopyID": "c"})",
          "SuggestiveSellRule ThumbnailAsset" },
        { &rule, R"({"RuleID": "r", "Dayparts": "*", "PLUs": [], "PrimaryAsset": 4,
            "ThumbnailAsset": {"MediaID": "m", "Duration": 1}, "CopyID": "c"})",
          "SuggestiveSellRule PrimaryAsset" },
        { &rule, R"({"RuleID": "r", "Dayparts": 31, "PLUs": [], "PrimaryAsset": {"MediaID": "m", "Duration": 1},
            "ThumbnailAsset": {"MediaID": "m", "Duration": 1}, "CopyID": "c"})",
          "SuggestiveSellRule Dayparts" },
        { &settings, R"({"RuleDelayTimeSeconds": "4"})", "SuggestiveSellSettings RuleDelayTimeSeconds" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE((*c.load)(ParseJson(c.json))) << c.json;
        const std::string message =
            c.message[0] == '=' ? std::string(c.message + 1) : "Error while loading " + std::string(c.message) + m;
        // Looks for the expected line among those logged, since an outer record may add its own
        // line after the inner one.
        EXPECT_TRUE(Logged(log, message)) << c.json << "\nexpected: " << message;
    }
}

TEST(CampaignRecordsTest, VersionsOutsideTheAcceptedOnesFailFirst)
{
    struct Case {
        std::function<bool()> load;
        const char* message;
    };
    // An empty object lacks the required members too. One single message about the version
    // therefore shows that the version is checked before any member is looked at.
    const Json::Value empty(Json::objectValue);
    const CampaignVersion v12 = CampaignVersion::Of(1, 2);
    const Case cases[] = {
        { [&] { return CCampaignControl().Load(CampaignVersion::Of(1, 3), empty); }, "Control" },
        { [&] { return CCampaignPhase().Load(CampaignVersion::Of(2, 0), "PreOrder", empty); }, "Phase" },
        { [&] { return CCampaignCopy().Load(k11, empty); }, "Copy" },
        { [&] { return CCampaignTheme().Load(k11, empty); }, "Theme" },
        { [&] { return CCampaignPlaylist().Load(k11, empty); }, "Playlist" },
        { [&] { return CTextOverlay().Load(CampaignVersion::Of(0, 9), empty); }, "TextOverlay" },
        { [&] { return CCampaignMedia().Load(k11, empty); }, "Media" },
        { [&] { return CCampaignAction().Load(k11, empty); }, "Action" },
        { [&] { return CActionDataModal().Load(k11, empty); }, "ActionDataModal" },
        { [&] { return CPaymentSettings().Load(CampaignVersion::Of(1, 3), empty); }, "Payment Settings" },
        { [&] { return CSuggestiveSellRule().Load(v12, empty); }, "SuggestiveSellRule" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(c.load()) << c.message;
        // The count is asserted fatally, because the next line reads the first message.
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.message;
        EXPECT_EQ(messages[0], "Debug | Error while loading " + std::string(c.message) + " - invalid version");
    }
    // Prices and buttons refuse a version without logging anything, so their caller has only the
    // result to go by.
    LogCapture log;
    EXPECT_FALSE(CCampaignPrice().Load(k11, empty));
    EXPECT_FALSE(CAssetButton().Load(CampaignVersion::Of(2, 0), empty));
    EXPECT_TRUE(log.Messages().empty());
}
