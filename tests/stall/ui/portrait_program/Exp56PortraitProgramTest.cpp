// The 5.6 experience as a portrait stall shows it: the real stall with its window on a portrait screen, the
// sample campaign laid out for it and the store simulator. To remake the screenshot after an intended change, run
// with LK_REMAKE_REFERENCES=1, look at the new file and commit it.

#include "stall/ui/program/StallWindowFixture.h"

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/SampleCampaign.h"
#include "stall/StoreSimulator.h"
#include "stall/modules/RetailProgramFixture.h"
#include "support/BuildPaths.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/X11Screenshot.h"
#include "support/XdoTool.h"

#include <cairo.h>
#include <signal.h>

#include <algorithm>
#include <iostream>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using retail_program_test::RetailProgramTest;
using sample_campaign_test::EditJson;
using stall_window_test::TreeHasText;
using store_sim_test::StoreSimulator;
using testing_support::LogLine;
using testing_support::ParseLog;

class Exp56PortraitProgramTest : public stall_window_test::StallWindowFixture {
protected:
    void SetUp() override
    {
        StallWindowFixture::SetUp();
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
        // The campaign of a portrait stall: the sample's phases laid out for the 1080-wide window.
        EditJson(Marketing() + "Campaigns/Sample/campaign.json", [](Json::Value& root) {
            root["Campaign"]["Files"]["Template"] = "Campaigns/Sample/PortraitTemplate.json";
        });
        EditJson(Sample("Payment.json"), [](Json::Value& root) {
            Json::Value& settings = root["Settings"];
            settings["OrderConfirmationWaitSeconds"] = 1;
            settings["IdleTimeoutSeconds"] = 120;
            settings["ApprovedPaymentResultsTimeoutSeconds"] = 10;
            settings["ErrorPaymentResultsTimeoutSeconds"] = 120;
        });
        // The menus hold still for the screenshots, and no suggestion slides in.
        EditJson(Sample("SuggestiveSellRules.json"),
                 [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
        EditJson(Sample("Playlists.json"), [](Json::Value& root) {
            for (Json::Value& playlist : root["Playlists"]) {
                for (Json::Value& asset : playlist["Assets"]) {
                    asset["Duration"] = 60000;
                }
            }
        });
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        StallWindowFixture::TearDown();
    }

    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }
    std::string Sample(const std::string& name) const { return Marketing() + "Campaigns/Sample/" + name; }

    // A portrait stall online with the store, the experience started.
    void StartOnline()
    {
        m_store = std::make_unique<StoreSimulator>(m_dir.Str());
        ASSERT_GT(m_store->Port(), 0);
        ASSERT_TRUE(Start(R"(, "StallOrientation": 1, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                          "Experience": { "PreOrderTimeoutSeconds": 600 )",
                          m_store->Port()));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = RetailProgramTest::SentOnRetail(*m_store);
                return std::any_of(sent.begin(), sent.end(),
                                   [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; });
            },
            "the ticket cache request", std::chrono::seconds(30)));
        m_store->Command(RetailProgramTest::Retail("RESP", "GET", "/retail/TicketCache"));
        ASSERT_TRUE(WaitFor("Activated experience (5.6)"));
        ASSERT_TRUE(m_xdo.WaitForWindow());
    }

    std::vector<LogLine> Lines() const { return ParseLog(ReadLog()); }
    int Count(const std::string& message) const
    {
        const std::vector<LogLine> lines = Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& line) {
            return line.message.find(message) != std::string::npos;
        }));
    }
    bool WaitFor(const std::string& message, int times = 1)
    {
        return m_run.WaitUntil([&] { return Count(message) >= times; }, message, std::chrono::seconds(60));
    }
    std::string State() const
    {
        std::string state;
        for (const LogLine& line : Lines()) {
            if (line.message.rfind("Transitioning experience states from ", 0) == 0) {
                state = line.message.substr(line.message.rfind(' ') + 1);
            }
        }
        return state;
    }
    bool WaitForState(const std::string& state)
    {
        const bool reached =
            m_run.WaitUntil([&] { return State() == state; }, "the state " + state, std::chrono::seconds(60));
        if (!reached) {
            ADD_FAILURE() << "the stall's log ends:\n" << LogTail();
        }
        return reached;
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

    // The item of the id below the first item of the parent id.
    Json::Value Item(const std::string& parentId, const std::string& id)
    {
        const Json::Value tree = m_hook.Ask("tree");
        for (const Json::Value& root : tree["roots"]) {
            if (const Json::Value* within = FindIn(root, parentId)) {
                if (const Json::Value* found = FindIn(*within, id)) {
                    return *found;
                }
            }
        }
        return Json::Value();
    }

    // The properties read the value in two looks some frames apart: the animation has ended there.
    bool WaitForSettled(const std::string& parentId, const std::string& id, const std::vector<std::string>& properties,
                        float value)
    {
        const auto at = [&] {
            const Json::Value item = Item(parentId, id);
            return std::all_of(properties.begin(), properties.end(), [&](const std::string& property) {
                const std::string text = item["properties"][property].asString();
                return !text.empty() && std::abs(std::stof(text) - value) < 0.001f;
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

    // Waits until the text item of the parent reads the text.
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

    // The item's rectangle in the window's client area (x, y, width, height); empty when there is none.
    std::vector<float> WindowRect(const std::string& parentId, const std::string& id)
    {
        std::vector<float> rect;
        const Json::Value item = Item(parentId, id);
        for (const Json::Value& value : item["window"]) {
            rect.push_back(value.asFloat());
        }
        return rect;
    }

    // A touch in the middle of the item, as the window places it.
    bool Touch(const std::string& parentId, const std::string& id)
    {
        const std::vector<float> rect = WindowRect(parentId, id);
        if (rect.size() != 4u) {
            ADD_FAILURE() << "no " << id << " on the screen";
            return false;
        }
        return m_xdo.Click(static_cast<int>(rect[0] + rect[2] / 2), static_cast<int>(rect[1] + rect[3] / 2));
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
    testing_support::XdoTool m_xdo;
};

// The largest total the tray is made for, a name too long for its column and a ticket without tax: the order list
// and the tray keep their texts whole inside the 1080-wide window, the language button within reach.
TEST_F(Exp56PortraitProgramTest, TheOrderListAndTheTrayStandInsideThePortraitWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    m_store->Command(R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
                     R"("Payload Retail":{"Ticket":{"Id":"31","State":"ACTIVE","AmountDue":"9999.99",)"
                     R"("Total":"9999.99","SelectedSubticketID":"0","SubTicketList":[{"Id":"0","EntryList":[)"
                     R"({"Id":"9001","MktgDescription":"Triple Bacon Cheeseburger With Grilled Onions, Jalapenos )"
                     R"(And Extra Pickles On A Toasted Brioche Bun","Quantity":1,"Price":"9989.99"},)"
                     R"({"Id":"9002","MktgDescription":"Small Fries","Quantity":2,"Price":"10.00"}]}]}}})");
    ASSERT_TRUE(WaitForState("Ordering"));
    ASSERT_TRUE(WaitForItemText("totals", "total", "Total $9999.99"));
    EXPECT_EQ(Item("totals", "tax")["properties"]["text"].asString(), "");
    ASSERT_TRUE(WaitForItemText("SpanishButton", "label", "Espa\xC3\xB1ol"));
    // The rows settle before the screenshot.
    FramesAfter(60);
    const std::optional<testing_support::X11Image> window = testing_support::CaptureX11Window();
    ASSERT_TRUE(window);
    // Portrait, windowed: the client area is 768 wide.
    EXPECT_LT(window->width, window->height);
    const float windowWidth = static_cast<float>(window->width);
    for (const auto& [parent, id] :
         std::vector<std::pair<std::string, std::string>> { { "totals", "total" },
                                                            { "SpanishButtonBackground", "SpanishButton" },
                                                            { "base", "Item0" },
                                                            { "base", "Item1" } }) {
        const std::vector<float> rect = WindowRect(parent, id);
        ASSERT_EQ(rect.size(), 4u) << id << " is not on the screen";
        EXPECT_GE(rect[0], 0) << id;
        EXPECT_LE(rect[0] + rect[2], windowWidth + 0.5f) << id;
    }
    EXPECT_TRUE(Shows("exp56-portrait-ordering"));
    ASSERT_TRUE(Touch("SpanishButtonBackground", "SpanishButton"));
    EXPECT_TRUE(WaitForItemText("SpanishButton", "label", "English"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The payment, tip and approval screens of a portrait stall, with the payment processor and its simulated terminal.
class Exp56PortraitPaymentTest : public Exp56PortraitProgramTest {
protected:
    void SetUp() override
    {
        Exp56PortraitProgramTest::SetUp();
        // Copies, not links: the stall kills every processor of that exact file, and other tests run theirs.
        const std::filesystem::path built = testing_support::BuildFolder() + "/tillward";
        std::filesystem::copy_file(built / "tillward", Prog() / "tillward");
        std::filesystem::copy_file(built / "QEV_POS.so", Prog() / "QEV_POS.so");
        std::filesystem::copy(built / "Quindel", Prog() / "Quindel", std::filesystem::copy_options::recursive);
        m_processorPort = testing_support::FreeLoopbackPort();
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                         R"(" }, "Operations": { "ServePaymentPort": )" +
                                                         std::to_string(m_processorPort) + R"(, "SignOnTimeRange": ")" +
                                                         testing_support::SignOnWindowAwayFromNow() + R"(" } })");
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const LogLine& line : Lines()) {
                if (line.message.find("Payment") != std::string::npos ||
                    line.message.find("Transitioning") != std::string::npos) {
                    std::cout << line.message << "\n";
                }
            }
        }
        m_run.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
        Exp56PortraitProgramTest::TearDown();
    }

    std::filesystem::path Prog() const { return m_dir.Path() / "prog"; }
    // What the simulated terminal does ("key = value" lines).
    void Engine(const std::string& control) { m_dir.Replace("prog/Quindel/sim-control.txt", control); }

    // A portrait stall online with the store and the payment processor, tipping on.
    void StartWithProcessor()
    {
        m_store = std::make_unique<StoreSimulator>(m_dir.Str());
        ASSERT_GT(m_store->Port(), 0);
        ASSERT_TRUE(Start(R"(, "StallOrientation": 1, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                          "Payment": { "ConnectPaymentProcessorPort": )" +
                              std::to_string(m_processorPort) +
                              R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1,
                          "PaymentResolutionResendTimeoutSeconds": 1, "TicketClaimTimeoutSeconds": 2 },
                          "Experience": { "TippingEnabled": true, "PreOrderTimeoutSeconds": 600 )",
                          m_store->Port()));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = RetailProgramTest::SentOnRetail(*m_store);
                return std::any_of(sent.begin(), sent.end(),
                                   [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; });
            },
            "the ticket cache request", std::chrono::seconds(30)));
        m_store->Command(RetailProgramTest::Retail("RESP", "GET", "/retail/TicketCache"));
        ASSERT_TRUE(WaitFor("Activated experience (5.6)"));
        ASSERT_TRUE(WaitFor("(Retail) Processor is idle. Payment now active."));
        ASSERT_TRUE(m_xdo.WaitForWindow());
    }

    // Each item stands whole inside the window: a customer sees all of it and can touch any of it.
    void ExpectInsideWindow(const std::vector<std::pair<std::string, std::string>>& items)
    {
        const std::optional<testing_support::X11Image> window = testing_support::CaptureX11Window();
        ASSERT_TRUE(window);
        ASSERT_LT(window->width, window->height);
        for (const auto& [parent, id] : items) {
            const std::vector<float> rect = WindowRect(parent, id);
            ASSERT_EQ(rect.size(), 4u) << id << " is not on the screen";
            EXPECT_GE(rect[0], -0.5f) << id;
            EXPECT_GE(rect[1], -0.5f) << id;
            EXPECT_LE(rect[0] + rect[2], static_cast<float>(window->width) + 0.5f) << id;
            EXPECT_LE(rect[1] + rect[3], static_cast<float>(window->height) + 0.5f) << id;
            // A text wider than its item is clipped at both ends.
            const Json::Value item = Item(parent, id);
            if (item.isMember("text-width")) {
                EXPECT_LE(item["text-width"].asFloat(), item["frame"][2].asFloat() + 0.5f)
                    << id << " \"" << item["properties"]["text"].asString() << "\" is clipped";
            }
        }
    }

    bool WaitForAnimationEnd(const std::string& name)
    {
        return m_run.WaitUntil([&] { return !m_hook.Ask("animation " + name)["running"].asBool(); }, name,
                               std::chrono::seconds(20));
    }

    int m_processorPort = 0;
};

