/*
 * Builds payment events, hands them to the driver and reads back what the payment and tip controls
 * show. SetUp loads short copy texts, ShowPayment starts a campaign with three timeouts of
 * different lengths, and Send gives the driver an event. Timers turns the restart lines added to
 * the log into the names of those timeouts and keeps its place in m_logSeen, so a test calls it
 * once to drop what its preparation caused and again to check the step itself. Text, Flag and Int
 * give a marker value when an item or property is absent.
 */
#pragma once

// The 5.6 driver with its payment and tip screens on a window without a device: payment events handed to the
// driver, the copy texts of the screens, and the payment timer's restarts read from the driver's log.

#include "Exp56Fixture.h"

#include "data/volm4/MoneyText.h"
#include "data/volm4/Receipt.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/experiences/5.6/Controls/PaymentMenuControl.h"
#include "stall/ui/experiences/5.6/Controls/PaymentModeControl.h"
#include "stall/ui/experiences/5.6/Controls/TipControls.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/experiences/5.6/Screens/TipScreen.h"

#include <string>
#include <vector>

namespace exp56_test {

// Amounts are in cents: 1234 is shown as 12.34. The total is fixed at 1234, so a test varies only
// what is due, paid, on the card or refunded. A balance of 0 is a real balance that the mode
// control shows; the default of -1 stands for none.
inline std::unique_ptr<PaymentEventRecord> Event(PaymentEventCode code, int32_t amountDue, int32_t amountPaid = 0,
                                                 int32_t cardBalance = -1, int32_t voidAmount = 0)
{
    auto event = std::make_unique<PaymentEventRecord>();
    event->code = static_cast<int32_t>(code);
    event->total = 1234;
    event->amountDue = amountDue;
    event->amountPaid = amountPaid;
    event->cardBalance = cardBalance;
    event->voidAmount = voidAmount;
    return event;
}

class Exp56PaymentFixture : public Exp56Fixture {
protected:
    // The three values must differ, because Timers finds a timeout's name by its seconds alone.
    static constexpr int kIdleSeconds = 60;
    static constexpr int kApprovedSeconds = 7;
    static constexpr int kErrorSeconds = 9;

    void SetUp() override
    {
        Exp56Fixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for before the mode is used.
        if (HasFatalFailure()) {
            return;
        }
        // The timer restarts are read from their trace lines.
        g_pLogManager->SetGlobalLevel(1);
        CRetailUIMode::ContentTables tables;
        // Ids left out of this list appear as the id itself, which the view tests rely on: they
        // expect PaymentMode_CashMessage as the cash text.
        for (const auto& [id, text] : std::map<std::string, std::string> {
                 { "PaymentMenu_BannerText", "Due @(AmountDue) of @(Total)" },
                 { "PaymentMenu_BannerTextWithRefund", "Due @(AmountDue), refunded @(AmountRefunded)" },
                 { "PaymentMenu_MainText", "Nothing due" },
                 { "PaymentMenu_MainTextWithRefund", "Refunded @(AmountRefunded)" },
                 { "PaymentMenu_MainTextSplitTicket", "Split ticket" },
                 { "PaymentMode_CardMessage", "Swipe for @(AmountDue)" },
                 { "PaymentMode_Balance", "Balance @(Balance)" },
                 { "PaymentMode_ApprovedResults", "Paid @(AmountPaid)" },
                 { "PaymentMode_AppDisabled", "App disabled" },
                 { "TippingMode_TipMenuTitle", "Tip on @(AmountDue)?" },
                 { "TippingMode_TipConfirmationOrderAmount", "@(TipConfirmationOrderAmount)" },
                 { "TippingMode_TipConfirmationTipAmount", "@(TipConfirmationTipAmount)" },
                 { "TippingMode_TipConfirmationTotalAmount", "@(TipConfirmationTotalAmount)" } }) {
            tables.copy[id] = CopyEntry(id, text);
        }
        Mode()->SetContentTables(std::move(tables));
    }

    static StandardMarketingRecord PaymentCampaign()
    {
        StandardMarketingRecord record = Campaign();
        record.PaymentSettings.IdleTimeoutSeconds = kIdleSeconds;
        record.PaymentSettings.ApprovedPaymentResultsTimeoutSeconds = kApprovedSeconds;
        record.PaymentSettings.ErrorPaymentResultsTimeoutSeconds = kErrorSeconds;
        return record;
    }

    // Starts the experience and shows the payment screen without an event held.
    void ShowPayment()
    {
        Start(PaymentCampaign());
        m_driver->ShowScreen("Payment");
        // The result is dropped on purpose: restarts caused by the start and the showing must not
        // count for the step under test.
        Timers();
    }

