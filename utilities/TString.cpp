/*
 * Implements the string class's editing, searching and splitting by int positions, and free
 * functions for formatting, number parsing, conversion from Windows-1252 and log escaping. The
 * narrow formatting calls all end in StringFormatV, which measures the result and then prints it.
 * Left, Mid, Right and Tokenize return copies, while the Make, Replace and Trim functions change
 * the string itself. Split drives Tokenize through a position that the caller holds and that turns
 * to -1 at the end.
 */
#include "utilities/TString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <stdexcept>

namespace {

constexpr const char* kWhiteSpace = " \t\n\v\f\r";

unsigned char LowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A position equal to the length is accepted: Insert then appends and Mid gives an empty string.
// The operation's name becomes the exception's text.
void CheckPosition(int position, size_t length, const char* operation)
{
    if (position < 0 || static_cast<size_t>(position) > length)
        throw std::out_of_range(operation);
}

// Surrogate values and values above U+10FFFF have no UTF-16 form and become U+FFFD. Above U+FFFF
// the remaining 20 bits are split into two halves: U+1F600 leaves 0xF600, which gives D83D DE00.
void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out += u'\uFFFD';
    } else if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// Code page 1252 leaves these five bytes undefined; Windows maps each to the control character of the
// same value, where iconv refuses them.
bool IsUndefinedIn1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

}  // namespace

// The new text is complete before it replaces the old one, so an argument may point into this
// string's own characters.
void CTString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    *this = StringFormatV(format, args);
    va_end(args);
}

void CTString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    append(StringFormatV(format, args));
    va_end(args);
}

int CTString::Insert(int index, const std::string& text)
{
    CheckPosition(index, size(), "CTString::Insert");
    insert(static_cast<size_t>(index), text);
    return static_cast<int>(size());
}

CTString CTString::Left(int count) const
{
    if (count <= 0)
        return {};
    // substr stops at the end of the text, so a count beyond the length gives the whole string,
    // unlike Right.
    return CTString(substr(0, static_cast<size_t>(count)));
}

CTString CTString::Mid(int start) const
{
    CheckPosition(start, size(), "CTString::Mid");
    return CTString(substr(static_cast<size_t>(start)));
}

