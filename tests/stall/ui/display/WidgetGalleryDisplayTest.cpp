// The StallCommon widgets in the gallery program on the test's X server, tapped with xdotool as a user would.

#include "stall/ui/display/GalleryFixture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <algorithm>
#include <sstream>
#include <vector>

using namespace testing_support;

namespace {

// What the sqlite3 program prints for the statement, as a reader of the report file sees it.
std::string Sqlite(const std::string& database, const std::string& sql)
{
    std::string output;
    FILE* pipe = popen(("sqlite3 '" + database + "' \"" + sql + "\" 2>&1").c_str(), "r");
    if (!pipe) {
        return "<no sqlite3>";
    }
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

using gallery_test::Count;
using gallery_test::Point;

class WidgetGalleryDisplayTest : public gallery_test::GalleryFixture {};

TEST_F(WidgetGalleryDisplayTest, AButtonTapRaisesDownUpAndClickEachAfterItsHandlersTraceWithTheAreasPoint)
{
    Start("Buttons");
    ASSERT_TRUE(Tap("button"));
    ASSERT_TRUE(WaitForServed("button.onClicked"));
    const std::vector<std::string> log = Log();
    // The mouse area's three events are queued by one click: each of the button's events is served after the
    // Trace line of the handler that raised it, and the screen sees them in order.
    const auto at = [&](const std::string& start) {
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind(start, 0) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_GE(at("Trace OnMouseDown"), 0);
    EXPECT_LT(at("Trace OnMouseDown"), at("Served button.onPressedDown"));
    EXPECT_LT(at("Trace OnMouseUp"), at("Served button.onPressedUp"));
    EXPECT_LT(at("Trace OnMouseClick"), at("Served button.onClicked"));
    EXPECT_LT(at("Served button.onPressedDown"), at("Served button.onPressedUp"));
    EXPECT_LT(at("Served button.onPressedUp"), at("Served button.onClicked"));
    // The point is the mouse area's own: the middle of the 360 x 120 button, give or take a window pixel.
    for (const std::string& message : log) {
        float x = 0;
        float y = 0;
        if (std::sscanf(message.c_str(), "Served button.onClicked data (%f, %f)", &x, &y) == 2) {
            EXPECT_NEAR(x, 180, 3);
            EXPECT_NEAR(y, 60, 3);
        }
    }
}

TEST_F(WidgetGalleryDisplayTest, ADisabledButtonOnlyLogsAndAReleaseOutsideGivesNoClick)
{
    Start("Buttons");
    ASSERT_TRUE(Tap("buttonDisabled"));
    const Point button = Centre("button");
    ASSERT_TRUE(m_xdo.ButtonDown(button.x, button.y));
    ASSERT_TRUE(m_xdo.MoveTo(button.x, 500));
    ASSERT_TRUE(m_xdo.ButtonUp());
    ASSERT_TRUE(WaitForServed("button.onPressedUp"));
    // The sign that everything before it ran.
    ASSERT_TRUE(Tap("simple"));
    ASSERT_TRUE(WaitForServed("simple.onClicked"));
    const std::vector<std::string> log = Log();
    EXPECT_EQ(Count(log, "Served buttonDisabled."), 0);
    // The disabled button, the press slid off and the simple button each logged their handlers.
    EXPECT_EQ(Count(log, "Trace OnMouseDown"), 3);
    EXPECT_EQ(Count(log, "Trace OnMouseUp"), 3);
    EXPECT_EQ(Count(log, "Trace OnMouseClick"), 2);
    EXPECT_EQ(Count(log, "Served button.onClicked"), 0);
    EXPECT_EQ(Count(log, "Served simpleDisabled."), 0);
}

TEST_F(WidgetGalleryDisplayTest, TogglesFlipOncePerTapAndTheHandlerReadsTheNewState)
{
    Start("Toggles");
    ASSERT_TRUE(Tap("toggle"));
    ASSERT_TRUE(WaitForServed("toggle.onToggle"));
    ASSERT_TRUE(Tap("toggle"));
    ASSERT_TRUE(WaitForServed("toggle.onToggle", 2));
    ASSERT_TRUE(Tap("simpleToggleOn"));
    ASSERT_TRUE(WaitForServed("simpleToggleOn.onToggle"));
    ASSERT_TRUE(Tap("toggleDisabled"));
    ASSERT_TRUE(Tap("simpleToggle"));
    ASSERT_TRUE(WaitForServed("simpleToggle.onToggle"));
    std::vector<std::string> toggles;
    for (const std::string& message : Log()) {
        if (message.rfind("Served", 0) == 0) {
            toggles.push_back(message);
        }
    }
    EXPECT_EQ(toggles, (std::vector<std::string> { "Served toggle.onToggle data none toggled true",
                                                   "Served toggle.onToggle data none toggled false",
                                                   "Served simpleToggleOn.onToggle data none toggled false",
                                                   "Served simpleToggle.onToggle data none toggled true" }));
}

TEST_F(WidgetGalleryDisplayTest, AHotspotTriggersOnceOnATwoSecondHoldAndNotOnAShortOneOrASlideOff)
{
    Start("TouchAreas");
    const Point hotspot = Centre("hotspot");
    ASSERT_TRUE(m_xdo.ButtonDown(hotspot.x, hotspot.y));
    ASSERT_TRUE(WaitForServed("hotspot.onTriggered"));
    ASSERT_TRUE(m_xdo.ButtonUp());

    ASSERT_TRUE(m_xdo.ButtonDown(hotspot.x, hotspot.y));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(m_xdo.ButtonUp());

    ASSERT_TRUE(m_xdo.ButtonDown(hotspot.x, hotspot.y));
    ASSERT_TRUE(m_xdo.MoveTo(hotspot.x, 520));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(m_xdo.ButtonUp());

    // The sign that the holds above have been served.
    ASSERT_TRUE(Tap("area"));
    ASSERT_TRUE(WaitForServed("area.onPrimaryClick"));
    EXPECT_EQ(Count(Log(), "Served hotspot.onTriggered"), 1);
}

TEST_F(WidgetGalleryDisplayTest, AnObservedTapStoresAClickTraceAndAReleaseOutsideAnUnclickedOne)
{
    Start("TouchAreas");
    ASSERT_TRUE(Tap("area"));
    ASSERT_TRUE(WaitForServed("area.onPrimaryClick"));
    const Point area = Centre("area");
    ASSERT_TRUE(m_xdo.ButtonDown(area.x, area.y));
    ASSERT_TRUE(m_xdo.MoveTo(area.x, 520));
    ASSERT_TRUE(m_xdo.ButtonUp());
    ASSERT_TRUE(WaitForServed("area.onPrimaryUp", 2));
    ASSERT_TRUE(Tap("observedButton"));
    ASSERT_TRUE(WaitForServed("observedButton.onClicked"));

    const std::string database = Root() + "/data/stall/reports/Stall_Report.db";
    // The payloads are stored as compact JSON ending in a line feed.
    const auto column = [&](const char* name) {
        return Sqlite(database, std::string("SELECT replace(") + name +
                                    ", char(10), '') FROM Traces WHERE StreamType = 'Click_v2' ORDER BY rowid;");
    };
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const std::string ends = column("EndPayload");
            return std::count(ends.begin(), ends.end(), '\n') >= 3;
        },
        "three click traces"));
    std::vector<Json::Value> rows;
    std::istringstream starts(column("StartPayload"));
    std::istringstream ends(column("EndPayload"));
    for (std::string start, end; std::getline(starts, start) && std::getline(ends, end);) {
        Json::Value row;
        Json::Value clicked;
        Json::Reader().parse(start, row);
        Json::Reader().parse(end, clicked);
        row["Clicked"] = clicked["Clicked"];
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    // The area lies at (700, 600) of the design, 400 x 300, with every ancestor at the origin.
    EXPECT_EQ(rows[0]["ElementName"].asString(), "GalleryArea");
    EXPECT_EQ(rows[0]["ControlID"].asString(), "area-1");
    EXPECT_NEAR(rows[0]["ElementX"].asDouble(), 200, 3);
    EXPECT_NEAR(rows[0]["ElementY"].asDouble(), 150, 3);
    EXPECT_NEAR(rows[0]["ScreenX"].asDouble(), 900, 3);
    EXPECT_NEAR(rows[0]["ScreenY"].asDouble(), 750, 3);
    EXPECT_TRUE(rows[0]["Clicked"].asBool());
    EXPECT_EQ(rows[1]["ElementName"].asString(), "GalleryArea");
    EXPECT_FALSE(rows[1]["Clicked"].asBool());
    EXPECT_EQ(rows[2]["ElementName"].asString(), "GalleryButton");
    EXPECT_EQ(rows[2]["ControlID"].asString(), "button-1");
    EXPECT_TRUE(rows[2]["Clicked"].asBool());
}

}  // namespace
