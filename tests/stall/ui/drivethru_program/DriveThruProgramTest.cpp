// The DriveThru experience in the real stall as a drive-thru stall runs it: portrait, in kiosk mode on a portrait
// screen, with the sample campaign and the store simulator. An order walks the four states; its total shows over
// the whole screen until its time is up; a payment after the total leaves the next order alone. To remake the
// screenshot after an intended change, run with LK_REMAKE_REFERENCES=1, look at the new file and commit it.

#include "stall/ui/program/StallWindowFixture.h"

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/SampleCampaign.h"
#include "stall/StoreSimulator.h"
#include "stall/modules/RetailProgramFixture.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using retail_program_test::RetailProgramTest;
using sample_campaign_test::EditJson;
using stall_window_test::TreeHasId;
using stall_window_test::TreeHasText;
using store_sim_test::StoreSimulator;
using testing_support::LogLine;
using testing_support::ParseLog;

constexpr const char* kActivated = "Activated experience (DriveThru)";
constexpr const char* kStatePacket = "Received pkt from ui mgr for: POST /state";

// A ticket of the store as the retail channel carries it.
std::string TicketUpdate(const std::string& id, const std::string& state, const std::string& due,
                         const std::string& total)
{
    return R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
           R"("Payload Retail":{"Ticket":{"Id":")" +
           id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":")" + total +
           R"(","Tax":"0.52"}}})";
}

