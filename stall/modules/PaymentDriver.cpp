#include "stall/modules/PaymentDriver.h"

#include "data/volm4/MoneyText.h"
#include "stall/modules/PaymentModule.h"
#include "utilities/TString.h"

bool CPaymentDriver::HandlePosPacket(std::unique_ptr<CAppBusPacket>&) { return false; }

bool CPaymentDriver::HandleProcessorPacket(std::unique_ptr<CAppBusPacket>&) { return false; }

void CPaymentDriver::HandleUIPacket(std::unique_ptr<CAppBusPacket>) {}

bool CPaymentDriver::IsFullyPaid() const
{
    if (const std::optional<bool> scripted = Scripted(Question::FullyPaid)) {
        return *scripted;
    }
    CPaymentModule* module = GetModule();
    const std::unique_ptr<CVOLM4_Ticket> ticket = module ? module->GetTicket() : nullptr;
    if (!ticket) {
        return false;
    }
    // Subticket n (from 1) is the n-th of the list; "0", or a number past the list, is the whole ticket.
    const int selection = StringToInt(module->GetSubticketId());
    const CVOLM4_Subticket* subticket =
        selection >= 1 ? ticket->GetSubticket(static_cast<size_t>(selection) - 1) : nullptr;
    return ParseCents(subticket ? subticket->GetAmountDue() : ticket->GetAmountDue()) <= 0;
}

void CPaymentDriver::AddPaymentProposal(const std::string& ticketKey, const std::string& giftcardNumber)
{
    m_paymentProposal = std::make_unique<PaymentProposal>(PaymentProposal { ticketKey, giftcardNumber });
}

void CPaymentDriver::AddTipProposal(const std::string& ticketKey, const std::string& text, int32_t amountCents)
{
    m_tipProposal = std::make_unique<TipProposal>(TipProposal { ticketKey, text, amountCents });
}

void CPaymentDriver::ScriptAnswer(Question question, std::optional<bool> answer)
{
    m_scripted[static_cast<size_t>(question)] = answer ? static_cast<int8_t>(*answer) : kOwnAnswer;
}

std::optional<bool> CPaymentDriver::Scripted(Question question) const
{
    const int8_t answer = m_scripted[static_cast<size_t>(question)];
    if (answer == kOwnAnswer) {
        return std::nullopt;
    }
    return answer != 0;
}
