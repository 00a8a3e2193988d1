/*
 * Converts the ticket records to and from JSON and makes deep copies of them. Each type has a
 * table for its scalars, while its child lists are handled by explicit calls beside it. A new list
 * must therefore be added to FromJson, ToJson and Clone by hand, but a new scalar needs only its
 * member and table entry. Every read goes through ReadTicketRecord, which depends on Clone, so a
 * member that Clone misses is also missing from the copy being read into.
 */
#include "data/volm4/VOLM4_Ticket.h"

#include "data/volm4/MoneyText.h"
#include "data/volm4/RecordRead.h"

// Keys are the store's, mixed spellings included ("SelectedSubticketID" beside "SubTicketList").

const RecordField<CVOLM4_SuggestItem> CVOLM4_SuggestItem::kFields[] = {
    {"Id", &CVOLM4_SuggestItem::m_id},
    {"Text", &CVOLM4_SuggestItem::m_text},
    {"Image", &CVOLM4_SuggestItem::m_image},
    {"Breakfast", &CVOLM4_SuggestItem::m_breakfast},
    {"Lunch", &CVOLM4_SuggestItem::m_lunch},
    {"Afternoon", &CVOLM4_SuggestItem::m_afternoon},
    {"Dinner", &CVOLM4_SuggestItem::m_dinner},
    {"Evening", &CVOLM4_SuggestItem::m_evening},
};

// Used for JSON only; Clone copies this record with its copy constructor and does not need the
// table.
const RecordField<CVOLM4_EntryModifier> CVOLM4_EntryModifier::kFields[] = {
    {"Id", &CVOLM4_EntryModifier::m_id},
    {"MktgDescription", &CVOLM4_EntryModifier::m_mktgDescription},
    {"SpanishDescription", &CVOLM4_EntryModifier::m_spanishDescription},
    {"Price", &CVOLM4_EntryModifier::m_price},
    {"Category", &CVOLM4_EntryModifier::m_category},
    {"Quantity", &CVOLM4_EntryModifier::m_quantity},
};

// Clone uses this table too, through CopyRecordFields, so a scalar left out of it is lost in
// copies as well as in JSON.
const RecordField<CVOLM4_TicketEntry> CVOLM4_TicketEntry::kFields[] = {
    {"Id", &CVOLM4_TicketEntry::m_id},
    {"MktgDescription", &CVOLM4_TicketEntry::m_mktgDescription},
    {"SpanishDescription", &CVOLM4_TicketEntry::m_spanishDescription},
    {"ImagePath", &CVOLM4_TicketEntry::m_imagePath},
    {"Price", &CVOLM4_TicketEntry::m_price},
    {"Category", &CVOLM4_TicketEntry::m_category},
    {"Quantity", &CVOLM4_TicketEntry::m_quantity},
};

const RecordField<CVOLM4_Subticket> CVOLM4_Subticket::kFields[] = {
    {"Id", &CVOLM4_Subticket::m_id},
    {"Total", &CVOLM4_Subticket::m_total},
    {"Tax", &CVOLM4_Subticket::m_tax},
    {"AmountDue", &CVOLM4_Subticket::m_amountDue},
    {"HasCCPayment", &CVOLM4_Subticket::m_hasCCPayment},
    {"AmountAuth", &CVOLM4_Subticket::m_amountAuth},
};

// The subtickets are not listed here because they are a list; FromJson, ToJson and Clone each
// handle "SubTicketList" or its member separately.
const RecordField<CVOLM4_Ticket> CVOLM4_Ticket::kFields[] = {
    {"Id", &CVOLM4_Ticket::m_id},
    {"Stall", &CVOLM4_Ticket::m_stall},
    {"Total", &CVOLM4_Ticket::m_total},
    {"Tax", &CVOLM4_Ticket::m_tax},
    {"State", &CVOLM4_Ticket::m_state},
    {"AmountDue", &CVOLM4_Ticket::m_amountDue},
    {"SelectedSubticketID", &CVOLM4_Ticket::m_selectedSubticketID},
    {"HasSubTicketZeroCCPayment", &CVOLM4_Ticket::m_hasSubTicketZeroCCPayment},
    {"IsFoodReady", &CVOLM4_Ticket::m_isFoodReady},
    {"AmountAuthSubTicketZero", &CVOLM4_Ticket::m_amountAuthSubTicketZero},
    {"CapUserId", &CVOLM4_Ticket::m_capUserId},
    {"EmployeeFirstName", &CVOLM4_Ticket::m_employeeFirstName},
    {"EmployeeLastName", &CVOLM4_Ticket::m_employeeLastName},
};

