#pragma once

#include "utilities/JsonRead.h"
#include "utilities/ValueList.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

// A record's scalar fields as a table of (JSON key, member), declared once per record and
// walked by the readers and writers below.
template <typename Record>
struct RecordField {
    using Member = std::variant<std::string Record::*, int32_t Record::*, int64_t Record::*, bool Record::*>;
    const char* key;
    Member member;
};

template <typename Record>
using RecordFields = std::span<const RecordField<Record>>;

enum class EmptyTexts { Write, Omit };

// Texts as strings, integers as integers, flags as booleans; empty texts only when asked.
template <typename Record>
void WriteRecordFields(const Record& record, RecordFields<Record> fields, Json::Value& json,
                       EmptyTexts emptyTexts = EmptyTexts::Write)
{
    for (const RecordField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    if (emptyTexts == EmptyTexts::Write || !value.empty())
                        json[field.key] = value;
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    json[field.key] = Json::Value(static_cast<Json::Int64>(value));
                } else {
                    json[field.key] = value;
                }
            },
            field.member);
    }
}

// The JSON library's conversions: every field is assigned; a member that cannot convert is a
// fault in the reader.
template <typename Record>
void ConvertRecordFields(CGuardedJsonReader& reader, Record& record, RecordFields<Record> fields)
{
    for (const RecordField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>)
                    reader.ConvertText(field.key, value);
                else if constexpr (std::is_same_v<T, int32_t>)
                    reader.ConvertInt32(field.key, value);
                else if constexpr (std::is_same_v<T, int64_t>)
                    reader.ConvertInt64(field.key, value);
                else
                    reader.ConvertBool(field.key, value);
            },
            field.member);
    }
}

// Kind-tested reads: a member of another kind leaves the field as it is.
template <typename Record>
void TakeRecordFields(CGuardedJsonReader& reader, Record& record, RecordFields<Record> fields)
{
    for (const RecordField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>)
                    reader.TakeText(field.key, value);
                else if constexpr (std::is_same_v<T, int32_t>)
                    reader.TakeInt32(field.key, value);
                else if constexpr (std::is_same_v<T, int64_t>)
                    reader.TakeInt64(field.key, value);
                else
                    reader.TakeBool(field.key, value);
            },
            field.member);
    }
}

// One item per field, named by its key, typed "STRING", "INT32", "INT64" or "BOOL", in table order.
template <typename Record>
void AddRecordFieldsToValueList(const Record& record, RecordFields<Record> fields, CValueList& list)
{
    for (const RecordField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    list.AddString(field.key, value);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    list.AddInt32(field.key, value);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    CValueListItem* item = list.AddItem();
                    item->SetName(field.key);
                    item->SetType(kValueTypeInt64);
                    item->SetInt64(value);
                } else {
                    list.AddBool(field.key, value);
                }
            },
            field.member);
    }
}

// Every field is assigned: a missing item, or one of another type, gives the default.
template <typename Record>
void ReadRecordFieldsFromValueList(const CValueList& list, Record& record, RecordFields<Record> fields)
{
    for (const RecordField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    value = list.GetString(field.key, std::string());
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    value = list.GetInt32(field.key, 0);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    const CValueListItem* item = list.FindItem(field.key);
                    value = item != nullptr && item->IsType(kValueTypeInt64) ? item->GetInt64() : 0;
                } else {
                    value = list.GetBool(field.key, false);
                }
            },
            field.member);
    }
}

template <typename Record>
void CopyRecordFields(const Record& from, Record& to, RecordFields<Record> fields)
{
    for (const RecordField<Record>& field : fields)
        std::visit([&](auto member) { to.*member = from.*member; }, field.member);
}

template <typename Element>
using RecordList = std::vector<std::unique_ptr<Element>>;

// A list is written only when it holds something, as an array of its records' objects.
template <typename Element>
void WriteRecordList(const RecordList<Element>& list, const char* key, Json::Value& json)
{
    if (list.empty())
        return;
    Json::Value array(Json::arrayValue);
    for (const auto& element : list)
        array.append(element->ToJson());
    json[key] = std::move(array);
}

// Appends a record per element of the member when it is an array; a member of another kind
// is ignored. An element that is rejected rejects the list's owner.
template <typename Element>
void ReadRecordList(CGuardedJsonReader& reader, const char* key, RecordList<Element>& list)
{
    const Json::Value* array = reader.FindArray(key);
    if (array == nullptr)
        return;
    for (Json::ArrayIndex i = 0; i < array->size(); ++i) {
        auto element = std::make_unique<Element>();
        std::string fault;
        if (!element->FromJson((*array)[i], fault)) {
            reader.AddNestedFault(std::string(key) + "[" + std::to_string(i) + "]", fault);
            return;
        }
        list.push_back(std::move(element));
    }
}

template <typename Element>
RecordList<Element> CloneRecordList(const RecordList<Element>& list)
{
    RecordList<Element> copy;
    copy.reserve(list.size());
    for (const auto& element : list)
        copy.push_back(element->Clone());
    return copy;
}

// The records stay owned by the list.
template <typename Element>
std::vector<Element*> BorrowRecordList(const RecordList<Element>& list)
{
    std::vector<Element*> pointers;
    pointers.reserve(list.size());
    for (const auto& element : list)
        pointers.push_back(element.get());
    return pointers;
}

// Takes ownership; before the element at index, or at the end when index is negative or past
// the end. A null record is ignored.
template <typename Element>
void InsertRecord(RecordList<Element>& list, std::unique_ptr<Element> element, int index)
{
    if (!element)
        return;
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        list.push_back(std::move(element));
    else
        list.insert(list.begin() + index, std::move(element));
}

// Logs a rejected record under "VOLM4Records" and returns false.
bool RejectRecord(const char* recordName, const std::string& fault);
