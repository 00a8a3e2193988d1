/*
 * Checks how message text is parsed and written. Parse takes one message from the front of a text
 * and ends in one of three states: complete, with GetPosition telling how much was used;
 * malformed, with GetPosition telling how much to drop; or incomplete, when more text is needed.
 * One table drives Parse, and another drives Serialize and feeds its output back to Parse.
 * Describe flattens a message into one string, so that a row can state a whole result.
 */
#include "utilities/transport/volm_4.0/VOLM4MessageParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::unique_ptr<CMemoryBuffer2> Buffer(const std::string& text)
{
    auto buffer = std::make_unique<CMemoryBuffer2>(text.size());
    buffer->Write(0, text.data(), text.size());
    return buffer;
}

// "verb|resource|name=value;...|body", the body as "-" when there is none.
std::string Describe(const CVOLM4_Message* message)
{
    if (!message)
        return "null";
    std::string text = message->GetVerb() + "|" + message->GetResource() + "|";
    for (const auto& [name, value] : message->GetHeaders())
        text += name + "=" + value + ";";
    text += "|";
    const CMemoryBuffer2* body = message->GetBody();
    // An empty body adds nothing after the last bar, so DATA||Content-Length=0;| is a message with
    // an empty body and the same text with a closing dash is one without.
    text += body ? std::string(static_cast<const char*>(body->GetData()), body->GetSize()) : "-";
    return text;
}

enum class Outcome { Complete, Incomplete, Malformed };

// Words instead of enum numbers, so that a failed comparison reads as complete against malformed.
const char* Name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Complete:
        return "complete";
    case Outcome::Incomplete:
        return "incomplete";
    case Outcome::Malformed:
        return "malformed";
    }
    return "?";
}

struct ParseCase {
    const char* name;
    std::string text;
    Outcome outcome;
    // Checked for complete and malformed results: what is taken, or dropped, from the text.
    size_t position;
    // Describe() of the result; checked for complete results only.
    std::string message;
};

// 10 bytes: 6 for the words and 2 for each of the two line breaks. The row with an empty line in
// front therefore ends at 2 + 10 = 12.
const std::string kGreeting = "CMD hi\r\n\r\n";
// 53 bytes, so the row with the body ends at 53 + 5 = 58 and the greeting behind it is not
// touched.
const std::string kDataHead = "DATA \r\nContent-Length: 5\r\nContent-Type: text/json\r\n\r\n";