namespace {

// Reads into a clone and keeps it only when the whole tree read cleanly, so a rejected
// message leaves the record as it was. Lists are appended to, as on the record itself.
template <typename Record, typename ReadLists>
bool ReadTicketRecord(Record& record, RecordFields<Record> fields, const Json::Value& json, std::string& fault,
                      ReadLists readLists)
{
    // Copies the whole subtree below the record, so the lists already held are present before new
    // elements are appended.
    std::unique_ptr<Record> read = record.Clone();
    CGuardedJsonReader reader(json);
    // A value that is unusable as a whole has already set a fault, so no member is looked up in
    // it.
    if (reader.Ok()) {
        ConvertRecordFields(reader, *read, fields);
        // Runs even when a scalar failed above; the outcome is settled once, in FinishRecordRead.
        readLists(reader, *read);
    }
    // When the clone is kept, its children replace the old ones. Child pointers taken from the
    // getters before a read must not be used after it.
    return FinishRecordRead(reader, *read, record, fault);
}

// For the record types without child lists. The second parameter is generic so that the same
// lambda serves both of them.
constexpr auto kNoLists = [](CGuardedJsonReader&, auto&) {};

} // namespace

// CVOLM4_SuggestItem

bool CVOLM4_SuggestItem::FromJson(const Json::Value& json)
{
    std::string fault;
    // RejectRecord runs only when the read returned false, and its result is then the result of
    // this call.
    return FromJson(json, fault) || RejectRecord("CVOLM4_SuggestItem", fault);
}

bool CVOLM4_SuggestItem::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadTicketRecord<CVOLM4_SuggestItem>(*this, kFields, json, fault, kNoLists);
}

Json::Value CVOLM4_SuggestItem::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_SuggestItem>(*this, kFields, json);
    return json;
}

std::unique_ptr<CVOLM4_SuggestItem> CVOLM4_SuggestItem::Clone() const
{
    // A member-wise copy is enough, as the record holds only texts and flags and owns no children.
    return std::make_unique<CVOLM4_SuggestItem>(*this);
}

// Sets all five flags at once, so a daypart passed as false is switched off. The arguments are all
// bool, and the compiler will not notice two of them swapped.
void CVOLM4_SuggestItem::SetDayparts(bool breakfast, bool lunch, bool afternoon, bool dinner, bool evening)
{
    m_breakfast = breakfast;
    m_lunch = lunch;
    m_afternoon = afternoon;
    m_dinner = dinner;
    m_evening = evening;
}

// CVOLM4_EntryModifier

bool CVOLM4_EntryModifier::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_EntryModifier", fault);
}

bool CVOLM4_EntryModifier::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadTicketRecord<CVOLM4_EntryModifier>(*this, kFields, json, fault, kNoLists);
}

Json::Value CVOLM4_EntryModifier::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_EntryModifier>(*this, kFields, json);
    return json;
}

std::unique_ptr<CVOLM4_EntryModifier> CVOLM4_EntryModifier::Clone() const
{
    // Enough while the members are texts and a number; an owned list would need CloneRecordList,
    // as in CVOLM4_TicketEntry::Clone.
    return std::make_unique<CVOLM4_EntryModifier>(*this);
}

// CVOLM4_TicketEntry

bool CVOLM4_TicketEntry::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_TicketEntry", fault);
}

bool CVOLM4_TicketEntry::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadTicketRecord<CVOLM4_TicketEntry>(*this, kFields, json, fault,
                                                [](CGuardedJsonReader& reader, CVOLM4_TicketEntry& entry) {
                                                    // These keys must match the ones ToJson writes, or a
                                                    // written entry would lose its lists when read back.
                                                    ReadRecordList(reader, "ModifierList", entry.m_modifiers);
                                                    ReadRecordList(reader, "SuggestList", entry.m_suggestions);
                                                });
}

