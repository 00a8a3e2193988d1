/*
 * Checks Base64 encoding and decoding against fixed pairs, by round trips over all byte values,
 * and on text that breaks off or holds foreign characters.
 */
#include "utilities/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encode(const std::string& bytes)
{
    return Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(Base64, EncodesTheStandardTestVectorsWithPadding)
{
    // The last pair reaches the alphabet's final two characters: fb ff bf splits into the six-bit
    // values 62, 63, 62, 63, which are "+/+/".
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Encode(bytes), text) << bytes;
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
}

TEST(Base64, RoundTripsEveryByteAndEveryTailLengthWithoutLineBreaks)
{
    std::string bytes;
    for (int i = 0; i < 256 * 3; ++i)
        bytes += static_cast<char>(i % 256);
    // The lengths cover each remainder by three, small and large: 255, 256 and 257 leave 0, 1 and
    // 2 bytes for the last group.
    for (size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 255u, 256u, 257u, 768u}) {
        const std::string input = bytes.substr(0, length);
        const std::string text = Encode(input);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(Base64Decode(text), input) << length;
    }
}

TEST(Base64, DecodingIsLenientAndStopsAtTheFirstForeignCharacter)
{
    // An unfinished group yields its whole bytes: two characters give one, three give two, and a
    // lone "Z" has only six bits and gives none.
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9vYg", "foob"},            // padding left out
        {"Zm9vYmE", "fooba"},
        {"Zm9v\nYmFy", "foo"},          // a line break ends it
        {"Zg==Zm9v", "f"},             // nothing after "=" is looked at
        {"Zm9v YmFy", "foo"},
        {"Zm9v-mFy", "foo"},           // the URL-safe alphabet is not this one
        {"Zm9v_mFy", "foo"},
        {"Zm9v\xc3\xa9YmFy", "foo"},
        {"Z", ""},
        {"", ""},
        {"AAAA", std::string(3, '\0')},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Base64Decode(text), bytes) << text;
}

} // namespace
