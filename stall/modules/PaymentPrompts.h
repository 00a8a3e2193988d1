#pragma once

#include "data/volm4/PaymentPrompt.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/modules/PaymentTicketView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CAppBusPacket;

// What the payment driver tells the UI while a payment runs: prompts, the payment screen and payment events,
// each a packet to "UI Mgr|<UI mode>". Every prompt and event is new; only whether the last event left an amount
// due on the screens is kept.
class CPaymentPrompts {
public:
    using Sender = std::function<void(std::unique_ptr<CAppBusPacket>)>;

    // What the choice of prompt reads of the driver.
    struct Input {
        CPaymentTicketView view;
        // The module lets a subticket be paid on its own.
        bool allowsSubticketPayment = false;
    };

    // `name` starts every log line ("(%s)"); `uiModeName` receives the packets; `send` is the driver's
    // SendUIPacket.
    void SetName(const std::string& name) { m_name = name; }
    void SetUIModeName(const std::string& uiModeName) { m_uiModeName = uiModeName; }
    void SetSender(Sender send) { m_send = std::move(send); }

    // Each builds a prompt, logs its choice and sends it; Processing, BadSwipe and PaymentError then show
    // the payment screen.
    void ShowSwipe(const Input& input);
    void ShowProcessing(const Input& input);
    void ShowResult(const Input& input);
    void ShowPaymentNotConnected(const Input& input);
    void ShowBadSwipe(const Input& input);
    void ShowPaymentError(const Input& input);

    void SendPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt);
    void ShowPaymentScreen();
    void SendPaymentEvent(std::unique_ptr<PaymentEventRecord> record);
    // A new record of that code, filled and sent on "/payment/event".
    void SendEvent(PaymentEventCode code, const Input& input);
    void SendAmountChanged(const Input& input) { SendEvent(PaymentEventCode::AmountChanged, input); }
    void SendCardSwipe(const Input& input) { SendEvent(PaymentEventCode::CardSwipe, input); }
    void SendMobileSwipe(const Input& input) { SendEvent(PaymentEventCode::MobileSwipe, input); }
    void SendBadSwipe(const Input& input) { SendEvent(PaymentEventCode::BadSwipe, input); }
    void SendPaymentError(const Input& input) { SendEvent(PaymentEventCode::PaymentError, input); }
    // The ticket is no longer open for payment (paid elsewhere, closed or gone): screens last told of an amount due
    // get an AmountChanged with nothing due, whatever the ticket's own amount due says, and the carhop's prompt the
    // result. Nothing otherwise.
    void SendNothingPayable(const Input& input);
    // The "/event/tip" packet of a `TipOffered` event, not sent.
    std::unique_ptr<CAppBusPacket> BuildTipEvent(const Input& input) const;
    static void FillPaymentEvent(PaymentEventRecord& record, const Input& input);

    // "POST" "/tip/added" from the customer experience.
    static bool IsTipAdded(const CAppBusPacket& packet);
    // The tip in cents it carries; nothing (logged) when its payload is missing or of another type.
    std::optional<int32_t> ReadTipAdded(const CAppBusPacket& packet) const;

private:
    std::unique_ptr<CAppBusPacket> MakeUIPacket(const char* verb, const char* resource) const;
    void Send(std::unique_ptr<CAppBusPacket> packet);

    std::string m_name;
    std::string m_uiModeName;
    Sender m_send;
    // The last payment event sent had an amount due: the screens may still ask for it.
    bool m_screensAskForPayment = false;
};
