// The 5.6 experience as a portrait stall shows it: the real stall with its window on a portrait screen, the
// sample campaign laid out for it and the store simulator. To remake the screenshot after an intended change, run
// with LK_REMAKE_REFERENCES=1, look at the new file and commit it.

#include "stall/PaymentProgramFixture.h"
#include "stall/ui/program/RealStallFixture.h"
#include "support/X11Screenshot.h"

#include <signal.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using sample_campaign_test::EditJson;
using testing_support::LogLine;

class Exp56PortraitProgramTest : public stall_window_test::RealStallFixture {
protected:
    Exp56PortraitProgramTest()
    {
        m_countContaining = true;
        m_logWait = std::chrono::seconds(60);
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealStallFixture::SetUp());
        // The campaign of a portrait stall: the sample's phases laid out for the 1080-wide window.
        EditJson(Marketing() + "Campaigns/Sample/campaign.json", [](Json::Value& root) {
            root["Campaign"]["Files"]["Template"] = "Campaigns/Sample/PortraitTemplate.json";
        });
        SetPaymentSettings({ { "OrderConfirmationWaitSeconds", 1 },
                             { "IdleTimeoutSeconds", 120 },
                             { "ApprovedPaymentResultsTimeoutSeconds", 10 },
                             { "ErrorPaymentResultsTimeoutSeconds", 120 } });
        // The menus hold still for the screenshots, and no suggestion slides in.
        HoldMenusStill();
    }

    // A portrait stall online with the store, the experience started.
    void StartOnline()
    {
        ASSERT_NO_FATAL_FAILURE(
            StartWithStore(R"(, "StallOrientation": 1, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                          "Experience": { "PreOrderTimeoutSeconds": 600 )"));
        ASSERT_TRUE(WaitFor("Activated experience (5.6)"));
        ASSERT_TRUE(m_xdo.WaitForWindow());
    }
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
        ASSERT_NO_FATAL_FAILURE(Exp56PortraitProgramTest::SetUp());
        m_processorPort = payment_program_test::InstallPaymentProcessor(m_dir, Root());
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
        ASSERT_NO_FATAL_FAILURE(
            StartWithStore(R"(, "StallOrientation": 1, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                          "Payment": { "ConnectPaymentProcessorPort": )" +
                           std::to_string(m_processorPort) +
                           R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1,
                          "PaymentResolutionResendTimeoutSeconds": 1, "TicketClaimTimeoutSeconds": 2 },
                          "Experience": { "TippingEnabled": true, "PreOrderTimeoutSeconds": 600 )"));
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
    EXPECT_TRUE(WaitForItemText("back", "label", "Regresar"));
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
