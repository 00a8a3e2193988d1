/*
 * Runs the campaign reader against real files in a temporary media folder and checks the tables it
 * fills and the lines it logs. The fixture writes a complete valid campaign for each test, and a
 * test then replaces the file it is about. LoadCampaign follows the names in campaign.json to the
 * other files, while the single-file loaders are also called directly with names relative to the
 * media folder. The tables belong to the reader and outlive a load, so tests that load repeatedly
 * clear them where old entries would blur the result. The product catalog is loaded separately
 * from the campaign, but into the same set of tables.
 */
#include "stall/modules/retail/Drivers/CampaignReader.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/TString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// A small campaign with every file of the set, each file valid on its own; a test changes one.
const std::map<std::string, std::string> kCampaignFiles = {
    { "campaign.json", R"({"Header": {"Name": "Spring", "DeploymentID": "dep-7"},
        "Campaign": {"Version": "5.6", "Files": {"Template": "template.json", "DriveThruTemplate": "drivethru.json",
        "Themes": "themes.json", "Playlists": "playlists.json", "Media": "media.json", "Copy": "copy.json",
        "Pricing": "pricing.json", "Actions": "actions.json", "Payment": "payment.json",
        "SuggestiveSellRules": "ss/rules.json", "SuggestiveSellCopy": "ss/copy.json",
        "SuggestiveSellMedia": "ss/media.json"}}})" },
    { "template.json", R"({"Version": "1.1", "Template": {"DayParts": {
        "Lunch": {"StartTime": "11:00", "ThemeID": "day", "Phases": {"PreOrder": {"Controls": [
            {"Control": "Slideshow", "ControlID": "main", "PlaylistID": "p1", "Bottom": 0, "Left": 0, "Width": 1920, "Height": 1080}]}}},
        "Breakfast": {"StartTime": "6:00", "ThemeID": "day", "Phases": {}}}}})" },
    { "drivethru.json", R"({"Version": "1.0", "Template": {"DayParts": {
        "Dinner": {"StartTime": "17:00", "ThemeID": "day", "Phases": {}}}}})" },
    { "themes.json", R"({"Version": "1.0", "Themes": [{"ID": "day", "Name": "Day", "SkinDefinition": "skin.json",
        "CopyDefinition": "themecopy.json", "Fonts": ["a.ttf"]}]})" },
    { "themecopy.json", R"({"Version": "1.0", "Copy": [{"ID": "title", "Text": "Welcome"}]})" },
    { "playlists.json", R"({"Version": "1.0", "Playlists": [{"ID": "p1", "Name": "Main", "Assets": [
        {"MediaID": "m1", "Duration": 5000, "Button": {"ActionID": "a1", "CopyID": "more", "Layout": {"Width": 100}}}]}]})" },
    { "media.json", R"({"Version": "1.0", "Media": [{"ID": "m1", "RelativeFileName": "m1.png", "Type": "IMAGE"}]})" },
    { "copy.json", R"({"Version": "1.0", "Copy": [{"ID": "more", "Text": "Learn more @(Name) here"}]})" },
    { "pricing.json", R"({"Version": "1.0", "Pricing": [{"PLU": "100", "Price": "1.99"}]})" },
    { "actions.json",
      R"({"Version": "1.0", "Actions": [{"ID": "a1", "Type": "Modal", "Data": {"MediaID": "m1", "Duration": 8}}]})" },
    { "payment.json", R"({"Version": "1.2", "Settings": {"MobileEnabled": true, "IdleTimeoutSeconds": 30,
        "ApprovedPaymentResultsTimeoutSeconds": 5, "ErrorPaymentResultsTimeoutSeconds": 6}})" },
    { "ss/rules.json", R"({"Version": "1.1", "Configuration": {"RuleDelayTimeSeconds": 2},
        "Rules": [{"RuleID": "r1", "Dayparts": "*", "PLUs": ["100"], "PrimaryAsset": {"MediaID": "s1", "Duration": 1},
        "ThumbnailAsset": {"MediaID": "s1", "Duration": 1}, "CopyID": "sc"}]})" },
    { "ss/copy.json", R"({"Version": "1.0", "Copy": [{"ID": "sc", "Text": "Add fries?"}]})" },
    { "ss/media.json",
      R"({"Version": "1.0", "Media": [{"ID": "s1", "RelativeFileName": "s1.png", "Type": "IMAGE"}]})" },
};

// Gives each test its own folder, reader and log, since the test framework builds a new fixture
// object for each one. A test may therefore overwrite files and fill tables without affecting the
// next.
class CampaignReaderTest : public testing::Test {
protected:
    CampaignReaderTest()
    {
        // Some names hold a subfolder, such as "ss/rules.json", so the files do not all lie
        // directly in the media folder.
        for (const auto& [name, contents] : kCampaignFiles)
            m_dir.Write("media/" + name, contents);
        // Relies on Str() ending in a separator, as MediaFile does; otherwise the reader would
        // look in another folder than the one written to.
        m_reader.SetMediaPath(m_dir.Str() + "media");
    }

    // Full path for the calls that open exactly what they are given: LoadCampaign,
    // ReadMarketingFile and LoadProductCatalog. The other loaders take a name below the media
    // folder.
    std::string MediaFile(const std::string& name) const { return m_dir.Str() + "media/" + name; }
    void Write(const std::string& name, const std::string& contents) { m_dir.Write("media/" + name, contents); }
    // For tests that do not care about the deployment ID, which is dropped here.
    bool Load()
    {
        std::string deploymentId;
        return m_reader.LoadCampaign(MediaFile("campaign.json"), deploymentId);
    }
    // Looks only at the lines already collected in m_messages. TakeMessages or Logged has to run
    // first, or a line still in the capture is missed, which would make a check for its absence
    // pass wrongly.
    bool HasMessage(const std::string& message)
    {
        for (const std::string& line : m_messages) {
            if (line == message)
                return true;
        }
        return false;
    }
    // Adds to the earlier lines instead of replacing them, so several checks after one load can
    // look at the same output. A test that repeats a load clears m_messages itself.
    void TakeMessages()
    {
        for (std::string& line : m_log.Messages())
            m_messages.push_back(std::move(line));
    }
    ::testing::AssertionResult Logged(const std::string& message)
    {
        // Collects first, so callers need no TakeMessages of their own. The message must be the
        // full line with its severity, such as "Error | ...".
        TakeMessages();
        if (HasMessage(message))
            return ::testing::AssertionSuccess();
        // On failure every collected line is printed, which shows at once whether the message is
        // missing or only worded differently.
        std::string all;
        for (const std::string& line : m_messages)
            all += "\n  " + line;
        return ::testing::AssertionFailure() << "no \"" << message << "\" among:" << all;
    }

