// The DriveThru driver on a window without a device, its package stacked, a real retail mode and a clock the
// test moves by hand: its layout, its four states with their screens, the overlays, the learn-more actions and
// the records of the visit. The phase screens are swapped for screens of recording controls where the calls the
// screen gets matter.

#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

#include "data/marketing/MarketingRecords.h"
#include "data/report/shared/BaseStateStream.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/packages/ExpDriveThruControllers.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"
#include "utilities/configuration/Configuration.h"

#include "Exp56Fixture.h"
#include "DriveThruWindowFixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace experience_driver_drive_thru_test {

namespace {

using DriveThruOverlayId::Idle;
using DriveThruOverlayId::LearnMoreModal;
using DriveThruOverlayId::TotalOverlay;
using State = DriveThruState;

// The driver gets its time through a plain function pointer, so the clock lives at namespace level
// and not in the fixture. SetUp puts it back to 1000 for each test, but Start does not, so in
// tests that loop over cases the time runs on from one case to the next. Timings are checked as
// differences for that reason.
int64_t g_seconds = 0;
int64_t FakeSeconds() { return g_seconds; }

// Writes each call into the journal; the "Total" animation finishes when the test says so.
class JournalControl : public CBaseExperienceControl {
public:
    // Both arguments are kept as references to members of the fixture. A test that flips the flag
    // is therefore seen at the next IsAnimationFinished call, with no need to reach the control
    // inside its screen.
    JournalControl(std::vector<std::string>& journal, const bool& totalFinished)
        : m_journal(journal)
        , m_totalFinished(totalFinished)
    {}

    void PlayAnimation(const std::string& name) override { Note("play " + name); }
    // An animation with a name other than "Total" counts as finished at once, so "Total" alone can
    // hold the driver back, and just while the test keeps the flag false.
    bool IsAnimationFinished(const std::string& name) override { return name != "Total" || m_totalFinished; }
    void Build() override {}
    void OnTimerElapsed() override { Note("timer"); }
    void Show() override { Note("show"); }
    void Hide() override { Note("hide"); }
    void Refresh() override { Note("refresh"); }
    void OnEvent(const std::string& eventName, void* data) override
    {
        // The payload is an untyped pointer, so it is read as a string for "ActionClosed" alone;
        // for other events it is left untouched. With the action "Learn" the entry of the Ordering
        // screen reads "Ordering event ActionClosed Learn", and with null data the id is simply
        // left out.
        Note("event " + eventName +
             (data && eventName == "ActionClosed" ? " " + *static_cast<std::string*>(data) : std::string()));
    }

private:
    // The control's name leads each entry. Start names the control after its screen, so an entry
    // such as "PreOrder timer" also tells which screen was called.
    void Note(const std::string& call) { m_journal.push_back(GetName() + " " + call); }

    std::vector<std::string>& m_journal;
    const bool& m_totalFinished;
};

// Tests work in a fixed order: SetUp initialises the driver, Start configures and starts it, Reach
// walks it to a state, and Frame lets it act on events and time. Tests with several cases reuse
// the one driver, so each case has to end with Stop and has to clear the flags it may leave
// pending.
class ExperienceDriverDriveThruTest : public DriveThruWindowFixture {
protected:
    void SetUp() override
    {
        g_seconds = 1000;
        DriveThruWindowFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a mode or window that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        CRetailUIMode::ContentTables tables;
        // The dollar sign is literal text and @(Total) is the variable. With no total the line
        // reads "Total $", with a total of 8.17 it reads "Total $8.17"; the overlay tests check
        // both.
        tables.copy["TotalOverlayTotal"] = exp56_test::CopyEntry("TotalOverlayTotal", "Total $@(Total)");
        tables.copy["TotalOverlayMessage"] = exp56_test::CopyEntry("TotalOverlayMessage", "Pull forward");
        CActionDefinition learn;
        learn.ID = "Learn";
        learn.Type = static_cast<int32_t>(CampaignActionType::Modal);
        // One text box is enough to tell this action from "Bare", which starts as a copy of it and
        // has its boxes cleared. The table holds its own copy of "Learn" by then, so the clearing
        // does not reach it.
        learn.TextOverlays.resize(1);
        tables.actions["Learn"] = learn;
        CActionDefinition bare = learn;
        bare.ID = "Bare";
        bare.TextOverlays.clear();
        tables.actions["Bare"] = bare;
        Mode()->SetContentTables(std::move(tables));
        // The content tables are in the mode before the driver is made, so the driver finds the
        // copy and the two actions whenever it asks the mode for them.
        m_driver = std::make_unique<CExperienceDriver_DriveThru>(&FakeSeconds);
        m_driver->Init(Mode(), m_window.get(), "DriveThru");
    }

    // The two phases of the DriveThru template, with the payment file's default timings unless given.
    static StandardMarketingRecord Campaign(int32_t preOverlay = 10, int32_t total = 30)
    {
        StandardMarketingRecord record;
        // Both phases start without controls. Those a test adds to phase 2 turn up on the
        // "Ordering" screen, as the layout test shows.
        for (int phase : { 1, 2 }) {
            record.Phases[phase].Phase = phase;
        }
        record.PaymentSettings.DriveThruPreOverlayTimeSeconds = preOverlay;
        record.PaymentSettings.DriveThruTotalTimeoutSeconds = total;
        return record;
    }

    // Configures, puts recording screens in place of the phase screens and starts.
    void Start(const StandardMarketingRecord& record = Campaign())
    {
        // Configure comes first because it builds the real phase screens; the recording screens
        // then take their names, and Start shows the first of them. The record may be the default
        // argument, a temporary that is gone once this function returns, so the driver must have
        // taken the timings it needs later by then.
        m_driver->Configure(&record);
        for (const char* name : { "PreOrder", "Ordering" }) {
            auto screen = std::make_unique<CBaseExperienceScreen>();
            screen->AddControl(name, "Recording", LKRect(), std::make_unique<JournalControl>(m_journal, m_finished));
            m_driver->AddScreen(name, std::move(screen));
        }
        // A test may have left the flag false in an earlier round. Reach needs it true, because
        // the driver does not go on to Total while the animation still runs.
        m_finished = true;
        m_driver->Start();
    }

