/*
 * Splits markup into tokens with one character of lookahead, held in m_lookahead. The caller picks
 * raw or tag reading anew with each call, since the lexer keeps no record of being inside a tag.
 * Open has to come first because it loads the first lookahead. After that every reader consumes
 * its characters through Advance and leaves the lookahead on the first one it did not use, where
 * the next call starts.
 */
#include "stall/ui/experiences/RichText/RichTextLexer.h"

#include <cstring>

namespace RichText {

namespace {

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A quote, "-" or "." does not end a word, so a name such as a-b is read as one word.
bool EndsWord(char c) { return c == '\0' || c == '[' || c == ']' || c == '/' || c == '=' || IsWhitespace(c); }

// Only the letters of word are lowered, so name has to be given in lower case.
bool SameNoCase(const std::string& word, const char* name)
{
    if (word.size() != std::strlen(name)) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != name[i]) {
            return false;
        }
    }
    return true;
}

// The index becomes the token's attribute number, so the order must follow
// CRichTextToken::Attributes: "size" is at 3, which is kSize.
const char* const kAttributeNames[] = { "italics", "underline", "font",   "size",       "color",    "weight",
                                        "special", "width",     "height", "keepaspect", "alignment" };

void OneCharacter(CRichTextToken& token, int kind, char c)
{
    token.kind = kind;
    token.text.assign(1, c);
}

// The token a character makes on its own, in text or inside a tag's brackets; EndOfFile for one that makes none.
int SingleCharacterKind(char c, bool inTag)
{
    switch (c) {
    case '\0':
        return CRichTextToken::Nul;
    case '[':
        return CRichTextToken::OpenBracket;
    case ']':
        return CRichTextToken::CloseBracket;
    case '\n':
        return inTag ? CRichTextToken::EndOfFile : CRichTextToken::Newline;
    case '/':
        return inTag ? CRichTextToken::Slash : CRichTextToken::EndOfFile;
    case '=':
        return inTag ? CRichTextToken::Equals : CRichTextToken::EndOfFile;
    default:
        return CRichTextToken::EndOfFile;
    }
}

}  // namespace

void CRichTextLexer::Open(const std::string& text)
{
    m_input = text;
    m_position = 0;
    m_atEnd = false;
    Advance();
    m_line = 1;
    m_column = 1;
}

void CRichTextLexer::Close()
{
    m_input.clear();
    m_position = 0;
    m_atEnd = true;
}

// m_position is the index after the lookahead. At the end the lookahead is 0, and only m_atEnd
// tells that from a '\0' in the text. For "a\nb" the positions are 1:1 for a, 2:1 for the newline
// and 2:2 for b.
void CRichTextLexer::Advance()
{
    if (m_position < m_input.size()) {
        m_lookahead = m_input[m_position++];
    } else {
        m_atEnd = true;
        m_lookahead = 0;
    }
    if (!m_atEnd && m_lookahead == '\n') {
        ++m_line;
        m_column = 1;
    } else {
        ++m_column;
    }
}

void CRichTextLexer::SkipWhitespace()
{
    while (!m_atEnd && IsWhitespace(m_lookahead)) {
        Advance();
    }
}

// EndOfFile stands for "no token" here, so callers test m_atEnd first; otherwise the 0 at the end
// would pass for a Nul token.
bool CRichTextLexer::TakeSingleCharacter(CRichTextToken& token, bool inTag)
{
    const int kind = SingleCharacterKind(m_lookahead, inTag);
    if (kind == CRichTextToken::EndOfFile) {
        return false;
    }
    OneCharacter(token, kind, m_lookahead);
    Advance();
    return true;
}