    // Declared first and so built before the reader and destroyed after it. The reader likewise
    // goes before the folder it reads from.
    LogCapture m_log;
    TempDir m_dir;
    CCampaignReader m_reader;
    std::vector<std::string> m_messages;
};

TEST_F(CampaignReaderTest, LoadsEveryFileOfTheCampaign)
{
    std::string deploymentId;
    ASSERT_TRUE(m_reader.LoadCampaign(MediaFile("campaign.json"), deploymentId));
    const CampaignTables& t = m_reader.Tables();
    EXPECT_EQ(deploymentId, "dep-7");
    EXPECT_EQ(t.deploymentId, "dep-7");
    EXPECT_EQ(t.campaignName, "Spring");
    EXPECT_EQ(t.experienceName, "5.6");
    ASSERT_EQ(t.dayparts.size(), 2u);
    // The template lists Lunch before Breakfast, but the dayparts come out sorted by name, not by
    // file order or start time.
    EXPECT_EQ(t.dayparts[0].Name, "Breakfast");
    EXPECT_EQ(t.dayparts[1].Name, "Lunch");
    EXPECT_EQ(t.dayparts[1].StartTime.GetSeconds(), 11 * 3600);
    EXPECT_EQ(t.themesTable.at("day").Fonts, std::vector<std::string> { "a.ttf" });
    // Theme copy is kept per theme, by theme ID and then copy ID, apart from the campaign's own
    // copy table.
    EXPECT_EQ(t.themeCopyTables.at("day").at("title").Text, "Welcome");
    EXPECT_TRUE(t.playlistsTable.at("p1").Assets.at(0).Button.Valid);
    // One entry comes from media.json and one from ss/media.json: both files fill the same table,
    // so their IDs share one namespace.
    EXPECT_EQ(t.mediaTable.size(), 2u);
    EXPECT_EQ(t.copyTable.at("more").Text, "Learn more @(Name) here");
    EXPECT_EQ(t.pricesTable.at("100").Price, "1.99");
    EXPECT_EQ(t.actionsTable.at("a1").Data.Duration, 8);
    EXPECT_TRUE(t.paymentSettings.MobileEnabled);
    EXPECT_EQ(t.suggestiveSellSettings.RuleDelayTimeSeconds, 2);
    ASSERT_EQ(t.suggestiveSellRules.size(), 1u);
    EXPECT_EQ(t.suggestiveSellRules[0].Dayparts, kSuggestiveSellAllDayparts);
    EXPECT_EQ(t.suggestiveSellCopyTable.at("sc").Text, "Add fries?");
    TakeMessages();
    EXPECT_TRUE(HasMessage("Debug | Campaign is version 5.6, using standard parsing"));
    // Allows only the version line. rfind with position 0 tests for a prefix, so any warning or
    // error from a valid campaign fails the test and is printed.
    for (const std::string& line : m_messages)
        EXPECT_EQ(line.rfind("Debug | Campaign is version", 0), 0u) << line;
}

TEST_F(CampaignReaderTest, DriveThruStallReadsItsOwnTemplate)
{
    // Has to be set before the load, as it decides which template is read. Only drivethru.json has
    // a Dinner daypart, and the experience name is then the fixed "DriveThru" instead of the
    // version text.
    m_reader.SetDriveThru(true);
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_reader.Tables().experienceName, "DriveThru");
    ASSERT_EQ(m_reader.Tables().dayparts.size(), 1u);
    EXPECT_EQ(m_reader.Tables().dayparts[0].Name, "Dinner");
}

TEST_F(CampaignReaderTest, CampaignVersions)
{
    struct Case {
        const char* campaign;
        bool loads;
        const char* message;
    };
    const std::string path = MediaFile("campaign.json");
    // A missing version and one given as a number both read as empty text, hence the two blanks in
    // "version  is". "5.06" passes the version check, being equal to 5.6, and gets as far as the
    // missing "Files". Rows with a null message check only the result here; those whose message
    // holds the file's path are checked after the loop.
    const Case cases[] = {
        { R"({"Campaign": {"Version": "5.5"}})", false,
          "Error | Campaign version 5.5 is no longer supported, failing" },
        { R"({"Header": {}})", false, "Error | Campaign version  is no longer supported, failing" },
        { R"({"Campaign": {"Version": 5.6}})", false, "Error | Campaign version  is no longer supported, failing" },
        { R"({"Campaign": {"Version": "6.0"}})", false, nullptr },
        { R"({"Campaign": {"Version": "65541.6"}})", false, nullptr },
        { R"({"Campaign": {"Version": "5.06"}})", false,
          "Warning | Files section not present in campaign, load failed" },
        { R"([1, 2])", false, nullptr },
        { R"({"Campaign": )", false, nullptr },
    };
    for (const Case& c : cases) {
        Write("campaign.json", c.campaign);
        // Drops the lines collected for earlier rows, so that a message repeated between rows has
        // to be logged again.
        m_messages.clear();
        EXPECT_EQ(Load(), c.loads) << c.campaign;
        if (c.message != nullptr) {
            EXPECT_TRUE(Logged(c.message)) << c.campaign;
        }
    }
    Write("campaign.json", R"({"Campaign": {"Version": "6.0"}})");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("Error | Campaign " + path + " has unrecognized version 6.0, failing"));
    // Expected to be reported as unrecognized like 6.0, and not as 5.6 or as a version no longer
    // supported.
    Write("campaign.json", R"({"Campaign": {"Version": "65541.6"}})");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("Error | Campaign " + path + " has unrecognized version 65541.6, failing"));
    // This is well-formed JSON, but the top level has to be an object, and anything else is
    // reported as a parse failure.
    Write("campaign.json", "[1]");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("Error | Failed to parse campaign " + path));
    // Starts with a value to show that the output is emptied even when the file cannot be read, so
    // a caller does not go on with an old ID.
    std::string deploymentId = "old";
    EXPECT_FALSE(m_reader.LoadCampaign(MediaFile("none.json"), deploymentId));
    EXPECT_EQ(deploymentId, "");
    EXPECT_TRUE(Logged("Error | Failed to read campaign file " + MediaFile("none.json")));
}

