/*
 * Checks that text is read as plain text once its square brackets are swapped for round ones. Each
 * case compares the swapped string, then parses it and expects one line with one text block that
 * holds the whole string in the default size.
 */
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/experiences/RichText/RichTextParser.h"

#include <gtest/gtest.h>

namespace {

TEST(RichTextEscapeTest, OutsideTextParsesAsItsPlainText)
{
    const struct {
        const char* text;
        const char* swapped;
    } cases[] = {
        { "[", "(" },
        { "]", ")" },
        { "[VIP]", "(VIP)" },
        { "Ann [", "Ann (" },
        { "Ann ]", "Ann )" },
        { "]]Ann[[", "))Ann((" },
        { "[Ann] and [Bob]", "(Ann) and (Bob)" },
        { "[style size=99]big[/style]", "(style size=99)big(/style)" },
        { "[image]../../etc/passwd[/image]", "(image)../../etc/passwd(/image)" },
        { "no brackets", "no brackets" },
        { "", "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        const std::string swapped = Exp56::SwapBrackets(test.text);
        EXPECT_EQ(test.swapped, swapped);

        Exp56::CRichTextParser parser;
        std::unique_ptr<Exp56::CRichTextLines> lines;
        std::string error;
        ASSERT_TRUE(parser.Parse(swapped, Exp56::CRichTextStyle(), {}, 2, lines, error)) << error;
        // Empty text parses without error to no lines, so there is no block to look at.
        if (swapped.empty()) {
            EXPECT_TRUE(lines->empty());
            continue;
        }
        ASSERT_EQ(1u, lines->size());
        const auto& blocks = lines->front()->GetBlocks();
        ASSERT_EQ(1u, blocks.size());
        // The kind is asserted first, as the static_cast below is valid only for a text block.
        ASSERT_EQ(Exp56::CBaseBlock::kText, blocks[0]->GetKind());
        const auto& block = static_cast<const Exp56::CTextBlock&>(*blocks[0]);
        EXPECT_EQ(swapped, block.GetText());
        // In the size=99 case a tag still in force would show here as 99.
        EXPECT_EQ(Exp56::CRichTextStyle().font.size, block.GetFontSize());
    }
}

}  // namespace
