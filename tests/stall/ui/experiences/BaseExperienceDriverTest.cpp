// The experience driver base: its pending flags, its start-up order and its screen bookkeeping.

#include "stall/ui/experiences/BaseExperienceDriver.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"

#include "RecordingControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// Every operation the base leaves abstract writes its name into the journal; Update consumes the car flag.
class JournalDriver : public CBaseExperienceDriver {
public:
    // The empty overrides make the class concrete and write nothing, so a journal comparison can't
    // show whether the base called them. Those that take a unique_ptr own the record, and it is
    // freed with the parameter when the call ends.
    void OnReceipt(std::unique_ptr<CReceipt>) override {}
    void OnReceiptTotaled() override {}
    void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt>) override {}
    void OnPaymentEvent(std::unique_ptr<PaymentEventRecord>) override {}
    void OnTipEvent(std::unique_ptr<PaymentEventRecord>) override {}
    void OnPaymentShow() override {}
    void OnPaymentHide() override {}
    void OnDaypart(const CDaypart*) override {}
    void OnLoyaltyData(const CMarketingDataHandle*) override {}
    void OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet>) override {}
    void DiscardEvent(std::unique_ptr<CAppBusPacket>) override {}
    void ResetOverlays() override { journal.push_back("ResetOverlays"); }
    void Configure(const StandardMarketingRecord*) override {}
    void Activate() override { journal.push_back("Activate"); }
    void ReshowCurrentScreen() override {}
    void OnUIModeDeactivated() override {}
    void Stop() override {}
    void Teardown() override {}
    void Update() override
    {
        // The flag is cleared before the car is counted, so a second Update without a new event
        // counts nothing.
        if (IsCarPending()) {
            SetCarPending(false);
            ++carsHandled;
        }
    }
    bool CanSwitchExperience() override { return true; }
    void OnStateChanged() override {}
    void OnStarting() override { journal.push_back("OnStarting"); }
    void OnTimersReset() override { journal.push_back("OnTimersReset"); }
    void RestartIdleTimer() override { journal.push_back("RestartIdleTimer"); }
    void ShowScreen(const std::string&) override {}

    // Public, so that a test can clear it between steps and compare just the calls of the next
    // step, in their order.
    Journal journal;
    int carsHandled = 0;
};

using RouteSetter = void (CBaseExperienceDriver::*)();
using FlagGetter = bool (CBaseExperienceDriver::*)() const;

// Holds pointers to member functions, so one loop can run each event against a driver of its own.
// The name is what PendingFlags returns, so it must differ from row to row for a comparison to
// tell the flags apart. It follows the getter rather than the event: the "delivery" row is set
// through OnEventScan.
struct FlagRow {
    const char* name;
    RouteSetter route;
    FlagGetter pending;
};

// The thirteen bus events with the flag each sets.
const FlagRow kRoutes[] = {
    { "car", &CBaseExperienceDriver::OnEventCar, &CBaseExperienceDriver::IsCarPending },
    { "redButton", &CBaseExperienceDriver::OnEventRedButton, &CBaseExperienceDriver::IsRedButtonPending },
    { "order", &CBaseExperienceDriver::OnEventOrder, &CBaseExperienceDriver::IsOrderPending },
    { "total", &CBaseExperienceDriver::OnEventTotal, &CBaseExperienceDriver::IsTotalPending },
    { "paid", &CBaseExperienceDriver::OnEventPaid, &CBaseExperienceDriver::IsPaidPending },
    { "delivery", &CBaseExperienceDriver::OnEventScan, &CBaseExperienceDriver::IsDeliveryPending },
    { "cancel", &CBaseExperienceDriver::OnEventCancel, &CBaseExperienceDriver::IsCancelPending },
    { "reset", &CBaseExperienceDriver::OnEventReset, &CBaseExperienceDriver::IsResetPending },
    { "disconnected", &CBaseExperienceDriver::OnEventDisconnected, &CBaseExperienceDriver::IsDisconnectedPending },
    { "down", &CBaseExperienceDriver::OnEventDown, &CBaseExperienceDriver::IsDownPending },
    { "connected", &CBaseExperienceDriver::OnEventConnected, &CBaseExperienceDriver::IsConnectedPending },
    { "eatTimeout", &CBaseExperienceDriver::OnEventEatTimeout, &CBaseExperienceDriver::IsEatTimeoutPending },
    { "preOrderTimeout", &CBaseExperienceDriver::OnEventPreOrderTimeout,
      &CBaseExperienceDriver::IsPreOrderTimeoutPending },
};

