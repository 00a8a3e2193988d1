/*
 * Helpers for log tests: they turn a local date and time into a clock value, and turn what was
 * logged back into comparable text, unpacked or split into lines.
 */
#pragma once

#include <zlib.h>

#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace log_test {

// A local wall-clock moment; tests pick dates away from daylight-saving changes.
inline std::time_t LocalMoment(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1, mktime decides from the time zone whether daylight saving applies; the 0 set above
    // would mean standard time and put summer moments an hour off.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Strict gzip decoding (no pass-through of plain data); nullopt when the bytes are not one whole gzip stream.
inline std::optional<std::string> Gunzip(const std::string& compressed)
{
    z_stream stream{};
    // 31 is the largest window, 15 bits, plus 16 to accept only the gzip format.
    if (inflateInit2(&stream, 31) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string plain;
    char buffer[4096];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        plain.append(buffer, sizeof(buffer) - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            break;
        }
    }
    // A truncated stream never reaches Z_STREAM_END, and bytes after its end leave avail_in above
    // 0.
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional<std::string>(plain) : std::nullopt;
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace log_test
