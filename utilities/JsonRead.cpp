/*
 * Parses JSON text and reads scalars and record members out of it, without letting the library's
 * conversion errors escape as exceptions. The conversions look at the value's kind first and call
 * a library accessor only for kinds it can handle; integers also pass a range test for the target
 * type. CGuardedJsonReader looks members up through Find, hands them to these functions and turns
 * a refused conversion into a fault text. The faults of one reader meet in m_fault, so a caller
 * reads its members and then tests Ok() before using the record.
 */
#include "utilities/JsonRead.h"

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// A real in T's range as the library tests it; the second bound keeps out 2^63 and 2^64,
// which the library's own test lets through for 64-bit types and which no 64-bit integer holds.
template <typename T>
bool RealInRange(double real)
{
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    // For int64_t, high rounds up to 2^63, and adding 1.0 at that size changes nothing, so the
    // last test refuses 2^63 itself. For int32_t, high is exactly 2147483647 and the last test
    // adds nothing to the one before. NaN fails the comparisons, so the later cast never sees it.
    return real >= low && real <= high && real < high + 1.0;
}

// The value must be of kind intValue or uintValue. A negative is ruled out before the cast to
// unsigned, because -1 would otherwise turn into 2^64 - 1 and be compared as a huge number.
template <typename T>
bool IntegerInRange(const Json::Value& value)
{
    if (value.type() == Json::intValue) {
        const Json::Int64 v = value.asInt64();
        if constexpr (std::numeric_limits<T>::is_signed)
            return v >= static_cast<Json::Int64>(std::numeric_limits<T>::min())
                && v <= static_cast<Json::Int64>(std::numeric_limits<T>::max());
        else
            return v >= 0 && static_cast<Json::UInt64>(v) <= std::numeric_limits<T>::max();
    }
    return value.asUInt64() <= static_cast<Json::UInt64>(std::numeric_limits<T>::max());
}

// The library's integer conversion: null 0, boolean 0/1, a real in range truncated.
template <typename T>
bool ConvertInteger(const Json::Value& value, T& out)
{
    switch (value.type()) {
    case Json::nullValue:
        out = 0;
        return true;
    case Json::booleanValue:
        out = value.asBool() ? 1 : 0;
        return true;
    case Json::intValue:
    case Json::uintValue:
        // The test must come before the cast, which would cut bits off silently: 5000000000 would
        // reach an int32_t as 705032704.
        if (!IntegerInRange<T>(value))
            return false;
        out = value.type() == Json::intValue ? static_cast<T>(value.asInt64()) : static_cast<T>(value.asUInt64());
        return true;
    case Json::realValue: {
        const double real = value.asDouble();
        // The range is tested before truncation, so 2147483647.5 is refused for int32_t and -0.5
        // for uint32_t, although their whole parts would fit. Inside the range 2.9 gives 2 and
        // -2.9 gives -2.
        if (!RealInRange<T>(real))
            return false;
        out = static_cast<T>(real);
        return true;
    }
    default:
        return false;
    }
}

// Kind test of the Take reads: an integer of the text, or a whole real, that fits T.
template <typename T>
bool IsFittingInteger(const Json::Value& value)
{
    switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
        return IntegerInRange<T>(value);
    case Json::realValue: {
        const double real = value.asDouble();
        // Truncation leaves only whole numbers unchanged: 3.0 passes, 3.5 does not.
        return RealInRange<T>(real) && std::trunc(real) == real;
    }
    default:
        return false;
    }
}

// The stricter kind test stops null and booleans, which ConvertInteger would store as 0 or 1.
// Whatever passes it also converts, so field is written exactly when the result is true.
template <typename T>
bool TakeInteger(const Json::Value* member, T& field)
{
    if (member == nullptr || !IsFittingInteger<T>(*member))
        return false;
    return ConvertInteger(*member, field);
}

} // namespace

bool ParseJsonText(const std::string& text, Json::Value& out, std::string* error)
{
    out = Json::Value();
    Json::CharReaderBuilder builder;
    // The default depth limit keeps a hostile, deeply nested text from exhausting the stack.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception& e) {
        // The reader throws when the depth limit is passed.
        errors = e.what();
        parsed = false;
    }
    if (!parsed) {
        // A parse that fails midway can leave the part already read in out; it is dropped so that
        // no caller works on half a text.
        out = Json::Value();
        if (error != nullptr)
            *error = errors.empty() ? std::string("not a JSON text") : errors;
        return false;
    }
    return true;
}

bool ConvertJsonToText(const Json::Value& value, std::string& out)
{
    switch (value.type()) {
    case Json::nullValue:
        out.clear();
        return true;
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        out = value.asString();
        return true;
    default:
        return false;
    }
}

bool ConvertJsonToInt32(const Json::Value& value, int32_t& out) { return ConvertInteger(value, out); }
bool ConvertJsonToUInt32(const Json::Value& value, uint32_t& out) { return ConvertInteger(value, out); }
bool ConvertJsonToInt64(const Json::Value& value, int64_t& out) { return ConvertInteger(value, out); }
bool ConvertJsonToUInt64(const Json::Value& value, uint64_t& out) { return ConvertInteger(value, out); }

bool ConvertJsonToBool(const Json::Value& value, bool& out)
{
    switch (value.type()) {
    case Json::nullValue:
        out = false;
        return true;
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        out = value.asBool();
        return true;
    default:
        return false;
    }
}