// The names of the flags now set, the two customer flags included.
std::vector<std::string> PendingFlags(const CBaseExperienceDriver& driver)
{
    // The names come out in table order, then the two customer flags, and callers compare the
    // whole vector, so the order of the rows matters. A flag with neither a row nor a check below
    // would go unnoticed.
    std::vector<std::string> set;
    for (const FlagRow& row : kRoutes) {
        if ((driver.*row.pending)()) {
            set.push_back(row.name);
        }
    }
    // The customer flags are set through setters that take a bool, which don't fit RouteSetter, so
    // they are asked for apart from the table.
    if (driver.IsCustomerCheckInPending()) {
        set.push_back("customerCheckIn");
    }
    if (driver.IsCustomerGoodbyePending()) {
        set.push_back("customerGoodbye");
    }
    return set;
}

}  // namespace

// Comparing the full list of set flags checks both halves of the rule: had OnEventCar set the
// order flag too, the result would be { "car", "order" } and not { "car" }.
TEST(BaseExperienceDriverTest, EachRouteSetterSetsOnlyItsOwnFlag)
{
    for (const FlagRow& row : kRoutes) {
        // Flags stay set until something clears them, so a driver shared between rows would carry
        // the earlier names into the later comparisons.
        JournalDriver driver;
        EXPECT_TRUE(PendingFlags(driver).empty());
        (driver.*row.route)();
        EXPECT_EQ(PendingFlags(driver), std::vector<std::string> { row.name });
    }
    JournalDriver driver;
    driver.SetCustomerCheckInPending(true);
    driver.SetCustomerGoodbyePending(true);
    EXPECT_EQ(PendingFlags(driver), (std::vector<std::string> { "customerCheckIn", "customerGoodbye" }));
    // Clearing one customer flag must leave the other set.
    driver.SetCustomerCheckInPending(false);
    EXPECT_EQ(PendingFlags(driver), std::vector<std::string> { "customerGoodbye" });
}

// A pending flag is a bool and no counter. Two car events leave it true once, the first Update
// takes it and raises carsHandled to 1, and the second Update finds it false.
TEST(BaseExperienceDriverTest, AnEventArrivingTwiceBeforeTheHandlerRunsIsConsumedOnce)
{
    JournalDriver driver;
    driver.OnEventCar();
    driver.OnEventCar();
    driver.OnEventTotal();
    driver.Update();
    driver.Update();
    EXPECT_EQ(driver.carsHandled, 1);
    // A flag no handler consumes stays set.
    EXPECT_EQ(PendingFlags(driver), std::vector<std::string> { "total" });
}

TEST(BaseExperienceDriverTest, RegisterStartAndRestartRunTheHooksInTheirOrder)
{
    JournalDriver driver;
    // The first two arguments may be null while nothing beyond registration uses them. The third
    // becomes the driver's name. Registration resets the overlays but activates nothing.
    driver.Register(nullptr, nullptr, "5.6");
    EXPECT_EQ(driver.GetName(), "5.6");
    EXPECT_EQ(driver.journal, Journal { "ResetOverlays" });
    driver.journal.clear();
    driver.Start();
    // Activate comes last, when the starting hook has run and the timers are reset.
    EXPECT_EQ(driver.journal, (Journal { "OnStarting", "OnTimersReset", "Activate" }));
    driver.journal.clear();
    driver.Restart();
    // A restart resets the timers before it restarts the idle timer, and runs neither OnStarting
    // nor Activate again.
    EXPECT_EQ(driver.journal, (Journal { "OnTimersReset", "RestartIdleTimer" }));
}

