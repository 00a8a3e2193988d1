#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#define VALKO_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

// The program's 8-bit string: bytes in the ANSI code page, or UTF-8 where JSON is involved.
// Positions are zero-based ints and -1 means "not found".
class CTString : public std::string {
public:
    using std::string::string;
    CTString() = default;
    CTString(const std::string& text)
        : std::string(text)
    {}
    CTString(std::string&& text)
        : std::string(std::move(text))
    {}

    void Format(const char* format, ...) VALKO_PRINTF_FORMAT(2, 3);
    void AppendFormat(const char* format, ...) VALKO_PRINTF_FORMAT(2, 3);

    // Throws std::out_of_range when index is beyond the length.
    int Insert(int index, const std::string& text);

    CTString Left(int count) const;
    // Both throw std::out_of_range when start is beyond the length.
    CTString Mid(int start) const;
    CTString Mid(int start, int count) const;
    // The empty string when count exceeds the length.
    CTString Right(int count) const;

    CTString& MakeLower();

    int Compare(const char* other) const;
    int CompareNoCase(const char* other) const;

    // A negative start searches from the end.
    int ReverseFind(const char* text, int start = -1) const;

    int Replace(const char* oldText, const char* newText);
    int Replace(char oldChar, char newChar);

    CTString Tokenize(const char* delimiters, int& position) const;
    std::vector<CTString> Split(const char* delimiters) const;

    CTString Trim();
    CTString& TrimLeft(const char* characters);
    CTString& TrimRight(const char* characters);
    CTString& TrimRight(char character);
};

CTString StringFormat(const char* format, ...) VALKO_PRINTF_FORMAT(1, 2);
CTString StringFormatV(const char* format, va_list args) VALKO_PRINTF_FORMAT(1, 0);
// Wide format (as swprintf: "%ls" for wide text) giving UTF-16 text.
std::u16string WStringFormat(const wchar_t* format, ...);

int StringToInt(const std::string& text);
float StringToFloat(const std::string& text);

std::vector<CTString> SplitString(const std::string& text, const std::string& delimiter);

// Windows-1252 text to UTF-8.
CTString AnsiToUtf8(const std::string& text);

// Outside text made safe for one log line: control characters (line breaks and terminal escapes among them)
// and DEL become "\n", "\r", "\t" or "\xHH", and a backslash becomes "\\", so a logged text can neither
// start a line of its own nor drive the terminal. Other bytes, UTF-8 included, pass unchanged.
CTString EscapeForLog(const std::string& text);
