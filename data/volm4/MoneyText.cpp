/*
 * Converts between 32-bit cents and money texts using integers alone, so no rounding arises.
 * ReadCents is strict and returns no value for a text it cannot take exactly, while
 * SubtractMoneyTexts always produces a text. Sums are formed in 64 bits and narrowed only after a
 * range check or clamp.
 */
#include "data/volm4/MoneyText.h"

#include "utilities/TString.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Far above any 32-bit amount, far below int64 overflow once multiplied by 100.
constexpr int64_t kWholeUnitsCeiling = int64_t{1} << 40;

int ClampToInt(int64_t value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string FormatCents(int cents)
{
    // Through 64 bits so that the magnitude of the smallest int exists.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(cents));
    // The sign is printed apart because whole units of 0 carry none: -5 gives "-", 0 and 05, so
    // "-0.05".
    return StringFormat("%s%lld.%.2lld", cents < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                        static_cast<long long>(magnitude % 100));
}

std::optional<int> ReadCents(const std::string& text)
{
    const size_t wholeStart = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t point = text.find('.');
    // The second test refuses a text with no digit before the point, such as ".50" or "-.50".
    if (point == std::string::npos || point == wholeStart)
        return std::nullopt;
    const size_t fractionDigits = text.size() - point - 1;
    if (fractionDigits < 1 || fractionDigits > 2)
        return std::nullopt;
    int64_t units = 0;
    for (size_t i = wholeStart; i < point; ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        // Capping at each digit keeps a very long number from overflowing; the capped value is
        // still out of range and is refused below.
        units = std::min(units * 10 + (text[i] - '0'), kWholeUnitsCeiling);
    }
    int64_t cents = 0;
    for (size_t i = point + 1; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        cents = cents * 10 + (text[i] - '0');
    }
    // One digit is tenths.
    if (fractionDigits == 1)
        cents *= 10;
    // The sign applies to units and cents together: "-8.5" is -(800 + 50) = -850.
    const int64_t value = wholeStart == 1 ? -(units * 100 + cents) : units * 100 + cents;
    // Capped, an amount the stall cannot hold would be charged as some other amount.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

std::string SubtractMoneyTexts(const std::string& total, const std::string& tax)
{
    const int64_t difference = static_cast<int64_t>(ReadCents(total).value_or(0)) - ReadCents(tax).value_or(0);
    return FormatCents(ClampToInt(difference));
}
