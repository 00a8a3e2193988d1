// The six 5.6 modals with their scripts and controllers, brought up by the driver: their texts, their course
// in and out, their time-outs and touches, and their ends in the driver.

#include "data/volm4/CustomerServiceMessage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/experiences/5.6/Controllers/ModalControllers.h"

#include "Exp56Fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace exp56_test;
using namespace ExperienceOverlayId;
using Exp56::CModalController;
using Exp56::ModalState;

std::unique_ptr<CCustomerInfo> Customer(const std::string& first)
{
    auto customer = std::make_unique<CCustomerInfo>();
    customer->SetFirstName(first);
    return customer;
}

// A package whose modal types are plain items: with the controller of that name, or without any.
class BareModalPackage : public CLKGenericPackage {
public:
    // The type name is kept as a bare pointer and read again at registration, so it has to outlive
    // the package; the tests pass literals.
    BareModalPackage(const char* type, bool withController)
        : m_type(type)
        , m_withController(withController)
    {}
    void RegisterItemTypes() override
    {
        // The plain item has no children and no script behind it. Pushed after the 5.6 package,
        // this type is the one the driver gets for the name.
        RegisterItemType(m_type, LKItemFactory::FromFunction(+[]() -> CLKBaseItem* { return new Core::CLKItem; }));
    }
    void RegisterControllerTypes() override
    {
        // Just the delivery overlay has a controller to offer here; with another type the flag
        // changes nothing.
        if (m_withController && std::string(m_type) == "DeliveryOverlay") {
            RegisterControllerType(m_type, LKControllerFactory::FromFunction(+[]() -> Core::CLKItemController* {
                                       return new Exp56::CDeliveryOverlayController;
                                   }));
        }
    }
    void LoadScripts() override {}
    void LoadImages() override {}

private:
    const char* m_type;
    bool m_withController;
};

// Starts the driver and brings it to a state that lets the modals in, so that a test begins with
// its own proposal.
class Exp56ModalControllersTest : public Exp56Fixture {
protected:
    void SetUp() override
    {
        Exp56Fixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Start();
        // PreOrder allows every modal but the delivery overlay, which brings its own allowed set.
        m_driver->OnEventRedButton();
        Frame();
        m_driver->CloseRedButtonTray();
        // Throws away the packets of the start-up, so that a later Sent holds the test's own.
        Sent();
    }

    // The common base is enough for state and timer id, whichever modal is asked for.
    CModalController* Controller(int id) const { return ModalController<CModalController>(id); }

    // The path is dotted and starts below the modal's root. A missing button fails the test but
    // ends just this helper, so the test's next lines still run.
    void Fire(int id, const char* path, const char* event)
    {
        CLKBaseItem* button = ModalRoot(id) ? ModalRoot(id)->FindItem(path) : nullptr;
        ASSERT_NE(button, nullptr) << path;
        button->FireEvent(event);
    }

    // -1 stands for a modal or property that is not there; the paddings the tests expect are 0 and
    // 5.
    int IntProperty(int id, const char* property) const
    {
        int value = -1;
        return ModalRoot(id) && ModalRoot(id)->GetProperty(property, value) ? value : -1;
    }
};

