// The payment screen's state machine, its menu and its payment mode control, headless on a real window.

#include "Exp56PaymentFixture.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace exp56_test;
using S = Exp56::PaymentScreenState;
using Code = PaymentEventCode;

class Exp56PaymentScreenTest : public Exp56PaymentFixture {
protected:
    // Plays the events and choices that bring the screen to the state.
    void Reach(S state)
    {
        // Later states are built on earlier ones: CardPartial first reaches CardProcessing by a
        // swipe, then gets 500 due with 734 paid. The screen has to be freshly shown, since each
        // path counts on starting from None.
        switch (state) {
        case S::None:
            break;
        case S::Menu:
            Send(Event(Code::AmountChanged, 1234));
            break;
        case S::MenuNothingDue:
            Send(Event(Code::AmountChanged, 0));
            break;
        case S::Cash:
            Reach(S::Menu);
            Payment()->SelectCash();
            break;
        case S::Card:
            Reach(S::Menu);
            Payment()->SelectCard();
            break;
        case S::App:
            Reach(S::Menu);
            Payment()->SelectApp();
            break;
        case S::CardProcessing:
            Send(Event(Code::CardSwipe, 1234));
            break;
        case S::AppProcessing:
            Send(Event(Code::MobileSwipe, 1234));
            break;
        case S::CardApproved:
            Reach(S::CardProcessing);
            // The same event code ends a payment in three ways, told apart by its amounts: 0 due
            // with 1234 paid is approved, 500 due with 734 paid is partial, and 1234 due with 0
            // paid is declined.
            Send(Event(Code::AmountChanged, 0, 1234));
            break;
        case S::CardPartial:
            Reach(S::CardProcessing);
            Send(Event(Code::AmountChanged, 500, 734));
            break;
        case S::CardDeclined:
            Reach(S::CardProcessing);
            Send(Event(Code::AmountChanged, 1234, 0));
            break;
        case S::CardError:
            // The error comes straight from the card view without a swipe, while AppError below is
            // reached through a charge that paid nothing. Both roads to a failed result are walked
            // this way.
            Reach(S::Card);
            Send(Event(Code::PaymentError, 1234));
            break;
        case S::AppApproved:
            Reach(S::AppProcessing);
            Send(Event(Code::AmountChanged, 0, 1234));
            break;
        case S::AppPartial:
            Reach(S::AppProcessing);
            Send(Event(Code::AmountChanged, 500, 734));
            break;
        case S::AppError:
            Reach(S::AppProcessing);
            Send(Event(Code::AmountChanged, 1234, 0));
            break;
        case S::BadSwipe:
            Send(Event(Code::BadSwipe, 1234));
            break;
        }
        // Shows that the starting state was really reached. The ASSERT leaves only Reach, so a
        // test that goes on reports its own failures after this one.
        ASSERT_EQ(Payment()->GetState(), state);
        // Drops the restarts of the preparation, so the next call of Timers gives only those of
        // the step under test.
        Timers();
    }

    std::vector<std::string> ActiveControls() const
    {
        std::vector<std::string> names;
        // The names keep the order of the active controls, so comparing the whole list checks the
        // order and finds doubles as well.
        for (const auto& control : Payment()->GetActiveControls()) {
            names.push_back(control->GetName());
        }
        return names;
    }

    // Looked up anew on each call, so after a test replaces its driver these give the new driver's
    // items and not a kept pointer to a destroyed one.
    CLKBaseItem* ModeItem() const { return ModeControl()->GetItem(); }
    CLKBaseItem* MenuItem() const { return Menu()->GetItem(); }
};

// No event: the customer's check-in alone.
constexpr Code kCheckIn = static_cast<Code>(-1);

// One step from a state reached beforehand. With kCheckIn no event is sent, and the amounts are
// then those already held, which the step must leave alone. A null warning means that the log is
// not looked at.
struct EventCase {
    const char* name;
    S from;
    Code code;
    int32_t amountDue;
    int32_t amountPaid;
    bool newAppCustomer;
    S to;
    std::vector<std::string> timers;
    const char* warning;
};