class DriveThruProgramTest : public stall_window_test::StallWindowFixture {
protected:
    void SetUp() override
    {
        StallWindowFixture::SetUp();
        // A portrait stall's display is a landscape one turned on its side: the window then takes the screen as
        // it stands.
        const std::string machine = m_dir.Write(
            "machine.json", R"({ "adapters": [ { "name": "eth0", "wireless": false, "mac": "02:00:00:00:00:01",
                                "operState": "up" } ], "display": { "output": "screen", "rotation": "left" } })");
        if (const char* previous = std::getenv("VALKO_FAKE_MACHINE")) {
            m_previousMachine = previous;
        }
        setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
        // The animation before the total is short; the total stands long enough to be looked at.
        EditJson(Sample("Payment.json"), [](Json::Value& root) {
            root["Settings"]["DriveThruPreOverlayTimeSeconds"] = 1;
            root["Settings"]["DriveThruTotalTimeoutSeconds"] = 10;
        });
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        if (m_previousMachine) {
            setenv("VALKO_FAKE_MACHINE", m_previousMachine->c_str(), 1);
        } else {
            unsetenv("VALKO_FAKE_MACHINE");
        }
        StallWindowFixture::TearDown();
    }

    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }
    std::string Sample(const std::string& name) const { return Marketing() + "Campaigns/Sample/" + name; }

    // A drive-thru stall, portrait and in kiosk mode, online with the store, its experience started.
    void StartOnline()
    {
        m_store = std::make_unique<StoreSimulator>(m_dir.Str());
        ASSERT_GT(m_store->Port(), 0);
        ASSERT_TRUE(Start(R"(, "KioskMode": true, "StallType": "DriveThru", "StallOrientation": 1,
                          "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 })",
                          m_store->Port()));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = RetailProgramTest::SentOnRetail(*m_store);
                return std::any_of(sent.begin(), sent.end(),
                                   [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; });
            },
            "the ticket cache request"));
        m_store->Command(RetailProgramTest::Retail("RESP", "GET", "/retail/TicketCache"));
        ASSERT_TRUE(WaitFor("Connection recovered"));
        ASSERT_TRUE(WaitFor(kActivated));
    }

    std::vector<LogLine> Lines() const { return ParseLog(ReadLog()); }
    int Count(const std::string& message) const
    {
        const std::vector<LogLine> lines = Lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const LogLine& line) { return line.message == message; }));
    }
    bool WaitFor(const std::string& message, int times = 1)
    {
        return m_run.WaitUntil([&] { return Count(message) >= times; }, message, std::chrono::seconds(40));
    }
    // The experience's state changes, as its Debug lines give them.
    std::vector<std::string> Transitions() const
    {
        std::vector<std::string> moves;
        for (const LogLine& line : Lines()) {
            if (line.message.rfind("Transitioning experience states from ", 0) == 0) {
                moves.push_back(line.message.substr(37));
            }
        }
        return moves;
    }
    bool WaitForState(const std::string& state)
    {
        return m_run.WaitUntil(
            [&] {
                const std::vector<std::string> moves = Transitions();
                return !moves.empty() && moves.back().substr(moves.back().rfind(' ') + 1) == state;
            },
            "the state " + state, std::chrono::seconds(40));
    }

    static const Json::Value* FindIn(const Json::Value& item, const std::string& id)
    {
        if (item["id"].asString() == id) {
            return &item;
        }
        for (const Json::Value& child : item["children"]) {
            if (const Json::Value* found = FindIn(child, id)) {
                return found;
            }
        }
        return nullptr;
    }

    // The item of the id inside the root item of the root id, as the hook's tree describes it.
    Json::Value Item(const std::string& rootId, const std::string& id)
    {
        const Json::Value tree = m_hook.Ask("tree");
        for (const Json::Value& root : tree["roots"]) {
            if (const Json::Value* within = FindIn(root, rootId)) {
                if (const Json::Value* found = FindIn(*within, id)) {
                    return *found;
                }
            }
        }
        return Json::Value();
    }

    bool WaitForProperty(const std::string& rootId, const std::string& id, const std::string& property, float value)
    {
        return m_run.WaitUntil(
            [&] {
                const std::string text = Item(rootId, id)["properties"][property].asString();
                return !text.empty() && std::abs(std::stof(text) - value) < 0.01f;
            },
            id + "." + property, std::chrono::seconds(20));
    }

    ::testing::AssertionResult Shows(const std::string& reference)
    {
        FramesAfter(3);
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        cairo_surface_t* surface = testing_support::ToSurface(*image);
        ::testing::AssertionResult result = testing_support::MatchesReference(
            surface, testing_support::SourceFolder() + "/tests/stall/ui/program/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }

    std::unique_ptr<StoreSimulator> m_store;
    std::optional<std::string> m_previousMachine;
};

TEST_F(DriveThruProgramTest, AnOrderShowsItsTotalOverTheScreenAndAPaymentAfterItLeavesTheNextOrderAlone)
{
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("PreOrder"));
    // The portrait layout: the tray along the foot, the hotspots near it.
    const Json::Value frame = Item("base", "TrayControl")["frame"];
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ((std::vector<float> { frame[0].asFloat(), frame[1].asFloat(), frame[2].asFloat(), frame[3].asFloat() }),
              (std::vector<float> { 0, 0, 1080, 160 }));
    const Json::Value window = m_hook.Ask("tree")["roots"][0u]["frame"];
    ASSERT_EQ(window.size(), 4u);
    EXPECT_EQ(window[2].asFloat(), 1080);
    EXPECT_EQ(window[3].asFloat(), 1920);

    m_store->Command(TicketUpdate("41", "ACTIVE", "8.17", "8.17"));
    ASSERT_TRUE(WaitForState("Ordering"));
    m_store->Command(TicketUpdate("41", "TOTALED", "8.17", "8.17"));
    ASSERT_TRUE(WaitForState("Total"));
    // The drive-thru pays at the window while the total stands.
    m_store->Command(TicketUpdate("41", "TOTALED", "0.00", "8.17"));
    ASSERT_TRUE(WaitFor("event=PaidOrder visitPhaseTransition=WaitForPayment->Paid"));
    FramesAfter(5);
    ASSERT_EQ(Transitions().back(), "OrderConfirmationAnimation -> Total");
    ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "TotalOverlayID"); }, "the total overlay"));
    ASSERT_TRUE(WaitForProperty("TotalOverlayID", "bottom", "x", 0)) << "the entry's end";
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_TRUE(TreeHasText(tree, "Your total is $8.17"));
    EXPECT_TRUE(TreeHasText(tree, "Please pull forward to the window"));
    EXPECT_TRUE(Shows("drivethru-total"));

    // The total's time runs out.
    ASSERT_TRUE(WaitForState("PreOrder"));
    EXPECT_FALSE(TreeHasId(m_hook.Ask("tree"), "TotalOverlayID"));

    // The next car's order stays in Ordering.
    m_store->Command(TicketUpdate("42", "ACTIVE", "3.10", "3.10"));
    ASSERT_TRUE(WaitForState("Ordering"));
    FramesAfter(30);
    const std::vector<std::string> walked = Transitions();
    EXPECT_EQ(walked, (std::vector<std::string> {
                          "PreOrder -> PreOrder", "PreOrder -> Ordering", "Ordering -> OrderConfirmationAnimation",
                          "OrderConfirmationAnimation -> Total", "Total -> PreOrder", "PreOrder -> Ordering" }));
    // Each state change is posted for the demo manager; activation posts once more.
    EXPECT_TRUE(WaitFor(kStatePacket, static_cast<int>(walked.size()) + 1));
    EXPECT_EQ(Count(kStatePacket), static_cast<int>(walked.size()) + 1);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
