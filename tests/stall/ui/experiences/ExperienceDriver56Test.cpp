// The 5.6 driver with real items: its layout from the campaign, its states, the overlay arbitration and the data
// of the visit.

#include "data/marketing/MarketingRecords.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/Receipt.h"
#include "stall/BusPost.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "utilities/configuration/Configuration.h"

#include "Exp56Fixture.h"
#include "RecordingControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace experience_driver56_test {

namespace {

using namespace exp56_test;
using namespace ExperienceOverlayId;
using State = ExperienceState;

// The last name is fixed, so a test can check that it stays out of the copy variables. Without a
// message the driver makes its own welcome text.
std::unique_ptr<CCustomerInfo> Customer(const std::string& first, const std::string& message = "")
{
    auto customer = std::make_unique<CCustomerInfo>();
    customer->SetFirstName(first);
    customer->SetLastName("Last");
    customer->SetMessage(message);
    return customer;
}

// The record keeps its code as a plain int32_t, hence the cast. Ownership passes to the driver
// with the call that takes the event.
std::unique_ptr<PaymentEventRecord> PaymentEvent(PaymentEventCode code, int32_t amountDue)
{
    auto event = std::make_unique<PaymentEventRecord>();
    event->code = static_cast<int32_t>(code);
    event->amountDue = amountDue;
    return event;
}

// Tests move the driver along by events, which mostly just set flags, and by Frame(), in which the
// driver acts on them. Time stands still unless a test adds to g_seconds, so waits can be checked
// to the second.
class ExperienceDriver56Test : public Exp56Fixture {
protected:
    std::string Screen() const
    {
        return m_driver->GetCurrentScreen() ? m_driver->GetCurrentScreen()->GetName() : std::string("<none>");
    }

    // The phase goes to the mode as a bus packet, not to the driver, which reads it later when it
    // starts or handles a car or a check-in. Set it before the frame that takes such an event.
    void SetVisitPhase(int32_t phase)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/visit/phase");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<int32_t>(phase));
        Mode()->HandlePacket(std::move(packet));
    }

    // Puts the driver in the state by the events a visit brings.
    void Reach(State state)
    {
        // The deeper states are reached through the earlier ones by recursion: Tip goes over
        // Payment, and Payment over OrderConfirmation. Each nested call asserts its own state, so
        // a failure shows the first step that went wrong.
        switch (state) {
        case State::Empty:
            break;
        case State::PreOrder:
            m_driver->OnEventRedButton();
            Frame();
            break;
        case State::Ordering:
            m_driver->OnEventOrder();
            Frame();
            break;
        case State::OrderConfirmation:
            m_driver->OnEventTotal();
            Frame();
            break;
        case State::Payment:
            Reach(State::OrderConfirmation);
            // The order confirmation waits 10 seconds; the frame after that starts the animation
            // out, and Payment comes only when that has run.
            g_seconds += 10;
            Frame();
            // The controls slide out before the payment screen comes.
            Run(1.1f);
            Frame();
            break;
        case State::Tip:
            Reach(State::Payment);
            // No frame follows: a tip event changes the state within the call.
            m_driver->OnTipEvent(std::make_unique<PaymentEventRecord>());
            break;
        case State::PostOrderWaitFirstRun:
            m_driver->OnEventPaid();
            Frame();
            break;
        case State::PostOrderWait:
            Reach(State::PostOrderWaitFirstRun);
            m_driver->SetFirstRunComplete();
            Frame();
            break;
        case State::PostOrderWaitFirstRunDelivered:
            Reach(State::PostOrderWaitFirstRun);
            // A scan needs two frames to take full effect, unlike the other events here, which are
            // done after one. The tables below count its frames the same way.
            m_driver->OnEventScan();
            Frame();
            Frame();
            break;
        case State::PostOrderEat:
            Reach(State::PostOrderWait);
            m_driver->OnEventScan();
            Frame();
            Frame();
            break;
        default:
            break;
        }
        // A state without a case of its own fails here, unless the driver is already in it. The
        // assertion ends just this helper, so the calling test runs on after a failure.
        ASSERT_EQ(m_driver->GetState(), state);
    }

    // Of the recording controls; outlives the driver, which deletes them.
    std::vector<std::string> m_journal;
};

