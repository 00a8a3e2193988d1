/*
 * Pins the rules of CTString and of the free text functions used with it, mostly through tables of
 * input and expected result. Left, Mid and Right give a new text, while Replace, Insert, the
 * trims, MakeLower and Format change the object they are called on. Positions count bytes, and -1
 * stands for not found or, in Tokenize, for the end. The free functions cover formatting, number
 * parsing, splitting, conversion from Windows-1252 and escaping for a log.
 */
#include "utilities/TString.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pieces = std::vector<CTString>;

struct ReplaceCase {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* expected;
    int count;
};

TEST(TStringReplace, ReplacesLeftToRightResumingAfterInsertedText)
{
    // In "aaaa" the pair "aa" is found at 0 and again at 2, which gives "aa" and a count of 2; the
    // result is not scanned once more. An empty search text matches nothing, and replacing a text
    // by itself counts as 0.
    const ReplaceCase cases[] = {
        { "aaaa", "aa", "a", "aa", 2 },   { "aa", "a", "aa", "aaaa", 2 },  // the inserted text is never searched again
        { "abcabc", "b", "", "acac", 2 }, { "a.b.c", ".", "::", "a::b::c", 2 }, { "abc", "x", "y", "abc", 0 },
        { "abc", "b", "b", "abc", 0 },    { "abc", "", "x", "abc", 0 },         { "", "a", "b", "", 0 },
    };
    for (const ReplaceCase& c : cases) {
        CTString text(c.text);
        EXPECT_EQ(c.count, text.Replace(c.oldText, c.newText)) << c.text << " " << c.oldText;
        EXPECT_EQ(c.expected, text) << c.text << " " << c.oldText;
    }
}

TEST(TStringReplace, CharacterFormCountsEveryOccurrence)
{
    CTString path("a\\b\\c");
    EXPECT_EQ(2, path.Replace('\\', '/'));
    EXPECT_EQ("a/b/c", path);
    // Replacing a character by itself reports 0 although the text holds two of them.
    EXPECT_EQ(0, path.Replace('/', '/'));
    CTString empty;
    EXPECT_EQ(0, empty.Replace('a', 'b'));
}

TEST(TStringTokenize, WalksTokensAndEndsWithMinusOne)
{
    const CTString text("a,,b");
    int position = 0;
    EXPECT_EQ("a", text.Tokenize(",", position));
    // The first token ends at 1, and the whole run of separators behind it is skipped, so the
    // position is 3, where "b" starts.
    EXPECT_EQ(3, position);
    EXPECT_EQ("b", text.Tokenize(",", position));
    // Position 4 is the length, so the last token has been handed out, but the end is not reported
    // yet. The next call does that with -1. A loop has to test the position, because an empty text
    // can also be a real token.
    EXPECT_EQ(4, position);
    EXPECT_EQ("", text.Tokenize(",", position));
    EXPECT_EQ(-1, position);
    EXPECT_EQ("", text.Tokenize(",", position));
    EXPECT_EQ(-1, position);
}

TEST(TStringTokenize, EmptySetTakesTheRestAndBadPositionsEnd)
{
    const CTString text("a b");
    // Without separators nothing can end the token, so it runs from the given position to the end.
    int position = 1;
    EXPECT_EQ(" b", text.Tokenize("", position));
    EXPECT_EQ(3, position);
    position = -5;
    EXPECT_EQ("", text.Tokenize(" ", position));
    EXPECT_EQ(-1, position);
    position = 0;
    EXPECT_EQ("", CTString().Tokenize(" ", position));
    EXPECT_EQ(-1, position);
}

TEST(TStringSplit, DropsTrailingAndInnerEmptyTokensButKeepsALeadingOne)
{
    // Each character of ",;" separates on its own. A separator run is skipped only after a token,
    // so ",a" starts with an empty piece while "a,,,b" has none inside. An empty text and a lone
    // separator both give one empty piece, never an empty list.
    const std::pair<const char*, Pieces> cases[] = {
        { "a,b", { "a", "b" } }, { "a,b,", { "a", "b" } }, { ",a", { "", "a" } },          { "a,,,b", { "a", "b" } },
        { "", { "" } },          { ",", { "" } },          { "a;b,c", { "a", "b", "c" } },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, CTString(text).Split(",;")) << text;
}

