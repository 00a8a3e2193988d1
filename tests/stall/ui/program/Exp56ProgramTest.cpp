// The 5.6 experience in the real stall with its window, the sample campaign, the store simulator and the car
// sensor on a pseudo-terminal: a visit walks the experience's states with their screens, and the store's
// messages bring up the modals. To remake the screenshots after an intended change, run with
// LK_REMAKE_REFERENCES=1, look at the new files and commit them.

#include "stall/ui/program/RealStallFixture.h"

#include "stall/services/car_detect/StreamingSonar.h"
#include "support/OutsideConnection.h"
#include "support/PseudoTerminal.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace exp56_program_test {

namespace {

using retail_program_test::RetailProgramTest;
using sample_campaign_test::EditJson;
using stall_window_test::AnyItem;
using stall_window_test::FindItem;
using stall_window_test::Floats;
using stall_window_test::TreeHasId;
using stall_window_test::TreeHasText;
using testing_support::LogLine;

constexpr const char* kActivated = "Activated experience (5.6)";

// A ticket of the store as the retail channel carries it.
std::string TicketUpdate(const std::string& id, const std::string& state, const std::string& due,
                         const std::string& employee = "", const std::string& tax = "0.30")
{
    return R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
           R"("Payload Retail":{"Ticket":{"Id":")" +
           id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":"4.00","Tax":")" + tax +
           R"(","EmployeeFirstName":")" + employee + R"("}}})";
}

// The same with its items, each line's Id the item's PLU.
std::string TicketWithItems(const std::string& id, const std::string& state, const std::string& due,
                            const std::vector<std::string>& plus, const std::string& tax = "0.30")
{
    std::string entries;
    for (const std::string& plu : plus) {
        entries += (entries.empty() ? "" : ",") + std::string(R"({"Id":")") + plu + R"(","MktgDescription":")" + plu +
                   R"(","Quantity":1,"Price":")" + due + R"("})";
    }
    return R"(service retail {"ChannelId":"retail","Type":"RQST","Verb":"POST","Resource":"/retail/ticket",)"
           R"("Payload Retail":{"Ticket":{"Id":")" +
           id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":")" + due + R"(","Tax":")" + tax +
           R"(","SelectedSubticketID":"0","SubTicketList":[{"Id":"0","EntryList":[)" + entries + "]}]}}}";
}

class Exp56ProgramTest : public stall_window_test::RealStallFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealStallFixture::SetUp());
        m_dir.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(m_sonar.Path()));
        // Each phase in a colour of its own, whatever the daypart, so each screen is told apart.
        EditJson(Sample("Template.json"), [](Json::Value& root) {
            static const std::pair<const char*, const char*> kColors[] = {
                { "Empty", "#20303c" },     { "PreOrder", "#1c4a6e" },     { "Ordering", "#2e6b3a" },
                { "PostOrder", "#6b5a2e" }, { "PostOrderEat", "#5a2e6b" },
            };
            for (Json::Value& daypart : root["Template"]["DayParts"]) {
                for (const auto& [phase, color] : kColors) {
                    daypart["Phases"][phase]["Background"] = Json::Value(Json::objectValue);
                    daypart["Phases"][phase]["Background"]["Color"] = color;
                }
            }
        });
        SetPaymentSettings({ { "OrderConfirmationWaitSeconds", 1 },
                             { "CustomerMessageTimeSeconds", 6 },
                             { "DeliveryOverlayTimeSeconds", 3 },
                             { "TicketAssignFailureAlertTimeSeconds", 6 },
                             { "StillHereWarningTimeSeconds", 12 } });
    }

    // The stall online with the store, the sensor read and the campaign's experience started. `groups`: more
    // configuration groups, each with its comma.
    void StartOnline(int eatTimeoutSeconds = 8, const std::string& groups = "")
    {
        const std::string experience = R"("Experience": { "EatTimeoutSeconds": )" + std::to_string(eatTimeoutSeconds) +
                                       R"(, "PreOrderTimeoutSeconds": 600 )";
        ASSERT_NO_FATAL_FAILURE(StartWithStore(R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                          "CarDetect": { "CarDetectEnabled": true }, )" +
                                               groups + experience));
        ASSERT_TRUE(WaitFor("Connection recovered"));
        ASSERT_TRUE(WaitFor(kActivated));
    }

    // Rows of the report database's traces of that stream type, waited for until there are `count`.
    std::vector<std::string> Traces(const std::string& sql, size_t count)
    {
        const std::string database = Root() + "/data/stall/reports/Stall_Report.db";
        std::vector<std::string> rows;
        m_run.WaitUntil(
            [&] {
                rows = std::filesystem::exists(database) ? testing_support::OutsideConnection(database, true).Rows(sql)
                                                         : std::vector<std::string>();
                return rows.size() >= count;
            },
            "stored traces", std::chrono::seconds(40));
        return rows;
    }

    // The rectangles ("frame" or "window") of the base's children without an id: the two hotspots.
    std::vector<std::vector<float>> Hotspots(const std::string& rect = "frame")
    {
        std::vector<std::vector<float>> rects;
        const Json::Value tree = m_hook.Ask("tree");
        for (const Json::Value& root : tree["roots"]) {
            if (const Json::Value* base = FindItem(root, "base")) {
                for (const Json::Value& child : (*base)["children"]) {
                    if (child["id"].asString().empty()) {
                        rects.push_back(Floats(child[rect]));
                    }
                }
                break;
            }
        }
        return rects;
    }

    // Waits until the text item of the tray's area reads the text.
    bool TrayShows(const std::string& area, const std::string& text, const std::string& id)
    {
        return WaitForItemText(area, id, text);
    }

    testing_support::StreamingSonar m_sonar;
};

