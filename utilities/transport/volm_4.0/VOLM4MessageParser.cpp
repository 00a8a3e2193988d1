#include "utilities/transport/volm_4.0/VOLM4MessageParser.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

const std::string kContentLengthHeader = "Content-Length";

// Byte classes, looked up once per byte. Bytes 0x80 and above are never white space, whatever the locale.
enum : uint8_t {
    kWhite = 1,    // space, tab, LF, vertical tab, form feed, CR
    kLineEnd = 2,  // CR, LF
    kNameEnd = 4,  // ":" or white space
};

constexpr std::array<uint8_t, 256> MakeByteClasses()
{
    std::array<uint8_t, 256> classes {};
    for (unsigned char c : { ' ', '\t', '\n', '\v', '\f', '\r' })
        classes[c] = kWhite | kNameEnd;
    classes[static_cast<unsigned char>('\r')] |= kLineEnd;
    classes[static_cast<unsigned char>('\n')] |= kLineEnd;
    classes[static_cast<unsigned char>(':')] = kNameEnd;
    return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

bool Is(char c, uint8_t byteClass) { return (kByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0; }
bool IsWhite(char c) { return Is(c, kWhite); }
bool IsBlank(char c) { return (kByteClasses[static_cast<unsigned char>(c)] & (kWhite | kLineEnd)) == kWhite; }
bool IsLineEnd(char c) { return Is(c, kLineEnd); }
bool IsNameEnd(char c) { return Is(c, kNameEnd); }

void TrimWhite(std::string& value)
{
    size_t last = value.size();
    while (last > 0 && IsWhite(value[last - 1]))
        --last;
    size_t first = 0;
    while (first < last && IsWhite(value[first]))
        ++first;
    value.erase(last);
    value.erase(0, first);
}

// Reads the header section of one message up to `end`, the end of the text or the header limit.
struct Scanner {
    std::string_view text;
    size_t end;
    size_t pos = 0;

    bool AtEnd() const { return pos >= end; }
    char Peek() const { return text[pos]; }
    // One CR if there is one, then one LF if there is one.
    void SkipLineBreak()
    {
        if (!AtEnd() && Peek() == '\r')
            ++pos;
        if (!AtEnd() && Peek() == '\n')
            ++pos;
    }
    bool AtLineBreak() const
    {
        return !AtEnd() && (Peek() == '\n' || (Peek() == '\r' && pos + 1 < end && text[pos + 1] == '\n'));
    }
    template <typename Predicate>
    void SkipWhile(Predicate predicate)
    {
        while (!AtEnd() && predicate(Peek()))
            ++pos;
    }
    template <typename Predicate>
    std::string_view TakeUntil(Predicate stop)
    {
        const size_t start = pos;
        while (!AtEnd() && !stop(Peek()))
            ++pos;
        return text.substr(start, pos - start);
    }
};

enum class HeadersResult {
    Done,
    ReachedEnd,
    Malformed,
};

// Header lines up to the empty line. A name seen again replaces the earlier value.
HeadersResult ReadHeaders(Scanner& in, CVOLM4_Message& message)
{
    for (;;) {
        if (in.AtLineBreak()) {
            in.SkipLineBreak();
            return HeadersResult::Done;
        }
        const std::string_view name = in.TakeUntil(IsNameEnd);
        if (in.AtEnd())
            return HeadersResult::ReachedEnd;
        in.SkipWhile(IsWhite);
        if (in.AtEnd())
            return HeadersResult::ReachedEnd;
        if (in.Peek() != ':')
            return HeadersResult::Malformed;
        ++in.pos;
        if (in.AtEnd())
            return HeadersResult::ReachedEnd;
        std::string value;
        // A line that begins with a blank continues the value, its blanks included.
        do {
            const std::string_view part = in.TakeUntil(IsLineEnd);
            if (in.AtEnd())
                return HeadersResult::ReachedEnd;
            value.append(part);
            TrimWhite(value);
            in.SkipLineBreak();
            if (in.AtEnd())
                return HeadersResult::ReachedEnd;
        } while (IsBlank(in.Peek()));
        message.SetHeader(std::string(name), std::move(value));
    }
}

enum class LengthResult {
    Valid,
    Invalid,
};

// strtol's reading of a decimal: leading white space, an optional sign, the digits up to the first other
// byte; no digits gives 0. A negative length or one over the body limit is invalid.
LengthResult ReadContentLength(const std::string& value, size_t& length)
{
    size_t i = 0;
    while (i < value.size() && IsWhite(value[i]))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    length = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        length = length * 10 + static_cast<size_t>(value[i] - '0');
        if (length > kMaxVolm4BodyBytes)
            return LengthResult::Invalid;
    }
    if (negative && length != 0)
        return LengthResult::Invalid;
    return LengthResult::Valid;
}

}  // namespace

