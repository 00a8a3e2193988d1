/*
 * Converts the customer service envelope and its nested records between JSON and objects. Each
 * FromJson fills a new local record through a guarded reader, which collects faults, and
 * FinishRecordRead decides whether the result replaces the object. Faults in nested records are
 * passed up to the outer reader, so one bad transaction rejects the whole visit status. ToJson
 * writes plain members even at their defaults, but nested records only when they are present.
 */
#include "data/volm4/CustomerServiceMessage.h"

#include "data/volm4/CustomerTicket.h"
#include "data/volm4/CustomerTransaction.h"
#include "data/volm4/RecordRead.h"

// Reading and writing both walk this table, so a text added here is handled in both directions
// under the same key.
const RecordField<CCustomerInfo> CCustomerInfo::kFields[] = {
    {"ID", &CCustomerInfo::m_id},
    {"FirstName", &CCustomerInfo::m_firstName},
    {"LastName", &CCustomerInfo::m_lastName},
    {"ProfilePictureUrl", &CCustomerInfo::m_profilePictureUrl},
    {"Message", &CCustomerInfo::m_message},
};

// Only the texts are listed; flags, numbers, RefID and nested records are handled one by one in
// FromJson and ToJson, and a new one must be added to both.
const RecordField<CCustomerServiceMessage> CCustomerServiceMessage::kTextFields[] = {
    {"To", &CCustomerServiceMessage::m_to},
    {"From", &CCustomerServiceMessage::m_from},
    {"Bus", &CCustomerServiceMessage::m_bus},
    {"Type", &CCustomerServiceMessage::m_type},
    {"For", &CCustomerServiceMessage::m_for},
    {"ErrMsg", &CCustomerServiceMessage::m_errMsg},
    {"CustomerID", &CCustomerServiceMessage::m_customerId},
    {"GiftcardNumber", &CCustomerServiceMessage::m_giftcardNumber},
    {"TipAmount", &CCustomerServiceMessage::m_tipAmount},
    {"SubTicketID", &CCustomerServiceMessage::m_subTicketId},
};

// CCustomerInfo

bool CCustomerInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    // The fault text goes to RejectRecord only when the read fails; callers that want the text
    // themselves use the other overload.
    return FromJson(json, fault) || RejectRecord("CCustomerInfo", fault);
}

bool CCustomerInfo::FromJson(const Json::Value& json, std::string& fault)
{
    // Starts from defaults, not from this object, so members missing from the JSON do not keep
    // values of an earlier read.
    CCustomerInfo read;
    CGuardedJsonReader reader(json);
    // A missing member keeps its default.
    ReadStrictTexts<CCustomerInfo>(reader, read, kFields);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CCustomerInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CCustomerInfo>(*this, kFields, json);
    return json;
}

// CVisitStatus

CVisitStatus::CVisitStatus() = default;
// Defaulted here rather than in the header because unique_ptr can delete only a complete type, and
// the ticket and transaction are complete only in this file.
CVisitStatus::~CVisitStatus() = default;
CVisitStatus::CVisitStatus(CVisitStatus&&) noexcept = default;
CVisitStatus& CVisitStatus::operator=(CVisitStatus&&) noexcept = default;

bool CVisitStatus::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVisitStatus", fault);
}

