/*
 * Converts channel messages and their retail and carhop payloads to and from JSON, and passes
 * ownership of the nested records in and out. Each read fills a fresh local object through one
 * guarded reader, and FinishRecordRead alone is handed the real target along with the collected
 * result. Writing goes the other way: plain values are always written, while nested records are
 * written just when held. The message calls the payloads' ToJson, which in turn call that of their
 * own records. Key names are spelled separately in the reading and writing code of the payloads,
 * so a renamed member must be changed in both.
 */
#include "data/volm4/VOLM4_ChannelMessage.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/RecordRead.h"
#include "data/volm4/VOLM4_CarhopInfo.h"
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"

namespace {

// A held record becomes a nested object; a record not held gives no member at all.
template <typename T>
void WriteHeld(Json::Value& json, const char* key, const std::unique_ptr<T>& record)
{
    // The test must come before json[key], because indexing a Json::Value with an unknown key
    // creates a null member. T must be a complete type here, so the header of each held record has
    // to reach this file.
    if (record)
        json[key] = record->ToJson();
}

// The members every payload has.
void ReadCommonMembers(CGuardedJsonReader& reader, bool& success, std::string& statusMsg, int32_t& mobileCode,
                       bool& mobileCodeDynamic)
{
    // "Success" and "StatusMsg" are converted without asking whether they are there, unlike the
    // two mobile members below.
    reader.ConvertBool("Success", success);
    reader.ConvertText("StatusMsg", statusMsg);
    // Set before the lookup so that an absent member gives a defined result whatever the caller
    // passed in. A payload with just "Success" and "StatusMsg" ends with code -1 and dynamic
    // false; one with "MobileCode" 42 ends with 42.
    mobileCode = -1;
    if (reader.Has("MobileCode"))
        reader.ConvertInt32("MobileCode", mobileCode);
    // Same pattern as the code above: absence means false and is not a fault. The two members are
    // looked up independently, so a code may come without the flag.
    mobileCodeDynamic = false;
    if (reader.Has("MobileCodeDynamic"))
        reader.ConvertBool("MobileCodeDynamic", mobileCodeDynamic);
}

} // namespace

// CVOLM4_RetailPayload

CVOLM4_RetailPayload::CVOLM4_RetailPayload() = default;
// Defined here and not in the header, because destroying a unique_ptr needs the complete type of
// what it holds, and the header just forward-declares the records.
CVOLM4_RetailPayload::~CVOLM4_RetailPayload() = default;
// Moving hands over the nested records and leaves the source's pointers null. The plain values
// such as the mobile code are copied, so the source still shows them.
CVOLM4_RetailPayload::CVOLM4_RetailPayload(CVOLM4_RetailPayload&&) noexcept = default;
CVOLM4_RetailPayload& CVOLM4_RetailPayload::operator=(CVOLM4_RetailPayload&&) noexcept = default;

bool CVOLM4_RetailPayload::FromJson(const Json::Value& json)
{
    std::string fault;
    // The fault text lives just for this call: it goes to RejectRecord together with the class
    // name. Callers that want the text themselves use the other overload.
    return FromJson(json, fault) || RejectRecord("CVOLM4_RetailPayload", fault);
}

