// The DriveThru experience in the real stall as a drive-thru stall runs it: portrait, in kiosk mode on a portrait
// screen, with the sample campaign and the store simulator. An order walks the four states; its total shows over
// the whole screen until its time is up; a payment after the total leaves the next order alone. To remake the
// screenshot after an intended change, run with LK_REMAKE_REFERENCES=1, look at the new file and commit it.

#include "DriveThruProgramFixture.h"

namespace {

using namespace drivethru_program_test;

class DriveThruProgramTest : public DriveThruProgramFixture {};

TEST_F(DriveThruProgramTest, AnOrderShowsItsTotalOverTheScreenAndAPaymentAfterItLeavesTheNextOrderAlone)
{
    PinDaypart("Lunch");
    // The slides under the total stand still, so the whole window compares.
    for (const char* playlist : { "DriveThruMenu", "DriveThruShow", "DriveThruOffers" }) {
        SetDurations(playlist, 600000);
    }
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
    ASSERT_TRUE(CatchUpWithLog());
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
    ASSERT_TRUE(CatchUpWithLog());
    const std::vector<std::string> walked = Transitions();
    EXPECT_EQ(walked, (std::vector<std::string> {
                          "PreOrder -> PreOrder", "PreOrder -> Ordering", "Ordering -> OrderConfirmationAnimation",
                          "OrderConfirmationAnimation -> Total", "Total -> PreOrder", "PreOrder -> Ordering" }));
    // Each state change is posted for the demo manager; activation posts once more.
    EXPECT_TRUE(WaitFor(kStatePacket, static_cast<int>(walked.size()) + 1));
    EXPECT_EQ(Count(kStatePacket), static_cast<int>(walked.size()) + 1);

    // The largest amounts the tray is made for show whole.
    m_store->Command(TicketUpdate("42", "ACTIVE", "9999.99", "9999.99", "999.99"));
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return TreeHasText(m_hook.Ask("tree"), "Total $9999.99"); }, "the largest total"));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Tax $999.99"));
    FramesAfter(30);
    // The tray alone: the slides above it change with time.
    EXPECT_TRUE(ShowsArea("drivethru-tray-largest", 0, 1770, 1080, 150));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(DriveThruProgramTest, TheOrderAndItsLargestTotalShowWholeInThePortraitWindow)
{
    ASSERT_NO_FATAL_FAILURE(WalkOrderAndTotal("drivethru"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The portrait window fills the portrait screen whatever the display says of its rotation: none readable, a
// natively portrait panel reporting none, or a landscape panel turned left.
TEST_F(DriveThruProgramTest, ThePortraitWindowFillsThePortraitScreenHoweverItsRotationReads)
{
    for (const char* display :
         { "{}", R"({ "output": "screen", "rotation": "normal" })", R"({ "output": "screen", "rotation": "left" })" }) {
        SCOPED_TRACE(display);
        const std::string machine = m_dir.Write("machine.json", std::string(R"({ "display": )") + display + " }");
        setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
        ASSERT_TRUE(Start(R"(, "KioskMode": true, "StallType": "DriveThru", "StallOrientation": 1)"));
        FramesAfter(5);
        std::optional<testing_support::X11Image> image;
        m_run.WaitUntil([&] { return (image = testing_support::CaptureX11Window()).has_value(); }, "the window");
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 1080);
        EXPECT_EQ(image->height, 1920);
        // The layout spans the client area, so the corners of the design are on screen.
        const Json::Value root = m_hook.Ask("tree")["roots"][0u];
        ASSERT_EQ(root["window"].size(), 4u);
        EXPECT_EQ(root["window"][2].asFloat(), 1080);
        EXPECT_EQ(root["window"][3].asFloat(), 1920);
        m_run.Close(SIGKILL);
        m_hook.Reset();
    }
}

}  // namespace
