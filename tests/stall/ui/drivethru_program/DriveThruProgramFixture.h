#pragma once

// The real stall as a drive-thru stall runs it: portrait on a portrait screen (or landscape on a landscape one, when
// the fixture says so), in kiosk mode, with the sample campaign and the store simulator; what it shows is read
// through the test hook's tree, screenshots, its log and its report database.

#include "stall/ui/program/RealStallFixture.h"

#include "support/OutsideConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace drivethru_program_test {

using retail_program_test::RetailProgramTest;
using sample_campaign_test::EditJson;
using stall_window_test::AnyItem;
using stall_window_test::FindItem;
using stall_window_test::Floats;
using stall_window_test::ItemIn;
using stall_window_test::TreeHasId;
using stall_window_test::TreeHasText;
using store_sim_test::StoreSimulator;
using testing_support::LogLine;

constexpr const char* kActivated = "Activated experience (DriveThru)";
constexpr const char* kLandscapeTemplate = "DriveThruTemplate-Landscape.json";
constexpr const char* kStatePacket = "Received pkt from ui mgr for: POST /state";

// A ticket of the store as the retail channel carries it; `entries` is the EntryList of its one sub-ticket.
inline std::string TicketUpdate(const std::string& id, const std::string& state, const std::string& due,
                                const std::string& total, const std::string& tax = "0.52",
                                const std::string& entries = "")
{
    std::string ticket = R"({"Id":")" + id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":")" +
                         total + R"(","Tax":")" + tax + R"(")";
    if (!entries.empty()) {
        ticket += R"(,"SubTicketList":[{"Id":"0","Total":")" + total + R"(","Tax":")" + tax + R"(","EntryList":[)" +
                  entries + "]}]";
    }
    ticket += "}";
    return R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
           R"("Payload Retail":{"Ticket":)" +
           ticket + "}}";
}

// One entry of a ticket's EntryList.
inline std::string Entry(const std::string& id, const std::string& name, const std::string& price)
{
    return R"({"Id":")" + id + R"(","MktgDescription":")" + name + R"(","Quantity":1,"Price":")" + price + R"("})";
}