// Every event against the states its handler names, with the payment timer each outcome restarts.
TEST_F(Exp56PaymentScreenTest, EventsMoveTheStateAndRestartThePaymentTimerAsTheStateFits)
{
    // The expected restarts are compared as a whole list: none means that the timer is left
    // running as it was, and one entry means exactly one restart.
    const std::vector<std::string> none;
    const std::vector<std::string> idle { "idle" };
    const std::vector<std::string> approved { "approved" };
    const std::vector<std::string> error { "error" };
    const EventCase cases[] = {
        { "due from none", S::None, Code::AmountChanged, 1234, 0, false, S::Menu, idle, nullptr },
        { "due from none, app customer", S::None, Code::AmountChanged, 1234, 0, true, S::App, idle, nullptr },
        { "nothing due from the menu", S::Menu, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved,
          nullptr },
        { "due again, app customer", S::MenuNothingDue, Code::AmountChanged, 1234, 0, true, S::Menu, idle, nullptr },
        // The customer's arrival refreshes the screen, which runs the held event again.
        { "app customer at the menu", S::Menu, kCheckIn, 1234, 0, true, S::App, idle, nullptr },
        { "app customer, nothing due", S::MenuNothingDue, kCheckIn, 0, 0, true, S::MenuNothingDue, approved, nullptr },
        { "still nothing due", S::MenuNothingDue, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved,
          nullptr },
        { "cash stays", S::Cash, Code::AmountChanged, 1234, 0, false, S::Cash, none, nullptr },
        { "card, app customer", S::Card, kCheckIn, 1234, 0, true, S::App, idle, nullptr },
        { "card approved", S::CardProcessing, Code::AmountChanged, 0, 1234, false, S::CardApproved, approved, nullptr },
        { "card declined", S::CardProcessing, Code::AmountChanged, 1234, 0, false, S::CardDeclined, error, nullptr },
        { "card partial", S::CardProcessing, Code::AmountChanged, 500, 734, false, S::CardPartial, idle, nullptr },
        { "app approved", S::AppProcessing, Code::AmountChanged, 0, 1234, false, S::AppApproved, approved, nullptr },
        // A negative due is a refund the store owes: nothing is left to pay, as the approved view shows.
        { "card approved, refund due", S::CardProcessing, Code::AmountChanged, -11, 1245, false, S::CardApproved,
          approved, nullptr },
        { "app approved, refund due", S::AppProcessing, Code::AmountChanged, -11, 1245, false, S::AppApproved, approved,
          nullptr },
        { "refund due from the menu", S::Menu, Code::AmountChanged, -11, 0, false, S::MenuNothingDue, approved,
          nullptr },
        { "app paid nothing", S::AppProcessing, Code::AmountChanged, 1234, 0, false, S::AppError, error, nullptr },
        { "app partial", S::AppProcessing, Code::AmountChanged, 500, 734, false, S::AppPartial, idle, nullptr },
        { "partial, app customer", S::CardPartial, kCheckIn, 500, 734, true, S::App, none, nullptr },
        { "declined, app customer", S::CardDeclined, kCheckIn, 1234, 0, true, S::App, none, nullptr },
        { "declined stays", S::CardDeclined, Code::AmountChanged, 1234, 0, false, S::CardDeclined, none, nullptr },
        { "card error back to card", S::CardError, Code::AmountChanged, 1234, 0, false, S::Card, none, nullptr },
        { "app error, app customer", S::AppError, kCheckIn, 1234, 0, true, S::App, none, nullptr },
        { "app error back to app", S::AppError, Code::AmountChanged, 1234, 0, false, S::App, none, nullptr },
        { "approved stays", S::CardApproved, kCheckIn, 0, 1234, true, S::CardApproved, none, nullptr },
        // The store added to the ticket after the approval: the rest is asked for as after a partial payment.
        { "new money after a card approval", S::CardApproved, Code::AmountChanged, 200, 1234, false, S::CardPartial,
          idle, nullptr },
        { "new money after an app approval", S::AppApproved, Code::AmountChanged, 200, 1234, false, S::AppPartial, idle,
          nullptr },
        { "bad swipe stays", S::BadSwipe, Code::AmountChanged, 1234, 0, false, S::BadSwipe, none, nullptr },
        { "swipe from the menu", S::Menu, Code::CardSwipe, 1234, 0, false, S::CardProcessing, idle, nullptr },
        { "swipe after a decline", S::CardDeclined, Code::CardSwipe, 1234, 0, false, S::CardProcessing, idle, nullptr },
        { "swipe while the app pays", S::AppProcessing, Code::CardSwipe, 1234, 0, false, S::AppProcessing, idle,
          "Received CardSwipe payment event while already processing app swipe" },
        { "app payment from the menu", S::Menu, Code::MobileSwipe, 1234, 0, false, S::AppProcessing, idle, nullptr },
        { "app payment while a card pays", S::CardProcessing, Code::MobileSwipe, 1234, 0, false, S::CardProcessing,
          idle, "Received MobileSwipe payment event while already processing card swipe" },
        { "bad swipe on the menu", S::Menu, Code::BadSwipe, 1234, 0, false, S::BadSwipe, error, nullptr },
        { "bad swipe while a card pays", S::CardProcessing, Code::BadSwipe, 1234, 0, false, S::CardProcessing, error,
          "Received BadSwipe payment event while already processing card swipe" },
        { "bad swipe while the app pays", S::AppProcessing, Code::BadSwipe, 1234, 0, false, S::AppProcessing, error,
          "Received BadSwipe payment event while already processing app swipe" },
        { "error on the menu", S::Menu, Code::PaymentError, 1234, 0, false, S::None, idle, nullptr },
        { "error in card", S::Card, Code::PaymentError, 1234, 0, false, S::CardError, error, nullptr },
        { "error after approval", S::CardApproved, Code::PaymentError, 0, 1234, false, S::CardError, error, nullptr },
        { "error in app", S::App, Code::PaymentError, 1234, 0, false, S::AppError, error, nullptr },
        { "error in cash", S::Cash, Code::PaymentError, 1234, 0, false, S::Cash, none, nullptr },
        { "error after a bad swipe", S::BadSwipe, Code::PaymentError, 1234, 0, false, S::BadSwipe, none, nullptr },
        // Nothing due while a way of paying or a failed result is up: the ticket was paid elsewhere, and the screen
        // asks for nothing (never for 0.00) for the approved result's time.
        { "cash, paid elsewhere", S::Cash, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved, nullptr },
        { "card, paid elsewhere", S::Card, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved, nullptr },
        { "app, paid elsewhere", S::App, Code::AmountChanged, 0, 0, true, S::MenuNothingDue, approved, nullptr },
        { "partial, the rest paid elsewhere", S::CardPartial, Code::AmountChanged, 0, 734, false, S::MenuNothingDue,
          approved, nullptr },
        { "declined, paid elsewhere", S::CardDeclined, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved,
          nullptr },
        { "card error, paid elsewhere", S::CardError, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved,
          nullptr },
        { "app partial, the rest paid elsewhere", S::AppPartial, Code::AmountChanged, 0, 734, false, S::MenuNothingDue,
          approved, nullptr },
        { "app error, paid elsewhere", S::AppError, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved,
          nullptr },
        { "bad swipe, paid elsewhere", S::BadSwipe, Code::AmountChanged, 0, 0, false, S::MenuNothingDue, approved,
          nullptr },
        // The store marked the ticket paid as the card or the app was about to be charged: nothing was paid, so
        // nothing is approved.
        { "card, paid elsewhere before the charge", S::CardProcessing, Code::AmountChanged, 0, 0, false,
          S::MenuNothingDue, approved, nullptr },
        { "app, paid elsewhere before the charge", S::AppProcessing, Code::AmountChanged, 0, 0, false,
          S::MenuNothingDue, approved, nullptr },
        { "card, refund owed and nothing charged", S::CardProcessing, Code::AmountChanged, -11, 0, false,
          S::MenuNothingDue, approved, nullptr },
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPayment();
        Reach(c.from);
        // The customer comes before the event. In a row such as "due from none, app customer" the
        // screen therefore already knows of the app when the amount arrives and goes to App
        // instead of Menu.
        if (c.newAppCustomer) {
            auto customer = std::make_unique<CCustomerInfo>();
            customer->SetFirstName("Ada");
            m_driver->OnCustomerCheckIn(std::move(customer));
        }
        if (c.code != kCheckIn) {
            // Only rows with an event drop the check-in's restarts. In a kCheckIn row the check-in
            // is the step itself, so its restarts must still be there for the comparison below.
            Timers();
            Send(Event(c.code, c.amountDue, c.amountPaid));
        }
        EXPECT_EQ(Payment()->GetState(), c.to);
        EXPECT_EQ(Timers(), c.timers);
        if (c.warning) {
            EXPECT_NE(m_log.Text().find(c.warning), std::string::npos);
        }
        // For a check-in row this shows that the held event is kept: "partial, app customer" moves
        // to App with 500 still due.
        EXPECT_EQ(Payment()->GetAmountDue(), c.amountDue);
        EXPECT_EQ(Payment()->GetTotal(), 1234);
        // State, held event and customer live on in a driver, so each case gets a new one. Stop
        // and Teardown come first because the new driver is built before the assignment destroys
        // the old one.
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
    }
}