// A Spanish customer pays the largest total, a ticket without tax, by card after the tip menu: every banner,
// card and button of the payment menu, the card view, the tip menu, the tip confirmation and the approval stands
// inside the 1080-wide window, and a touch in the middle of each card reaches it.
TEST_F(Exp56PortraitPaymentTest, PaymentTipAndApprovalStandInsideThePortraitWindow)
{
    Engine("swipe_delay_ms = 600000\n");
    ASSERT_NO_FATAL_FAILURE(StartWithProcessor());
    // The language is chosen on the ordering screen's tray; the payment screens have no button for it.
    m_store->Command(R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
                     R"("Payload Retail":{"Ticket":{"Id":"31","State":"ACTIVE","AmountDue":"9999.99",)"
                     R"("Total":"9999.99","SelectedSubticketID":"0","SubTicketList":[{"Id":"0","EntryList":[)"
                     R"({"Id":"9001","MktgDescription":"Catering Tray","Quantity":1,"Price":"9999.99"}]}]}}})");
    ASSERT_TRUE(WaitForState("Ordering"));
    ASSERT_TRUE(WaitForItemText("SpanishButton", "label", "Espa\xC3\xB1ol"));
    ASSERT_TRUE(Touch("SpanishButtonBackground", "SpanishButton"));
    ASSERT_TRUE(WaitForItemText("SpanishButton", "label", "English"));
    m_store->Command("pos-ticket " + std::string(R"({"Id":"31","State":"TOTALED","AmountDue":"9999.99",)") +
                     R"("Total":"9999.99","Tax":"0.00"})");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForItemText("top_banner", "text", "Total a pagar: $9999.99"));
    ASSERT_TRUE(WaitForAnimationEnd("PaymentMenuEntry"));
    ExpectInsideWindow(
        { { "top_banner", "text" }, { "base", "card_left" }, { "base", "card_center" }, { "base", "card_right" } });
    EXPECT_TRUE(Shows("exp56-portrait-payment-menu-es"));

    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForText("Deslice su tarjeta abajo para pagar $9999.99."));
    ExpectInsideWindow(
        { { "top_banner", "text" }, { "base", "side" }, { "base", "main_box" }, { "main_box", "back" } });
    Engine("");

    ASSERT_TRUE(WaitForState("Tip"));
    ASSERT_TRUE(WaitForItemText("top_banner", "text",
                                "\xC2\xBF"
                                "Agregar propina a su orden de $9999.99?"));
    ExpectInsideWindow({ { "top_banner", "text" },
                         { "base", "subtitle_1" },
                         { "base", "main_text" },
                         { "base", "card_keep_the_change" },
                         { "base", "card_one_dollar_tip" },
                         { "base", "card_two_dollar_tip" },
                         { "base", "card_not_today" } });
    EXPECT_TRUE(Shows("exp56-portrait-tip-menu-es"));

    ASSERT_TRUE(Touch("base", "card_not_today"));
    ASSERT_TRUE(WaitForItemText("top_banner", "text", "Su total"));
    ExpectInsideWindow({ { "top_banner", "text" },
                         { "base", "side" },
                         { "base", "main_box" },
                         { "full_content", "total_amount" },
                         { "full_content", "confirm" },
                         { "back_to_tip_selection", "back" } });
    // The result's few seconds stand still until the test has seen the check mark settle.
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(true));
    ASSERT_TRUE(Touch("full_content", "confirm"));
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));
    m_store->Command("pos-ticket-again");
    ASSERT_TRUE(WaitForText("Pag\xC3\xB3 $9999.99. \xC2\xA1Gracias!"));
    ASSERT_TRUE(WaitForSettled("results_approved", "check", { "scale-width", "opacity" }, 1));
    ExpectInsideWindow({ { "top_banner", "text" },
                         { "base", "side" },
                         { "base", "main_box" },
                         { "results_approved", "message" },
                         { "results_approved", "check" } });
    EXPECT_TRUE(Shows("exp56-portrait-payment-approved-es"));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(false));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
