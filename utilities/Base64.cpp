/*
 * Converts between raw bytes and Base64 text by packing three bytes into a 24-bit group and
 * cutting it into four 6-bit values, or the reverse. Encoding indexes the alphabet directly;
 * decoding uses a reverse table built from that same alphabet at compile time, so the two cannot
 * disagree.
 */
#include "utilities/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> MakeSixBitValues()
{
    std::array<int, 256> values{};
    for (int& v : values)
        v = kNotInAlphabet;
    // Stops at 64 to leave out the string's terminating zero, so a zero byte in the input still
    // ends decoding.
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}

constexpr std::array<int, 256> kSixBitValues = MakeSixBitValues();

} // namespace

std::string Base64Encode(const void* data, uint32_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    text.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
        const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const uint32_t rest = length - i;
    if (rest > 0) {
        // Absent bytes count as zero bits: "M" alone gives "TQ==".
        uint32_t group = bytes[i] << 16;
        if (rest == 2)
            group |= bytes[i + 1] << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string Base64Decode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int collected = 0;
    for (const char c : text) {
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        const int value = kSixBitValues[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet)
            break; // "=" included: nothing after it is looked at
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++collected == 4) {
            bytes += static_cast<char>((group >> 16) & 0xFF);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            collected = 0;
        }
    }
    // A partial group: three characters hold two bytes, two hold one, one holds none.
    if (collected == 3) {
        group <<= 6;
        bytes += static_cast<char>((group >> 16) & 0xFF);
        bytes += static_cast<char>((group >> 8) & 0xFF);
    } else if (collected == 2) {
        // Moves the 12 bits to the top of the 24-bit group: "TQ" is 0x4D0, shifted 0x4D0000,
        // giving "M". The low 4 bits are dropped.
        group <<= 12;
        bytes += static_cast<char>((group >> 16) & 0xFF);
    }
    return bytes;
}