TEST_F(CampaignReaderTest, AcceptedVersionTextIsTheExperienceNameAsWritten)
{
    std::string campaign = kCampaignFiles.at("campaign.json");
    // The 5 counts the quotes as well, so the whole JSON string is swapped. The new text is an
    // equal version in another spelling, and the name must keep that spelling.
    campaign.replace(campaign.find("\"5.6\""), 5, "\"5.06\"");
    Write("campaign.json", campaign);
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_reader.Tables().experienceName, "5.06");
}

TEST_F(CampaignReaderTest, HeaderlessCampaignKeepsTheStoredNameAndId)
{
    // The first load stores the name and ID that the second one has to leave alone.
    ASSERT_TRUE(Load());
    std::string campaign = kCampaignFiles.at("campaign.json");
    campaign.replace(campaign.find("\"Header\""), 8, "\"Other\"");
    Write("campaign.json", campaign);
    // Clearing does not touch the campaign name and deployment ID. As the second file has no
    // "Header", the output ID is empty while the tables still hold the values of the first load.
    m_reader.Tables().ClearForCampaignLoad();
    std::string deploymentId = "x";
    EXPECT_TRUE(m_reader.LoadCampaign(MediaFile("campaign.json"), deploymentId));
    EXPECT_EQ(deploymentId, "");
    EXPECT_EQ(m_reader.Tables().deploymentId, "dep-7");
    EXPECT_EQ(m_reader.Tables().campaignName, "Spring");
}

// Each case leaves one member out of "Files" (or gives it as another kind): its step fails with its message
// and every other file is still loaded.
TEST_F(CampaignReaderTest, MissingFileMembersFailTheirStepOnly)
{
    struct Case {
        // The key with its quotes, so that searching for "Template" does not stop inside
        // "DriveThruTemplate".
        const char* member;
        const char* message;
    };
    const Case cases[] = {
        { "\"Template\"", "Template file not present in campaign, load failed" },
        { "\"Pricing\"", "Pricing file not present in campaign, load failed" },
        { "\"Themes\"", "Themes file not present in campaign, load failed" },
        { "\"Payment\"", "Payment file not present in campaign, load failed" },
        { "\"SuggestiveSellMedia\"", "Suggestive sell files not present in campaign, load failed" },
    };
    for (const Case& c : cases) {
        std::string campaign = kCampaignFiles.at("campaign.json");
        // Renaming the key keeps the JSON valid and makes the member look absent.
        campaign.replace(campaign.find(c.member), std::string(c.member).size(), "\"Gone\"");
        Write("campaign.json", campaign);
        // Without this the tables would still hold the entries of the previous case, and the
        // checks for emptiness below would say nothing about this load.
        m_reader.Tables().ClearForCampaignLoad();
        m_messages.clear();
        EXPECT_FALSE(Load()) << c.member;
        EXPECT_TRUE(Logged(std::string("Warning | ") + c.message));
        const CampaignTables& t = m_reader.Tables();
        // Each table may be empty only in the case that removed its own file. Leaving out the
        // suggestive sell media also leaves the rules unloaded, because the three suggestive sell
        // files are one step.
        EXPECT_EQ(t.pricesTable.empty(), std::string(c.member) == "\"Pricing\"") << c.member;
        EXPECT_EQ(t.dayparts.empty(), std::string(c.member) == "\"Template\"") << c.member;
        EXPECT_EQ(t.suggestiveSellRules.empty(), std::string(c.member) == "\"SuggestiveSellMedia\"") << c.member;
        EXPECT_FALSE(t.actionsTable.empty());
    }
    // A member of the wrong kind counts as not present and logs the same message.
    Write("campaign.json", R"({"Campaign": {"Version": "5.6", "Files": {"Template": 3}}})");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("Warning | Template file not present in campaign, load failed"));
}

TEST_F(CampaignReaderTest, NamesAreFoundBelowTheMediaFolder)
{
    Write("sub/Prices.JSON", kCampaignFiles.at("pricing.json"));
    // One file is found by its exact name, with a backslash as separator, and in another letter
    // case. Campaign files may be written with Windows-style names and still have to load on a
    // case-sensitive file system.
    for (const char* name : { "sub/Prices.JSON", "sub\\Prices.JSON", "sub/prices.json" }) {
        // Emptied each time, since the entry of the previous name would otherwise satisfy the size
        // check.
        m_reader.Tables().pricesTable.clear();
        EXPECT_TRUE(m_reader.LoadPricingFile(name)) << name;
        EXPECT_EQ(m_reader.Tables().pricesTable.size(), 1u) << name;
    }
}

