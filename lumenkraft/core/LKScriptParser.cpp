/*
 * Turns a text script into a tree of value lists by recursive descent with one byte of lookahead.
 * Parse resets the state and runs ParseBlock, which adds one item per statement; ParseStatement
 * reads the name and goes on to ParseValue or ParseNestedBlock, and the latter calls ParseBlock
 * again. NextToken leaves a token's text in m_text and clears it on the next call, so callers use
 * or copy it first. A failed statement is reported where it is found and travels up as false.
 */
#include "lumenkraft/core/LKScriptParser.h"

#include "utilities/ByteBuffer.h"
#include "utilities/Stream.h"
#include "utilities/TString.h"
#include "utilities/ValueList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the first character of a name is held to a letter or "_"; a path such as a.b-2|c is
// therefore one token.
bool IsIdentifierChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '-' || c == '.' || c == '|'; }

// The line feed is no blank here, because NextToken must see it to count lines and to end a
// comment.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

struct Keyword {
    std::string_view text;
    int token;
};

// Matched with case, so True is an ordinary name. The codes for true, yes and on stay apart until
// ParseValue folds them into one value, and so do those for false, no and off.
constexpr Keyword kKeywords[] = {
    { "property", CLKScriptParser::kTokenProperty },
    { "true", CLKScriptParser::kTokenTrue },
    { "false", CLKScriptParser::kTokenFalse },
    { "null", CLKScriptParser::kTokenNull },
    { "yes", CLKScriptParser::kTokenYes },
    { "no", CLKScriptParser::kTokenNo },
    { "on", CLKScriptParser::kTokenOn },
    { "off", CLKScriptParser::kTokenOff },
    { "blob", CLKScriptParser::kTokenBlob },
};

// Optional "-" and decimal digits, saturating at the limits of the range ("-" alone gives 0).
int64_t ToInteger(const std::string& text, int64_t low, int64_t high)
{
    size_t index = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        index = 1;
    }
    int64_t value = 0;
    for (; index < text.size() && IsDigit(text[index]); ++index) {
        const int digit = text[index] - '0';
        if (negative) {
            // The limit is tested before multiplying, so the arithmetic cannot overflow. For
            // -2147483649 with the 32-bit limits, the last step has value -214748364 and digit 9;
            // (low + 9) / 10 is -214748363, so value is below it and becomes low. Counting
            // downwards lets low itself be reached, which has no positive counterpart.
            value = value < (low + digit) / 10 ? low : value * 10 - digit;
        } else {
            // Once value is high it stays there, since high is above (high - digit) / 10 for each
            // further digit.
            value = value > (high - digit) / 10 ? high : value * 10 + digit;
        }
    }
    return value < low ? low : (value > high ? high : value);
}

// Decimal with "." whatever the locale, no exponent; text without digits gives 0.
double ToReal(const std::string& text)
{
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const bool negative = first != last && *first == '-';
    // On an error from_chars leaves value untouched, so a range error needs its own answer below.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Only too many integer digits overflow; too many fraction digits round to 0.
        bool big = false;
        for (const char* c = first; c != last && *c != '.'; ++c) {
            // A nonzero digit before the point means too large, as in 1 followed by 400 zeros;
            // without one the number was too small.
            big = big || (*c >= '1' && *c <= '9');
        }
        const double magnitude = big ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }
    return error == std::errc() ? value : 0.0;
}

}  // namespace

bool CLKScriptParser::Parse(CValueList& tree, CStream& input, LKScriptError* error)
{
    m_error = error;
    // The blank makes the first NextToken skip it and fetch the first real byte.
    m_look = ' ';
    m_line = 1;
    m_depth = 0;
    m_chunkNext = 0;
    m_chunkEnd = 0;
    const bool success = ParseBlock(tree, input);
    // The stream ends where reading a byte at a time would have left it.
    if (m_chunkNext < m_chunkEnd) {
        // The offset is negative: with 300 bytes read and 120 taken, the stream moves back by 180.
        // It must therefore support seeking backwards.
        input.Seek(m_chunkNext - m_chunkEnd, CStream::kFromCurrent);
    }
    m_chunkNext = 0;
    m_chunkEnd = 0;
    return success;
}

// One byte into the lookahead. At the end of the input the lookahead turns blank, so the last byte,
// already taken, is never read twice and a token ending the input is never lost.
bool CLKScriptParser::ReadLookahead(CStream& input)
{
    if (m_chunkNext == m_chunkEnd) {
        const int count = input.Read(m_chunk, kChunkSize);
        m_chunkNext = 0;
        // Zero and negative counts both mean the end. The two indexes are then equal, so a further
        // call asks the stream again.
        m_chunkEnd = count > 0 ? count : 0;
        if (m_chunkEnd == 0) {
            m_look = ' ';
            return false;
        }
    }
    m_look = m_chunk[m_chunkNext++];
    return true;
}

