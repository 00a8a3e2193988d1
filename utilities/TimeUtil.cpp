/*
 * Converts date-times between calendar fields, 100-ns ticks since 1601 and seconds since 1970, and
 * formats and parses them. Calendar arithmetic is done here on day counts, while anything that
 * needs a zone offset goes through mktime or localtime_r. A failed conversion to a date-time
 * yields the all-zero value, which maps to tick 0 in comparisons. Times of day are kept apart as
 * plain seconds since midnight.
 */
#include "utilities/TimeUtil.h"

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

// Times are compared and converted as file times: 100-ns units since 1601-01-01 UTC.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kSeconds1601To1970 = 11644473600;
constexpr int kFirstYear = 1601;
// The last full year whose 100-ns ticks since 1601 fit in an int64_t; the ticks at the end of
// 30828 would overflow.
constexpr int kLastYear = 30827;

bool IsLeapYear(int year)
{
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12 because it indexes the table; IsValid tests it before calling.
int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // The year is counted from March, so a leap day falls at its end and does not shift the
    // months. For 1970-01-01 this gives year 1969, era 4, year of era 369, day of year 306 and day
    // of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Inverse of DaysFromCivil on the same March-based count. Day 0 becomes 719468, which is era 4 and
// day of era 135080; that gives year of era 369 and day of year 306, then month index 10 and day
// 1. Index 10 is January, so the year is raised from 1969 to 1970.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

bool IsValid(const CSystemTime& t)
{
    return t.wYear >= kFirstYear && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1
           && t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60
           && t.wMilliseconds < 1000;
}

// The fields must have passed IsValid; the milliseconds are left to the caller.
int64_t ToUnixSecondsUnchecked(const CSystemTime& t)
{
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// 0 for a value that is no valid date-time.
int64_t ToFileTime(const CSystemTime& t)
{
    if (!IsValid(t)) {
        return 0;
    }
    return (ToUnixSecondsUnchecked(t) + kSeconds1601To1970) * kTicksPerSecond
           + t.wMilliseconds * kTicksPerMillisecond;
}

bool FromUnixSeconds(int64_t seconds, int milliseconds, CSystemTime& out)
{
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 second becomes day
    // -1, second 86399, that is 1969-12-31 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    // out is written only after this check, so a refused value leaves it as it was.
    if (year < kFirstYear || year > kLastYear) {
        return false;
    }
    out.wYear = static_cast<uint16_t>(year);
    out.wMonth = static_cast<uint16_t>(month);
    out.wDay = static_cast<uint16_t>(day);
    out.wHour = static_cast<uint16_t>(secondOfDay / 3600);
    out.wMinute = static_cast<uint16_t>(secondOfDay % 3600 / 60);
    out.wSecond = static_cast<uint16_t>(secondOfDay % 60);
    out.wMilliseconds = static_cast<uint16_t>(milliseconds);
    // 1970-01-01 was a Thursday.
    out.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);
    return true;
}

bool FromTm(const std::tm& tm, int milliseconds, CSystemTime& out)
{
    const int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
    if (year < kFirstYear || year > kLastYear) {
        return false;
    }
    out.wYear = static_cast<uint16_t>(year);
    out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out.wDay = static_cast<uint16_t>(tm.tm_mday);
    out.wHour = static_cast<uint16_t>(tm.tm_hour);
    out.wMinute = static_cast<uint16_t>(tm.tm_min);
    // A leap second can be reported as 60, which IsValid would reject, so it is held at 59.
    out.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return true;
}

// Seconds since 1970 of a local time with the daylight rules of that date; false when it has none.
bool LocalToTimeT(const CSystemTime& local, std::time_t& out)
{
    if (!IsValid(local)) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = local.wYear - 1900;
    tm.tm_mon = local.wMonth - 1;
    tm.tm_mday = local.wDay;
    tm.tm_hour = local.wHour;
    tm.tm_min = local.wMinute;
    tm.tm_sec = local.wSecond;
    // A negative value makes mktime decide for itself whether daylight time applies on that date.
    tm.tm_isdst = -1;
    tm.tm_wday = -1;
    out = std::mktime(&tm);
    // mktime sets the day of week only when it succeeds (-1 is also a valid result).
    return tm.tm_wday != -1;
}

CSystemTime Now(bool local)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    if (local) {
        localtime_r(&now.tv_sec, &tm);
    } else {
        gmtime_r(&now.tv_sec, &tm);
    }
    CSystemTime result;
    // Milliseconds come from the same clock reading as the seconds, so the two cannot straddle a
    // second boundary.
    FromTm(tm, static_cast<int>(now.tv_nsec / 1000000), result);
    return result;
}