// Malformed positions show how much is dropped. A line without a colon goes up to its own end, 7 +
// 8 = 15, and later lines stay; a blank inside a name stops right behind that blank, 7 + 4 = 11; a
// negative length drops the whole header section, 7 + 20 + 2 = 29, so the next message can be
// read. An unfinished header section of exactly kMaxVolm4HeaderBytes is still incomplete, as in
// the last row with 10 + limit - 10 bytes, while a longer one is malformed and loses exactly the
// limit.
const std::vector<ParseCase> kParseCases = {
    { "greeting", kGreeting, Outcome::Complete, 10, "CMD|hi||-" },
    { "greeting start line alone", "CMD hi\r\n", Outcome::Incomplete, 0, "" },
    { "start line cut before its end", "CMD hi", Outcome::Incomplete, 0, "" },
    { "verb alone", "CMD", Outcome::Incomplete, 0, "" },
    { "one empty line before the start line", "\r\n" + kGreeting, Outcome::Complete, 12, "CMD|hi||-" },
    { "LF line breaks and a run of blanks", "RESP \t  capabilities here\n\n", Outcome::Complete, 27,
      "RESP|capabilities here||-" },
    { "empty resource without blank", "DATA\r\n\r\n", Outcome::Complete, 8, "DATA|||-" },
    { "empty resource with blank", "DATA \r\n\r\n", Outcome::Complete, 9, "DATA|||-" },
    { "high bytes are not white space", "CMD\xA0hi\r\n\r\n", Outcome::Complete, 10, "CMD\xA0hi|||-" },
    { "headers without length have no body", "RESP hi\r\nContent-Type: text/json\r\n\r\n{}", Outcome::Complete, 36,
      "RESP|hi|Content-Type=text/json;|-" },
    { "length 0 gives an empty body", "DATA \r\nContent-Length: 0\r\n\r\nCMD", Outcome::Complete, 28,
      "DATA||Content-Length=0;|" },
    { "empty length gives no body", "DATA \r\nContent-Length:\r\n\r\nab", Outcome::Complete, 26,
      "DATA||Content-Length=;|-" },
    { "lower-case length is another header", "DATA \r\ncontent-length: 2\r\n\r\nab", Outcome::Complete, 28,
      "DATA||content-length=2;|-" },
    { "body and the next message behind it", kDataHead + "{\"a\"}" + kGreeting, Outcome::Complete, kDataHead.size() + 5,
      "DATA||Content-Length=5;Content-Type=text/json;|{\"a\"}" },
    { "body not all there", kDataHead + "{\"a\"", Outcome::Incomplete, 0, "" },
    { "blanks around the colon and the value", "DATA \r\nContent-Length \t:  3 \t\r\n\r\nabc", Outcome::Complete, 36,
      "DATA||Content-Length=3;|abc" },
    { "length read as far as its digits go", "DATA \r\nContent-Length: +3 bytes\r\n\r\nabcd", Outcome::Complete, 38,
      "DATA||Content-Length=+3 bytes;|abc" },
    { "length without digits is 0", "DATA \r\nContent-Length: many\r\n\r\nabc", Outcome::Complete, 31,
      "DATA||Content-Length=many;|" },
    { "value continued on a blank line", "DATA \r\nX-Note: one\r\n   two\r\n\tthree \r\n\r\n", Outcome::Complete, 39,
      "DATA||X-Note=one   two\tthree;|-" },
    { "a name seen again replaces", "DATA \r\nA: 1\r\nA: 2\r\n\r\n", Outcome::Complete, 21, "DATA||A=2;|-" },
    { "header names in byte order", "DATA \r\nb: 1\r\nB: 2\r\na: 3\r\n\r\n", Outcome::Complete, 27,
      "DATA||B=2;a=3;b=1;|-" },
    { "header value cut off", "DATA \r\nContent-Type: te", Outcome::Incomplete, 0, "" },
    { "header line waiting to see whether it continues", "DATA \r\nA: 1\r\n", Outcome::Incomplete, 0, "" },
    { "CR of the empty line without its LF", "DATA \r\nA: 1\r\n\r", Outcome::Incomplete, 0, "" },
    { "header line without colon", "DATA \r\nBroken\r\nX: y\r\n\r\n", Outcome::Malformed, 15, "" },
    { "header name with a blank inside", "DATA \r\nBad name: y\r\n\r\n", Outcome::Malformed, 11, "" },
    { "body after a broken header line is not taken", "DATA \r\nContent-Length: 2\r\nBroken\r\nab\r\n\r\n",
      Outcome::Malformed, 34, "" },
    { "negative length", "DATA \r\nContent-Length: -1\r\n\r\nCMD hi\r\n\r\n", Outcome::Malformed, 29, "" },
    { "length over the body limit", "DATA \r\nContent-Length: 4194305\r\n\r\n", Outcome::Malformed, 34, "" },
    { "length far over any limit", "DATA \r\nContent-Length: 99999999999999999999999\r\n\r\n", Outcome::Malformed, 50,
      "" },
    { "header section over its limit", "DATA \r\nX: " + std::string(kMaxVolm4HeaderBytes, 'v'), Outcome::Malformed,
      kMaxVolm4HeaderBytes, "" },
    { "start line over the header limit", std::string(kMaxVolm4HeaderBytes + 1, 'V'), Outcome::Malformed,
      kMaxVolm4HeaderBytes, "" },
    { "header section just under its limit", "DATA \r\nX: " + std::string(kMaxVolm4HeaderBytes - 10, 'v'),
      Outcome::Incomplete, 0, "" },
};

TEST(VOLM4MessageParserTest, ParseTable)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        CVOLM4MessageParser parser;
        std::unique_ptr<CVOLM4_Message> message = parser.Parse(c.text);
        // Malformed is asked first; the check below makes sure that this order cannot hide
        // anything, as the two flags must not both be set.
        const Outcome outcome = parser.IsMalformed()  ? Outcome::Malformed
                                : parser.IsComplete() ? Outcome::Complete
                                                      : Outcome::Incomplete;
        ASSERT_STREQ(Name(c.outcome), Name(outcome));
        EXPECT_FALSE(parser.IsMalformed() && parser.IsComplete());
        // The position has a meaning only when text is to be taken or dropped.
        if (outcome != Outcome::Incomplete) {
            EXPECT_EQ(c.position, parser.GetPosition());
        }
        if (outcome == Outcome::Complete) {
            EXPECT_EQ(c.message, Describe(message.get()));
        }
    }
}