// Lays out one campaign in all four orientations and checks the built controls without showing
// them, then shows the Ordering screen once and checks the items that came of it.
TEST_F(ExperienceDriver56Test, LayoutBuildsEachPhaseWithItsControlsTrayAndHotspotsForTheOrientation)
{
    StandardMarketingRecord record = Campaign();
    CControlDefinition slideshow;
    slideshow.Control = 0;
    slideshow.ControlID = "Promo";
    slideshow.Left = 100;
    slideshow.Bottom = 200;
    slideshow.Width = 640;
    slideshow.Height = 360;
    slideshow.PlaylistName = "Main";
    // Two assets make the playlist non-empty, which the control needs to be built; the slider
    // below has none and is skipped for that reason.
    slideshow.Assets.resize(2);
    CControlDefinition emptySlider;
    emptySlider.Control = 3;
    emptySlider.ControlID = "Slider";
    emptySlider.PlaylistName = "Nothing";
    CControlDefinition unknown;
    unknown.Control = 9;
    CControlDefinition order;
    order.Control = 1;
    order.ControlID = "Order";
    // Far beyond any screen: a campaign that was never validated must not have it drawn.
    CControlDefinition huge = slideshow;
    huge.ControlID = "Huge";
    huge.Width = 100000000;
    // Phase 2 is the Ordering screen. Of these five definitions only the slideshow and the order
    // list can be built; the other three are each dropped with a logged error and must not stop
    // the ones after them.
    record.Phases[2].Controls = { slideshow, emptySlider, unknown, huge, order };
    record.Phases[7].Phase = 7;

    // The tray spans the window's design width: on a portrait stall the totals and the language button stand at
    // its right end inside the 1080 units, on the phase screens as on the payment and tip screens.
    struct Case {
        int orientation;
        LKRect left;
        LKRect right;
        float trayWidth;
    };
    // Orientations 0 and 2 are landscape, 1 and 3 portrait. The hotspots keep their size of 256
    // and swap their offsets: the right one stands at 1670 across and 830 up in landscape, at 830
    // across and 1670 up in portrait.
    for (const Case& c : { Case { 0, { 0, 830, 256, 256 }, { 1670, 830, 256, 256 }, 1920 },
                           Case { 1, { 0, 1670, 256, 256 }, { 830, 1670, 256, 256 }, 1080 },
                           Case { 2, { 0, 830, 256, 256 }, { 1670, 830, 256, 256 }, 1920 },
                           Case { 3, { 0, 1670, 256, 256 }, { 830, 1670, 256, 256 }, 1080 } }) {
        SCOPED_TRACE(c.orientation);
        g_pConfiguration->SetInt("App", "StallOrientation", c.orientation, "test");
        // The result is dropped on purpose: the call clears the log so that the errors found below
        // come from this round's Configure and not from the round before.
        m_log.Messages();
        m_driver->Configure(&record);
        for (const char* name :
             { "Empty", "PreOrder", "Ordering", "PostOrder", "PostOrderEat", "Unknown", "Payment", "Tip" }) {
            EXPECT_NE(m_driver->FindScreen(name), nullptr) << name;
        }
        // Taken once and searched three times, because reading the messages also empties the log.
        const std::vector<std::string> messages = m_log.Messages();
        const auto logged = [&](const std::string& line) {
            return std::find(messages.begin(), messages.end(), line) != messages.end();
        };
        EXPECT_TRUE(logged("Error | Not creating Slider control since playlist Nothing is empty"));
        EXPECT_TRUE(logged("Error | Unknown control type 9, skipping control"));
        EXPECT_TRUE(logged("Error | Not creating Slideshow control Huge since no screen can show its rectangle"));

        // The campaign's controls come first, in the order of their definitions, then the tray and
        // the two hotspots the driver adds itself. Skipped definitions leave no gap, so in built
        // the tray is at index 2 and the hotspots at 3 and 4.
        std::vector<std::string> controls;
        for (const auto& control : m_driver->FindScreen("Ordering")->GetActiveControls()) {
            controls.push_back(control->GetName() + ":" + control->GetTypeName());
        }
        EXPECT_EQ(controls, (std::vector<std::string> { "Promo:Slideshow", "Order:OrderConfirmation", "Tray:Tray",
                                                        "LeftHotspot:Hotspot", "RightHotspot:Hotspot" }));
        const auto& built = m_driver->FindScreen("Ordering")->GetActiveControls();
        EXPECT_EQ(built[0]->GetFrame(), LKRect(100, 200, 640, 360));
        EXPECT_EQ(built[0]->GetPlaylistItems().size(), 2u);
        EXPECT_EQ(built[2]->GetFrame(), LKRect(0, 0, c.trayWidth, 160));
        for (const char* name : { "Payment", "Tip" }) {
            const CBaseExperienceControl* tray = m_driver->FindScreen(name)->FindControl("Tray");
            ASSERT_NE(tray, nullptr) << name;
            EXPECT_EQ(tray->GetFrame(), LKRect(0, 0, c.trayWidth, 160)) << name;
        }
        EXPECT_EQ(built[3]->GetFrame(), c.left);
        EXPECT_EQ(built[4]->GetFrame(), c.right);
        // The screens of this orientation go before the next Configure builds its own.
        m_driver->DeleteScreens();
    }

    // Shown, each control's items sit at its frame under the base.
    g_pConfiguration->SetInt("App", "StallOrientation", 0, "test");
    Start(record);
    Reach(State::Ordering);
    ASSERT_NE(Base()->FindChild("SlideshowControl"), nullptr);
    EXPECT_EQ(Base()->FindChild("SlideshowControl")->GetFrame(), LKRect(100, 200, 640, 360));
    EXPECT_EQ(Base()->FindChild("TrayControl")->GetFrame(), LKRect(0, 0, 1920, 160));
    // The hotspot items have no id, so they are found by that. Another child of the base without
    // an id would end up in this list and break the comparison.
    std::vector<LKRect> hotspots;
    for (int i = 0; i < Base()->GetChildCount(); ++i) {
        if (Base()->GetChildAt(i)->GetId().empty()) {
            hotspots.push_back(Base()->GetChildAt(i)->GetFrame());
        }
    }
    EXPECT_EQ(hotspots, (std::vector<LKRect> { LKRect(0, 830, 256, 256), LKRect(1670, 830, 256, 256) }));
}

// A campaign value of -1 means not set: then the configured 7 seconds count. The 42 shows that a
// value the campaign does set is copied as it is.
TEST_F(ExperienceDriver56Test, ConfigureCopiesTheTimeSettingsWithTheConfiguredOrderConfirmationFallback)
{
    g_pConfiguration->SetInt("Experience", "OrderConfirmationWaitSeconds", 7, "test");
    StandardMarketingRecord record = Campaign();
    record.PaymentSettings.OrderConfirmationWaitSeconds = -1;
    record.PaymentSettings.StillHereWarningTimeSeconds = 42;
    record.PaymentSettings.MobileEnabled = true;
    m_driver->Configure(&record);
    EXPECT_EQ(m_driver->GetOrderConfirmationWaitSeconds(), 7);
    EXPECT_EQ(m_driver->GetStillHereWarningTimeSeconds(), 42);
    // Not set in this test. The payment and tip tests rely on the same 60 seconds when they move
    // the clock.
    EXPECT_EQ(m_driver->GetIdleTimeoutSeconds(), 60);
    EXPECT_TRUE(m_driver->IsMobileEnabled());
}

// A canvas takes its fonts only with a new surface: the base, drawn before the campaign came, gets one.
TEST_F(ExperienceDriver56Test, CampaignFontsJoinTheProgramsFontsAndTheBaseTakesThemWithANewSurface)
{
    FileFontCollectionLoader loader({ "/program/fonts/base.ttf" });
    // The instance is a bare pointer to a loader on this stack, so the former one is kept and put
    // back as soon as Configure has used the new one.
    FileFontCollectionLoader* const previous = FileFontCollectionLoader::GetInstance();
    FileFontCollectionLoader::SetInstance(&loader);
    // The cast holds because the fixture's window runs on the recording compositor; with another
    // one it would be undefined behaviour.
    auto* compositor = static_cast<testing_support::RecordingCompositor*>(m_window->GetCompositor());
    // As a created window gives its items.
    m_window->GetItemGraph().SetCompositor(compositor);
    // The base needs its full size before the campaign comes, since the surface expected below is
    // the one for 1920x1080.
    m_window->GetItemGraph().SetSize(LKPoint(1920, 1080));
    m_window->GetItemGraph().LayoutTree();
    ASSERT_EQ(Base()->GetWidth(), 1920.0f);
    // Drops the calls made by the layout, so that a CreateSurface found later can only come from
    // Configure.
    compositor->TakeCalls();
    StandardMarketingRecord record = Campaign();
    record.MediaPath = "/media/sample";
    record.Fonts = { "fonts/Brand.ttf", "Other.otf" };
    m_driver->Configure(&record);
    FileFontCollectionLoader::SetInstance(previous);
    // The campaign's fonts are joined to its media path and stand before the program's own. Their
    // order follows the record.
    EXPECT_EQ(loader.GetCombinedFiles(),
              (std::vector<std::string> { "/media/sample/fonts/Brand.ttf", "/media/sample/Other.otf",
                                          "/program/fonts/base.ttf" }));
    const std::vector<std::string> calls = compositor->TakeCalls();
    // rfind with position 0 tests the beginning only, so whatever the compositor writes after the
    // size does not matter.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("CreateSurface 1920x1080", 0) == 0;
    })) << testing::PrintToString(calls);
}

