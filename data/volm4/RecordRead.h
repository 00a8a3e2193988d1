#pragma once

#include "data/volm4/RecordFields.h"
#include "utilities/JsonRead.h"

#include <json/json.h>

#include <memory>
#include <string>

// Every record reader comes in two forms: FromJson(json) logs a rejection, FromJson(json, fault) hands the
// fault to the reader that nests the record. Either way a rejected read leaves the record as it was.

// Reads the nested record under key into a new T when the member is present, through T's fault-reporting
// FromJson; a member that is no object (null aside) or a nested record that rejects itself is a fault of
// the outer reader.
template <typename T>
void ReadNestedRecord(CGuardedJsonReader& reader, const char* key, std::unique_ptr<T>& out)
{
    out.reset();
    const Json::Value* member = reader.FindRecord(key);
    if (member == nullptr)
        return;
    auto record = std::make_unique<T>();
    std::string fault;
    if (!record->FromJson(*member, fault)) {
        reader.AddNestedFault(key, fault);
        return;
    }
    out = std::move(record);
}

// Reads a member that must be a JSON string (null is not one); a missing member is left alone unless
// it is required.
void ReadStrictText(CGuardedJsonReader& reader, const char* key, std::string& field, bool required = false);

// ReadStrictText for each text field of a table; the table holds text fields only.
template <typename Record>
void ReadStrictTexts(CGuardedJsonReader& reader, Record& record, RecordFields<Record> fields, bool required = false)
{
    for (const RecordField<Record>& field : fields) {
        if (auto* text = std::get_if<std::string Record::*>(&field.member))
            ReadStrictText(reader, field.key, record.**text, required);
    }
}

// The end of a fault-reporting FromJson: on success moves the read record into the target, else hands
// the fault out and leaves the target as it was.
template <typename T>
bool FinishRecordRead(const CGuardedJsonReader& reader, T& read, T& target, std::string& fault)
{
    if (!reader.Ok()) {
        fault = reader.Fault();
        return false;
    }
    target = std::move(read);
    return true;
}