TEST_F(Exp56PaymentScreenTest, AnAppCustomerIsTakenToTheAppOnceAndNotWhenTheOrderIsSplit)
{
    ShowPayment();
    // The check-in comes before any amount, so the first amount due leads past the menu into the
    // app view.
    m_driver->OnCustomerCheckIn(std::make_unique<CCustomerInfo>());
    Send(Event(Code::AmountChanged, 1234));
    EXPECT_EQ(Payment()->GetState(), S::App);
    Payment()->GoBack();
    ASSERT_EQ(Payment()->GetState(), S::Menu);
    // Another amount for the same customer must not open the app again once the customer has gone
    // back, or the menu could not be used to choose cash or card.
    Send(Event(Code::AmountChanged, 1000));
    EXPECT_EQ(Payment()->GetState(), S::Menu) << "the same customer stays checked in";

    auto receipt = std::make_unique<CReceipt>();
    // Two sections make the order a split one. The menu then hides its cards and shows only the
    // split text, although 1234 is due.
    receipt->AddSection(CReceiptSection());
    receipt->AddSection(CReceiptSection());
    m_driver->OnReceipt(std::move(receipt));
    // Leaving for the tip screen and coming back begins a new showing, so the app would be due
    // again for this customer if the order were not split.
    m_driver->ShowScreen("Tip");
    m_driver->ShowScreen("Payment");
    Send(Event(Code::AmountChanged, 1234));
    EXPECT_EQ(Payment()->GetState(), S::Menu);
    EXPECT_EQ(Menu()->GetCardLayout(), Exp56::PaymentMenuLayout::MainTextOnly);
    EXPECT_EQ(Text(MenuItem(), "main-text"), "Split ticket");
    EXPECT_EQ(Flag(MenuItem(), "main-text-visible"), 1);
    EXPECT_EQ(Flag(MenuItem(), "left-card-visible"), 0);
}

// A visit through the experience's states, as the driver's events and the customer bring them.
class Exp56PaymentVisitTest : public Exp56PaymentScreenTest {
protected:
    using State = ExperienceState;

    // The order totaled with the amount due: the payment screen comes after the order's confirmation.
    void ToPayment(int32_t due)
    {
        // The amount arrives while the confirmation is still up, so the screen has it when the
        // driver gets there.
        m_driver->OnEventTotal();
        Frame();
        Send(Event(Code::AmountChanged, due));
        // The driver's seconds come from the fake clock and do not pass on their own. The jump of
        // 10 and the frames after it take the visit out of the confirmation.
        g_seconds += 10;
        Frame();
        Run(1.1f);
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::Payment);
        // Callers must pass an amount above zero and have no app customer checked in; otherwise
        // the screen would stand at MenuNothingDue or App and this would fail.
        ASSERT_EQ(Payment()->GetState(), S::Menu);
    }
    // The id tells customers apart, so "c2" after "c1" is a new arrival. The frame afterwards lets
    // the driver act on it before the test looks.
    void CheckIn(const std::string& id)
    {
        auto customer = std::make_unique<CCustomerInfo>();
        customer->SetID(id);
        customer->SetFirstName("Ann");
        m_driver->OnCustomerCheckIn(std::move(customer));
        Frame();
    }
};

// The customer chose cash and the carhop took it; the store's paid ticket reaches the screen as nothing due: the
// cash view stops asking at once, the screen leaves in the approved result's time, and a check-in with the phone
// app brings no payment back.
TEST_F(Exp56PaymentVisitTest, ATicketPaidElsewhereIsNoLongerAskedFor)
{
    Start(PaymentCampaign());
    // The ASSERTs inside ToPayment leave only that function, so this macro is needed to end the
    // test when the payment screen is not reached.
    ASSERT_NO_FATAL_FAILURE(ToPayment(1234));
    Payment()->SelectCash();
    ASSERT_EQ(Payment()->GetState(), S::Cash);
    Timers();
    m_driver->OnEventPaid();
    Send(Event(Code::AmountChanged, 0));
    Frame();
    // The driver stays on the payment screen for now; only the screen's own state has changed.
    // Leaving is left to the restarted timer.
    EXPECT_EQ(m_driver->GetState(), State::Payment);
    EXPECT_EQ(Payment()->GetState(), S::MenuNothingDue);
    EXPECT_EQ(Text(MenuItem(), "main-text"), "Nothing due");
    EXPECT_EQ(Timers(), std::vector<std::string> { "approved" });
    // Moves the clock by 7 seconds, far below the idle time of 60, so leaving here shows that the
    // approved time was the one in force.
    g_seconds += kApprovedSeconds;
    Frame();
    ASSERT_EQ(m_driver->GetState(), State::PostOrderWaitFirstRun);
    // One customer checks in during the first run and another after it, as a check-in in either
    // phase could bring the payment screen back if the driver still held an amount due.
    CheckIn("c1");
    m_driver->SetFirstRunComplete();
    Frame();
    CheckIn("c2");
    EXPECT_EQ(m_driver->GetState(), State::PostOrderWait);
    EXPECT_TRUE(m_driver->IsAmountSettled());
}

