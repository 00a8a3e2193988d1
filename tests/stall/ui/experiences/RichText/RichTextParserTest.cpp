/*
 * Checks the rich text parser by turning its result into a string and comparing it with one
 * written by hand. A success goes through the Describe overloads, which walk lines, then blocks,
 * then style fields; a failure is compared by its message. Two further tests cover state: one
 * parser used again after a failure, and an image block whose source name is set again. A change
 * to what Describe writes must be matched in the table.
 */
#include "stall/ui/experiences/RichText/RichTextParser.h"

#include "utilities/TString.h"

#include <gtest/gtest.h>

namespace {

using namespace Exp56;

// The item's own defaults: 50 by 50 images keeping their aspect, lines aligned far.
CRichTextImageAttributes ItemImageAttributes()
{
    // The "50x50 keep" in the table's image cases comes from these values, which apply where a tag
    // gives no width, height or keepaspect of its own.
    CRichTextImageAttributes attributes;
    attributes.size = LKPoint(50, 50);
    attributes.keepAspect = true;
    return attributes;
}

// Makes line breaks visible, so that a block holding just a newline, which "one\n\ntwo" yields for
// its middle line, prints as a backslash and an n inside its quotes. Other characters, quotes and
// NUL among them, pass through unchanged.
std::string Printable(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    }
    return out;
}

// A text block as its text and only the style fields that differ from the default style.
std::string Describe(const CTextBlock& block)
{
    // The baseline is a default-constructed style, not the one handed to Parse, so a caller that
    // parses with size 30 sees size=30 on its plain text too.
    const CRichTextStyle defaults;
    const CRichTextStyle& style = block.GetStyle();
    std::string out = "\"" + Printable(block.GetText()) + "\"";
    if (style.font.family != defaults.font.family) {
        out += " font=" + style.font.family;
    }
    // %g rounds to six significant digits, so a float product such as 0.35 times 12 prints as 4.2
    // whatever its last bits are.
    if (style.font.size != defaults.font.size) {
        out += StringFormat(" size=%g", static_cast<double>(style.font.size));
    }
    // An unknown quoted name leaves the weight as it was, so "heavy" and "700" print nothing here,
    // while "black" prints 900 and "#650" prints 650.
    if (style.font.weight != defaults.font.weight) {
        out += StringFormat(" weight=%d", style.font.weight);
    }
    // The flags print as one combined number: italics and underline together give 6, and
    // italics=false sets none.
    if (style.font.styleFlags != defaults.font.styleFlags) {
        out += StringFormat(" flags=%d", style.font.styleFlags);
    }
    if (style.color != defaults.color) {
        out += " color=" + style.color.ToString();
    }
    if (style.special != defaults.special) {
        out += StringFormat(" special=%d", style.special);
    }
    return out;
}

std::string Describe(const CImageBlock& block)
{
    const LKPoint& size = block.GetRequestedSize();
    return StringFormat("img(%s) %gx%g %s", block.GetSource().c_str(), static_cast<double>(size.x),
                        static_cast<double>(size.y), block.GetKeepAspect() ? "keep" : "stretch");
}

// "<alignment>: block, block / <alignment>: ..." for the whole result.
std::string Describe(const CRichTextLines& lines)
{
    // No lines at all give an empty string, as for empty markup, while a line without blocks still
    // prints its alignment: an image tag with no source gives "2:".
    std::string out;
    for (const auto& line : lines) {
        out += out.empty() ? "" : " / ";
        out += StringFormat("%d:", line->GetAlignment());
        const char* separator = " ";
        for (const auto& block : line->GetBlocks()) {
            out += separator;
            separator = ", ";
            // The kind decides the cast, and the cast picks the Describe overload. Whatever is not
            // text is taken for an image, so a new kind of block needs its own branch here.
            out += block->GetKind() == CBaseBlock::kText ? Describe(static_cast<const CTextBlock&>(*block))
                                                         : Describe(static_cast<const CImageBlock&>(*block));
        }
    }
    return out;
}

