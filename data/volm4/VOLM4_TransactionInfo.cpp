/*
 * Converts a transaction, a payment and a void to and from value lists and JSON. Tables pair each
 * key with a member, and shared helpers walk them, so one row serves both directions and both
 * forms. The payment and the void extend the transaction: in a value list its entries come first
 * in the same flat list, while in JSON it sits in a nested object. JSON reads fill a fresh local
 * record and hand it to FinishRecordRead along with the target, whereas value-list reads write
 * straight into the object.
 */
#include "data/volm4/VOLM4_TransactionInfo.h"

#include "data/volm4/RecordRead.h"
#include "utilities/ValueList.h"

namespace {

constexpr char kTransactionKey[] = "Transaction";
// Has no table row, so WriteTransactionJson and ReadTransactionJson each handle it by hand and
// must be changed together.
constexpr char kTipAmountKey[] = "TIPAMOUNT";
// Payment and void lists get this id too, because their ToValueList starts with the transaction's.
constexpr int kTransactionValueListId = 2;

} // namespace

// The tip is on the wire but not in the value-list form, so it is kept out of this table.
const RecordField<CVOLM4_TransactionInfo> CVOLM4_TransactionInfo::kValueListFields[] = {
    {"LANE", &CVOLM4_TransactionInfo::m_lane},
    {"TICKET", &CVOLM4_TransactionInfo::m_ticket},
    {"SUBTICKET", &CVOLM4_TransactionInfo::m_subticket},
    {"EPSNUMBER", &CVOLM4_TransactionInfo::m_epsNumber},
};

// In value-list order; JSON members come out sorted by key whatever the order here.
const RecordField<CVOLM4_PaymentInfo> CVOLM4_PaymentInfo::kFields[] = {
    {"RESOLUTION", &CVOLM4_PaymentInfo::m_resolution},
    {"PAYMENTTYPE", &CVOLM4_PaymentInfo::m_paymentType},
    {"ORIGINALAMOUNTDUE", &CVOLM4_PaymentInfo::m_originalAmountDue},
    {"AMOUNTPAID", &CVOLM4_PaymentInfo::m_amountPaid},
    {"AMOUNTREMAINING", &CVOLM4_PaymentInfo::m_amountRemaining},
    {"CARDTYPE", &CVOLM4_PaymentInfo::m_cardType},
    {"AUTHNUMBER", &CVOLM4_PaymentInfo::m_authNumber},
    {"CUSTOMERRECEIPT", &CVOLM4_PaymentInfo::m_customerReceipt},
    {"STORERECEIPT", &CVOLM4_PaymentInfo::m_storeReceipt},
    {"CARDNUMBER", &CVOLM4_PaymentInfo::m_cardNumber},
    {"CARDHOLDER", &CVOLM4_PaymentInfo::m_cardHolder},
    {"CARDBALANCE", &CVOLM4_PaymentInfo::m_cardBalance},
    {"MOBILECODE", &CVOLM4_PaymentInfo::m_mobileCode},
};

// Row order is the order in which entries follow the transaction's in a value list, so moving a
// row changes that form but not the JSON.
const RecordField<CVOLM4_VoidInfo> CVOLM4_VoidInfo::kFields[] = {
    {"RESOLVED", &CVOLM4_VoidInfo::m_resolved},
    {"VOIDTYPE", &CVOLM4_VoidInfo::m_voidType},
    {"PROBLEM", &CVOLM4_VoidInfo::m_problem},
    {"CUSTOMERRECEIPT", &CVOLM4_VoidInfo::m_customerReceipt},
    {"STORERECEIPT", &CVOLM4_VoidInfo::m_storeReceipt},
    {"VOIDAMOUNT", &CVOLM4_VoidInfo::m_voidAmount},
    {"VOIDAMOUNTAUTHORIZED", &CVOLM4_VoidInfo::m_voidAmountAuthorized},
};

// CVOLM4_TransactionInfo

void CVOLM4_TransactionInfo::ToValueList(CValueList& list) const
{
    list.SetId(kTransactionValueListId);
    AddRecordFieldsToValueList<CVOLM4_TransactionInfo>(*this, kValueListFields, list);
}

void CVOLM4_TransactionInfo::FromValueList(const CValueList& list)
{
    ReadRecordFieldsFromValueList<CVOLM4_TransactionInfo>(list, *this, kValueListFields);
}

Json::Value CVOLM4_TransactionInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteTransactionJson(json);
    return json;
}

bool CVOLM4_TransactionInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    // The two-argument overload is virtual, so a payment or void reached through this base method
    // is read by its own override and logged under its own RecordName. RejectRecord runs only when
    // that read fails, and its result then becomes the return value.
    return FromJson(json, fault) || RejectRecord(RecordName(), fault);
}

bool CVOLM4_TransactionInfo::FromJson(const Json::Value& json, std::string& fault)
{
    // Reading into a local keeps a half-converted record out of *this when a later member faults.
    CVOLM4_TransactionInfo read;
    CGuardedJsonReader reader(json);
    read.ReadTransactionJson(reader);
    return FinishRecordRead(reader, read, *this, fault);
}

