/*
 * Checks the conversion between UTF-8 and UTF-16: well-formed text comes back unchanged, and
 * malformed input turns into U+FFFD instead of failing or vanishing.
 */
#include "utilities/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncodingTest, EmptyGivesEmpty)
{
    EXPECT_EQ(u"", Utf8ToWide(""));
    EXPECT_EQ("", WideToUtf8(u""));
}

TEST(TextEncodingTest, RoundTripsEveryEncodingLength)
{
    const std::string texts[] = {
        "plain ASCII",
        "caf\xC3\xA9 \xE2\x82\xAC 5",  // two- and three-byte forms
        "smile \xF0\x9F\x98\x80 end",  // four bytes: a surrogate pair
        std::string("embedded\0zero", 13),
    };
    for (const std::string& text : texts)
        EXPECT_EQ(text, WideToUtf8(Utf8ToWide(text))) << text;
    EXPECT_EQ(u"caf\u00e9 \u20ac 5", Utf8ToWide(texts[1]));
    EXPECT_EQ(u"smile \U0001F600 end", Utf8ToWide(texts[2]));
    // Eight letters, the zero and four letters: the zero is converted like any other character and
    // does not end the text.
    EXPECT_EQ(13u, Utf8ToWide(texts[3]).size());
}

TEST(TextEncodingTest, MalformedInputBecomesReplacementCharacters)
{
    // A start cut short counts once, so E2 82 before "x" gives one mark and keeps the "x". Where
    // the second byte is not allowed after the first, as in ED A0 80, each byte is replaced on its
    // own.
    const std::pair<std::string, std::u16string> cases[] = {
        { "a\xFF"
          "b",
          u"a\uFFFDb" },        // byte that never starts a sequence
        { "\xC3", u"\uFFFD" },  // truncated at the end
        { "\xE2\x82"
          "x",
          u"\uFFFDx" },                                       // truncated sequence replaced once
        { "\xC0\xAF", u"\uFFFD\uFFFD" },                      // overlong form
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" },            // encoded surrogate
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" },  // above U+10FFFF
    };
    for (const auto& [utf8, expected] : cases)
        EXPECT_EQ(expected, Utf8ToWide(utf8));
    // A surrogate without its partner becomes EF BF BD, which is U+FFFD in UTF-8, and the letters
    // around it survive.
    EXPECT_EQ("a\xEF\xBF\xBD"
              "b",
              WideToUtf8(std::u16string { u'a', char16_t(0xD800), u'b' }));
    EXPECT_EQ("\xEF\xBF\xBD", WideToUtf8(std::u16string { char16_t(0xDC00) }));
}

}  // namespace
