#pragma once

#include "stall/modules/BaseDriver.h"
#include "utilities/app_bus/AppBusNode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The card payment, tip and void driver of a payment module. Here it keeps what its module tells it and
// takes none of the store's or the processor's packets; the payment flows are its own to add.
class CPaymentDriver : public CBaseDriver {
public:
    struct PaymentProposal {
        std::string ticketKey;
        std::string giftcardNumber;
    };
    struct TipProposal {
        std::string ticketKey;
        std::string text;
        int32_t amountCents = 0;
    };
    // The questions a module asks about the payment's progress.
    enum class Question { PaymentInProgress, WaitingForSwipe, PaymentActive, FullyPaid };

    void OnInitialize() override {}
    void OnShutdown() override {}

    // The log name and the UI mode that receives its payment prompts.
    void SetName(const std::string& name) { m_name = name; }
    void SetUIModeName(const std::string& name) { m_uiModeName = name; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetUIModeName() const { return m_uiModeName; }
    void ReloadConfig() {}

    void SetStallConnected(bool connected) { m_stallConnected = connected; }
    void SetProcessorOnline(bool online) { m_processorOnline = online; }
    void SetMobileCode(int32_t code) { m_mobileCode = code; }
    bool IsStallConnected() const { return m_stallConnected; }
    bool IsProcessorOnline() const { return m_processorOnline; }
    int32_t GetMobileCode() const { return m_mobileCode; }

    // True when the driver took the packet (it is then moved out of `packet`); false leaves it with the
    // module.
    bool HandlePosPacket(std::unique_ptr<CAppBusPacket>& packet);
    bool HandleProcessorPacket(std::unique_ptr<CAppBusPacket>& packet);
    // Every UI packet routed to "PaymentDriver"; the driver owns it.
    void HandleUIPacket(std::unique_ptr<CAppBusPacket> packet);

    // A card payment is being processed.
    bool IsPaymentInProgress() const { return Scripted(Question::PaymentInProgress).value_or(false); }
    // A payment has begun and waits for the card swipe.
    bool IsWaitingForSwipe() const { return Scripted(Question::WaitingForSwipe).value_or(false); }
    // The processor is idle and a payment can run.
    bool IsPaymentActive() const { return Scripted(Question::PaymentActive).value_or(m_processorOnline); }
    // Nothing is due on what is being paid: the module's ticket, or its selected subticket when the selection
    // names one that exists. False without a ticket.
    bool IsFullyPaid() const;

    void AddPaymentProposal(const std::string& ticketKey, const std::string& giftcardNumber);
    void AddTipProposal(const std::string& ticketKey, const std::string& text, int32_t amountCents);
    // The proposals waiting, null when none.
    const PaymentProposal* GetPaymentProposal() const { return m_paymentProposal.get(); }
    const TipProposal* GetTipProposal() const { return m_tipProposal.get(); }

    // Test hook, unused by the program: the answer to a question, in place of the driver's own; nullopt
    // gives the driver's own answer back. Safe from any thread.
    void ScriptAnswer(Question question, std::optional<bool> answer);

private:
    static constexpr int8_t kOwnAnswer = -1;
    std::optional<bool> Scripted(Question question) const;

    std::string m_name;
    std::string m_uiModeName;
    bool m_stallConnected = false;
    bool m_processorOnline = false;
    int32_t m_mobileCode = 0;
    std::unique_ptr<PaymentProposal> m_paymentProposal;
    std::unique_ptr<TipProposal> m_tipProposal;
    std::array<std::atomic<int8_t>, 4> m_scripted { kOwnAnswer, kOwnAnswer, kOwnAnswer, kOwnAnswer };
};