std::string CVOLM4MessageParser::Serialize(const CVOLM4_Message& message) const
{
    const CMemoryBuffer2* body = message.GetBody();
    const size_t bodySize = body ? body->GetSize() : 0;
    std::string text;
    text.reserve(message.GetVerb().size() + message.GetResource().size() + 64 * (message.GetHeaders().size() + 1) +
                 bodySize);
    text.append(message.GetVerb()).append(1, ' ').append(message.GetResource()).append("\r\n");
    for (const auto& [name, value] : message.GetHeaders())
        text.append(name).append(": ").append(value).append("\r\n");
    text.append("\r\n");
    // The whole body, zero bytes included: "Content-Length" counts all of them.
    if (bodySize > 0)
        text.append(static_cast<const char*>(body->GetData()), bodySize);
    return text;
}

std::unique_ptr<CVOLM4_Message> CVOLM4MessageParser::Parse(std::string_view text)
{
    m_complete = true;
    m_malformed = false;
    m_position = 0;
    if (text.empty())
        return nullptr;

    const size_t end = std::min(text.size(), kMaxVolm4HeaderBytes);
    Scanner in { text, end };
    // Running out of text waits for more; running into the header limit can never end well.
    auto stopAtEnd = [&]() {
        if (end < text.size()) {
            SetMalformed();
            m_position = end;
        } else {
            SetIncomplete();
            m_position = in.pos;
        }
    };

    // One empty line before the start line is tolerated.
    in.SkipLineBreak();
    if (in.AtEnd()) {
        stopAtEnd();
        return nullptr;
    }
    const std::string_view verb = in.TakeUntil(IsWhite);
    if (in.AtEnd()) {
        stopAtEnd();
        return nullptr;
    }
    in.SkipWhile(IsBlank);
    if (in.AtEnd()) {
        stopAtEnd();
        return nullptr;
    }
    const std::string_view resource = in.TakeUntil(IsLineEnd);
    if (in.AtEnd()) {
        stopAtEnd();
        return nullptr;
    }
    in.SkipLineBreak();
    auto message = std::make_unique<CVOLM4_Message>(std::string(verb), std::string(resource));
    in.SkipWhile(IsBlank);
    if (in.AtEnd()) {
        stopAtEnd();
        return message;
    }

    switch (ReadHeaders(in, *message)) {
    case HeadersResult::ReachedEnd:
        stopAtEnd();
        return message;
    case HeadersResult::Malformed:
        // Only the text up to the fault is dropped, never body bytes after it, so the bytes that follow are
        // read the same way however they were cut into chunks.
        SetMalformed();
        m_position = in.pos;
        return message;
    case HeadersResult::Done:
        break;
    }
    m_position = in.pos;
    ParseBody(text, *message);
    return message;
}

void CVOLM4MessageParser::ParseBody(std::string_view text, CVOLM4_Message& message)
{
    const CVOLM4_Message::HeaderMap& headers = message.GetHeaders();
    auto header = headers.find(kContentLengthHeader);
    if (header == headers.end() || header->second.empty())
        return;
    size_t length = 0;
    if (ReadContentLength(header->second, length) != LengthResult::Valid) {
        SetMalformed();
        return;
    }
    if (text.size() - m_position < length) {
        SetIncomplete();
        return;
    }
    auto body = std::make_unique<CMemoryBuffer2>(length);
    body->Write(0, text.data() + m_position, length);
    message.SetBody(std::move(body));
    m_position += length;
}