// The store marks the ticket paid while a card or the app is being charged: the driver's claim finds nothing due
// and it tells the screen so, with nothing paid. The screen asks for nothing and approves nothing: no "0.00" to pay
// and no approval, through the tip screen too; the visit goes on in the approved result's time.
TEST_F(Exp56PaymentVisitTest, ASwipeAsTheStoreMarksTheTicketPaidIsNeitherAskedForNorApproved)
{
    // The ways into a charge. The tip detour is taken for the card only, and the app is charged
    // straight from the menu without being chosen first.
    struct Road {
        const char* name;
        Code swipe;
        bool tip;
    };
    for (const Road road :
         { Road { "card", Code::CardSwipe, false }, Road { "card after its tip", Code::CardSwipe, true },
           Road { "app", Code::MobileSwipe, false } }) {
        SCOPED_TRACE(road.name);
        Start(PaymentCampaign());
        ASSERT_NO_FATAL_FAILURE(ToPayment(1234));
        if (road.swipe == Code::CardSwipe) {
            Payment()->SelectCard();
        }
        if (road.tip) {
            // The offer moves the visit to the tip screen. The answer of 0, no tip, ends the tip
            // step, and after the swipe the driver has to be back on the payment screen.
            m_driver->OnTipEvent(Event(Code::TipOffered, 1234));
            Frame();
            ASSERT_EQ(m_driver->GetState(), State::Tip);
            m_driver->OnTipAdded(0);
            Frame();
        }
        Send(Event(road.swipe, 1234));
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::Payment);
        // Without a charge under way the next event would be an ordinary "nothing due" and would
        // show nothing about the race with the store.
        ASSERT_TRUE(IsProcessing(Payment()->GetState()));
        Timers();
        // Nothing due and nothing paid. The paid amount is what separates this from an approval,
        // where 0 due comes with 1234 paid.
        Send(Event(Code::AmountChanged, 0, 0));
        Frame();
        EXPECT_EQ(Payment()->GetState(), S::MenuNothingDue);
        EXPECT_EQ(Text(MenuItem(), "main-text"), "Nothing due");
        EXPECT_FALSE(Payment()->IsControlActive("PaymentMode")) << "the card or app view stays up";
        // The mode item is read although its control is no longer active, so a text for 0.00
        // written just before the view went away would be noticed too.
        EXPECT_NE(Text(ModeItem(), "card-message"), "Swipe for 0.00");
        EXPECT_NE(Flag(ModeItem(), "approved-results-visible"), 1);
        EXPECT_EQ(Timers(), std::vector<std::string> { "approved" });
        g_seconds += kApprovedSeconds;
        Frame();
        // The visit goes on after 7 seconds by the same road as after a real approval.
        EXPECT_EQ(m_driver->GetState(), State::PostOrderWaitFirstRun);
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
    }
}

// A visit ends with an amount still held (the customer left unpaid, or paid where the stall never heard of it): the
// next car's visit, its ticket paid before it came, never shows that amount, on a check-in or from the tray.
TEST_F(Exp56PaymentVisitTest, TheNextVisitNeverShowsAnEarlierVisitsAmount)
{
    for (bool emptyPhase : { true, false }) {
        SCOPED_TRACE(emptyPhase ? "with an Empty phase" : "without one");
        StandardMarketingRecord record = PaymentCampaign();
        if (!emptyPhase) {
            // Phase 0 is what a reset leads to as Empty. Without it the reset goes straight to
            // PreOrder, so the amounts must be forgotten on both roads.
            record.Phases.erase(0);
        }
        Start(record);
        ASSERT_NO_FATAL_FAILURE(ToPayment(1234));
        // Leaves a tip offer held as well as the amount, so the check for a null tip event at the
        // end has something to find.
        m_driver->OnTipEvent(Event(Code::TipOffered, 1234));
        m_driver->OnEventReset();
        Frame();
        ASSERT_EQ(m_driver->GetState(), emptyPhase ? State::Empty : State::PreOrder);

        // The next car arrives already paid, and no amount event is sent for it. Any amount seen
        // from here on could only come from the earlier visit.
        m_driver->OnEventPaid();
        Frame();
        m_driver->SetFirstRunComplete();
        Frame();
        ASSERT_EQ(m_driver->GetState(), State::PostOrderWait);
        // A check-in can open the payment screen when an amount is due, so staying in
        // PostOrderWait shows that none is held.
        CheckIn("c2");
        EXPECT_EQ(m_driver->GetState(), State::PostOrderWait);
        // The tray opens the screen whether or not something is due, which gives a look at the
        // amounts it holds: due and total are both 0 and the banner is hidden.
        m_driver->OpenPaymentFromTray();
        ASSERT_EQ(m_driver->GetState(), State::Payment);
        EXPECT_EQ(Payment()->GetAmountDue(), 0);
        EXPECT_EQ(Payment()->GetTotal(), 0);
        EXPECT_EQ(Text(MenuItem(), "main-text"), "Nothing due");
        EXPECT_EQ(Flag(MenuItem(), "banner-text-visible"), 0);
        EXPECT_EQ(m_driver->GetTipEvent(), nullptr);
        // The next case's visit has no customer of this one.
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
    }
}

// The menu is shown in menu states and the payment mode control in the others; the tray and the hotspots follow
// whichever is shown.
TEST_F(Exp56PaymentScreenTest, TheMainControlFollowsTheStateWithTheTrayAndHotspotsAfterIt)
{
    // The expected lists also fix the order: the main control first, then the tray and both
    // hotspots, which have to be put after it again whenever the main control changes.
    ShowPayment();
    const std::vector<std::string> menu { "PaymentMenu", "Tray", "LeftHotspot", "RightHotspot" };
    const std::vector<std::string> mode { "PaymentMode", "Tray", "LeftHotspot", "RightHotspot" };
    EXPECT_EQ(ActiveControls(), menu);
    Send(Event(Code::AmountChanged, 1234));
    // The first amount moves the state from None to Menu, but both show the menu, so the list
    // stays the same and nothing is added twice.
    EXPECT_EQ(ActiveControls(), menu);
    Payment()->SelectCard();
    EXPECT_EQ(ActiveControls(), mode);
    EXPECT_TRUE(Payment()->IsModeActive());
    Fire(ModeItem(), "base.main_box.back", "onClicked");
    EXPECT_EQ(Payment()->GetState(), S::Menu);
    EXPECT_EQ(ActiveControls(), menu);

    m_driver->ShowScreen("Tip");
    // Leaving the screen takes all its controls out, the tray and hotspots included, so the next
    // showing has to add them again.
    EXPECT_TRUE(Payment()->GetActiveControls().empty());
    m_driver->ShowScreen("Payment");
    EXPECT_EQ(ActiveControls(), menu) << "a later showing has its tray and hotspots again";
}