// Legacy marketing hands no definition: the driver says so and lays out no phase.
TEST_F(ExperienceDriver56Test, ConfigureWithoutADefinitionLogsAnErrorAndBuildsNoPhaseScreens)
{
    m_driver->Configure(nullptr);
    EXPECT_TRUE(m_log.Has("No experience definition to configure the 5.6 experience"));
    EXPECT_EQ(m_driver->FindScreen("Empty"), nullptr);
    EXPECT_EQ(m_driver->FindScreen("PreOrder"), nullptr);
    // The payment screen does not depend on the campaign's phases and is there even without a
    // definition.
    EXPECT_NE(m_driver->FindScreen("Payment"), nullptr);
}

// Phase 0 starts in Empty and phase 2 in PreOrder. Phase 4 is a real phase but no place to start,
// so it is logged and Empty is taken. Without an Empty screen in the campaign even phase 0 starts
// in PreOrder.
TEST_F(ExperienceDriver56Test, ActivateStartsByTheVisitPhaseAndWithoutAnEmptyPhaseAtPreOrder)
{
    struct Case {
        int32_t phase;
        bool emptyPhase;
        State state;
        const char* error;
    };
    for (const Case& c :
         { Case { 0, true, State::Empty, nullptr }, Case { 2, true, State::PreOrder, nullptr },
           Case { 4, true, State::Empty, "Experience activated with invalid visit phase WaitForPayment" },
           Case { 0, false, State::PreOrder, nullptr } }) {
        SCOPED_TRACE(c.phase);
        SetVisitPhase(c.phase);
        StandardMarketingRecord record = Campaign();
        if (!c.emptyPhase) {
            // Removing the entry, not just emptying it, is what makes the campaign one without an
            // Empty phase.
            record.Phases.erase(0);
        }
        m_log.Messages();
        Start(record);
        EXPECT_EQ(m_driver->GetState(), c.state);
        EXPECT_EQ(Screen(), CExperienceDriver_56::GetStateName(c.state));
        EXPECT_EQ(ReportedScreen(), Screen());
        if (c.error) {
            EXPECT_TRUE(m_log.Has(c.error));
        }
        EXPECT_TRUE(m_driver->CanSwitchExperience());
        m_driver->Stop();
    }
    // Read once after the loop: one posted state among all four starts is enough here.
    const std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "POST /state"), sent.end());
}

// One event in each state: the state it leads to and the screen then shown.
TEST_F(ExperienceDriver56Test, EventsMoveTheStatesAsTheirHandlersTestThem)
{
    using Event = std::function<void(CExperienceDriver_56&)>;
    const Event car = [](CExperienceDriver_56& d) { d.OnEventCar(); };
    const Event red = [](CExperienceDriver_56& d) { d.OnEventRedButton(); };
    const Event order = [](CExperienceDriver_56& d) { d.OnEventOrder(); };
    const Event total = [](CExperienceDriver_56& d) { d.OnEventTotal(); };
    const Event paid = [](CExperienceDriver_56& d) { d.OnEventPaid(); };
    const Event reset = [](CExperienceDriver_56& d) { d.OnEventReset(); };
    const Event down = [](CExperienceDriver_56& d) { d.OnEventDown(); };
    const Event cancel = [](CExperienceDriver_56& d) { d.OnEventCancel(); };
    const Event eat = [](CExperienceDriver_56& d) { d.OnEventEatTimeout(); };
    const Event firstRun = [](CExperienceDriver_56& d) { d.SetFirstRunComplete(); };
    const Event scan = [](CExperienceDriver_56& d) { d.OnEventScan(); };
    // The frames are those run after the event and before the checks: 1 for most events, 2 for a
    // scan.
    struct Case {
        const char* name;
        State from;
        Event event;
        int frames;
        State to;
        const char* screen;
    };
    // Rows that lead back to their own state matter as much as the others: a paid event in Payment
    // or PostOrderWait must change nothing. The car row stays in Empty because the visit phase is
    // still Empty; with phase 1 the same event leads to PreOrder, as the next test shows.
    const Case cases[] = {
        { "red button in Empty", State::Empty, red, 1, State::PreOrder, "PreOrder" },
        { "paid in Empty", State::Empty, paid, 1, State::PostOrderWaitFirstRun, "PostOrder" },
        { "total in Empty", State::Empty, total, 1, State::OrderConfirmation, "Ordering" },
        { "car in Empty, visit phase Empty", State::Empty, car, 1, State::Empty, "Empty" },
        { "paid in PreOrder", State::PreOrder, paid, 1, State::PostOrderWaitFirstRun, "PostOrder" },
        { "reset in PreOrder", State::PreOrder, reset, 1, State::Empty, "Empty" },
        { "paid in Ordering", State::Ordering, paid, 1, State::OrderConfirmation, "Ordering" },
        { "down in Ordering", State::Ordering, down, 1, State::PreOrder, "PreOrder" },
        { "paid in OrderConfirmation", State::OrderConfirmation, paid, 1, State::OrderConfirmation, "Ordering" },
        { "order in OrderConfirmation", State::OrderConfirmation, order, 1, State::Ordering, "Ordering" },
        { "paid in Payment", State::Payment, paid, 1, State::Payment, "Payment" },
        { "cancel in Payment", State::Payment, cancel, 1, State::PreOrder, "PreOrder" },
        { "paid in PostOrderWait", State::PostOrderWait, paid, 1, State::PostOrderWait, "PostOrder" },
        { "first run in PostOrderWaitFirstRun", State::PostOrderWaitFirstRun, firstRun, 1, State::PostOrderWait,
          "PostOrder" },
        { "scan in PostOrderWaitFirstRun", State::PostOrderWaitFirstRun, scan, 2, State::PostOrderWaitFirstRunDelivered,
          "PostOrder" },
        { "first run once delivered", State::PostOrderWaitFirstRunDelivered, firstRun, 1, State::PostOrderEat,
          "PostOrderEat" },
        { "paid once delivered", State::PostOrderWaitFirstRunDelivered, paid, 1, State::PostOrderWaitFirstRun,
          "PostOrder" },
        { "scan in PostOrderWait", State::PostOrderWait, scan, 2, State::PostOrderEat, "PostOrderEat" },
        { "eat time-out in PostOrderEat", State::PostOrderEat, eat, 1, State::Empty, "Empty" },
        { "scan in Ordering", State::Ordering, scan, 2, State::PostOrderEat, "PostOrderEat" },
        { "scan in Payment", State::Payment, scan, 2, State::PostOrderEat, "PostOrderEat" },
        { "check-in once delivered", State::PostOrderWaitFirstRunDelivered,
          [](CExperienceDriver_56& d) { d.OnCustomerCheckIn(std::make_unique<CCustomerInfo>()); }, 1, State::PreOrder,
          "PreOrder" },
        { "eat time-out in PostOrderWait stays pending", State::PostOrderWait, eat, 1, State::PostOrderWait,
          "PostOrder" },
        { "car in PostOrderEat", State::PostOrderEat, car, 1, State::Empty, "Empty" },
        { "reset in Tip", State::Tip, reset, 1, State::Empty, "Empty" },
        { "cancel in Tip", State::Tip, cancel, 1, State::PreOrder, "PreOrder" },
        { "down in Tip", State::Tip, down, 1, State::PreOrder, "PreOrder" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts and stops the driver, so no pending flag or timer of one row can reach
        // the next.
        Start();
        Reach(c.from);
        c.event(*m_driver);
        for (int i = 0; i < c.frames; ++i) {
            Frame();
        }
        EXPECT_EQ(m_driver->GetState(), c.to);
        EXPECT_EQ(Screen(), c.screen);
        EXPECT_EQ(ReportedScreen(), c.screen);
        m_driver->Stop();
    }
}

// The events are flags, not a queue: the order in which the state tests them decides, not the
// order of arrival. The car comes first here, yet the reset is taken in the first frame and the
// car in the second.
TEST_F(ExperienceDriver56Test, FlagsPendingTogetherAreTakenOneAFrameInTheStatesOrder)
{
    Start();
    // With phase 1 the car leads to PreOrder; with phase 0 it would stay in Empty and the second
    // frame would show nothing.
    SetVisitPhase(1);
    m_driver->OnEventCar();
    m_driver->OnEventReset();
    m_driver->OnEventReset();
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::Empty) << "reset first, once";
    EXPECT_TRUE(m_driver->IsCarPending());
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::PreOrder);
    // Two resets were sent and one frame used them up, so a repeated event does not count twice.
    EXPECT_FALSE(m_driver->IsResetPending());
}