    // Events raised through the OnEvent calls just mark something as pending; the change of state
    // comes with the update. A test that raises an event has to run a frame before it looks at the
    // state.
    void Frame() { m_driver->Update(); }

    void Reach(State state)
    {
        // The walk expects a started driver in PreOrder and calls itself for the state before the
        // wanted one. Total, for example, goes through Ordering and the animation, then moves the
        // clock by the overlay time, which is 10 seconds by default.
        switch (state) {
        case State::PreOrder:
            break;
        case State::Ordering:
            m_driver->OnEventOrder();
            Frame();
            break;
        case State::OrderConfirmationAnimation:
            Reach(State::Ordering);
            m_driver->OnEventTotal();
            Frame();
            break;
        case State::Total:
            Reach(State::OrderConfirmationAnimation);
            g_seconds += m_driver->GetPreOverlayTimeSeconds();
            Frame();
            break;
        }
        // The check runs at each level of the walk, so reaching Total checks Ordering, the
        // animation and Total in turn. A failure ends this call but not the test that made it.
        ASSERT_EQ(m_driver->GetState(), state);
    }

    std::string Screen() const
    {
        // After a stop there is no current screen; the placeholder keeps the comparison a plain
        // string one and shows up readably in a failure.
        return m_driver->GetCurrentScreen() ? m_driver->GetCurrentScreen()->GetName() : std::string("<none>");
    }

    // Returns null when no such item is in the graph, which is how the tests see that an overlay
    // has really been taken down and not just marked as hidden.
    CLKBaseItem* RootItem(const char* id) const { return m_window->GetItemGraph().FindChild(id); }

    // The "/state" packets the UI sent, with their state names.
    std::vector<std::string> SentStates()
    {
        std::vector<std::string> states;
        // Reading empties the queue, and packets for other resources or destinations are thrown
        // away on the way. A second call gives the states sent since the first, in the order they
        // were sent, so tests also call it just to drop what came before.
        while (std::unique_ptr<CAppBusPacket> packet = m_fromUI.Pop()) {
            if (packet->GetResource() == "/state" && packet->GetDestination() == "DemoMgr") {
                const std::string* name = packet->GetPayload<std::string>(CAppBusPacket::PayloadIndex::First);
                states.push_back(name ? *name : "<none>");
            }
        }
        return states;
    }

    // Hands out the entries and leaves an empty journal, so the next check sees nothing but the
    // calls made after this one.
    std::vector<std::string> TakeJournal() { return std::exchange(m_journal, {}); }

    // Looks for the entry at any position and leaves the journal as it is. Tests that care about
    // order or about extra calls compare the result of TakeJournal instead.
    bool Journaled(const std::string& call) const
    {
        return std::find(m_journal.begin(), m_journal.end(), call) != m_journal.end();
    }

