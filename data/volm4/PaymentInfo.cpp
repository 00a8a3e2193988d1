/*
 * Maps a payment to and from JSON in which some texts sit at the top level and others in four
 * nested objects, all driven by one table. Processor details pass through as a raw object, the tip
 * as an integer and the payment type as a name. Amounts are kept as texts of whole cents, "1250"
 * and not "12.50", and become numbers only in the getters. Of the two that add the tip,
 * GetChargeAmount refuses doubtful input, while GetAmountWithTip always returns a number.
 */
#include "data/volm4/PaymentInfo.h"

#include "data/volm4/RecordRead.h"
#include "utilities/TString.h"

#include <algorithm>
#include <climits>

// A text field: the nested object it sits in (null for the top level), its key there, the member.
struct CPaymentInfo::TextField {
    const char* object;
    const char* key;
    std::string CPaymentInfo::*field;
};

// The object is part of each row because keys repeat: "ID" occurs at the top level, in "Card" and
// in "Customer", each with its own member.
const CPaymentInfo::TextField CPaymentInfo::kTextFields[] = {
    {nullptr, "Version", &CPaymentInfo::m_version},
    {nullptr, "Gateway", &CPaymentInfo::m_gateway},
    {nullptr, "Type", &CPaymentInfo::m_type},
    {nullptr, "ID", &CPaymentInfo::m_id},
    {nullptr, "Operation", &CPaymentInfo::m_operation},
    {nullptr, "TicketNumber", &CPaymentInfo::m_ticketNumber},
    {nullptr, "SubticketNumber", &CPaymentInfo::m_subticketNumber},
    {nullptr, "AmountRequested", &CPaymentInfo::m_amountRequested},
    {"Charge", "AmountAuthorized", &CPaymentInfo::m_amountAuthorized},
    {"Charge", "AmountVoided", &CPaymentInfo::m_amountVoided},
    {"Charge", "AuthNumber", &CPaymentInfo::m_authNumber},
    {"Charge", "SequenceNumber", &CPaymentInfo::m_sequenceNumber},
    {"Charge", "ResponseCode", &CPaymentInfo::m_responseCode},
    {"Charge", "CustomerReceipt", &CPaymentInfo::m_customerReceipt},
    {"Charge", "StoreReceipt", &CPaymentInfo::m_storeReceipt},
    {"Charge", "TransactionState", &CPaymentInfo::m_transactionState},
    {"Card", "ID", &CPaymentInfo::m_cardId},
    {"Card", "Type", &CPaymentInfo::m_cardType},
    {"Card", "Number", &CPaymentInfo::m_cardNumber},
    {"Card", "Exp_Month", &CPaymentInfo::m_expMonth},
    {"Card", "Exp_Year", &CPaymentInfo::m_expYear},
    {"Card", "Balance", &CPaymentInfo::m_balance},
    {"Customer", "ID", &CPaymentInfo::m_customerId},
    {"Customer", "Name", &CPaymentInfo::m_customerName},
    {"SystemStatus", "State", &CPaymentInfo::m_state},
    {"SystemStatus", "ErrorCode", &CPaymentInfo::m_errorCode},
    {"SystemStatus", "ErrorMessage", &CPaymentInfo::m_errorMessage},
};

namespace {

// The object names used in kTextFields, once each.
constexpr const char* kNestedObjects[] = {"Charge", "Card", "Customer", "SystemStatus"};

int CentsOf(const std::string& text)
{
    // An empty text is an amount not set and counts as 0, so callers cannot tell it from "0".
    return text.empty() ? 0 : StringToInt(text);
}

} // namespace

void CPaymentInfo::ToJson(Json::Value& json) const
{
    // Discards whatever the caller's value held before.
    json = Json::Value(Json::objectValue);
    json["ProcessorInfo"] = m_processorInfo;
    for (const char* object : kNestedObjects)
        json[object] = Json::Value(Json::objectValue);
    for (const TextField& f : kTextFields) {
        Json::Value& target = f.object != nullptr ? json[f.object] : json;
        // Empty texts are written too, unlike in the customer records, so each key of the table is
        // present in the result.
        target[f.key] = this->*f.field;
    }
    json["TipAmount"] = m_tipAmount;
    json["PaymentType"] = GetPaymentTypeName();
    json["Card"]["BalanceSupported"] = m_balanceSupported;
}

