/*
 * Checks the script parser from text to value tree. Most tests copy a script into a memory stream,
 * let the parser fill a value list and an error record, and compare the list, written out as one
 * line of text, with the line expected. Two tables drive this, one of scripts that parse cleanly
 * and one of scripts that report a message. The other tests call the lexer token by token, parse
 * without an error record, and try the limits: deep nesting, and scripts longer than the parser's
 * read-ahead.
 */
#include "lumenkraft/core/LKScriptParser.h"
#include "utilities/Stream.h"
#include "utilities/TString.h"
#include "utilities/ValueList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Parsed {
    bool ok = false;
    // Always present, after a failed parse too, so callers dereference it without a check.
    std::unique_ptr<CValueList> tree = std::make_unique<CValueList>();
    // May hold a message even when ok is true: a string without its end quote is reported but does
    // not fail the parse.
    LKScriptError error;
};

// Runs a whole script through a new parser, so no state carries over from one case to the next.
Parsed ParseText(const std::string& text)
{
    auto* data = new uint8_t[text.size()];
    // The bytes go in without a closing zero, so the end of the script is known from the size
    // alone. An empty script gives an array of length zero, which new allows.
    std::memcpy(data, text.data(), text.size());
    CMemoryStream stream(data, static_cast<int>(text.size()), 16);
    Parsed parsed;
    CLKScriptParser parser;
    parsed.ok = parser.Parse(*parsed.tree, stream, &parsed.error);
    return parsed;
}

// One line per item: name:TYPE=value, nested lists in braces, "BLOCK" without a list as name:BLOCK.
std::string Dump(const CValueList& list)
{
    std::string text;
    for (int index = 0; index < list.GetCount(); ++index) {
        const CValueListItem* item = list.GetItem(index);
        if (!text.empty()) {
            text += ';';
        }
        // An item whose statement failed before its value was read has no type yet and comes out
        // as "x:"; one without a name either is just ":".
        text += item->GetName() + ":" + item->GetType();
        if (item->IsType(kValueTypeBool)) {
            text += item->GetBool() ? "=true" : "=false";
        } else if (item->IsType(kValueTypeInt32)) {
            text += "=" + std::to_string(item->GetInt32());
        } else if (item->IsType(kValueTypeInt64)) {
            text += "=" + std::to_string(item->GetInt64());
        } else if (item->IsType(kValueTypeDouble)) {
            // Six significant digits without trailing zeros, so .5 in a script is expected as 0.5.
            text += StringFormat("=%g", item->GetDouble());
        } else if (item->IsType(kValueTypeString)) {
            text += "=" + item->GetString();
        } else if (item->IsType(kValueTypeBlob) && item->GetBlob()) {
            // A missing blob prints no equals sign and an empty one does, so "a:BLOB" and
            // "data:BLOB=" are different results.
            text += "=" +
                    std::string(reinterpret_cast<const char*>(item->GetBlob()->GetData()), item->GetBlob()->GetSize());
        } else if (item->IsType(kValueTypeBlock) && item->GetBlock()) {
            // Recurses into the nested list. An empty list prints as "{}", which keeps it apart
            // from the null block that prints nothing.
            text += "{" + Dump(*item->GetBlock()) + "}";
        }
    }
    return text;
}

struct TreeCase {
    // Some inputs test the lexer's edges. A doubled quote is no escape: 'it''s' ends after "it",
    // and 's' becomes the next statement's name. A stray "}" ends the script without an error, and
    // a single "/" is skipped, while two start a comment even with a blank between them.
    const char* script;
    // Integers are clamped to 32 bits, so 99999999999 becomes 2147483647 unless an L follows it.
    // "Name { }" gets a __TYPE entry after its own items, while "name: { }" is a plain list
    // without one. Repeated names are kept as separate items.
    const char* tree;
};

