// The sample campaign in the real headless stall, against the store simulator: the boot on the sample and
// its catalog, the publication to the UI and its acknowledgement, a campaign that becomes active while the
// stall runs, a daypart that starts a few seconds later, and a table of one-change breakages of the sample
// that each end on the evergreen campaign beside the program after the marketing manager was told; and the sample
// with its Header dates in the forms a store may write them.

#include "SampleCampaign.h"
#include "StoreSimulator.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/ZoneScope.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace sample_campaign_program_test {

namespace {

namespace fs = std::filesystem;

using sample_campaign_test::EditJson;
using sample_campaign_test::LocalTimeText;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::LastLines;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

class SampleCampaignProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string build = testing_support::BuildFolder();
        ASSERT_TRUE(fs::exists(build + "/stall/stall"));
        testing_support::LinkStallProgram(m_dir.Str() + "prog");
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }
    std::string SampleFile(const std::string& name) const { return Marketing() + "Campaigns/Sample/" + name; }
    std::string CampaignPath(const std::string& name) const
    {
        return Marketing() + "Campaigns/" + name + "/campaign.json";
    }
    std::string CatalogPath() const { return Marketing() + "ProductCatalogs/Sample/productcatalog.json"; }
    std::string EvergreenPath() const
    {
        return m_dir.Str() + "prog/LKResources/Experiences/Evergreen_56/Campaigns/03.16 NewEvergreen/campaign.json";
    }

    bool Start()
    {
        m_store = std::make_unique<StoreSimulator>(m_dir.Str());
        if (m_store->Port() <= 0) {
            return false;
        }
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(m_store->Port()) + " } }");
        return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt");
    }

    std::string Log() const { return ReadDayLog(Root() + "/logs/stall"); }
    int Count(const std::string& message) const { return CountLogMessage(Log(), message); }
    // Lines that contain the text anywhere in their message.
    int CountContaining(const std::string& text) const
    {
        int count = 0;
        for (const testing_support::LogLine& line : testing_support::ParseLog(Log())) {
            count += line.message.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    bool WaitFor(const std::string& message, int times = 1)
    {
        return m_run.WaitUntil([&] { return Count(message) >= times; }, message, std::chrono::seconds(45));
    }
    // A publication to the UI ("/marketing/data") logged after the first line with the message.
    bool WaitForPublicationAfter(const std::string& message)
    {
        return m_run.WaitUntil(
            [&] {
                bool seen = false;
                for (const testing_support::LogLine& line : testing_support::ParseLog(Log())) {
                    if (seen && line.message.find("\"POST\", \"/marketing/data\"") != std::string::npos) {
                        return true;
                    }
                    seen = seen || (line.file == kDriverFile && line.message == message);
                }
                return false;
            },
            "a publication after " + message, std::chrono::seconds(45));
    }
    // Where the marketing driver first logged the message among the log's lines; -1 when it did not.
    int DriverIndex(const std::string& message) const
    {
        const std::vector<testing_support::LogLine> lines = testing_support::ParseLog(Log());
        for (size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].file == kDriverFile && lines[index].message == message) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
    // For texts that other components log too ("Boot complete").
    bool WaitForDriver(const std::string& message)
    {
        return m_run.WaitUntil([&] { return DriverIndex(message) >= 0; }, message, std::chrono::seconds(45));
    }

    static constexpr const char* kDriverFile = "RetailMktgDriver.cpp";

    TempDir m_dir;
    std::unique_ptr<StoreSimulator> m_store;
    ProgramRun m_run;
};

TEST_F(SampleCampaignProgramTest, BootsOnTheSampleThenTakesACampaignActivatedMidRunAndItsNextDaypart)
{
    // A second campaign, "Later", becomes active half a minute after the start (well after the boot, even
    // under a sanitizer on a busy machine); its own template starts lunch a few seconds after that. Its
    // other files are the sample's.
    constexpr int kActivation = 30;
    constexpr int kLunch = 37;
    const std::string later = Marketing() + "Campaigns/Later/";
    fs::create_directories(later);
    fs::copy_file(SampleFile("Template.json"), later + "Template.json");
    EditJson(later + "Template.json", [&](Json::Value& root) {
        root["Template"]["DayParts"]["Breakfast"]["StartTime"] = LocalTimeText(-3600, "%H:%M:%S");
        root["Template"]["DayParts"]["Lunch"]["StartTime"] = LocalTimeText(kLunch, "%H:%M:%S");
    });
    fs::copy_file(SampleFile("campaign.json"), later + "campaign.json");
    EditJson(later + "campaign.json", [&](Json::Value& root) {
        root["Header"]["Name"] = "Later";
        root["Header"]["DeploymentID"] = "later-campaign-1";
        root["Header"]["ActivationDate"] = LocalTimeText(kActivation, "%Y-%m-%d %H:%M:%S.000");
        root["Campaign"]["Files"]["Template"] = "Campaigns/Later/Template.json";
    });
    ASSERT_TRUE(Start());

    // The boot lines, in order, on the sample and its catalog; the first activation publishes.
    ASSERT_TRUE(WaitForDriver("Boot complete"));
    const int booting = DriverIndex("Booting...Waiting for marketing path");
    const int messages = DriverIndex("Loaded messages file from " + CampaignPath("Sample"));
    const int catalog = DriverIndex("Loaded product catalog from " + CatalogPath());
    ASSERT_GE(booting, 0);
    EXPECT_LT(booting, messages);
    EXPECT_LT(messages, catalog);
    EXPECT_LT(catalog, DriverIndex("Boot complete"));
    EXPECT_EQ(Count("Campaign validation failed for " + CampaignPath("Sample")), 0);
    ASSERT_TRUE(WaitForPublicationAfter("Boot complete"));
    EXPECT_EQ(Count("Loaded messages file from " + CampaignPath("Later")), 0) << "the boot was slower than the test";

    // The manager proposes "Later" when it becomes active: loaded, published, acknowledged by the UI and
    // passed on to the manager, which then collects unused media.
    ASSERT_TRUE(WaitFor("Loaded messages file from " + CampaignPath("Later")));
    ASSERT_TRUE(WaitForPublicationAfter("Loaded messages file from " + CampaignPath("Later")));
    ASSERT_TRUE(WaitFor("WaitForUIUpdate -> Idle on ui marketing updated"));
    ASSERT_TRUE(WaitFor("Successfully read media list from Later... continuing garbage collection."));
    EXPECT_EQ(Count("Campaign validation failed for " + CampaignPath("Later")), 0);

    // Lunch starts: the change is published once more.
    ASSERT_TRUE(WaitFor("Processing daypart change in Idle"));
    ASSERT_TRUE(WaitForPublicationAfter("Processing daypart change in Idle"));
    EXPECT_EQ(Count("Ready to change daypart as soon as visit state is valid"), 1);
    // Nothing fell back to the evergreen campaign, and every medium the campaigns list is still there.
    EXPECT_EQ(CountContaining("Loaded evergreen messages file from"), 0);
    EXPECT_TRUE(fs::exists(Marketing() + "media/sample/lunch-promo.mp4"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// One change to the sample, and the messages the stall logs for it before it falls back.
struct Variant {
    const char* name;
    // A file of the sample's campaign folder and the change made to it.
    const char* file;
    std::function<void(Json::Value&)> change;
    // Besides "Failed to load campaign file %s" (or "Campaign validation failed for %s" when validation
    // rejects the campaign).
    std::vector<std::string> messages;
    bool validation = false;
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

Json::Value& FirstAsset(Json::Value& root) { return root["Playlists"][0]["Assets"][0]; }

const std::vector<Variant>& Variants()
{
    static const std::vector<Variant> variants {
        { "CampaignVersionTooOld",
          "campaign.json",
          [](Json::Value& root) { root["Campaign"]["Version"] = "5.5"; },
          { "Campaign version 5.5 is no longer supported, failing" } },
        { "CopyVersionUnknown",
          "Copy.json",
          [](Json::Value& root) { root["Version"] = "1.1"; },
          { "Copy file is unrecognized version", "Failed to load copy file Campaigns/Sample/Copy.json" } },
        { "NoPricingMember",
          "campaign.json",
          [](Json::Value& root) { root["Campaign"]["Files"].removeMember("Pricing"); },
          { "Pricing file not present in campaign, load failed" } },
        { "NoSuggestiveSellMediaMember",
          "campaign.json",
          [](Json::Value& root) { root["Campaign"]["Files"].removeMember("SuggestiveSellMedia"); },
          { "Suggestive sell files not present in campaign, load failed" } },
        { "DurationAsText",
          "Playlists.json",
          [](Json::Value& root) { FirstAsset(root)["Duration"] = "8000"; },
          { "Error while loading Asset Duration - missing or invalid member/type",
            "Failed to load playlists file Campaigns/Sample/Playlists.json" } },
        { "NumberAsTextOverlay",
          "Playlists.json",
          [](Json::Value& root) { FirstAsset(root)["TextOverlays"][0] = 7; },
          { "Error while loading Asset TextOverlays - missing or invalid member/type",
            "Failed to load playlists file Campaigns/Sample/Playlists.json" } },
        { "NamedFileMissing",
          "campaign.json",
          [](Json::Value& root) { root["Campaign"]["Files"]["Actions"] = "Campaigns/Sample/Nowhere.json"; },
          { "Failed to parse actions file Campaigns/Sample/Nowhere.json",
            "Failed to load actions file Campaigns/Sample/Nowhere.json" } },
        { "NamedFileOutsideTheMediaFolder",
          "campaign.json",
          [](Json::Value& root) { root["Campaign"]["Files"]["Copy"] = "../../../conf/stall/setup-config.json"; },
          { "Marketing file name ../../../conf/stall/setup-config.json leaves the media folder, refused",
            "Failed to load copy file ../../../conf/stall/setup-config.json" } },
        { "BrokenPlaylistReference",
          "Template.json",
          [](Json::Value& root) {
              root["Template"]["DayParts"]["Breakfast"]["Phases"]["Empty"]["Controls"][0]["PlaylistID"] = "Nowhere";
          },
          { "Broken playlist reference to 'Nowhere' from control 'IdleShow'" },
          true },
        { "BrokenActionReference",
          "Playlists.json",
          [](Json::Value& root) { FirstAsset(root)["Button"]["ActionID"] = "Nowhere"; },
          { "Broken action reference to 'Nowhere'" },
          true },
        { "MediaFileMissing",
          "Media.json",
          [](Json::Value& root) { root["Media"][1]["RelativeFileName"] = "media/sample/nowhere.png"; },
          { "Missing main media file 'media/sample/nowhere.png' referenced from media item 'BreakfastHero'" },
          true },
    };
    return variants;
}

class SampleVariantProgramTest : public SampleCampaignProgramTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(SampleVariantProgramTest, LogsTheBreakageTellsTheManagerAndFallsBackToTheEvergreenCampaign)
{
    const Variant& variant = GetParam();
    EditJson(SampleFile(variant.file), variant.change);
    ASSERT_TRUE(Start());

    const std::string rejected =
        (variant.validation ? "Campaign validation failed for " : "Failed to load campaign file ") +
        CampaignPath("Sample");
    ASSERT_TRUE(WaitFor(rejected));
    for (const std::string& message : variant.messages) {
        EXPECT_GT(Count(message), 0) << message;
    }
    ASSERT_TRUE(WaitFor("Loaded evergreen messages file from " + EvergreenPath()));
    // The catalog still loads beside the evergreen campaign, and the boot ends.
    ASSERT_TRUE(WaitForDriver("Boot complete"));
    EXPECT_GT(Count("Loaded product catalog from " + CatalogPath()), 0);
    // The manager took the path error: it drops the sample and proposes new marketing, which is asked for
    // and now names no campaign; the driver stays on the evergreen campaign.
    ASSERT_TRUE(WaitFor("Received new marketing paths (Campaign: , Menu: " + CatalogPath() + ", Media: )"));
    ASSERT_TRUE(WaitFor("Loaded evergreen messages file from " + EvergreenPath(), 2));
    // The manager tries an errored campaign once more when the store link comes up, and no more.
    EXPECT_LE(Count(rejected), 2);
    EXPECT_EQ(Count("No messages file could be loaded (including evergreen.)"), 0);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0) << LastLines(Log(), 120);
}

INSTANTIATE_TEST_SUITE_P(OneChange, SampleVariantProgramTest, ::testing::ValuesIn(Variants()),
                         [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// The sample's Header dates written as a store may write them: with "T", "Z" or an offset, far ahead, or not a
// time at all. The stall runs six hours behind UTC, so a zoned date names another local time than its fields.
// Now moved by offset seconds, in UTC with "Z".
std::string UtcTimeText(int offset)
{
    const std::time_t when = std::time(nullptr) + offset;
    std::tm fields {};
    gmtime_r(&when, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// Written when the test runs, in the stall's zone.
using Written = std::string (*)();

struct DatesCase {
    const char* name;
    Written campaignActivation;
    Written campaignEnd;
    Written catalogActivation;
    // What the marketing manager logs for the campaign and the catalog.
    std::vector<std::string> scheduled;
    bool samplePlays;
    bool catalogCurrent;
};

void PrintTo(const DatesCase& c, std::ostream* out) { *out << c.name; }

std::vector<DatesCase> Cases()
{
    return {
        { "BetweenItsDates",
          [] { return LocalTimeText(-3600, "%Y-%m-%dT%H:%M:%S.000"); },
          [] { return UtcTimeText(3600); },
          [] { return UtcTimeText(-3600); },
          { "Campaign Sample went from CHECK_MEDIA to ACTIVE",
            "Catalog Sample went from CHECK_MEDIA_ACTIVE to ACTIVE" },
          true,
          true },
        { "YearsAhead",
          [] { return std::string("2999-01-01T00:00:00"); },
          [] { return std::string("2999-12-31T00:00:00.000"); },
          [] { return std::string("2999-01-01T00:00:00+02:00"); },
          { "Campaign Sample went from CHECK_MEDIA to READY",
            "Catalog Sample went from CHECK_MEDIA_INACTIVE to READY" },
          false,
          false },
        { "DoesNotRead",
          [] { return std::string("2026-12-18T25:00:00"); },
          [] { return UtcTimeText(3600); },
          [] { return std::string("tonight"); },
          { "Did not schedule campaign Sample because some needed elements could not be parsed.",
            "Did not schedule product catalog Sample because some needed elements could not be parsed." },
          false,
          false },
    };
}

class SampleCampaignDatesProgramTest : public SampleCampaignProgramTest,
                                       public ::testing::WithParamInterface<DatesCase> {
protected:
    // What the stall made of the sample's dates, when the test failed: the schedule's lines and what it loaded.
    void TearDown() override
    {
        if (!HasFailure()) {
            return;
        }
        for (const testing_support::LogLine& line : testing_support::ParseLog(Log())) {
            for (const char* part : { "Sample", "evergreen", "product catalog", "Unable to read activation time" }) {
                if (line.message.find(part) != std::string::npos) {
                    std::cerr << line.file << ": " << line.message << "\n";
                    break;
                }
            }
        }
    }

    // The stall started by this test inherits the zone.
    testing_support::ZoneScope m_zone { "America/Chicago" };
};

TEST_P(SampleCampaignDatesProgramTest, PlaysTheSampleOnlyBetweenTheInstantsItsDatesName)
{
    const DatesCase& c = GetParam();
    EditJson(CampaignPath("Sample"), [&](Json::Value& root) {
        root["Header"]["ActivationDate"] = c.campaignActivation();
        root["Header"]["EndDate"] = c.campaignEnd();
    });
    EditJson(CatalogPath(), [&](Json::Value& root) { root["Header"]["ActivationDate"] = c.catalogActivation(); });
    ASSERT_TRUE(Start());

    for (const std::string& line : c.scheduled) {
        ASSERT_TRUE(WaitFor(line)) << LastLines(Log(), 80);
    }
    // What the retail module shows once it booted on the paths the manager gave it.
    const std::string shown = c.samplePlays ? "Loaded messages file from " + CampaignPath("Sample")
                                            : "Loaded evergreen messages file from " + EvergreenPath();
    ASSERT_TRUE(WaitFor(shown)) << LastLines(Log(), 80);
    const std::string catalog =
        c.catalogCurrent ? "Loaded product catalog from " + CatalogPath()
                         : "No product catalog available. POS descriptions will be used and suggestive sell will be "
                           "turned off.";
    ASSERT_TRUE(WaitFor(catalog)) << LastLines(Log(), 80);
    EXPECT_EQ(Count("Loaded messages file from " + CampaignPath("Sample")) > 0, c.samplePlays);
    EXPECT_EQ(Count("Loaded product catalog from " + CatalogPath()) > 0, c.catalogCurrent);
    EXPECT_EQ(Count("Campaign Sample went from CHECK_MEDIA to EXPIRED"), 0);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0) << LastLines(Log(), 120);
}

INSTANTIATE_TEST_SUITE_P(HeaderDates, SampleCampaignDatesProgramTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DatesCase>& info) { return info.param.name; });

}  // namespace

}  // namespace sample_campaign_program_test
