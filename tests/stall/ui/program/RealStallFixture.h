#pragma once

// The real stall with its window, the sample campaign and the store simulator, as the experiences' window tests
// drive it: its log tells the states, the test hook's tree what the screens hold.

#include "stall/SampleCampaign.h"
#include "stall/StoreSimulator.h"
#include "stall/modules/RetailProgramFixture.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "stall/ui/program/WindowScreenshot.h"
#include "support/XdoTool.h"

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stall_window_test {

class RealStallFixture : public StallWindowFixture {
protected:
    void SetUp() override
    {
        StallWindowFixture::SetUp();
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        StallWindowFixture::TearDown();
    }

    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }
    std::string Sample(const std::string& name) const { return Marketing() + "Campaigns/Sample/" + name; }
    // Settings of the campaign's payment file over the sample's: the experience's times a walk can wait out.
    void SetPaymentSettings(const std::vector<std::pair<std::string, int>>& settings)
    {
        sample_campaign_test::EditJson(Sample("Payment.json"), [&](Json::Value& root) {
            for (const auto& [name, value] : settings) {
                root["Settings"][name] = value;
            }
        });
    }

    // Every slide stands for a minute and no suggestion slides in: the menus hold still for screenshots.
    void HoldMenusStill()
    {
        sample_campaign_test::EditJson(Sample("SuggestiveSellRules.json"),
                                       [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
        sample_campaign_test::EditJson(Sample("Playlists.json"), [](Json::Value& root) {
            for (Json::Value& playlist : root["Playlists"]) {
                for (Json::Value& asset : playlist["Assets"]) {
                    asset["Duration"] = 60000;
                }
            }
        });
    }

    // The stall online with a store simulator that answers its ticket cache request.
    void StartWithStore(const std::string& appSettings)
    {
        m_store = std::make_unique<store_sim_test::StoreSimulator>(m_dir.Str());
        ASSERT_GT(m_store->Port(), 0);
        ASSERT_TRUE(Start(appSettings, m_store->Port()));
        ASSERT_TRUE(retail_program_test::RetailProgramTest::AnswerTicketCache(m_run, *m_store));
    }

    std::vector<testing_support::LogLine> Lines() const { return testing_support::ParseLog(ReadLog()); }
    // The lines of the message (or holding it, where the fixture counts so).
    int Count(const std::string& message) const
    {
        const std::vector<testing_support::LogLine> lines = Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const testing_support::LogLine& line) {
            return m_countContaining ? line.message.find(message) != std::string::npos : line.message == message;
        }));
    }
    bool WaitFor(const std::string& message, int times = 1)
    {
        return m_run.WaitUntil([&] { return Count(message) >= times; }, message, m_logWait);
    }
    // Once true, every line the stall logged before the call is in its log file.
    bool CatchUpWithLog() { return WaitFor(m_store->SendLogMark()); }

    // The experience's state changes, as its Debug lines give them.
    std::vector<std::string> Transitions() const
    {
        std::vector<std::string> moves;
        for (const testing_support::LogLine& line : Lines()) {
            if (line.message.rfind("Transitioning experience states from ", 0) == 0) {
                moves.push_back(line.message.substr(37));
            }
        }
        return moves;
    }
    std::string State() const
    {
        const std::vector<std::string> moves = Transitions();
        return moves.empty() ? std::string() : moves.back().substr(moves.back().rfind(' ') + 1);
    }
    bool WaitForState(const std::string& state)
    {
        const bool reached = m_run.WaitUntil([&] { return State() == state; }, "the state " + state, m_logWait);
        if (!reached) {
            ADD_FAILURE() << "the stall's log ends:\n" << LogTail();
        }
        return reached;
    }

    // The item of the id below the first item of the parent id.
    Json::Value Item(const std::string& parentId, const std::string& id)
    {
        return ItemIn(m_hook.Ask("tree"), parentId, id);
    }
    // The item's rectangle in the window's client area (x, y, width, height); empty when there is none.
    std::vector<float> WindowRect(const std::string& parentId, const std::string& id)
    {
        return Floats(Item(parentId, id)["window"]);
    }

    static float Number(const Json::Value& item, const std::string& property)
    {
        const std::string text = item["properties"][property].asString();
        return text.empty() ? NAN : std::stof(text);
    }
    // The property of the item reads the value (an animation has reached its end).
    bool WaitForProperty(const std::string& parentId, const std::string& id, const std::string& property, float value)
    {
        return m_run.WaitUntil([&] { return std::abs(Number(Item(parentId, id), property) - value) < 0.01f; },
                               id + "." + property, std::chrono::seconds(20));
    }
    // The properties read the value in two looks some frames apart: the animation has ended there.
    bool WaitForSettled(const std::string& parentId, const std::string& id, const std::vector<std::string>& properties,
                        float value)
    {
        const auto at = [&] {
            const Json::Value item = Item(parentId, id);
            return std::all_of(properties.begin(), properties.end(), [&](const std::string& property) {
                return std::abs(Number(item, property) - value) < 0.001f;
            });
        };
        return m_run.WaitUntil(
            [&] {
                if (!at()) {
                    return false;
                }
                FramesAfter(3);
                return at();
            },
            id + " settled", std::chrono::seconds(20));
    }

    bool WaitForText(const std::string& text)
    {
        return m_run.WaitUntil([&] { return TreeHasText(m_hook.Ask("tree"), text); }, text, std::chrono::seconds(30));
    }
    // The text item of the parent reads the text within a generous while.
    bool WaitForItemText(const std::string& parentId, const std::string& id, const std::string& text)
    {
        std::string last;
        const bool shown = m_run.WaitUntil(
            [&] {
                last = Item(parentId, id)["properties"]["text"].asString();
                return last == text;
            },
            parentId + "." + id, std::chrono::seconds(20));
        if (!shown) {
            ADD_FAILURE() << parentId << "." << id << " reads \"" << last << "\", not \"" << text << "\"";
        }
        return shown;
    }

    // Clicks the middle of the item, as the window places it; false when the tree has no such item.
    bool ClickOn(const std::string& parentId, const std::string& id)
    {
        const std::vector<float> rect = WindowRect(parentId, id);
        return rect.size() == 4u && ClickMiddle(rect);
    }
    // The same, a missing item a failure of the test.
    bool Touch(const std::string& parentId, const std::string& id)
    {
        const std::vector<float> rect = WindowRect(parentId, id);
        if (rect.size() != 4u) {
            ADD_FAILURE() << "no " << id << " on the screen";
            return false;
        }
        return ClickMiddle(rect);
    }
    bool ClickMiddle(const std::vector<float>& rect)
    {
        return m_xdo.Click(static_cast<int>(rect[0] + rect[2] / 2), static_cast<int>(rect[1] + rect[3] / 2));
    }

    ::testing::AssertionResult Shows(const std::string& reference) { return ShowsArea(reference, 0, 0, 0, 0); }
    // Only a band of the window (a width of 0 is the whole window).
    ::testing::AssertionResult ShowsArea(const std::string& reference, int left, int top, int width, int height)
    {
        FramesAfter(3);
        return WindowMatchesReference(reference, left, top, width, height);
    }

    // Set by a fixture's constructor: log lines that hold the message count as well, and the wait for them.
    bool m_countContaining = false;
    std::chrono::seconds m_logWait { 40 };
    std::unique_ptr<store_sim_test::StoreSimulator> m_store;
    testing_support::XdoTool m_xdo;
};

}  // namespace stall_window_test