CSystemTime ParseWithDaySeparator(const CTString& text, const char* daySeparator)
{
    int position = 0;
    int fields[5] = {};
    static const char* const kDelimiters[5] = {"-", "-", nullptr, ":", ":"};
    for (int i = 0; i < 5; ++i) {
        fields[i] = StringToInt(text.Tokenize(kDelimiters[i] ? kDelimiters[i] : daySeparator, position));
        // The text ran out before the minute, so the whole value counts as unset.
        if (position == -1) {
            return {};
        }
    }
    const int second = StringToInt(text.Tokenize(".", position));
    std::string fraction = text.Tokenize(".", position);
    // Padding and cutting to three digits turns a decimal fraction into milliseconds: "5" gives
    // "500", an absent fraction "000", and "042-06:00" gives "042", which drops the zone offset.
    fraction = (fraction + "000").substr(0, 3);

    // The fields are not range-checked here: a month 13 is stored as read and counts as invalid in
    // later comparisons and conversions. The day of week stays 0.
    CSystemTime result;
    result.wYear = static_cast<uint16_t>(fields[0]);
    result.wMonth = static_cast<uint16_t>(fields[1]);
    result.wDay = static_cast<uint16_t>(fields[2]);
    result.wHour = static_cast<uint16_t>(fields[3]);
    result.wMinute = static_cast<uint16_t>(fields[4]);
    result.wSecond = static_cast<uint16_t>(second);
    result.wMilliseconds = static_cast<uint16_t>(StringToInt(fraction));
    return result;
}

// A format must take the seven values in this order, year down to milliseconds.
CTString FormatFields(const char* format, const CSystemTime& t)
{
    return StringFormat(format, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

}  // namespace

// Nothing is checked: a value outside 16 bits wraps, so -1 becomes 65535, which IsValid refuses in
// each of these fields.
CSystemTime::CSystemTime(int year, int month, int day, int hour, int minute, int second, int milliseconds)
    : wYear(static_cast<uint16_t>(year))
    , wMonth(static_cast<uint16_t>(month))
    , wDay(static_cast<uint16_t>(day))
    , wHour(static_cast<uint16_t>(hour))
    , wMinute(static_cast<uint16_t>(minute))
    , wSecond(static_cast<uint16_t>(second))
    , wMilliseconds(static_cast<uint16_t>(milliseconds))
{
}

// Compares tick counts, so the day of week plays no part and two invalid values are equal.
// Midnight of 1601-01-01 is tick 0 too and therefore equals an unset value.
int CompareSystemTime(const CSystemTime& a, const CSystemTime& b)
{
    const int64_t left = ToFileTime(a);
    const int64_t right = ToFileTime(b);
    return left < right ? -1 : (left > right ? 1 : 0);
}

bool CSystemTime::operator==(const CSystemTime& other) const { return CompareSystemTime(*this, other) == 0; }
bool CSystemTime::operator!=(const CSystemTime& other) const { return CompareSystemTime(*this, other) != 0; }
bool CSystemTime::operator<(const CSystemTime& other) const { return CompareSystemTime(*this, other) < 0; }
bool CSystemTime::operator<=(const CSystemTime& other) const { return CompareSystemTime(*this, other) <= 0; }
bool CSystemTime::operator>(const CSystemTime& other) const { return CompareSystemTime(*this, other) > 0; }
bool CSystemTime::operator>=(const CSystemTime& other) const { return CompareSystemTime(*this, other) >= 0; }

bool CSystemTime::IsSet() const
{
    return *this != CSystemTime();
}

CSystemTime GetLocalNow()
{
    return Now(true);
}

CSystemTime GetUtcNow()
{
    return Now(false);
}

int GetLocalMilliseconds()
{
    // This is a clock reading of its own; next to a separate GetLocalNow it may belong to a
    // different second.
    return GetLocalNow().wMilliseconds;
}

namespace {

void ShiftSeconds(CSystemTime& t, int64_t seconds)
{
    if (!IsValid(t)) {
        return;
    }
    CSystemTime result;
    // The result is built aside, so t keeps its old fields if the new year falls outside the
    // range.
    if (FromUnixSeconds(ToUnixSecondsUnchecked(t) + seconds, t.wMilliseconds, result)) {
        t = result;
    }
}

}  // namespace

void AddSeconds(CSystemTime& t, int seconds) { ShiftSeconds(t, seconds); }

// Widened before multiplying, because 24856 days are already more seconds than an int holds.
void AddDays(CSystemTime& t, int days) { ShiftSeconds(t, static_cast<int64_t>(days) * 86400); }

CSystemTime LocalToUtc(const CSystemTime& local)
{
    std::time_t seconds = 0;
    CSystemTime result;
    // mktime works in whole seconds, so the milliseconds are carried over from the input.
    if (!LocalToTimeT(local, seconds) || !FromUnixSeconds(seconds, local.wMilliseconds, result)) {
        return {};
    }
    return result;
}

CSystemTime UtcToLocal(const CSystemTime& utc)
{
    if (!IsValid(utc)) {
        return {};
    }
    const std::time_t seconds = static_cast<std::time_t>(ToUnixSecondsUnchecked(utc));
    std::tm tm{};
    CSystemTime result;
    if (!localtime_r(&seconds, &tm) || !FromTm(tm, utc.wMilliseconds, result)) {
        return {};
    }
    return result;
}

int64_t UtcToUnixSeconds(const CSystemTime& utc)
{
    // Dividing before the shift to 1970 keeps the count non-negative, so fractions round down even
    // before 1970: 1969-12-31 23:59:59.500 gives -1. An invalid time gives -11644473600.
    return ToFileTime(utc) / kTicksPerSecond - kSeconds1601To1970;
}

int64_t LocalToUnixSeconds(const CSystemTime& local)
{
    return UtcToUnixSeconds(LocalToUtc(local));
}

CSystemTime UnixSecondsToSystemTime(int64_t seconds)
{
    CSystemTime result;
    if (!FromUnixSeconds(seconds, 0, result)) {
        return {};
    }
    return result;
}

int DiffSeconds(const CSystemTime& a, const CSystemTime& b)
{
    // The int result covers differences of about 68 years either way.
    return static_cast<int>(UtcToUnixSeconds(a) - UtcToUnixSeconds(b));
}

int DiffLocalSeconds(const CSystemTime& a, const CSystemTime& b)
{
    // Both sides are converted to UTC first, so the result is elapsed time: from 01:00 to 03:00
    // across a one-hour spring change is 3600, not 7200.
    return static_cast<int>(LocalToUnixSeconds(a) - LocalToUnixSeconds(b));
}

CTString FormatDateTime(const CSystemTime& t)
{
    return FormatFields("%d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", t);
}

CTString FormatDateTimeT(const CSystemTime& t)
{
    return FormatFields("%d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", t);
}

CTString FormatLocalIso8601(const CSystemTime& local)
{
    const int64_t localTicks = ToFileTime(local);
    const int64_t utcTicks = ToFileTime(LocalToUtc(local));
    const bool ahead = localTicks >= utcTicks;
    // The offset is the distance between the two readings: 09:05 local against 15:05 UTC is 21600
    // seconds behind, written "-06:00". Equal readings count as ahead and give "+00:00".
    const int64_t seconds = (ahead ? localTicks - utcTicks : utcTicks - localTicks) / kTicksPerSecond;
    CTString text = FormatFields("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", local);
    text.AppendFormat("%c%.2d:%.2d", ahead ? '+' : '-', static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds % 3600 / 60));
    return text;
}