// Each timed modal: copy in, enter, its time-out from the campaign, exit, and the driver ends it.
TEST_F(Exp56ModalControllersTest, EachTimedModalEntersTimesOutByItsSettingAndIsClosedByTheDriver)
{
    // The enter, timeout and exit fields are in seconds: the two animations and the time the modal
    // stays shown between them.
    struct Case {
        int id;
        std::function<void(CExperienceDriver_56&)> open;
        float enter;
        int timeout;
        float exit;
        const char* property;
        const char* text;
    };
    const Case cases[] = {
        { CustomerMessage, [](auto& d) { d.OnCustomerCheckIn(Customer("Ann")); }, 1.0f, 3, 1.0f,
          "customer-message-text", "Welcome, Ann!" },
        { CustomerCheckoutConfirmation,
          [](auto& d) {
              // A plain proposal is followed by an arbitration to get the modal up; the driver
              // calls in the other rows do it in one go.
              d.ProposeOverlay(CustomerCheckoutConfirmation);
              d.ArbitrateOverlays();
          },
          0.1425f, 10, 0.1425f, "text", "Do you want to check out?" },
        { LogoutConfirmation, [](auto& d) { d.ProposeLogoutConfirmation(); }, 1.0f, 3, 1.0f, "logout-text", "Log out" },
        { DeliveryOverlay, [](auto& d) { d.ProposeDeliveryOverlay(); }, 1.0f, 3, 1.0f, "message-text",
          "Your order is here!" },
        { TicketAssignFailureAlert, [](auto& d) { d.OnTicketAssignFailure(); }, 0.5f, 30, 1.0f, "header-text",
          "Something went wrong." },
    };
    for (const Case& c : cases) {
        const char* name = Modal(c.id).name;
        SCOPED_TRACE(name);
        m_log.Messages();
        c.open(*m_driver);
        ASSERT_TRUE(m_driver->IsOverlayShowing(c.id));
        // The controller is looked up anew at each call, because it goes away with the modal; one
        // that is gone counts as Hidden.
        const auto state = [&] { return Controller(c.id) ? Controller(c.id)->GetState() : ModalState::Hidden; };
        ASSERT_NE(Controller(c.id), nullptr);
        EXPECT_EQ(Text(c.id, c.property), c.text);
        EXPECT_EQ(state(), ModalState::Entering);
        EXPECT_TRUE(TraceOpen(name));
        // The extra 0.1 carries the modal past its entry, so its time-out timer is already running
        // at the next checks.
        Run(c.enter + 0.1f);
        EXPECT_EQ(state(), ModalState::Shown);
        EXPECT_NE(Controller(c.id) ? Controller(c.id)->GetTimerId() : -1, -1);
        // With a time-out of 3, about 0.1 has passed since the entry ended; 2.8 more comes to
        // about 2.9, just short of the end. The 0.3 that follows steps over it.
        Run(static_cast<float>(c.timeout) - 0.2f);
        EXPECT_EQ(state(), ModalState::Shown) << "not before its time";
        Run(0.3f);
        // The checkout's exit takes 0.1425, less than the roughly 0.2 left of this run after the
        // time-out, so it may be over already and Exiting cannot be expected.
        if (c.exit > 0.3f) {
            EXPECT_EQ(state(), ModalState::Exiting);
        }
        Run(c.exit + 0.1f);
        EXPECT_FALSE(m_driver->IsOverlayShowing(c.id));
        EXPECT_FALSE(m_driver->IsOverlayProposed(c.id));
        // Closing has to undo all of it: the showing, the proposal, the item in the tree, the open
        // trace and the timers.
        EXPECT_EQ(ModalRoot(c.id), nullptr);
        EXPECT_TRUE(m_log.Has(std::string("Modal ") + name + " closed (2)"));
        EXPECT_FALSE(TraceOpen(name));
        EXPECT_EQ(m_manager.GetTimerCount(), 0);
        if (c.id == DeliveryOverlay) {
            // Its allowed set was its own; the state's comes back with the next transition.
            m_driver->OnEventReset();
            Frame();
        }
    }
    // The queue is read once after all cases, so this covers the logout question too, whose button
    // sends the same packet.
    for (const std::string& packet : Sent()) {
        EXPECT_NE(packet, "CHECKOUT /customer") << "the checkout left alone answers no";
    }
}