// The texts and flags name only what matters for the view; other properties are not looked at. The
// function runs after ShowPayment and captures the fixture, not the screen, so it works on the
// current driver.
struct ViewCase {
    const char* name;
    std::function<void()> reach;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> flags;
};

// What the payment mode control shows for each state, by the first matching row of its views.
TEST_F(Exp56PaymentScreenTest, ThePaymentModeShowsTheViewOfEachState)
{
    const ViewCase cases[] = {
        { "cash",
          [this] { Reach(S::Cash); },
          { { "banner-text", "PaymentMode_CashBanner" },
            { "side-image", "payment_mode_cash_side.png" },
            { "cash-message", "PaymentMode_CashMessage" } },
          { { "partial-content-visible", 1 },
            { "partial-cash-visible", 1 },
            { "back-button-visible", 1 },
            { "full-content-visible", 0 } } },
        { "card",
          [this] { Reach(S::Card); },
          { { "banner-text", "PaymentMode_CardBanner" },
            { "side-image", "payment_mode_card_side.png" },
            { "card-message", "Swipe for 12.34" } },
          { { "partial-card-visible", 1 }, { "partial-cash-visible", 0 } } },
        { "card after a refund",
          [this] {
              // The last value is the refunded amount. With 5 instead of 0 the card view takes its
              // text for refunds, while the amount due stays 1234.
              Send(Event(Code::AmountChanged, 1234, 0, -1, 5));
              Payment()->SelectCard();
          },
          { { "card-message", "PaymentMode_CardMessageWithRefund" } },
          { { "partial-card-visible", 1 } } },
        { "bad swipe",
          [this] { Reach(S::BadSwipe); },
          { { "card-message", "PaymentMode_BadSwipe" } },
          { { "partial-card-visible", 1 } } },
        { "declined",
          [this] { Reach(S::CardDeclined); },
          { { "card-message", "PaymentMode_CardDeclined" } },
          { { "partial-card-visible", 1 }, { "back-button-visible", 1 } } },
        { "processing",
          [this] { Reach(S::CardProcessing); },
          { { "processing-message", "PaymentMode_Processing" } },
          { { "full-content-visible", 1 },
            { "processing-visible", 1 },
            { "back-button-visible", 0 },
            { "approved-results-visible", 0 } } },
        { "approved",
          [this] { Reach(S::CardApproved); },
          { { "approved-results-message", "Paid 12.34" }, { "banner-text", "PaymentMode_ApprovedBanner" } },
          { { "approved-results-visible", 1 }, { "processing-visible", 0 }, { "balance-visible", 0 } } },
        { "partial with a balance",
          [this] {
              // The balance travels in the same event as the result: 300 gives "Balance 3.00"
              // beside the partial result of 500 due.
              Reach(S::CardProcessing);
              Send(Event(Code::AmountChanged, 500, 734, 300));
          },
          { { "balance-text", "Balance 3.00" },
            { "partial-results-message", "PaymentMode_PartialResults" },
            { "results-grid-top-left", "PaymentMode_PartialResultsGridTopLeft" } },
          { { "partial-results-visible", 1 }, { "balance-visible", 1 } } },
        { "card error",
          [this] { Reach(S::CardError); },
          { { "error-results-message", "PaymentMode_Error" } },
          { { "error-results-visible", 1 }, { "full-content-visible", 1 } } },
        { "app switched off",
          [this] { Reach(S::App); },
          { { "app-disabled-message", "App disabled" } },
          { { "partial-app-disabled-visible", 1 }, { "partial-app-visible", 0 } } },
        { "app with the link down",
          [this] {
              // A customer is checked in here, but the link is down, so the app view still shows
              // its disabled text. The next case differs in the link and gets the paired view.
              Send(Event(Code::AmountChanged, 1234));
              m_driver->OnCustomerCheckIn(std::make_unique<CCustomerInfo>());
              Send(Event(Code::AmountChanged, 1234));
          },
          { { "app-disabled-message", "App disabled" } },
          { { "partial-app-disabled-visible", 1 } } },
        { "app with a paired customer",
          [this] {
              // The link comes up before the check-in, so the app is already within reach when the
              // customer is known.
              SetBff(true);
              m_driver->OnCustomerCheckIn(std::make_unique<CCustomerInfo>());
              Send(Event(Code::AmountChanged, 1234));
          },
          { { "app-paired-message", "PaymentMode_AppPairedCustomer" }, { "banner-text", "PaymentMode_AppBanner" } },
          { { "partial-app-paired-visible", 1 }, { "partial-app-disabled-visible", 0 } } },
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh showing; its function then plays the events that lead to
        // the view.
        ShowPayment();
        c.reach();
        for (const auto& [property, text] : c.texts) {
            EXPECT_EQ(Text(ModeItem(), property.c_str()), text) << property;
        }
        for (const auto& [property, flag] : c.flags) {
            EXPECT_EQ(Flag(ModeItem(), property.c_str()), flag) << property;
        }
        // The link's state belongs to the retail mode and outlasts the driver. Left up, it would
        // turn later cases into ones with the link.
        SetBff(false);
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
        // The animation manager is shared by the whole program, so animations of this case would
        // otherwise run on into the next one.
        CLKAnimationManager::Get().RemoveAll();
    }
}