    std::vector<std::string> m_journal;
    bool m_finished = true;
};

using Event = std::function<void(CExperienceDriver_DriveThru&)>;
const Event kOrder = [](CExperienceDriver_DriveThru& d) { d.OnEventOrder(); };
const Event kTotal = [](CExperienceDriver_DriveThru& d) { d.OnEventTotal(); };
const Event kPaid = [](CExperienceDriver_DriveThru& d) { d.OnEventPaid(); };
// Delivery has no event call of its own name here: it reaches the driver as a scan, and the flag
// that goes with it is the delivery one.
const Event kDelivery = [](CExperienceDriver_DriveThru& d) { d.OnEventScan(); };
const Event kCancel = [](CExperienceDriver_DriveThru& d) { d.OnEventCancel(); };
const Event kReset = [](CExperienceDriver_DriveThru& d) { d.OnEventReset(); };
const Event kDisconnected = [](CExperienceDriver_DriveThru& d) { d.OnEventDisconnected(); };
const Event kDown = [](CExperienceDriver_DriveThru& d) { d.OnEventDown(); };
const Event kConnected = [](CExperienceDriver_DriveThru& d) { d.OnEventConnected(); };

TEST_F(ExperienceDriverDriveThruTest, LayoutBuildsEachPhaseWithItsControlsTrayAndHotspotsForTheOrientation)
{
    StandardMarketingRecord record = Campaign();
    CControlDefinition order;
    // The four definitions cover the ways a control can go: type 1 becomes the order confirmation,
    // type 3 the slider, type 4 is unknown and skipped, and type 0 is a slideshow that is skipped
    // because its playlist is empty. Two of four are built, and the skipped ones leave no gap in
    // the list.
    order.Control = 1;
    order.ControlID = "Order";
    order.Bottom = 160;
    order.Width = 1080;
    order.Height = 1760;
    CControlDefinition sidebar;
    sidebar.Control = 4;
    CControlDefinition emptyShow;
    emptyShow.Control = 0;
    emptyShow.ControlID = "Show";
    emptyShow.PlaylistName = "Nothing";
    CControlDefinition slider;
    slider.Control = 3;
    slider.ControlID = "Slide";
    slider.PlaylistName = "Main";
    slider.Assets.resize(2);
    record.Phases[2].Controls = { order, sidebar, emptyShow, slider };

    struct Case {
        int orientation;
        LKRect left;
        LKRect right;
    };
    // The hotspots are 250 by 250 and sit at the two ends of the edge furthest along y.
    // Orientations 0 and 2 are 1920 by 1080, so x is 1920 - 250 = 1670 and y is 1080 - 250 = 830.
    // Orientations 1 and 3 are 1080 by 1920, which swaps the two results.
    for (const Case& c : { Case { 0, { 0, 830, 250, 250 }, { 1670, 830, 250, 250 } },
                           Case { 1, { 0, 1670, 250, 250 }, { 830, 1670, 250, 250 } },
                           Case { 2, { 0, 830, 250, 250 }, { 1670, 830, 250, 250 } },
                           Case { 3, { 0, 1670, 250, 250 }, { 830, 1670, 250, 250 } } }) {
        SCOPED_TRACE(c.orientation);
        g_pConfiguration->SetInt("App", "StallOrientation", c.orientation, "test");
        m_log.Messages();
        m_driver->Configure(&record);
        EXPECT_TRUE(m_log.Has("Unknown control type 4, skipping control"));
        EXPECT_TRUE(m_log.Has("Not creating Slideshow control since playlist Nothing is empty"));
        ASSERT_NE(m_driver->FindScreen("PreOrder"), nullptr);
        EXPECT_EQ(m_driver->FindScreen("Payment"), nullptr);
        std::vector<std::string> controls;
        for (const auto& control : m_driver->FindScreen("Ordering")->GetActiveControls()) {
            controls.push_back(control->GetName() + ":" + control->GetTypeName());
        }
        EXPECT_EQ(controls, (std::vector<std::string> { "Order:OrderConfirmation", "Slide:Slider", "Tray:Tray",
                                                        "LeftHotspot:Hotspot", "RightHotspot:Hotspot" }));
        // The indexes follow the list checked just above: the two phase controls, then the tray
        // and the hotspots, which the driver adds itself. The definition's Bottom becomes the
        // frame's y, so the order control starts at 160, right where the tray of height 160 ends,
        // and 160 + 1760 fills the 1920 of a portrait screen.
        const auto& built = m_driver->FindScreen("Ordering")->GetActiveControls();
        EXPECT_EQ(built[0]->GetFrame(), LKRect(0, 160, 1080, 1760));
        EXPECT_EQ(built[1]->GetPlaylistItems().size(), 2u);
        EXPECT_EQ(built[2]->GetFrame(), LKRect(0, 0, 1080, 160));
        EXPECT_EQ(built[3]->GetFrame(), c.left);
        EXPECT_EQ(built[4]->GetFrame(), c.right);
        // The next orientation has to build its screens anew; the hotspots' frames are worked out
        // from the orientation set at the time of Configure.
        m_driver->DeleteScreens();
    }
    // The timings outlive the screens: they were taken from the record and are still there after
    // the screens are deleted.
    EXPECT_EQ(m_driver->GetPreOverlayTimeSeconds(), 10);
    EXPECT_EQ(m_driver->GetTotalTimeoutSeconds(), 30);

    m_driver->Configure(nullptr);
    EXPECT_TRUE(m_log.Has("No experience definition to configure the DriveThru experience"));
}

// Each row of the state tables: the event in the state, the state and screen it leads to and the flags it
// leaves pending. The flags not named stay as they were.
TEST_F(ExperienceDriverDriveThruTest, EachStateTakesItsEventsInTheOrderOfItsTable)
{
    struct Case {
        const char* name;
        State from;
        std::vector<Event> events;
        State to;
        const char* screen;
        // What is still pending afterwards, as the getters tell.
        std::vector<bool (CBaseExperienceDriver::*)() const> pending;
    };
    using D = CBaseExperienceDriver;
    // One frame takes one event, the first in the state's order of precedence and not the first
    // raised. With total and then order raised in PreOrder, the order is taken, the state becomes
    // Ordering and the total stays pending for a later frame. An event can also be taken without a
    // change, as paid in PreOrder is: its flag is cleared and the state stays. The rows that raise
    // a second, lower event are there to prove this order.
    const Case cases[] = {
        { "order in PreOrder", State::PreOrder, { kOrder }, State::Ordering, "Ordering", {} },
        { "total in PreOrder skips the animation", State::PreOrder, { kTotal }, State::Total, "Ordering", {} },
        { "order before total in PreOrder",
          State::PreOrder,
          { kTotal, kOrder },
          State::Ordering,
          "Ordering",
          { &D::IsTotalPending } },
        { "delivery in PreOrder, the next one left",
          State::PreOrder,
          { kDelivery, kCancel, kConnected },
          State::PreOrder,
          "PreOrder",
          { &D::IsCancelPending, &D::IsConnectedPending } },
        { "reset, disconnected and down in PreOrder",
          State::PreOrder,
          { kReset, kDisconnected, kDown },
          State::PreOrder,
          "PreOrder",
          { &D::IsDisconnectedPending, &D::IsDownPending } },
        { "paid in PreOrder is let go", State::PreOrder, { kPaid }, State::PreOrder, "PreOrder", {} },
        { "order in Ordering",
          State::Ordering,
          { kOrder, kConnected },
          State::Ordering,
          "Ordering",
          { &D::IsConnectedPending } },
        { "total in Ordering", State::Ordering, { kTotal }, State::OrderConfirmationAnimation, "Ordering", {} },
        { "paid in Ordering", State::Ordering, { kPaid }, State::OrderConfirmationAnimation, "Ordering", {} },
        { "total before paid in Ordering",
          State::Ordering,
          { kPaid, kTotal },
          State::OrderConfirmationAnimation,
          "Ordering",
          { &D::IsPaidPending } },
        { "delivery in Ordering", State::Ordering, { kDelivery }, State::PreOrder, "PreOrder", {} },
        { "cancel in Ordering", State::Ordering, { kCancel }, State::PreOrder, "PreOrder", {} },
        { "reset in Ordering", State::Ordering, { kReset }, State::PreOrder, "PreOrder", {} },
        { "disconnected in Ordering", State::Ordering, { kDisconnected }, State::PreOrder, "PreOrder", {} },
        { "down in Ordering",
          State::Ordering,
          { kDown, kConnected },
          State::PreOrder,
          "PreOrder",
          { &D::IsConnectedPending } },
        { "connected in Ordering", State::Ordering, { kConnected }, State::Ordering, "Ordering", {} },
        { "order in the animation", State::OrderConfirmationAnimation, { kOrder }, State::Ordering, "Ordering", {} },
        { "cancel waits out the animation",
          State::OrderConfirmationAnimation,
          { kCancel },
          State::OrderConfirmationAnimation,
          "Ordering",
          { &D::IsCancelPending } },
        { "order in Total", State::Total, { kOrder }, State::Ordering, "Ordering", {} },
        { "total in Total", State::Total, { kTotal }, State::Total, "Ordering", {} },
        { "delivery in Total ends the visit", State::Total, { kDelivery }, State::PreOrder, "PreOrder", {} },
        { "connected in Total", State::Total, { kConnected }, State::Total, "Ordering", {} },
        { "paid in Total is let go", State::Total, { kPaid }, State::Total, "Ordering", {} },
        { "cancel in Total", State::Total, { kCancel }, State::PreOrder, "PreOrder", {} },
        { "reset in Total", State::Total, { kReset }, State::PreOrder, "PreOrder", {} },
        { "disconnected in Total", State::Total, { kDisconnected }, State::PreOrder, "PreOrder", {} },
        { "down in Total", State::Total, { kDown }, State::PreOrder, "PreOrder", {} },
    };
    // All nine flags are checked in each row, so a flag the row does not name must be clear. The
    // number in a failure message is the place in this list, from 0 for order to 8 for connected.
    const std::vector<bool (CBaseExperienceDriver::*)() const> flags = {
        &D::IsOrderPending, &D::IsTotalPending,        &D::IsPaidPending, &D::IsDeliveryPending,  &D::IsCancelPending,
        &D::IsResetPending, &D::IsDisconnectedPending, &D::IsDownPending, &D::IsConnectedPending,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Reach(c.from);
        for (const Event& event : c.events) {
            event(*m_driver);
        }
        Frame();
        // The names are compared instead of the enum values so that a failure prints the states in
        // words.
        EXPECT_EQ(CExperienceDriver_DriveThru::GetStateName(m_driver->GetState()),
                  CExperienceDriver_DriveThru::GetStateName(c.to));
        EXPECT_EQ(Screen(), c.screen);
        EXPECT_EQ(ReportedScreen(), c.screen);
        for (size_t i = 0; i < flags.size(); ++i) {
            const bool expected = std::find(c.pending.begin(), c.pending.end(), flags[i]) != c.pending.end();
            EXPECT_EQ((m_driver.get()->*flags[i])(), expected) << "flag " << i;
        }
        // Of the four states, PreOrder is the one in which the experience may be switched; in the
        // other three a visit is under way.
        EXPECT_EQ(m_driver->CanSwitchExperience(), c.to == State::PreOrder);
        m_driver->Stop();
        // Some rows end with flags still pending, such as the cancel that waits out the animation.
        // The next row uses the same driver, so a flag left set would be taken in its first frames
        // and send it to the wrong state.
        for (auto flag : { &D::SetOrderPending, &D::SetTotalPending, &D::SetPaidPending, &D::SetDeliveryPending,
                           &D::SetCancelPending, &D::SetResetPending, &D::SetDisconnectedPending, &D::SetDownPending,
                           &D::SetConnectedPending }) {
            (m_driver.get()->*flag)(false);
        }
    }
}

// A drive-thru pays after its total: the payment must not send the next order straight to the total animation.
TEST_F(ExperienceDriverDriveThruTest, PaidAfterTheTotalLeavesTheNextOrderInOrdering)
{
    for (State paidIn : { State::OrderConfirmationAnimation, State::Total }) {
        SCOPED_TRACE(CExperienceDriver_DriveThru::GetStateName(paidIn));
        Start();
        Reach(paidIn);
        m_driver->OnEventPaid();
        Frame();
        // A payment during the animation does not cut it short, so this case still needs the 10
        // seconds to reach Total. The other case is there already.
        if (paidIn == State::OrderConfirmationAnimation) {
            g_seconds += 10;
            Frame();
        }
        ASSERT_EQ(m_driver->GetState(), State::Total);
        g_seconds += 30;
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::PreOrder);
        m_driver->OnEventOrder();
        // The first frame takes the order into Ordering. A paid flag left over from the last visit
        // would act in the frame after that and start the total animation, so one frame would not
        // be enough to show that it is gone.
        Frame();
        Frame();
        Frame();
        EXPECT_EQ(m_driver->GetState(), State::Ordering);
        EXPECT_FALSE(m_driver->IsPaidPending());
        m_driver->Stop();
    }
}

