#pragma once

#include "data/volm4/PaymentInfo.h"
#include "data/volm4/VOLM4_TransactionInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAppBusPacket;

// The payment driver's requests to the stall's payment service, one packet per step, and the reading of the
// service's answers. The copy-based requests send back the last record the processor sent, so every member
// it filled in returns unchanged.
class CPaymentServiceRequests {
public:
    using Sender = std::function<void(std::unique_ptr<CAppBusPacket>)>;

    // `name` starts every log line ("(%s)"); `send` hands a packet to the module's queue toward the service.
    void SetName(const std::string& name) { m_name = name; }
    void SetSender(Sender send) { m_send = std::move(send); }

    void RequestBeginPayment(const std::string& ticketId, const std::string& subticketId, int32_t amountCents,
                             int32_t paymentType);
    // Void type 0 voids a ticket tender, 1 a tip; any other leaves the record's ticket tender.
    void RequestBeginVoid(const std::string& ticketId, const std::string& subticketId,
                          const std::string& sequenceNumber, int32_t amountAuthorizedCents, int32_t voidType);
    void RequestQueryStatus();
    // A void taken from the queue: logged, then BEGIN_VOID for its ticket, EPS number, amount and type. The
    // driver keeps the record as its current void.
    void StartQueuedVoid(const CVOLM4_VoidInfo& queuedVoid);
    // `processorRecord`: the last record the processor sent; null sends a new record with the operation alone.
    void RequestRunPaymentAuto(const CPaymentInfo* processorRecord);
    void RequestRunPaymentManual(const CPaymentInfo* processorRecord, const std::string& cardNumber);
    void RequestRunPaymentManualTip(const CPaymentInfo* processorRecord, const std::string& cardNumber);
    void RequestRunVoid(const CPaymentInfo* processorRecord);
    void RequestEndCardRead(const CPaymentInfo* processorRecord);
    void RequestEndPayment(const CPaymentInfo* processorRecord);
    void RequestEndVoid(const CPaymentInfo* processorRecord);

    // "POST" "/receive/packet": an answer of the payment service.
    static bool IsProcessorAnswer(const CAppBusPacket& packet);
    // The answer's record, taken out of the packet; null (logged) when the packet carries none.
    std::unique_ptr<CPaymentInfo> TakeProcessorRecord(CAppBusPacket& packet) const;

private:
    void SendRequest(std::unique_ptr<CPaymentInfo> record);
    void RequestCopy(const CPaymentInfo* processorRecord, const char* operation);
    void RequestManual(const CPaymentInfo* processorRecord, const std::string& cardNumber, int32_t paymentType);

    std::string m_name;
    Sender m_send;
};
