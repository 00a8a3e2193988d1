#include "stall/modules/PaymentDriver.h"

bool CPaymentDriver::HandlePosPacket(std::unique_ptr<CAppBusPacket>&) { return false; }

bool CPaymentDriver::HandleProcessorPacket(std::unique_ptr<CAppBusPacket>&) { return false; }

void CPaymentDriver::HandleUIPacket(std::unique_ptr<CAppBusPacket>) {}

void CPaymentDriver::AddPaymentProposal(const std::string& ticketKey, const std::string& giftcardNumber)
{
    m_paymentProposal = std::make_unique<PaymentProposal>(PaymentProposal { ticketKey, giftcardNumber });
}

void CPaymentDriver::AddTipProposal(const std::string& ticketKey, const std::string& text, int32_t amountCents)
{
    m_tipProposal = std::make_unique<TipProposal>(TipProposal { ticketKey, text, amountCents });
}
