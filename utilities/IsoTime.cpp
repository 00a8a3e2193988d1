/*
 * Parses ISO 8601 date and time text into a UTC instant in milliseconds and the length of time its
 * last written digit stands for. ReadIsoTime passes one cursor through the date, time of day and
 * zone readers in that order, each going on where the last one stopped, and accepts the text only
 * when nothing is left over. ReadIsoTimeAsLocal builds on it and converts to local time only when
 * a zone was written.
 */
#include "utilities/IsoTime.h"

#include "utilities/TimeUtil.h"

#include <iterator>

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // The year is counted from March, so that the leap day falls at its end and needs no special
    // case.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Gives 0 for 1 March and 306 for 1 January. For 1970-01-01 the year is 1969, era 4 and year
    // 369 of it: 4 * 146097 + 135080 - 719468 = 0.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// month must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads the text from left to right without stepping back. It holds a reference, so the text must
// outlive it.
class CIsoTextCursor {
public:
    explicit CIsoTextCursor(const std::string& text)
        : m_text(text)
    {}

    bool AtEnd() const { return m_at == m_text.size(); }
    bool NextIsDigit() const { return !AtEnd() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; }

    // Takes the next character when it is one of these.
    bool Take(const char* characters)
    {
        for (const char* c = characters; *c; ++c) {
            if (!AtEnd() && m_text[m_at] == *c) {
                ++m_at;
                return true;
            }
        }
        return false;
    }

    // Exactly count digits, no more than allowed.
    bool Number(int count, int allowed, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (!NextIsDigit()) {
                return false;
            }
            // Digits taken before a failure stay taken; the readers then give up on the whole
            // text.
            value = value * 10 + (m_text[m_at++] - '0');
        }
        return value <= allowed;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

// "2021-03-04", or "20210304" (basic, not extended): the days since 1970-01-01.
bool ReadDate(CIsoTextCursor& at, int64_t& days, bool& extended)
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!at.Number(4, 9999, year)) {
        return false;
    }
    // The first dash decides the form for the rest: the second one is then required, and the time
    // must use colons.
    extended = at.Take("-");
    // The order matters: month is known to be 1 to 12 before DaysInMonth uses it.
    if (!at.Number(2, 12, month) || month == 0 || (extended && !at.Take("-")) || !at.Number(2, 31, day) || day == 0 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    days = DaysFromCivil(year, month, day);
    return true;
}

// "05", "05:06", "05:06:07" or "05:06:07.008" ("050607.008" after a basic date): added to the instant, and the span
// of the last digit.
bool ReadTimeOfDay(CIsoTextCursor& at, bool extended, int64_t& instant, int64_t& span)
{
    static constexpr struct {
        int allowed;
        int64_t unit;
    } kFields[] = { { 23, kHour }, { 59, kMinute }, { 59, 1000 } };
    for (size_t field = 0; field < std::size(kFields); ++field) {
        // A missing next field ends the time without an error; whatever follows is left to the
        // zone reader. So a fraction is accepted only after the seconds.
        if (field > 0 && !(extended ? at.Take(":") : at.NextIsDigit())) {
            return true;
        }
        int value = 0;
        if (!at.Number(2, kFields[field].allowed, value)) {
            return false;
        }
        // "05:06" adds 5 * 3600000 + 6 * 60000 = 18360000 and leaves a span of one minute.
        instant += value * kFields[field].unit;
        span = kFields[field].unit;
    }
    if (!at.Take(".,")) {
        return true;
    }
    if (!at.NextIsDigit()) {
        return false;
    }
    while (at.NextIsDigit()) {
        int digit = 0;
        at.Number(1, 9, digit);
        // ".25" adds 2 * 100 and 5 * 10, which leaves a span of 10. From the fourth digit on the
        // span is 1, and further digits are read but dropped.
        if (span > 1) {
            span /= 10;
            instant += digit * span;
        }
    }
    return true;
}

// Nothing, "Z", "+01", "-05:00" or "+0930": what the time is ahead of UTC.
bool ReadZoneOffset(CIsoTextCursor& at, int64_t& offset, bool& written)
{
    offset = 0;
    written = !at.AtEnd();
    if (at.AtEnd() || at.Take("Zz")) {
        return true;
    }
    const bool behind = at.Take("-");
    if (!behind && !at.Take("+")) {
        return false;
    }
    int hours = 0;
    int minutes = 0;
    // After the hours a colon or a digit demands two minute digits, so "+01:" fails while "+01"
    // stands alone.
    if (!at.Number(2, 23, hours) || ((at.Take(":") || at.NextIsDigit()) && !at.Number(2, 59, minutes))) {
        return false;
    }
    // "+0930" gives 34200000; with "-" the sign covers hours and minutes alike.
    offset = (behind ? -1 : 1) * (hours * kHour + minutes * kMinute);
    return true;
}

}  // namespace

bool CIsoTime::Covers(int64_t instantMilliseconds) const
{
    // The end is excluded, so neighbouring days or minutes do not both cover the same instant.
    return instantMilliseconds >= utcMilliseconds && instantMilliseconds < utcMilliseconds + spanMilliseconds;
}

bool ReadIsoTime(const std::string& text, CIsoTime& out)
{
    CIsoTextCursor at(text);
    int64_t days = 0;
    bool extended = false;
    if (!ReadDate(at, days, extended)) {
        return false;
    }
    int64_t instant = days * kDay;
    // A date alone covers its whole day; ReadTimeOfDay narrows this as fields are read.
    int64_t span = kDay;
    int64_t offset = 0;
    bool zoneWritten = false;
    // A blank stands for the "T" in the stamps the stall writes itself.
    if (!at.AtEnd() &&
        (!at.Take("Tt ") || !ReadTimeOfDay(at, extended, instant, span) || !ReadZoneOffset(at, offset, zoneWritten))) {
        return false;
    }
    if (!at.AtEnd()) {
        return false;
    }
    // Local time ahead of UTC is reduced: 05:00+01:00 is 04:00 UTC. out is written only here, so a
    // failure leaves it unchanged.
    out.utcMilliseconds = instant - offset;
    out.spanMilliseconds = span;
    out.zoneWritten = zoneWritten;
    return true;
}

bool ReadIsoTimeAsLocal(const std::string& text, CSystemTime& local)
{
    CIsoTime time;
    if (!ReadIsoTime(text, time)) {
        return false;
    }
    int64_t seconds = time.utcMilliseconds / 1000;
    int64_t milliseconds = time.utcMilliseconds % 1000;
    // Division rounds toward zero, so instants before 1970 need a step down: -1 gives second -1
    // and millisecond 999.
    if (milliseconds < 0) {
        milliseconds += 1000;
        --seconds;
    }
    // Without a zone the instant holds the written fields as they stand.
    CSystemTime fields = UnixSecondsToSystemTime(seconds);
    if (!fields.IsSet()) {
        return false;
    }
    fields.wMilliseconds = static_cast<uint16_t>(milliseconds);
    // "Z" counts as a written zone and is converted too. local is set only after every step has
    // succeeded.
    if (time.zoneWritten) {
        fields = UtcToLocal(fields);
        if (!fields.IsSet()) {
            return false;
        }
    }
    local = fields;
    return true;
}
