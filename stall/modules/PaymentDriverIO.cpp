// What the payment driver hands to its resolution files, the payment service and the UI.

#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentDriverLog.h"
#include "stall/modules/PaymentModule.h"

void CPaymentDriver::StorePaymentResolution(std::unique_ptr<CVOLM4_PaymentInfo> record)
{
    // The engine numbered a new sale: a void of it must run at the host, not be answered from an old one's record.
    if (!record->GetEpsNumber().empty()) {
        m_settledVoids.ForgetSale(record->GetTicket(), record->GetEpsNumber());
    }
    m_paymentResolution = std::move(record);
    m_files.WritePaymentResolutionFile(*m_paymentResolution);
}

void CPaymentDriver::StoreVoidResolution(std::unique_ptr<CVOLM4_VoidInfo> record)
{
    m_voidResolution = std::move(record);
    m_files.WriteVoidResolutionFile(*m_voidResolution);
}

CPaymentPrompts::Input CPaymentDriver::PromptInput() const
{
    CPaymentModule* module = GetModule();
    return CPaymentPrompts::Input { View(), module && module->AllowsSubticketPayment() };
}

bool CPaymentDriver::IsTippingEnabled() const
{
    // The UI shows the offer only while its retail mode is current, whichever module is active.
    bool (*question)() = s_tippingQuestion;
    return question && question();
}

std::unique_ptr<CAppBusPacket> CPaymentDriver::BuildTipEvent() { return m_prompts.BuildTipEvent(PromptInput()); }

void CPaymentDriver::HandleTipAdded(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet && CPaymentPrompts::IsTipAdded(*packet)) {
        OnTipAdded(std::move(packet));
    }
}