TEST_F(Exp56ModalControllersTest, DeliveryAndAlertTextsFollowWhatIsKnown)
{
    // With just the first name set, the text without a name is still chosen. The name appears once
    // the last name is set to empty, and the overlay is closed and proposed again in between so
    // that its text is made anew.
    Mode()->SetCopyVariable("EmployeeFirstName", "Cal");
    m_driver->ProposeDeliveryOverlay();
    EXPECT_EQ(Text(DeliveryOverlay, "message-text"), "Your order is here!") << "a last name is known too";
    m_driver->CloseDeliveryOverlay();
    Mode()->SetCopyVariable("EmployeeLastName", "");
    m_driver->ProposeDeliveryOverlay();
    EXPECT_EQ(Text(DeliveryOverlay, "message-text"), "Cal has your order!");
    m_driver->CloseDeliveryOverlay();
    // The delivery overlay's allowed set has to give way to the state's before the alert is
    // raised.
    m_driver->OnEventReset();
    Frame();

    m_driver->OnTicketAssignFailure();
    EXPECT_EQ(Text(TicketAssignFailureAlert, "message-text"),
              "Press the red button and tell the operator\nyou have a mobile order.");
    EXPECT_EQ(Text(TicketAssignFailureAlert, "footer-text"),
              "P.S. Your order is safe and sound. We just need to know where to bring it!");
    m_driver->CloseTicketAssignFailureAlert();
    // The tables are replaced as a whole, so the present ones are taken and extended; a fresh
    // table with one entry would drop the other copy texts. The alert raised next must show the
    // new header, which means its text is looked up at showing.
    CRetailUIMode::ContentTables tables = Mode()->GetContentTables();
    tables.copy["TicketAssignFailureAlertHeader"] = CopyEntry("TicketAssignFailureAlertHeader", "Oops");
    Mode()->SetContentTables(tables);
    m_driver->OnTicketAssignFailure();
    EXPECT_EQ(Text(TicketAssignFailureAlert, "header-text"), "Oops");
}

// A touch during the zoom-in starts the zoom-out at once: no time-out ever runs and the choice reaches the driver.
TEST_F(Exp56ModalControllersTest, CheckoutYesDuringItsEntryEndsItWithTheCustomersCheckout)
{
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    // Checking in brings up the welcome message, so it is closed before the checkout question is
    // proposed.
    m_driver->CloseCustomerMessage();
    m_driver->ProposeOverlay(CustomerCheckoutConfirmation);
    m_driver->ArbitrateOverlays();
    // Past the back-in dip below the start.
    Run(0.1f);
    auto* checkout = ModalController<Exp56::CCustomerCheckoutConfirmationController>(CustomerCheckoutConfirmation);
    ASSERT_NE(checkout, nullptr);
    // -1 lies outside the range checked below, so a property that could not be read fails the test
    // instead of passing as a scale.
    float scale = -1;
    ModalRoot(CustomerCheckoutConfirmation)->FindChild("base")->GetProperty("scale-width", scale);
    ASSERT_GT(scale, 0.0f);
    ASSERT_LT(scale, 1.0f);
    // Both buttons are clicked at the same moment, cancel first. The checkout packet expected at
    // the end shows that the later yes is the answer that counts.
    Fire(CustomerCheckoutConfirmation, "base.cancel", "onClicked");
    Fire(CustomerCheckoutConfirmation, "base.yes", "onClicked");
    float after = -1;
    ModalRoot(CustomerCheckoutConfirmation)->FindChild("base")->GetProperty("scale-width", after);
    EXPECT_FLOAT_EQ(after, scale) << "the zoom-out starts where the zoom-in stood";
    EXPECT_EQ(checkout->GetTimerId(), -1);
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
    // Longer than the exit of 0.1425, so the modal must be gone; had the entry gone on to its end,
    // a time-out timer would now show in the count.
    Run(0.2f);
    EXPECT_EQ(ModalRoot(CustomerCheckoutConfirmation), nullptr);
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
    const std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "CHECKOUT /customer"), sent.end());
}

