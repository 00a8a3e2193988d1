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
    m_paymentResultUnwritten = !m_files.WritePaymentResolutionFile(*m_paymentResolution, PaymentResolutionNotes());
}

CPaymentResolutionFiles::PaymentNotes CPaymentDriver::PaymentResolutionNotes() const
{
    CPaymentResolutionFiles::PaymentNotes notes;
    if (m_paymentResolution && m_claimedPaid && m_claimedPaid->ticket == m_paymentResolution->GetTicket() &&
        m_claimedPaid->subticket == m_paymentResolution->GetSubticket()) {
        notes.claimedPaidCents = m_claimedPaid->cents;
    }
    return notes;
}

void CPaymentDriver::StoreVoidResolution(std::unique_ptr<CVOLM4_VoidInfo> record)
{
    m_voidResolution = std::move(record);
    m_voidResultUnwritten = !m_files.WriteVoidResolutionFile(*m_voidResolution);
}

void CPaymentDriver::EndOnceKept(HeldEnd end)
{
    const bool payment = end == HeldEnd::Payment;
    if (!(payment ? m_paymentResultUnwritten : m_voidResultUnwritten)) {
        // The processor showed the result again (a status query): an end held for it before is this one.
        m_heldEnd = HeldEnd::None;
        m_heldEndRecord.reset();
        payment ? RequestEndPayment() : RequestEndVoid();
        return;
    }
    PD_ERROR("(%s) The %s result could not be written; the processor keeps it until the stall's file or the store "
             "holds it.",
             Name(), payment ? "payment" : "void");
    m_heldEnd = end;
    m_heldEndRecord = m_processorRecord ? m_processorRecord->Clone() : nullptr;
}

void CPaymentDriver::SendHeldEnd()
{
    if (m_heldEnd == HeldEnd::None) {
        return;
    }
    const bool payment = m_heldEnd == HeldEnd::Payment;
    // A result the store acknowledged is settled: its file is gone with it.
    bool kept = payment ? !m_paymentResolution : !m_voidResolution;
    if (!kept) {
        kept = payment ? m_files.WritePaymentResolutionFile(*m_paymentResolution, PaymentResolutionNotes(), true)
                       : m_files.WriteVoidResolutionFile(*m_voidResolution, true);
        (payment ? m_paymentResultUnwritten : m_voidResultUnwritten) = !kept;
    }
    if (!kept) {
        return;
    }
    PD_INFO("(%s) The %s result is kept; ending it at the processor.", Name(), payment ? "payment" : "void");
    const std::unique_ptr<CPaymentInfo> record = std::move(m_heldEndRecord);
    m_heldEnd = HeldEnd::None;
    if (payment) {
        m_requests.RequestEndPayment(record.get());
    } else {
        m_requests.RequestEndVoid(record.get());
    }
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
