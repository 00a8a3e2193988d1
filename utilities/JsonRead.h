#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// Outside JSON (store bodies, payment frames, files) is read only through here. Nothing on
// this path throws: a member of a kind the JSON library cannot convert is recorded as a
// fault, and the record that holds it logs the fault and rejects itself.

// Parses a JSON text. False, with a reason in *error when given, for a text that is not JSON
// or nests too deep; out is then null.
bool ParseJsonText(const std::string& text, Json::Value& out, std::string* error = nullptr);

// The JSON library's own conversions, guarded: false (out untouched) where the library would
// throw. Text: null "", a number its decimal text (a real with up to 17 significant digits),
// a boolean "true"/"false". Integers: null 0, a boolean 0/1, a real in range truncated toward
// zero. Boolean: null false, a number true when not zero. Arrays and objects never convert.
bool ConvertJsonToText(const Json::Value& value, std::string& out);
bool ConvertJsonToInt32(const Json::Value& value, int32_t& out);
bool ConvertJsonToUInt32(const Json::Value& value, uint32_t& out);
bool ConvertJsonToInt64(const Json::Value& value, int64_t& out);
bool ConvertJsonToUInt64(const Json::Value& value, uint64_t& out);
bool ConvertJsonToBool(const Json::Value& value, bool& out);
bool ConvertJsonToDouble(const Json::Value& value, double& out);

// "null", "integer", "unsigned integer", "real", "string", "boolean", "array", "object".
const char* JsonKindName(const Json::Value& value);

// Reads the members of one record's JSON object. A null value reads as an empty object (every
// member missing); any other value that is not an object is a fault at once.
//
// Two ways to read a member:
//   Convert*: the library's conversions above; a missing member reads as null, so the field
//             gets its default. A member that cannot convert is a fault; the field is left.
//   Take*:    only a member of exactly the expected kind is stored (an integer that fits for
//             Int32/Int64, a whole real counts as an integer); anything else leaves the field
//             unchanged and is no fault.
// The first fault is kept; once there is one, Ok() is false and the record must be dropped.
class CGuardedJsonReader {
public:
    explicit CGuardedJsonReader(const Json::Value& value);

    bool Ok() const { return m_fault.empty(); }
    // E.g. "member \"Stall\": string where int32 expected"; empty while Ok().
    const std::string& Fault() const { return m_fault; }

    bool Has(const char* key) const;
    // The member, or nullptr when it is missing (or the value is no object).
    const Json::Value* Find(const char* key) const;

    bool ConvertText(const char* key, std::string& field);
    bool ConvertInt32(const char* key, int32_t& field);
    bool ConvertUInt32(const char* key, uint32_t& field);
    bool ConvertInt64(const char* key, int64_t& field);
    bool ConvertUInt64(const char* key, uint64_t& field);
    bool ConvertBool(const char* key, bool& field);
    bool ConvertDouble(const char* key, double& field);

    // Each returns true when it stored the member.
    bool TakeText(const char* key, std::string& field);
    bool TakeInt32(const char* key, int32_t& field);
    bool TakeInt64(const char* key, int64_t& field);
    bool TakeUInt64(const char* key, uint64_t& field);
    bool TakeBool(const char* key, bool& field);

    // A nested record: the member when it is an object or null; nullptr when it is missing,
    // or (a fault) when it is of any other kind.
    const Json::Value* FindRecord(const char* key);
    // A list: the member when it is an array, else nullptr (no fault: a list member of
    // another kind is ignored).
    const Json::Value* FindArray(const char* key) const;

    // Records a fault found by a nested reader, prefixed with where it was found
    // ("SubTicketList[2]: member \"Quantity\": ...").
    void AddNestedFault(const std::string& where, const std::string& fault);
    void AddFault(const std::string& fault);

private:
    template <typename T>
    bool ConvertMember(const char* key, T& field, bool (*convert)(const Json::Value&, T&), const char* wanted);
    bool ConvertFault(const char* key, const Json::Value& member, const char* wanted);

    const Json::Value& m_value;
    std::string m_fault;
};