TEST(TStringCutting, LeftMidRightClampOrThrowAsDocumented)
{
    const CTString text("abc");
    EXPECT_EQ("abc", text.Left(5));
    EXPECT_EQ("ab", text.Left(2));
    EXPECT_EQ("", text.Left(-1));
    // Right does not clamp as Left does: a count above the length gives an empty text, not the
    // whole one.
    EXPECT_EQ("", text.Right(5));
    EXPECT_EQ("bc", text.Right(2));
    EXPECT_EQ("abc", text.Right(3));
    EXPECT_EQ("bc", text.Mid(1));
    // A start equal to the length is still valid and gives nothing; one further throws, even with
    // a count.
    EXPECT_EQ("", text.Mid(3));
    EXPECT_EQ("b", text.Mid(1, 1));
    EXPECT_EQ("bc", text.Mid(1, 10));
    EXPECT_THROW(text.Mid(4), std::out_of_range);
    EXPECT_THROW(text.Mid(4, 1), std::out_of_range);
    EXPECT_THROW(text.Mid(-1), std::out_of_range);
}

TEST(TStringInsert, ReturnsNewLengthAndRejectsIndexBeyondTheEnd)
{
    CTString text("ac");
    EXPECT_EQ(3, text.Insert(1, "b"));
    EXPECT_EQ("abc", text);
    // An index equal to the length appends.
    EXPECT_EQ(4, text.Insert(3, "d"));
    EXPECT_EQ("abcd", text);
    EXPECT_THROW(text.Insert(5, "x"), std::out_of_range);
    EXPECT_THROW(text.Insert(-1, "x"), std::out_of_range);
}

TEST(TStringTrim, RemovesTheSetFromTheEnds)
{
    CTString text(" \tx \r\n");
    // Without an argument, blanks, tabs and line ends are cut from both ends. The text itself
    // changes, as the next check shows.
    EXPECT_EQ("x", text.Trim());
    EXPECT_EQ("x", text);
    CTString blanks("   ");
    EXPECT_EQ("", blanks.Trim());

    CTString padded("x   ");
    EXPECT_EQ("x", padded.TrimRight(" "));
    CTString two("xy  ");
    EXPECT_EQ("xy", two.TrimRight(" "));
    CTString zeros("1.500");
    EXPECT_EQ("1.5", zeros.TrimRight('0'));
    CTString all("000");
    EXPECT_EQ("", all.TrimRight('0'));
    CTString left("//a/");
    EXPECT_EQ("a/", left.TrimLeft("/"));
    CTString untouched(" a ");
    // An empty set has nothing to remove, so the blanks stay.
    EXPECT_EQ(" a ", untouched.TrimLeft(""));
}

TEST(TStringCompare, ByteOrderWithUnsignedBytesAndCaseFolding)
{
    EXPECT_EQ(0, CTString("abc").Compare("abc"));
    // Compare gives exactly -1, 0 or 1, while for CompareNoCase only the sign is checked.
    EXPECT_EQ(-1, CTString("abc").Compare("abd"));
    EXPECT_EQ(1, CTString("abc").Compare("ab"));
    EXPECT_EQ(1, CTString("\xE9").Compare("a"));  // bytes above 0x7F sort after ASCII
    EXPECT_EQ(0, CTString("Setup").CompareNoCase("SETUP"));
    EXPECT_LT(CTString("apple").CompareNoCase("Banana"), 0);
    EXPECT_GT(CTString("b").CompareNoCase("A"), 0);
    EXPECT_NE(0, CTString("\xC9").CompareNoCase("\xE9"));  // only A to Z fold

    CTString mixed("MiXeD \xC9");
    EXPECT_EQ("mixed \xC9", mixed.MakeLower());
}

TEST(TStringReverseFind, FindsTheLastMatchAtOrBeforeStart)
{
    const CTString text("abcb");
    EXPECT_EQ(3, text.ReverseFind("b", 10));
    // The start limits where a match may begin. The "b" at 3 lies behind 2, so the one at 1 is
    // found; a start beyond the text searches all of it.
    EXPECT_EQ(1, text.ReverseFind("b", 2));
    EXPECT_EQ(3, text.ReverseFind("b"));
    EXPECT_EQ(-1, text.ReverseFind("x"));
    EXPECT_EQ(-1, text.ReverseFind("abcbb"));
    // An empty text is found at the start itself, or at the length when the start lies beyond it.
    EXPECT_EQ(2, text.ReverseFind("", 2));
    EXPECT_EQ(4, text.ReverseFind("", 10));
}