struct ParseCase {
    std::string markup;
    // The lines as Describe writes them, or "error: " and the message.
    std::string expected;
};

// A one and 400 zeros, beyond the largest double of about 1.8e308; the parser has to reject it and
// quote all its digits. It must stay above the table, whose entries are built from it, as objects
// in one file are initialised in order of definition.
const std::string kHugeNumber = "1" + std::string(400, '0');

// The number before each colon is the line's alignment: 0 near, 1 center, 2 far, the last being
// what the test passes in. Superscript after a block of size 30 gets 30 * 0.35 = 10.5; after an
// image or at the start the default size of 12 counts, giving 4.2, and a size=40 in the same tag
// is not used.
const ParseCase kParseCases[] = {
    // Plain text and lines.
    { "", "" },
    { "Hello world", "2: \"Hello world\"" },
    { "one\ntwo", "2: \"one\" / 2: \"two\"" },
    { "one\n\ntwo", "2: \"one\" / 2: \"\\n\" / 2: \"two\"" },
    { "ab\r\ncd", "2: \"ab\" / 2: \"cd\"" },
    { "a\n", "2: \"a\"" },
    // A NUL ends the line; first in a line it ends the text.
    { std::string("a\0b", 3), "2: \"a\" / 2: \"b\"" },
    { std::string("\0b", 2), "" },
    // Style blocks end with their block; keywords, attribute and weight names ignore case.
    { "[style size=20]A[/style]B", "2: \"A\" size=20, \"B\"" },
    { "[STYLE Weight=\"BOLD\" SiZe=20.5]A[/Style]", "2: \"A\" size=20.5 weight=700" },
    { "[style weight=\"black\"]A[/style]", "2: \"A\" weight=900" },
    { "[style weight=\"#650\"]A[/style]", "2: \"A\" weight=650" },
    { "[style weight=\"#\"]A[/style]", "2: \"A\" weight=0" },
    { "[style weight=\"heavy\"]A[/style]", "2: \"A\"" },
    { "[style weight=\"700\"]A[/style]", "2: \"A\"" },
    { "[style italics=true underline=TRUE]A[/style][style italics=false]B[/style]", "2: \"A\" flags=6, \"B\"" },
    { "[style font=\"Arial Black\" color=\"#FFFF0000\"]A[/style]", "2: \"A\" font=Arial Black color=#ffff0000" },
    { "[style size=-0]A[/style][style size=1000]B[/style]", "2: \"A\" size=0, \"B\" size=1000" },
    { "[style size=20][/style]B", "2: \"B\"" },
    // Text between a block and the newline stays as the line's last text block.
    { "[style size=20]A[/style] tail\nB", "2: \"A\" size=20, \" tail\" / 2: \"B\"" },
    // A style block running over a newline goes on in the next line.
    { "[style color=\"#FFFF0000\"]red words\nmore words[/style] plain",
      "2: \"red words\" color=#ffff0000 / 2: \"more words\" color=#ffff0000, \" plain\"" },
    // Image blocks.
    { "[image]pic one.png[/image]", "2: img(pic one.png) 50x50 keep" },
    { "[image width=10 height=20.5 keepaspect=false]a.png[/image][image]b.png[/image]",
      "2: img(a.png) 10x20.5 stretch, img(b.png) 50x50 keep" },
    { "[image width=10][/image]", "2:" },
    // Sub- and superscript take 0.35 of the block before, or of the style around them.
    { "[style size=30]Big[/style][style special=\"superscript\"]2[/style]",
      "2: \"Big\" size=30, \"2\" size=10.5 special=1" },
    { "[style special=\"SUPERSCRIPT\" size=40]2[/style]", "2: \"2\" size=4.2 special=1" },
    { "[image]a.png[/image][style special=\"subscript\"]x[/style]",
      "2: img(a.png) 50x50 keep, \"x\" size=4.2 special=2" },
    { "[style special=\"none\"]x[/style]", "2: \"x\"" },
    // An alignment holds for the rest of the text, never for the lines before.
    { "a\n[style alignment=\"center\"]b[/style]\nc", "2: \"a\" / 1: \"b\" / 1: \"c\"" },
    { "[image alignment=\"Near\"][/image]a", "0: \"a\"" },

    // Errors: one message, with the lookahead's line and column.
    { "a]b", "error: Expected End-of-File, '\\0', '\\n', '[', or raw text. Error near Line: 1, Column: 3." },
    { "[bold]x", "error: Expected a tag type, either \"style\" or \"image\". Error near Line: 1, Column: 6." },
    { "[/style]", "error: Expected a tag type, either \"style\" or \"image\". Error near Line: 1, Column: 3." },
    { "[]", "error: Expected a tag type, either \"style\" or \"image\". Error near Line: 1, Column: 3." },
    { "[style bold=true]A[/style]", "error: Expected either an attribute or ']'. Error near Line: 1, Column: 12." },
    { "[style size=20", "error: Expected either an attribute or ']'. Error near Line: 1, Column: 15." },
    { "[style =1]", "error: Expected either an attribute or ']'. Error near Line: 1, Column: 9." },
    { "a\n[style x=1]", "error: Expected either an attribute or ']'. Error near Line: 2, Column: 10." },
    { "[style italics]A[/style]", "error: Expected '='. Error near Line: 1, Column: 16." },
    { "[style font=Arial]A[/style]",
      "error: Expected a string, number, or boolean value. Error near Line: 1, Column: 18." },
    { "[style size=]A[/style]", "error: Expected a string, number, or boolean value. Error near Line: 1, Column: 14." },
    { "[style color=#FF0000]A[/style]",
      "error: Lexical Analyzer failed to get next token. Error near Line: 1, Column: 14." },
    { "[style font=\"Arial]A[/style]",
      "error: Lexical Analyzer failed to get next token. Error near Line: 1, Column: 29." },
    { "[style size=1.]A[/style]", "error: Lexical Analyzer failed to get next token. Error near Line: 1, Column: 15." },
    { "[style size=-]A[/style]", "error: Lexical Analyzer failed to get next token. Error near Line: 1, Column: 14." },
    { "[style size=\"20\"]A[/style]", "error: Received invalid value: 20 for attribute: size." },
    { "[style SIZE=-1]A[/style]", "error: Received invalid value: -1 for attribute: SIZE." },
    { "[style size=1000.5]A[/style]", "error: Received invalid value: 1000.5 for attribute: size." },
    { "[style size=" + kHugeNumber + "]A[/style]",
      "error: Received invalid value: " + kHugeNumber + " for attribute: size." },
    { "[image width=" + kHugeNumber + "]a[/image]",
      "error: Received invalid value: " + kHugeNumber + " for attribute: width." },
    { "[image height=10001]a[/image]", "error: Received invalid value: 10001 for attribute: height." },
    { "[style italics=\"yes\"]A[/style]", "error: Received invalid value: yes for attribute: italics." },
    { "[style underline=1]A[/style]", "error: Received invalid value: 1 for attribute: underline." },
    { "[style font=true]A[/style]", "error: Received invalid value: true for attribute: font." },
    { "[style weight=700]A[/style]", "error: Received invalid value: 700 for attribute: weight." },
    { "[style special=\"middle\"]A[/style]", "error: Received invalid value: middle for attribute: special." },
    { "[style alignment=\"left\"]A[/style]", "error: Received invalid value: left for attribute: alignment." },
    { "[style width=10]A[/style]", "error: Received invalid value: 10 for attribute: width." },
    { "[style keepaspect=true]A[/style]", "error: Received invalid value: true for attribute: keepaspect." },
    { "[image size=10]a[/image]", "error: Received invalid value: 10 for attribute: size." },
    { "[image keepaspect=\"true\"]a[/image]", "error: Received invalid value: true for attribute: keepaspect." },
    { "[style]A", "error: Expected '['. Error near Line: 1, Column: 9." },
    { "[style]A]", "error: Expected '['. Error near Line: 1, Column: 10." },
    { "[image]a\n[/image]", "error: Expected '['. Error near Line: 2, Column: 2." },
    { "[style]A[style]B[/style][/style]", "error: Expected '/'. Error near Line: 1, Column: 15." },
    { "[style size=20]A[/image]", "error: Expected \"style\". Error near Line: 1, Column: 24." },
    { "[image]a.png[/style]", "error: Expected \"image\". Error near Line: 1, Column: 20." },
    { "[style]A[/style", "error: Expected ']'. Error near Line: 1, Column: 16." },
    { "[image]a[/image x]", "error: Expected ']'. Error near Line: 1, Column: 18." },
};