TEST(BaseExperienceDriverTest, ScreensAreNamedBuiltReplacedAndDeletedByTheDriver)
{
    // Declared before the driver so that it is destroyed after it: the controls write into the
    // journal as they are deleted, also when a failed ASSERT leaves the test early with screens
    // still held.
    Journal journal;
    JournalDriver driver;
    // Each screen gets one control with a name of its own, so the control's journal entries tell
    // which screen was built or deleted.
    auto screenWith = [&journal](const char* control) {
        auto screen = std::make_unique<CBaseExperienceScreen>();
        screen->AddControl(control, "Tray", LKRect(), std::make_unique<RecordingControl>(journal));
        return screen;
    };
    EXPECT_FALSE(driver.HasEmptyScreen());
    driver.AddScreen("Empty", screenWith("first"));
    driver.AddScreen("Ordering", screenWith("ordering"));
    // AddScreen builds the screen at once, before it is ever made current.
    EXPECT_EQ(journal, (Journal { "first build", "ordering build" }));
    EXPECT_TRUE(driver.HasEmptyScreen());
    ASSERT_NE(driver.FindScreen("Empty"), nullptr);
    EXPECT_EQ(driver.FindScreen("Empty")->GetName(), "Empty");
    // Screen names are matched with regard to case, and an unknown name gives null.
    EXPECT_EQ(driver.FindScreen("empty"), nullptr);

    // A second screen of the same name takes the place of the first, which goes with its controls.
    driver.SetCurrentScreen(driver.FindScreen("Empty"));
    journal.clear();
    driver.AddScreen("Empty", screenWith("second"));
    // The new screen is built before the old one is deleted, so for a moment the controls of both
    // exist.
    EXPECT_EQ(journal, (Journal { "second build", "first deleted" }));
    // The current screen was the one just replaced. The driver drops the pointer, which would
    // otherwise point to a deleted screen, and doesn't move on to the new "Empty", so a caller has
    // to set the current screen again.
    EXPECT_EQ(driver.GetCurrentScreen(), nullptr);

    driver.SetCurrentScreen(driver.FindScreen("Ordering"));
    journal.clear();
    driver.DeleteScreens();
    // "first" is missing here because it went when it was replaced; each screen is deleted once.
    EXPECT_EQ(journal, (Journal { "second deleted", "ordering deleted" }));
    // As with a replacement, deleting the screens clears the current one, here "Ordering".
    EXPECT_EQ(driver.GetCurrentScreen(), nullptr);
    EXPECT_FALSE(driver.HasEmptyScreen());

    // Screens still held when the driver goes go with it.
    journal.clear();
    {
        // The inner block ends the driver's life before the journal is read, so the entry "tip
        // deleted" comes from its destructor.
        JournalDriver leaving;
        leaving.AddScreen("Tip", screenWith("tip"));
    }
    EXPECT_EQ(journal, (Journal { "tip build", "tip deleted" }));
}

// JournalDriver overrides none of the operations called here, so these calls run the base's own
// versions. Each record is handed over with its unique_ptr, and the caller keeps nothing to free.
TEST(BaseExperienceDriverTest, CustomerOperationsNotOverriddenFreeTheRecordAndIgnoreTheImage)
{
    JournalDriver driver;
    driver.OnCustomerCheckIn(std::make_unique<CCustomerInfo>());
    driver.OnCustomerGoodbye(std::make_unique<CCustomerInfo>());
    driver.OnCustomerNone(std::make_unique<CCustomerInfo>());
    driver.OnCustomerComplete(std::make_unique<CCustomerInfo>());
    driver.OnCustomerProfileImage("customer_profile.jpg");
    driver.OnCustomerProfileImageCleared();
    driver.OnMobileCode(1234, true);
    driver.OnBffConnection();
    driver.OnTicketAssignFailure();
    driver.OnMarketingUpdated();
    // Nothing reaches the experience's own operations, and no flag is set.
    EXPECT_TRUE(driver.journal.empty());
    // PendingFlags covers the customer flags too, so this also shows that OnCustomerCheckIn and
    // OnCustomerGoodbye don't set them; that is left to the setters.
    EXPECT_TRUE(PendingFlags(driver).empty());
}
