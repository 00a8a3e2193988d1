// The DriveThru experience in the real stall as a drive-thru stall runs it: portrait, in kiosk mode on a portrait
// screen, with the sample campaign and the store simulator. An order walks the four states; its total shows over
// the whole screen until its time is up; a payment after the total leaves the next order alone. To remake the
// screenshot after an intended change, run with LK_REMAKE_REFERENCES=1, look at the new file and commit it.

#include "DriveThruProgramFixture.h"

#include "stall/PaymentProgramFixture.h"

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

// The drive-thru stall with the payment processor, its interface library and the simulated engine beside it.
class DriveThruPaymentProgramTest : public DriveThruProgramFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DriveThruProgramFixture::SetUp());
        m_processorPort = payment_program_test::InstallPaymentProcessor(m_dir, Root());
        // The total stands while the store changes it.
        SetPaymentSettings({ { "DriveThruPreOverlayTimeSeconds", 1 }, { "DriveThruTotalTimeoutSeconds", 600 } });
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(m_dir.Path() / "prog" / "tillward")) {
            kill(pid, SIGKILL);
        }
        DriveThruProgramFixture::TearDown();
    }

    void Engine(const std::string& control) { m_dir.Replace("prog/Quindel/sim-control.txt", control); }

    void StartWithProcessor()
    {
        ASSERT_NO_FATAL_FAILURE(StartOnline(R"(, "Payment": { "ConnectPaymentProcessorPort": )" +
                                            std::to_string(m_processorPort) +
                                            R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1 })"));
        ASSERT_TRUE(WaitFor("(Retail) Processor is idle. Payment now active."));
    }

    // The store's ticket 41, once the payment driver has looked at it.
    void Ticket(const std::string& state, const std::string& due, const std::string& total)
    {
        const std::string looked = "(Retail) Non-payment ticket change (TKT 41.0).";
        ASSERT_TRUE(CatchUpWithLog());
        const int before = Count(looked);
        m_store->Command(R"(pos-ticket {"Id":"41","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":")" +
                         total + R"(","Tax":"0.52"})");
        ASSERT_TRUE(WaitFor(looked, before + 1));
    }

    bool OverlaySays(const std::string& text)
    {
        return m_run.WaitUntil([&] { return TreeHasText(m_hook.Ask("tree"), text); }, text, std::chrono::seconds(30));
    }

    int m_processorPort = 0;
};

// The customer pays at the window, as the total says: a card on the terminal is never claimed, charged or booked,
// and the total over the screen and the tray say the store's latest total, also one changed while it stands.
TEST_F(DriveThruPaymentProgramTest, ACardOnTheTerminalIsNeverChargedAndTheTotalShownIsTheStoresLatest)
{
    Engine("swipe = good\n");
    m_countContaining = true;
    ASSERT_NO_FATAL_FAILURE(StartWithProcessor());
    ASSERT_NO_FATAL_FAILURE(Ticket("ACTIVE", "8.17", "8.17"));
    ASSERT_TRUE(WaitForState("Ordering"));
    ASSERT_NO_FATAL_FAILURE(Ticket("TOTALED", "8.17", "8.17"));
    ASSERT_TRUE(WaitForState("Total"));
    ASSERT_TRUE(OverlaySays("Your total is $8.17"));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Please pull forward to the window"));
    EXPECT_TRUE(TrayReads("total", "Total $8.17"));

    // The store takes a coupon off without opening the order again.
    ASSERT_NO_FATAL_FAILURE(Ticket("TOTALED", "10.17", "10.17"));
    EXPECT_TRUE(OverlaySays("Your total is $10.17"));
    EXPECT_TRUE(TrayReads("total", "Total $10.17"));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Please pull forward to the window"));
    EXPECT_FALSE(TreeHasText(m_hook.Ask("tree"), "$8.17"));

    // Paid at the window.
    ASSERT_NO_FATAL_FAILURE(Ticket("PAID", "0.00", "10.17"));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Begin Auto-Tender"), 0);
    EXPECT_EQ(Count("Swipe received, claim"), 0);
    EXPECT_EQ(Count("Payment finished"), 0);
    EXPECT_TRUE(m_store->Events("pos-claim").empty());
    EXPECT_TRUE(m_store->Events("pos-booked").empty());
    // Neither the payment driver, its link nor the processor complains of the card left on the terminal.
    for (const testing_support::LogLine& line : Lines()) {
        if (line.level == "Error" &&
            (line.message.find("(Retail)") != std::string::npos || line.message.find("ayment") != std::string::npos)) {
            ADD_FAILURE() << line.message;
        }
    }
    const std::vector<testing_support::LogLine> processor =
        testing_support::ParseLog(testing_support::ReadDayLog(Root() + "/logs/tillward"));
    EXPECT_FALSE(processor.empty());
    for (const testing_support::LogLine& line : processor) {
        EXPECT_NE(line.level, "Error") << line.message;
    }
    EXPECT_TRUE(OverlaySays("Your total is $10.17"));
    EXPECT_EQ(State(), "Total");
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