TEST(RichTextParserTest, MarkupGivesItsLinesOrOneMessage)
{
    for (const ParseCase& test : kParseCases) {
        SCOPED_TRACE("markup: " + Printable(test.markup));
        // A new parser for each case keeps the cases independent; reuse has its own test below.
        CRichTextParser parser;
        // Starts out non-null so that a failing parse that cleared or replaced the result would be
        // noticed.
        auto lines = std::make_unique<CRichTextLines>();
        const CRichTextLines* before = lines.get();
        std::string error;
        const bool parsed =
            parser.Parse(test.markup, CRichTextStyle(), ItemImageAttributes(), LKStringAlignments::Far, lines, error);
        if (test.expected.starts_with("error: ")) {
            EXPECT_FALSE(parsed);
            // Skips the seven characters of "error: ". An "Expected" message on the first line
            // gives the column just past the lookahead: in "[bold]x" the word ends in column 5 and
            // the message says 6. Messages on a bad value carry no position, but the value and the
            // attribute's name as spelled in the markup, such as SIZE.
            EXPECT_EQ(test.expected.substr(7), error);
            EXPECT_EQ(before, lines.get()) << "a failed parse leaves the result alone";
        } else {
            // A failed ASSERT returns from the whole test, so later cases do not run; a failed
            // EXPECT lets the loop go on.
            ASSERT_TRUE(parsed) << error;
            ASSERT_NE(nullptr, lines);
            EXPECT_EQ(test.expected, Describe(*lines));
        }
    }
}