TEST_F(CampaignReaderTest, NamesLeavingTheMediaFolderAreRefused)
{
    // A valid pricing file right beside the media folder, where the names below lead.
    m_dir.Write("pricing.json", kCampaignFiles.at("pricing.json"));
    // The four names reach the same file by "..", by a backslash, through a subfolder and by an
    // absolute path. In "sub/../../pricing.json" the first ".." only undoes "sub" and the second
    // leaves the folder, so a check of the name's beginning would not do.
    for (const std::string& name : { std::string("../pricing.json"), std::string("..\\pricing.json"),
                                     std::string("sub/../../pricing.json"), m_dir.Str() + "pricing.json" }) {
        m_messages.clear();
        EXPECT_FALSE(m_reader.LoadPricingFile(name)) << name;
        // The expected text goes through the same function as the logged name, so the comparison
        // holds whatever characters the name contains.
        const std::string logged = EscapeForLog(name);
        EXPECT_TRUE(Logged("Warning | Marketing file name " + logged + " leaves the media folder, refused"));
        EXPECT_TRUE(Logged("Error | Failed to parse pricing file " + logged));
        EXPECT_TRUE(m_reader.Tables().pricesTable.empty());
    }
    // The rule also covers names found inside a loaded file, here a theme's copy definition. Its
    // refusal fails the themes file and with it the campaign.
    Write("themes.json", R"({"Version": "1.0", "Themes": [{"ID": "day", "Name": "Day", "SkinDefinition": "s",
        "CopyDefinition": "/etc/hostname", "Fonts": []}]})");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("Error | Failed to load themes file themes.json"));
}

TEST_F(CampaignReaderTest, FilesPastTheSizeBoundFailToLoad)
{
    // Valid JSON padded with blanks just past the bound: without the bound each would load.
    const std::string padding(CCampaignReader::kMaxFileBytes, ' ');
    // The length is the bound plus the file's own text, and blanks after the object do not disturb
    // the parser. The file is reported as one that could not be opened, so it is turned down
    // before parsing.
    Write("pricing.json", kCampaignFiles.at("pricing.json") + padding);
    EXPECT_FALSE(m_reader.LoadPricingFile("pricing.json"));
    EXPECT_TRUE(Logged("Warning | Failed to open marketing file " + MediaFile("pricing.json")));
    EXPECT_TRUE(Logged("Error | Failed to parse pricing file pricing.json"));

    // The campaign file and the catalog are held to the same bound, each with its own message.
    Write("campaign.json", kCampaignFiles.at("campaign.json") + padding);
    EXPECT_FALSE(Load());
    EXPECT_TRUE(Logged("Error | Failed to read campaign file " + MediaFile("campaign.json")));

    Write("catalog.json", R"({"Items": [{"PLU": "1"}]})" + padding);
    std::string deploymentId;
    EXPECT_FALSE(m_reader.LoadProductCatalog(MediaFile("catalog.json"), deploymentId));
    EXPECT_TRUE(Logged("Error | Could not open menu file"));
    EXPECT_TRUE(m_reader.Tables().productCatalog.empty());

    // Exactly at the bound still loads.
    const std::string pricing = kCampaignFiles.at("pricing.json");
    // The blanks fill the file up to the bound exactly, which shows that the bound itself is still
    // allowed.
    Write("pricing.json", pricing + std::string(CCampaignReader::kMaxFileBytes - pricing.size(), ' '));
    EXPECT_TRUE(m_reader.LoadPricingFile("pricing.json"));
}

TEST_F(CampaignReaderTest, ReadMarketingFileFailures)
{
    Json::Value root;
    // Takes a full path, unlike the loaders that are given a name.
    EXPECT_FALSE(m_reader.ReadMarketingFile(MediaFile("none.json"), root));
    EXPECT_TRUE(Logged("Warning | Failed to open marketing file " + MediaFile("none.json")));
    // The text parses, comment included, and fails only because its top level is an array. The
    // parser has nothing to report, so the message ends right after "Error: ".
    Write("array.json", "[1] // a comment\n");
    EXPECT_FALSE(m_reader.ReadMarketingFile(MediaFile("array.json"), root));
    EXPECT_TRUE(Logged("Warning | Failed to parse marketing file " + MediaFile("array.json") + "; Error: "));
    // Both comment styles are accepted in marketing files, although standard JSON has none.
    Write("commented.json", "// comment\n{\"a\": 1 /* inline */}");
    EXPECT_TRUE(m_reader.ReadMarketingFile(MediaFile("commented.json"), root));
    EXPECT_EQ(root["a"].asInt(), 1);
}

TEST_F(CampaignReaderTest, ListFileRules)
{
    // A reference into the reader, so each load below is visible through it without asking for the
    // tables again.
    CampaignTables& t = m_reader.Tables();
    // An empty array loads and leaves the table as it was.
    t.pricesTable["old"] = CCampaignPrice { "old", "1" };
    Write("p.json", R"({"Version": "1.0", "Pricing": []})");
    EXPECT_TRUE(m_reader.LoadPricingFile("p.json"));
    EXPECT_EQ(t.pricesTable.size(), 1u);
    // Two records with one key: the second stays.
    Write("p.json", R"({"Version": "1.0", "Pricing": [{"PLU": "1", "Price": "a"}, {"PLU": "1", "Price": "b"}]})");
    EXPECT_TRUE(m_reader.LoadPricingFile("p.json"));
    EXPECT_EQ(t.pricesTable.at("1").Price, "b");
    // One failing record (or an element that is no object) empties the whole table.
    for (const char* pricing :
         { R"([{"PLU": "2", "Price": "c"}, {"PLU": "3", "Price": 3}])", R"([{"PLU": "2", "Price": "c"}, 7])" }) {
        Write("p.json", std::string(R"({"Version": "1.0", "Pricing": )") + pricing + "}");
        EXPECT_FALSE(m_reader.LoadPricingFile("p.json")) << pricing;
        EXPECT_TRUE(t.pricesTable.empty());
        EXPECT_TRUE(Logged("Error | Failed to load pricing file p.json"));
        // Puts an entry back, so that the next row again shows a filled table being emptied and
        // not one that was empty from the start.
        t.pricesTable["old"] = CCampaignPrice { "old", "1" };
    }
    // A missing array or another version fails and empties the table too.
    Write("p.json", R"({"Version": "1.0", "Pricing": {}})");
    EXPECT_FALSE(m_reader.LoadPricingFile("p.json"));
    EXPECT_TRUE(t.pricesTable.empty());
    // Copy files accept 1.0 but not 1.1, and the refusal comes even with an empty list, which
    // under an accepted version would leave the table as it was.
    Write("c.json", R"({"Version": "1.1", "Copy": []})");
    t.copyTable["x"] = CCampaignCopy();
    EXPECT_FALSE(m_reader.LoadCopyFile("c.json"));
    EXPECT_TRUE(Logged("Error | Copy file is unrecognized version"));
    EXPECT_TRUE(Logged("Error | Failed to load copy file c.json"));
    EXPECT_TRUE(t.copyTable.empty());
    // A version that is an object must be reported like an unknown version and not throw.
    Write("m.json", R"({"Version": {"a": 1}, "Media": []})");
    EXPECT_FALSE(m_reader.LoadMediaFile("m.json"));
    EXPECT_TRUE(Logged("Error | Media file m.json is unrecognized version"));
    // A file that cannot be read logs two errors here, one for the parsing and one for the load as
    // a whole. The template loader differs: it logs only the first.
    EXPECT_FALSE(m_reader.LoadActionsFile("none.json"));
    EXPECT_TRUE(Logged("Error | Failed to parse actions file none.json"));
    EXPECT_TRUE(Logged("Error | Failed to load actions file none.json"));
}