Json::Value CPaymentInfo::ToJson() const
{
    Json::Value json;
    ToJson(json);
    return json;
}

bool CPaymentInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CPaymentInfo", fault);
}

bool CPaymentInfo::FromJson(const Json::Value& json, std::string& fault)
{
    CPaymentInfo read;
    CGuardedJsonReader reader(json);
    if (const Json::Value* info = reader.Find("ProcessorInfo"); info != nullptr && info->isObject())
        read.m_processorInfo = *info;
    for (const TextField& f : kTextFields) {
        if (f.object == nullptr) {
            reader.TakeText(f.key, read.*f.field);
            continue;
        }
        // A missing object, or a member of that name that is not an object, leaves its texts at
        // their defaults. The nested reader is discarded after one field, so nothing it notes
        // counts in the outer reader's result.
        const Json::Value* object = reader.Find(f.object);
        if (object != nullptr && object->isObject())
            CGuardedJsonReader(*object).TakeText(f.key, read.*f.field);
    }
    // Read through the outer reader, so a tip that cannot be converted counts in the result of the
    // whole read.
    if (reader.Has("TipAmount"))
        reader.ConvertInt32("TipAmount", read.m_tipAmount);
    std::string typeName;
    // Without a readable name the type keeps its default.
    if (reader.TakeText("PaymentType", typeName))
        read.SetPaymentTypeFromName(typeName);
    if (const Json::Value* card = reader.Find("Card"); card != nullptr && card->isObject())
        CGuardedJsonReader(*card).TakeBool("BalanceSupported", read.m_balanceSupported);
    return FinishRecordRead(reader, read, *this, fault);
}

void CPaymentInfo::SetAmountRequested(int cents)
{
    // A negative amount is stored with its sign, "-500", which GetChargeAmount then refuses.
    m_amountRequested = std::to_string(cents);
}

void CPaymentInfo::SetAmountAuthorized(int cents)
{
    m_amountAuthorized = std::to_string(cents);
}

std::string CPaymentInfo::GetPaymentTypeName() const
{
    switch (m_paymentType) {
    case TICKET_TENDER: return "TICKET_TENDER";
    case TIP: return "TIP";
    default: return "UNKNOWN";
    }
}

void CPaymentInfo::SetPaymentTypeFromName(const std::string& name)
{
    // Any name but "TIP" selects TICKET_TENDER, "UNKNOWN" and the empty text included.
    m_paymentType = name == "TIP" ? TIP : TICKET_TENDER;
}

std::optional<int32_t> CPaymentInfo::GetChargeAmount() const
{
    // Digits only: no sign, no fraction, no blanks; at most what 64 bits hold before the range check.
    constexpr size_t kMaxDigits = 18;
    // Eighteen digits stay below the 64-bit limit, so stoll cannot go out of range; leading zeros
    // count towards them. An empty text passes both tests.
    if (m_amountRequested.size() > kMaxDigits ||
        !std::all_of(m_amountRequested.begin(), m_amountRequested.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A negative tip would lower the charge: 1000 with -200 is refused, not charged as 800.
    if (m_tipAmount < 0)
        return std::nullopt;
    // stoll throws on an empty text, hence the test; counting it as 0 allows a charge that is a
    // tip alone.
    const int64_t requested = m_amountRequested.empty() ? 0 : std::stoll(m_amountRequested);
    const int64_t sum = requested + m_tipAmount;
    // "1250" with a tip of 300 gives 1550. A sum of 0 is refused, as is one beyond 32 bits, rather
    // than being clamped to another amount.
    if (sum <= 0 || sum > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(sum);
}

int CPaymentInfo::GetAmountWithTip() const
{
    // Added in 64 bits, since two 32-bit values can exceed 32 bits, then clamped: 2,147,483,647
    // plus 1 stays 2,147,483,647.
    const int64_t sum = int64_t { CentsOf(m_amountRequested) } + m_tipAmount;
    return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

int CPaymentInfo::GetAmountAuthorized() const { return CentsOf(m_amountAuthorized); }
int CPaymentInfo::GetAmountVoided() const { return CentsOf(m_amountVoided); }
int CPaymentInfo::GetBalance() const { return CentsOf(m_balance); }