    Exp56::CPaymentScreen* Payment() const
    {
        return dynamic_cast<Exp56::CPaymentScreen*>(m_driver->FindScreen("Payment"));
    }
    Exp56::TipScreen* Tip() const { return dynamic_cast<Exp56::TipScreen*>(m_driver->FindScreen("Tip")); }

    // The screen must exist. A control that is missing or of another type gives null.
    template <typename Control>
    Control* Find(CBaseExperienceScreen* screen, const char* name) const
    {
        return dynamic_cast<Control*>(screen->FindControl(name));
    }
    Exp56::CPaymentMenuControl* Menu() const { return Find<Exp56::CPaymentMenuControl>(Payment(), "PaymentMenu"); }
    Exp56::CPaymentModeControl* ModeControl() const
    {
        return Find<Exp56::CPaymentModeControl>(Payment(), "PaymentMode");
    }
    Exp56::TipMenuControl* TipMenu() const { return Find<Exp56::TipMenuControl>(Tip(), "TipMenu"); }
    Exp56::TipConfirmationControl* TipConfirmation() const
    {
        return Find<Exp56::TipConfirmationControl>(Tip(), "TipConfirmation");
    }

    void Send(std::unique_ptr<PaymentEventRecord> event) { m_driver->OnPaymentEvent(std::move(event)); }

    // The payment timer's restarts since the last call: "idle", "approved", "error".
    std::vector<std::string> Timers()
    {
        const std::string text = m_log.Text();
        std::vector<std::string> restarts;
        const std::string marker = "Starting Payment timer for ";
        // Each search starts one character after the last hit, so several restarts since the last
        // call come out in order.
        for (size_t at = text.find(marker, m_logSeen); at != std::string::npos; at = text.find(marker, at + 1)) {
            // stoi stops at the first character that is not a digit, so whatever follows the
            // seconds in the line does no harm: 7 becomes "approved", 60 "idle", and an unknown 12
            // stays "12" to be seen in the failure.
            const int seconds = std::stoi(text.substr(at + marker.size()));
            restarts.push_back(seconds == kIdleSeconds       ? "idle"
                               : seconds == kApprovedSeconds ? "approved"
                               : seconds == kErrorSeconds    ? "error"
                                                             : std::to_string(seconds));
        }
        m_logSeen = text.size();
        return restarts;
    }

    static std::string Text(CLKBaseItem* item, const char* property)
    {
        CTString text;
        // The marker keeps a missing property apart from an empty text, which the processing dots
        // show as one of their steps.
        return item && item->GetProperty(property, text) ? std::string(text) : std::string("<none>");
    }
    // Gives 1 or 0 for a flag and -1 when it cannot be read, so an expected 0 does not pass for a
    // missing property.
    static int Flag(CLKBaseItem* item, const char* property)
    {
        bool flag = false;
        return item && item->GetProperty(property, flag) ? (flag ? 1 : 0) : -1;
    }
    static int Int(CLKBaseItem* item, const char* property)
    {
        int value = 0;
        return item && item->GetProperty(property, value) ? value : -1;
    }

    // A touch on a card or button of a control's tree, as its mouse area or button reports it.
    static void Fire(CLKBaseItem* root, const char* path, const char* event)
    {
        CLKBaseItem* item = root ? root->FindItem(path) : nullptr;
        // The ASSERT leaves only this function; the calling test goes on.
        ASSERT_NE(item, nullptr) << path;
        item->FireEvent(event);
    }

    std::vector<int32_t> TipsSent()
    {
        std::vector<int32_t> tips;
        // Empties the queue: packets for other resources are taken out and dropped too, so a
        // second call gives only newer tips.
        while (std::unique_ptr<CAppBusPacket> packet = m_fromUI.Pop()) {
            if (packet->GetResource() == "/tip/added") {
                const auto* tip = packet->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::First);
                tips.push_back(tip ? *tip : -1);
            }
        }
        return tips;
    }

    // The phone-app service link as the retail mode hears of it.
    void SetBff(bool up)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", up ? "/bff/connected" : "/bff/disconnected");
        packet->SetTo("UI Mgr|Retail");
        ASSERT_TRUE(m_toUI.Push(packet));
        // One update takes the packet in, so the link has changed when this returns.
        m_manager.Update(0.016f);
    }

    // The length of the log text at the last call of Timers. It runs on when a test replaces its
    // driver, as the log does.
    size_t m_logSeen = 0;
};

}  // namespace exp56_test