TEST_F(CampaignReaderTest, TemplateFile)
{
    CampaignTables& t = m_reader.Tables();
    // Templates accept up to 1.2, and an empty set of dayparts is a valid template.
    Write("t.json", R"({"Version": "1.2", "Template": {"DayParts": {}}})");
    EXPECT_TRUE(m_reader.LoadTemplateFile("t.json"));
    EXPECT_TRUE(t.dayparts.empty());
    struct Case {
        const char* file;
        bool logsLoadFailure;
    };
    // The fourth row has a good daypart "A" beside a broken "B". The good one is not kept, as one
    // failure empties the whole list.
    const Case cases[] = {
        { R"({"Version": "1.3", "Template": {"DayParts": {}}})", true },
        { R"({"Version": "1.0", "Template": {"DayParts": []}})", true },
        { R"({"Version": "1.0"})", true },
        { R"({"Version": "1.0", "Template": {"DayParts": {"A": {"StartTime": "1", "ThemeID": "t", "Phases": {}}, "B": 5}}})",
          true },
        { R"({"Version": "1.0", "Template": {"DayParts": {"A": {"ThemeID": "t", "Phases": {}}}}})", true },
    };
    for (const Case& c : cases) {
        Write("t.json", c.file);
        m_messages.clear();
        EXPECT_FALSE(m_reader.LoadTemplateFile("t.json")) << c.file;
        EXPECT_TRUE(Logged("Error | Failed to load template file t.json from JSON")) << c.file;
        EXPECT_TRUE(t.dayparts.empty());
    }
    m_messages.clear();
    EXPECT_FALSE(m_reader.LoadTemplateFile("none.json"));
    EXPECT_TRUE(Logged("Error | Failed to parse template file none.json"));
    // Works because Logged has just collected the lines. The generic load error is kept for files
    // that were parsed but whose content was refused.
    EXPECT_FALSE(HasMessage("Error | Failed to load template file none.json from JSON"));
}

TEST_F(CampaignReaderTest, ThemesLoadTheirCopyDefinitions)
{
    CampaignTables& t = m_reader.Tables();
    Write("copyA.json", R"({"Version": "1.0", "Copy": [{"ID": "a", "Text": "A"}]})");
    Write("copyB.json", R"({"Version": "1.0", "Copy": [{"ID": "b", "Text": "B"}]})");
    Write("copyC.json", R"({"Version": "1.0", "Copy": [{"ID": "c", "Text": "C"}]})");
    const std::string theme =
        R"({"ID": "%ID", "Name": "n", "SkinDefinition": "s", "CopyDefinition": "copy%ID.json", "Fonts": []})";
    // Replaces "%ID" until none is left, so "A" gives both the theme's ID and "copyA.json". The
    // loop ends only because the inserted ID does not contain "%ID" itself.
    auto themeOf = [&](const std::string& id) {
        std::string text = theme;
        for (size_t at; (at = text.find("%ID")) != std::string::npos;)
            text.replace(at, 3, id);
        return text;
    };
    Write("themes.json", R"({"Version": "1.0", "Themes": [)" + themeOf("A") + "," + themeOf("B") + "]}");
    ASSERT_TRUE(m_reader.LoadThemesFile("themes.json"));
    EXPECT_EQ(t.themeCopyTables.at("A").at("a").Text, "A");
    EXPECT_EQ(t.themeCopyTables.at("B").at("b").Text, "B");

    // The second of three lacks "SkinDefinition": the third's copy definition is not read.
    std::string broken = themeOf("B");
    // The 16 is the length of the key with its quotes. The renamed key leaves valid JSON with a
    // required member missing.
    broken.replace(broken.find("\"SkinDefinition\""), 16, "\"Skin\"");
    Write("themes.json", R"({"Version": "1.0", "Themes": [)" + themeOf("A") + "," + broken + "," + themeOf("C") + "]}");
    EXPECT_FALSE(m_reader.LoadThemesFile("themes.json"));
    EXPECT_TRUE(Logged("Error | Failed to load themes file themes.json"));
    EXPECT_TRUE(t.themesTable.empty());
    // count is used because at() would throw for a theme without a table. Themes are handled in
    // order and the loading stops at the broken one.
    EXPECT_EQ(t.themeCopyTables.count("C"), 0u);

    // A theme copy table outlives a new campaign load and keeps what the new copy file does not replace.
    Write("copyA.json", R"({"Version": "1.0", "Copy": [{"ID": "a2", "Text": "A2"}]})");
    t.ClearForCampaignLoad();
    Write("themes.json", R"({"Version": "1.0", "Themes": [)" + themeOf("A") + "]}");
    ASSERT_TRUE(m_reader.LoadThemesFile("themes.json"));
    // The entry "a" from the first load and "a2" from the second are both there. Theme copy is
    // merged across campaigns, so an entry dropped from a copy file stays until the table is
    // emptied.
    EXPECT_EQ(t.themeCopyTables.at("A").size(), 2u);

    // A failing copy definition fails the themes file and empties only its own table.
    Write("copyA.json", R"({"Version": "1.0", "Copy": [{"ID": "a3"}]})");
    EXPECT_FALSE(m_reader.LoadThemesFile("themes.json"));
    // The table itself still exists and is merely empty; at() would throw if it had been removed.
    EXPECT_TRUE(t.themeCopyTables.at("A").empty());
    EXPECT_FALSE(t.themeCopyTables.at("B").empty());
}