Json::Value CVOLM4_TicketEntry::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_TicketEntry>(*this, kFields, json);
    WriteRecordList(m_modifiers, "ModifierList", json);
    WriteRecordList(m_suggestions, "SuggestList", json);
    return json;
}

std::unique_ptr<CVOLM4_TicketEntry> CVOLM4_TicketEntry::Clone() const
{
    // The lists own their elements, so the copy starts empty and gets clones of them. Changing a
    // modifier in the copy does not touch the original.
    auto copy = std::make_unique<CVOLM4_TicketEntry>();
    copy->m_modifiers = CloneRecordList(m_modifiers);
    copy->m_suggestions = CloneRecordList(m_suggestions);
    CopyRecordFields<CVOLM4_TicketEntry>(*this, *copy, kFields);
    return copy;
}

void CVOLM4_TicketEntry::InsertSuggestItem(std::unique_ptr<CVOLM4_SuggestItem> suggestion, int index)
{
    // Takes over the suggestion. With A and B in the list, index 1 gives A, new, B, while -1 or 2
    // gives A, B, new.
    InsertRecord(m_suggestions, std::move(suggestion), index);
}

// CVOLM4_Subticket

bool CVOLM4_Subticket::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_Subticket", fault);
}

bool CVOLM4_Subticket::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadTicketRecord<CVOLM4_Subticket>(*this, kFields, json, fault,
                                              [](CGuardedJsonReader& reader, CVOLM4_Subticket& subticket) {
                                                  // Entries read their own modifiers and suggestions,
                                                  // so a fault deep in the tree rejects the whole
                                                  // subticket.
                                                  ReadRecordList(reader, "EntryList", subticket.m_entries);
                                              });
}

Json::Value CVOLM4_Subticket::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_Subticket>(*this, kFields, json);
    WriteRecordList(m_entries, "EntryList", json);
    return json;
}

std::unique_ptr<CVOLM4_Subticket> CVOLM4_Subticket::Clone() const
{
    // Cloning goes down the tree: the entries copied here bring their own modifiers and
    // suggestions with them.
    auto copy = std::make_unique<CVOLM4_Subticket>();
    copy->m_entries = CloneRecordList(m_entries);
    CopyRecordFields<CVOLM4_Subticket>(*this, *copy, kFields);
    return copy;
}

// Worked out from the two texts at each call and stored nowhere, so it follows a later read and
// does not appear in the JSON.
std::string CVOLM4_Subticket::GetSubtotal() const { return SubtractMoneyTexts(m_total, m_tax); }

// CVOLM4_Ticket

bool CVOLM4_Ticket::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_Ticket", fault);
}

bool CVOLM4_Ticket::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadTicketRecord<CVOLM4_Ticket>(*this, kFields, json, fault,
                                           [](CGuardedJsonReader& reader, CVOLM4_Ticket& ticket) {
                                               // Scalars are replaced but subtickets are added: a
                                               // ticket holding two that reads a message with three
                                               // ends up with five. Read into a new ticket to get
                                               // just what the message holds.
                                               ReadRecordList(reader, "SubTicketList", ticket.m_subtickets);
                                           });
}

Json::Value CVOLM4_Ticket::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_Ticket>(*this, kFields, json);
    WriteRecordList(m_subtickets, "SubTicketList", json);
    return json;
}

std::unique_ptr<CVOLM4_Ticket> CVOLM4_Ticket::Clone() const
{
    // The copy has subtickets of its own, so pointers from GetSubticket on the original do not
    // lead into it.
    auto copy = std::make_unique<CVOLM4_Ticket>();
    copy->m_subtickets = CloneRecordList(m_subtickets);
    CopyRecordFields<CVOLM4_Ticket>(*this, *copy, kFields);
    return copy;
}

// Uses the ticket's own total and tax; the subtickets are not added up.
std::string CVOLM4_Ticket::GetSubtotal() const { return SubtractMoneyTexts(m_total, m_tax); }

void CVOLM4_Ticket::InsertSubticket(std::unique_ptr<CVOLM4_Subticket> subticket, int index)
{
    // Ownership passes to the ticket. With one subticket present, index 0 puts the new one first,
    // and 1 or -1 puts it last.
    InsertRecord(m_subtickets, std::move(subticket), index);
}