// Leaving the animation takes two things, the time being up and the animation being finished. The
// total comes at 1000, so 1009 is too early, and at 1010 the running animation still holds it.
// Total is entered at 1010 once the animation ends, and its 30 seconds run from there: it still
// stands at 1039 and goes at 1040.
TEST_F(ExperienceDriverDriveThruTest, TheTotalAnimationPlaysForItsTimeAndTheTotalStandsForItsTimeout)
{
    Start();
    Reach(State::Ordering);
    TakeJournal();
    // Drops the packets sent on the way to Ordering, so the list checked at the end holds just the
    // three changes made below.
    SentStates();
    m_finished = false;
    m_driver->OnEventTotal();
    Frame();
    EXPECT_TRUE(Journaled("Ordering play Total"));
    g_seconds += 9;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::OrderConfirmationAnimation);
    g_seconds += 1;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::OrderConfirmationAnimation) << "the animation still runs";
    m_finished = true;
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::Total);
    EXPECT_TRUE(m_driver->IsOverlayShowing(TotalOverlay));
    EXPECT_NE(RootItem("TotalOverlayID"), nullptr);
    g_seconds += 29;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::Total);
    g_seconds += 1;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::PreOrder);
    EXPECT_FALSE(m_driver->IsOverlayShowing(TotalOverlay));
    EXPECT_EQ(RootItem("TotalOverlayID"), nullptr);
    EXPECT_EQ(SentStates(), (std::vector<std::string> { "OrderConfirmationAnimation", "Total", "PreOrder" }));
    EXPECT_TRUE(m_log.Has("Transitioning experience states from Total -> PreOrder"));
}

