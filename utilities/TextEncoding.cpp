/*
 * Converts between UTF-8 and UTF-16, putting U+FFFD in place of ill-formed input and carrying on
 * behind it. Utf8ToWide lets DescribeLead judge the first byte, gathers the code point from the
 * bytes that follow and appends it as UTF-16. WideToUtf8 joins surrogate pairs and appends UTF-8.
 * The two append helpers check nothing, so their callers must pass valid code points only.
 */
#include "utilities/TextEncoding.h"

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void TextEncodingAppendUtf16(std::u16string& out, char32_t c)
{
    // U+10348 leaves 0x348 after the subtraction and becomes D800 DF48.
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// Each continuation byte carries six bits, and the lead byte takes what remains: U+20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A lead byte: how many continuation bytes follow and the range the first of them must lie in, which
// rules out overlong forms, surrogates and values above U+10FFFF.
struct LeadByte {
    unsigned continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

bool DescribeLead(unsigned char c, LeadByte& lead)
{
    // 0xED must be tested before the range 0xE1 to 0xEF that contains it, or its tighter upper
    // limit would be lost. Bytes 0x80 to 0xC1 and 0xF5 upwards cannot start a sequence.
    if (c >= 0xC2 && c <= 0xDF)
        lead = { 1, 0x80, 0xBF };
    else if (c == 0xE0)
        lead = { 2, 0xA0, 0xBF };
    else if (c == 0xED)
        lead = { 2, 0x80, 0x9F };
    else if (c >= 0xE1 && c <= 0xEF)
        lead = { 2, 0x80, 0xBF };
    else if (c == 0xF0)
        lead = { 3, 0x90, 0xBF };
    else if (c >= 0xF1 && c <= 0xF3)
        lead = { 3, 0x80, 0xBF };
    else if (c == 0xF4)
        lead = { 3, 0x80, 0x8F };
    else
        return false;
    return true;
}

}  // namespace

std::u16string Utf8ToWide(const std::string& text)
{
    std::u16string out;
    // Enough for any input, as UTF-8 never yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto first = static_cast<unsigned char>(text[i]);
        if (first < 0x80) {
            out += static_cast<char16_t>(first);
            ++i;
            continue;
        }
        LeadByte lead;
        if (!DescribeLead(first, lead)) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        char32_t codePoint = first & (0x3F >> lead.continuations);
        size_t next = i + 1;
        unsigned taken = 0;
        for (; taken < lead.continuations && next < text.size(); ++taken, ++next) {
            const auto c = static_cast<unsigned char>(text[next]);
            const unsigned char low = taken == 0 ? lead.low : 0x80;
            const unsigned char high = taken == 0 ? lead.high : 0xBF;
            if (c < low || c > high)
                break;
            codePoint = (codePoint << 6) | (c & 0x3F);
        }
        // An incomplete sequence is replaced once, as far as its bytes were valid.
        if (taken == lead.continuations)
            TextEncodingAppendUtf16(out, codePoint);
        else
            out += kReplacement;
        // next stands at the byte that broke the sequence, so that byte is read again as a
        // possible start: E2 82 41 gives U+FFFD and then "A".
        i = next;
    }
    return out;
}

std::string WideToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts only with a low one right behind it; a surrogate on its own
        // becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            // Skips the low half, which the pair has already used.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}
