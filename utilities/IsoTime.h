#pragma once

#include <cstdint>
#include <string>

struct CSystemTime;

// An ISO 8601 calendar date-time as another party writes it: the instant it names and the span its last written
// digit covers from that instant ("05:06:07" covers 05:06:07.000 to 05:06:07.999).
struct CIsoTime {
    // Since 1970-01-01 00:00:00 UTC; a time written without a zone is UTC.
    int64_t utcMilliseconds = 0;
    // A day for a date alone, an hour, a minute, a second, or 100, 10 or 1 ms by the fraction digits written.
    int64_t spanMilliseconds = 0;
    // False when no "Z" or offset was written.
    bool zoneWritten = false;

    // True when the instant lies within the span.
    bool Covers(int64_t instantMilliseconds) const;
};

// Reads "2021-03-04T05:06:07.008", "2021-03-04 05:06:07", "2021-03-04T05:06:07Z", "2021-03-04T00:06:07.5-05:00",
// "20210304T050607Z" and the other calendar forms: a date, then hours, minutes, seconds and a fraction, each
// optional from the right, then "Z" or an offset. Fraction digits past the milliseconds are cut off. False when the
// text is no such time (out is then left as it was).
bool ReadIsoTime(const std::string& text, CIsoTime& out);

// The local time of the instant the text names, for values read against the stall's local clock: a time written
// with "Z" or an offset is moved into the process's time zone, one written without a zone is taken as local as it
// stands. False (local left as it was) when ReadIsoTime does not read the text, or the time lies outside the years
// a CSystemTime holds.
bool ReadIsoTimeAsLocal(const std::string& text, CSystemTime& local);