// With no time before the overlay nothing plays and the next frame totals; with no time for the total the
// overlay goes in the frame after it came.
TEST_F(ExperienceDriverDriveThruTest, TimingsOfZeroAndLessMoveOnInTheNextFrame)
{
    // The clock does not move in this test, so each step comes from the frame alone: animation,
    // Total, PreOrder in three frames. A negative time behaves like zero and does not turn into a
    // long wait.
    for (int32_t seconds : { 0, -5 }) {
        SCOPED_TRACE(seconds);
        Start(Campaign(seconds, seconds));
        Reach(State::Ordering);
        TakeJournal();
        m_finished = false;
        m_driver->OnEventTotal();
        Frame();
        EXPECT_EQ(m_driver->GetState(), State::OrderConfirmationAnimation);
        EXPECT_FALSE(Journaled("Ordering play Total"));
        m_finished = true;
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::Total);
        EXPECT_NE(RootItem("TotalOverlayID"), nullptr);
        Frame();
        EXPECT_EQ(m_driver->GetState(), State::PreOrder);
        EXPECT_EQ(RootItem("TotalOverlayID"), nullptr);
        m_driver->Stop();
    }
}

// Starting sends the state name twice. A frame in which the clock stands still does not tick the
// screen, and one second later a single frame gives exactly one tick. The value 4 lies outside the
// four states and gives an empty name.
TEST_F(ExperienceDriverDriveThruTest, TheScreenTicksOnceASecondAndTheStateNamesAreReportedAndSent)
{
    Start();
    EXPECT_EQ(SentStates(), (std::vector<std::string> { "PreOrder", "PreOrder" })) << "activation, then the state";
    TakeJournal();
    Frame();
    EXPECT_TRUE(m_journal.empty());
    g_seconds += 1;
    Frame();
    EXPECT_EQ(TakeJournal(), std::vector<std::string> { "PreOrder timer" });
    EXPECT_EQ(CExperienceDriver_DriveThru::GetStateName(static_cast<State>(4)), "");
}

// The overlay stands exactly in Total, fills the screen with its two copies and animates in.
TEST_F(ExperienceDriverDriveThruTest, TheTotalOverlayFillsTheScreenWithItsCopyAndAnimatesIn)
{
    Start();
    Reach(State::Ordering);
    m_driver->OnEventTotal();
    Frame();
    g_seconds += 10;
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::Total);
    // The item found in the window is the overlay's root. Its controller gives access to the
    // layers and texts, so the checks below read what the package really set up.
    auto* overlay = dynamic_cast<Core::CLKItem*>(RootItem("TotalOverlayID"));
    ASSERT_NE(overlay, nullptr);
    auto* controller = dynamic_cast<ExpDriveThru::CTotalOverlayController*>(overlay->GetController());
    ASSERT_NE(controller, nullptr);
    // The total comes from the retail mode's current driver, which only the running program has (its walk
    // reads it); here the variable is filled empty before the copy is read.
    CTString text;
    ASSERT_NE(controller->GetTopText(), nullptr);
    ASSERT_TRUE(controller->GetTopText()->GetProperty("text", text));
    EXPECT_EQ(std::string(text), "Total $");
    ASSERT_TRUE(controller->GetBottomText()->GetProperty("text", text));
    EXPECT_EQ(std::string(text), "Pull forward");
    CTString alignment;
    ASSERT_TRUE(controller->GetTopText()->GetProperty("vertical-alignment", alignment));
    EXPECT_EQ(std::string(alignment), "far");
    // On the 1080 by 1920 screen the total takes the upper half, from y 960 up, while the dark
    // layer covers the whole screen behind both texts.
    EXPECT_EQ(controller->GetTopLayer()->GetFrame(), LKRect(0, 960, 1080, 960));
    EXPECT_EQ(controller->GetBottomLayer()->GetFrame().width, 1080);
    EXPECT_EQ(controller->GetOverlayLayer()->GetFrame(), LKRect(0, 0, 1080, 1920));

    // The entry: the layer darkens by its first second, the total comes at 1.25 s, the message slides in.
    const auto value = [](CLKBaseItem* item, const char* property) {
        // The start value lies far from any value expected below, so a property the item does not
        // have fails the check instead of passing as 0.
        float out = -1000;
        item->GetProperty(property, out);
        return out;
    };
    EXPECT_FLOAT_EQ(value(controller->GetOverlayLayer(), "opacity"), 0);
    EXPECT_FLOAT_EQ(value(controller->GetBottomLayer(), "x"), -1080);
    // Tick takes the time since the last tick, so the checks stand at 1.0, 1.25, 1.85 and 2.25
    // seconds. The message starts one screen width to the left at -1080, has gone 35 past its
    // place at 1.85 seconds and has settled at 0 by 2.25.
    CLKAnimationManager::Get().Tick(1.0f);
    EXPECT_NEAR(value(controller->GetOverlayLayer(), "opacity"), 0.9f, 0.01f);
    EXPECT_NEAR(value(controller->GetTopLayer(), "opacity"), 0, 0.01f);
    CLKAnimationManager::Get().Tick(0.25f);
    EXPECT_NEAR(value(controller->GetTopLayer(), "opacity"), 1, 0.01f);
    EXPECT_NEAR(value(controller->GetBottomLayer(), "x"), -1080, 0.5f);
    CLKAnimationManager::Get().Tick(0.6f);
    EXPECT_NEAR(value(controller->GetBottomLayer(), "x"), 35, 0.5f);
    CLKAnimationManager::Get().Tick(0.4f);
    EXPECT_NEAR(value(controller->GetBottomLayer(), "x"), 0, 0.5f);

    // Taking the overlay down has to end its entry animation too; otherwise the animation manager
    // would keep one whose items are no longer in the window.
    m_driver->OnEventCancel();
    Frame();
    EXPECT_EQ(RootItem("TotalOverlayID"), nullptr);
    EXPECT_EQ(CLKAnimationManager::Get().FindAnimation("TotalOverlayEntry"), nullptr);
}

