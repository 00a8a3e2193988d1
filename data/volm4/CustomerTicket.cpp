/*
 * Reads a ticket with its subtickets, entries, modifiers and employee from JSON and writes them
 * back under the same keys. Each record has one table pairing keys with members, and both
 * directions walk it, so plain members need no code of their own. What the tables do not hold (the
 * lists, the tip and the employee) is read in a callback handed to ReadCustomerRecord and written
 * by separate statements in ToJson, so those two places have to be changed together. A call on the
 * ticket covers the whole tree below it.
 */
#include "data/volm4/CustomerTicket.h"

#include "data/volm4/CustomerRecordRead.h"

namespace {

// Named because both keys are used in CCustomerTicket::FromJson and again in ToJson, where two
// different spellings would lose the value on its way through.
constexpr char kTipKey[] = "Tip";
constexpr char kEmployeeInfoKey[] = "EmployeeInfo";

} // namespace

// A member without a row here is neither read nor written. The table is a static member because
// the addresses of private members can be taken only from within the class.
const RecordField<CEmployeeInfo> CEmployeeInfo::kFields[] = {
    {"FirstName", &CEmployeeInfo::m_firstName},
    {"LastName", &CEmployeeInfo::m_lastName},
    {"NickName", &CEmployeeInfo::m_nickName},
    {"EmployeeId", &CEmployeeInfo::m_employeeId},
    {"ExternalPayrollId", &CEmployeeInfo::m_externalPayrollId},
};

// Price is a text, Quantity a number. A modifier sent with "Price": 1.5 keeps an empty m_price, so
// ToJson leaves the price out, while a Quantity of the wrong kind goes out as 0.
const RecordField<CCustomerEntryModifier> CCustomerEntryModifier::kFields[] = {
    {"ModifierID", &CCustomerEntryModifier::m_modifierID},
    {"Description", &CCustomerEntryModifier::m_description},
    {"Price", &CCustomerEntryModifier::m_price},
    {"Quantity", &CCustomerEntryModifier::m_quantity},
};

// Modifiers has no row: it is a list of records, which FromJson and ToJson handle beside the
// table.
const RecordField<CCustomerTicketEntry> CCustomerTicketEntry::kFields[] = {
    {"ItemID", &CCustomerTicketEntry::m_itemID},
    {"EntryClass", &CCustomerTicketEntry::m_entryClass},
    {"Description", &CCustomerTicketEntry::m_description},
    {"Price", &CCustomerTicketEntry::m_price},
    {"Quantity", &CCustomerTicketEntry::m_quantity},
};

// The four amounts are texts that pass through without being parsed, so "8.5" is not rewritten as
// "8.50".
const RecordField<CCustomerSubticket> CCustomerSubticket::kFields[] = {
    {"SubTicketID", &CCustomerSubticket::m_subTicketID},
    {"Total", &CCustomerSubticket::m_total},
    {"Tax", &CCustomerSubticket::m_tax},
    {"AmountDue", &CCustomerSubticket::m_amountDue},
    {"AmountAuthorized", &CCustomerSubticket::m_amountAuthorized},
    {"HasCCPayment", &CCustomerSubticket::m_hasCCPayment},
};

// "Tip" and "EmployeeInfo" are read apart: they are converted, not kind-tested.
const RecordField<CCustomerTicket> CCustomerTicket::kFields[] = {
    {"Stall", &CCustomerTicket::m_stall},
    {"TicketID", &CCustomerTicket::m_ticketID},
    {"SelectedSubTicketID", &CCustomerTicket::m_selectedSubTicketID},
    {"TicketState", &CCustomerTicket::m_ticketState},
    {"Total", &CCustomerTicket::m_total},
    {"Tax", &CCustomerTicket::m_tax},
    {"AmountDue", &CCustomerTicket::m_amountDue},
    {"AmountAuthorizedWholeTicket", &CCustomerTicket::m_amountAuthorizedWholeTicket},
    {"HasCCPaymentWholeTicket", &CCustomerTicket::m_hasCCPaymentWholeTicket},
    {"FoodState", &CCustomerTicket::m_foodState},
    {"EmployeeFirstName", &CCustomerTicket::m_employeeFirstName},
    {"EmployeeLastName", &CCustomerTicket::m_employeeLastName},
    {"TicketVersion", &CCustomerTicket::m_ticketVersion},
    {"IsOrderAhead", &CCustomerTicket::m_isOrderAhead},
    {"OrderID", &CCustomerTicket::m_orderID},
    {"CustomerID", &CCustomerTicket::m_customerID},
};