TEST_F(CampaignReaderTest, PaymentFile)
{
    Write("pay.json", R"({"Version": "1.3", "Settings": {}})");
    EXPECT_FALSE(m_reader.LoadPaymentFile("pay.json"));
    EXPECT_TRUE(Logged("Error | Payment file is unrecognized version"));
    EXPECT_TRUE(Logged("Error | Failed to load payment file pay.json"));
    Write("pay.json", R"({"Version": "1.0", "Settings": {"MobileEnabled": true, "RedButtonBarTimeSeconds": 4}})");
    // Payment settings are not reset by a failed load, unlike the list tables: the members that
    // were present keep their new values although the result is false.
    EXPECT_FALSE(m_reader.LoadPaymentFile("pay.json"));
    EXPECT_TRUE(m_reader.Tables().paymentSettings.MobileEnabled);
    EXPECT_EQ(m_reader.Tables().paymentSettings.RedButtonBarTimeSeconds, 4);
}

TEST_F(CampaignReaderTest, SuggestiveSellFiles)
{
    CampaignTables& t = m_reader.Tables();
    // Another version fails the rules file, but its copy and media are still loaded.
    Write("ss/rules.json", R"({"Version": "1.2", "Configuration": {"RuleDelayTimeSeconds": 2}, "Rules": []})");
    // The three files are loaded independently of each other. The result is false if one fails,
    // but the others still fill their tables.
    EXPECT_FALSE(m_reader.LoadSuggestiveSellFiles("ss/rules.json", "ss/copy.json", "ss/media.json"));
    EXPECT_TRUE(Logged("Error | Suggestive sell file is unrecognized version"));
    EXPECT_TRUE(Logged("Error | Failed to load suggestive sell file ss/rules.json"));
    EXPECT_EQ(t.suggestiveSellCopyTable.size(), 1u);
    EXPECT_EQ(t.mediaTable.count("s1"), 1u);

    // A rule without a thumbnail fails with its position; it stays in the list.
    t.ClearForCampaignLoad();
    const std::string good =
        R"({"RuleID": "r1", "Dayparts": "B", "PLUs": [], "PrimaryAsset": {"MediaID": "s1", "Duration": 1},
        "ThumbnailAsset": {"MediaID": "s1", "Duration": 1}, "CopyID": "sc"})";
    Write(
        "ss/rules.json",
        R"({"Version": "1.0", "Configuration": {"RuleDelayTimeSeconds": 2}, "Rules": [)" + good +
            R"(, {"RuleID": "r2", "Dayparts": "L", "PLUs": [], "PrimaryAsset": {"MediaID": "s1", "Duration": 1}, "CopyID": "sc"}, 9]})");
    // Rules are numbered from 1 in the messages: the second lacks its thumbnail and the third is
    // no object. The loop goes on after a failure, so both are reported in one load.
    EXPECT_FALSE(m_reader.LoadSuggestiveSellFiles("ss/rules.json", "ss/copy.json", "ss/media.json"));
    EXPECT_TRUE(Logged("Error | Failed to load suggestive sell rules (rule #2) from ss/rules.json"));
    EXPECT_TRUE(Logged("Error | Failed to load suggestive sell rules (rule #3) from ss/rules.json"));
    // Failed rules keep their place, even the one that was no object. List files such as pricing
    // are emptied instead, so code using the rules after a failed load meets incomplete ones.
    EXPECT_EQ(t.suggestiveSellRules.size(), 3u);
    EXPECT_EQ(t.suggestiveSellRules[1].RuleID, "r2");

    // Missing members are logged by name; an empty rule list with settings loads.
    t.ClearForCampaignLoad();
    // "Rules" is an object where an array is needed, which counts as missing. Both members are
    // reported in one load.
    Write("ss/rules.json", R"({"Version": "1.0", "Rules": {}})");
    EXPECT_FALSE(m_reader.LoadSuggestiveSellFiles("ss/rules.json", "ss/copy.json", "ss/media.json"));
    EXPECT_TRUE(Logged("Error | Suggestive sell file \"Configuration\" member missing, corrupt, or malformed"));
    EXPECT_TRUE(Logged("Error | Suggestive sell file \"Rules\" member missing, corrupt, or malformed"));
    Write("ss/rules.json", R"({"Version": "1.0", "Configuration": {"RuleDelayTimeSeconds": 2}, "Rules": []})");
    EXPECT_TRUE(m_reader.LoadSuggestiveSellFiles("ss/rules.json", "ss/copy.json", "ss/media.json"));
    // "Configuration" is there but lacks the required delay, so the error is about the settings
    // and not about a missing member.
    Write("ss/rules.json", R"({"Version": "1.0", "Configuration": {}, "Rules": []})");
    EXPECT_FALSE(m_reader.LoadSuggestiveSellFiles("ss/rules.json", "ss/copy.json", "ss/media.json"));
    EXPECT_TRUE(Logged("Error | Failed to load suggestive sell settings from ss/rules.json"));

    // A failing suggestive-sell media file empties the campaign's media too.
    ASSERT_TRUE(m_reader.LoadMediaFile("media.json"));
    // The media item lacks required members. As both media files share one table, emptying it also
    // removes the entry that was loaded from media.json just before.
    Write("ss/media.json", R"({"Version": "1.0", "Media": [{"ID": "s1"}]})");
    Write("ss/rules.json", R"({"Version": "1.0", "Configuration": {"RuleDelayTimeSeconds": 2}, "Rules": []})");
    EXPECT_FALSE(m_reader.LoadSuggestiveSellFiles("ss/rules.json", "ss/copy.json", "ss/media.json"));
    EXPECT_TRUE(t.mediaTable.empty());
}

