#pragma once

#include "data/volm4/RecordRead.h"

#include <string>

// Shared reading of the customer records: start from a new record (the reset), take the
// kind-tested fields and the record's own members, and keep the result only when nothing in
// it was malformed.
template <typename Record, typename ReadMembers>
bool ReadCustomerRecord(Record& record, RecordFields<Record> fields, const Json::Value& json, std::string& fault,
                        ReadMembers readMembers)
{
    Record read;
    CGuardedJsonReader reader(json);
    TakeRecordFields(reader, read, fields);
    readMembers(reader, read);
    return FinishRecordRead(reader, read, record, fault);
}

inline constexpr auto kNoCustomerMembers = [](CGuardedJsonReader&, auto&) {};
