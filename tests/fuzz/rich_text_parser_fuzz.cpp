// Rich-text markup carries campaign copy and outside text. The parser must take any bytes without crashing,
// give the same result for the same bytes, never hand out a size that is negative or not finite, and read
// any text whose brackets were swapped as plain text.

#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/experiences/RichText/RichTextParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace Exp56;

void Fail(const char* what)
{
    std::fprintf(stderr, "rich_text_parser_fuzz: %s\n", what);
    std::abort();
}

bool SaneSize(float size) { return std::isfinite(size) && size >= 0; }

// The result as text; also checks every size in it.
std::string Describe(const CRichTextLines& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += std::to_string(line->GetAlignment()) + "{";
        for (const auto& block : line->GetBlocks()) {
            if (block->GetKind() == CBaseBlock::kText) {
                const auto& run = static_cast<const CTextBlock&>(*block);
                if (!SaneSize(run.GetFontSize())) {
                    Fail("a text block with a bad size");
                }
                text += "T" + std::to_string(run.GetFontSize()) + run.GetStyle().font.family + '\0' + run.GetText();
            } else {
                const auto& image = static_cast<const CImageBlock&>(*block);
                const LKPoint& size = image.GetRequestedSize();
                if (!SaneSize(size.x) || !SaneSize(size.y)) {
                    Fail("an image block with a bad size");
                }
                text += "I" + std::to_string(size.x) + "x" + std::to_string(size.y) + image.GetSource();
            }
            text += '\0';
        }
        text += "}";
    }
    return text;
}

// Success and the lines, or failure and the message.
std::string ParseOnce(CRichTextParser& parser, const std::string& markup)
{
    CRichTextImageAttributes images;
    images.size = LKPoint(50, 50);
    images.keepAspect = true;
    std::unique_ptr<CRichTextLines> lines;
    std::string error;
    if (!parser.Parse(markup, CRichTextStyle(), images, 2, lines, error)) {
        if (error.empty() || lines) {
            Fail("a failed parse without its message, or with lines");
        }
        return "error: " + error;
    }
    if (!lines) {
        Fail("a successful parse without lines");
    }
    return Describe(*lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string markup(reinterpret_cast<const char*>(data), size);
    CRichTextParser parser;
    const std::string first = ParseOnce(parser, markup);
    if (ParseOnce(parser, markup) != first) {
        Fail("the same markup parsed two ways");
    }
    if (ParseOnce(parser, SwapBrackets(markup)).starts_with("error: ")) {
        Fail("text with its brackets swapped failed to parse");
    }
    return 0;
}