// The check-in itself does not choose the state: with phase 0 the driver stays in Empty, with
// phase 1 it goes to PreOrder. In both cases the pending flag is used up.
TEST_F(ExperienceDriver56Test, ACheckInInEmptyFollowsTheVisitPhaseItMoved)
{
    for (const int phase : { 0, 1 }) {
        SCOPED_TRACE(phase);
        Start();
        SetVisitPhase(phase);
        m_driver->OnCustomerCheckIn(Customer("Ann"));
        Frame();
        EXPECT_EQ(m_driver->GetState(), phase == 1 ? State::PreOrder : State::Empty);
        EXPECT_FALSE(m_driver->IsCustomerCheckInPending());
        m_driver->Stop();
    }
}

TEST_F(ExperienceDriver56Test, OrderConfirmationAnimatesOutToPaymentWhoseTimerEndsInPostOrder)
{
    Start();
    Reach(State::OrderConfirmation);
    // The confirmation waits 10 seconds: after 9 it still stands, and the tenth starts the
    // animation.
    g_seconds += 9;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::OrderConfirmation);
    g_seconds += 1;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::OrderConfirmationAnimateOut);
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::OrderConfirmationAnimateOut) << "while the tray slides out";
    // The slide is driven by the time Run() passes, not by g_seconds, which is why frames alone
    // leave the state where it is.
    Run(1.1f);
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::Payment);
    EXPECT_EQ(Screen(), "Payment");
    // The full idle time of the payment has run out at this point, so only the hold keeps the
    // screen. The first frame after the release ends it without more time passing.
    g_seconds += 60;
    // The test hook holds the screens' times: the payment's does not run out until they go on.
    m_manager.HoldScreenTimes(true);
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::Payment);
    m_manager.HoldScreenTimes(false);
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::PostOrderWaitFirstRun);
}

// Held by the test hook, the eat time-out waits in PostOrderEat until the screens' times go on.
TEST_F(ExperienceDriver56Test, HeldScreenTimesKeepTheEatScreenPastItsTimeOut)
{
    Start();
    Reach(State::PostOrderEat);
    ASSERT_EQ(m_driver->GetState(), State::PostOrderEat);
    m_manager.HoldScreenTimes(true);
    m_driver->OnEventEatTimeout();
    Frame();
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::PostOrderEat);
    m_manager.HoldScreenTimes(false);
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::Empty);
}

// The tip screen stays no longer than the payment's idle time: then the tip is "not today".
TEST_F(ExperienceDriver56Test, TipEndsByItsIdleTimeWithNoTipAndGivesWayToAPaymentEvent)
{
    Start();
    Reach(State::Tip);
    EXPECT_EQ(Screen(), "Tip");
    // Drops what was posted on the way to Tip; only the packets after this point are of interest.
    Sent();
    g_seconds += 59;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::Tip);
    g_seconds += 1;
    Frame();
    EXPECT_EQ(m_driver->GetState(), State::PostOrderWaitFirstRun);
    std::unique_ptr<CAppBusPacket> tip;
    // Empties the queue until Pop() gives null and keeps the tip packet, whatever else the change
    // of state posted around it.
    while (std::unique_ptr<CAppBusPacket> packet = m_fromUI.Pop()) {
        if (packet->GetResource() == "/tip/added") {
            tip = std::move(packet);
        }
    }
    // Asserted, because the lines below read through the packet and its payload.
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetTo(), "UI Mgr|RetailModule|PaymentDriver");
    ASSERT_NE(tip->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::First), nullptr);
    EXPECT_EQ(*tip->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::First), 0);

    // A tip can be offered again from the state the time-out led to. The payment event then takes
    // the screen back within the call, even with nothing due.
    m_driver->OnTipEvent(std::make_unique<PaymentEventRecord>());
    m_driver->OnPaymentEvent(PaymentEvent(PaymentEventCode::AmountChanged, 0));
    EXPECT_EQ(m_driver->GetState(), State::Payment);
}