// Scripts that parse, and the tree each one gives.
const TreeCase kTreeCases[] = {
    { "", "" },
    { "  // only a comment\n\t\r\n", "" },
    { "a: 1", "a:INT32=1" },
    { "a: -", "a:INT32=0" },
    { "a: -17\n", "a:INT32=-17" },
    { "a: 99999999999\nb: -99999999999\n", "a:INT32=2147483647;b:INT32=-2147483648" },
    { "a: 99999999999L\n", "a:INT64=99999999999" },
    { "a: -5L b: 1", "a:INT64=-5;b:INT32=1" },
    { "a: 2.5\nb: .5\nc: -.5\n", "a:DOUBLE=2.5;b:DOUBLE=0.5;c:DOUBLE=-0.5" },
    { "flag: yes\nflag: on\nflag: true\n", "flag:BOOL=true;flag:BOOL=true;flag:BOOL=true" },
    { "flag: no\nflag: off\nflag: false\n", "flag:BOOL=false;flag:BOOL=false;flag:BOOL=false" },
    { "flag: TRUE\n", "flag:STRING=TRUE" },
    // Names a letter off a keyword, or of a keyword's length, stay names.
    { "a: tru\na: truex\na: o\na: nul\na: blobs\na: prop\nb: yea\n",
      "a:STRING=tru;a:STRING=truex;a:STRING=o;a:STRING=nul;a:STRING=blobs;a:STRING=prop;b:STRING=yea" },
    { "src: image-src.png|flip\n", "src:STRING=image-src.png|flip" },
    { "a: 'it''s': 1\n", "a:STRING=it;s:INT32=1" },
    { "a: \"say 'hi'\nthere\" b: 2", "a:STRING=say 'hi'\nthere;b:INT32=2" },
    { "\"odd name\": 1", "odd name:INT32=1" },
    { "Rectangle { width: 10 }", "Rectangle:BLOCK{width:INT32=10;__TYPE:STRING=LKItem}" },
    { "A { B { } }", "A:BLOCK{B:BLOCK{__TYPE:STRING=LKItem};__TYPE:STRING=LKItem}" },
    { "Rectangle { width: 10", "Rectangle:BLOCK{width:INT32=10;__TYPE:STRING=LKItem}" },
    { "values: { a: 1 b: { } }", "values:BLOCK{a:INT32=1;b:BLOCK{}}" },
    { "a: null", "a:BLOCK" },
    { "property caption label.text",
      "property_caption:BLOCK{__TYPE:STRING=ForwardProperty;id:STRING=caption;path:STRING=label.text}" },
    { "property 'cap tion' \"a.b\"", "property_cap tion:BLOCK{__TYPE:STRING=ForwardProperty;id:STRING=cap tion;"
                                     "path:STRING=a.b}" },
    { "data: blob('abc')\ndata: blob(abc)\n", "data:BLOB=abc;data:BLOB=abc" },
    { "data: blob('')\n", "data:BLOB=" },
    { "a: 1 } b: 2", "a:INT32=1" },
    { "3: on", "3:BOOL=true" },
    { "/ a: 1", "a:INT32=1" },
    { "/ / a: 1\nb: 2", "b:INT32=2" },
    { "a: 1 // one\n// two\nb: 2 //", "a:INT32=1;b:INT32=2" },
    { "a: 5", "a:INT32=5" },
    // A token that ends the input is read like any other.
    { "a:5", "a:INT32=5" },
    { "data: blob('')", "data:BLOB=" },
    { "A{B{}}", "A:BLOCK{B:BLOCK{__TYPE:STRING=LKItem};__TYPE:STRING=LKItem}" },
    { "a: 1 a: 2", "a:INT32=1;a:INT32=2" },
};

TEST(ScriptParser, BuildsTheTreeOfEachScript)
{
    for (const TreeCase& test : kTreeCases) {
        SCOPED_TRACE(test.script);
        const Parsed parsed = ParseText(test.script);
        EXPECT_TRUE(parsed.ok) << parsed.error.message;
        EXPECT_EQ(Dump(*parsed.tree), test.tree);
        // A clean parse must leave no message at all; checking ok alone would let an unclosed
        // string pass.
        EXPECT_EQ(parsed.error.message, "");
    }
}

struct ErrorCase {
    const char* script;
    // True for the two scripts with a missing end quote: the string then runs to the end of the
    // input and is kept as the value.
    bool ok;
    // Lines count from 1. The quoted text is that of the token met, which is empty for
    // punctuation, so "x = 1" complains about ''.
    const char* message;
    // The name of the innermost statement that failed, such as w inside Inner inside Item. Empty
    // when the failure came before a name was accepted, and for a missing end quote.
    const char* location;
    // Blocks around a failed statement still get their __TYPE entry, so the tree stays well formed
    // as far as it goes.
    const char* tree;
};