// Always returns true. "ab\ncd" gives a Newline token with the text "ab", then RawText "cd"; a
// newline with nothing before it gives Newline with the text "\n".
bool CRichTextLexer::NextRawToken(CRichTextToken& token)
{
    token.text.clear();
    if (m_atEnd) {
        token.kind = CRichTextToken::EndOfFile;
        return true;
    }
    if (TakeSingleCharacter(token, false)) {
        return true;
    }
    token.kind = CRichTextToken::RawText;
    token.text.push_back(m_lookahead);
    Advance();
    while (!m_atEnd) {
        if (m_lookahead == '\r') {
            Advance();
            if (m_atEnd) {
                break;
            }
        }
        // The stopping character stays in the lookahead and becomes a token of its own in the next
        // call. Slashes, quotes and "=" are plain text here.
        if (m_lookahead == '\0' || m_lookahead == '[' || m_lookahead == ']') {
            break;
        }
        if (m_lookahead == '\n') {
            token.kind = CRichTextToken::Newline;
            Advance();
            break;
        }
        token.text.push_back(m_lookahead);
        Advance();
    }
    return true;
}

bool CRichTextLexer::NextTagToken(CRichTextToken& token)
{
    token.text.clear();
    // Set beforehand so that a tag cut off by the end of the text yields an EndOfFile token and
    // true; the parser then reports what it expected instead.
    token.kind = CRichTextToken::EndOfFile;
    if (m_atEnd) {
        return true;
    }
    SkipWhitespace();
    if (m_atEnd) {
        return true;
    }
    if (TakeSingleCharacter(token, true)) {
        return true;
    }
    if (m_lookahead == '"') {
        return ReadString(token);
    }
    if (IsLetter(m_lookahead)) {
        ReadWord(token);
        return true;
    }
    if (IsDigit(m_lookahead) || m_lookahead == '-') {
        return ReadNumber(token);
    }
    return false;
}

void CRichTextLexer::ReadWord(CRichTextToken& token)
{
    do {
        token.text.push_back(m_lookahead);
        Advance();
        // A '\r' would end the word as whitespace; skipping one first joins the parts, so "si\rze"
        // is read as size.
        if (!m_atEnd && m_lookahead == '\r') {
            Advance();
        }
    } while (!m_atEnd && !EndsWord(m_lookahead));

    if (SameNoCase(token.text, "style") || SameNoCase(token.text, "image")) {
        token.kind = CRichTextToken::TagType;
        token.tagType = SameNoCase(token.text, "style") ? CRichTextToken::kStyle : CRichTextToken::kImage;
        return;
    }
    for (int id = 0; id < static_cast<int>(std::size(kAttributeNames)); ++id) {
        if (SameNoCase(token.text, kAttributeNames[id])) {
            token.kind = CRichTextToken::Attribute;
            token.attribute = id;
            return;
        }
    }
    if (SameNoCase(token.text, "true") || SameNoCase(token.text, "false")) {
        token.kind = CRichTextToken::Value;
        token.valueKind = SameNoCase(token.text, "true") ? CRichTextToken::kTrue : CRichTextToken::kFalse;
        return;
    }
    token.kind = CRichTextToken::Identifier;
}

// Drops the quotes and knows no escapes, so newlines and brackets are ordinary content. False when
// the text ends before the closing quote.
bool CRichTextLexer::ReadString(CRichTextToken& token)
{
    token.kind = CRichTextToken::Value;
    token.valueKind = CRichTextToken::kString;
    Advance();
    while (!m_atEnd) {
        if (m_lookahead == '"') {
            Advance();
            return true;
        }
        token.text.push_back(m_lookahead);
        Advance();
    }
    return false;
}

// "-1.5" passes through Sign, Integer, Point and Fraction and is accepted; "-" and "12." stop in
// Sign and Point and are refused. "12px" gives the number 12 and leaves px for the next token.
bool CRichTextLexer::ReadNumber(CRichTextToken& token)
{
    token.kind = CRichTextToken::Value;
    token.valueKind = CRichTextToken::kNumber;
    // An optional "-", digits, then optionally "." and digits; only the digit states may end a number.
    enum class State { Start, Sign, Integer, Point, Fraction } state = State::Start;
    while (!m_atEnd) {
        const char c = m_lookahead;
        if (IsDigit(c)) {
            state = (state == State::Point || state == State::Fraction) ? State::Fraction : State::Integer;
        } else if (c == '-' && state == State::Start) {
            state = State::Sign;
        } else if (c == '.' && state == State::Integer) {
            state = State::Point;
        } else {
            break;
        }
        token.text.push_back(c);
        Advance();
    }
    return state == State::Integer || state == State::Fraction;
}

}  // namespace RichText