CTString CTString::Mid(int start, int count) const
{
    // Checked before count, so a start beyond the length throws even when nothing is asked for.
    CheckPosition(start, size(), "CTString::Mid");
    if (count <= 0)
        return {};
    return CTString(substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

CTString CTString::Right(int count) const
{
    if (count <= 0 || static_cast<size_t>(count) > size())
        return {};
    return CTString(substr(size() - static_cast<size_t>(count)));
}

CTString& CTString::MakeLower()
{
    for (char& c : *this)
        c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
    return *this;
}

int CTString::Compare(const char* other) const
{
    // Null counts as the empty string, and strcmp stops at the first zero byte. The result is
    // brought to exactly -1, 0 or 1.
    const int result = std::strcmp(c_str(), other ? other : "");
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Only A to Z are folded, so accented letters of the ANSI code page still differ by case. Bytes
// compare as unsigned, which puts those from 0x80 up after ASCII. Callers may rely on the sign
// only, as the result is the byte difference.
int CTString::CompareNoCase(const char* other) const
{
    const auto* left = reinterpret_cast<const unsigned char*>(c_str());
    const auto* right = reinterpret_cast<const unsigned char*>(other ? other : "");
    for (;; ++left, ++right) {
        const int difference = LowerAscii(*left) - LowerAscii(*right);
        // Testing the left byte is enough: without a difference, a zero there means that both
        // texts end here.
        if (difference != 0 || *left == 0)
            return difference;
    }
}

int CTString::ReverseFind(const char* text, int start) const
{
    if (!text)
        return -1;
    // start is the last position at which a match may begin; the match itself may reach beyond it.
    const size_t found = rfind(text, start < 0 ? npos : static_cast<size_t>(start));
    return found == npos ? -1 : static_cast<int>(found);
}

int CTString::Replace(const char* oldText, const char* newText)
{
    if (!newText)
        newText = "";
    // An empty old text would match at every position. Equal texts return 0 even when the text
    // occurs, because nothing would change.
    if (empty() || !oldText || !*oldText || std::strcmp(oldText, newText) == 0)
        return 0;
    const size_t oldLength = std::strlen(oldText);
    const size_t newLength = std::strlen(newText);
    int count = 0;
    size_t position = 0;
    // Resuming after the inserted text keeps a replacement that contains the old text from looping.
    while ((position = find(oldText, position)) != npos) {
        replace(position, oldLength, newText, newLength);
        ++count;
        position += newLength;
        if (position >= size())
            break;
    }
    return count;
}

int CTString::Replace(char oldChar, char newChar)
{
    if (empty() || oldChar == newChar)
        return 0;
    int count = 0;
    for (char& c : *this) {
        if (c == oldChar) {
            c = newChar;
            ++count;
        }
    }
    return count;
}

// Returns the text from position to the next delimiter, then moves position past the whole run of
// delimiters. Runs therefore give no empty tokens, but a delimiter at the very start does: ",a,,b"
// split at "," gives "", "a" and "b" with positions 1, 4 and 5, and the following call sets -1.
CTString CTString::Tokenize(const char* delimiters, int& position) const
{
    if (position < 0 || empty() || static_cast<size_t>(position) >= size()) {
        position = -1;
        return {};
    }
    const size_t start = static_cast<size_t>(position);
    const bool haveSet = delimiters && *delimiters;
    size_t end = haveSet ? find_first_of(delimiters, start) : npos;
    if (end == npos)
        end = size();
    CTString token(substr(start, end - start));
    const size_t next = haveSet ? find_first_not_of(delimiters, end + 1) : npos;
    // The last token leaves position at the size, not at -1, so Split still keeps that token; the
    // end is reported by the call after it.
    position = static_cast<int>(next == npos ? size() : next);
    return token;
}

std::vector<CTString> CTString::Split(const char* delimiters) const
{
    std::vector<CTString> tokens;
    int position = 0;
    for (;;) {
        CTString token = Tokenize(delimiters, position);
        if (position == -1)
            break;
        tokens.push_back(std::move(token));
    }
    // An empty string has no tokens and is returned as its own single piece, so the result holds
    // at least one entry.
    if (tokens.empty())
        tokens.push_back(*this);
    return tokens;
}

// Changes the string itself and returns a copy of the trimmed text.
CTString CTString::Trim()
{
    TrimLeft(kWhiteSpace);
    TrimRight(kWhiteSpace);
    return *this;
}

CTString& CTString::TrimLeft(const char* characters)
{
    if (empty() || !characters || !*characters)
        return *this;
    const size_t first = find_first_not_of(characters);
    if (first == npos)
        clear();
    else
        erase(0, first);
    return *this;
}

CTString& CTString::TrimRight(const char* characters)
{
    if (empty() || !characters || !*characters)
        return *this;
    const size_t last = find_last_not_of(characters);
    if (last == npos)
        clear();
    else
        erase(last + 1);
    return *this;
}

CTString& CTString::TrimRight(char character)
{
    // An empty string also gives npos here, so it needs no check of its own.
    const size_t last = find_last_not_of(character);
    if (last == npos)
        clear();
    else
        erase(last + 1);
    return *this;
}

CTString StringFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CTString text = StringFormatV(format, args);
    va_end(args);
    return text;
}

CTString StringFormatV(const char* format, va_list args)
{
    if (!format)
        return {};
    va_list measureArgs;
    // vsnprintf uses up the argument list it is given, so measuring works on a copy and args stays
    // fresh for the printing pass.
    va_copy(measureArgs, args);
    const int length = std::vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    if (length <= 0)
        return {};
    // One byte more than the measured length, for the terminator that vsnprintf writes.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    // Text after an embedded zero character is dropped.
    return CTString(buffer.c_str());
}

std::u16string WStringFormat(const wchar_t* format, ...)
{
    if (!format)
        return {};
    // A growing memory stream formats in one pass without truncation; swprintf cannot measure.
    wchar_t* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_wmemstream(&buffer, &length);
    if (!stream)
        return {};
    va_list args;
    va_start(args, format);
    const int written = std::vfwprintf(stream, format, args);
    va_end(args);
    // Closing the stream brings buffer and length up to date, so it must come before the loop
    // reads them. The buffer outlives the stream and is freed separately.
    std::fclose(stream);
    std::u16string text;
    if (written > 0) {
        for (const wchar_t* c = buffer; *c; ++c)
            AppendUtf16(text, static_cast<char32_t>(*c));
    }
    std::free(buffer);
    return text;
}

int StringToInt(const std::string& text)
{
    // atoi's rules, with out-of-range values held at the int limits instead of undefined.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol stops at the limits of long, which can be wider than int, so the int limits are
    // applied here. Text without a leading number gives 0.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float StringToFloat(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

// Matches the delimiter as a whole, not as a set of characters as Tokenize does. Neighbouring
// delimiters give an empty piece, but one at the very end adds none: with ";", "a;;b" gives "a",
// "" and "b", while "a;" gives only "a". An empty text gives one empty piece.
std::vector<CTString> SplitString(const std::string& text, const std::string& delimiter)
{
    if (delimiter.empty())
        return { CTString(text) };
    std::vector<CTString> pieces;
    size_t start = 0;
    for (;;) {
        const size_t match = text.find(delimiter, start);
        if (match == std::string::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, match - start));
        start = match + delimiter.size();
        if (start >= text.size())
            return pieces;
    }
}

CTString AnsiToUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    iconv_t converter = iconv_open("UTF-8", "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    // One 1252 byte becomes at most three UTF-8 bytes.
    std::string out(text.size() * 3, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPosition = out.data();
    size_t outLeft = out.size();
    bool failed = false;
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &outPosition, &outLeft) != static_cast<size_t>(-1))
            continue;
        // When iconv refuses a byte, it leaves the pointers and counters at what it has converted
        // so far, with in at that byte, so the loop can write it by hand and resume behind it.
        const auto byte = static_cast<unsigned char>(*in);
        // Values from 0x80 to 0xBF take 0xC2 and then the byte itself in UTF-8, so 0x81 becomes C2
        // 81. Any other failure discards the whole result.
        if (errno != EILSEQ || !IsUndefinedIn1252(byte) || outLeft < 2) {
            failed = true;
            break;
        }
        *outPosition++ = static_cast<char>(0xC2);
        *outPosition++ = static_cast<char>(byte);
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    if (failed)
        return {};
    // outLeft is the unused rest of the worst-case buffer, which is cut off here.
    out.resize(out.size() - outLeft);
    return CTString(std::move(out));
}

CTString EscapeForLog(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    CTString escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        // As a signed char, UTF-8 bytes from 0x80 up would be negative and fall under the test for
        // values below 0x20.
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                escaped += "\\x";
                // High four bits first: 0x1B is written as "\x1B".
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 0x0F];
            } else {
                escaped += character;
            }
        }
    }
    return escaped;
}