// Covers three cases: a bad swipe while ordering, which leaves the screen alone; a check-in with
// and without an amount due; and a bad swipe while the order waits, which goes to Payment at once.
TEST_F(ExperienceDriver56Test, SwipesShowPaymentOnlyWhileTheOrderWaitsAndACheckInPaysWhatIsDue)
{
    Start();
    Reach(State::Ordering);
    m_driver->OnPaymentEvent(PaymentEvent(PaymentEventCode::BadSwipe, 500));
    EXPECT_EQ(m_driver->GetState(), State::Ordering);
    // The event does not change the state but is kept all the same, so the driver knows the amount
    // later.
    ASSERT_NE(m_driver->GetPaymentState(), nullptr);
    m_driver->Stop();

    // The edge of "something is due": with 0 cents the check-in leaves the waiting screen up, with
    // 1 cent it leads to Payment.
    for (int32_t due : { 0, 1 }) {
        SCOPED_TRACE(due);
        Start();
        Reach(State::PostOrderWait);
        m_driver->OnPaymentEvent(PaymentEvent(PaymentEventCode::AmountChanged, due));
        m_driver->OnCustomerCheckIn(Customer("Ann"));
        Frame();
        EXPECT_EQ(m_driver->GetState(), due > 0 ? State::Payment : State::PostOrderWait);
        m_driver->Stop();
    }
    Start();
    Reach(State::PostOrderWait);
    m_driver->OnPaymentEvent(PaymentEvent(PaymentEventCode::BadSwipe, 500));
    EXPECT_EQ(m_driver->GetState(), State::Payment);
}

// The timer counts from the arrival in the delivered state: 19 seconds change nothing, 20 hide the
// timeline, and only if the campaign shows it without a check-in. The next paid order brings it
// back.
TEST_F(ExperienceDriver56Test, TheHideTimelineTimerHidesTheTimelineOnlyWhereTheCampaignShowsItWithoutCheckIn)
{
    for (bool visibleWithoutCheckIn : { false, true }) {
        SCOPED_TRACE(visibleWithoutCheckIn);
        StandardMarketingRecord record = Campaign();
        record.TimelineVisibleWithoutCheckin = visibleWithoutCheckIn;
        record.PaymentSettings.HideTimelineTimeoutSeconds = 20;
        Start(record);
        Reach(State::PostOrderWaitFirstRunDelivered);
        g_seconds += 19;
        Frame();
        EXPECT_FALSE(m_driver->IsTimelineHidden());
        g_seconds += 1;
        Frame();
        EXPECT_EQ(m_driver->IsTimelineHidden(), visibleWithoutCheckIn);
        m_driver->OnEventPaid();
        Frame();
        EXPECT_FALSE(m_driver->IsTimelineHidden());
        m_driver->Stop();
    }
}

// The first half sets the scene: a check-in after delivery begins a new visit in PreOrder, so the
// second way to PostOrderEat is made with Ann checked in. Only then does her visit's completion
// count as hers.
TEST_F(ExperienceDriver56Test, TheCustomersVisitCompleteOnceDeliveredShowsItsMessageAndHidesTheTimeline)
{
    Start();
    Reach(State::PostOrderEat);
    m_driver->CloseDeliveryOverlay();
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::PreOrder);
    Reach(State::PostOrderEat);
    // The overlay and the timeline change within the call; no frame is needed before the checks.
    m_driver->OnCustomerComplete(Customer("Ann"));
    EXPECT_TRUE(m_driver->IsOverlayShowing(VisitCompleteMessage));
    EXPECT_TRUE(m_driver->IsTimelineHidden());
    EXPECT_FALSE(m_driver->IsOverlayShowing(CustomerMessage));
    m_driver->OnVisitCompleteMessageEnded();
    EXPECT_FALSE(m_driver->IsOverlayShowing(VisitCompleteMessage));
    EXPECT_TRUE(m_driver->IsDefaultProfileImage());
}

// A record the bus lost on the way is logged and dropped, as is an action the campaign lacks.
TEST_F(ExperienceDriver56Test, DataOperationsWithoutARecordOrWithAnUnknownActionAreLoggedAndDropped)
{
    Start();
    m_driver->OnReceipt(nullptr);
    m_driver->OnPaymentEvent(nullptr);
    EXPECT_EQ(m_driver->GetReceiptLines(), nullptr);
    EXPECT_EQ(m_driver->GetPaymentState(), nullptr);
    EXPECT_TRUE(m_log.Has("Receipt event without a receipt; ignored"));
    EXPECT_TRUE(m_log.Has("Payment event without a record; ignored"));

    // An unknown action must leave no trace: no modal proposed and no action kept as the current
    // one.
    m_driver->OnAssetAction("NoSuchAction", "Promo", CExperienceAsset(), LKRect(0, 0, 10, 10));
    EXPECT_TRUE(m_log.Has("Action NoSuchAction is not in the campaign; ignored"));
    EXPECT_FALSE(m_driver->IsOverlayProposed(LearnMoreModal));
    EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
}

// A reader can tell a new receipt from an old one by its number alone, even when both have the
// same totals, as the three here do. The counter is shared by all drivers, so a replaced driver
// does not begin again at a number already seen.
TEST_F(ExperienceDriver56Test, EachKeptReceiptCarriesANumberNeverGivenBefore)
{
    Start();
    std::vector<uint64_t> numbers;
    for (int i = 0; i < 3; ++i) {
        auto receipt = std::make_unique<CReceipt>();
        receipt->SetTax("0.50");
        receipt->SetTotal("5.00");
        m_driver->OnReceipt(std::move(receipt));
        numbers.push_back(m_driver->GetReceiptNumber());
    }
    EXPECT_LT(numbers[0], numbers[1]);
    EXPECT_LT(numbers[1], numbers[2]);
    EXPECT_EQ(m_driver->GetReceiptTotal(), "5.00");
    // This driver is neither registered nor started: keeping a receipt needs no screen.
    CExperienceDriver_56 other;
    auto receipt = std::make_unique<CReceipt>();
    other.OnReceipt(std::move(receipt));
    EXPECT_GT(other.GetReceiptNumber(), numbers[2]) << "across drivers too";
}

