// The sample campaign and catalog in the real headless stall, against the store simulator, with their Header
// dates written as a store may write them: with "T", "Z" or an offset, far ahead, or not a time at all. The stall
// runs six hours behind UTC, so a zoned date names another local time than its fields.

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
#include <iostream>
#include <string>
#include <vector>

namespace sample_campaign_dates_program_test {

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

// A parameterized test writes one set of header dates into a private copy of the campaign and the
// catalog, starts the stall on it and judges the outcome purely from the stall's day log. The
// fixture lays out the program, data and configuration in a temporary folder. The test must edit
// the JSON before Start(), then waits for the scheduling lines, then for what was loaded, and only
// then checks what must be absent. The variable below exists for its initializer, which sets the
// environment before main runs a test.
[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

// Now moved by offset seconds, in UTC with "Z".
std::string UtcTimeText(int offset)
{
    const std::time_t when = std::time(nullptr) + offset;
    std::tm fields {};
    gmtime_r(&when, &fields);
    // The text takes 20 characters plus the terminator, as in "2026-01-02T03:04:05Z".
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// Written when the test runs, in the stall's zone.
using Written = std::string (*)();

struct DatesCase {
    const char* name;
    // These are functions, not strings, because the table is built before a fixture exists: text
    // made there would use the host's zone and an earlier clock. Captureless lambdas convert to
    // this pointer type.
    Written campaignActivation;
    Written campaignEnd;
    Written catalogActivation;
    // What the marketing manager logs for the campaign and the catalog.
    std::vector<std::string> scheduled;
    // False expects the evergreen campaign instead, and no load of the sample at all.
    bool samplePlays;
    bool catalogCurrent;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo(const DatesCase& c, std::ostream* out) { *out << c.name; }

std::vector<DatesCase> Cases()
{
    // In the first case, at 12:00 in a Chicago winter (18:00 UTC), the catalog activation is
    // written as 17:00:00Z, which is 11:00 local and already past. Read without its "Z" it would
    // be 17:00 local, five hours ahead, and the catalog would not become active. The last case
    // uses an hour of 25, outside 00 to 23, and a plain word.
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

class SampleCampaignDatesProgramTest : public ::testing::TestWithParam<DatesCase> {
protected:
    // A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(testing_support::BuildFolder() + "/stall/stall"));
        testing_support::LinkStallProgram(m_dir.Str() + "prog");
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
    }

    // What the stall made of the sample's dates, when the test failed: the schedule's lines and what it loaded.
    void TearDown() override
    {
        if (!HasFailure()) {
            return;
        }
        // The temporary folder is a member, so the log still exists at this point.
        for (const testing_support::LogLine& line : testing_support::ParseLog(Log())) {
            for (const char* part : { "Sample", "evergreen", "product catalog", "Unable to read activation time" }) {
                if (line.message.find(part) != std::string::npos) {
                    std::cerr << line.file << ": " << line.message << "\n";
                    // One match is enough: a line holding both "product catalog" and "Sample" is
                    // printed once.
                    break;
                }
            }
        }
    }

    // The log checks compare text built from these paths, so their spelling must match what the
    // stall logs, slashes included.
    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }
    std::string CampaignPath() const { return Marketing() + "Campaigns/Sample/campaign.json"; }
    std::string CatalogPath() const { return Marketing() + "ProductCatalogs/Sample/productcatalog.json"; }

    bool Start()
    {
        // The simulator comes first because its port goes into the setup configuration below.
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

    // The file is read again on every call, so a polling wait sees lines added since the last
    // look.
    std::string Log() const { return ReadDayLog(Root() + "/logs/stall"); }
    int Count(const std::string& message) const { return CountLogMessage(Log(), message); }
    bool WaitFor(const std::string& message)
    {
        // A message logged before the wait began counts too, so waits need not follow the log's
        // order.
        return m_run.WaitUntil([&] { return Count(message) > 0; }, message, std::chrono::seconds(45));
    }

    // The stall started by this test inherits the zone.
    testing_support::ZoneScope m_zone { "America/Chicago" };
    // Members are destroyed in reverse order: the run goes first, then the simulator, then the
    // folder both were given, and the zone last.
    TempDir m_dir;
    std::unique_ptr<StoreSimulator> m_store;
    ProgramRun m_run;
};

TEST_P(SampleCampaignDatesProgramTest, PlaysTheSampleOnlyBetweenTheInstantsItsDatesName)
{
    const DatesCase& c = GetParam();
    EditJson(CampaignPath(), [&](Json::Value& root) {
        root["Header"]["ActivationDate"] = c.campaignActivation();
        root["Header"]["EndDate"] = c.campaignEnd();
    });
    EditJson(CatalogPath(), [&](Json::Value& root) { root["Header"]["ActivationDate"] = c.catalogActivation(); });
    ASSERT_TRUE(Start());

    for (const std::string& line : c.scheduled) {
        ASSERT_TRUE(WaitFor(line)) << LastLines(Log(), 80);
    }
    // What the retail module shows once it booted on the paths the manager gave it.
    const std::string shown = c.samplePlays
                                  ? "Loaded messages file from " + CampaignPath()
                                  : "Loaded evergreen messages file from " + m_dir.Str() +
                                        "prog/LKResources/Experiences/Evergreen_56/Campaigns/03.16 NewEvergreen/"
                                        "campaign.json";
    ASSERT_TRUE(WaitFor(shown)) << LastLines(Log(), 80);
    const std::string catalog =
        c.catalogCurrent ? "Loaded product catalog from " + CatalogPath()
                         : "No product catalog available. POS descriptions will be used and suggestive sell will be "
                           "turned off.";
    ASSERT_TRUE(WaitFor(catalog)) << LastLines(Log(), 80);
    // The waits above make these checks meaningful: with samplePlays false, the evergreen load has
    // already been logged when the sample's count must still be zero.
    EXPECT_EQ(Count("Loaded messages file from " + CampaignPath()) > 0, c.samplePlays);
    EXPECT_EQ(Count("Loaded product catalog from " + CatalogPath()) > 0, c.catalogCurrent);
    // No case has an end date in the past, so expiry would mean the end was misread.
    EXPECT_EQ(Count("Campaign Sample went from CHECK_MEDIA to EXPIRED"), 0);
    // The stall must also exit with code 0 within 30 seconds of SIGTERM.
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0) << LastLines(Log(), 120);
}

// The case name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(HeaderDates, SampleCampaignDatesProgramTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DatesCase>& info) { return info.param.name; });

}  // namespace

}  // namespace sample_campaign_dates_program_test
