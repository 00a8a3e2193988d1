// The payment driver's resolution files, requests to the payment service and UI packets.

#include "stall/BusPost.h"
#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentDriverLog.h"
#include "stall/modules/PaymentModule.h"
#include "utilities/configuration/Configuration.h"

using Slot = CAppBusPacket::PayloadIndex;

// ---- resolution files ------------------------------------------------------------------------------

void CPaymentDriver::BuildResolutionPaths()
{
    m_paymentResolutionPath = CPath(m_rootFolder + "/data/stall/payment/paymentresolution.json");
    m_voidResolutionPath = CPath(m_rootFolder + "/data/stall/payment/voidresolution.json");
}

void CPaymentDriver::DeletePaymentResolutionFile() { PD_TRACE("(%s) Deleting Payment Resolution File", Name()); }

void CPaymentDriver::DeleteVoidResolutionFile() { PD_TRACE("(%s) Deleting Void Resolution File", Name()); }

void CPaymentDriver::StorePaymentResolution(std::unique_ptr<CVOLM4_PaymentInfo> record)
{
    m_paymentResolution = std::move(record);
}

void CPaymentDriver::StoreVoidResolution(std::unique_ptr<CVOLM4_VoidInfo> record)
{
    m_voidResolution = std::move(record);
}

void CPaymentDriver::LoadResolutionFiles() {}

// ---- requests to the payment service ---------------------------------------------------------------

void CPaymentDriver::SendToPaymentService(std::unique_ptr<CPaymentInfo> record)
{
    auto packet = MakePacket("POST", "/send/packet", "RQST");
    packet->SetTo("PaymentService");
    packet->SetFrom("BasePaymentDriver");
    packet->SetPayload(Slot::First, std::move(record));
    if (CPaymentModule* module = GetModule()) {
        module->PostToPaymentService(std::move(packet));
    }
}

void CPaymentDriver::RequestBeginPayment(const std::string& ticketId, const std::string& subticketId,
                                         int32_t amountCents, int32_t paymentType)
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("BEGIN_PAYMENT");
    record->SetTicketNumber(ticketId);
    record->SetSubticketNumber(subticketId);
    record->SetAmountRequested(amountCents);
    record->SetPaymentType(paymentType);
    PD_TRACE("(%s) Sending %s request for ticket %s.%s (amount due: %d cents) to PaymentService", Name(),
             "BEGIN_PAYMENT", PD_TEXT(ticketId), PD_TEXT(subticketId), amountCents);
    SendToPaymentService(std::move(record));
}

void CPaymentDriver::RequestBeginVoid(const CVOLM4_VoidInfo& voidInfo)
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("BEGIN_VOID");
    record->SetTicketNumber(voidInfo.GetTicket());
    record->SetSubticketNumber(voidInfo.GetSubticket());
    record->SetSequenceNumber(voidInfo.GetEpsNumber());
    record->SetAmountAuthorized(voidInfo.GetVoidAmountAuthorized());
    if (voidInfo.GetVoidType() == 1) {
        record->SetPaymentType(CPaymentInfo::TIP);
    }
    PD_TRACE("(%s) Sending %s request for ticket %s.%s (seq: %s) to PaymentService", Name(), "BEGIN_VOID",
             PD_TEXT(voidInfo.GetTicket()), PD_TEXT(voidInfo.GetSubticket()), PD_TEXT(voidInfo.GetEpsNumber()));
    SendToPaymentService(std::move(record));
}

void CPaymentDriver::RequestQueryStatus()
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("QUERY_STATUS");
    PD_TRACE("(%s) Sending %s request to PaymentService", Name(), "QUERY_STATUS");
    SendToPaymentService(std::move(record));
}

void CPaymentDriver::RequestCopy(const char* operation)
{
    std::unique_ptr<CPaymentInfo> record =
        m_processorRecord ? m_processorRecord->Clone() : std::make_unique<CPaymentInfo>();
    record->SetOperation(operation);
    PD_TRACE("(%s) Sending %s request to PaymentService", Name(), operation);
    SendToPaymentService(std::move(record));
}

void CPaymentDriver::RequestRunPaymentManual(const std::string& cardNumber, int32_t paymentType)
{
    std::unique_ptr<CPaymentInfo> record =
        m_processorRecord ? m_processorRecord->Clone() : std::make_unique<CPaymentInfo>();
    record->SetOperation("RUN_PAYMENT_MANUAL");
    record->SetCardType("GC");
    record->SetCardNumber(cardNumber);
    record->SetPaymentType(paymentType);
    PD_TRACE("(%s) Sending %s request (type %s) to PaymentService", Name(), "RUN_PAYMENT_MANUAL",
             record->GetPaymentTypeName().c_str());
    SendToPaymentService(std::move(record));
}

// ---- UI --------------------------------------------------------------------------------------------

void CPaymentDriver::SendPaymentEvent(int32_t) {}
void CPaymentDriver::ShowSwipe() {}
void CPaymentDriver::ShowProcessing() {}
void CPaymentDriver::ShowResult() {}
void CPaymentDriver::ShowPaymentNotConnected() {}
void CPaymentDriver::ShowBadSwipe() {}
void CPaymentDriver::ShowPaymentError() {}

bool CPaymentDriver::IsTippingEnabled() const
{
    return g_pConfiguration && g_pConfiguration->GetBool("Experience", "TippingEnabled") && m_uiModeName == "Retail";
}

std::unique_ptr<CAppBusPacket> CPaymentDriver::BuildTipEvent() { return MakePacket("POST", "/event/tip"); }

void CPaymentDriver::HandleTipAdded(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet && packet->Matches("POST", "/tip/added")) {
        OnTipAdded(std::move(packet));
    }
}
