/*
 * Gives new styles a plain Helvetica font of size 12 and reads weight text, passing the current
 * weight as fallback.
 */
#include "stall/ui/experiences/RichText/RichTextStyle.h"

#include "lumenkraft/primitiveitems/LKFontProperties.h"

namespace RichText {

CRichTextStyle::CRichTextStyle()
{
    font.family = "Helvetica";
    font.size = 12.0f;
    font.styleFlags = 0;
    SetWeight("regular");
}

void CRichTextStyle::SetWeight(const std::string& text) { font.weight = LKFontWeight::FromText(text, font.weight); }

}  // namespace RichText
