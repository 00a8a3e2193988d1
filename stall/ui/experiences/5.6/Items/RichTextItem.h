#pragma once

#include "stall/ui/experiences/RichText/RichTextItem.h"

namespace Exp56 {

// The 5.6 experience's "Text" item.
class CRichTextItem final : public RichText::CRichTextItem {};

}  // namespace Exp56
