#include "data/volm4/MoneyText.h"

#include "utilities/TString.h"

#include <cctype>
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

struct LeadingNumber {
    bool negative = false;
    std::string digits;
};

// Leading white space, an optional sign and the digits up to the first other character, as
// the run-time library's decimal conversion reads a number.
LeadingNumber ReadLeadingNumber(const std::string& text)
{
    LeadingNumber number;
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number.negative = text[i++] == '-';
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        number.digits += text[i++];
    return number;
}

int64_t WholeUnits(const std::string& digits)
{
    int64_t units = 0;
    for (const char digit : digits) {
        units = units * 10 + (digit - '0');
        if (units >= kWholeUnitsCeiling)
            return kWholeUnitsCeiling;
    }
    return units;
}

// The first two digits as tenths and hundredths; further digits are below a cent.
int64_t FractionCents(const std::string& digits)
{
    const int64_t tenths = digits.size() > 0 ? digits[0] - '0' : 0;
    const int64_t hundredths = digits.size() > 1 ? digits[1] - '0' : 0;
    return tenths * 10 + hundredths;
}

} // namespace

std::string FormatCents(int cents)
{
    // Through 64 bits so that the magnitude of the smallest int exists.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(cents));
    return StringFormat("%s%lld.%.2lld", cents < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                        static_cast<long long>(magnitude % 100));
}

int ParseCents(const std::string& text)
{
    const std::vector<CTString> pieces = CTString(text).Split(".");
    if (pieces.size() != 2)
        return 0;
    const LeadingNumber whole = ReadLeadingNumber(pieces[0]);
    const LeadingNumber fraction = ReadLeadingNumber(pieces[1]);
    const int64_t value = WholeUnits(whole.digits) * 100 + FractionCents(fraction.digits);
    return ClampToInt(whole.negative ? -value : value);
}

std::string SubtractMoneyTexts(const std::string& total, const std::string& tax)
{
    const int64_t difference = static_cast<int64_t>(ParseCents(total)) - ParseCents(tax);
    return FormatCents(ClampToInt(difference));
}
