#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/ILKCanvas.h"

#include <string>

// The records, lexer and parser of the rich-text markup are written once here and shared by both experiences:
// Exp56:: and ExpDriveThru:: name the same types.
namespace RichText {

enum StyleFlags { kItalic = 2, kUnderline = 4, kStrikethrough = 8 };

enum Special { kSpecialNone = 0, kSuperscript = 1, kSubscript = 2 };

// The style a text block is drawn in; a plain value copied by value.
struct CRichTextStyle {
    CRichTextStyle();

    // "#" and a number, or a weight name ("regular" ... "black", any case); other text keeps the weight.
    void SetWeight(const std::string& text);

    LKColor color = LKColor(0xFF000000u);
    // Name, size, flags (kItalic, kUnderline, kStrikethrough) and weight, as the canvas takes them.
    LKFont font;
    // Alignments and trim mode inside the block, handed to the text measurement.
    LKTextLayout layout;
    // A Special value.
    int special = kSpecialNone;
};

// What a new image block starts with.
struct CRichTextImageAttributes {
    LKPoint size;
    bool keepAspect = false;
};

}  // namespace RichText

namespace Exp56 {
using RichText::CRichTextImageAttributes;
using RichText::CRichTextStyle;
}  // namespace Exp56

namespace ExpDriveThru {
using RichText::CRichTextImageAttributes;
using RichText::CRichTextStyle;
}  // namespace ExpDriveThru