TEST_F(Exp56ProgramTest, AVisitFromCarToEatTimeOutWalksTheStatesWithTheirScreens)
{
    // The menus hold still for the screenshots, and no suggestion slides in.
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            if (playlist["ID"].asString().find("Menu") != std::string::npos) {
                for (Json::Value& asset : playlist["Assets"]) {
                    asset["Duration"] = 60000;
                }
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("Empty"));
    EXPECT_TRUE(Shows("exp56-empty"));
    // The campaign's controls stand at their frames under the base, with the tray and the hotspots.
    const Json::Value tree = m_hook.Ask("tree");
    for (const char* id : { "ScreenBackground", "SlideshowControl", "TrayControl" }) {
        EXPECT_TRUE(TreeHasId(tree, id)) << id;
    }
    struct Placed {
        const char* id;
        float x, y, width, height;
    };
    for (const Placed& placed :
         { Placed { "SlideshowControl", 0, 0, 1920, 1080 }, Placed { "TrayControl", 0, 0, 1920, 160 } }) {
        EXPECT_EQ(Floats(Item("base", placed.id)["frame"]),
                  (std::vector<float> { placed.x, placed.y, placed.width, placed.height }))
            << placed.id;
    }
    EXPECT_EQ(Hotspots(), (std::vector<std::vector<float>> { { 0, 830, 256, 256 }, { 1670, 830, 256, 256 } }));

    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    // The burger's Learn more button has dropped in and rests.
    ASSERT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning("SliderControl_MenuSlider_A_ButtonEnter"); },
                                "the button at rest", std::chrono::seconds(20)));
    EXPECT_TRUE(Shows("exp56-preorder"));
    EXPECT_TRUE(TrayShows("stallNumberArea", "STALL #", "label"));
    EXPECT_TRUE(TrayShows("mainArea_item", "Press the red button to call a carhop", "message"));
    m_store->Command(TicketUpdate("31", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(TrayShows("totals", "Tax $0.30", "tax"));
    EXPECT_TRUE(TrayShows("totals", "Total $4.00", "total"));
    // The rows settle before the screenshot.
    FramesAfter(60);
    EXPECT_TRUE(Shows("exp56-ordering"));
    m_store->Command(TicketUpdate("31", "TOTALED", "4.00"));
    // The confirmation waits its second, fades out and gives way to the payment.
    ASSERT_TRUE(WaitForState("Payment"));
    // The eat screen stays past its time until the test has seen it, the delivery overlay gone.
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(true));
    m_store->Command(TicketUpdate("31", "TOTALED", "0.00"));
    m_store->Command(TicketUpdate("31", "COMPLETE", "0.00"));
    ASSERT_TRUE(WaitForState("PostOrderEat"));
    ASSERT_TRUE(WaitFor("Modal DeliveryOverlay closed (2)"));
    EXPECT_TRUE(Shows("exp56-postordereat"));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(false));
    ASSERT_TRUE(WaitForState("Empty"));

    const std::vector<std::string> walked = Transitions();
    EXPECT_EQ(std::vector<std::string>(walked.end() - 8, walked.end()),
              (std::vector<std::string> {
                  "Empty -> Empty", "Empty -> PreOrder", "PreOrder -> Ordering", "Ordering -> OrderConfirmation",
                  "OrderConfirmation -> OrderConfirmationAnimateOut", "OrderConfirmationAnimateOut -> Payment",
                  "Payment -> PostOrderEat", "PostOrderEat -> Empty" }));
    // Each state is stored once the next one closes it; activation opens the first state twice.
    std::vector<std::string> stored;
    m_run.WaitUntil(
        [&] {
            stored = Traces("SELECT json_extract(StartPayload, '$.Phase') FROM Traces "
                            "WHERE StreamType = 'ExperiencePhase' ORDER BY rowid;",
                            1);
            return !stored.empty() && stored.back() == "PostOrderEat";
        },
        "the stored experience states", std::chrono::seconds(40));
    stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string> { "Empty", "PreOrder", "Ordering", "OrderConfirmation",
                                                  "OrderConfirmationAnimateOut", "Payment", "PostOrderEat" }));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, StoreMessagesBringUpEachModalForItsTimeWithItsTexts)
{
    // The eat slideshow keeps its picture: it goes on where it was each time the eat phase comes back, and the
    // clip after the picture shows nothing while the delivery overlay holds it paused. The pre-order slider keeps
    // its first picture too: the still-here warning does not pause it, so it would turn behind the warning.
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            const std::string id = playlist["ID"].asString();
            if (id == "LunchIdle" || id == "BreakfastIdle" || id == "LunchMenu" || id == "BreakfastMenu") {
                for (Json::Value& asset : playlist["Assets"]) {
                    asset["Duration"] = 600000;
                }
            }
        }
    });
    // The eat time-out is the retail module's, which the UI's held timers do not stop: long enough that a loaded
    // machine looks at the delivery overlay before the visit ends under it.
    ASSERT_NO_FATAL_FAILURE(StartOnline(20));
    ASSERT_TRUE(m_xdo.WaitForWindow());

    // The car's pre-order, then the check-in: the name's brackets show as parentheses.
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    ASSERT_NO_FATAL_FAILURE(HoldTimers(true));
    m_store->Command(RetailProgramTest::Retail("RQST", "CHECKIN", "/customer",
                                               R"({"Customer":{"CustomerInfo":{"ID":"c1","FirstName":"Ann [VIP]"}}})"));
    ASSERT_TRUE(WaitFor("Modal CustomerMessage opened"));
    ASSERT_TRUE(WaitForProperty("CustomerMessageID", "customer-message-base", "y", 0));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Welcome, Ann (VIP)!"));
    EXPECT_TRUE(Shows("exp56-customer-message"));
    ASSERT_NO_FATAL_FAILURE(HoldTimers(false));
    ASSERT_TRUE(WaitFor("Modal CustomerMessage closed (2)"));

    // With the customer checked in, pre-order asks after its time whether they are still there.
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "StillHereWarningID"); }, "the still-here warning"));
    ASSERT_TRUE(WaitForProperty("StillHereWarningID", "Base", "opacity", 1));
    EXPECT_TRUE(Shows("exp56-still-here"));
    const Json::Value button = Item("StillHereWarningID", "StillHereButton")["window"];
    ASSERT_EQ(button.size(), 4u);
    ASSERT_TRUE(m_xdo.Click(static_cast<int>(button[0].asFloat() + button[2].asFloat() / 2),
                            static_cast<int>(button[1].asFloat() + button[3].asFloat() / 2)));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            for (const Json::Value& m : RetailProgramTest::SentOnRetail(*m_store)) {
                if (m["Payload Retail"]["Customer"]["For"] == "RESET_TIMERS") {
                    return true;
                }
            }
            return false;
        },
        "the timer reset sent to the store"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "StillHereWarningID"); },
                                "the still-here warning gone"));

    // The carhop's badge at delivery, with and without a name.
    for (const std::string& employee : { std::string("Cal"), std::string() }) {
        SCOPED_TRACE(employee);
        const int before = Count("Modal DeliveryOverlay closed (2)");
        m_store->Command(TicketUpdate(employee.empty() ? "52" : "51", "ACTIVE", "4.00", employee));
        ASSERT_TRUE(WaitForState("Ordering"));
        ASSERT_NO_FATAL_FAILURE(HoldTimers(true));
        m_store->Command(TicketUpdate(employee.empty() ? "52" : "51", "COMPLETE", "0.00", employee));
        ASSERT_TRUE(WaitFor("Modal DeliveryOverlay opened", before + 1));
        ASSERT_TRUE(WaitForProperty("DeliveryOverlayID", "delivery-overlay-base", "opacity", 1));
        EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), employee.empty() ? "Your order is here!" : "Cal has your order!"));
        EXPECT_TRUE(Shows(employee.empty() ? "exp56-delivery-no-name" : "exp56-delivery-name"));
        ASSERT_NO_FATAL_FAILURE(HoldTimers(false));
        ASSERT_TRUE(WaitFor("Modal DeliveryOverlay closed (2)", before + 1));
        ASSERT_TRUE(WaitForState("Empty")) << "the eat time-out";
    }

    // A phone order without its ticket: the alert's own texts, the campaign having none.
    ASSERT_NO_FATAL_FAILURE(HoldTimers(true));
    m_store->Command(R"(service retail {"Type":"EVT","Verb":"ASSIGN","Resource":"/ticket/failure"})");
    ASSERT_TRUE(WaitFor("Modal TicketAssignFailureAlert opened"));
    ASSERT_TRUE(WaitForProperty("TicketAssignFailureAlertID", "base", "opacity", 1));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Something went wrong."));
    EXPECT_TRUE(Shows("exp56-ticket-failure"));
    ASSERT_NO_FATAL_FAILURE(HoldTimers(false));
    ASSERT_TRUE(WaitFor("Modal TicketAssignFailureAlert closed (2)"));

    EXPECT_EQ(Traces("SELECT StreamIdentifier || '|' || json_extract(EndPayload, '$.CloseReason') FROM Traces "
                     "WHERE StreamType = 'Modal' AND StreamIdentifier != 'RedButtonTray' ORDER BY rowid;",
                     4),
              (std::vector<std::string> { "CustomerMessage|2", "DeliveryOverlay|2", "DeliveryOverlay|2",
                                          "TicketAssignFailureAlert|2" }));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, ACustomerCheckedInBeforeTheCarArrivesIsWelcomedByThePreOrderScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("Empty"));
    // The phone app's check-in moves the visit on before the car is seen; the car then brings no event of its own.
    m_store->Command(RetailProgramTest::Retail("RQST", "CHECKIN", "/customer",
                                               R"({"Customer":{"CustomerInfo":{"ID":"c1","FirstName":"Ann"}}})"));
    ASSERT_TRUE(WaitFor("event=CustomerCheckin visitPhaseTransition=Empty->PreOrder"));
    ASSERT_TRUE(WaitFor("Modal CustomerMessage opened"));
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    EXPECT_EQ(Transitions().back(), "Empty -> PreOrder");
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, ACornerHotspotHeldTwoSecondsSwitchesToCarhopAndAShorterHoldDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(WaitForState("Empty"));
    const std::vector<std::vector<float>> hotspots = Hotspots("window");
    ASSERT_EQ(hotspots.size(), 2u);
    const int x = static_cast<int>(hotspots[1][0] + hotspots[1][2] / 2);
    const int y = static_cast<int>(hotspots[1][1] + hotspots[1][3] / 2);
    const auto hold = [&](std::chrono::milliseconds time) {
        ASSERT_TRUE(m_xdo.ButtonDown(x, y));
        std::this_thread::sleep_for(time);
        ASSERT_TRUE(m_xdo.ButtonUp());
    };
    hold(std::chrono::milliseconds(1500));
    // A second's passes of the frame loop after the release: the hold's timer would have run out by then.
    FramesAfter(60);
    EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "SlideshowControl"));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Setting CarhopAssistModule ACTIVE"), 0);
    hold(std::chrono::milliseconds(2300));
    EXPECT_TRUE(WaitFor("Setting CarhopAssistModule ACTIVE"));
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "SlideshowControl"); }, "the retail screen gone"));
}