TEST_F(Exp56PaymentScreenTest, TheDotsRunOnlyWhileProcessing)
{
    ShowPayment();
    Reach(S::CardProcessing);
    ASSERT_TRUE(ModeControl()->AreDotsRunning());
    std::vector<std::string> frames;
    // Five ticks for a cycle of four steps: one, two and three dots, then no picture. The fifth
    // tick shows that the cycle begins again.
    for (int i = 0; i < 5; ++i) {
        m_manager.TickTimers(0.25f);
        frames.push_back(Text(ModeItem(), "processing-dots-image"));
    }
    EXPECT_EQ(frames, (std::vector<std::string> {
                          "payment_mode_processing_1_dots.png", "payment_mode_processing_2_dots.png",
                          "payment_mode_processing_3_dots.png", "", "payment_mode_processing_1_dots.png" }));
    EXPECT_TRUE(GetPackageManager().GetImage("payment_mode_processing_2_dots.png").image) << "found by its name";
    // A declined card ends the processing, which has to stop the dots.
    Send(Event(Code::AmountChanged, 1234, 0));
    EXPECT_FALSE(ModeControl()->AreDotsRunning());
    // No timer may be left behind in the manager, where it would go on ticking for a view that is
    // no longer shown.
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
}

// The check mark bounces in once per showing; a gift card's balance row follows it.
TEST_F(Exp56PaymentScreenTest, TheCheckMarkPlaysOncePerShowingAndTheBalanceRowFollowsIt)
{
    ShowPayment();
    Reach(S::CardProcessing);
    // Approved with 8.66 left on the gift card. The balance is what makes the second animation
    // follow the check mark.
    Send(Event(Code::AmountChanged, 0, 1234, 866));
    ASSERT_TRUE(ModeControl()->IsCheckboxRunning());
    EXPECT_TRUE(Payment()->IsCheckboxShown());
    EXPECT_EQ(Flag(ModeItem(), "balance-visible"), 0) << "hidden until the check mark is in";
    EXPECT_EQ(Int(ModeItem(), "approved-results-height"), 374);
    // Long enough for the check mark to end and start the row, but short enough that the row is
    // still sliding in. The 0.3 seconds after it let the row finish.
    Run(1.3f);
    EXPECT_FALSE(ModeControl()->IsCheckboxRunning());
    EXPECT_TRUE(ModeControl()->IsRemainingBalanceRunning());
    EXPECT_EQ(Flag(ModeItem(), "balance-visible"), 1);
    Run(0.3f);
    // Starts at 0, so a property that cannot be read fails the check below instead of passing it.
    // The scale further down works the same way.
    float opacity = 0;
    ModeItem()->FindItem("base.main_box.full_content.balance")->GetProperty("opacity", opacity);
    EXPECT_FLOAT_EQ(opacity, 1.0f);
    CLKBaseItem* check = ModeItem()->FindItem("base.main_box.full_content.results_approved.check");
    float scale = 0;
    check->GetProperty("scale-width", scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);

    // The same result sent again refreshes the view, but the mark has already played in this
    // showing.
    Send(Event(Code::AmountChanged, 0, 1234, 866));
    EXPECT_FALSE(ModeControl()->IsCheckboxRunning()) << "not again in the same showing";
    m_driver->ShowScreen("Tip");
    // Leaving the screen clears the mark's memory. That is what lets the next showing play it.
    EXPECT_FALSE(Payment()->IsCheckboxShown());
    m_driver->ShowScreen("Payment");
    // The screen has to go through a swipe again, as an approval follows only from a charge under
    // way.
    Send(Event(Code::CardSwipe, 1234));
    Send(Event(Code::AmountChanged, 0, 1234));
    EXPECT_TRUE(ModeControl()->IsCheckboxRunning()) << "a new showing plays it again";
}

TEST_F(Exp56PaymentScreenTest, APartialPaymentWithABalanceShowsTheRowAtOnce)
{
    ShowPayment();
    Reach(S::CardProcessing);
    // A balance of 0 is still a balance and gets its row; only the default of -1 means none. A
    // partial payment has no check mark to wait for, so the row starts at once.
    Send(Event(Code::AmountChanged, 500, 734, 0));
    EXPECT_EQ(Payment()->GetState(), S::CardPartial);
    EXPECT_FALSE(ModeControl()->IsCheckboxRunning());
    EXPECT_TRUE(ModeControl()->IsRemainingBalanceRunning());
    // The three result boxes get the same height whichever of them is shown, the one an approval
    // with a balance has too.
    for (const char* height : { "approved-results-height", "partial-results-height", "error-results-height" }) {
        EXPECT_EQ(Int(ModeItem(), height), 374) << height;
    }
}

// Back on the bad-swipe view leaves it for the card view with the whole idle time; the held bad swipe is not
// taken again.
TEST_F(Exp56PaymentScreenTest, BackLeavesTheBadSwipeViewWithoutRestartingItsErrorTime)
{
    ShowPayment();
    // Starting from the card view leaves the bad swipe something to go back to.
    Reach(S::Card);
    Send(Event(Code::BadSwipe, 1234));
    ASSERT_EQ(Payment()->GetState(), S::BadSwipe);
    ASSERT_EQ(Timers(), std::vector<std::string> { "error" });
    Payment()->GoBack();
    EXPECT_EQ(Payment()->GetState(), S::Card);
    // Exactly one restart, and it is idle: a second "error" here would mean that going back had
    // run the held bad swipe once more.
    EXPECT_EQ(Timers(), std::vector<std::string> { "idle" });
    // A change of the link refreshes the screen, and a refresh runs the held event again. The bad
    // swipe has to be known as dealt with, or the customer would be thrown back to its view.
    SetBff(true);
    EXPECT_EQ(Payment()->GetState(), S::Card) << "a later refresh keeps the card view";
    // A new bad swipe is one again.
    Send(Event(Code::BadSwipe, 1234));
    // The new event carries the same values as the first, so being dealt with belongs to the one
    // event and not to its contents.
    EXPECT_EQ(Payment()->GetState(), S::BadSwipe);
}