// Starts at the lookahead the previous token left behind and stops with the lookahead just past
// the new token.
int CLKScriptParser::NextToken(CStream& input)
{
    m_text.clear();
    // White space and comments. Two slashes (blanks may stand between them) start a comment to the end
    // of the line; a single slash before a token is dropped.
    int slashes = 0;
    for (;;) {
        if (slashes < 2) {
            if (m_look == '/') {
                ++slashes;
            } else if (m_look == '\n') {
                slashes = 0;
                // A line feed is counted when it is skipped, not when it enters the lookahead, so
                // after a name or number m_line is still the line that token stands on.
                ++m_line;
            } else if (!IsBlank(m_look)) {
                break;
            }
        } else if (m_look == '\n') {
            slashes = 0;
            ++m_line;
        }
        if (!ReadLookahead(input)) {
            return kTokenEnd;
        }
    }

    if (m_look == '_' || IsLetter(m_look)) {
        return ReadIdentifier(input);
    }
    if (IsDigit(m_look) || m_look == '-') {
        return ReadNumber(input);
    }
    // A number may start with its point: .5 is a real. A lone point is one too, and ToReal makes
    // it 0.
    if (m_look == '.') {
        AppendDigits(input);
        return kTokenReal;
    }
    if (m_look == '"' || m_look == '\'') {
        return ReadQuoted(input);
    }
    // The unsigned cast keeps bytes from 128 up positive and below 256, so they cannot collide
    // with the named token codes. m_text stays empty for such a token.
    const int token = static_cast<unsigned char>(m_look);
    ReadLookahead(input);
    return token;
}

int CLKScriptParser::ReadIdentifier(CStream& input)
{
    do {
        m_text += m_look;
    } while (ReadLookahead(input) && IsIdentifierChar(m_look));
    // Most names are no keyword: the length and the first letter turn them away without a comparison.
    const std::string_view text = m_text;
    for (const Keyword& keyword : kKeywords) {
        if (text.size() == keyword.text.size() && text[0] == keyword.text[0] && text == keyword.text) {
            return keyword.token;
        }
    }
    return kTokenName;
}

// Appends the lookahead and the digits after it; false when the input ended on the way.
bool CLKScriptParser::AppendDigits(CStream& input)
{
    // The first character is appended unchecked, which lets callers start on a "-" or a point.
    do {
        m_text += m_look;
        if (!ReadLookahead(input)) {
            return false;
        }
    } while (IsDigit(m_look));
    return true;
}

// 12 is an integer, -3.5 a real and 12L a 64-bit integer. The L is consumed but kept out of
// m_text.
int CLKScriptParser::ReadNumber(CStream& input)
{
    if (!AppendDigits(input)) {
        return kTokenInteger;
    }
    if (m_look == '.') {
        AppendDigits(input);
        return kTokenReal;
    }
    if (m_look == 'L') {
        ReadLookahead(input);
        return kTokenInteger64;
    }
    return kTokenInteger;
}

// No escapes: everything up to the same quote character is taken as it is, line feeds uncounted.
int CLKScriptParser::ReadQuoted(CStream& input)
{
    const char quote = m_look;
    bool closed = false;
    while (ReadLookahead(input)) {
        if (m_look == quote) {
            closed = true;
            break;
        }
        m_text += m_look;
    }
    if (closed) {
        ReadLookahead(input);
    } else {
        ReportError(quote == '"' ? StringFormat("Missing end '\"' on line %d", m_line)
                                 : StringFormat("Missing end \"'\" on line %d", m_line),
                    "");
    }
    // Quoted text gets the same code as a bare name and skips the keyword table, so "true" in
    // quotes is a string while true without them is a boolean.
    return kTokenName;
}

bool CLKScriptParser::ParseBlock(CValueList& list, CStream& input)
{
    bool success = true;
    for (;;) {
        const int token = NextToken(input);
        if (token == kTokenEnd || token == '}' || !success) {
            break;
        }
        // The item joins the list before its statement is parsed, so a failed statement stays in
        // the tree as far as it was filled.
        CValueListItem* item = list.AddItem();
        success = ParseStatement(token, item, input) && success;
    }
    return success;
}

