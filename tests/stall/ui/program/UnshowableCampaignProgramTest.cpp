// Campaigns from the store that the screen cannot show, in the real stall with its window: a rectangle far beyond
// any screen, or a template that leaves the stall nothing to show. Each is refused when it is checked, the store
// hears of it and the evergreen campaign shows; a stall started again on the same root does the same.

#include "stall/ui/program/RealStallFixture.h"

#include "stall/SampleCampaign.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace unshowable_campaign_program_test {

namespace {

using sample_campaign_test::EditJson;

constexpr const char* kActivated = "Activated experience (5.6)";

struct Case {
    const char* name;
    // A file of the sample's campaign folder and the change made to it.
    const char* file;
    std::function<void(Json::Value&)> change;
    // The warning validation gives for it.
    std::string warning;
    // Started a second time on the same root, as a supervisor would after a crash.
    bool restart = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The programs see noon: lunch is the daypart, its idle screen the first one shown.
Json::Value& LunchIdleControl(Json::Value& root)
{
    return root["Template"]["DayParts"]["Lunch"]["Phases"]["Empty"]["Controls"][0];
}

Json::Value& LunchIdleAsset(Json::Value& root)
{
    for (Json::Value& playlist : root["Playlists"]) {
        if (playlist["ID"] == "LunchIdle") {
            return playlist["Assets"][0];
        }
    }
    static Json::Value none;
    return none;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases {
        { "ControlWiderThanAnyScreen", "Template.json",
          [](Json::Value& root) { LunchIdleControl(root)["Width"] = 100000000; },
          "Control 'IdleShow' has a rectangle no screen can show (Left 0, Bottom 0, Width 100000000, Height 1080)",
          true },
        { "ControlOfTheLargestHeight", "Template.json",
          [](Json::Value& root) { LunchIdleControl(root)["Height"] = 2147483647; },
          "Control 'IdleShow' has a rectangle no screen can show (Left 0, Bottom 0, Width 1920, Height 2147483647)",
          true },
        { "TextOverlayWiderThanAnyScreen", "Playlists.json",
          [](Json::Value& root) { LunchIdleAsset(root)["TextOverlays"][0]["Layout"]["Width"] = 100000000; },
          "Text overlay of copy 'Welcome' has a layout no screen can show (Left 20, Bottom 133, Width 100000000, "
          "Height 20)",
          true },
        { "ButtonOfTheLargestWidth", "Playlists.json",
          [](Json::Value& root) {
              Json::Value button;
              button["ActionID"] = "LearnMoreBurger";
              button["CopyID"] = "LearnMore";
              button["Layout"]["Bottom"] = 12;
              button["Layout"]["Left"] = 200;
              button["Layout"]["Width"] = 2147483647;
              button["Layout"]["Height"] = 30;
              LunchIdleAsset(root)["Button"] = button;
          },
          "Button of action 'LearnMoreBurger' has a layout no screen can show (Left 200, Bottom 12, Width 2147483647, "
          "Height 30)",
          true },
        { "NoDaypart", "Template.json",
          [](Json::Value& root) { root["Template"]["DayParts"] = Json::Value(Json::objectValue); },
          "Template has no daypart: nothing to show at any time of day" },
        { "DaypartsWithoutPhases", "Template.json",
          [](Json::Value& root) {
              for (Json::Value& daypart : root["Template"]["DayParts"]) {
                  daypart["Phases"] = Json::Value(Json::objectValue);
              }
          },
          "Daypart 'Breakfast' has no PreOrder phase, which the 5.6 experience shows" },
    };
    return cases;
}

class UnshowableCampaignProgramTest : public stall_window_test::RealStallFixture,
                                      public ::testing::WithParamInterface<Case> {
protected:
    std::string CampaignPath() const { return Marketing() + "Campaigns/Sample/campaign.json"; }

    std::string WindowTitle() { return m_xdo.WindowTitle(); }

    // The store's report channel names the sample's campaign with a download error.
    bool StoreToldOfTheError()
    {
        return m_run.WaitUntil(
            [&] {
                for (const Json::Value& record : m_store->Events("report")) {
                    for (const Json::Value& campaign : record["message"]["SyncInfo"]["Marketing"]["Campaigns"]) {
                        if (campaign["ID"] == "Sample" && campaign["Status"] == "DL_ERROR") {
                            return true;
                        }
                    }
                }
                return false;
            },
            "the store told of the sample's error", std::chrono::seconds(40));
    }

    std::string Refused() const { return "Campaign validation failed for " + CampaignPath(); }

    // Started with the store: the sample refused and the evergreen campaign's experience then up and drawn, frame
    // after frame, with its idle slideshow. The log may hold an earlier run's lines.
    void StartAndExpectTheEvergreenCampaignShown()
    {
        const int refused = Count(Refused());
        const int warned = Count(GetParam().warning);
        const int activated = Count(kActivated);
        ASSERT_NO_FATAL_FAILURE(StartWithStore(R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1)"));
        ASSERT_TRUE(m_xdo.WaitForWindow());
        ASSERT_TRUE(WaitFor(Refused(), refused + 1)) << LogTail();
        EXPECT_GT(Count(GetParam().warning), warned) << LogTail();
        ASSERT_TRUE(WaitFor(kActivated, activated + 1)) << LogTail();
        EXPECT_TRUE(m_run.WaitUntil(
            [&] { return WindowTitle() == "Stall - Campaign: Evergreen, Experience: 5.6, Daypart: Lunch"; },
            "the evergreen campaign in the title"));
        EXPECT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "SlideshowControl"); },
                                    "the evergreen campaign's slideshow"));
        FramesAfter(10);
        EXPECT_FALSE(m_run.HasEnded()) << LogTail();
    }
};

TEST_P(UnshowableCampaignProgramTest, IsRefusedTheStoreToldAndTheEvergreenCampaignShown)
{
    const Case& c = GetParam();
    EditJson(Sample(c.file), c.change);
    ASSERT_NO_FATAL_FAILURE(StartAndExpectTheEvergreenCampaignShown());
    EXPECT_TRUE(StoreToldOfTheError());
    if (!c.restart) {
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        return;
    }

    // Started again: the manager offers the campaign once more at the next link up, and it is refused again.
    ASSERT_EQ(m_run.Close(SIGTERM), 0);
    m_hook.Reset();
    ASSERT_NO_FATAL_FAILURE(StartAndExpectTheEvergreenCampaignShown());
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Sample, UnshowableCampaignProgramTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

}  // namespace unshowable_campaign_program_test
