#pragma once

#include "lumenkraft/render/ILKCanvas.h"
#include "utilities/TString.h"

#include <functional>

class CLKPropertyMap;

namespace LKFontWeight {
// "regular" 400 ... "black" 900 (any case), or "#" and a decimal number; other text keeps current.
int FromText(const CTString& text, int current);
// "#%d".
CTString ToText(int weight);
}  // namespace LKFontWeight

// 0 for a size that is not a positive number, at most the largest size a script may ask for.
float LKSaneFontSize(float size);

// Registers "font-name", "font-size", "font-weight", "font-italic", "font-underline" and "font-strikethrough"
// bound to font; changed runs after every write through them (may be empty).
void LKRegisterFontProperties(CLKPropertyMap& properties, LKFont& font, const std::function<void()>& changed);