TEST_F(Exp56ProgramTest, TheSliderTurnsByItsArrowsAndItsButtonOpensTheLearnMoreModal)
{
    // The burger stays long enough that it does not turn by itself while the test taps.
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            for (Json::Value& asset : playlist["Assets"]) {
                if (asset["MediaID"] == "Burger") {
                    asset["Duration"] = 60000;
                }
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    const std::string current = "SliderControl_MenuSlider_A";
    // The burger's action button drops in, then opens its action.
    ASSERT_TRUE(WaitForProperty(current, "buttonLayer", "opacity", 1));
    // Opaque before its entry ends, the button still bounces until then.
    ASSERT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning(current + "_ButtonEnter"); }, "the button at rest",
                                std::chrono::seconds(20)));
    EXPECT_TRUE(Shows("exp56-slider-button"));
    // The modal closes itself some seconds after its entry: the UI's timers stand still until the tap has closed it,
    // so the test may look at it as long as a loaded machine takes, and only the tap can close it.
    ASSERT_NO_FATAL_FAILURE(HoldTimers(true));
    ASSERT_TRUE(ClickOn(current, "button"));
    ASSERT_TRUE(WaitFor("Modal LearnMoreModal opened"));
    ASSERT_TRUE(WaitForProperty("LearnMoreModalID", "backButtonLayer", "opacity", 1));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Our classic burger"));
    // The back button is opaque well before its entry ends: it still moves and grows until then.
    ASSERT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning("LearnMoreModalID_Enter"); }, "the modal's entry ended",
                                std::chrono::seconds(20)));
    EXPECT_TRUE(Shows("exp56-learn-more"));
    ASSERT_TRUE(ClickOn("LearnMoreModalID", "backButton"));
    ASSERT_TRUE(WaitFor("Modal LearnMoreModal closed (3)"));
    ASSERT_NO_FATAL_FAILURE(HoldTimers(false));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "LearnMoreModalID"); }, "the modal gone"));
    // The button comes back; a tap on the picture closes the modal as well.
    ASSERT_TRUE(WaitForProperty(current, "buttonLayer", "opacity", 1));
    ASSERT_NO_FATAL_FAILURE(HoldTimers(true));
    ASSERT_TRUE(ClickOn(current, "button"));
    ASSERT_TRUE(WaitFor("Modal LearnMoreModal opened", 2));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning("LearnMoreModalID_Enter"); }, "the modal's entry ended",
                                std::chrono::seconds(20)));
    ASSERT_TRUE(ClickOn("LearnMoreModalID", "image"));
    ASSERT_TRUE(WaitFor("Modal LearnMoreModal closed (3)", 2));
    ASSERT_NO_FATAL_FAILURE(HoldTimers(false));
    EXPECT_EQ(Traces("SELECT StreamIdentifier || '|' || (EndPayload IS NOT NULL) FROM Traces "
                     "WHERE StreamType = 'Action' ORDER BY rowid;",
                     2),
              (std::vector<std::string> { "LearnMoreBurger|1", "LearnMoreBurger|1" }));

    // Two taps on the right arrow during one slide turn it once; the left arrow turns it back. The stall stands still
    // while both taps reach its window, so one pass of its pump takes them both and the second finds the first's
    // slide running: on a loaded machine the taps and the passes between them may otherwise outlast the slide.
    ASSERT_TRUE(m_xdo.WaitForWindow());
    const std::vector<float> right = WindowRect("Slider", "rightNavBtnLayer");
    ASSERT_EQ(right.size(), 4u);
    EXPECT_NEAR(right[2], 193.0f * 1366 / 1920, 0.5);
    ASSERT_EQ(kill(m_run.Pid(), SIGSTOP), 0);
    // The pointer asked for in the same run: the server answers once it has taken both taps, so they wait in the
    // stall's queue when it goes on.
    const bool tapped =
        m_xdo.MoveTo(static_cast<int>(right[0] + right[2] / 2), static_cast<int>(right[1] + right[3] / 2)) &&
        m_xdo.Run({ "click", "--repeat", "2", "--delay", "150", "1", "getmouselocation" });
    ASSERT_EQ(kill(m_run.Pid(), SIGCONT), 0);
    ASSERT_TRUE(tapped);
    ASSERT_TRUE(WaitFor("Transitioning forward."));
    ASSERT_TRUE(WaitForProperty("Slider", "SliderControl_MenuSlider_B", "x", 0));
    FramesAfter(3);
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Transitioning forward."), 1);
    ASSERT_TRUE(ClickOn("Slider", "leftNavBtnLayer"));
    ASSERT_TRUE(WaitFor("Transitioning backward."));
    ASSERT_TRUE(WaitForProperty("Slider", current, "x", 0));
    // The fries, left alone, give way after their five seconds.
    ASSERT_TRUE(ClickOn("Slider", "rightNavBtnLayer"));
    ASSERT_TRUE(WaitFor("Transitioning forward.", 2));
    ASSERT_TRUE(WaitFor("Current asset expired. Transitioning forward."));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, TheTrayFollowsACheckedInVisitFromTheNameToTheDeliveredLook)
{
    // The payment screen gives way soon to the wait after the order.
    EditJson(Sample("Payment.json"), [](Json::Value& root) { root["Settings"]["IdleTimeoutSeconds"] = 2; });
    HoldMenusStill();
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(RetailProgramTest::Retail("RQST", "CHECKIN", "/customer",
                                               R"({"Customer":{"CustomerInfo":{"ID":"c1","FirstName":"Ann"}}})"));
    EXPECT_TRUE(TrayShows("customerInfoArea", "Hi, Ann", "name"));
    EXPECT_TRUE(Item("picture", "defaultImage")["visible"].asBool());
    EXPECT_FALSE(Item("customer-base", "stallNumberArea")["visible"].asBool());
    ASSERT_TRUE(WaitFor("Modal CustomerMessage closed (2)"));

    // A refund's negative tax, and the language button.
    m_store->Command(TicketUpdate("61", "ACTIVE", "4.00", "", "-1.5"));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(TrayShows("totals", "Tax -$1.50", "tax"));
    EXPECT_TRUE(TrayShows("SpanishButton", "Espa\xC3\xB1ol", "label"));
    ASSERT_TRUE(ClickOn("SpanishButtonBackground", "SpanishButton"));
    EXPECT_TRUE(TrayShows("SpanishButton", "English", "label"));
    EXPECT_TRUE(TrayShows("totals", "Impuesto -$1.50", "tax"));
    FramesAfter(60);
    EXPECT_TRUE(Shows("exp56-tray-ordering"));
    // The largest amounts the tray is made for show whole beside the language button, in Spanish too.
    std::string largest = TicketUpdate("61", "ACTIVE", "9999.99", "", "999.99");
    largest.replace(largest.find(R"("Total":"4.00")"), 14, R"("Total":"9999.99")");
    m_store->Command(largest);
    EXPECT_TRUE(TrayShows("totals", "Total $9999.99", "total"));
    EXPECT_TRUE(TrayShows("totals", "Impuesto $999.99", "tax"));
    FramesAfter(60);
    EXPECT_TRUE(Shows("exp56-tray-largest"));
    m_store->Command(TicketUpdate("61", "ACTIVE", "4.00", "", "-1.5"));
    EXPECT_TRUE(TrayShows("totals", "Total $4.00", "total"));
    ASSERT_TRUE(ClickOn("SpanishButtonBackground", "SpanishButton"));
    EXPECT_TRUE(TrayShows("totals", "Tax -$1.50", "tax"));

    // Paid, the timeline turns its cooking spinner; delivered, the deliver step shows.
    m_store->Command(TicketUpdate("61", "TOTALED", "4.00", "", "-1.5"));
    ASSERT_TRUE(WaitForState("Payment"));
    m_store->Command(TicketUpdate("61", "TOTALED", "0.00", "", "-1.5"));
    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));
    EXPECT_TRUE(TrayShows("cooking", "Cooking", "caption"));
    EXPECT_TRUE(Item("mainArea_item", "timeline")["visible"].asBool());
    EXPECT_TRUE(Item("cooking", "image-loading")["visible"].asBool());
    EXPECT_TRUE(m_run.WaitUntil([&] { return Item("pay", "done")["visible"].asBool(); }, "the pay step done"));
    m_store->Command(TicketUpdate("61", "COMPLETE", "0.00", "", "-1.5"));
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return Item("deliver", "image-loading")["visible"].asBool(); }, "the delivered look"));
    EXPECT_TRUE(Item("deliver", "image")["visible"].asBool());
    EXPECT_FALSE(Item("cooking", "image-loading")["visible"].asBool());
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, TheSlideshowCutsAtTheEndOfAnMp4ClipBeforeItsDuration)
{
    // The two-second clip first, both entries far longer than the test waits.
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            if (playlist["ID"] == "LunchIdle" || playlist["ID"] == "BreakfastIdle") {
                playlist["Assets"][0]["MediaID"] = "LunchClip";
                for (Json::Value& asset : playlist["Assets"]) {
                    asset["Duration"] = 600000;
                }
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("Empty"));
    const auto shown = [&](const char* slot) {
        return Item("SlideshowControl", std::string("AssetControl_IdleShow_") + slot)["visible"].asBool();
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return shown("A"); }, "the clip's slot"));
    EXPECT_FALSE(shown("B"));
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return shown("B") && !shown("A"); }, "the cut after the clip", std::chrono::seconds(40)));
    for (const LogLine& line : Lines()) {
        EXPECT_FALSE(line.message.find("lunch-clip.mp4") != std::string::npos &&
                     (line.level == "Error" || line.level == "Warning"))
            << line.level << ": " << line.message;
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, TheTabbedControlFadesOnExpiryAndOnATappedTab)
{
    // The first offer gives way after six seconds (long enough to be seen alone between two tree dumps on a
    // loaded machine); the others stay longer than the test waits.
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            for (Json::Value& asset : playlist["Assets"]) {
                asset["Duration"] = 600000;
            }
            if (playlist["ID"] == "LunchMenu" || playlist["ID"] == "BreakfastMenu") {
                playlist["Assets"][0]["Duration"] = 6000;
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketUpdate("71", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    // The tab's red edge marks it; once the fade has ended the display area holds the one offer, opaque.
    const auto showsOnly = [&](int index) {
        return m_run.WaitUntil(
            [&] {
                const Json::Value tabs = Item("TabbedControl", "tabArea");
                for (int tab = 0; tab < 3; ++tab) {
                    const Json::Value* item = FindItem(tabs, std::to_string(tab));
                    const Json::Value* edge = item ? FindItem(*item, "selectionIndicatorItem") : nullptr;
                    if (!edge || (*edge)["visible"].asBool() != (tab == index)) {
                        return false;
                    }
                }
                const Json::Value area = Item("TabbedControl", "mainDisplayArea");
                int assets = 0;
                bool opaque = false;
                AnyItem(area, [&](const Json::Value& item) {
                    if (item["id"].asString() == "asset") {
                        ++assets;
                        const std::string opacity = item["properties"]["opacity"].asString();
                        opaque = !opacity.empty() && std::stof(opacity) > 0.99f;
                    }
                    return false;
                });
                return assets == 1 && opaque;
            },
            "the offer " + std::to_string(index) + " alone", std::chrono::seconds(20));
    };
    ASSERT_TRUE(showsOnly(0));
    ASSERT_TRUE(showsOnly(1)) << "the fade on expiry";
    ASSERT_TRUE(ClickOn("tabArea", "2"));
    EXPECT_TRUE(showsOnly(2)) << "the fade to the tapped tab";
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The offers' captions and prices stand whole inside their boxes in English and, once the customer has chosen
// Spanish, in Spanish: the offers on show follow the language. While a tapped tab fades in, the leaving offer's texts
// fade with their picture: the two offers' texts are never both at full strength.
TEST_F(Exp56ProgramTest, TheOffersTextsFollowTheLanguageStayInsideTheirBoxesAndFadeWithTheirOffer)
{
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            for (Json::Value& asset : playlist["Assets"]) {
                asset["Duration"] = 600000;
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketUpdate("73", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));

    // Each text over the offers in the display area: its words, its widest line and its box, the opacity of its
    // layer and of its offer.
    struct Shown {
        std::string text;
        float width;
        float room;
        float opacity;
        float offerOpacity;
    };
    const auto shown = [&] {
        std::vector<Shown> texts;
        AnyItem(Item("TabbedControl", "mainDisplayArea"), [&](const Json::Value& offer) {
            const Json::Value* overlay = offer["id"].asString() == "asset" ? FindItem(offer, "textOverlay") : nullptr;
            for (const Json::Value& layer : overlay ? (*overlay)["children"] : Json::Value(Json::arrayValue)) {
                for (const Json::Value& text : layer["children"]) {
                    texts.push_back({ text["properties"]["text"].asString(), text["text-width"].asFloat(),
                                      Floats(text["frame"]).at(2), Number(layer, "opacity"),
                                      Number(offer, "opacity") });
                }
            }
            return false;
        });
        return texts;
    };
    const auto showsText = [&](const std::string& words) {
        return m_run.WaitUntil(
            [&] {
                const std::vector<Shown> texts = shown();
                return std::any_of(texts.begin(), texts.end(),
                                   [&](const Shown& text) { return text.text.find(words) != std::string::npos; });
            },
            "\"" + words + "\" over the offers", std::chrono::seconds(20));
    };
    const auto expectInsideBoxes = [&](const char* language) {
        for (const Shown& text : shown()) {
            EXPECT_GT(text.width, 0.0f) << language << ": " << text.text;
            EXPECT_LE(text.width, text.room + 0.5f) << language << ": \"" << text.text << "\" is cut by its box";
        }
    };
    const auto panel = [&] { return WindowRect("MainId", "TabbedControl"); };
    const auto showsPanel = [&](const std::string& reference) {
        // The burger's button has bounced into its place.
        EXPECT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning("TabbedControl_Offers_0_ButtonEnter"); },
                                    "the button's entry"));
        const std::vector<float> rect = panel();
        return rect.size() == 4u ? ShowsArea(reference, static_cast<int>(rect[0]), static_cast<int>(rect[1]),
                                             static_cast<int>(rect[2]), static_cast<int>(rect[3]))
                                 : ::testing::AssertionFailure() << "no offers on the screen";
    };

    ASSERT_TRUE(showsText("Our classic burger"));
    expectInsideBoxes("English");
    EXPECT_TRUE(showsPanel("exp56-offers-en"));
    // The shake's words stand out from its dark stripes.
    const auto tapOffer = [&](const std::string& tab, const std::string& words) {
        return ClickOn("tabArea", tab) && showsText(words) &&
               m_run.WaitUntil([&] { return !AnimationRunning("Offers_FadeTransition"); }, "the fade's end");
    };
    ASSERT_TRUE(tapOffer("2", "Thick, cold and creamy"));
    expectInsideBoxes("English");
    EXPECT_TRUE(showsPanel("exp56-offers-shake-en"));
    ASSERT_TRUE(tapOffer("0", "Our classic burger"));

    ASSERT_TRUE(ClickOn("SpanishButtonBackground", "SpanishButton"));
    ASSERT_TRUE(TrayShows("SpanishButton", "English", "label"));
    EXPECT_TRUE(TrayShows("stallNumberArea", "PUESTO #", "label"));
    ASSERT_TRUE(showsText("Nuestra hamburguesa cl\xC3\xA1sica")) << "the offer on show stays in English";
    expectInsideBoxes("Spanish");
    EXPECT_TRUE(showsPanel("exp56-offers-es"));

    // The fade to the second offer, held at its middle.
    ASSERT_TRUE(m_hook.Ask("animations hold")["ok"].asBool());
    ASSERT_TRUE(ClickOn("tabArea", "1"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return AnimationRunning("Offers_FadeTransition"); }, "the fade"));
    ASSERT_TRUE(m_hook.Ask("animations tick 0.375")["ok"].asBool());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const std::vector<Shown> texts = shown();
            return !texts.empty() && std::all_of(texts.begin(), texts.end(), [](const Shown& text) {
                return std::abs(text.offerOpacity - 0.5f) < 0.02f;
            });
        },
        "both offers half way"));
    std::vector<std::string> full;
    for (const Shown& text : shown()) {
        if (!(text.opacity < 0.99f)) {
            full.push_back(text.text);
        }
        EXPECT_NEAR(text.opacity, text.offerOpacity, 0.01f) << "\"" << text.text << "\" does not fade with its offer";
    }
    EXPECT_TRUE(full.empty()) << "at full strength mid-fade: " << ::testing::PrintToString(full);
    EXPECT_TRUE(showsPanel("exp56-offers-fade-es"));
    ASSERT_TRUE(m_hook.Ask("animations run")["ok"].asBool());
    EXPECT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning("Offers_FadeTransition"); }, "the fade's end"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, ATabbedControlWithoutEntriesSaysItsPlaylistIsEmpty)
{
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        Json::Value empty;
        empty["ID"] = "NoOffers";
        empty["Name"] = "No offers";
        empty["Assets"] = Json::Value(Json::arrayValue);
        root["Playlists"].append(empty);
    });
    EditJson(Sample("Template.json"), [](Json::Value& root) {
        for (Json::Value& daypart : root["Template"]["DayParts"]) {
            for (Json::Value& control : daypart["Phases"]["Ordering"]["Controls"]) {
                if (control["Control"] == "Tabbed") {
                    control["PlaylistID"] = "NoOffers";
                }
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketUpdate("72", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return Item("TabbedControl", "PlaylistEmpty")["visible"].asBool(); },
                                "the empty playlist's panel"));
    EXPECT_TRUE(AnyItem(Item("TabbedControl", "PlaylistEmpty"), [](const Json::Value& item) {
        return item["properties"]["text"].asString().find("Playlist Empty") != std::string::npos;
    }));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, ATicketsFirstItemBringsItsSuggestionIntoTheSidebarAndTheVoidedTicketEndsItAndItsReport)
{
    // The sidebar in place of the offers beside the order, where the ticket's items are rung up.
    EditJson(Sample("Template.json"), [](Json::Value& root) {
        for (Json::Value& daypart : root["Template"]["DayParts"]) {
            Json::Value sidebar;
            sidebar["Control"] = "Sidebar";
            sidebar["ControlID"] = "Side";
            sidebar["PlaylistID"] = "Treats";
            sidebar["Bottom"] = 160;
            sidebar["Left"] = 1440;
            sidebar["Width"] = 480;
            sidebar["Height"] = 920;
            for (Json::Value& control : daypart["Phases"]["Ordering"]["Controls"]) {
                if (control["Control"] == "Tabbed") {
                    control = sidebar;
                }
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketWithItems("81", "ACTIVE", "4.00", { "1001" }));
    ASSERT_TRUE(WaitForState("Ordering"));
    const auto picture = [&](const std::string& area) {
        const Json::Value item = Item("SidebarControl", area);
        const Json::Value* image = FindItem(item, "BackgroundImage");
        return image ? (*image)["properties"]["image-src"].asString() : std::string();
    };
    // The shake drops into the recommended area; the treats' shake plays below it.
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            return Item("SidebarControl", "primary")["visible"].asBool() &&
                   picture("primary") == "media/sample/ss-shake.png";
        },
        "the suggestion in the sidebar"));
    EXPECT_EQ(picture("secondary"), "media/sample/shake.png");
    ASSERT_TRUE(WaitForProperty("SidebarControl", "primary", "y", 460));
    EXPECT_TRUE(Shows("exp56-sidebar-suggestion"));
    // The recommendation's banner speaks the visit's language.
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(ClickOn("SpanishButtonBackground", "SpanishButton"));
    ASSERT_TRUE(TrayShows("SpanishButton", "English", "label"));
    EXPECT_TRUE(WaitForItemText("banner", "title", "Recomendado para usted"));

    // The store voids the ticket: the sidebar leaves with the order screen and the suggestion's report ends. (A
    // default rule that came first would have a row of its own.)
    m_store->Command(TicketWithItems("81", "VOIDED", "0.00", { "1001" }));
    ASSERT_TRUE(WaitForState("PreOrder"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "SidebarControl"); }, "the sidebar gone"));
    EXPECT_EQ(Traces("SELECT json_extract(StartPayload, '$.PLU') || '|' || json_extract(StartPayload, "
                     "'$.PrimaryMediaID') || '|' || json_extract(StartPayload, '$.SecondaryMediaID') || '|' || "
                     "json_extract(StartPayload, '$.CopyID') || '|' || json_extract(StartPayload, '$.RuleName') || "
                     "'|' || (EndTimeUTC > StartTimeUTC) FROM Traces WHERE StreamType = 'SuggestiveSell_v2' AND "
                     "json_extract(StartPayload, '$.PLU') = '1001' ORDER BY rowid;",
                     1),
              (std::vector<std::string> { "1001|SSShake|Shake|SS_Shake|A shake with a burger|1" }));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, TheTraysRedButtonBarEntersOnAPressAndLeavesAfterItsTime)
{
    // The pictures hold still for the screenshot.
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            for (Json::Value& asset : playlist["Assets"]) {
                asset["Duration"] = 60000;
            }
        }
    });
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    // The bar stays long enough for its screenshot on a loaded machine.
    EditJson(Sample("Payment.json"), [](Json::Value& root) { root["Settings"]["RedButtonBarTimeSeconds"] = 20; });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    EXPECT_TRUE(TrayShows("mainArea_item", "Press the red button to call a carhop", "message"));

    // The bar enters over the main area and turns the accent line red; after its time it leaves again. The press
    // comes as the retail module passes it on.
    ASSERT_TRUE(m_hook.Ask(R"(packet {"verb":"POST","resource":"/event/redbtn","to":"UI Mgr|Retail"})")["ok"].asBool());
    const auto bar = [&](bool in) {
        return m_run.WaitUntil(
            [&] {
                return Item("customer-base", "red-button-base")["visible"].asBool() == in &&
                       Item("customer-base", "mainArea_item")["visible"].asBool() != in &&
                       Item("customer-base", "topAccentLine")["properties"]["color"].asString() ==
                           (in ? "#ffc72015" : "#ffeed713");
            },
            in ? "the red-button bar in" : "the red-button bar out");
    };
    ASSERT_TRUE(bar(true));
    EXPECT_TRUE(TrayShows("red-button-text-layer", "A carhop is on the way!", "label"));
    ASSERT_TRUE(WaitForProperty("red-button-base", "red-button-text-layer", "scale-width", 1));
    EXPECT_TRUE(Shows("exp56-tray-red-button"));
    ASSERT_TRUE(bar(false));
    EXPECT_TRUE(TrayShows("mainArea_item", "Press the red button to call a carhop", "message"));
    EXPECT_EQ(Traces("SELECT StreamIdentifier FROM Traces WHERE StreamType = 'Modal' ORDER BY rowid;", 1),
              std::vector<std::string> { "RedButtonTray" });
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, TheOrderTrayFadesOutAfterTheTotalAndComesBackWholeWithTheNextOrder)
{
    EditJson(Sample("Payment.json"), [](Json::Value& root) { root["Settings"]["IdleTimeoutSeconds"] = 2; });
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketUpdate("95", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(TrayShows("totals", "Total $4.00", "total"));
    // After the total the band slides up out of view as it fades, and the payment waits for it. The animation
    // is asked for, not seen in frames: a loaded machine may draw none with the band half gone, and the payment
    // screen puts the band back. The hook answers between frames, and the fade lives through at least one.
    m_store->Command(TicketUpdate("95", "TOTALED", "4.00"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return m_hook.Ask("animation TrayControlTransition")["running"].asBool(); },
                                "the band's fade"));
    ASSERT_TRUE(WaitForState("Payment"));
    m_store->Command(TicketUpdate("95", "TOTALED", "0.00"));
    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));

    // A second order brings the order screen back with its tray in place and every layer opaque.
    m_store->Command(TicketUpdate("96", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(TrayShows("totals", "Total $4.00", "total"));
    const Json::Value tray = Item("base", "TrayControl");
    EXPECT_EQ(Floats(tray["frame"]), (std::vector<float> { 0, 0, 1920, 160 }));
    std::vector<std::string> seeThrough;
    AnyItem(tray, [&](const Json::Value& item) {
        const std::string opacity = item["properties"]["opacity"].asString();
        if (item["type"].asString() == "Core::CLKLayerItem" && (opacity.empty() || std::stof(opacity) < 0.99f)) {
            seeThrough.push_back(item["id"].asString());
        }
        return false;
    });
    EXPECT_EQ(seeThrough, std::vector<std::string>());
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The retail module announces the next car's order (started, or totaled at once) a module step before the order
// driver sends its first receipt: the test passes the event on as the module does and holds the ticket back. Till
// the receipt the order screen shows nothing of the last visit's order, neither its rows nor its tax and total.
TEST_F(Exp56ProgramTest, TheNextCarsOrderScreenShowsNothingOfTheLastVisitsOrderBeforeItsOwnReceipt)
{
    HoldMenusStill();
    // The totaled order stays on its confirmation while the test looks at it.
    SetPaymentSettings({ { "OrderConfirmationWaitSeconds", 60 } });
    // Three cars come and go within seconds: the sensor counts as bad only for five events within one.
    ASSERT_NO_FATAL_FAILURE(StartOnline(2, R"("Sensors": { "SonarTimeLimitSeconds": 1 },)"));
    const auto orderShows = [&](const Json::Value& tree, const std::string& text) {
        return AnyItem(stall_window_test::ItemIn(tree, "base", "OrderControl"), [&](const Json::Value& item) {
            for (const std::string& name : item["properties"].getMemberNames()) {
                if (item["properties"][name].asString().find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    };
    struct Visit {
        const char* ticket;
        const char* plu;
        const char* product;
        const char* due;
        const char* tax;
        const char* event;
        const char* state;
        const char* ticketState;
    };
    const Visit visits[] = {
        { "31", "1002", "Golden fries", "4.00", "0.30", nullptr, "Ordering", "ACTIVE" },
        { "32", "1003", "Vanilla shake", "6.00", "0.45", "/event/order", "Ordering", "ACTIVE" },
        { "33", "2002", "Breakfast burrito", "3.00", "0.20", "/event/total", "OrderConfirmation", "TOTALED" },
    };
    const Visit* last = nullptr;
    int cars = 0;
    for (const Visit& visit : visits) {
        SCOPED_TRACE(visit.ticket);
        if (last) {
            // The last order is delivered and its visit ends by its eating time; the next car pulls in.
            m_store->Command(TicketWithItems(last->ticket, "COMPLETE", "0.00", { last->plu }, last->tax));
            ASSERT_TRUE(WaitForState("PostOrderEat"));
            ASSERT_TRUE(WaitForState("Empty"));
            m_sonar.SetCar(false);
            ASSERT_TRUE(WaitFor("Car: out", cars));
        }
        m_sonar.SetCar(true);
        ++cars;
        ASSERT_TRUE(WaitForState("PreOrder"));
        if (visit.event) {
            const std::string packet =
                std::string(R"(packet {"verb":"POST","resource":")") + visit.event + R"(","to":"UI Mgr|Retail"})";
            ASSERT_TRUE(m_hook.Ask(packet)["ok"].asBool());
            ASSERT_TRUE(WaitForState(visit.state));
            FramesAfter(3);
            const Json::Value tree = m_hook.Ask("tree");
            EXPECT_FALSE(orderShows(tree, last->product));
            EXPECT_EQ(stall_window_test::ItemIn(tree, "totals", "tax")["properties"]["text"].asString(), "");
            EXPECT_EQ(stall_window_test::ItemIn(tree, "totals", "total")["properties"]["text"].asString(), "");
        }
        m_store->Command(TicketWithItems(visit.ticket, visit.ticketState, visit.due, { visit.plu }, visit.tax));
        ASSERT_TRUE(WaitForState(visit.state));
        EXPECT_TRUE(TrayShows("totals", std::string("Tax $") + visit.tax, "tax"));
        EXPECT_TRUE(TrayShows("totals", std::string("Total $") + visit.due, "total"));
        EXPECT_TRUE(m_run.WaitUntil([&] { return orderShows(m_hook.Ask("tree"), visit.product); }, visit.product));
        last = &visit;
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(Exp56ProgramTest, TheTraySaysGoodbyeWhenTheServedCustomerChecksOutAndThenShowsTheStall)
{
    // The pictures hold still for the screenshot.
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            for (Json::Value& asset : playlist["Assets"]) {
                asset["Duration"] = 60000;
            }
        }
    });
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    // The goodbye stays long enough for its screenshot; the eat time-out would end the visit before it has run.
    EditJson(Sample("Payment.json"),
             [](Json::Value& root) { root["Settings"]["VisitCompleteMessageTimeSeconds"] = 12; });
    ASSERT_NO_FATAL_FAILURE(StartOnline(120));
    m_sonar.SetCar(true);
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(RetailProgramTest::Retail("RQST", "CHECKIN", "/customer",
                                               R"({"Customer":{"CustomerInfo":{"ID":"c1","FirstName":"Ann"}}})"));
    EXPECT_TRUE(TrayShows("customerInfoArea", "Hi, Ann", "name"));
    ASSERT_TRUE(WaitFor("Modal CustomerMessage closed (2)"));
    m_store->Command(TicketUpdate("97", "ACTIVE", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    m_store->Command(TicketUpdate("97", "COMPLETE", "0.00"));
    ASSERT_TRUE(WaitForState("PostOrderEat"));
    ASSERT_TRUE(WaitFor("Modal DeliveryOverlay closed (2)"));

    m_store->Command(RetailProgramTest::Retail(
        "RQST", "CHECKOUT", "/customer", R"({"Customer":{"CustomerInfo":{"ID":"c1"},"CustomerCheckoutReason":2}})"));
    EXPECT_TRUE(TrayShows("mainArea_item", "Thanks, come again!", "message"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Item("mainArea_item", "mainArea_opacity_layer")["visible"].asBool(); },
                                "the goodbye's cover"));
    EXPECT_TRUE(Shows("exp56-tray-goodbye"));
    // After its time the band fades over to the stall number and the red button's call.
    EXPECT_TRUE(TrayShows("mainArea_item", "Press the red button to call a carhop", "message"));
    EXPECT_TRUE(TrayShows("stallNumberArea", "STALL #", "label"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return !Item("customer-base", "base_opacity_layer")["visible"].asBool(); },
                                "the band's cover gone"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace

}  // namespace exp56_program_test