bool ConvertJsonToDouble(const Json::Value& value, double& out)
{
    switch (value.type()) {
    case Json::nullValue:
        out = 0.0;
        return true;
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        out = value.asDouble();
        return true;
    default:
        return false;
    }
}

const char* JsonKindName(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue: return "null";
    case Json::intValue: return "integer";
    case Json::uintValue: return "unsigned integer";
    case Json::realValue: return "real";
    case Json::stringValue: return "string";
    case Json::booleanValue: return "boolean";
    case Json::arrayValue: return "array";
    case Json::objectValue: return "object";
    }
    return "unknown";
}

// The reader keeps a reference, not a copy, so value must outlive it. For an array or a scalar the
// fault is set here, before any member is read, and therefore stays the one reported; later
// lookups find nothing.
CGuardedJsonReader::CGuardedJsonReader(const Json::Value& value)
    : m_value(value)
{
    if (!value.isNull() && !value.isObject())
        AddFault(std::string("record is a JSON ") + JsonKindName(value) + ", not an object");
}

bool CGuardedJsonReader::Has(const char* key) const { return Find(key) != nullptr; }

const Json::Value* CGuardedJsonReader::Find(const char* key) const
{
    // The library's find accepts only an object or null and throws for other kinds, so those are
    // turned away first.
    if (!m_value.isObject())
        return nullptr;
    return m_value.find(key, key + std::char_traits<char>::length(key));
}

// Returns false so that ConvertMember can pass the result straight on. A number's value is added
// because its kind may be right and only its size wrong: member "Stall": integer 5000000000 where
// int32 expected.
bool CGuardedJsonReader::ConvertFault(const char* key, const Json::Value& member, const char* wanted)
{
    std::ostringstream text;
    text << "member \"" << key << "\": " << JsonKindName(member);
    if (member.isNumeric())
        text << ' ' << member.asString();
    text << " where " << wanted << " expected";
    AddFault(text.str());
    return false;
}

// A missing member is replaced by one shared null value, so the converter itself supplies the
// default: "", 0, false or 0.0. ConvertFault runs only when the converter refuses.
template <typename T>
bool CGuardedJsonReader::ConvertMember(const char* key, T& field, bool (*convert)(const Json::Value&, T&),
                                       const char* wanted)
{
    static const Json::Value missing;
    const Json::Value* member = Find(key);
    const Json::Value& value = member != nullptr ? *member : missing;
    return convert(value, field) || ConvertFault(key, value, wanted);
}

bool CGuardedJsonReader::ConvertText(const char* key, std::string& field)
{
    return ConvertMember(key, field, ConvertJsonToText, "text");
}

bool CGuardedJsonReader::ConvertInt32(const char* key, int32_t& field)
{
    return ConvertMember(key, field, ConvertJsonToInt32, "int32");
}

bool CGuardedJsonReader::ConvertUInt32(const char* key, uint32_t& field)
{
    return ConvertMember(key, field, ConvertJsonToUInt32, "uint32");
}

bool CGuardedJsonReader::ConvertInt64(const char* key, int64_t& field)
{
    return ConvertMember(key, field, ConvertJsonToInt64, "int64");
}

bool CGuardedJsonReader::ConvertUInt64(const char* key, uint64_t& field)
{
    return ConvertMember(key, field, ConvertJsonToUInt64, "uint64");
}

bool CGuardedJsonReader::ConvertBool(const char* key, bool& field)
{
    return ConvertMember(key, field, ConvertJsonToBool, "boolean");
}

bool CGuardedJsonReader::ConvertDouble(const char* key, double& field)
{
    return ConvertMember(key, field, ConvertJsonToDouble, "number");
}

bool CGuardedJsonReader::TakeText(const char* key, std::string& field)
{
    const Json::Value* member = Find(key);
    if (member == nullptr || !member->isString())
        return false;
    field = member->asString();
    return true;
}

bool CGuardedJsonReader::TakeInt32(const char* key, int32_t& field) { return TakeInteger(Find(key), field); }
bool CGuardedJsonReader::TakeInt64(const char* key, int64_t& field) { return TakeInteger(Find(key), field); }
bool CGuardedJsonReader::TakeUInt64(const char* key, uint64_t& field) { return TakeInteger(Find(key), field); }

bool CGuardedJsonReader::TakeBool(const char* key, bool& field)
{
    const Json::Value* member = Find(key);
    if (member == nullptr || !member->isBool())
        return false;
    field = member->asBool();
    return true;
}

// A null member comes back as a pointer to a null value, not as nullptr, so a nested reader built
// on it sees an empty record while the caller can still tell it from a missing one.
const Json::Value* CGuardedJsonReader::FindRecord(const char* key)
{
    const Json::Value* member = Find(key);
    if (member == nullptr || member->isObject() || member->isNull())
        return member;
    AddFault(std::string("member \"") + key + "\": " + JsonKindName(*member) + " where a record expected");
    return nullptr;
}

const Json::Value* CGuardedJsonReader::FindArray(const char* key) const
{
    const Json::Value* member = Find(key);
    return member != nullptr && member->isArray() ? member : nullptr;
}

// A nested reader has its own m_fault; the outer record stays Ok() until the nested fault is
// passed in here.
void CGuardedJsonReader::AddNestedFault(const std::string& where, const std::string& fault)
{
    AddFault(where + ": " + fault);
}

void CGuardedJsonReader::AddFault(const std::string& fault)
{
    if (m_fault.empty())
        m_fault = fault.empty() ? std::string("malformed record") : fault;
}