bool CLKScriptParser::ParseStatement(int token, CValueListItem* item, CStream& input)
{
    if (token == kTokenProperty) {
        if (NextToken(input) != kTokenName) {
            return FailPropertyFormat();
        }
        // Copied, because reading the path overwrites m_text.
        const std::string id = m_text;
        if (NextToken(input) != kTokenName) {
            return FailPropertyFormat();
        }
        // The statement property w a.b becomes an item named property_w whose list holds the
        // marker, the id w and the path a.b. The unique_ptr owns the list until the item is ready
        // to receive it.
        auto forward = std::make_unique<CValueList>();
        forward->AddString("__TYPE", "ForwardProperty");
        forward->AddString("id", id);
        forward->AddString("path", m_text);
        item->SetName(StringFormat("property_%s", id.c_str()));
        item->SetType(kValueTypeBlock);
        item->SetBlock(forward.release());
        return true;
    }
    // An integer may name a statement, but a keyword may not unless it is quoted: on: 1 fails
    // here.
    if (token != kTokenName && token != kTokenInteger) {
        return Fail("Unknown identifier '%s' on line %d", "");
    }
    item->SetName(m_text);
    const int next = NextToken(input);
    if (next == ':') {
        return ParseValue(item, input);
    }
    // Without a colon the block is an item and gets the marker; the form with a colon reaches
    // ParseNestedBlock through ParseValue and gets none.
    if (next == '{') {
        return ParseNestedBlock(item, input, true);
    }
    return Fail("Unknown identifier '%s' on line %d, expected ':' or '{'", item->GetName());
}

bool CLKScriptParser::ParseValue(CValueListItem* item, CStream& input)
{
    switch (NextToken(input)) {
    case kTokenName:
        item->SetType(kValueTypeString);
        item->SetString(m_text);
        return true;
    case kTokenInteger:
        item->SetType(kValueTypeInt32);
        // Numbers out of range are clamped, not refused: 3000000000 without an L is stored as
        // 2147483647.
        item->SetInt32(static_cast<int32_t>(
            ToInteger(m_text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        return true;
    case kTokenInteger64:
        item->SetType(kValueTypeInt64);
        item->SetInt64(ToInteger(m_text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
        return true;
    case kTokenReal:
        item->SetType(kValueTypeDouble);
        item->SetDouble(ToReal(m_text));
        return true;
    case kTokenTrue:
    case kTokenYes:
    case kTokenOn:
        item->SetType(kValueTypeBool);
        item->SetBool(true);
        return true;
    case kTokenFalse:
    case kTokenNo:
    case kTokenOff:
        item->SetType(kValueTypeBool);
        item->SetBool(false);
        return true;
    case kTokenNull:
        // A null is an item of block type for which no list is set.
        item->SetType(kValueTypeBlock);
        return true;
    case kTokenBlob:
        return ParseBlob(item, input);
    case '{':
        return ParseNestedBlock(item, input, false);
    default:
        return Fail("Unknown value type '%s' on line %d", item->GetName());
    }
}

// Reads the rest of blob("text") after the keyword; a bare name is accepted in place of the quoted
// string.
bool CLKScriptParser::ParseBlob(CValueListItem* item, CStream& input)
{
    item->SetType(kValueTypeBlob);
    if (NextToken(input) != '(') {
        return Fail("Unknown identifier '%s' on line %d, expected '('", item->GetName());
    }
    if (NextToken(input) != kTokenName) {
        return Fail("Unknown identifier '%s' on line %d, expected a \"string\"", item->GetName());
    }
    // The buffer takes the bytes of the text as they are, with no terminator. It is handed to the
    // item before the closing bracket is checked, so it is not lost when that is missing.
    auto* blob = new CByteBuffer(m_text.size());
    if (!m_text.empty()) {
        std::copy(m_text.begin(), m_text.end(), reinterpret_cast<char*>(blob->GetData()));
    }
    item->SetBlob(blob);
    if (NextToken(input) != ')') {
        return Fail("Unknown identifier '%s' on line %d, expected ')'", item->GetName());
    }
    return true;
}

// An item block ends with its "__TYPE" marker; nested values do not.
bool CLKScriptParser::ParseNestedBlock(CValueListItem* item, CStream& input, bool itemBlock)
{
    item->SetType(kValueTypeBlock);
    // The top level has depth 0, so 128 blocks may be open inside one another and the next "{" is
    // refused before any recursion.
    if (m_depth >= kMaxNesting) {
        ReportError(StringFormat("Nesting deeper than %d levels on line %d", kMaxNesting, m_line), item->GetName());
        return false;
    }
    auto block = std::make_unique<CValueList>();
    ++m_depth;
    const bool success = ParseBlock(*block, input);
    --m_depth;
    if (itemBlock) {
        block->AddString("__TYPE", "LKItem");
    }
    // Attached after a failure too, which keeps the statements parsed before it.
    item->SetBlock(block.release());
    return success;
}

// The messages that name the token just read and the line.
bool CLKScriptParser::Fail(const char* format, const std::string& context)
{
    // The format must take the token text first and the line second.
    ReportError(StringFormat(format, m_text.c_str(), m_line), context);
    return false;
}

bool CLKScriptParser::FailPropertyFormat()
{
    ReportError(StringFormat("Expected property format 'property <id> <src property path>' on line %d", m_line), "");
    return false;
}

void CLKScriptParser::ReportError(const std::string& message, const std::string& context)
{
    // Callers that want no message pass null; the result of the parse is the same.
    if (!m_error) {
        return;
    }
    m_error->message = message;
    m_error->location = context;
}