class DriveThruProgramFixture : public stall_window_test::RealStallFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealStallFixture::SetUp());
        // A portrait stall's display is a landscape one turned on its side, a landscape stall's stands as it is: the
        // window then takes the screen as it stands.
        const std::string machine =
            m_dir.Write("machine.json", std::string(R"({ "adapters": [ { "name": "eth0", "wireless": false,
                                "mac": "02:00:00:00:00:01", "operState": "up" } ],
                                "display": { "output": "screen", "rotation": ")") +
                                            (m_landscape ? "normal" : "left") + R"(" } })");
        if (const char* previous = std::getenv("VALKO_FAKE_MACHINE")) {
            m_previousMachine = previous;
        }
        setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
        if (m_landscape) {
            // The sample's screens drawn for a landscape stall, as a store ships them to one.
            EditJson(Sample("campaign.json"), [](Json::Value& root) {
                root["Campaign"]["Files"]["DriveThruTemplate"] = "Campaigns/Sample/" + std::string(kLandscapeTemplate);
            });
        }
        // The animation before the total is short; the total stands long enough to be looked at.
        SetPaymentSettings({ { "DriveThruPreOverlayTimeSeconds", 1 }, { "DriveThruTotalTimeoutSeconds", 10 } });
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        if (HasFailure()) {
            // What the stall said of its trouble and where its experience went.
            for (const LogLine& line : Lines()) {
                if (line.level == "Error" || line.level == "Warning" ||
                    line.message.rfind("Transitioning experience states", 0) == 0) {
                    std::printf("stall log: %s | %s\n", line.level.c_str(), line.message.c_str());
                }
            }
        }
        if (m_previousMachine) {
            setenv("VALKO_FAKE_MACHINE", m_previousMachine->c_str(), 1);
        } else {
            unsetenv("VALKO_FAKE_MACHINE");
        }
        RealStallFixture::TearDown();
    }

    void ListMedia(const std::vector<std::string>& files)
    {
        sample_campaign_test::ListCampaignMedia(Sample("campaign.json"), files);
    }

    // The daypart of that name is the current one: it begins an hour before the noon the programs see (the
    // window fixture's time of day), the others six hours after.
    void PinDaypart(const std::string& name)
    {
        EditJson(Sample(m_landscape ? kLandscapeTemplate : "DriveThruTemplate.json"), [&](Json::Value& root) {
            Json::Value& dayparts = root["Template"]["DayParts"];
            for (const std::string& daypart : dayparts.getMemberNames()) {
                dayparts[daypart]["StartTime"] = daypart == name ? "11:00:00" : "18:00:00";
            }
        });
    }

    // Every asset of the playlist lasts that long.
    void SetDurations(const std::string& playlistId, int milliseconds)
    {
        EditJson(Sample("Playlists.json"), [&](Json::Value& root) {
            for (Json::Value& playlist : root["Playlists"]) {
                if (playlist["ID"] == playlistId) {
                    for (Json::Value& asset : playlist["Assets"]) {
                        asset["Duration"] = milliseconds;
                    }
                }
            }
        });
    }

    // A drive-thru stall, portrait (unless the fixture stands landscape) and in kiosk mode, online with the store,
    // its experience started.
    // `groups` are more configuration groups (", "Name": { ... }").
    void StartOnline(const std::string& groups = "")
    {
        ASSERT_NO_FATAL_FAILURE(StartWithStore(
            std::string(R"(, "KioskMode": true, "StallType": "DriveThru", "StallOrientation": )") +
            (m_landscape ? "0" : "1") + R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 })" + groups));
        ASSERT_TRUE(WaitFor("Connection recovered"));
        ASSERT_TRUE(WaitFor(kActivated));
    }

    // The slot's action button stands still in its place. Its entry is opaque at 60 % and bounces on until its
    // end: a look taken at full opacity alone may catch the button up to 15 units off its place.
    bool WaitForButtonAtRest(const std::string& slot)
    {
        return m_run.WaitUntil(
            [&] {
                return std::abs(Number(Item(slot, "buttonLayer"), "opacity") - 1) < 0.01f &&
                       !AnimationRunning(slot + "_ButtonEnter");
            },
            slot + "'s button at rest", std::chrono::seconds(20));
    }

    // The picture the asset item shows: the leaf of its image's source, or "" while it shows none.
    static std::string Picture(const Json::Value& asset)
    {
        std::string source;
        AnyItem(asset, [&](const Json::Value& item) {
            if (item["id"].asString() != "BackgroundImage") {
                return false;
            }
            source = item["properties"]["image-src"].asString();
            return true;
        });
        return source.substr(source.rfind('/') + 1);
    }

    // Rows of the report database, waited for until there are `count`.
    std::vector<std::string> Rows(const std::string& sql, size_t count)
    {
        const std::string database = Root() + "/data/stall/reports/Stall_Report.db";
        std::vector<std::string> rows;
        m_run.WaitUntil(
            [&] {
                rows = std::filesystem::exists(database) ? testing_support::OutsideConnection(database, true).Rows(sql)
                                                         : std::vector<std::string>();
                return rows.size() >= count;
            },
            "stored rows", std::chrono::seconds(40));
        return rows;
    }

    // The screen control's item lies whole within the window.
    ::testing::AssertionResult InsideWindow(const std::string& id)
    {
        const Json::Value tree = m_hook.Ask("tree");
        const std::vector<float> window = Floats(tree["roots"][0u]["window"]);
        const std::vector<float> rect = Floats(ItemIn(tree, "base", id)["window"]);
        if (window.size() != 4 || rect.size() != 4) {
            return ::testing::AssertionFailure() << "no " << id << " in the tree";
        }
        if (rect[0] < window[0] || rect[1] < window[1] || rect[0] + rect[2] > window[0] + window[2] + 0.5f ||
            rect[1] + rect[3] > window[1] + window[3] + 0.5f) {
            return ::testing::AssertionFailure()
                   << id << " at (" << rect[0] << ", " << rect[1] << ", " << rect[2] << ", " << rect[3]
                   << ") leaves the window of " << window[2] << " x " << window[3];
        }
        return ::testing::AssertionSuccess();
    }

    // The tray's text of that id reads the text within a generous while.
    bool TrayReads(const std::string& id, const std::string& text) { return WaitForItemText("TrayControl", id, text); }

    // An order as a customer sees it, then its largest total: the empty list's message, then a name longer than its
    // column and a ticket without tax on the ordering screen, $9999.99 on the total. The slides stand still (one asset each, for longer than
    // the walk), so whole windows compare; `prefix` names the references of the orientation.
    void WalkOrderAndTotal(const std::string& prefix)
    {
        PinDaypart("Lunch");
        for (const char* playlist : { "DriveThruMenu", "DriveThruShow", "DriveThruOffers" }) {
            SetDurations(playlist, 600000);
        }
        ASSERT_NO_FATAL_FAILURE(StartOnline());
        ASSERT_TRUE(WaitForState("PreOrder"));
        // An order begun with nothing in it yet: the list's message, alone on its dark ground.
        m_store->Command(TicketUpdate("71", "ACTIVE", "0.00", "0.00", ""));
        ASSERT_TRUE(WaitForState("Ordering"));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] { return Item("OrderControl", "OrderConfirmationMessage")["visible"].asBool(); }, "the message"));
        const std::vector<float> order = Floats(Item("base", "OrderControl")["window"]);
        ASSERT_EQ(order.size(), 4u);
        FramesAfter(30);
        EXPECT_TRUE(ShowsArea(prefix + "-order-empty", static_cast<int>(order[0]), static_cast<int>(order[1]),
                              static_cast<int>(order[2]), static_cast<int>(order[3])));
        const std::string entries =
            Entry("9001", "Double Bacon Cheeseburger with Grilled Onions, Pickles and Our Secret Sauce", "12.49") +
            "," + Entry("1002", "Fries", "2.49") + "," + Entry("1003", "Chocolate Shake", "3.29");
        m_store->Command(TicketUpdate("71", "ACTIVE", "18.27", "18.27", "", entries));
        ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "Item2"); }, "the third row"));
        EXPECT_TRUE(InsideWindow("OrderControl"));
        EXPECT_TRUE(InsideWindow("TrayControl"));
        // No tax on the ticket: no tax line, not a bare "Tax $".
        EXPECT_TRUE(TrayReads("tax", ""));
        EXPECT_TRUE(TrayReads("total", "Total $18.27"));
        FramesAfter(90);
        EXPECT_TRUE(Shows(prefix + "-ordering"));

        const std::string largest = Entry("9004", "Family Feast", "9000.00");
        m_store->Command(TicketUpdate("71", "TOTALED", "9999.99", "9999.99", "999.99", largest));
        ASSERT_TRUE(WaitForState("Total"));
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "TotalOverlayID"); }, "the total overlay"));
        ASSERT_TRUE(WaitForProperty("TotalOverlayID", "bottom", "x", 0)) << "the entry's end";
        EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Your total is $9999.99"));
        EXPECT_TRUE(TrayReads("tax", "Tax $999.99"));
        EXPECT_TRUE(TrayReads("total", "Total $9999.99"));
        FramesAfter(30);
        EXPECT_TRUE(Shows(prefix + "-total-largest"));
    }

    // Set by a landscape stall's fixture before its set-up: a landscape display standing as it is.
    bool m_landscape = false;
    std::optional<std::string> m_previousMachine;
};

}  // namespace drivethru_program_test
