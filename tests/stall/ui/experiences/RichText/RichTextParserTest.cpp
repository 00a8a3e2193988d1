#include "stall/ui/experiences/RichText/RichTextParser.h"

#include <gtest/gtest.h>

namespace {

TEST(RichTextParserTest, PlainTextIsOneLineInTheDefaultStyle)
{
    Exp56::CRichTextParser parser;
    std::unique_ptr<Exp56::CRichTextLines> lines;
    std::string error;
    ASSERT_TRUE(parser.Parse("Hello", Exp56::CRichTextStyle(), {}, 2, lines, error)) << error;
    ASSERT_EQ(1u, lines->size());
}

}  // namespace
