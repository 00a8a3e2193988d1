#include "lumenkraft/render/ContentText.h"

#include "utilities/TString.h"

namespace {

// Length of the valid UTF-8 sequence at position, or 0 when the byte there does not start one (overlong
// forms, surrogates and code points above U+10FFFF are not valid).
size_t ValidSequenceLength(const std::string& text, size_t position)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(position);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (position + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(position + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string ContentTextToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        size_t length = ValidSequenceLength(text, position);
        if (length > 0) {
            out.append(text, position, length);
            position += length;
            continue;
        }
        // One conversion for the whole run of bytes that are not UTF-8.
        const size_t start = position;
        while (position < text.size() && ValidSequenceLength(text, position) == 0)
            ++position;
        out += AnsiToUtf8(text.substr(start, position - start));
    }
    return out;
}