CTString FormatUtcAsLocalIso8601(const CSystemTime& utc)
{
    return FormatLocalIso8601(UtcToLocal(utc));
}

CTString FormatTimeStr(const CSystemTime& local, const CTString& format)
{
    // The trip through Unix seconds lets localtime_r fill in what the fields lack, such as day of
    // week, day of year and zone.
    const std::time_t seconds = static_cast<std::time_t>(LocalToUnixSeconds(local));
    std::tm tm{};
    if (!localtime_r(&seconds, &tm)) {
        return {};
    }
    char buffer[256] = {};
    // At most 255 bytes fit beside the terminating zero; strftime also returns 0 when the text is
    // simply empty.
    if (std::strftime(buffer, sizeof buffer, format.c_str(), &tm) == 0) {
        return {};
    }
    return CTString(buffer);
}

CSystemTime ParseDateTime(const CTString& text)
{
    return ParseWithDaySeparator(text, " ");
}

CSystemTime ParseDateTimeT(const CTString& text)
{
    return ParseWithDaySeparator(text, "T");
}

int CTimeOfDay::Set(int seconds)
{
    // For 90000 this stores 3600 and returns 86400; for -1 it stores -1 and returns 0, since the
    // remainder keeps the sign.
    m_seconds = seconds % 86400;
    return seconds / 86400 * 86400;
}

CTimeOfDay CTimeOfDay::Now()
{
    // Test hooks, off unless set. The time of day read from a file ("hh:mm:ss") at every call, so that a test
    // moves a running program from one daypart to the next when it is ready for it.
    if (const char* path = std::getenv("VALKO_FAKE_TIME_OF_DAY_FILE"); path && *path) {
        std::ifstream file(path);
        std::string text;
        // A missing file or an empty first line falls through to the fixed time and then to the
        // real clock.
        if (std::getline(file, text) && !text.empty()) {
            CTimeOfDay time;
            time.Parse(CTString(text));
            return time;
        }
    }
    // The time of day fixed at "hh:mm:ss", so that what a run of the programs shows (the daypart's menus and
    // pictures) does not depend on the hour it runs at.
    if (const char* fixed = std::getenv("VALKO_FAKE_TIME_OF_DAY"); fixed && *fixed) {
        CTimeOfDay time;
        time.Parse(fixed);
        return time;
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return CTimeOfDay(tm.tm_sec + 60 * tm.tm_min + 3600 * tm.tm_hour);
}

bool CTimeOfDay::Parse(const CTString& text)
{
    int position = 0;
    const int hours = StringToInt(text.Tokenize(":", position));
    const int minutes = StringToInt(text.Tokenize(":", position));
    const int seconds = StringToInt(text.Tokenize(":", position));
    // Wider arithmetic so absurd parts wrap instead of overflowing.
    Set(static_cast<int>(int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds));
    return true;
}

CTString CTimeOfDay::ToString() const
{
    // Seconds are cut off, not rounded: 27059 gives "07:30".
    return StringFormat("%.2d:%.2d", m_seconds / 3600, m_seconds % 3600 / 60);
}