TEST_F(Exp56ModalControllersTest, LogoutAndStillHereButtonsAnswerOnlyOnceShown)
{
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    m_driver->CloseCustomerMessage();
    m_driver->ProposeLogoutConfirmation();
    // Pressed and clicked while still entering: the padding must stay 0 and the state must not
    // change.
    Fire(LogoutConfirmation, "Base.LogoutArea.LogoutButton", "onPrimaryDown");
    Fire(LogoutConfirmation, "Base.LogoutArea.LogoutButton", "onPrimaryClick");
    EXPECT_EQ(IntProperty(LogoutConfirmation, "logout-area-padding-bottom"), 0);
    EXPECT_EQ(Controller(LogoutConfirmation)->GetState(), ModalState::Entering);
    // Past the entry of one second, from where the same buttons work.
    Run(1.1f);
    Fire(LogoutConfirmation, "Base.CancelArea.CancelButton", "onPrimaryDown");
    // The press is drawn as 5 of padding under the button, taken back on release.
    EXPECT_EQ(IntProperty(LogoutConfirmation, "logout-cancel-padding-bottom"), 5);
    Fire(LogoutConfirmation, "Base.CancelArea.CancelButton", "onPrimaryUp");
    EXPECT_EQ(IntProperty(LogoutConfirmation, "logout-cancel-padding-bottom"), 0);
    // The logout answer reaches the driver as a customer checkout, but the packet is looked for
    // after the exit has run.
    Fire(LogoutConfirmation, "Base.LogoutArea.LogoutButton", "onPrimaryClick");
    EXPECT_EQ(Controller(LogoutConfirmation)->GetState(), ModalState::Exiting);
    Run(1.1f);
    EXPECT_EQ(ModalRoot(LogoutConfirmation), nullptr);
    std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "CHECKOUT /customer"), sent.end());

    m_driver->ProposeOverlay(StillHereWarning);
    m_driver->ArbitrateOverlays();
    EXPECT_EQ(Text(StillHereWarning, "message-text"), "Are you still here?");
    // This click comes during the entry and must be lost: the modal goes on to Shown, and the
    // queue, emptied just before, stays empty.
    Fire(StillHereWarning, "Base.ButtonBackground.StillHereButton", "onPrimaryClick");
    Run(0.6f);
    ASSERT_NE(ModalRoot(StillHereWarning), nullptr);
    EXPECT_EQ(Controller(StillHereWarning)->GetState(), ModalState::Shown);
    EXPECT_EQ(Controller(StillHereWarning)->GetTimerId(), -1) << "no time-out of its own";
    EXPECT_TRUE(Sent().empty());
    // The press sinks the button by 5 and the release puts it back where it was, below the middle: a press
    // that moved it away from under the finger would lose the click.
    CLKBaseItem* place = ModalRoot(StillHereWarning)->FindItem("Base.ButtonBackground");
    ASSERT_NE(place, nullptr);
    const float rest = place->GetFrame().y;
    // Frames measure y upwards: y plus height is the button's top edge, which lies under half the
    // height of Base, and sinking by 5 lowers y.
    EXPECT_LT(rest + place->GetFrame().height, ModalRoot(StillHereWarning)->FindItem("Base")->GetFrame().height / 2);
    Fire(StillHereWarning, "Base.ButtonBackground.StillHereButton", "onPrimaryDown");
    EXPECT_FLOAT_EQ(place->GetFrame().y, rest - 5);
    Fire(StillHereWarning, "Base.ButtonBackground.StillHereButton", "onPrimaryUp");
    EXPECT_FLOAT_EQ(place->GetFrame().y, rest);
    // The same click as before the entry ended, now answered: the modal leaves and the driver
    // sends the timer reset. The place pointer belongs to the modal's tree and is not used after
    // this.
    Fire(StillHereWarning, "Base.ButtonBackground.StillHereButton", "onPrimaryClick");
    Run(0.6f);
    EXPECT_EQ(ModalRoot(StillHereWarning), nullptr);
    EXPECT_FALSE(m_driver->IsOverlayShowing(StillHereWarning));
    sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "RESET /timer"), sent.end());
}

// Taken down by the driver mid-course, a modal says nothing more to the driver.
TEST_F(Exp56ModalControllersTest, AModalRemovedWhileEnteringOrExitingNeverCallsTheDriverBack)
{
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    m_driver->CloseCustomerMessage();
    m_driver->ProposeOverlay(CustomerCheckoutConfirmation);
    m_driver->ArbitrateOverlays();
    // One tick, well inside the entry of 0.1425, so the yes that follows starts the exit early.
    Run(0.05f);
    Fire(CustomerCheckoutConfirmation, "base.yes", "onClicked");
    // The delivery overlay pushes the checkout out before its exit has ended, so the chosen yes
    // has not been handed over yet.
    m_driver->ProposeDeliveryOverlay();
    EXPECT_EQ(ModalRoot(CustomerCheckoutConfirmation), nullptr);
    // Long enough for the exit of 0.1425 to have finished, had its animation been left running;
    // the yes must not turn into a checkout packet.
    Run(0.5f);
    for (const std::string& packet : Sent()) {
        EXPECT_NE(packet, "CHECKOUT /customer");
    }
    // Leaves the delivery overlay's allowed set behind, so that the welcome message can come up.
    m_driver->OnEventReset();
    Frame();

    m_driver->OnCustomerCheckIn(Customer("Bo"));
    // Half of the message's entry of one second. Deactivating the mode takes the modal down here,
    // and the further second runs past the point where the entry would have ended.
    Run(0.5f);
    m_driver->OnUIModeDeactivated();
    EXPECT_EQ(ModalRoot(CustomerMessage), nullptr);
    Run(1.0f);
    EXPECT_FALSE(m_driver->IsOverlayShowing(CustomerMessage));
}

