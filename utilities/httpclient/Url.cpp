/*
 * Splits a URL in two passes: Lex cuts the text into text and delimiter tokens, then TokenMatcher
 * takes them from the front in a fixed order and fills a CUrl. ParseUrl runs both, adds the
 * default scheme and port, and clears the result when either pass fails. The tokens are views into
 * the parsed string, which has to outlive them. UrlForLog uses neither pass and works on the raw
 * text, so it also copes with text that ParseUrl rejects.
 */
#include "utilities/httpclient/Url.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

enum class TokenKind { Text = 0, Delimiter = 1 };

struct Token {
    TokenKind kind;
    std::string_view text;
};

struct DefaultPort {
    const char* scheme;
    int port;
};

constexpr DefaultPort kDefaultPorts[] = {
    {"http", 80}, {"https", 443}, {"amqp", 5672}, {"amqps", 5671}, {"ftp", 21}, {"ftps", 990}, {"sftp", 22},
};

bool IsDelimiter(char c)
{
    return c != '\0' && std::strchr("#&/:=?@", c) != nullptr;
}

// Bytes of the word character at position (a percent triplet is one character of three bytes); 0 when none.
size_t WordCharacterLength(std::string_view text, size_t position)
{
    const char c = text[position];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '-' || c == '.' || c == '_') {
        return 1;
    }
    // A cut-off triplet such as "%4" at the end of the text is no character at all and makes Lex
    // fail.
    if (c == '%' && position + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[position + 1]))
        && std::isxdigit(static_cast<unsigned char>(text[position + 2]))) {
        return 3;
    }
    return 0;
}

// Inside a fragment "&" and "=" are ordinary characters, so "#a=1&b" gives one text token after
// the "#" rather than five.
size_t FragmentCharacterLength(std::string_view text, size_t position)
{
    const size_t word = WordCharacterLength(text, position);
    if (word != 0) {
        return word;
    }
    return std::strchr("!$&+=", text[position]) != nullptr && text[position] != '\0' ? 1 : 0;
}

enum class LexState { BetweenTokens, Segment, AfterDot, Fragment };

// Cuts the text into text and delimiter tokens; false on a character outside the classes or a misplaced dot.
bool Lex(std::string_view text, std::vector<Token>& tokens)
{
    LexState state = LexState::BetweenTokens;
    size_t start = 0;
    size_t i = 0;
    const auto emitText = [&](size_t end) { tokens.push_back({TokenKind::Text, text.substr(start, end - start)}); };
    const auto emitDelimiter = [&](size_t at) { tokens.push_back({TokenKind::Delimiter, text.substr(at, 1)}); };

    // The only successful exit is in BetweenTokens: at the end of the text the other states first
    // emit their pending token or fail, then come round once more.
    for (;;) {
        const bool atEnd = i >= text.size();
        switch (state) {
        case LexState::BetweenTokens:
            if (atEnd) {
                return true;
            }
            // Tested before the word characters, which include the dot; otherwise ".a" would start
            // a segment.
            if (text[i] == '.') {
                return false;
            }
            if (text[i] == '#') {
                emitDelimiter(i);
                // The fragment's text starts behind the "#" and is emitted even when empty, so
                // Match can expect both tokens together.
                start = ++i;
                state = LexState::Fragment;
            } else if (WordCharacterLength(text, i) != 0) {
                start = i;
                state = LexState::Segment;
            } else if (IsDelimiter(text[i])) {
                emitDelimiter(i++);
            } else {
                return false;
            }
            break;
        case LexState::Segment:
            if (atEnd) {
                emitText(i);
                state = LexState::BetweenTokens;
            } else if (text[i] == '.') {
                ++i;
                state = LexState::AfterDot;
            } else if (const size_t length = WordCharacterLength(text, i); length != 0) {
                i += length;
            } else {
                emitText(i);
                state = LexState::BetweenTokens;
            }
            break;
        case LexState::AfterDot:
            // A segment may hold dots but not end with one.
            if (atEnd || WordCharacterLength(text, i) == 0) {
                return false;
            }
            // The character stays for Segment to consume, so "a..b" passes while "a." and "a.."
            // fail.
            state = LexState::Segment;
            break;
        case LexState::Fragment:
            if (atEnd) {
                emitText(i);
                state = LexState::BetweenTokens;
            } else if (const size_t length = FragmentCharacterLength(text, i); length != 0) {
                i += length;
            } else if (text[i] == '?') {
                // Only "?" ends a fragment early, which is why the query is matched after the
                // fragment; a "/" or second "#" fails.
                emitText(i);
                state = LexState::BetweenTokens;
            } else {
                return false;
            }
            break;
        }
    }
}

