#pragma once

#include <string>

class CStream;
class CValueList;
class CValueListItem;

// Where a script failed to parse. Owned by the caller; a later error overwrites an earlier one.
struct LKScriptError {
    std::string message;
    std::string location;
};

// Reads one item-tree script into a tree of value lists. It knows no item types or property names: every
// statement becomes one item in source order, blocks become nested lists. One object per file.
class CLKScriptParser {
public:
    // Lexer result codes; any other token is a single character standing for itself.
    static constexpr int kTokenName = 256;
    static constexpr int kTokenInteger = 258;
    static constexpr int kTokenInteger64 = 259;
    static constexpr int kTokenReal = 260;
    static constexpr int kTokenTrue = 261;
    static constexpr int kTokenYes = 262;
    static constexpr int kTokenOn = 263;
    static constexpr int kTokenFalse = 264;
    static constexpr int kTokenNo = 265;
    static constexpr int kTokenOff = 266;
    static constexpr int kTokenNull = 267;
    static constexpr int kTokenBlob = 268;
    static constexpr int kTokenProperty = 269;
    static constexpr int kTokenEnd = 270;

    // Deepest nesting of "{" blocks a script may use. Scripts arrive with downloaded content, and every
    // level costs stack here and wherever the tree is walked later.
    static constexpr int kMaxNesting = 128;

    // False after the first statement that failed; the tree keeps what was parsed up to it.
    bool Parse(CValueList& tree, CStream& input, LKScriptError* error);

    int NextToken(CStream& input);
    bool ParseBlock(CValueList& list, CStream& input);
    bool ParseStatement(int token, CValueListItem* item, CStream& input);
    void ReportError(const std::string& message, const std::string& context);

    // The text of the last identifier, number or quoted string.
    const std::string& GetTokenText() const { return m_text; }
    int GetLineNumber() const { return m_line; }

private:
    bool ReadLookahead(CStream& input);
    int ReadIdentifier(CStream& input);
    int ReadNumber(CStream& input);
    bool AppendDigits(CStream& input);
    int ReadQuoted(CStream& input);
    bool ParseValue(CValueListItem* item, CStream& input);
    bool ParseBlob(CValueListItem* item, CStream& input);
    bool ParseNestedBlock(CValueListItem* item, CStream& input, bool itemBlock);
    bool Fail(const char* format, const std::string& context);
    bool FailPropertyFormat();

    char m_look = ' ';
    // Bytes taken from the stream ahead of the lexer: one virtual read a byte costs more than the lexing.
    // What the lexer has not used goes back to the stream when the parse ends.
    static constexpr int kChunkSize = 4096;
    char m_chunk[kChunkSize];
    int m_chunkNext = 0;
    int m_chunkEnd = 0;
    std::string m_text;
    int m_line = 1;
    int m_depth = 0;
    LKScriptError* m_error = nullptr;
};