TEST(StringFormatting, NeverTruncatesAndStopsAtAnEmbeddedZero)
{
    const std::string longText(5000, 'x');
    EXPECT_EQ(longText + "!", StringFormat("%s!", longText.c_str()));
    EXPECT_EQ("7-0042-ab", StringFormat("%d-%04d-%s", 7, 42, "ab"));
    // The zero put in by %c ends the result, so the "b" after it is lost.
    EXPECT_EQ("a", StringFormat("a%cb", '\0'));

    CTString text;
    text.Format("%s=%d", "n", 3);
    EXPECT_EQ("n=3", text);
    text.AppendFormat(", %.1f", 2.25);
    // 2.25 is exact in binary, and such a tie is rounded to the even digit, which gives 2.2.
    EXPECT_EQ("n=3, 2.2", text);
}

TEST(StringFormatting, WideFormatGivesUtf16)
{
    EXPECT_EQ(u"7 items", WStringFormat(L"%d %ls", 7, L"items"));
    // The result is UTF-16 whatever the width of wchar_t, so the last character takes two units.
    EXPECT_EQ(u"caf\u00e9 \U0001F600", WStringFormat(L"%ls", L"caf\u00e9 \U0001F600"));
    EXPECT_EQ(std::u16string(3000, u'y'), WStringFormat(L"%ls", std::wstring(3000, L'y').c_str()));
}

TEST(StringNumbers, FollowAtoiAndAtofRules)
{
    // Leading blanks and a sign are accepted, and parsing stops at the first character that does
    // not fit. No digits give 0, and a number that is too large stops at INT_MAX.
    const std::pair<const char*, int> ints[] = {
        { "42", 42 }, { "  -17x", -17 }, { "+5", 5 }, { "abc", 0 }, { "", 0 }, { "3.9", 3 }, { "99999999999", INT_MAX },
    };
    for (const auto& [text, expected] : ints)
        EXPECT_EQ(expected, StringToInt(text)) << text;
    EXPECT_FLOAT_EQ(1.5f, StringToFloat(" 1.5kg"));
    EXPECT_FLOAT_EQ(0.0f, StringToFloat("x"));
    EXPECT_FLOAT_EQ(-2e3f, StringToFloat("-2e3"));
}

TEST(SplitStringTest, KeepsInnerAndLeadingEmptyPiecesButNoTrailingOne)
{
    // Unlike CTString::Split, this keeps the empty piece inside "a,,b". A separator at the very
    // end still adds no piece.
    const std::pair<const char*, Pieces> cases[] = {
        { "a,b", { "a", "b" } }, { "a,,b", { "a", "", "b" } }, { "a,", { "a" } }, { ",a", { "", "a" } },
        { "", { "" } },          { "abc", { "abc" } },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, SplitString(text, ",")) << text;
}

TEST(AnsiToUtf8Test, ConvertsWindows1252)
{
    EXPECT_EQ("\xC3\xA9", AnsiToUtf8("\xE9"));
    EXPECT_EQ("\xE2\x82\xAC 5", AnsiToUtf8("\x80 5"));  // the euro sign lives at 0x80 in 1252
    EXPECT_EQ("plain", AnsiToUtf8("plain"));
    EXPECT_EQ("", AnsiToUtf8(""));
    // The length comes from the string and not from the first zero, so the text goes on behind it.
    EXPECT_EQ(std::string("a\0b", 3), AnsiToUtf8(std::string("a\0b", 3)));
    // Bytes that 1252 leaves undefined map to the control characters of the same value.
    EXPECT_EQ("\xC2\x81x\xC2\x9D", AnsiToUtf8("\x81x\x9D"));
}

TEST(EscapeForLogTest, LeavesNoControlCharacterInALogLine)
{
    // Newline, carriage return and tab get their short names, and other control characters become
    // \x with two upper-case digits. Bytes above 0x7F pass through, so UTF-8 text stays readable.
    // The explicit length of 14 keeps the text behind the embedded zero.
    const std::pair<std::string, std::string> cases[] = {
        { "plain text, 1-2", "plain text, 1-2" },
        { "a\nb\r\nc\td", "a\\nb\\r\\nc\\td" },
        { "\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m" },
        { std::string("nul\0bell\a del\x7f", 14), "nul\\x00bell\\x07 del\\x7F" },
        // A backslash of its own is doubled, so an escape seen in the log was one.
        { "C:\\x1B", "C:\\\\x1B" },
        { "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, EscapeForLog(text)) << text;
}

}  // namespace
