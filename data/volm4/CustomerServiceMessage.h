/*
 * Holds the messages exchanged with the store's customer service as objects that own their nested
 * records. An envelope carries routing texts, a result and up to four optional records: profile,
 * transaction, visit status and ticket. FromJson fills an object and ToJson writes it back; to
 * answer a request, a caller can swap its ends, set the result and attach a profile. The nested
 * records are held by unique_ptr, so envelopes and visit statuses can be moved but not copied,
 * while a profile is plain text and can be cloned.
 */
#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Declared only, which keeps their headers out of this one. For that reason the constructors,
// destructors and moves of the classes that own them are defined in the .cpp file.
class CCustomerTicket;
class CCustomerTransaction;

// A customer's profile.
class CCustomerInfo {
public:
    bool FromJson(const Json::Value& json);
    // Hands the reason for a failure back in fault, so an enclosing record can add where it
    // happened; the overload without it passes the text to RejectRecord.
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;
    // The members are all strings, so the copy shares nothing with the original.
    std::unique_ptr<CCustomerInfo> Clone() const { return std::make_unique<CCustomerInfo>(*this); }

    const std::string& GetID() const { return m_id; }
    void SetID(const std::string& id) { m_id = id; }
    const std::string& GetFirstName() const { return m_firstName; }
    void SetFirstName(const std::string& name) { m_firstName = name; }
    const std::string& GetLastName() const { return m_lastName; }
    void SetLastName(const std::string& name) { m_lastName = name; }
    const std::string& GetProfilePictureUrl() const { return m_profilePictureUrl; }
    void SetProfilePictureUrl(const std::string& url) { m_profilePictureUrl = url; }
    const std::string& GetMessage() const { return m_message; }
    void SetMessage(const std::string& message) { m_message = message; }

private:
    static const RecordField<CCustomerInfo> kFields[];

    std::string m_id;
    std::string m_firstName;
    std::string m_lastName;
    std::string m_profilePictureUrl;
    std::string m_message;
};

// The visit's status as the store's customer service sees it; read and written back, never inspected.
class CVisitStatus {
public:
    CVisitStatus();
    ~CVisitStatus();
    // The ticket and transactions have a single owner, so copying is ruled out; use a move.
    CVisitStatus(const CVisitStatus&) = delete;
    CVisitStatus& operator=(const CVisitStatus&) = delete;
    CVisitStatus(CVisitStatus&&) noexcept;
    CVisitStatus& operator=(CVisitStatus&&) noexcept;

    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    // Still owned by the status: the pointer is null without a ticket, and must not be used after
    // the status is destroyed or read again.
    CCustomerTicket* GetTicket() const { return m_ticket.get(); }
    int GetTransactionCount() const { return static_cast<int>(m_transactions.size()); }
    // Not compared with the list when read or set, so check it against 0 and GetTransactionCount
    // before using it as a position.
    int32_t GetActiveTransactionIndex() const { return m_activeTransactionIndex; }
    void SetActiveTransactionIndex(int32_t index) { m_activeTransactionIndex = index; }
    bool GetPaymentProcessing() const { return m_paymentProcessing; }
    bool GetRedButtonPressed() const { return m_redButtonPressed; }

private:
    std::unique_ptr<CCustomerTicket> m_ticket;
    // Reading adds only transactions that were parsed successfully, so the list holds no null
    // entries.
    std::vector<std::unique_ptr<CCustomerTransaction>> m_transactions;
    int32_t m_activeTransactionIndex = -1;  // -1: none
    bool m_paymentProcessing = false;
    bool m_redButtonPressed = false;
};