// CEmployeeInfo

bool CEmployeeInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    // The right side runs only after a failed read and then supplies the return value, so a
    // successful read logs nothing.
    return FromJson(json, fault) || RejectRecord("CEmployeeInfo", fault);
}

bool CEmployeeInfo::FromJson(const Json::Value& json, std::string& fault)
{
    // The table covers the whole record, so kNoCustomerMembers stands where the records with lists
    // pass a callback.
    return ReadCustomerRecord<CEmployeeInfo>(*this, kFields, json, fault, kNoCustomerMembers);
}

Json::Value CEmployeeInfo::ToJson() const
{
    // Started as an object so that an employee whose texts are all empty gives {} and not null.
    Json::Value json(Json::objectValue);
    WriteRecordFields<CEmployeeInfo>(*this, kFields, json, EmptyTexts::Omit);
    return json;
}

// CCustomerEntryModifier

bool CCustomerEntryModifier::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CCustomerEntryModifier", fault);
}

bool CCustomerEntryModifier::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadCustomerRecord<CCustomerEntryModifier>(*this, kFields, json, fault, kNoCustomerMembers);
}

Json::Value CCustomerEntryModifier::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CCustomerEntryModifier>(*this, kFields, json, EmptyTexts::Omit);
    return json;
}

// CCustomerTicketEntry

bool CCustomerTicketEntry::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CCustomerTicketEntry", fault);
}

bool CCustomerTicketEntry::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadCustomerRecord<CCustomerTicketEntry>(*this, kFields, json, fault,
                                                    [](CGuardedJsonReader& reader, CCustomerTicketEntry& entry) {
                                                        // Fills the entry it is handed and captures nothing,
                                                        // so it cannot touch the object FromJson was called
                                                        // on, which must stay as it was if a modifier is
                                                        // rejected.
                                                        ReadRecordList(reader, "Modifiers", entry.m_modifiers);
                                                    });
}

Json::Value CCustomerTicketEntry::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CCustomerTicketEntry>(*this, kFields, json, EmptyTexts::Omit);
    WriteRecordList(m_modifiers, "Modifiers", json);
    return json;
}

// CCustomerSubticket

bool CCustomerSubticket::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CCustomerSubticket", fault);
}

bool CCustomerSubticket::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadCustomerRecord<CCustomerSubticket>(*this, kFields, json, fault,
                                                  [](CGuardedJsonReader& reader, CCustomerSubticket& subticket) {
                                                      // One entry that cannot be converted rejects the
                                                      // whole subticket rather than shortening its list.
                                                      ReadRecordList(reader, "Entries", subticket.m_entries);
                                                  });
}

Json::Value CCustomerSubticket::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CCustomerSubticket>(*this, kFields, json, EmptyTexts::Omit);
    WriteRecordList(m_entries, "Entries", json);
    return json;
}

// CCustomerTicket

bool CCustomerTicket::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CCustomerTicket", fault);
}

bool CCustomerTicket::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadCustomerRecord<CCustomerTicket>(
        *this, kFields, json, fault, [](CGuardedJsonReader& reader, CCustomerTicket& ticket) {
            // Conversion is asked only of a tip that is there, so a ticket without one keeps 0.
            // Unlike a "Stall" of the wrong kind, which just leaves -1, a tip that cannot be
            // converted rejects the ticket.
            if (reader.Has(kTipKey))
                reader.ConvertInt32(kTipKey, ticket.m_tip);
            ReadRecordList(reader, "Subtickets", ticket.m_subtickets);
            // Present, even as null, always gives the ticket an employee record.
            ReadNestedRecord(reader, kEmployeeInfoKey, ticket.m_employeeInfo);
        });
}

Json::Value CCustomerTicket::ToJson() const
{
    Json::Value json(Json::objectValue);
    // Numbers are written even at their defaults: a ticket read without "Stall" goes out with
    // "Stall": -1.
    WriteRecordFields<CCustomerTicket>(*this, kFields, json, EmptyTexts::Omit);
    // The tip has no row in kFields, so it is written here, zero included: a ticket read without a
    // tip goes out with "Tip": 0.
    json[kTipKey] = m_tip;
    WriteRecordList(m_subtickets, "Subtickets", json);
    // An absent "EmployeeInfo" stays absent. A null one made an empty record on reading, so it
    // goes out as {}.
    if (m_employeeInfo)
        json[kEmployeeInfoKey] = m_employeeInfo->ToJson();
    return json;
}