// The store changes a totaled order's money while its total stands: the overlay says the new total at once, and a
// receipt while no overlay stands touches none.
TEST_F(ExperienceDriverDriveThruTest, TheTotalOverlaySaysTheLatestReceiptsTotal)
{
    // The copy's variable reads the total from the retail mode's current driver. Without this call
    // the overlay would say "Total $" whatever receipt arrives.
    MakeDriverCurrent();
    Start();
    // Each call makes a new receipt and hands its ownership to the driver, as the store's messages
    // do.
    const auto receive = [&](const char* total) {
        auto receipt = std::make_unique<CReceipt>();
        receipt->SetTax("0.52");
        receipt->SetTotal(total);
        m_driver->OnReceipt(std::move(receipt));
    };
    // Each step from the item to its text may find nothing, so the lambda gives a fixed text
    // instead of following a null pointer. That lets the last check ask for the total after the
    // overlay has gone.
    const auto topText = [&] {
        auto* overlay = dynamic_cast<Core::CLKItem*>(RootItem("TotalOverlayID"));
        auto* controller =
            overlay ? dynamic_cast<ExpDriveThru::CTotalOverlayController*>(overlay->GetController()) : nullptr;
        CTString text;
        return controller && controller->GetTopText() && controller->GetTopText()->GetProperty("text", text)
                   ? std::string(text)
                   : std::string("<no overlay>");
    };
    // Both receipts arrive before the overlay exists, so it has to open with the later one, 8.17,
    // and not with the first it could have seen.
    Reach(State::OrderConfirmationAnimation);
    receive("7.17");
    receive("8.17");
    g_seconds += m_driver->GetPreOverlayTimeSeconds();
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::Total);
    EXPECT_EQ(topText(), "Total $8.17");
    // No frame runs between the receipt and the check: the new text is set within OnReceipt
    // itself, and the state does not change.
    receive("10.17");
    EXPECT_EQ(topText(), "Total $10.17");
    EXPECT_EQ(m_driver->GetState(), State::Total);
    m_driver->OnEventCancel();
    Frame();
    receive("3.00");
    EXPECT_EQ(topText(), "<no overlay>");
}

// A learn-more action from an asset in Total: only the modal may stay, so the total overlay goes until the next
// transition; the customer's close ends the modal, reported as closed by them.
TEST_F(ExperienceDriverDriveThruTest, ALearnMoreActionInTotalOpensOverTheTotalAndTheCustomerClosesIt)
{
    Start();
    Reach(State::Total);
    ASSERT_NE(RootItem("TotalOverlayID"), nullptr);
    // Unlike the order events, an asset action takes effect inside the call. The modal is up and
    // the total overlay is gone before the next frame.
    m_driver->OnAssetAction("Learn");
    EXPECT_TRUE(m_driver->IsOverlayShowing(LearnMoreModal));
    EXPECT_NE(RootItem("LearnMoreModalID"), nullptr);
    EXPECT_EQ(RootItem("TotalOverlayID"), nullptr);
    EXPECT_FALSE(m_driver->IsOverlayShowing(TotalOverlay));
    EXPECT_TRUE(TraceOpen("LearnMoreModal"));
    EXPECT_TRUE(m_log.Has("Modal LearnMoreModal opened"));

    // A close that names another action is logged and changes nothing, so a late message about an
    // earlier modal cannot close the one on screen.
    m_driver->OnActionClose("Other");
    EXPECT_TRUE(m_log.Has("Received action close event with unexpected action id. Expected: Learn, Received: Other."));
    EXPECT_TRUE(m_driver->IsOverlayShowing(LearnMoreModal));
    TakeJournal();
    // The close happens in two steps. At once the screen hears of it and the held action is
    // dropped; the modal's item leaves the window in the next frame, when the overlays are settled
    // again.
    m_driver->OnActionClose("Learn");
    EXPECT_TRUE(Journaled("Ordering event ActionClosed Learn"));
    EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
    EXPECT_FALSE(TraceOpen("LearnMoreModal"));
    EXPECT_TRUE(m_log.Has("Modal LearnMoreModal closed (3)"));
    Frame();
    EXPECT_FALSE(m_driver->IsOverlayShowing(LearnMoreModal));
    EXPECT_EQ(RootItem("LearnMoreModalID"), nullptr);
    EXPECT_EQ(RootItem("TotalOverlayID"), nullptr) << "the total overlay is not allowed back in this state";
    m_driver->OnActionClose("Learn");
    EXPECT_TRUE(m_log.Has("Received action close event but saved action data is empty."));

    // The next transition allows it again.
    m_driver->OnEventOrder();
    // An order takes Total back to Ordering, and from there the usual way through the animation
    // and its 10 seconds leads to Total again with a fresh overlay.
    Frame();
    m_driver->OnEventTotal();
    Frame();
    g_seconds += 10;
    Frame();
    EXPECT_NE(RootItem("TotalOverlayID"), nullptr);
}

