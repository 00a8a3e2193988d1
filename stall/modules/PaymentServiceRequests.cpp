/*
 * Builds the requests that drive PaymentService through a payment or a void, and takes the record
 * out of its answers. Begin and status requests start from a new record, while the run and end
 * requests copy the processor's last record so that its data goes back with the new operation. All
 * of them end in SendRequest, which addresses the packet and hands it to the sender. No progress
 * is kept here: the caller holds the processor's record, passes it in and decides which step comes
 * next.
 */
#include "stall/modules/PaymentServiceRequests.h"

#include "stall/BusPost.h"
#include "stall/modules/PaymentDriverLog.h"

namespace {

using Slot = CAppBusPacket::PayloadIndex;

std::unique_ptr<CPaymentInfo> NewRecord(const char* operation)
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation(operation);
    return record;
}

// A copy of the processor's last record with the operation replaced; a new one when none is held.
std::unique_ptr<CPaymentInfo> CopyRecord(const CPaymentInfo* processorRecord, const char* operation)
{
    // The clone keeps the caller's record unchanged, so it can serve for later requests too.
    // Without a record the request still goes out, carrying little more than its operation.
    std::unique_ptr<CPaymentInfo> record = processorRecord ? processorRecord->Clone() : NewRecord(operation);
    record->SetOperation(operation);
    return record;
}

}  // namespace

// Starts from an empty record, so nothing of an earlier payment is carried over. The amount is in
// cents, and the payment type is passed on as given.
void CPaymentServiceRequests::RequestBeginPayment(const std::string& ticketId, const std::string& subticketId,
                                                  int32_t amountCents, int32_t paymentType)
{
    std::unique_ptr<CPaymentInfo> record = NewRecord("BEGIN_PAYMENT");
    record->SetTicketNumber(ticketId);
    record->SetSubticketNumber(subticketId);
    record->SetAmountRequested(static_cast<int>(amountCents));
    record->SetPaymentType(paymentType);
    PAYMENT_DRIVER_LOG(Trace, "(%s) Sending %s request for ticket %s.%s (amount due: %d cents) to PaymentService",
                       m_name.c_str(), "BEGIN_PAYMENT", ticketId.c_str(), subticketId.c_str(), amountCents);
    SendRequest(std::move(record));
}

void CPaymentServiceRequests::RequestBeginVoid(const std::string& ticketId, const std::string& subticketId,
                                               const std::string& sequenceNumber, int32_t amountAuthorizedCents,
                                               int32_t voidType)
{
    std::unique_ptr<CPaymentInfo> record = NewRecord("BEGIN_VOID");
    record->SetTicketNumber(ticketId);
    record->SetSubticketNumber(subticketId);
    record->SetSequenceNumber(sequenceNumber);
    record->SetAmountAuthorized(static_cast<int>(amountAuthorizedCents));
    // Only a tip void is marked with a payment type. For any other void type the field keeps the
    // new record's own value, and the given type is not sent.
    if (voidType == CPaymentInfo::TIP) {
        record->SetPaymentType(CPaymentInfo::TIP);
    }
    PAYMENT_DRIVER_LOG(Trace, "(%s) Sending %s request for ticket %s.%s (seq: %s) to PaymentService", m_name.c_str(),
                       "BEGIN_VOID", ticketId.c_str(), subticketId.c_str(), sequenceNumber.c_str());
    SendRequest(std::move(record));
}

void CPaymentServiceRequests::RequestQueryStatus()
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) Sending %s request to PaymentService", m_name.c_str(), "QUERY_STATUS");
    SendRequest(NewRecord("QUERY_STATUS"));
}

// Maps a void request from the store to the processor's terms: its EPS number becomes the sequence
// number, and its authorized void amount becomes the authorized amount. The queued record is only
// read, so the caller still has it to settle the result.
void CPaymentServiceRequests::StartQueuedVoid(const CVOLM4_VoidInfo& queuedVoid)
{
    PAYMENT_DRIVER_LOG(Info, "(%s) Void processing TKT %s.%s EPS: %s.", m_name.c_str(), queuedVoid.GetTicket().c_str(),
                       queuedVoid.GetSubticket().c_str(), queuedVoid.GetEpsNumber().c_str());
    RequestBeginVoid(queuedVoid.GetTicket(), queuedVoid.GetSubticket(), queuedVoid.GetEpsNumber(),
                     queuedVoid.GetVoidAmountAuthorized(), queuedVoid.GetVoidType());
}