// Builds a receipt with its two totals and no order lines. The texts are what the tray is given,
// so they are compared as strings.
std::unique_ptr<CReceipt> Receipt(const std::string& tax, const std::string& total)
{
    auto receipt = std::make_unique<CReceipt>();
    receipt->SetTax(tax);
    receipt->SetTotal(total);
    return receipt;
}

// The receipt is the visit's: the tray's totals and the order list read it through the visit's states, and the
// transitions that end the visit drop it so that the next car's order screen never shows it.
TEST_F(ExperienceDriver56Test, TheVisitsEndDropsItsReceiptAndTheVisitsOwnStatesKeepIt)
{
    using Event = std::function<void(CExperienceDriver_56&)>;
    // Here kept tells whether the receipt must still be held in the state reached.
    struct Case {
        const char* name;
        State from;
        Event event;
        int frames;
        State to;
        bool kept;
    };
    // The first six rows end the visit, the last four go on with it. Adding a tip needs 0 frames,
    // because the driver changes state within that call.
    const Case cases[] = {
        { "eat time-out", State::PostOrderEat, [](CExperienceDriver_56& d) { d.OnEventEatTimeout(); }, 1, State::Empty,
          false },
        { "car out after eating", State::PostOrderEat, [](CExperienceDriver_56& d) { d.OnEventCar(); }, 1, State::Empty,
          false },
        { "check-in once delivered", State::PostOrderWaitFirstRunDelivered,
          [](CExperienceDriver_56& d) { d.OnCustomerCheckIn(std::make_unique<CCustomerInfo>()); }, 1, State::PreOrder,
          false },
        { "cancel in Payment", State::Payment, [](CExperienceDriver_56& d) { d.OnEventCancel(); }, 1, State::PreOrder,
          false },
        { "down in Ordering", State::Ordering, [](CExperienceDriver_56& d) { d.OnEventDown(); }, 1, State::PreOrder,
          false },
        { "reset in Tip", State::Tip, [](CExperienceDriver_56& d) { d.OnEventReset(); }, 1, State::Empty, false },
        { "total in Ordering", State::Ordering, [](CExperienceDriver_56& d) { d.OnEventTotal(); }, 1,
          State::OrderConfirmation, true },
        { "order in OrderConfirmation", State::OrderConfirmation, [](CExperienceDriver_56& d) { d.OnEventOrder(); }, 1,
          State::Ordering, true },
        { "tip added", State::Tip, [](CExperienceDriver_56& d) { d.OnTipAdded(0); }, 0, State::PostOrderWaitFirstRun,
          true },
        { "paid once delivered", State::PostOrderWaitFirstRunDelivered,
          [](CExperienceDriver_56& d) { d.OnEventPaid(); }, 1, State::PostOrderWaitFirstRun, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Reach(c.from);
        // Handed over once the state is reached, so that only the event under test can be what
        // drops it.
        m_driver->OnReceipt(Receipt("0.30", "4.00"));
        c.event(*m_driver);
        for (int i = 0; i < c.frames; ++i) {
            Frame();
        }
        ASSERT_EQ(m_driver->GetState(), c.to);
        // A dropped receipt leaves no lines and empty totals, not those of the order before.
        EXPECT_EQ(m_driver->GetReceiptLines() != nullptr, c.kept);
        EXPECT_EQ(m_driver->GetReceiptTax(), c.kept ? "0.30" : "");
        EXPECT_EQ(m_driver->GetReceiptTotal(), c.kept ? "4.00" : "");
        m_driver->Stop();
    }
}

// The retail module announces the next order before the order driver sends its receipt; both may come before the
// frame that ends the visit: that receipt is the next order's and stays.
TEST_F(ExperienceDriver56Test, TheNextOrdersReceiptThatCameBeforeTheVisitEndedStays)
{
    Start();
    Reach(State::PostOrderEat);
    m_driver->OnReceipt(Receipt("0.30", "4.00"));
    m_driver->OnEventCar();
    m_driver->OnReceipt(Receipt("0.45", "6.00"));
    m_driver->OnEventOrder();
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::Empty);
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::Ordering);
    EXPECT_EQ(m_driver->GetReceiptTax(), "0.45");
    EXPECT_EQ(m_driver->GetReceiptTotal(), "6.00");
}

// Names and messages are the customer's own texts: brackets must not reach the markup.
TEST_F(ExperienceDriver56Test, CheckInAndBadgeScanPutOutsideTextsIntoCopyVariablesWithoutMarkup)
{
    Start();
    Reach(State::PreOrder);
    m_driver->OnCustomerCheckIn(Customer("Ann [VIP]", "Hi [color=#ff0000]there"));
    EXPECT_EQ(Mode()->GetCopyVariable("CustomerFirstName"), "Ann (VIP)");
    EXPECT_EQ(m_driver->GetCustomer()->GetFirstName(), "Ann (VIP)");
    // The record does carry a last name; it is not handed on to the copy variables.
    EXPECT_EQ(Mode()->GetCopyVariable("CustomerLastName"), "");
    EXPECT_EQ(Mode()->GetCopyVariable("WelcomeMessage"), "Hi (color=#ff0000)there");

    // Without a message the greeting is made from the first name. It also replaces the longer
    // message of the customer before.
    m_driver->OnCustomerCheckIn(Customer("Bo"));
    EXPECT_EQ(Mode()->GetCopyVariable("WelcomeMessage"), "Welcome, Bo!");

    // The scan comes over the bus through the mode, so this checks the employee's name on its real
    // way in. The payload is the name as a string.
    std::unique_ptr<CAppBusPacket> scan = MakePacket("POST", "/event/scan");
    scan->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("[b]Cal[/b]"));
    Mode()->HandlePacket(std::move(scan));
    EXPECT_EQ(Mode()->GetCopyVariable("EmployeeFirstName"), "(b)Cal(/b)");
}