// The envelope the store's customer service and the stall exchange under "Customer".
class CCustomerServiceMessage {
public:
    CCustomerServiceMessage();
    ~CCustomerServiceMessage();
    CCustomerServiceMessage(const CCustomerServiceMessage&) = delete;
    CCustomerServiceMessage& operator=(const CCustomerServiceMessage&) = delete;
    // Nested records change owner and are null in the source afterwards; numbers and flags are
    // simply copied.
    CCustomerServiceMessage(CCustomerServiceMessage&&) noexcept;
    CCustomerServiceMessage& operator=(CCustomerServiceMessage&&) noexcept;

    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    // A request becomes its answer.
    void SwapToFrom() { std::swap(m_to, m_from); }

    // Takes the profile; a profile (not null) also sets the customer id to its "ID".
    void SetCustomerInfo(std::unique_ptr<CCustomerInfo> info);
    // The envelope keeps ownership. Changing the ID through this pointer does not update the
    // envelope's own customer ID; SetCustomerInfo does.
    CCustomerInfo* GetCustomerInfo() const { return m_customerInfo.get(); }
    // Leaves the envelope without a profile but with its customer ID, so ToJson then writes
    // CustomerID and no CustomerInfo.
    std::unique_ptr<CCustomerInfo> TakeCustomerInfo() { return std::move(m_customerInfo); }
    CCustomerTransaction* GetTransaction() const { return m_transaction.get(); }
    CVisitStatus* GetVisitStatus() const { return m_visitStatus.get(); }
    CCustomerTicket* GetTicket() const { return m_ticket.get(); }

    const std::string& GetTo() const { return m_to; }
    void SetTo(const std::string& to) { m_to = to; }
    const std::string& GetFrom() const { return m_from; }
    void SetFrom(const std::string& from) { m_from = from; }
    const std::string& GetBus() const { return m_bus; }
    void SetBus(const std::string& bus) { m_bus = bus; }
    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    const std::string& GetFor() const { return m_for; }
    void SetFor(const std::string& what) { m_for = what; }
    bool GetSuccess() const { return m_success; }
    void SetSuccess(bool success) { m_success = success; }
    const std::string& GetErrMsg() const { return m_errMsg; }
    void SetErrMsg(const std::string& text) { m_errMsg = text; }
    int32_t GetErrCode() const { return m_errCode; }
    void SetErrCode(int32_t code) { m_errCode = code; }
    uint64_t GetRefID() const { return m_refId; }
    // To send what the store knows as -1, pass 2^64 - 1, which has the same 64 bits.
    void SetRefID(uint64_t id) { m_refId = id; }
    const std::string& GetCustomerID() const { return m_customerId; }
    // Sets only the envelope's ID; an attached profile keeps its own.
    void SetCustomerID(const std::string& id) { m_customerId = id; }
    // This text and the three members after it have no setter: they come only from FromJson, and
    // ToJson writes them back.
    const std::string& GetGiftcardNumber() const { return m_giftcardNumber; }
    const std::string& GetTipAmount() const { return m_tipAmount; }
    const std::string& GetSubTicketID() const { return m_subTicketId; }
    int32_t GetCustomerCheckoutReason() const { return m_customerCheckoutReason; }

private:
    // The texts, which must be JSON strings when present.
    static const RecordField<CCustomerServiceMessage> kTextFields[];

    std::string m_to;
    std::string m_from;
    std::string m_bus;
    std::string m_type;
    std::string m_for;
    bool m_success = false;
    std::string m_errMsg;
    int32_t m_errCode = 0;
    uint64_t m_refId = 0;
    std::string m_customerId;
    std::string m_giftcardNumber;
    std::string m_tipAmount;
    std::string m_subTicketId;
    // 0 ordinary checkout, 1 idle time-out, 2 visit-complete time-out, 3 ticket changed.
    int32_t m_customerCheckoutReason = 1;
    std::unique_ptr<CCustomerInfo> m_customerInfo;
    std::unique_ptr<CCustomerTransaction> m_transaction;
    std::unique_ptr<CVisitStatus> m_visitStatus;
    // Separate from the ticket inside the visit status: each is read from its own place in the
    // JSON, and one may be present without the other.
    std::unique_ptr<CCustomerTicket> m_ticket;
};
