#pragma once

#include "stall/ui/experiences/RichText/RichTextBlocks.h"
#include "stall/ui/experiences/RichText/RichTextLexer.h"
#include "stall/ui/experiences/RichText/RichTextStyle.h"

#include <memory>
#include <string>

namespace RichText {

// Turns markup into lines of text and image blocks. One parser reads one text per Parse.
class CRichTextParser {
public:
    // On success linesOut receives the lines (empty when the text yields none). On failure linesOut is left as
    // it was and errorOut holds one message.
    bool Parse(const std::string& text, const CRichTextStyle& defaultStyle,
               const CRichTextImageAttributes& defaultImageAttributes, int lineAlignment,
               std::unique_ptr<CRichTextLines>& linesOut, std::string& errorOut);

private:
    enum class LineResult { Failed, NoLine, Line };

    LineResult ParseLine(std::unique_ptr<CRichTextLine>& line);
    bool ParseBlock(std::unique_ptr<CBaseBlock>& block);
    bool ParseStyleBlock(bool continuing, std::unique_ptr<CBaseBlock>& block);
    bool ParseImageBlock(std::unique_ptr<CBaseBlock>& block);
    bool ParseAttributes(bool styleTag);
    bool ApplyStyleValue(int attribute);
    bool ApplyImageValue(int attribute);
    bool ApplyAlignment();
    bool ParseClosingTag(int tagType);
    void AddToLine(CRichTextLine& line, std::unique_ptr<CBaseBlock> block);
    bool NextTag();
    bool Fail(const char* message);

    CRichTextLexer m_lexer;
    CRichTextStyle m_currentStyle;
    CRichTextStyle m_savedStyle;
    CRichTextImageAttributes m_currentImageAttributes;
    CRichTextImageAttributes m_savedImageAttributes;
    int m_lineAlignment = 0;
    CRichTextToken m_token;
    std::string m_error;
};

}  // namespace RichText

namespace Exp56 {
using RichText::CRichTextParser;
}  // namespace Exp56

namespace ExpDriveThru {
using RichText::CRichTextParser;
}  // namespace ExpDriveThru