// The warning is due 30 seconds after the check-in: not at 29, but one second later. It takes
// precedence over the red-button tray, which is closed and does not come back while the warning is
// up.
TEST_F(ExperienceDriver56Test, TheStillHereWarningComesAfterItsTimeAndTakesTheRedButtonTrayDown)
{
    StandardMarketingRecord record = Campaign();
    record.PaymentSettings.StillHereWarningTimeSeconds = 30;
    Start(record);
    Reach(State::PreOrder);
    // Reach() enters PreOrder by the red button, which is why its tray is already up.
    EXPECT_TRUE(m_driver->IsOverlayShowing(RedButtonTray));
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    Frame();
    g_seconds += 29;
    Frame();
    EXPECT_FALSE(m_driver->IsOverlayShowing(StillHereWarning));
    g_seconds += 1;
    Frame();
    EXPECT_TRUE(m_driver->IsOverlayShowing(StillHereWarning));
    EXPECT_NE(ModalRoot(StillHereWarning), nullptr);
    EXPECT_FALSE(m_driver->IsOverlayShowing(RedButtonTray));
    EXPECT_TRUE(m_log.Has("Modal RedButtonTray closed (2)"));

    // A red-button press while it is up shows no tray.
    m_driver->OnEventRedButton();
    Frame();
    EXPECT_FALSE(m_driver->IsOverlayShowing(RedButtonTray));
}

// The warning is for a customer still checked in: once shown and answered it stays down, and a visit that
// ended by a check-out or by its completion brings it back neither on the way to PreOrder nor later.
TEST_F(ExperienceDriver56Test, TheStillHereWarningComesOnceAndNeverAfterTheVisitEnded)
{
    StandardMarketingRecord record = Campaign();
    record.PaymentSettings.StillHereWarningTimeSeconds = 30;
    Start(record);
    Reach(State::PreOrder);
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    Frame();
    g_seconds += 30;
    Frame();
    ASSERT_TRUE(m_driver->IsOverlayShowing(StillHereWarning));
    // The clock is not set back, so the timer is still past its time in the next two frames. Only
    // the memory of having shown the warning keeps it down.
    m_driver->CloseStillHereWarning();
    Frame();
    Frame();
    EXPECT_FALSE(m_driver->IsOverlayShowing(StillHereWarning)) << "proposed again by the expired timer";

    using End = std::function<void(CExperienceDriver_56&)>;
    for (const End& end : { End([](CExperienceDriver_56& d) { d.OnCustomerGoodbye(Customer("Ann")); }),
                            End([](CExperienceDriver_56& d) { d.OnCustomerComplete(Customer("Ann")); }) }) {
        // A new check-in starts the timer afresh, so each way of ending the visit is tried with a
        // warning that could come.
        m_driver->OnCustomerCheckIn(Customer("Ann"));
        Frame();
        Reach(State::Ordering);
        // Twice the warning time passes while the driver is in Ordering, so the timer is overdue
        // when the visit ends.
        g_seconds += 60;
        end(*m_driver);
        // Goes back to PreOrder, the state in which the warning may show; elsewhere its absence
        // would prove nothing.
        m_driver->OnEventCancel();
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::PreOrder);
        for (int frame = 0; frame < 3; ++frame) {
            // Each frame adds another full warning time, so a timer that was started again would
            // be caught as well.
            g_seconds += 30;
            Frame();
            EXPECT_FALSE(m_driver->IsOverlayShowing(StillHereWarning));
        }
    }
}

// A red-button time-out of 0 ends the tray at the next frame, once.
TEST_F(ExperienceDriver56Test, ARedButtonTimeOutOfZeroIsBroadcastOnce)
{
    StandardMarketingRecord record = Campaign();
    record.PaymentSettings.RedButtonBarTimeSeconds = 0;
    Start(record);
    // Added after Start(), which configures the screens, and before the screen is shown. The
    // screen owns the control from here on, while its journal stays with the test.
    m_driver->FindScreen("PreOrder")->AddControl(std::make_unique<RecordingControl>(m_journal));
    Reach(State::PreOrder);
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
    }
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), " event RedButtonTimedOut"), 1)
        << testing::PrintToString(m_journal);
}