// Every message the parser reports, with the tree it leaves behind.
const ErrorCase kErrorCases[] = {
    { "x = 1", false, "Unknown identifier '' on line 1, expected ':' or '{'", "x", "x:" },
    { "a: 1e5", false, "Unknown identifier '' on line 1, expected ':' or '{'", "e5", "a:INT32=1;e5:" },
    { "a: 1\n\nfoo bar: 2", false, "Unknown identifier 'bar' on line 3, expected ':' or '{'", "foo", "a:INT32=1;foo:" },
    { "3.5: on", false, "Unknown identifier '3.5' on line 1", "", ":" },
    { "a: 1\ntrue: 1", false, "Unknown identifier 'true' on line 2", "", "a:INT32=1;:" },
    { "5L: 1", false, "Unknown identifier '5' on line 1", "", ":" },
    { "{ a: 1 }", false, "Unknown identifier '' on line 1", "", ":" },
    { "a: ;", false, "Unknown value type '' on line 1", "a", "a:" },
    { "\n\na: property", false, "Unknown value type 'property' on line 3", "a", "a:" },
    { "a: blob 'x'", false, "Unknown identifier 'x' on line 1, expected '('", "a", "a:BLOB" },
    { "a: blob(1)", false, "Unknown identifier '1' on line 1, expected a \"string\"", "a", "a:BLOB" },
    { "a: blob(x]", false, "Unknown identifier '' on line 1, expected ')'", "a", "a:BLOB=x" },
    { "property caption", false, "Expected property format 'property <id> <src property path>' on line 1", "", ":" },
    { "\nproperty 1 a.b", false, "Expected property format 'property <id> <src property path>' on line 2", "", ":" },
    { "a: \"abc", true, "Missing end '\"' on line 1", "", "a:STRING=abc" },
    { "a: 'abc\n", true, "Missing end \"'\" on line 1", "", "a:STRING=abc\n" },
    // The line feed inside the string is not counted.
    { "a: 1\nb: 'x\ny'\nc = 2", false, "Unknown identifier '' on line 3, expected ':' or '{'", "c",
      "a:INT32=1;b:STRING=x\ny;c:" },
    // The failing statement's item stays, partly filled, and no later statement is parsed.
    { "a: 1 b: 2 c = 3 d: 4", false, "Unknown identifier '' on line 1, expected ':' or '{'", "c",
      "a:INT32=1;b:INT32=2;c:" },
    { "Item { Inner { w: ? } } after: 1", false, "Unknown value type '' on line 1", "w",
      "Item:BLOCK{Inner:BLOCK{w:;__TYPE:STRING=LKItem};__TYPE:STRING=LKItem}" },
};

TEST(ScriptParser, ReportsEachErrorWithItsMessageAndLocation)
{
    for (const ErrorCase& test : kErrorCases) {
        SCOPED_TRACE(test.script);
        const Parsed parsed = ParseText(test.script);
        EXPECT_EQ(parsed.ok, test.ok);
        EXPECT_EQ(parsed.error.message, test.message);
        EXPECT_EQ(parsed.error.location, test.location);
        // The tree is compared after failures too, since what was read before the error must still
        // be there.
        EXPECT_EQ(Dump(*parsed.tree), test.tree);
    }
}

// The error record is optional: a failing script must still return false when there is nowhere to
// write the message.
TEST(ScriptParser, ParsesWithoutAnErrorRecord)
{
    auto* data = new uint8_t[5];
    std::memcpy(data, "x = 1", 5);
    CMemoryStream stream(data, 5, 16);
    CValueList tree;
    CLKScriptParser parser;
    EXPECT_FALSE(parser.Parse(tree, stream, nullptr));
    // The item for x was added before the "=" was refused, and it stays.
    EXPECT_EQ(tree.GetCount(), 1);
}

