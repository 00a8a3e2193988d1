/*
 * Builds lines of text and image blocks from the lexer's tokens by recursive descent. All the
 * methods share m_token: each finds its first token there and leaves its last one there for the
 * caller. Attributes change the current style or image attributes, from which new blocks are made,
 * and the closing tag brings the saved ones back. A style block that crosses a newline is carried
 * from one ParseLine call to the next by the StyleContinues mark in m_token. An error stores one
 * message in m_error and returns through every level as a failure.
 */
#include "stall/ui/experiences/RichText/RichTextParser.h"

#include "utilities/TString.h"

#include <charconv>
#include <cstring>

namespace RichText {

namespace {

using Token = CRichTextToken;

// Fail fills in these messages with two ints, so each one must take the line first and then the
// column.
constexpr const char* kLexicalError = "Lexical Analyzer failed to get next token. Error near Line: %d, Column: %d.";
constexpr const char* kEndOfFileError =
    "Expected End-of-File, '\\0', '\\n', '[', or raw text. Error near Line: %d, Column: %d.";
constexpr const char* kTagTypeError =
    "Expected a tag type, either \"style\" or \"image\". Error near Line: %d, Column: %d.";
constexpr const char* kAttributeError = "Expected either an attribute or ']'. Error near Line: %d, Column: %d.";
constexpr const char* kEqualsError = "Expected '='. Error near Line: %d, Column: %d.";
constexpr const char* kValueError = "Expected a string, number, or boolean value. Error near Line: %d, Column: %d.";
constexpr const char* kOpenBracketError = "Expected '['. Error near Line: %d, Column: %d.";
constexpr const char* kSlashError = "Expected '/'. Error near Line: %d, Column: %d.";
constexpr const char* kStyleError = "Expected \"style\". Error near Line: %d, Column: %d.";
constexpr const char* kImageError = "Expected \"image\". Error near Line: %d, Column: %d.";
constexpr const char* kCloseBracketError = "Expected ']'. Error near Line: %d, Column: %d.";

// Markup comes from downloaded campaigns and outside text: a size past these is no copy's, and a huge font size
// overflows the text layout's integer sizes.
constexpr double kRichTextParserMaxFontSize = 1000.0;
constexpr double kMaxImageSize = 10000.0;

// The scale of sub- and superscript text against the text before it.
constexpr float kScriptFactor = 0.35f;

bool RichTextParserSameNoCase(const std::string& text, const char* word)
{
    return text.size() == std::strlen(word) && CTString(text).CompareNoCase(word) == 0;
}

// The number of a number token, read without exceptions: false when it is no finite double.
bool ReadNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    // from_chars does not depend on the locale, so "." is the decimal point everywhere. It may
    // stop early, hence the check that it reached the end of the text.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// A number of 0 or more, up to limit; -0 becomes 0.
bool ReadSize(const Token& value, double limit, float& size)
{
    double number = 0;
    // Written as !(number >= 0) so that a NaN would be refused as well. On failure size keeps its
    // old value.
    if (value.valueKind != Token::kNumber || !ReadNumber(value.text, number) || !(number >= 0) || number > limit) {
        return false;
    }
    size = static_cast<float>(number) + 0.0f;
    return true;
}

bool IsBoolean(const Token& value) { return value.valueKind == Token::kTrue || value.valueKind == Token::kFalse; }

// The special or alignment keyword's number, or -1.
int Keyword(const Token& value, const char* const* words, int count)
{
    if (value.valueKind != Token::kString) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (RichTextParserSameNoCase(value.text, words[i])) {
            return i;
        }
    }
    return -1;
}

// In the order of the Special enum: "subscript" gives 2, which is kSubscript.
const char* const kSpecials[] = { "none", "superscript", "subscript" };
const char* const kAlignments[] = { "near", "center", "far" };

int SpecialOf(const Token& value) { return Keyword(value, kSpecials, 3); }
int AlignmentOf(const Token& value) { return Keyword(value, kAlignments, 3); }

// Leaves the other flags alone: clearing kItalic (2) in 6 leaves kUnderline (4).
void SetFlag(int& flags, int flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

}  // namespace

// Sets all the state anew, so a parser can be used again after a failed text. Lines are gathered
// in a local list and handed over only at the end. "ab\n" gives one line, with no empty one after
// it, while "ab\n\ncd" gives three.
bool CRichTextParser::Parse(const std::string& text, const CRichTextStyle& defaultStyle,
                            const CRichTextImageAttributes& defaultImageAttributes, int lineAlignment,
                            std::unique_ptr<CRichTextLines>& linesOut, std::string& errorOut)
{
    m_currentStyle = defaultStyle;
    m_savedStyle = defaultStyle;
    m_currentImageAttributes = defaultImageAttributes;
    m_savedImageAttributes = defaultImageAttributes;
    m_lineAlignment = lineAlignment;
    // ParseLine skips its first read when the kind is StyleContinues; a fresh token's Identifier
    // makes it read.
    m_token = CRichTextToken();
    m_error.clear();
    m_lexer.Open(text);

    auto lines = std::make_unique<CRichTextLines>();
    for (;;) {
        std::unique_ptr<CRichTextLine> line;
        const LineResult result = ParseLine(line);
        if (result == LineResult::Failed) {
            errorOut = m_error;
            m_lexer.Close();
            return false;
        }
        if (result == LineResult::NoLine) {
            break;
        }
        lines->push_back(std::move(line));
    }
    m_lexer.Close();
    linesOut = std::move(lines);
    return true;
}

// Reads up to a newline, the end or a '\0'. With no block read yet, the end or a '\0' gives
// NoLine, which ends the parse; after that it only ends the line.
CRichTextParser::LineResult CRichTextParser::ParseLine(std::unique_ptr<CRichTextLine>& line)
{
    // When a style block goes on, ParseStyleBlock reads the next token itself, so reading one here
    // would lose text.
    if (m_token.kind != Token::StyleContinues) {
        m_lexer.NextRawToken(m_token);
    }
    if (m_token.kind == Token::EndOfFile || m_token.kind == Token::Nul) {
        return LineResult::NoLine;
    }
    line = std::make_unique<CRichTextLine>();
    // The whole line came as one token. An empty line has the text "\n", so it still gets a block
    // in the current style.
    if (m_token.kind == Token::Newline) {
        auto block = std::make_unique<CTextBlock>(m_currentStyle);
        block->SetText(m_token.text);
        line->AddBlock(std::move(block));
        line->SetAlignment(m_lineAlignment);
        return LineResult::Line;
    }
    for (;;) {
        switch (m_token.kind) {
        case Token::EndOfFile:
        case Token::Nul:
            return LineResult::Line;
        case Token::Newline:
            // Text between the line's last block and the newline stays as the line's last text block.
            if (m_token.text != "\n") {
                auto block = std::make_unique<CTextBlock>(m_currentStyle);
                block->SetText(m_token.text);
                AddToLine(*line, std::move(block));
                line->SetAlignment(m_lineAlignment);
            }
            return LineResult::Line;
        case Token::StyleContinues:
        case Token::RawText:
        case Token::OpenBracket: {
            std::unique_ptr<CBaseBlock> block;
            if (!ParseBlock(block)) {
                return LineResult::Failed;
            }
            // A tag pair with nothing between, such as [style][/style], parses well but gives no
            // block.
            if (block) {
                AddToLine(*line, std::move(block));
            }
            // Set after ParseBlock because an alignment attribute in the tag just read applies to
            // this line too.
            line->SetAlignment(m_lineAlignment);
            break;
        }
        // In raw mode this is a "]" that closes no tag.
        default:
            Fail(kEndOfFileError);
            return LineResult::Failed;
        }
        // Returns before the next read, which would overwrite the mark that the next ParseLine
        // call needs.
        if (m_token.kind == Token::StyleContinues) {
            return LineResult::Line;
        }
        m_lexer.NextRawToken(m_token);
    }
}

// Expects StyleContinues, RawText or OpenBracket in m_token. Only the bracket goes past the
// switch, to the tag type that must follow it.
bool CRichTextParser::ParseBlock(std::unique_ptr<CBaseBlock>& block)
{
    switch (m_token.kind) {
    case Token::StyleContinues:
        return ParseStyleBlock(true, block);
    case Token::RawText: {
        auto text = std::make_unique<CTextBlock>(m_currentStyle);
        text->SetText(m_token.text);
        block = std::move(text);
        return true;
    }
    default:
        break;
    }
    if (!NextTag()) {
        return false;
    }
    if (m_token.kind != Token::TagType) {
        return Fail(kTagTypeError);
    }
    return m_token.tagType == Token::kStyle ? ParseStyleBlock(false, block) : ParseImageBlock(block);
}

// Reads the attributes, one run of text and the closing tag. After the text only a closing tag is
// accepted, so style tags cannot nest and one saved style is enough. With continuing set, the
// opening tag was read for an earlier line. A block still open at the end of the text fails the
// whole parse.
bool CRichTextParser::ParseStyleBlock(bool continuing, std::unique_ptr<CBaseBlock>& block)
{
    if (!continuing) {
        // Not done when continuing: it would replace the outer style with the block's own, and the
        // closing tag would then restore the wrong one.
        m_savedStyle = m_currentStyle;
        if (!ParseAttributes(true)) {
            return false;
        }
    }
    std::unique_ptr<CTextBlock> text;
    m_lexer.NextRawToken(m_token);
    if (m_token.kind == Token::RawText) {
        text = std::make_unique<CTextBlock>(m_currentStyle);
        text->SetText(m_token.text);
        // Brings the "[" after the text into m_token. Without text the raw read has already put it
        // there, so ParseClosingTag starts from the same token either way.
        if (!NextTag()) {
            return false;
        }
    } else if (m_token.kind == Token::Newline) {
        // The block goes on in the next line, in the style it has now.
        text = std::make_unique<CTextBlock>(m_currentStyle);
        text->SetText(m_token.text);
        m_token.kind = Token::StyleContinues;
        block = std::move(text);
        return true;
    }
    if (!ParseClosingTag(Token::kStyle)) {
        return false;
    }
    // Reached only at the closing tag, so the tag's style holds through all the lines the block
    // covers.
    m_currentStyle = m_savedStyle;
    block = std::move(text);
    return true;
}

// The text between the tags is the image's source. It must be on one line: a newline gives a
// Newline token, which ParseClosingTag refuses.
bool CRichTextParser::ParseImageBlock(std::unique_ptr<CBaseBlock>& block)
{
    m_savedImageAttributes = m_currentImageAttributes;
    std::unique_ptr<CImageBlock> image;
    bool ok = ParseAttributes(false);
    if (ok) {
        m_lexer.NextRawToken(m_token);
        if (m_token.kind == Token::RawText) {
            image = std::make_unique<CImageBlock>(m_currentImageAttributes);
            image->SetSource(m_token.text);
            ok = NextTag();
        }
    }
    ok = ok && ParseClosingTag(Token::kImage);
    // Restored on failure too, so one image's size never carries over to the next.
    m_currentImageAttributes = m_savedImageAttributes;
    if (ok) {
        block = std::move(image);
    }
    return ok;
}

// Reads name, "=" and value until "]", with whitespace between pairs skipped by the lexer. For
// size=20 the tokens are Attribute 3, Equals and the number 20, which ApplyStyleValue stores as
// 20.0f. Pairs take effect one by one, so when a name is repeated the later value is applied over
// the earlier.
bool CRichTextParser::ParseAttributes(bool styleTag)
{
    for (;;) {
        if (!NextTag()) {
            return false;
        }
        if (m_token.kind == Token::CloseBracket) {
            return true;
        }
        if (m_token.kind != Token::Attribute) {
            return Fail(kAttributeError);
        }
        // Copied now because the next NextTag call overwrites m_token.
        const int attribute = m_token.attribute;
        const std::string name = m_token.text;
        if (!NextTag()) {
            return false;
        }
        if (m_token.kind != Token::Equals) {
            return Fail(kEqualsError);
        }
        if (!NextTag()) {
            return false;
        }
        if (m_token.kind != Token::Value) {
            return Fail(kValueError);
        }
        const bool applied = styleTag ? ApplyStyleValue(attribute) : ApplyImageValue(attribute);
        if (!applied) {
            // m_token still holds the refused value. This message names the value and attribute in
            // place of a position.
            m_error = StringFormat("Received invalid value: %s for attribute: %s.", m_token.text.c_str(), name.c_str());
            return false;
        }
    }
}

// Changes m_currentStyle, from which the block is made afterwards. The value's kind is tested
// before anything is written, so a refused value leaves the style as it was. Image attributes such
// as width end in the default case and are refused.
bool CRichTextParser::ApplyStyleValue(int attribute)
{
    const Token& value = m_token;
    CRichTextStyle& style = m_currentStyle;
    switch (attribute) {
    case Token::kItalics:
    case Token::kUnderline:
        if (!IsBoolean(value)) {
            return false;
        }
        SetFlag(style.font.styleFlags, attribute == Token::kItalics ? kItalic : kUnderline,
                value.valueKind == Token::kTrue);
        return true;
    case Token::kFont:
        if (value.valueKind != Token::kString) {
            return false;
        }
        style.font.family = value.text;
        return true;
    case Token::kColor:
        if (value.valueKind != Token::kString) {
            return false;
        }
        // Any string counts as applied here, and so it does for the weight below; only a value of
        // another kind is an error.
        style.color = LKColor::FromString(value.text);
        return true;
    case Token::kWeight:
        if (value.valueKind != Token::kString) {
            return false;
        }
        style.SetWeight(value.text);
        return true;
    case Token::kSize:
        return ReadSize(value, kRichTextParserMaxFontSize, style.font.size);
    case Token::kSpecial: {
        const int special = SpecialOf(value);
        if (special < 0) {
            return false;
        }
        style.special = special;
        return true;
    }
    case Token::kAlignment:
        return ApplyAlignment();
    default:
        return false;
    }
}

// The counterpart for image tags: font attributes are refused here, while alignment is shared with
// style tags.
bool CRichTextParser::ApplyImageValue(int attribute)
{
    const Token& value = m_token;
    CRichTextImageAttributes& image = m_currentImageAttributes;
    switch (attribute) {
    case Token::kWidth:
        return ReadSize(value, kMaxImageSize, image.size.x);
    case Token::kHeight:
        return ReadSize(value, kMaxImageSize, image.size.y);
    case Token::kKeepAspect:
        if (!IsBoolean(value)) {
            return false;
        }
        image.keepAspect = value.valueKind == Token::kTrue;
        return true;
    case Token::kAlignment:
        return ApplyAlignment();
    default:
        return false;
    }
}

// "near", "center" and "far" in any case give 0, 1 and 2; ParseLine puts the number on the line.
bool CRichTextParser::ApplyAlignment()
{
    const int alignment = AlignmentOf(m_token);
    if (alignment < 0) {
        return false;
    }
    // The line alignment is never restored: it holds for the rest of the text.
    m_lineAlignment = alignment;
    return true;
}

// Expects the "[" in m_token already and ends with "]" there, so the caller goes on with a raw
// read. The tag type must be that of the opening tag.
bool CRichTextParser::ParseClosingTag(int tagType)
{
    if (m_token.kind != Token::OpenBracket) {
        return Fail(kOpenBracketError);
    }
    if (!NextTag()) {
        return false;
    }
    if (m_token.kind != Token::Slash) {
        return Fail(kSlashError);
    }
    if (!NextTag()) {
        return false;
    }
    if (m_token.kind != Token::TagType || m_token.tagType != tagType) {
        return Fail(tagType == Token::kStyle ? kStyleError : kImageError);
    }
    if (!NextTag()) {
        return false;
    }
    if (m_token.kind != Token::CloseBracket) {
        return Fail(kCloseBracketError);
    }
    return true;
}

// Sizes sub- and superscript text before adding it. After a text block of size 20 it gets 0.35 *
// 20 = 7, whatever size its own tag gave. A script block right after another one takes that
// block's size as its base.
void CRichTextParser::AddToLine(CRichTextLine& line, std::unique_ptr<CBaseBlock> block)
{
    if (block->GetKind() == CBaseBlock::kText) {
        auto& text = static_cast<CTextBlock&>(*block);
        if (text.GetSpecial() == kSuperscript || text.GetSpecial() == kSubscript) {
            const auto& blocks = line.GetBlocks();
            const CBaseBlock* last = blocks.empty() ? nullptr : blocks.back().get();
            const float base = last && last->GetKind() == CBaseBlock::kText
                                   ? static_cast<const CTextBlock*>(last)->GetFontSize()
                                   : m_currentStyle.font.size;
            text.SetFontSize(kScriptFactor * base);
        }
    }
    // Added last, because the base size above comes from the block that is last until now.
    line.AddBlock(std::move(block));
}

// The end of the text is no failure here: it arrives as an EndOfFile token, and the caller's own
// check reports it.
bool CRichTextParser::NextTag()
{
    if (!m_lexer.NextTagToken(m_token)) {
        return Fail(kLexicalError);
    }
    return true;
}

// The position is that of the lookahead, so it lies after the token that was refused. Returns
// false so that callers can return the call itself.
bool CRichTextParser::Fail(const char* message)
{
    m_error = StringFormat(message, m_lexer.GetLine(), m_lexer.GetColumn());
    return false;
}

}  // namespace RichText