// The edge cases of the arbitration, each from a fresh start in the state named.
TEST_F(ExperienceDriver56Test, ArbitrationClosesAndOpensByPrecedence)
{
    CMarketingAction action;
    action.actionId = "Learn";
    // One text box gives the action content to show, which is what makes it open a modal.
    action.content.textBoxes.resize(1);
    // First before sets up what is showing, then act brings in the rival. Only log lines written
    // during act count.
    struct Case {
        const char* name;
        State state;
        std::function<void(CExperienceDriver_56&)> before;
        std::function<void(CExperienceDriver_56&)> act;
        std::vector<int> showing;
        std::vector<int> hidden;
        std::vector<std::string> logged;
    };
    // The number in a closing line is the reason: 2 where another overlay took precedence, 1 where
    // stopping no longer allows the overlay. Precedence works both ways, as the logout row shows:
    // the newcomer is the one closed there, since the visit-complete message ranks higher.
    const Case cases[] = {
        { "delivery over learn-more",
          State::PostOrderWait,
          [&](auto& d) { d.ShowLearnMore(action); },
          [](auto& d) { d.ProposeDeliveryOverlay(); },
          { DeliveryOverlay },
          { LearnMoreModal },
          { "Modal LearnMoreModal closed (2)", "Modal DeliveryOverlay opened" } },
        { "red button over learn-more",
          State::PostOrderWait,
          [&](auto& d) { d.ShowLearnMore(action); },
          [](auto& d) {
              // The red button only sets a flag, so Update() has to follow for the tray to be
              // proposed; the delivery overlay above is arbitrated within its own call.
              d.OnEventRedButton();
              d.Update();
          },
          { RedButtonTray },
          { LearnMoreModal },
          { "Modal LearnMoreModal closed (2)", "Modal RedButtonTray opened" } },
        { "red button over logout",
          State::PreOrder,
          [](auto& d) {
              // PreOrder was reached by the red button and its tray is still up. It must go first,
              // or the logout would meet it before the press under test.
              d.CloseRedButtonTray();
              d.ProposeLogoutConfirmation();
          },
          [](auto& d) {
              d.OnEventRedButton();
              d.Update();
          },
          { RedButtonTray },
          { LogoutConfirmation },
          { "Modal LogoutConfirmation closed (2)" } },
        { "logout while the visit-complete message is up",
          State::PostOrderEat,
          [](auto& d) {
              // ProposeOverlay() only notes the wish; nothing opens until ArbitrateOverlays()
              // weighs all proposals.
              d.ProposeOverlay(VisitCompleteMessage);
              d.ArbitrateOverlays();
          },
          [](auto& d) { d.ProposeLogoutConfirmation(); },
          { VisitCompleteMessage },
          { LogoutConfirmation },
          { "Modal LogoutConfirmation closed (2)" } },
        { "a state that does not allow it closes it",
          State::PreOrder,
          [](auto& d) {
              d.OnCustomerCheckIn(Customer("Ann"));
              d.OnStillHere();
              d.ProposeOverlay(StillHereWarning);
              d.ArbitrateOverlays();
          },
          [](auto& d) {
              // Ordering allows the customer message but not the warning, so the change of state
              // closes one and leaves the other to show.
              d.OnEventOrder();
              d.Update();
          },
          { CustomerMessage },
          { StillHereWarning },
          {} },
        { "stopping closes what is up as not allowed",
          State::PreOrder,
          [](auto& d) { d.OnTicketAssignFailure(); },
          [](auto& d) { d.Stop(); },
          {},
          { TicketAssignFailureAlert },
          { "Modal TicketAssignFailureAlert closed (1)" } },
        { "a state that allows it keeps it",
          State::PreOrder,
          [](auto& d) { d.ProposeLogoutConfirmation(); },
          [](auto& d) {
              d.OnEventOrder();
              d.Update();
          },
          { LogoutConfirmation },
          {},
          {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Reach(c.state);
        c.before(*m_driver);
        // Clears the log of the lines written while the case was set up.
        m_log.Messages();
        c.act(*m_driver);
        for (int id : c.showing) {
            EXPECT_TRUE(m_driver->IsOverlayShowing(id)) << id;
        }
        for (int id : c.hidden) {
            EXPECT_FALSE(m_driver->IsOverlayShowing(id)) << id;
            // A loser is withdrawn, not put in line: were it still proposed, it would pop up once
            // the winner closes.
            EXPECT_FALSE(m_driver->IsOverlayProposed(id)) << id;
        }
        for (const std::string& line : c.logged) {
            EXPECT_TRUE(m_log.Has(line)) << line;
        }
        // Compares the driver's own record with the item tree for each modal, so that none is left
        // on the window after closing and none is marked as showing without its items.
        for (const ModalItem& modal : kModalItems) {
            EXPECT_EQ(ModalRoot(modal.id) != nullptr, m_driver->IsOverlayShowing(modal.id)) << modal.name;
        }
        // For the stopping case this is the second Stop() in a row.
        m_driver->Stop();
    }
}

// The disabled look is kept apart from the proposal, so proposing the arrow again is not what
// clears it: EnableOverlay() comes first, then the proposal and the arbitration.
TEST_F(ExperienceDriver56Test, ScrollArrowShownDisabledClearsTheLookWhenShownEnabledAgain)
{
    Start();
    Reach(State::Ordering);
    m_driver->ProposeDisabledOverlay(ScrollUpArrow);
    m_driver->ArbitrateOverlays();
    EXPECT_TRUE(m_driver->IsOverlayShowing(ScrollUpArrow));
    EXPECT_TRUE(m_driver->IsOverlayDisabled(ScrollUpArrow));
    m_driver->EnableOverlay(ScrollUpArrow);
    m_driver->ProposeOverlay(ScrollUpArrow);
    m_driver->ArbitrateOverlays();
    EXPECT_FALSE(m_driver->IsOverlayDisabled(ScrollUpArrow));
}

// A learn-more action shows content; its close from inside the modal ends it, reported by the customer.
TEST_F(ExperienceDriver56Test, ClosingALearnMoreActionWithContentEndsItsModal)
{
    Start();
    Reach(State::PostOrderWait);
    CMarketingAction action;
    action.actionId = "Learn";
    action.content.textBoxes.resize(1);
    m_driver->ShowLearnMore(action);
    ASSERT_TRUE(m_driver->IsOverlayShowing(LearnMoreModal));
    EXPECT_TRUE(TraceOpen("LearnMoreModal"));
    m_driver->OnActionClose("Other");
    EXPECT_TRUE(m_log.Has("Received action close event with unexpected action id. Expected: Learn, Received: Other."));
    m_driver->OnActionClose("Learn");
    Frame();
    EXPECT_FALSE(m_driver->IsOverlayShowing(LearnMoreModal));
    EXPECT_EQ(ModalRoot(LearnMoreModal), nullptr);
    // Reason 3 is the customer's own close, unlike the 1 and 2 of the arbitration. The trace
    // opened with the modal has to end with it.
    EXPECT_TRUE(m_log.Has("Modal LearnMoreModal closed (3)"));
    EXPECT_FALSE(TraceOpen("LearnMoreModal"));
}

// Another mode has the screen: a switch is only noted, and the reshow shows the screen once.
TEST_F(ExperienceDriver56Test, AScreenSwitchWhileAnotherModeHasTheScreenWaitsForTheReshow)
{
    Start();
    // The manager switches first and the driver is told after, so at the time of the call Retail
    // is no longer the active mode.
    m_manager.ActivateMode("Carhop");
    m_driver->OnUIModeDeactivated();
    EXPECT_EQ(Base()->FindChild("ScreenBackground"), nullptr);
    // State and current screen change as usual, so the driver does not fall behind the visit; only
    // the drawing waits.
    m_driver->OnEventOrder();
    Frame();
    EXPECT_EQ(Screen(), "Ordering");
    EXPECT_EQ(Base()->FindChild("ScreenBackground"), nullptr) << "nothing drawn over the other mode";
    m_manager.ActivateMode("Retail");
    // Called twice because the second call finds the screen already shown and must not build a
    // second background.
    m_driver->ReshowCurrentScreen();
    m_driver->ReshowCurrentScreen();
    int backgrounds = 0;
    for (const std::string& id : BaseChildren()) {
        // The comparison counts as 1 or 0, so this is the number of backgrounds under the base.
        backgrounds += id == "ScreenBackground";
    }
    EXPECT_EQ(backgrounds, 1);
    EXPECT_TRUE(m_driver->GetCurrentScreen()->IsShowing());
}

// The customer message and the ticket alert never come up while another mode has the screen.
TEST_F(ExperienceDriver56Test, CustomerMessageAndTicketAlertAreWithdrawnWhileAnotherModeIsActive)
{
    Start();
    m_manager.ActivateMode("Carhop");
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    m_driver->OnTicketAssignFailure();
    EXPECT_FALSE(m_driver->IsOverlayShowing(CustomerMessage));
    EXPECT_FALSE(m_driver->IsOverlayProposed(CustomerMessage));
    EXPECT_FALSE(m_driver->IsOverlayProposed(TicketAssignFailureAlert));
    EXPECT_EQ(ModalRoot(TicketAssignFailureAlert), nullptr);
}

}  // namespace

}  // namespace experience_driver56_test