TEST_F(CampaignReaderTest, ClearForCampaignLoadKeepsThemeCopyAndCatalog)
{
    ASSERT_TRUE(Load());
    CampaignTables& t = m_reader.Tables();
    // The catalog tables are filled by hand, since loading a campaign does not touch them.
    t.productCatalog["1"] = CProductCatalogItem();
    t.itemDescriptions["1"] = CMenuItemDescription();
    t.ClearForCampaignLoad();
    EXPECT_TRUE(t.dayparts.empty() && t.themesTable.empty() && t.playlistsTable.empty() && t.mediaTable.empty());
    EXPECT_TRUE(t.copyTable.empty() && t.pricesTable.empty() && t.actionsTable.empty());
    EXPECT_TRUE(t.suggestiveSellRules.empty() && t.suggestiveSellCopyTable.empty());
    EXPECT_EQ(t.experienceName, "");
    EXPECT_FALSE(t.paymentSettings.MobileEnabled);
    EXPECT_EQ(t.suggestiveSellSettings.RuleDelayTimeSeconds, 0);
    EXPECT_EQ(t.themeCopyTables.size(), 1u);
    EXPECT_EQ(t.productCatalog.size(), 1u);
    EXPECT_EQ(t.itemDescriptions.size(), 1u);
    // The experience name is cleared while the campaign name stays, which is what lets a campaign
    // without a header keep the earlier name.
    EXPECT_EQ(t.campaignName, "Spring");
}

// Reuses the campaign fixture for its folder, reader and log. The catalog does not need a loaded
// campaign.
class ProductCatalogTest : public CampaignReaderTest {
protected:
    // Writes the text byte for byte, so a test can pass bytes that are not valid UTF-8. The
    // deployment ID is handed on only when the caller asks for it.
    bool LoadCatalog(const std::string& text, std::string* deploymentId = nullptr)
    {
        Write("productcatalog.json", text);
        std::string id;
        const bool loaded = m_reader.LoadProductCatalog(MediaFile("productcatalog.json"), id);
        if (deploymentId != nullptr)
            *deploymentId = id;
        return loaded;
    }
    // at() throws for an unknown PLU, which the framework reports as a failed test.
    const CProductCatalogItem& Item(const std::string& plu) const { return m_reader.Tables().productCatalog.at(plu); }
};

TEST_F(ProductCatalogTest, EncodingOfTheTexts)
{
    // "Caf\xE9" is Windows-1252; UTF-8 "é" is C3 A9.
    const std::string items = "\"Items\": [{\"PLU\": \"1\", \"Descriptions\": {\"Long\": [{\"Language\": \"en-US\", "
                              "\"Text\": \"Caf\xE9\"}]}, \"SuggestiveSells\": [{\"Text\": \"\xE9\"}]}]";
    std::string deploymentId = "x";
    // With no encoding named, the text is taken as Windows-1252 and converted, so the one byte E9
    // becomes C3 A9. That applies to suggestive sell texts as well as descriptions.
    ASSERT_TRUE(LoadCatalog("{" + items + "}", &deploymentId));
    EXPECT_EQ(deploymentId, "");
    EXPECT_EQ(Item("1").EnglishLongDescription, "Caf\xC3\xA9");
    EXPECT_EQ(Item("1").SuggestiveSells.at(0).Text, "\xC3\xA9");
    // Once the header names one of these encodings the bytes are passed through unchanged, even
    // for "cp-1252". The input keeps its lone E9 byte, which shows that nothing was converted.
    for (const char* encoding : { "UTF-8", "cp-1252" }) {
        ASSERT_TRUE(LoadCatalog(std::string("{\"Header\": {\"Encoding\": \"") + encoding +
                                    "\", \"DeploymentID\": \"cat-1\"}, " + items + "}",
                                &deploymentId));
        EXPECT_EQ(deploymentId, "cat-1");
        EXPECT_EQ(Item("1").EnglishLongDescription, "Caf\xE9") << encoding;
    }
}