// Reads the URL parts off the token list in their fixed order.
class TokenMatcher {
public:
    explicit TokenMatcher(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    bool Match(CUrl& url)
    {
        // Both steps are optional and take nothing unless their whole pattern fits: "h:80/x" has
        // no "@" after "80", so it is left for host and port.
        MatchScheme(url);
        MatchUserInformation(url);
        if (!IsText(0)) {
            return false;
        }
        url.host = Text(0);
        Skip(1);
        if (!MatchPort(url)) {
            return false;
        }
        MatchPath(url);
        // A slash with no text after it: "h/" leaves the path empty, and in "h/a/" MatchPath has
        // already put the slash into the path.
        if (IsDelimiter(0, '/')) {
            Skip(1);
        }
        if (Remaining() >= 2 && IsDelimiter(0, '#')) {
            url.fragment = Text(1);
            Skip(2);
        }
        if (!MatchQuery(url)) {
            return false;
        }
        // Tokens that no step took, such as the ":" of "h:" or the second slash of "h//a", fail
        // the URL.
        return Remaining() == 0;
    }

    bool HasExplicitPort() const { return m_explicitPort; }

private:
    void MatchScheme(CUrl& url)
    {
        if (IsText(0) && IsDelimiter(1, ':') && IsDelimiter(2, '/') && IsDelimiter(3, '/')) {
            url.scheme = Text(0);
            Skip(4);
        }
    }

    void MatchUserInformation(CUrl& url)
    {
        if (IsText(0) && IsDelimiter(1, ':') && IsText(2) && IsDelimiter(3, '@')) {
            url.user = Text(0);
            url.password = Text(2);
            Skip(4);
        } else if (IsText(0) && IsDelimiter(1, '@')) {
            url.user = Text(0);
            Skip(2);
        }
    }

    bool MatchPort(CUrl& url)
    {
        if (!(IsDelimiter(0, ':') && IsText(1))) {
            return true;
        }
        const std::string_view digits = m_tokens[m_next + 1].text;
        long long value = 0;
        for (const char c : digits) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return false;
            }
            value = value * 10 + (c - '0');
            // Checked after each digit, so the product stays far within long long however many
            // digits follow.
            if (value > INT_MAX) {
                return false;
            }
        }
        url.port = static_cast<int>(value);
        // Recorded separately from the number, so an explicit ":0" stays 0 instead of becoming the
        // scheme's default.
        m_explicitPort = true;
        Skip(2);
        return true;
    }

    void MatchPath(CUrl& url)
    {
        while (IsDelimiter(0, '/') && IsText(1)) {
            url.path += Text(1);
            // For "/a/b" the first turn adds "a/" and the second "b"; the slash is only looked at
            // here, and the next turn takes it.
            if (IsDelimiter(2, '/')) {
                url.path += '/';
            }
            Skip(2);
        }
    }

    bool MatchQuery(CUrl& url)
    {
        if (!IsDelimiter(0, '?')) {
            return true;
        }
        // One complete pair is required: "?", "?a" and "?a=" all fail the URL.
        if (!IsPair(1)) {
            return false;
        }
        url.query.emplace(Text(1), Text(3));
        Skip(4);
        // A "&" at the very end is accepted; anything else that is not "&" name "=" value is left over.
        while (IsDelimiter(0, '&')) {
            Skip(1);
            if (!IsPair(0)) {
                break;
            }
            url.query.emplace(Text(0), Text(2));
            Skip(3);
        }
        return true;
    }

    size_t Remaining() const { return m_tokens.size() - m_next; }
    bool IsText(size_t offset) const
    {
        return offset < Remaining() && m_tokens[m_next + offset].kind == TokenKind::Text;
    }
    bool IsDelimiter(size_t offset, char delimiter) const
    {
        return offset < Remaining() && m_tokens[m_next + offset].kind == TokenKind::Delimiter
            && m_tokens[m_next + offset].text[0] == delimiter;
    }
    bool IsPair(size_t offset) const { return IsText(offset) && IsDelimiter(offset + 1, '=') && IsText(offset + 2); }
    std::string Text(size_t offset) const { return std::string(m_tokens[m_next + offset].text); }
    void Skip(size_t count) { m_next += count; }

    const std::vector<Token>& m_tokens;
    size_t m_next = 0;
    bool m_explicitPort = false;
};

}  // namespace

bool ParseUrl(const std::string& text, CUrl& url)
{
    url = CUrl();
    std::vector<Token> tokens;
    if (!Lex(text, tokens)) {
        return false;
    }
    TokenMatcher matcher(tokens);
    if (!matcher.Match(url)) {
        url = CUrl();
        return false;
    }
    if (url.scheme.empty()) {
        url.scheme = "http";
    }
    // Runs after the scheme default, so "h" gets "http" and then port 80.
    if (!matcher.HasExplicitPort()) {
        url.port = GetDefaultPort(url);
    }
    return true;
}

int GetDefaultPort(const CUrl& url)
{
    for (const DefaultPort& entry : kDefaultPorts) {
        if (url.scheme == entry.scheme) {
            return entry.port;
        }
    }
    return 0;
}

std::string UrlForLog(const std::string& text)
{
    const size_t schemeEnd = text.find("://");
    const size_t authority = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const size_t authorityEnd = text.find_first_of("/?#", authority);
    const size_t at = text.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd - 1);
    // When the text begins with "/", "?" or "#", authorityEnd - 1 wraps to npos and the whole text
    // is searched; the last test drops such a match.
    if (at == std::string::npos || at < authority || (authorityEnd != std::string::npos && at > authorityEnd)) {
        return text;
    }
    return text.substr(0, authority) + "***" + text.substr(at);
}