TEST(RichTextParserTest, OneParserReadsTextAfterTextFromItsDefaults)
{
    CRichTextParser parser;
    CRichTextStyle style;
    style.font.size = 30;
    std::unique_ptr<CRichTextLines> lines;
    std::string error;
    // A failure in the middle of a style block leaves nothing behind for the next text.
    ASSERT_FALSE(parser.Parse("[style size=20 alignment=\"near\"]A\nB", style, {}, 1, lines, error));
    // The text before fails because its style block is never closed, after a size of 20 and a near
    // alignment were given. Either one left over would show up here, as size=20 or as a 0 before
    // the colon.
    ASSERT_TRUE(parser.Parse("A\nB", style, {}, 1, lines, error)) << error;
    EXPECT_EQ("1: \"A\" size=30 / 1: \"B\" size=30", Describe(*lines));
}

TEST(RichTextBlocksTest, AnImageKeepsItsLoadedPictureOnlyForTheSameName)
{
    CImageBlock block(ItemImageAttributes());
    block.SetSource("a.png");
    // The name is set before the picture, since a change of name drops it. An empty slice will do,
    // as the test looks only at whether the block still holds one.
    block.SetImage(std::make_unique<LKImageSlice>());
    block.SetSource("a.png");
    EXPECT_NE(nullptr, block.GetImage());
    block.SetSource("b.png");
    EXPECT_EQ(nullptr, block.GetImage());
    EXPECT_EQ("b.png", block.GetSource());
}

}  // namespace