// A modal whose tree cannot be made, or has no controller, could never end: it is not shown.
TEST_F(Exp56ModalControllersTest, AModalThatCannotBeMadeOrHasNoControllerIsWithdrawnAndReportedClosed)
{
    // The item can be created but nothing would drive it. The package is loaded under its name
    // first and then pushed by that name.
    auto* bare = new BareModalPackage("CustomerMessage", false);
    bare->SetRootFolder(testing_support::BuildFolder());
    GetPackageManager().LoadPackage("Bare", bare);
    GetPackageManager().PushPackage("Bare");
    m_log.Messages();
    m_driver->OnCustomerCheckIn(Customer("Ann"));
    EXPECT_TRUE(m_log.Has("Cannot show modal CustomerMessage: its item has no controller"));
    // Being withdrawn means neither showing nor proposed; a proposal left behind could bring the
    // same modal up again at a later arbitration.
    EXPECT_FALSE(m_driver->IsOverlayShowing(CustomerMessage));
    EXPECT_FALSE(m_driver->IsOverlayProposed(CustomerMessage));
    EXPECT_EQ(ModalRoot(CustomerMessage), nullptr);
    // The log line is the same as for a modal that ended by its time-out, so a failed showing goes
    // through the same closing report.
    EXPECT_TRUE(m_log.Has("Modal CustomerMessage closed (2)"));

    // The pointer is fetched while the manager still knows the name. The unique_ptr deletes the
    // package at the end of the test, after it has left both the manager and the stack.
    const std::unique_ptr<CLKPackage> experience(GetPackageManager().GetPackage("Experience"));
    GetPackageManager().UnloadPackage("Experience");
    GetPackageManager().RemoveFromStack("Experience");
    // What remains stacked from this test knows just CustomerMessage, so the alert's type cannot
    // be made at all.
    m_driver->OnTicketAssignFailure();
    EXPECT_TRUE(m_log.Has("Cannot show modal TicketAssignFailureAlert: its item type cannot be created"));
    EXPECT_FALSE(m_driver->IsOverlayShowing(TicketAssignFailureAlert));
    EXPECT_FALSE(m_driver->IsOverlayProposed(TicketAssignFailureAlert));
    EXPECT_TRUE(m_log.Has("Modal TicketAssignFailureAlert closed (2)"));
}

// Without its animated child a modal still shows for its time and ends.
TEST_F(Exp56ModalControllersTest, AModalWithoutItsAnimatedChildIsShownForItsTimeAndEnds)
{
    // The real controller on a plain item: it looks for the child it animates and finds none.
    auto* bare = new BareModalPackage("DeliveryOverlay", true);
    bare->SetRootFolder(testing_support::BuildFolder());
    GetPackageManager().LoadPackage("Bare", bare);
    GetPackageManager().PushPackage("Bare");
    m_driver->ProposeDeliveryOverlay();
    EXPECT_TRUE(m_log.Has("Modal DeliveryOverlay has no child \"delivery-overlay-base\" to animate"));
    ASSERT_NE(Controller(DeliveryOverlay), nullptr);
    // With nothing to animate there is no Entering; the modal is Shown as soon as it is proposed.
    EXPECT_EQ(Controller(DeliveryOverlay)->GetState(), ModalState::Shown);
    // The time-out of 3 plus a little. There is no exit to wait for either, where the real overlay
    // would need another second.
    Run(3.1f);
    EXPECT_EQ(ModalRoot(DeliveryOverlay), nullptr);
    EXPECT_FALSE(m_driver->IsOverlayShowing(DeliveryOverlay));
}

}  // namespace