// An id the campaign does not have is refused before a modal is even proposed. "Bare" goes through
// the same opening and closing as "Learn", which shows that nothing on that path depends on a
// first text box.
TEST_F(ExperienceDriverDriveThruTest, AnUnknownActionIsLoggedAndOneWithoutTextsClosesLikeAnyOther)
{
    Start();
    Reach(State::Ordering);
    m_driver->OnAssetAction("NoSuchAction");
    EXPECT_TRUE(m_log.Has("Action NoSuchAction is not in the campaign; ignored"));
    EXPECT_FALSE(m_driver->IsOverlayProposed(LearnMoreModal));

    // Text boxes are optional in the actions file: an action without them is still a learn-more action.
    m_driver->OnAssetAction("Bare");
    ASSERT_TRUE(m_driver->IsOverlayShowing(LearnMoreModal));
    TakeJournal();
    m_driver->OnActionClose("Bare");
    EXPECT_FALSE(m_log.Has("Received unhandled modal action type."));
    EXPECT_TRUE(Journaled("Ordering event ActionClosed Bare"));
    EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
    EXPECT_TRUE(m_log.Has("Modal LearnMoreModal closed (3)"));
    Frame();
    EXPECT_FALSE(m_driver->IsOverlayShowing(LearnMoreModal));
    EXPECT_EQ(RootItem("LearnMoreModalID"), nullptr);
}

