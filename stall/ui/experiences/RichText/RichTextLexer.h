#pragma once

#include <cstddef>
#include <string>

namespace RichText {

struct CRichTextToken {
    enum Kind {
        EndOfFile = 0,
        Nul = 1,
        // A newline, or raw text ended by one (the text is then the raw text).
        Newline = 2,
        // Never made by the lexer: the parser's mark that a style block goes on in the next line.
        StyleContinues = 3,
        RawText = 4,
        OpenBracket = 5,
        CloseBracket = 6,
        Slash = 7,
        TagType = 8,
        Attribute = 9,
        Equals = 10,
        Value = 11,
        Identifier = 12,
    };
    enum TagTypes { kStyle = 0, kImage = 1 };
    enum Attributes {
        kItalics = 0,
        kUnderline = 1,
        kFont = 2,
        kSize = 3,
        kColor = 4,
        kWeight = 5,
        kSpecial = 6,
        kWidth = 7,
        kHeight = 8,
        kKeepAspect = 9,
        kAlignment = 10,
    };
    enum ValueKinds { kNumber = 0, kString = 1, kTrue = 2, kFalse = 3 };

    int kind = Identifier;
    int tagType = 0;
    int attribute = 0;
    int valueKind = 0;
    std::string text;
};

// Reads the markup one character at a time: raw mode outside tags (whitespace counts), tag mode inside them.
class CRichTextLexer {
public:
    void Open(const std::string& text);
    void Close();
    void Advance();
    bool AtEnd() const { return m_atEnd; }
    void SkipWhitespace();
    // Both fill token; false when the characters at the lookahead form no token.
    bool NextRawToken(CRichTextToken& token);
    bool NextTagToken(CRichTextToken& token);
    // Of the lookahead: line and column from 1; a newline is column 1 of the line it starts.
    int GetLine() const { return m_line; }
    int GetColumn() const { return m_column; }

private:
    // The lookahead as a token of its own, in text or inside a tag; false when it makes none.
    bool TakeSingleCharacter(CRichTextToken& token, bool inTag);
    void ReadWord(CRichTextToken& token);
    bool ReadString(CRichTextToken& token);
    bool ReadNumber(CRichTextToken& token);

    std::string m_input;
    size_t m_position = 0;
    bool m_atEnd = true;
    char m_lookahead = 0;
    int m_line = 1;
    int m_column = 1;
};

}  // namespace RichText

namespace Exp56 {
using RichText::CRichTextLexer;
using RichText::CRichTextToken;
}  // namespace Exp56

namespace ExpDriveThru {
using RichText::CRichTextLexer;
using RichText::CRichTextToken;
}  // namespace ExpDriveThru