bool CVisitStatus::FromJson(const Json::Value& json, std::string& fault)
{
    CVisitStatus read;
    CGuardedJsonReader reader(json);
    ReadNestedRecord(reader, "Ticket", read.m_ticket);
    const Json::Value* transactions = reader.Find("Transactions");
    // A missing or null list counts as empty; any other kind that is not an array is a fault.
    if (transactions != nullptr && !transactions->isNull() && !transactions->isArray())
        reader.AddFault(std::string("member \"Transactions\": ") + JsonKindName(*transactions)
                        + " where an array expected");
    if (transactions != nullptr && transactions->isArray()) {
        // Stops at the first fault, including one found earlier in the ticket.
        for (Json::ArrayIndex i = 0; i < transactions->size() && reader.Ok(); ++i) {
            const Json::Value& element = (*transactions)[i];
            const std::string where = "Transactions[" + std::to_string(i) + "]";
            // Null passes this test and is left to the transaction's own FromJson. A number at
            // index 2 is reported under "Transactions[2]", and later elements are not read.
            if (!element.isObject() && !element.isNull()) {
                reader.AddNestedFault(where, std::string(JsonKindName(element)) + " where a record expected");
                break;
            }
            auto transaction = std::make_unique<CCustomerTransaction>();
            std::string elementFault;
            if (!transaction->FromJson(element, elementFault))
                reader.AddNestedFault(where, elementFault);
            else
                read.m_transactions.push_back(std::move(transaction));
        }
    }
    if (reader.Has("ActiveTransactionIndex"))
        reader.ConvertInt32("ActiveTransactionIndex", read.m_activeTransactionIndex);
    if (reader.Has("PaymentProcessing"))
        reader.ConvertBool("PaymentProcessing", read.m_paymentProcessing);
    if (reader.Has("RedButtonPressed"))
        reader.ConvertBool("RedButtonPressed", read.m_redButtonPressed);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVisitStatus::ToJson() const
{
    Json::Value json(Json::objectValue);
    if (m_ticket)
        json["Ticket"] = m_ticket->ToJson();
    WriteRecordList(m_transactions, "Transactions", json);
    // The index has no meaning without transactions, so it is left out; such a status reads back
    // with the default -1.
    if (!m_transactions.empty())
        json["ActiveTransactionIndex"] = m_activeTransactionIndex;
    json["PaymentProcessing"] = m_paymentProcessing;
    json["RedButtonPressed"] = m_redButtonPressed;
    return json;
}

// CCustomerServiceMessage

CCustomerServiceMessage::CCustomerServiceMessage() = default;
// Out of line for the same reason as in CVisitStatus: the owned types must be complete.
CCustomerServiceMessage::~CCustomerServiceMessage() = default;
CCustomerServiceMessage::CCustomerServiceMessage(CCustomerServiceMessage&&) noexcept = default;
CCustomerServiceMessage& CCustomerServiceMessage::operator=(CCustomerServiceMessage&&) noexcept = default;

bool CCustomerServiceMessage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CCustomerServiceMessage", fault);
}

bool CCustomerServiceMessage::FromJson(const Json::Value& json, std::string& fault)
{
    CCustomerServiceMessage read;
    CGuardedJsonReader reader(json);
    ReadStrictTexts<CCustomerServiceMessage>(reader, read, kTextFields);
    // The Has tests let a missing member keep its default, which for CustomerCheckoutReason is 1,
    // not 0.
    if (reader.Has("Success"))
        reader.ConvertBool("Success", read.m_success);
    if (reader.Has("ErrCode"))
        reader.ConvertInt32("ErrCode", read.m_errCode);
    if (reader.Has("CustomerCheckoutReason"))
        reader.ConvertInt32("CustomerCheckoutReason", read.m_customerCheckoutReason);
    // Read signed and written unsigned, as the store has always exchanged it: -1 comes back as 2^64 - 1,
    // which reads back as the same 64 bits.
    if (const Json::Value* refId = reader.Find("RefID")) {
        uint64_t unsignedId = 0;
        int64_t signedId = 0;
        // The unsigned kind is tried first because 2^64 - 1 does not fit an int64_t. A value of -1
        // has the signed kind, goes through ConvertInt64, and the cast turns it into 2^64 - 1.
        if (refId->type() == Json::uintValue && ConvertJsonToUInt64(*refId, unsignedId))
            read.m_refId = unsignedId;
        else if (reader.ConvertInt64("RefID", signedId))
            read.m_refId = static_cast<uint64_t>(signedId);
    }
    ReadNestedRecord(reader, "CustomerInfo", read.m_customerInfo);
    ReadNestedRecord(reader, "Transaction", read.m_transaction);
    ReadNestedRecord(reader, "VisitStatus", read.m_visitStatus);
    ReadNestedRecord(reader, "Ticket", read.m_ticket);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CCustomerServiceMessage::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CCustomerServiceMessage>(*this, kTextFields, json);
    json["Success"] = m_success;
    json["ErrCode"] = m_errCode;
    json["CustomerCheckoutReason"] = m_customerCheckoutReason;
    // The cast selects the unsigned 64-bit form, so IDs from 2^63 up are not written as negative
    // numbers.
    json["RefID"] = Json::Value(static_cast<Json::UInt64>(m_refId));
    if (m_customerInfo)
        json["CustomerInfo"] = m_customerInfo->ToJson();
    if (m_transaction)
        json["Transaction"] = m_transaction->ToJson();
    if (m_visitStatus)
        json["VisitStatus"] = m_visitStatus->ToJson();
    if (m_ticket)
        json["Ticket"] = m_ticket->ToJson();
    return json;
}

void CCustomerServiceMessage::SetCustomerInfo(std::unique_ptr<CCustomerInfo> info)
{
    m_customerInfo = std::move(info);
    // Tests the member, since info is null after the move. A null profile clears the old one but
    // leaves the customer ID as it was.
    if (m_customerInfo)
        m_customerId = m_customerInfo->GetID();
}
