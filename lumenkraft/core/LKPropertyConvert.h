/*
 * Converts a property value of type T to and from text, numbers, booleans and value list entries.
 * The function templates pick their branch at compile time from T, so a call makes no run-time
 * type test, and they leave parsing, number formatting and truncation to a few plain functions.
 * Colours and enumerated values mostly travel as a 32-bit word, but use their classes' own texts
 * when a string is wanted. Write and Read are a pair: both must choose the same list type for a
 * given T, or stored values are no longer found.
 */
#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "utilities/TString.h"
#include "utilities/ValueList.h"

#include <cstdint>
#include <type_traits>

// The conversions between property values and texts, numbers and booleans, one table for every type.
namespace LKPropertyConvert {

// As a standard stream reads one number in the classic locale: "12px" gives 12, no number gives 0.
int ReadInt(const std::string& text);
// Text beyond the range stops at the limit: "99999999999" gives 2147483647 from ReadInt but its
// full value here.
int64_t ReadInt64(const std::string& text);
float ReadFloat(const std::string& text);
double ReadDouble(const std::string& text);
// As a standard stream writes it with default settings (six significant digits).
CTString FormatNumber(double value);

// Leads from a nested Value enumeration to the class that has its FromString and ToString. The
// general template is only declared, so a text conversion of an enumeration without a
// specialisation fails to compile.
template <typename T>
struct EnumText;
template <>
struct EnumText<LKAnchors::Value> {
    using Type = LKAnchors;
};
template <>
struct EnumText<LKCorners::Value> {
    using Type = LKCorners;
};
template <>
struct EnumText<LKStringAlignments::Value> {
    using Type = LKStringAlignments;
};
template <>
struct EnumText<LKStringTrimModes::Value> {
    using Type = LKStringTrimModes;
};

template <typename T>
inline constexpr bool kIsEnum = std::is_enum_v<T>;
// Colour and enumerated values all convert through their 32-bit value.
template <typename T>
inline constexpr bool kIsWord = kIsEnum<T> || std::is_same_v<T, LKColor>;

// There is no range check: a word that matches no enumerator is cast as it stands.
template <typename T>
T FromWord(uint32_t word)
{
    if constexpr (std::is_same_v<T, LKColor>) {
        return LKColor(word);
    } else {
        return static_cast<T>(word);
    }
}

template <typename T>
uint32_t ToWord(const T& value)
{
    if constexpr (std::is_same_v<T, LKColor>) {
        return value.value;
    } else {
        return static_cast<uint32_t>(value);
    }
}

template <typename T>
T FromString(const CTString& text)
{
    if constexpr (std::is_same_v<T, int>) {
        // Reading stops at the decimal point, so "12.7" gives 12 here and 12.7 in the float
        // branch.
        return ReadInt(text);
    } else if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(text);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        // The match is exact: "Yes", "true" and "1" all give false.
        return text == "yes";
    } else if constexpr (std::is_same_v<T, LKColor>) {
        return LKColor::FromString(text);
    } else {
        return EnumText<T>::Type::FromString(text);
    }
}

// Truncated toward zero and cut to 32 bits; out-of-range values must not be undefined behaviour.
int32_t TruncateToInt32(double value);
// Both truncations hold an out-of-range value at the nearest limit instead of wrapping, and turn
// NaN into 0. 3e9 becomes 2147483647 in 32 bits and stays 3000000000 in 64.
int64_t TruncateToInt64(double value);

