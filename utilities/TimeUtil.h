#pragma once

#include "utilities/TString.h"

#include <cstdint>

// A calendar date-time in local or UTC time, as each caller knows; all zero means "not set". A value
// that is no valid date-time (all zero, a month 13, a February 30, a year before 1601) counts as the
// earliest time in every comparison.
struct CSystemTime {
    CSystemTime() = default;
    // The day of week stays 0.
    CSystemTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int milliseconds = 0);

    bool operator==(const CSystemTime& other) const;
    bool operator!=(const CSystemTime& other) const;
    bool operator<(const CSystemTime& other) const;
    bool operator<=(const CSystemTime& other) const;
    bool operator>(const CSystemTime& other) const;
    bool operator>=(const CSystemTime& other) const;

    // False for the all-zero value and for any value that is no valid date-time.
    bool IsSet() const;

    uint16_t wYear = 0;
    uint16_t wMonth = 0;       // 1-12
    uint16_t wDayOfWeek = 0;   // 0 = Sunday
    uint16_t wDay = 0;         // 1-31
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// -1, 0 or 1 by time; invalid values compare as the earliest time.
int CompareSystemTime(const CSystemTime& a, const CSystemTime& b);

CSystemTime GetLocalNow();
CSystemTime GetUtcNow();
// The milliseconds of the current local time (0-999).
int GetLocalMilliseconds();

// Adds (or with a negative count subtracts) seconds and recomputes the day of week. An invalid time,
// or a result outside the representable range, leaves t unchanged.
void AddSeconds(CSystemTime& t, int seconds);
// Moves t by whole calendar days (back when negative), keeping the time of day: the fields are calendar
// fields, so no daylight-saving change moves the date. Invalid or out-of-range as for AddSeconds.
void AddDays(CSystemTime& t, int days);
// With the process's time zone (TZ) and the daylight rules in force at that date; all zero on failure.
CSystemTime LocalToUtc(const CSystemTime& local);
CSystemTime UtcToLocal(const CSystemTime& utc);
int64_t UtcToUnixSeconds(const CSystemTime& utc);
// Uses the zone offset in force at that date, not today's.
int64_t LocalToUnixSeconds(const CSystemTime& local);
// UTC; all zero when the seconds lie outside the representable range.
CSystemTime UnixSecondsToSystemTime(int64_t seconds);
int DiffSeconds(const CSystemTime& a, const CSystemTime& b);
int DiffLocalSeconds(const CSystemTime& a, const CSystemTime& b);

// "2021-03-07 09:05:03.042"
CTString FormatDateTime(const CSystemTime& t);
// "2021-03-07T09:05:03.042"
CTString FormatDateTimeT(const CSystemTime& t);
// "2021-03-07T09:05:03.042-06:00": the fields as stored, then the zone offset at that date.
CTString FormatLocalIso8601(const CSystemTime& local);
CTString FormatUtcAsLocalIso8601(const CSystemTime& utc);
// strftime of the local time; "" when the text does not fit in 256 bytes.
CTString FormatTimeStr(const CSystemTime& local, const CTString& format);

// Parse the texts of FormatDateTime and FormatDateTimeT. All zero unless year to minute are present;
// seconds and milliseconds may be missing; anything after the seconds (a zone offset) is ignored.
CSystemTime ParseDateTime(const CTString& text);
CSystemTime ParseDateTimeT(const CTString& text);

// A time of day in seconds since midnight, kept modulo 86400 (a negative count stays negative).
class CTimeOfDay {
public:
    CTimeOfDay() = default;
    CTimeOfDay(int seconds) { Set(seconds); }

    // Keeps seconds modulo 86400 and returns the whole-day part.
    int Set(int seconds);
    static CTimeOfDay Now();
    // "h:m:s", each part optional (0); always true.
    bool Parse(const CTString& text);
    // "07:30"; seconds are not shown.
    CTString ToString() const;
    int GetSeconds() const { return m_seconds; }
    int operator-(const CTimeOfDay& other) const { return m_seconds - other.m_seconds; }

private:
    int m_seconds = 0;
};
