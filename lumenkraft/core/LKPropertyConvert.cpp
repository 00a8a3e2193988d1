#include "lumenkraft/core/LKPropertyConvert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace LKPropertyConvert {

namespace {

// A stream leaves 0 when nothing can be read and the limit when the number is too large.
template <typename Number>
Number ReadNumber(const std::string& text)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    Number value {};
    stream >> value;
    return value;
}

template <typename Integer>
Integer Truncate(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<Integer>::min())) {
        return std::numeric_limits<Integer>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max())) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(value);
}

}  // namespace

int ReadInt(const std::string& text) { return ReadNumber<int>(text); }

int64_t ReadInt64(const std::string& text) { return ReadNumber<int64_t>(text); }

float ReadFloat(const std::string& text) { return ReadNumber<float>(text); }

double ReadDouble(const std::string& text) { return ReadNumber<double>(text); }

CTString FormatNumber(double value)
{
    // "%g" in the C locale, which is what a stream writes with default settings; every write of a number by
    // name formats it twice, and to_chars does so without printf's machinery.
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    return CTString(text, written.ptr);
}

int32_t TruncateToInt32(double value) { return Truncate<int32_t>(value); }

int64_t TruncateToInt64(double value) { return Truncate<int64_t>(value); }

}  // namespace LKPropertyConvert
