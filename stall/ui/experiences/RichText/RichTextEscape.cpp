/*
 * Trades square brackets for round ones in its own copy; the length stays the same.
 */
#include "stall/ui/experiences/RichText/RichTextEscape.h"

#include <algorithm>

namespace RichText {

std::string SwapBrackets(std::string text)
{
    std::replace(text.begin(), text.end(), '[', '(');
    std::replace(text.begin(), text.end(), ']', ')');
    return text;
}

}  // namespace RichText