// A state change takes the modal down without its close: the screen that showed the asset still hears
// "ActionClosed", so the asset gives its button back; the next close finds nothing held.
TEST_F(ExperienceDriverDriveThruTest, AModalTakenDownByAStateChangeIsClosedForTheScreenThatOpenedIt)
{
    struct Case {
        const char* name;
        std::function<void(CExperienceDriver_DriveThru&)> change;
    };
    const Case cases[] = {
        { "the total on the same screen",
          [&](auto& d) {
              d.OnEventTotal();
              Frame();
              // This change needs two steps. The frame above starts the animation, and the clock
              // is moved so that the frame run by the loop enters Total, with the same screen on
              // show throughout.
              g_seconds += d.GetPreOverlayTimeSeconds();
          } },
        { "a cancel to the preorder screen", [](auto& d) { d.OnEventCancel(); } },
        { "a stop", [](auto& d) { d.Stop(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Reach(State::Ordering);
        m_driver->OnAssetAction("Learn");
        ASSERT_TRUE(m_driver->IsOverlayShowing(LearnMoreModal));
        TakeJournal();
        // The journal belongs to the fixture, so the close can still be read after a stop has
        // deleted the screen that received it.
        c.change(*m_driver);
        Frame();
        EXPECT_TRUE(Journaled("Ordering event ActionClosed Learn"));
        EXPECT_EQ(RootItem("LearnMoreModalID"), nullptr);
        EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
        m_driver->OnActionClose("Learn");
        EXPECT_TRUE(m_log.Has("Received action close event but saved action data is empty."));
        // In the "stop" case the driver is already stopped here, so a second Stop must do no harm.
        m_driver->Stop();
    }
}

// The held action went while the modal stood: proposed again, the modal is not shown without it.
TEST_F(ExperienceDriverDriveThruTest, LearnMoreProposedWithoutAnActionIsDroppedWithAWarning)
{
    Start();
    Reach(State::Ordering);
    m_driver->OnAssetAction("Learn");
    ASSERT_TRUE(m_driver->IsOverlayShowing(LearnMoreModal));
    // Teardown drops the held action while the overlay is still marked as showing. The withdrawal
    // and the arbitration after it take the modal off, so that the proposal below starts from a
    // hidden modal with no action behind it.
    m_driver->Teardown();
    m_driver->WithdrawOverlay(LearnMoreModal);
    m_driver->ArbitrateOverlays();
    ASSERT_FALSE(m_driver->IsOverlayShowing(LearnMoreModal));
    // Proposing is just a request; the arbitration decides what is shown. It has to withdraw the
    // proposal as well, or the same warning would come back with each later arbitration.
    m_driver->ProposeOverlay(LearnMoreModal);
    m_driver->ArbitrateOverlays();
    EXPECT_TRUE(m_log.Has("Trying to display Learn More modal but no action data stored in driver. Clearing "
                          "proposal for modal."));
    EXPECT_FALSE(m_driver->IsOverlayShowing(LearnMoreModal));
    EXPECT_FALSE(m_driver->IsOverlayProposed(LearnMoreModal));
    EXPECT_EQ(RootItem("LearnMoreModalID"), nullptr);
}

// Each receipt replaces and frees the one held, and carries a number never given before, so the order lists
// that compare numbers see every new receipt even where it takes the freed one's memory.
TEST_F(ExperienceDriverDriveThruTest, EachKeptReceiptReplacesTheLastAndCarriesANewNumber)
{
    Start();
    Reach(State::Ordering);
    TakeJournal();
    EXPECT_EQ(m_driver->GetReceipt(), nullptr);
    // Number 0 stands for no receipt, which is why the first real one must differ from it.
    EXPECT_EQ(m_driver->GetReceiptNumber(), 0u);
    std::vector<uint64_t> numbers;
    for (const char* total : { "1.00", "2.00", "3.00" }) {
        auto receipt = std::make_unique<CReceipt>();
        receipt->SetTax("0.10");
        receipt->SetTotal(total);
        m_driver->OnReceipt(std::move(receipt));
        EXPECT_EQ(m_driver->GetReceipt()->GetTotal(), total);
        numbers.push_back(m_driver->GetReceiptNumber());
    }
    // The checks ask for numbers that rise, not for steps of one, so tests elsewhere that take
    // numbers do not disturb this one.
    EXPECT_NE(numbers[0], 0u);
    EXPECT_LT(numbers[0], numbers[1]);
    EXPECT_LT(numbers[1], numbers[2]);
    EXPECT_EQ(m_driver->GetReceiptTax(), "0.10");
    EXPECT_EQ(m_driver->GetReceiptTotal(), "3.00");
    // Each receipt refreshes the screen's controls once, without a frame in between.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string> { "Ordering refresh", "Ordering refresh", "Ordering refresh" }));
    // A null receipt is ignored: the last one stays, with its number.
    m_driver->OnReceipt(nullptr);
    EXPECT_EQ(m_driver->GetReceiptNumber(), numbers[2]);

    // A suggestion is the order's: the next order drops it.
    m_driver->OnSuggestiveSell(std::make_unique<CExperiencePlaylistItemSet>());
    EXPECT_NE(m_driver->GetSuggestion(), nullptr);
    m_driver->OnEventCancel();
    Frame();
    m_driver->OnEventOrder();
    Frame();
    EXPECT_EQ(m_driver->GetSuggestion(), nullptr);

    // A suggestion that arrives while the next order's event waits for its frame is that order's own.
    m_driver->OnEventCancel();
    Frame();
    // The order is pending but not yet taken when the suggestion arrives. Dropping whatever is
    // held on the frame that enters Ordering would lose it, so the old suggestion has to go before
    // that point.
    m_driver->OnEventOrder();
    auto next = std::make_unique<CExperiencePlaylistItemSet>();
    next->RuleID = "Next";
    m_driver->OnSuggestiveSell(std::move(next));
    Frame();
    ASSERT_NE(m_driver->GetSuggestion(), nullptr);
    EXPECT_EQ(m_driver->GetSuggestion()->RuleID, "Next");
}

// The next car must never see the last one's order: whichever way the visit ends, nothing of it is kept.
TEST_F(ExperienceDriverDriveThruTest, AVisitThatEndsLeavesNothingOfItsOrderForTheNextCar)
{
    // Each ending just raises its event or moves the clock; the frame that follows in the loop
    // ends the visit. The timeout needs no event, since the 30 seconds of the total are enough.
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        { "delivered", [this] { m_driver->OnEventScan(); } },
        { "car left", [this] { m_driver->OnEventCar(); } },
        { "total timed out", [this] { g_seconds += m_driver->GetTotalTimeoutSeconds(); } },
        { "cancelled", [this] { m_driver->OnEventCancel(); } },
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        Start();
        // The car's arrival comes before its order and must not end the visit at its total.
        m_driver->OnEventCar();
        // The car event has the same call for arriving and leaving. This frame lets PreOrder deal
        // with the arrival before the order is raised.
        Frame();
        Reach(State::Ordering);
        auto receipt = std::make_unique<CReceipt>();
        receipt->SetTax("3.41");
        receipt->SetTotal("46.02");
        m_driver->OnReceipt(std::move(receipt));
        m_driver->OnEventTotal();
        Frame();
        g_seconds += m_driver->GetPreOverlayTimeSeconds();
        Frame();
        // An extra frame in Total gives a car flag left from the arrival the chance to act. If it
        // were still pending it would end the visit here, before the ending under test.
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::Total);
        end();
        Frame();
        EXPECT_EQ(m_driver->GetState(), State::PreOrder);
        EXPECT_EQ(m_driver->GetReceiptTax(), "");
        EXPECT_EQ(m_driver->GetReceiptTotal(), "");
        EXPECT_EQ(m_driver->GetReceipt(), nullptr);
        m_driver->Stop();
        // The car flag is not among the nine that the state table test clears, and the next ending
        // uses the same driver, so it is cleared here by hand.
        m_driver->SetCarPending(false);
    }
}

// The null daypart and loyalty data must be logged without being read. The payment and tip records
// are handed over with their ownership, and neither moves the driver out of PreOrder.
TEST_F(ExperienceDriverDriveThruTest, LegacyMarketingIsLoggedAndPaymentRecordsAreDropped)
{
    Start();
    m_driver->OnDaypart(nullptr);
    m_driver->OnLoyaltyData(nullptr);
    m_driver->OnPaymentEvent(std::make_unique<PaymentEventRecord>());
    m_driver->OnTipEvent(std::make_unique<PaymentEventRecord>());
    EXPECT_TRUE(m_log.Has("Legacy marketing daypart received in DriveThru experience driver"));
    EXPECT_TRUE(m_log.Has("Received campaign loyalty data in DriveThru experience driver"));
    EXPECT_EQ(m_driver->GetState(), State::PreOrder);
}

// Another mode has the screen: its hide leaves the overlays, and the reshow brings the screen back once.
TEST_F(ExperienceDriverDriveThruTest, LeavingTheRetailModeHidesTheScreenAndStopClosesEverything)
{
    Start();
    Reach(State::Total);
    TakeJournal();
    m_driver->OnUIModeDeactivated();
    EXPECT_EQ(TakeJournal(), std::vector<std::string> { "Ordering hide" });
    EXPECT_NE(RootItem("TotalOverlayID"), nullptr);
    // The second call must do nothing because the screen is already showing; a second "show" would
    // start its controls over.
    m_driver->ReshowCurrentScreen();
    m_driver->ReshowCurrentScreen();
    EXPECT_EQ(TakeJournal(), std::vector<std::string> { "Ordering show" });
    // Unlike the hide above, a stop takes the overlays down and deletes the screens, so even a
    // search by name finds nothing until the driver is configured again.
    m_driver->Stop();
    EXPECT_EQ(RootItem("TotalOverlayID"), nullptr);
    EXPECT_EQ(m_driver->GetCurrentScreen(), nullptr);
    EXPECT_EQ(m_driver->FindScreen("Ordering"), nullptr);
}

}  // namespace

}  // namespace experience_driver_drive_thru_test