// A payment given up while the menu was up stands when the customer then chooses card: the card view gives the
// error with its time, not a prompt for a card nothing reads, until a new payment begins.
TEST_F(Exp56PaymentScreenTest, CardChosenAfterAnErrorAtTheMenuGivesTheErrorUntilANewPaymentBegins)
{
    ShowPayment();
    Reach(S::Menu);
    Send(Event(Code::PaymentError, 1234));
    // At the menu an error shows no result of its own; the screen falls back to None but goes on
    // holding the event.
    ASSERT_EQ(Payment()->GetState(), S::None);
    Timers();
    Payment()->SelectCard();
    // The choice meets the held error: instead of Card with its swipe text, the screen goes to
    // CardError and restarts the timer with the 9 seconds for errors.
    EXPECT_EQ(Payment()->GetState(), S::CardError);
    EXPECT_EQ(Timers(), std::vector<std::string> { "error" });
    SetBff(true);
    EXPECT_EQ(Payment()->GetState(), S::CardError) << "a later refresh keeps the error";
    Payment()->GoBack();
    Payment()->SelectCash();
    // The held error bars only the card view. Cash needs no charge, so it opens as usual.
    EXPECT_EQ(Payment()->GetState(), S::Cash) << "the carhop still takes cash";
    Payment()->GoBack();
    // The next payment begun.
    Send(Event(Code::AmountChanged, 1210));
    // The new amount replaces the held error, so the same choice now leads to Card.
    ASSERT_EQ(Payment()->GetState(), S::Menu);
    Payment()->SelectCard();
    EXPECT_EQ(Payment()->GetState(), S::Card);
}

// Once in, a gift card's balance row stays as it is through the refreshes that follow: neither hidden again
// after an approval nor slid in again after a partial payment.
TEST_F(Exp56PaymentScreenTest, TheBalanceRowStaysInThroughLaterRefreshes)
{
    struct Case {
        const char* name;
        int32_t amountDue;
        int32_t amountPaid;
    };
    // An approval plays the check mark before the row and a partial payment does not, so the row's
    // settled state is reached in two ways.
    for (const Case& c : { Case { "approved", 0, 1234 }, Case { "partial", 500, 734 } }) {
        SCOPED_TRACE(c.name);
        ShowPayment();
        Reach(S::CardProcessing);
        Send(Event(Code::AmountChanged, c.amountDue, c.amountPaid, 866));
        // Covers the check mark and the row after it, which together take less than this, so both
        // cases have come to rest.
        Run(1.6f);
        ASSERT_FALSE(ModeControl()->IsRemainingBalanceRunning());
        ASSERT_EQ(Flag(ModeItem(), "balance-visible"), 1);
        for (int refresh = 0; refresh < 2; ++refresh) {
            // The link goes up in the first pass and down in the second, so each call is a real
            // change that refreshes the screen, and the next case finds the link down again.
            SetBff(refresh == 0);
            // A direct refresh on top of the one from the link, so a row that survives one refresh
            // but not a second is caught.
            Payment()->Refresh();
            EXPECT_EQ(Flag(ModeItem(), "balance-visible"), 1);
            EXPECT_FALSE(ModeControl()->IsRemainingBalanceRunning()) << "slid in again";
        }
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
    }
}

// What decides the menu's layout, with the texts and flags expected of it. The two switches are
// part of the campaign, the link comes from outside, and the amounts come with the event.
struct MenuCase {
    const char* name;
    bool mobileEnabled;
    bool valkoPayEnabled;
    bool bff;
    int32_t amountDue;
    int32_t voidAmount;
    Exp56::PaymentMenuLayout layout;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> flags;
};

TEST_F(Exp56PaymentScreenTest, TheMenuLayoutFollowsTheAmountsTheAppSwitchesAndTheLink)
{
    using L = Exp56::PaymentMenuLayout;
    // With both switches off the app card invites to learn more. With one of them on, the link
    // decides: up gives AppAvailable, down gives AppUnavailable. With nothing due the cards go and
    // only the main text stays, whatever the app could do. A refund changes the wording, not the
    // layout: 250 reads as "refunded 2.50" and 5 as "Refunded 0.05".
    const MenuCase cases[] = {
        { "both switches off",
          false,
          false,
          false,
          1234,
          0,
          L::LearnMore,
          { { "banner-text", "Due 12.34 of 12.34" }, { "right-card-image", "payment_menu_app_learn_more.png" } },
          { { "banner-text-visible", 1 }, { "left-card-visible", 1 }, { "new-content-visible", 0 } } },
        { "app available",
          true,
          false,
          true,
          1234,
          0,
          L::AppAvailable,
          { { "right-card-image", "payment_menu_app.png" } },
          { { "new-content-visible", 1 } } },
        { "app unavailable",
          false,
          true,
          false,
          1234,
          0,
          L::AppUnavailable,
          { { "right-card-image", "payment_menu_app_unavailable.png" } },
          { { "new-content-visible", 0 } } },
        { "refunded, still due",
          true,
          false,
          true,
          1234,
          250,
          L::AppAvailable,
          { { "banner-text", "Due 12.34, refunded 2.50" } },
          {} },
        { "nothing due",
          true,
          false,
          true,
          0,
          0,
          L::MainTextOnly,
          { { "main-text", "Nothing due" } },
          { { "main-text-visible", 1 }, { "banner-text-visible", 0 }, { "center-card-visible", 0 } } },
        { "nothing due after a refund",
          true,
          false,
          true,
          0,
          5,
          L::MainTextOnly,
          { { "main-text", "Refunded 0.05" } },
          {} },
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        StandardMarketingRecord record = PaymentCampaign();
        record.PaymentSettings.MobileEnabled = c.mobileEnabled;
        record.PaymentSettings.ValkoPayEnabled = c.valkoPayEnabled;
        // Set before the start, so the menu has to take the link as it already stands and cannot
        // wait for a change.
        SetBff(c.bff);
        Start(record);
        m_driver->ShowScreen("Payment");
        Send(Event(Code::AmountChanged, c.amountDue, 0, -1, c.voidAmount));
        EXPECT_EQ(Menu()->GetCardLayout(), c.layout);
        // Unlisted properties are not checked; an empty flags list leaves only the layout and the
        // texts to decide the case.
        for (const auto& [property, text] : c.texts) {
            EXPECT_EQ(Text(MenuItem(), property.c_str()), text) << property;
        }
        for (const auto& [property, flag] : c.flags) {
            EXPECT_EQ(Flag(MenuItem(), property.c_str()), flag) << property;
        }
        m_driver->Stop();
        m_driver->Teardown();
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
        // The menu's entry and pulse are held by the shared manager and would still be found in
        // the next case.
        CLKAnimationManager::Get().RemoveAll();
    }
}