// Calls the lexer directly, without the grammar, so tokens that would be refused in a script can
// follow one another.
TEST(ScriptParser, DeliversTheTokensOfTheLexer)
{
    struct Token {
        // Words and numbers have codes of their own; punctuation is returned as the character
        // itself.
        int code;
        // The text leaves out what the code already tells: the quotes of 'q', the L of -3L, and
        // punctuation altogether.
        const char* text;
    };
    const std::string script = "name 12 -3L 4.25 .5 true yes on false no off null blob property 'q' : { } ( ) =";
    const Token expected[] = {
        { CLKScriptParser::kTokenName, "name" },
        { CLKScriptParser::kTokenInteger, "12" },
        { CLKScriptParser::kTokenInteger64, "-3" },
        { CLKScriptParser::kTokenReal, "4.25" },
        { CLKScriptParser::kTokenReal, ".5" },
        { CLKScriptParser::kTokenTrue, "true" },
        { CLKScriptParser::kTokenYes, "yes" },
        { CLKScriptParser::kTokenOn, "on" },
        { CLKScriptParser::kTokenFalse, "false" },
        { CLKScriptParser::kTokenNo, "no" },
        { CLKScriptParser::kTokenOff, "off" },
        { CLKScriptParser::kTokenNull, "null" },
        { CLKScriptParser::kTokenBlob, "blob" },
        { CLKScriptParser::kTokenProperty, "property" },
        { CLKScriptParser::kTokenName, "q" },
        { ':', "" },
        { '{', "" },
        { '}', "" },
        { '(', "" },
        { ')', "" },
        { '=', "" },
        { CLKScriptParser::kTokenEnd, "" },
    };
    auto* data = new uint8_t[script.size()];
    std::memcpy(data, script.data(), script.size());
    CMemoryStream stream(data, static_cast<int>(script.size()), 16);
    CLKScriptParser parser;
    for (const Token& token : expected) {
        SCOPED_TRACE(token.text);
        // Must come before the text is read: each call moves on by one token, and GetTokenText
        // tells of the latest one.
        EXPECT_EQ(parser.NextToken(stream), token.code);
        EXPECT_EQ(parser.GetTokenText(), token.text);
    }
}

// Downloaded scripts may nest blocks without end; the parser stops at a fixed depth instead of the stack.
TEST(ScriptParser, RefusesNestingBeyondTheLimit)
{
    std::string deep;
    // Far more levels than the limit, and none closed, so the parser has to give up on the way
    // down.
    for (int level = 0; level < 100000; ++level) {
        deep += "A { ";
    }
    const Parsed tooDeep = ParseText(deep);
    EXPECT_FALSE(tooDeep.ok);
    // Built from the parser's own constant, so the limit can change without touching this test as
    // long as it stays below 100000.
    EXPECT_EQ(tooDeep.error.message,
              StringFormat("Nesting deeper than %d levels on line 1", CLKScriptParser::kMaxNesting));
    EXPECT_EQ(tooDeep.error.location, "A");

    std::string deepest;
    // Exactly as many levels as allowed must still parse. These use the "v: {" form where the loop
    // above uses "A {", and they may stay open because the end of the input closes a block.
    for (int level = 0; level < CLKScriptParser::kMaxNesting; ++level) {
        deepest += "v: { ";
    }
    const Parsed atLimit = ParseText(deepest);
    EXPECT_TRUE(atLimit.ok) << atLimit.error.message;
}

// The parser reads ahead of the lexer in chunks: tokens that straddle a chunk's end come out whole, and the
// stream is left where reading a byte at a time would have left it.
TEST(ScriptParser, ReadsLongScriptsWholeAndLeavesTheStreamAfterItsEnd)
{
    std::string script;
    std::string expected;
    for (int index = 0; index < 1500; ++index) {
        const std::string name = "value_" + std::to_string(index);
        // The strings run from 0 to 6 characters in turn, so the lines differ in length and chunk
        // ends fall at different places in them.
        script += name + ": '" + std::string(static_cast<size_t>(index % 7), 'x') + "'\n";
        expected += (index == 0 ? "" : ";") + name + ":STRING=" + std::string(static_cast<size_t>(index % 7), 'x');
    }
    // Guards the test itself: a shorter script might not cross enough chunk ends to show a token
    // cut in two. As written, it has about 25900 bytes.
    ASSERT_GT(script.size(), 3u * 4096u);
    const Parsed parsed = ParseText(script);
    EXPECT_TRUE(parsed.ok) << parsed.error.message;
    EXPECT_EQ(Dump(*parsed.tree), expected);

    const std::string head = "a: 1 } ";
    // The 5000 letters after the stop are more than a 4096 byte chunk, so bytes read ahead would
    // show in the stream's position if they were not given back.
    const std::string text = head + std::string(5000, 'b');
    auto* data = new uint8_t[text.size()];
    std::memcpy(data, text.data(), text.size());
    CMemoryStream stream(data, static_cast<int>(text.size()), 16);
    CValueList tree;
    CLKScriptParser parser;
    // The "}" with no open block ends the parse successfully, so the letters after it are never
    // parsed as a statement.
    EXPECT_TRUE(parser.Parse(tree, stream, nullptr));
    EXPECT_EQ(Dump(tree), "a:INT32=1");
    // The "}" and the blank after it, taken as the lookahead, are read; nothing more.
    EXPECT_EQ(stream.GetPosition(), static_cast<int>(head.size()));
}

}  // namespace