bool CVOLM4_RetailPayload::FromJson(const Json::Value& json, std::string& fault)
{
    // Starts from the member defaults, so nothing held by this object from an earlier read can mix
    // with the new values.
    CVOLM4_RetailPayload read;
    CGuardedJsonReader reader(json);
    // The same reader is used for every member, so faults from any step are judged together in
    // FinishRecordRead.
    ReadCommonMembers(reader, read.m_success, read.m_statusMsg, read.m_mobileCode, read.m_mobileCodeDynamic);
    ReadNestedRecord(reader, "Ticket", read.m_ticket);
    ReadNestedRecord(reader, "PayInfo", read.m_payInfo);
    ReadNestedRecord(reader, "VoidInfo", read.m_voidInfo);
    ReadNestedRecord(reader, "Customer", read.m_customer);
    ReadNestedRecord(reader, "SwipeInfo", read.m_swipeInfo);
    // Optional: when absent, the fresh object's false stands. This member exists in the retail
    // payload and not in the carhop one, which is why it is not part of ReadCommonMembers.
    if (reader.Has("BFFConnected"))
        reader.ConvertBool("BFFConnected", read.m_bffConnected);
    // The one step that is given this object; the lines above write to the scratch payload alone.
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_RetailPayload::ToJson() const
{
    // Created as an object so the result is never a JSON null. JsonCpp keeps members sorted by
    // key, so the order of the assignments below does not show in the output.
    Json::Value json(Json::objectValue);
    json["Success"] = m_success;
    json["StatusMsg"] = m_statusMsg;
    WriteHeld(json, "Ticket", m_ticket);
    WriteHeld(json, "PayInfo", m_payInfo);
    WriteHeld(json, "VoidInfo", m_voidInfo);
    WriteHeld(json, "Customer", m_customer);
    WriteHeld(json, "SwipeInfo", m_swipeInfo);
    // Written even when it is -1, so a payload without a code carries an explicit -1. Reading that
    // back gives the same state as a missing member.
    json["MobileCode"] = m_mobileCode;
    json["MobileCodeDynamic"] = m_mobileCodeDynamic;
    json["BFFConnected"] = m_bffConnected;
    return json;
}

// Takes ownership and destroys the record held before, so pointers from an earlier GetTicket
// dangle afterwards. Passing null clears the record, and ToJson then leaves the member out. The
// other record setters work alike.
void CVOLM4_RetailPayload::SetTicket(std::unique_ptr<CVOLM4_Ticket> ticket) { m_ticket = std::move(ticket); }
void CVOLM4_RetailPayload::SetPayInfo(std::unique_ptr<CVOLM4_PaymentInfo> info) { m_payInfo = std::move(info); }
void CVOLM4_RetailPayload::SetVoidInfo(std::unique_ptr<CVOLM4_VoidInfo> info) { m_voidInfo = std::move(info); }
void CVOLM4_RetailPayload::SetSwipeInfo(std::unique_ptr<CVOLM4_SwipeInfo> info) { m_swipeInfo = std::move(info); }

void CVOLM4_RetailPayload::SetCustomer(std::unique_ptr<CCustomerServiceMessage> customer)
{
    m_customer = std::move(customer);
}

// The move leaves the member null: a second call returns null, and a ToJson after it no longer
// writes "Ticket". The same holds for the other Take methods.
std::unique_ptr<CVOLM4_Ticket> CVOLM4_RetailPayload::TakeTicket() { return std::move(m_ticket); }
std::unique_ptr<CVOLM4_PaymentInfo> CVOLM4_RetailPayload::TakePayInfo() { return std::move(m_payInfo); }
std::unique_ptr<CVOLM4_SwipeInfo> CVOLM4_RetailPayload::TakeSwipeInfo() { return std::move(m_swipeInfo); }
std::unique_ptr<CVOLM4_VoidInfo> CVOLM4_RetailPayload::TakeVoidInfo() { return std::move(m_voidInfo); }
std::unique_ptr<CCustomerServiceMessage> CVOLM4_RetailPayload::TakeCustomer() { return std::move(m_customer); }

// CVOLM4_CarhopPayload

CVOLM4_CarhopPayload::CVOLM4_CarhopPayload() = default;
// Out of line for the same reason as in the retail payload: the held types must be complete here.
CVOLM4_CarhopPayload::~CVOLM4_CarhopPayload() = default;
CVOLM4_CarhopPayload::CVOLM4_CarhopPayload(CVOLM4_CarhopPayload&&) noexcept = default;
CVOLM4_CarhopPayload& CVOLM4_CarhopPayload::operator=(CVOLM4_CarhopPayload&&) noexcept = default;

bool CVOLM4_CarhopPayload::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_CarhopPayload", fault);
}

// Follows the retail read step by step but with its own set of records: "CarhopInfo" and
// "TransInfo" are read here, while "VoidInfo" and "BFFConnected" are not looked at.
bool CVOLM4_CarhopPayload::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_CarhopPayload read;
    CGuardedJsonReader reader(json);
    ReadCommonMembers(reader, read.m_success, read.m_statusMsg, read.m_mobileCode, read.m_mobileCodeDynamic);
    ReadNestedRecord(reader, "Ticket", read.m_ticket);
    ReadNestedRecord(reader, "PayInfo", read.m_payInfo);
    ReadNestedRecord(reader, "CarhopInfo", read.m_carhopInfo);
    ReadNestedRecord(reader, "TransInfo", read.m_transInfo);
    ReadNestedRecord(reader, "SwipeInfo", read.m_swipeInfo);
    ReadNestedRecord(reader, "Customer", read.m_customer);
    return FinishRecordRead(reader, read, *this, fault);
}

// Must use the same key names as FromJson above, since no shared table ties the two together.
Json::Value CVOLM4_CarhopPayload::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Success"] = m_success;
    json["StatusMsg"] = m_statusMsg;
    WriteHeld(json, "Ticket", m_ticket);
    WriteHeld(json, "PayInfo", m_payInfo);
    WriteHeld(json, "CarhopInfo", m_carhopInfo);
    WriteHeld(json, "TransInfo", m_transInfo);
    WriteHeld(json, "SwipeInfo", m_swipeInfo);
    WriteHeld(json, "Customer", m_customer);
    json["MobileCode"] = m_mobileCode;
    json["MobileCodeDynamic"] = m_mobileCodeDynamic;
    return json;
}