TEST_F(ProductCatalogTest, ItemsImagesDescriptionsAndSuggestions)
{
    // The brackets mark text that went through the tokenizer, so a description stored without it
    // would be noticed.
    m_reader.SetCopyTokenizer([](const std::string& text, std::vector<CCopyToken>& tokens) {
        tokens = { CCopyToken { CopyTokenKind::Text, "[" + text + "]" } };
        return true;
    });
    ASSERT_TRUE(LoadCatalog(R"({"Header": {"Encoding": "UTF-8"}, "Items": [
        {"PLU": "1", "Images": [{"Path": "a.png", "Type": "PNG"}, {"Path": " b.jpg ", "Type": "JPG"}],
         "Descriptions": {"Long": [{"Language": "en-US", "Text": "  Burger "}, {"Language": "fr-CA", "Text": "Hamburger"},
                                   {"Language": "es-MX", "Text": "Hamburguesa"}]},
         "SuggestiveSells": [{"Text": "Fries", "Type": "Side", "DayParts": "Lunch and Dinner"}, {"Text": "Tea", "DayParts": "BLD"},
                             {"Text": "Any", "DayParts": "*"}]},
        {"PLU": "1", "Descriptions": {"Long": [{"Language": "en-US", "Text": "Second"}]}},
        {"PLU": 42}]})"));
    const CProductCatalogItem& item = Item("1");
    // The last image wins, and the blanks around its path are removed.
    EXPECT_EQ(item.ImagePath, "b.jpg");
    EXPECT_EQ(item.ImageType, "JPG");
    EXPECT_EQ(item.EnglishLongDescription, "Burger");
    EXPECT_EQ(item.SpanishLongDescription, "Hamburguesa");
    ASSERT_EQ(item.SuggestiveSells.size(), 3u);
    const CCatalogSuggestiveSell& fries = item.SuggestiveSells[0];
    EXPECT_EQ(fries.Type, "Side");
    // The result fits a search for the letters b, l, a, d and e in either case, not for whole
    // words. "Lunch and Dinner" has an "a" in "and" and an "e" in "Dinner", so Afternoon and
    // Evening are set as well; only "b" is missing.
    EXPECT_TRUE(!fries.Breakfast && fries.Lunch && fries.Afternoon && fries.Dinner && fries.Evening);
    const CCatalogSuggestiveSell& tea = item.SuggestiveSells[1];
    EXPECT_TRUE(tea.Breakfast && tea.Lunch && !tea.Afternoon && tea.Dinner && !tea.Evening);
    const CCatalogSuggestiveSell& any = item.SuggestiveSells[2];
    EXPECT_TRUE(any.Breakfast && any.Lunch && any.Afternoon && any.Dinner && any.Evening);
    // The first item of a PLU stays in the catalog; the descriptions are the second's.
    const CMenuItemDescription& description = m_reader.Tables().itemDescriptions.at("1");
    // The second item's descriptions replace the first's completely, so its Spanish text is gone.
    // The key is "en", the language without its region.
    ASSERT_EQ(description.Languages.size(), 1u);
    EXPECT_EQ(description.Languages.at("en"), (std::vector<CCopyToken> { { CopyTokenKind::Text, "[Second]" } }));
    EXPECT_EQ(m_reader.Tables().productCatalog.count("42"), 1u);
}

TEST_F(ProductCatalogTest, DescriptionTokensKeepLeadingBlanks)
{
    // No tokenizer is set, so the text becomes one Text token. The catalog's own field is trimmed,
    // while the token keeps the two leading blanks.
    ASSERT_TRUE(LoadCatalog(
        R"({"Items": [{"PLU": "1", "Descriptions": {"Long": [{"Language": "en-US", "Text": "  Hot"}]}}]})"));
    EXPECT_EQ(Item("1").EnglishLongDescription, "Hot");
    EXPECT_EQ(m_reader.Tables().itemDescriptions.at("1").Languages.at("en"),
              (std::vector<CCopyToken> { { CopyTokenKind::Text, "  Hot" } }));
}

TEST_F(ProductCatalogTest, FailuresAndKeptDescriptions)
{
    ASSERT_TRUE(
        LoadCatalog(R"({"Items": [{"PLU": "1", "Descriptions": {"Long": [{"Language": "en-US", "Text": "A"}]}}]})"));
    // A new catalog replaces the items of the old one but leaves their descriptions, so
    // itemDescriptions may hold PLUs that the catalog no longer has.
    ASSERT_TRUE(LoadCatalog(R"({"Items": [{"PLU": "2"}]})"));
    EXPECT_EQ(m_reader.Tables().productCatalog.count("1"), 0u);
    EXPECT_EQ(m_reader.Tables().itemDescriptions.count("1"), 1u);
    // The old items are gone after a failed parse too; a caller cannot fall back on the previous
    // catalog.
    EXPECT_FALSE(LoadCatalog("[1]"));
    EXPECT_TRUE(Logged("Error | Error parsing JSON in Menu file"));
    EXPECT_TRUE(m_reader.Tables().productCatalog.empty());
    std::string deploymentId;
    EXPECT_FALSE(m_reader.LoadProductCatalog(MediaFile("none.json"), deploymentId));
    EXPECT_TRUE(Logged("Error | Could not open menu file"));
}

// Parts of another kind than the catalog expects are skipped with a warning; the rest of the catalog loads.
TEST_F(ProductCatalogTest, MalformedPartsAreSkipped)
{
    // The broken parts stand beside good ones at each level. The image with an array as its path
    // comes after "a.png" and must not replace it, and a wrong "DayParts" drops the whole
    // suggestion. Item 2 has three members of the wrong kind and still enters the catalog.
    ASSERT_TRUE(LoadCatalog(R"({"Items": [5, {"PLU": {}}, {"PLU": [1]},
        {"PLU": "1", "Images": ["x", {"Path": "a.png", "Type": "PNG"}, {"Path": []}],
         "Descriptions": {"Long": [7, {"Language": "en-US", "Text": {}}, {"Language": "es-MX", "Text": "Uno"}]},
         "SuggestiveSells": [null, {"Text": "Fries", "DayParts": ["L"]}, {"Text": "Tea", "DayParts": "L"}]},
        {"PLU": "2", "Images": 3, "Descriptions": [], "SuggestiveSells": {}}]})"));
    const CampaignTables& t = m_reader.Tables();
    EXPECT_EQ(t.productCatalog.size(), 2u);
    const CProductCatalogItem& item = Item("1");
    EXPECT_EQ(item.ImagePath, "a.png");
    EXPECT_EQ(item.EnglishLongDescription, "");
    EXPECT_EQ(item.SpanishLongDescription, "Uno");
    ASSERT_EQ(item.SuggestiveSells.size(), 1u);
    EXPECT_EQ(item.SuggestiveSells[0].Text, "Tea");
    // An item without a usable PLU is named by its position, counted from 1. Parts inside an item
    // are reported with its PLU instead.
    EXPECT_TRUE(Logged("Warning | Menu file item #1 is no object, skipped"));
    EXPECT_TRUE(Logged("Warning | Menu file item #2 has a malformed \"PLU\", skipped"));
    EXPECT_TRUE(Logged("Warning | Menu file image of item 1 is no object, skipped"));
    EXPECT_TRUE(Logged("Warning | Menu file description of item 1 has a malformed \"Text\", skipped"));
    EXPECT_TRUE(Logged("Warning | Menu file suggestive sell of item 1 has a malformed \"DayParts\", skipped"));
}

}  // namespace