// The cards rise in with the screen and the badge pulses; choosing a card leaves the menu and stops both.
TEST_F(Exp56PaymentScreenTest, TheMenuEntersWithTheScreenAndItsCardsSelectTheWayOfPaying)
{
    StandardMarketingRecord record = PaymentCampaign();
    record.PaymentSettings.MobileEnabled = true;
    SetBff(true);
    Start(record);
    // The amount is sent before the screen is shown, so the menu already has its cards when it
    // comes in.
    Send(Event(Code::AmountChanged, 1234));
    m_driver->ShowScreen("Payment");
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    ASSERT_NE(animations.FindAnimation("PaymentMenuEntry"), nullptr);
    ASSERT_NE(animations.FindAnimation("PaymentMenuNewPulse"), nullptr);
    CLKBaseItem* left = MenuItem()->FindItem("base.card_left");
    // Heights count upward from the bottom edge: the card starts at a negative value and comes to
    // rest at 260.
    EXPECT_LT(left->GetY(), 0) << "starts below the screen";
    Run(2.3f);
    EXPECT_EQ(animations.FindAnimation("PaymentMenuEntry"), nullptr);
    EXPECT_FLOAT_EQ(left->GetY(), 260);
    // The entry is over and gone by now, but the pulse has to be found again, as it repeats for as
    // long as the menu waits.
    EXPECT_NE(animations.FindAnimation("PaymentMenuNewPulse"), nullptr) << "the pulse starts again";

    Fire(MenuItem(), "base.card_center.mouse", "onPrimaryDown");
    EXPECT_EQ(Text(MenuItem(), "center-card-image"), "payment_menu_card_pressed.png");
    Fire(MenuItem(), "base.card_center.mouse", "onPrimaryUp");
    EXPECT_EQ(Text(MenuItem(), "center-card-image"), "payment_menu_card.png");
    Fire(MenuItem(), "base.card_right.mouse", "onPrimaryDown");
    EXPECT_EQ(Text(MenuItem(), "right-card-image"), "payment_menu_app_pressed.png");
    // Pressing the app card moves its badge too, so the badge seems to go down with the card.
    EXPECT_EQ(Int(MenuItem(), "new-content-offset-left"), 20);
    // The click alone makes the choice; down and up only change pictures. The app card was pressed
    // without being let go, and the click on the middle card still chooses Card.
    Fire(MenuItem(), "base.card_center.mouse", "onPrimaryClick");
    EXPECT_EQ(Payment()->GetState(), S::Card);
    EXPECT_TRUE(Menu()->IsPulseStopped());
    // A stopped pulse must also be out of the manager, or it would go on working on a menu that is
    // not shown.
    EXPECT_EQ(animations.FindAnimation("PaymentMenuNewPulse"), nullptr);

    Fire(ModeItem(), "base.main_box.back", "onClicked");
    // The entry belongs to the showing of the screen and not to the menu's return from a payment
    // view.
    EXPECT_EQ(animations.FindAnimation("PaymentMenuEntry"), nullptr) << "no entry when the screen already shows";
    for (const char* path : { "base.card_left.mouse", "base.card_right.mouse", "base.card_right_disabled.mouse" }) {
        Fire(MenuItem(), path, "onPrimaryClick");
        // Each click area has to lead away from the menu, the one for the disabled app card
        // included. Going back afterwards gives the next one the menu to start from.
        EXPECT_NE(Payment()->GetState(), S::Menu) << path;
        Payment()->GoBack();
    }
}

// A campaign may replace the item types: a tree without the named items, or no such type at all, is logged once
// and skipped.
TEST_F(Exp56PaymentScreenTest, ReplacedItemTreesWithoutTheirItemsAreSkippedAndLoggedOnce)
{
    testing_support::TempDir folder;
    // This menu has a base but none of the cards, while the mode tree below lacks even the base,
    // so paths break off at different depths.
    folder.Write("Scripts/PaymentMenu.ss", "Layer {\n    id: base\n    anchors: fill\n}\n");
    folder.Write("Scripts/PaymentMode.ss", "Item {\n    id: other\n}\n");
    auto* package = new CLKGenericPackage;
    package->SetRootFolder(folder.Path().string());
    GetPackageManager().LoadPackage("Replaced", package);
    // The pushed package is asked before the 5.6 one, so the two types written above take the
    // place of the package's own.
    GetPackageManager().PushPackage("Replaced");

    StandardMarketingRecord record = PaymentCampaign();
    // The app has to be available, with its switch on and the link up, for the menu to reach for
    // its badge and look up "base.card_right_new".
    record.PaymentSettings.MobileEnabled = true;
    SetBff(true);
    Start(record);
    Send(Event(Code::AmountChanged, 1234));
    m_driver->ShowScreen("Payment");
    // Gives the entry and the pulse time to run, so steps that come after the first lookup meet
    // the missing items as well.
    Run(3);
    Send(Event(Code::CardSwipe, 1234));
    Send(Event(Code::AmountChanged, 0, 1234, 100));
    Run(2);
    // The approval comes a second time, so a lookup repeated on each refresh would write its line
    // twice and fail the check for one.
    Send(Event(Code::AmountChanged, 0, 1234, 100));
    const std::string log = m_log.Text();
    for (const char* missing : { "The PaymentMenu item has no \"base.card_right_new\"; skipped",
                                 "The PaymentMenu item has no \"base.card_left.mouse\"; skipped",
                                 "The PaymentMode item has no \"base.main_box.back\"; skipped",
                                 "The PaymentMode item has no \"base.main_box.full_content.results_approved.check\"; "
                                 "skipped" }) {
        const size_t first = log.find(missing);
        EXPECT_NE(first, std::string::npos) << missing;
        // The second search starts just after the first hit. When there was no hit, first + 1
        // wraps round to 0 and again finds nothing, so only the check above fails.
        EXPECT_EQ(log.find(missing, first + 1), std::string::npos) << "once: " << missing;
    }
    // The states do not depend on the item trees: the payment still goes through to its approval
    // with nothing to show it on.
    EXPECT_EQ(Payment()->GetState(), S::CardApproved);
}

}  // namespace