template <typename T>
T FromDouble(double value)
{
    if constexpr (std::is_same_v<T, int>) {
        return TruncateToInt32(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return FormatNumber(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else {
        // Passing through int32_t keeps negative input defined, since casting a negative double
        // straight to unsigned is not: -1.0 gives the word 0xFFFFFFFF. Input above 2147483647 ends
        // at 0x7FFFFFFF.
        return FromWord<T>(static_cast<uint32_t>(TruncateToInt32(value)));
    }
}

template <typename T>
T FromInt64(int64_t value)
{
    if constexpr (std::is_same_v<T, int>) {
        // Keeps the low 32 bits, where FromDouble would stop at the limit: 4294967297 gives 1.
        return static_cast<int>(static_cast<uint32_t>(value));
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return CTString(std::to_string(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        // Tests all 64 bits, so 4294967296 is true although its low word is zero.
        return value != 0;
    } else {
        return FromWord<T>(static_cast<uint32_t>(value));
    }
}

template <typename T>
T FromInt(int value)
{
    if constexpr (std::is_same_v<T, int>) {
        return value;
    } else if constexpr (std::is_same_v<T, float>) {
        // A float holds whole numbers exactly up to 16777216; 16777217 is rounded to that.
        return static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return CTString(std::to_string(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else {
        return FromWord<T>(static_cast<uint32_t>(value));
    }
}

template <typename T>
T FromBool(bool value)
{
    if constexpr (std::is_same_v<T, int>) {
        return value ? 1 : 0;
    } else if constexpr (std::is_same_v<T, float>) {
        return value ? 1.0f : 0.0f;
    } else if constexpr (std::is_same_v<T, CTString>) {
        // The same two words that ToString writes and FromString and ToBool compare with, so a
        // boolean survives the trip through text.
        return CTString(value ? "yes" : "no");
    } else if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else {
        return FromWord<T>(value ? 1u : 0u);
    }
}

template <typename T>
CTString ToString(const T& value)
{
    if constexpr (std::is_same_v<T, int>) {
        return CTString(std::to_string(value));
    } else if constexpr (std::is_same_v<T, float>) {
        // Six significant digits can lose precision: 1234567.0f becomes "1.23457e+06".
        return FormatNumber(value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return CTString(value ? "yes" : "no");
    } else if constexpr (std::is_same_v<T, LKColor>) {
        return value.ToString();
    } else {
        return EnumText<T>::Type::ToString(value);
    }
}

template <typename T>
double ToDouble(const T& value)
{
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float>) {
        return value;
    } else if constexpr (std::is_same_v<T, CTString>) {
        return ReadDouble(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1.0 : 0.0;
    } else if constexpr (std::is_same_v<T, LKColor>) {
        // The word is read as signed to match FromDouble: 0xFFFFFFFF gives -1.0, which converts
        // back to the same word. As an unsigned 4294967295.0 it would come back as 0x7FFFFFFF.
        return static_cast<int32_t>(value.value);
    } else {
        // Unsigned, unlike the colour branch: a word above 0x7FFFFFFF comes out positive here but
        // negative from ToInt and ToInt64.
        return static_cast<double>(static_cast<uint32_t>(value));
    }
}

template <typename T>
int64_t ToInt64(const T& value)
{
    if constexpr (std::is_same_v<T, int>) {
        return value;
    } else if constexpr (std::is_same_v<T, float>) {
        return TruncateToInt64(value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return ReadInt64(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else {
        // The cast to int32_t extends the sign: the word 0xFFFFFFFF gives -1, not 4294967295.
        // FromInt64 drops the upper half again, so the word is restored.
        return static_cast<int32_t>(ToWord(value));
    }
}

template <typename T>
int ToInt(const T& value)
{
    if constexpr (std::is_same_v<T, int>) {
        return value;
    } else if constexpr (std::is_same_v<T, float>) {
        return TruncateToInt32(value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        return ReadInt(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else {
        return static_cast<int32_t>(ToWord(value));
    }
}

template <typename T>
bool ToBool(const T& value)
{
    if constexpr (std::is_same_v<T, int>) {
        return value != 0;
    } else if constexpr (std::is_same_v<T, float>) {
        return value != 0.0f;
    } else if constexpr (std::is_same_v<T, CTString>) {
        // Numeric text is not looked at: "1" is false here although ToInt gives 1 for it.
        return value == "yes";
    } else if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else {
        return ToWord(value) != 0;
    }
}

// One entry under name with the type the value has in a value list.
template <typename T>
void Write(CValueList& list, const CTString& name, const T& value)
{
    if constexpr (std::is_same_v<T, int>) {
        list.AddInt32(name, value);
    } else if constexpr (std::is_same_v<T, float>) {
        // Widening a float to double is exact, so the narrowing in Read restores the same value.
        list.AddDouble(name, value);
    } else if constexpr (std::is_same_v<T, CTString>) {
        list.AddString(name, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        list.AddBool(name, value);
    } else if constexpr (std::is_same_v<T, LKAnchors::Value> || std::is_same_v<T, LKCorners::Value>) {
        // These two are stored as numbers, so Read needs the same case; the remaining enumerations
        // and colours are stored by their text.
        list.AddInt32(name, static_cast<int32_t>(ToWord(value)));
    } else {
        list.AddString(name, ToString(value));
    }
}

// The entry of that name, or current when the list has none of a fitting type.
template <typename T>
T Read(const CValueList& list, const CTString& name, const T& current)
{
    if constexpr (std::is_same_v<T, int>) {
        return list.GetInt32(name, current);
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(list.GetDouble(name, current));
    } else if constexpr (std::is_same_v<T, CTString>) {
        return CTString(list.GetString(name, current));
    } else if constexpr (std::is_same_v<T, bool>) {
        return list.GetBool(name, current);
    } else if constexpr (std::is_same_v<T, LKAnchors::Value> || std::is_same_v<T, LKCorners::Value>) {
        // The fallback makes the round trip through a signed word and back without loss, so a
        // missing entry returns current unchanged.
        return FromWord<T>(static_cast<uint32_t>(list.GetInt32(name, static_cast<int32_t>(ToWord(current)))));
    } else {
        // The fallback is turned into text and parsed again, so current comes back intact only as
        // far as ToString and FromString undo each other.
        return FromString<T>(CTString(list.GetString(name, ToString(current))));
    }
}

}  // namespace LKPropertyConvert
