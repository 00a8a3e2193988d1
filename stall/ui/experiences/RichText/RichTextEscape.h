#pragma once

#include <string>

namespace RichText {

// Outside text (a customer's message or name, a carhop's name, an item description) made safe to put into
// markup: "[" becomes "(" and "]" becomes ")", so it can neither open a tag nor break the copy.
std::string SwapBrackets(std::string text);

}  // namespace RichText

namespace Exp56 {
using RichText::SwapBrackets;
}  // namespace Exp56

namespace ExpDriveThru {
using RichText::SwapBrackets;
}  // namespace ExpDriveThru
