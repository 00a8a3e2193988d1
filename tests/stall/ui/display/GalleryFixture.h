#pragma once

// The widget gallery program on the test's X server, one screen at a time, with its test hook and its log.

#include "stall/ui/program/StallWindowFixture.h"

#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gallery_test {

struct Point {
    int x = 0;
    int y = 0;
};

// A widget's place in window pixels.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The messages of the log's lines in order, with the source file for the widgets' Trace lines.
inline std::vector<std::string> Messages(const std::string& log)
{
    std::vector<std::string> messages;
    for (const testing_support::LogLine& line : testing_support::ParseLog(log)) {
        if (line.level == "Trace" && line.file.find("StallCommonButtons.cpp") == 0) {
            messages.push_back("Trace " + line.message);
        } else if (line.message.rfind("Served ", 0) == 0) {
            messages.push_back(line.message);
        }
    }
    return messages;
}

inline int Count(const std::vector<std::string>& messages, const std::string& start)
{
    int count = 0;
    for (const std::string& message : messages) {
        count += message.rfind(start, 0) == 0 ? 1 : 0;
    }
    return count;
}

// The gallery on one screen, 960x540 on the 1920x1080 design, its test hook on a port of the test's own.
class GalleryFixture : public ::testing::Test {
protected:
    void Start(const std::string& screen)
    {
        const int port = testing_support::FreeLoopbackPort();
        setenv("VALKO_UI_TEST_PORT", std::to_string(port).c_str(), 1);
        const std::string config = m_dir.Write("gallery.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                                   R"(", "AbleToChangeComputerSettings": false } })");
        ASSERT_TRUE(m_run.Start(testing_support::BuildFolder() + "/tests/stall/ui/gallery/stall_widget_gallery",
                                { config, screen }, m_dir.Str() + "out.txt"));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] { return testing_support::ReadFile(m_dir.Str() + "out.txt").find("ready") != std::string::npos; },
            "the first frame"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return m_hook.Connect(port); }, "the UI test hook"));
        ASSERT_TRUE(m_xdo.WaitForWindow("StallWnd"));
    }
    void TearDown() override { unsetenv("VALKO_UI_TEST_PORT"); }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::vector<std::string> Log() const { return Messages(testing_support::ReadDayLog(Root() + "/logs/gallery")); }

    // The widget's item as the test hook describes it, with its properties and children.
    Json::Value Node(const std::string& id)
    {
        Json::Value node;
        const Json::Value tree = m_hook.Ask("tree");
        for (const Json::Value& root : tree["roots"]) {
            stall_window_test::AnyItem(root, [&](const Json::Value& item) {
                if (item["id"].asString() != id) {
                    return false;
                }
                node = item;
                return true;
            });
        }
        return node;
    }
    // The widget's place in window pixels.
    WindowRect Place(const std::string& id)
    {
        const Json::Value window = Node(id)["window"];
        const WindowRect place { window[0].asInt(), window[1].asInt(), window[2].asInt(), window[3].asInt() };
        EXPECT_GT(place.width, 0) << id;
        return place;
    }
    Point Centre(const std::string& id)
    {
        const WindowRect place = Place(id);
        return { place.x + place.width / 2, place.y + place.height / 2 };
    }
    bool Tap(const std::string& id)
    {
        const Point at = Centre(id);
        return m_xdo.Click(at.x, at.y);
    }
    // Waits for the event to have been served that many times in all.
    bool WaitForServed(const std::string& event, int count = 1)
    {
        return m_run.WaitUntil([&] { return Count(Log(), "Served " + event + " ") >= count; }, event);
    }

    testing_support::TempDir m_dir;
    testing_support::ProgramRun m_run;
    testing_support::XdoTool m_xdo;
    stall_window_test::HookClient m_hook;
};

}  // namespace gallery_test