void CVOLM4_TransactionInfo::CopyFrom(const CVOLM4_TransactionInfo& other)
{
    // Called on a payment or void through this class, the assignment copies only the transaction's
    // five fields and leaves the derived ones alone.
    if (this != &other)
        CVOLM4_TransactionInfo::operator=(other);
}

void CVOLM4_TransactionInfo::WriteTransactionJson(Json::Value& json) const
{
    WriteRecordFields<CVOLM4_TransactionInfo>(*this, kValueListFields, json);
    json[kTipAmountKey] = m_tipAmount;
}

void CVOLM4_TransactionInfo::ReadTransactionJson(CGuardedJsonReader& reader)
{
    ConvertRecordFields<CVOLM4_TransactionInfo>(reader, *this, kValueListFields);
    reader.ConvertInt32(kTipAmountKey, m_tipAmount);
}

void CVOLM4_TransactionInfo::ReadNestedTransaction(CGuardedJsonReader& reader)
{
    // A null value that stands in for an absent "Transaction", so the same conversions run and set
    // every field to its default instead of skipping them.
    static const Json::Value missing;
    const Json::Value* transaction = reader.FindRecord(kTransactionKey);
    // A reader that already holds a fault will fail the whole read, so there is no point in
    // converting the nested part.
    if (!reader.Ok())
        return;
    CGuardedJsonReader nested(transaction != nullptr ? *transaction : missing);
    ReadTransactionJson(nested);
    // The nested reader keeps its own fault. Unless it is passed up under the "Transaction" key,
    // the outer reader would still look fine and a payment with a bad transaction could be
    // accepted.
    if (!nested.Ok())
        reader.AddNestedFault(kTransactionKey, nested.Fault());
}

// CVOLM4_PaymentInfo

void CVOLM4_PaymentInfo::ToValueList(CValueList& list) const
{
    // Must come first: it sets the id and appends the four transaction entries. The thirteen
    // payment entries follow, giving 17 in all.
    CVOLM4_TransactionInfo::ToValueList(list);
    AddRecordFieldsToValueList<CVOLM4_PaymentInfo>(*this, kFields, list);
}

void CVOLM4_PaymentInfo::FromValueList(const CValueList& list)
{
    CVOLM4_TransactionInfo::FromValueList(list);
    ReadRecordFieldsFromValueList<CVOLM4_PaymentInfo>(list, *this, kFields);
}

Json::Value CVOLM4_PaymentInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    // The class name in the call switches off virtual dispatch; a plain ToJson() here would call
    // this override again without end. The tip travels inside this nested object.
    json[kTransactionKey] = CVOLM4_TransactionInfo::ToJson();
    WriteRecordFields<CVOLM4_PaymentInfo>(*this, kFields, json);
    return json;
}

bool CVOLM4_PaymentInfo::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_PaymentInfo read;
    CGuardedJsonReader reader(json);
    read.ReadNestedTransaction(reader);
    // Runs even if the nested transaction has faulted; the outcome is decided once, in
    // FinishRecordRead.
    ConvertRecordFields<CVOLM4_PaymentInfo>(reader, read, kFields);
    return FinishRecordRead(reader, read, *this, fault);
}

void CVOLM4_PaymentInfo::CopyFrom(const CVOLM4_PaymentInfo& other)
{
    if (this != &other)
        *this = other;
}

std::unique_ptr<CVOLM4_PaymentInfo> CVOLM4_PaymentInfo::Clone() const
{
    auto copy = std::make_unique<CVOLM4_PaymentInfo>();
    // This CopyFrom hides the base one and assigns the whole payment, including the transaction
    // part and the tip.
    copy->CopyFrom(*this);
    return copy;
}

// CVOLM4_VoidInfo

void CVOLM4_VoidInfo::ToValueList(CValueList& list) const
{
    CVOLM4_TransactionInfo::ToValueList(list);
    // Seven void entries follow the four from the transaction, giving 11.
    AddRecordFieldsToValueList<CVOLM4_VoidInfo>(*this, kFields, list);
}

void CVOLM4_VoidInfo::FromValueList(const CValueList& list)
{
    CVOLM4_TransactionInfo::FromValueList(list);
    ReadRecordFieldsFromValueList<CVOLM4_VoidInfo>(list, *this, kFields);
}

Json::Value CVOLM4_VoidInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    json[kTransactionKey] = CVOLM4_TransactionInfo::ToJson();
    WriteRecordFields<CVOLM4_VoidInfo>(*this, kFields, json);
    return json;
}

bool CVOLM4_VoidInfo::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_VoidInfo read;
    CGuardedJsonReader reader(json);
    read.ReadNestedTransaction(reader);
    ConvertRecordFields<CVOLM4_VoidInfo>(reader, read, kFields);
    return FinishRecordRead(reader, read, *this, fault);
}

void CVOLM4_VoidInfo::CopyFrom(const CVOLM4_VoidInfo& other)
{
    if (this != &other)
        *this = other;
}

// Not virtual and not declared in the base, so the caller must hold the record as a void to clone
// it. The caller owns the copy, which shares no state with this one.
std::unique_ptr<CVOLM4_VoidInfo> CVOLM4_VoidInfo::Clone() const
{
    auto copy = std::make_unique<CVOLM4_VoidInfo>();
    copy->CopyFrom(*this);
    return copy;
}
