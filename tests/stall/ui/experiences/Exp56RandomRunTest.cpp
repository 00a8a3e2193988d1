// A seeded random run of visit events, data operations, touches, time and modal ends through the 5.6 driver:
// after every step each modal's item exists exactly while its overlay shows. The seed is printed; set
// EXP56_RANDOM_SEED to replay one.

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/Receipt.h"
#include "stall/modules/PaymentEventRecord.h"

#include "Exp56Fixture.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace exp56_test;
using namespace ExperienceOverlayId;

// Plays 3000 randomly chosen steps against one driver and one manager that are not rebuilt in
// between, so each step starts from whatever the earlier ones left behind. The driver calls sit in
// tables of lambdas, and a single generator supplies both the table index and the arguments. After
// each step the items found through ModalRoot are compared with what the driver reports for the
// same ids.
class Exp56RandomRunTest : public Exp56Fixture {};

TEST_F(Exp56RandomRunTest, EachModalItemExistsExactlyWhileItsOverlayShows)
{
    const char* fromEnvironment = std::getenv("EXP56_RANDOM_SEED");
    // Text that is not a number parses as 0 and runs with seed 0; only an unset variable selects
    // 5623.
    const uint32_t seed = fromEnvironment ? static_cast<uint32_t>(std::strtoul(fromEnvironment, nullptr, 10)) : 5623u;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Returns 0 to count - 1, so count must be positive. Each call consumes one draw, so adding,
    // removing or reordering calls changes what an existing seed replays.
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<uint32_t>(count)); };

    StandardMarketingRecord record = Campaign();
    // Time steps move g_seconds by at most 2, so these small limits stay within reach: a span of 5
    // takes at least three of them.
    record.PaymentSettings.OrderConfirmationWaitSeconds = 2;
    record.PaymentSettings.StillHereWarningTimeSeconds = 3;
    record.PaymentSettings.IdleTimeoutSeconds = 5;
    record.PaymentSettings.RedButtonBarTimeSeconds = 2;
    Start(record);
    // Captured by reference in the data table, so it must outlive the loop. Its id matches the one
    // passed to OnActionClose.
    CMarketingAction action;
    action.actionId = "Learn";
    action.content.textBoxes.resize(1);
    bool retailShown = true;

    using Step = std::function<void(CExperienceDriver_56&)>;
    // A failure message names a step by its zero-based position here, so "event 3" is
    // OnEventTotal.
    const std::vector<Step> events = {
        [](auto& d) { d.OnEventCar(); },          [](auto& d) { d.OnEventRedButton(); },
        [](auto& d) { d.OnEventOrder(); },        [](auto& d) { d.OnEventTotal(); },
        [](auto& d) { d.OnEventPaid(); },         [](auto& d) { d.OnEventScan(); },
        [](auto& d) { d.OnEventCancel(); },       [](auto& d) { d.OnEventReset(); },
        [](auto& d) { d.OnEventDisconnected(); }, [](auto& d) { d.OnEventDown(); },
        [](auto& d) { d.OnEventEatTimeout(); },   [](auto& d) { d.OnEventPreOrderTimeout(); },
        [](auto& d) { d.SetFirstRunComplete(); },
    };
    const std::vector<Step> data = {
        [](auto& d) {
            auto customer = std::make_unique<CCustomerInfo>();
            customer->SetFirstName("Ann [x]");
            d.OnCustomerCheckIn(std::move(customer));
        },
        [](auto& d) { d.OnCustomerGoodbye(std::make_unique<CCustomerInfo>()); },
        [](auto& d) { d.OnCustomerNone(nullptr); },
        [](auto& d) { d.OnCustomerComplete(std::make_unique<CCustomerInfo>()); },
        [](auto& d) { d.OnTicketAssignFailure(); },
        [](auto& d) { d.OnReceipt(std::make_unique<CReceipt>()); },
        [](auto& d) { d.OnReceiptTotaled(); },
        [&](auto& d) {
            auto event = std::make_unique<PaymentEventRecord>();
            // Codes run from 0 to 5, and the amount due is either 0 or 250.
            event->code = pick(6);
            event->amountDue = pick(2) * 250;
            d.OnPaymentEvent(std::move(event));
        },
        [](auto& d) { d.OnTipEvent(std::make_unique<PaymentEventRecord>()); },
        [&](auto& d) { d.OnTipAdded(pick(2) * 100); },
        [](auto& d) { d.ProposeLogoutConfirmation(); },
        [&](auto& d) { d.ShowLearnMore(action); },
        [](auto& d) { d.OnActionClose("Learn"); },
        [](auto& d) {
            // Proposal and arbitration form one step, so the check never falls between them.
            d.ProposeOverlay(CustomerCheckoutConfirmation);
            d.ArbitrateOverlays();
        },
        [](auto& d) { d.OnCustomerProfileImage("customer_profile.jpg"); },
    };
    // These run whether or not the matching overlay is up, so a close with nothing to close must
    // also keep items and overlays in step.
    const std::vector<Step> ends = {
        [&](auto& d) { d.CloseCustomerCheckoutConfirmation(pick(2) == 0); },
        [](auto& d) { d.CloseCustomerMessage(); },
        [](auto& d) { d.CloseDeliveryOverlay(); },
        [](auto& d) { d.CloseLogoutConfirmation(); },
        [](auto& d) { d.ConfirmLogout(); },
        [](auto& d) { d.OnStillHere(); },
        [](auto& d) { d.CloseStillHereWarning(); },
        [](auto& d) { d.CloseTicketAssignFailureAlert(); },
        [](auto& d) { d.CloseRedButtonTray(); },
        [](auto& d) { d.OnVisitCompleteMessageEnded(); },
    };
    struct Touch {
        int id;
        const char* path;
        const char* event;
    };
    // The loop picks from this array with a literal 5, which must change along with the number of
    // entries.
    const Touch touches[] = {
        { CustomerCheckoutConfirmation, "base.yes", "onClicked" },
        { CustomerCheckoutConfirmation, "base.cancel", "onClicked" },
        { LogoutConfirmation, "Base.LogoutArea.LogoutButton", "onPrimaryClick" },
        { LogoutConfirmation, "Base.CancelArea.CancelButton", "onPrimaryDown" },
        { StillHereWarning, "Base.ButtonBackground.StillHereButton", "onPrimaryClick" },
    };

    for (int step = 0; step < 3000; ++step) {
        std::string what;
        // Seven outcomes: 0 and 1 both fire events, giving them two chances in seven, and 6 lands
        // in the default branch.
        switch (pick(7)) {
        case 0:
        case 1: {
            const int chosen = pick(static_cast<int>(events.size()));
            what = "event " + std::to_string(chosen);
            events[static_cast<size_t>(chosen)](*m_driver);
            Frame();
            break;
        }
        case 2: {
            const int chosen = pick(static_cast<int>(data.size()));
            what = "data " + std::to_string(chosen);
            // No Frame() follows here, nor after ends and touches, so item and overlay must
            // already agree when the call returns.
            data[static_cast<size_t>(chosen)](*m_driver);
            break;
        }
        case 3: {
            const int chosen = pick(static_cast<int>(ends.size()));
            what = "end " + std::to_string(chosen);
            ends[static_cast<size_t>(chosen)](*m_driver);
            break;
        }
        case 4: {
            const Touch& touch = touches[pick(5)];
            what = std::string("touch ") + touch.path;
            // With no such modal or button present the touch does nothing, but the check below
            // still runs.
            if (CLKBaseItem* root = ModalRoot(touch.id)) {
                if (CLKBaseItem* button = root->FindItem(touch.path)) {
                    button->FireEvent(touch.event);
                }
            }
            break;
        }
        case 5: {
            const int seconds = pick(3);
            what = "time " + std::to_string(seconds);
            g_seconds += seconds;
            // The millisecond clock gains up to 999 beyond the whole seconds: 2 seconds with a
            // draw of 345 adds 2345. Run gets its own draw, from 0.05 to 1.5.
            g_milliseconds += seconds * 1000 + pick(1000);
            Run(0.05f * static_cast<float>(1 + pick(30)));
            Frame();
            break;
        }
        default:
            what = retailShown ? "another mode" : "retail mode back";
            if (retailShown) {
                // Later steps keep reaching the driver while the other mode is active, and the
                // check applies to them too.
                m_manager.ActivateMode("Carhop");
                m_driver->OnUIModeDeactivated();
            } else {
                m_manager.ActivateMode("Retail");
                m_driver->ReshowCurrentScreen();
            }
            retailShown = !retailShown;
            break;
        }
        for (const ModalItem& modal : kModalItems) {
            // Fails both on an item left behind without its overlay and on an overlay lacking its
            // item. ASSERT ends the test at the first mismatch, so the reported step is the one
            // that broke the match.
            ASSERT_EQ(ModalRoot(modal.id) != nullptr, m_driver->IsOverlayShowing(modal.id))
                << modal.name << " after step " << step << " (" << what << "), seed " << seed << ", state "
                << CExperienceDriver_56::GetStateName(m_driver->GetState());
        }
    }
}

}  // namespace
