#pragma once

#include "data/volm4/RecordFields.h"

#include <string>
#include <utility>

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
    if (!reader.Ok()) {
        fault = reader.Fault();
        return false;
    }
    record = std::move(read);
    return true;
}

inline constexpr auto kNoCustomerMembers = [](CGuardedJsonReader&, auto&) {};