TEST(VOLM4MessageParserTest, EmptyTextGivesNothing)
{
    CVOLM4MessageParser parser;
    EXPECT_EQ(nullptr, parser.Parse(""));
    // Complete does not promise a message: the pointer is null here, so a caller has to test it
    // before use. A text that has only begun, such as CMD, is incomplete instead.
    EXPECT_TRUE(parser.IsComplete());
    EXPECT_FALSE(parser.IsMalformed());
}

TEST(VOLM4MessageParserTest, BodyAtTheLimitIsTaken)
{
    const std::string head = "DATA \r\nContent-Length: " + std::to_string(kMaxVolm4BodyBytes) + "\r\n\r\n";
    // The limit itself is allowed; the table's row with 4194305, one byte more than 4 MiB, is
    // refused.
    const std::string text = head + std::string(kMaxVolm4BodyBytes, 'b');
    CVOLM4MessageParser parser;
    std::unique_ptr<CVOLM4_Message> message = parser.Parse(text);
    ASSERT_TRUE(parser.IsComplete());
    ASSERT_NE(nullptr, message->GetBody());
    EXPECT_EQ(kMaxVolm4BodyBytes, message->GetBody()->GetSize());
    EXPECT_EQ(text.size(), parser.GetPosition());
}

struct SerializeCase {
    const char* name;
    std::string verb;
    std::string resource;
    std::vector<std::pair<std::string, std::string>> headers;
    // Null for no body.
    const char* body;
    // Kept apart from the pointer because a body may contain a zero byte, where a length taken
    // from the C string would stop: the row with ab, a zero and cd counts 5, not 2.
    size_t bodySize;
    std::string expected;
};

// Each row with a body supplies its own Content-Length, since that header is what lets the parser
// find the body again: the 22 for capabilities counts 21 characters of JSON and a line break. The
// expected text with a zero byte needs its s suffix, without which the string would end at that
// byte.
const std::vector<SerializeCase> kSerializeCases = {
    { "greeting", "CMD", "hi", {}, nullptr, 0, "CMD hi\r\n\r\n" },
    { "capabilities",
      "CMD",
      "capabilities",
      { { "Content-Type", "text/json" }, { "Content-Length", "22" } },
      "{\"ProtocolVersion\":4}\n",
      22,
      "CMD capabilities\r\nContent-Length: 22\r\nContent-Type: text/json\r\n\r\n{\"ProtocolVersion\":4}\n" },
    { "data keeps the blank of its empty resource",
      "DATA",
      "",
      { { "Content-Type", "text/json" }, { "Content-Length", "3" } },
      "{}\n",
      3,
      "DATA \r\nContent-Length: 3\r\nContent-Type: text/json\r\n\r\n{}\n" },
    { "headers in byte order of their names",
      "RESP",
      "hi",
      { { "b", "1" }, { "a", "2" }, { "B", "3" } },
      nullptr,
      0,
      "RESP hi\r\nB: 3\r\na: 2\r\nb: 1\r\n\r\n" },
    { "a body with a zero byte is written whole",
      "DATA",
      "",
      { { "Content-Length", "5" } },
      "ab\0cd",
      5,
      "DATA \r\nContent-Length: 5\r\n\r\nab\0cd"s },
    { "an empty body writes nothing",
      "DATA",
      "",
      { { "Content-Length", "0" } },
      "",
      0,
      "DATA \r\nContent-Length: 0\r\n\r\n" },
};

TEST(VOLM4MessageParserTest, SerializeTableIsByteExactAndReadsBack)
{
    for (const SerializeCase& c : kSerializeCases) {
        SCOPED_TRACE(c.name);
        CVOLM4_Message message;
        message.SetVerb(c.verb);
        message.SetResource(c.resource);
        for (const auto& [name, value] : c.headers)
            message.SetHeader(name, value);
        if (c.body)
            message.SetBody(Buffer(std::string(c.body, c.bodySize)));
        CVOLM4MessageParser parser;
        const std::string text = parser.Serialize(message);
        EXPECT_EQ(c.expected, text);

        // Reading back must use up the whole text and give an equal description, which for the
        // empty body relies on its Content-Length of 0.
        std::unique_ptr<CVOLM4_Message> again = parser.Parse(text);
        ASSERT_TRUE(parser.IsComplete());
        EXPECT_EQ(text.size(), parser.GetPosition());
        EXPECT_EQ(Describe(&message), Describe(again.get()));
    }
}

}  // namespace