void CVOLM4_CarhopPayload::SetTicket(std::unique_ptr<CVOLM4_Ticket> ticket) { m_ticket = std::move(ticket); }
void CVOLM4_CarhopPayload::SetPayInfo(std::unique_ptr<CVOLM4_PaymentInfo> info) { m_payInfo = std::move(info); }
void CVOLM4_CarhopPayload::SetTransInfo(std::unique_ptr<CVOLM4_TransactionInfo> info) { m_transInfo = std::move(info); }
void CVOLM4_CarhopPayload::SetSwipeInfo(std::unique_ptr<CVOLM4_SwipeInfo> info) { m_swipeInfo = std::move(info); }

void CVOLM4_CarhopPayload::SetCarhopInfo(std::unique_ptr<CVOLM4_CarhopInfo> info)
{
    m_carhopInfo = std::move(info);
}

void CVOLM4_CarhopPayload::SetCustomer(std::unique_ptr<CCustomerServiceMessage> customer)
{
    m_customer = std::move(customer);
}

// Empties the payload's slot, so take a record after the last ToJson or Get call that still needs
// it.
std::unique_ptr<CVOLM4_Ticket> CVOLM4_CarhopPayload::TakeTicket() { return std::move(m_ticket); }
std::unique_ptr<CVOLM4_PaymentInfo> CVOLM4_CarhopPayload::TakePayInfo() { return std::move(m_payInfo); }
std::unique_ptr<CVOLM4_SwipeInfo> CVOLM4_CarhopPayload::TakeSwipeInfo() { return std::move(m_swipeInfo); }
std::unique_ptr<CVOLM4_CarhopInfo> CVOLM4_CarhopPayload::TakeCarhopInfo() { return std::move(m_carhopInfo); }
std::unique_ptr<CCustomerServiceMessage> CVOLM4_CarhopPayload::TakeCustomer() { return std::move(m_customer); }

// CVOLM4_ChannelMessage

const RecordField<CVOLM4_ChannelMessage> CVOLM4_ChannelMessage::kFields[] = {
    {"Type", &CVOLM4_ChannelMessage::m_type},
    {"ChannelId", &CVOLM4_ChannelMessage::m_channelId},
    {"Verb", &CVOLM4_ChannelMessage::m_verb},
    {"Resource", &CVOLM4_ChannelMessage::m_resource},
    {"StatusDescription", &CVOLM4_ChannelMessage::m_statusDescription},
    {"Status", &CVOLM4_ChannelMessage::m_status},
};

CVOLM4_ChannelMessage::CVOLM4_ChannelMessage() = default;
// Needs both payload types complete, which the header already gives; the payload destructors then
// release their own records.
CVOLM4_ChannelMessage::~CVOLM4_ChannelMessage() = default;
CVOLM4_ChannelMessage::CVOLM4_ChannelMessage(CVOLM4_ChannelMessage&&) noexcept = default;
CVOLM4_ChannelMessage& CVOLM4_ChannelMessage::operator=(CVOLM4_ChannelMessage&&) noexcept = default;

bool CVOLM4_ChannelMessage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_ChannelMessage", fault);
}

bool CVOLM4_ChannelMessage::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_ChannelMessage read;
    CGuardedJsonReader reader(json);
    // The table covers the flat members; the two payloads are owned pointers and are read
    // separately below.
    ConvertRecordFields<CVOLM4_ChannelMessage>(reader, read, kFields);
    // The key contains a space and must match the one in ToJson exactly. The two payloads are read
    // independently, and neither lookup depends on "Type" or on the other.
    ReadNestedRecord(reader, "Payload Retail", read.m_retailPayload);
    ReadNestedRecord(reader, "Payload Carhop", read.m_carhopPayload);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_ChannelMessage::ToJson() const
{
    Json::Value json(Json::objectValue);
    // Uses the same table as the read, so the flat members keep the same names in both directions.
    WriteRecordFields<CVOLM4_ChannelMessage>(*this, kFields, json);
    WriteHeld(json, "Payload Retail", m_retailPayload);
    WriteHeld(json, "Payload Carhop", m_carhopPayload);
    return json;
}

void CVOLM4_ChannelMessage::SetRequest(const std::string& verb, const std::string& resource)
{
    // Verb and resource are set together because IsRequest compares them as a pair. There is no
    // setter for just one of them.
    m_verb = verb;
    m_resource = resource;
}

bool CVOLM4_ChannelMessage::IsRequest(const std::string& verb, const std::string& resource) const
{
    // Both parts must match in full. After SetRequest("CANCEL", "/package"), asking for "CANCEL"
    // and "/package/" gives false, because no path is normalized and no prefix is accepted.
    return m_verb == verb && m_resource == resource;
}

void CVOLM4_ChannelMessage::SetRetailPayload(std::unique_ptr<CVOLM4_RetailPayload> payload)
{
    // Replaces and destroys the earlier retail payload with all its records. A carhop payload
    // already set stays, so a message can hold and write both.
    m_retailPayload = std::move(payload);
}

void CVOLM4_ChannelMessage::SetCarhopPayload(std::unique_ptr<CVOLM4_CarhopPayload> payload)
{
    m_carhopPayload = std::move(payload);
}