void CPaymentServiceRequests::RequestRunPaymentAuto(const CPaymentInfo* processorRecord)
{
    RequestCopy(processorRecord, "RUN_PAYMENT_AUTO");
}

// Differs from the tip variant below in the payment type alone, which marks the charge as paying
// the ticket.
void CPaymentServiceRequests::RequestRunPaymentManual(const CPaymentInfo* processorRecord,
                                                      const std::string& cardNumber)
{
    RequestManual(processorRecord, cardNumber, CPaymentInfo::TICKET_TENDER);
}

void CPaymentServiceRequests::RequestRunPaymentManualTip(const CPaymentInfo* processorRecord,
                                                         const std::string& cardNumber)
{
    RequestManual(processorRecord, cardNumber, CPaymentInfo::TIP);
}

// The void's details come from the processor's record, so that should be the one answered for this
// void; nothing here compares it with a ticket.
void CPaymentServiceRequests::RequestRunVoid(const CPaymentInfo* processorRecord)
{
    RequestCopy(processorRecord, "RUN_VOID");
}

void CPaymentServiceRequests::RequestEndCardRead(const CPaymentInfo* processorRecord)
{
    RequestCopy(processorRecord, "END_CARD_READ");
}

void CPaymentServiceRequests::RequestEndPayment(const CPaymentInfo* processorRecord)
{
    RequestCopy(processorRecord, "END_PAYMENT");
}

void CPaymentServiceRequests::RequestEndVoid(const CPaymentInfo* processorRecord)
{
    RequestCopy(processorRecord, "END_VOID");
}

// Looks at the verb and resource only. A match does not promise a payment record, which is why
// TakeProcessorRecord checks for one.
bool CPaymentServiceRequests::IsProcessorAnswer(const CAppBusPacket& packet)
{
    return packet.Matches("POST", "/receive/packet");
}

// Moves the record out of the packet, which is why the packet is not const, and gives it to the
// caller. Null means that there was none; the loss is logged here, so the caller need only stop.
std::unique_ptr<CPaymentInfo> CPaymentServiceRequests::TakeProcessorRecord(CAppBusPacket& packet) const
{
    std::unique_ptr<CPaymentInfo> record = packet.TakePayload<CPaymentInfo>(Slot::First);
    if (!record) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Processor packet %s %s without a payment record dropped.", m_name.c_str(),
                           packet.GetVerb().c_str(), packet.GetResource().c_str());
    }
    return record;
}

void CPaymentServiceRequests::SendRequest(std::unique_ptr<CPaymentInfo> record)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/send/packet", "RQST");
    packet->SetTo("PaymentService");
    packet->SetFrom("BasePaymentDriver");
    packet->SetPayload(Slot::First, std::move(record));
    // An empty std::function would throw when called. Without a sender the request is dropped
    // silently, although the caller has already logged it as being sent.
    if (m_send) {
        m_send(std::move(packet));
    }
}

// Shared by the steps that change nothing but the operation. The processor's record may be null.
void CPaymentServiceRequests::RequestCopy(const CPaymentInfo* processorRecord, const char* operation)
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) Sending %s request to PaymentService", m_name.c_str(), operation);
    SendRequest(CopyRecord(processorRecord, operation));
}

void CPaymentServiceRequests::RequestManual(const CPaymentInfo* processorRecord, const std::string& cardNumber,
                                            int32_t paymentType)
{
    std::unique_ptr<CPaymentInfo> record = CopyRecord(processorRecord, "RUN_PAYMENT_MANUAL");
    // These three values replace whatever the copied record held, so a card or type from an
    // earlier step does not go out with the typed number.
    record->SetCardType("GC");
    record->SetCardNumber(cardNumber);
    record->SetPaymentType(paymentType);
    // Logged before the move below, since the type name is read from the record. The card number
    // is left out of the log line.
    PAYMENT_DRIVER_LOG(Trace, "(%s) Sending %s request (type %s) to PaymentService", m_name.c_str(),
                       "RUN_PAYMENT_MANUAL", record->GetPaymentTypeName().c_str());
    SendRequest(std::move(record));
}
