/*
 * Checks arithmetic and text conversion on a record of calendar fields, and on a time of day held
 * as seconds. The tests mostly run tables of inputs through the conversions and compare fields,
 * texts or second counts with known results. Where a result depends on the zone or the clock,
 * process-wide state pins it: a zone held for a scope, or environment variables. That state must
 * be in place before the calls it should affect, and the variables must be removed again before
 * later tests read the clock.
 */
#include "utilities/TimeUtil.h"

#include "support/TempDir.h"
#include "support/ZoneScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using testing_support::ZoneScope;

// The weekday is not compared here, so tests that care check wDayOfWeek themselves. EXPECT does
// not stop at a mismatch, so one wrong record reports each wrong field, labelled with what.
void ExpectFields(const CSystemTime& t, int year, int month, int day, int hour, int minute, int second, int ms,
                  const std::string& what)
{
    EXPECT_EQ(t.wYear, year) << what;
    EXPECT_EQ(t.wMonth, month) << what;
    EXPECT_EQ(t.wDay, day) << what;
    EXPECT_EQ(t.wHour, hour) << what;
    EXPECT_EQ(t.wMinute, minute) << what;
    EXPECT_EQ(t.wSecond, second) << what;
    EXPECT_EQ(t.wMilliseconds, ms) << what;
}

TEST(TimeUtilTest, ParsesStoredTexts)
{
    struct Case {
        const char* text;
        bool withT;
        int fields[7];
    };
    // A text of the wrong shape gives zeros throughout, not a partly filled record: the plain
    // parser refuses the T, and an hour without minutes is refused as well. Fractions are decimal,
    // so .5 is 500 ms, and digits past the third are cut, so .12345 is 123. The +02:00 offset does
    // not shift the hour, which stays 9.
    const Case cases[] = {
        {"2021-03-07 09:05:03.042", false, {2021, 3, 7, 9, 5, 3, 42}},
        {"2021-03-07 09:05", false, {2021, 3, 7, 9, 5, 0, 0}},
        {"2021-03-07", false, {0, 0, 0, 0, 0, 0, 0}},
        {"2021-03-07T09:05:03.042", false, {0, 0, 0, 0, 0, 0, 0}},
        {"", false, {0, 0, 0, 0, 0, 0, 0}},
        {"2021-03-07T09:05:03.042", true, {2021, 3, 7, 9, 5, 3, 42}},
        {"2021-03-07T09:05:03.5", true, {2021, 3, 7, 9, 5, 3, 500}},
        {"2021-03-07T09:05:03.12345", true, {2021, 3, 7, 9, 5, 3, 123}},
        {"2021-03-07T09:05:03+02:00", true, {2021, 3, 7, 9, 5, 3, 0}},
        {"2021-03-07 09", false, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const CSystemTime t = c.withT ? ParseDateTimeT(c.text) : ParseDateTime(c.text);
        const int* f = c.fields;
        ExpectFields(t, f[0], f[1], f[2], f[3], f[4], f[5], f[6], c.text);
        EXPECT_EQ(t.wDayOfWeek, 0) << c.text;
    }
}

TEST(TimeUtilTest, FormatsFieldsAsStored)
{
    const CSystemTime t(2021, 3, 7, 9, 5, 3, 42);
    EXPECT_EQ(FormatDateTime(t), "2021-03-07 09:05:03.042");
    EXPECT_EQ(FormatDateTimeT(t), "2021-03-07T09:05:03.042");
    // An unset time still formats: the year is not padded, the other fields keep their fixed
    // widths.
    EXPECT_EQ(FormatDateTime(CSystemTime()), "0-00-00 00:00:00.000");
    // Round trip through the parser.
    EXPECT_EQ(ParseDateTime(FormatDateTime(t)), t);
    EXPECT_EQ(ParseDateTimeT(FormatDateTimeT(t)), t);
}

TEST(TimeUtilTest, InvalidTimesCompareAsEarliest)
{
    const CSystemTime zero;
    const CSystemTime valid(2021, 3, 7, 9, 5, 3, 42);
    // Month 13 and 29 February of a non-leap year both count as unset. They therefore equal each
    // other and the zero time, although their fields differ.
    const CSystemTime badMonth(2021, 13, 1);
    const CSystemTime badDay(2021, 2, 29);
    EXPECT_EQ(CompareSystemTime(zero, valid), -1);
    EXPECT_EQ(CompareSystemTime(valid, zero), 1);
    EXPECT_EQ(CompareSystemTime(badMonth, badDay), 0);
    EXPECT_TRUE(badMonth == zero);
    EXPECT_FALSE(zero.IsSet());
    EXPECT_FALSE(badDay.IsSet());
    EXPECT_TRUE(CSystemTime(2020, 2, 29).IsSet());
    EXPECT_TRUE(valid.IsSet());

    const CSystemTime later(2021, 3, 7, 9, 5, 3, 43);
    EXPECT_TRUE(valid < later);
    EXPECT_TRUE(valid <= later);
    EXPECT_TRUE(later > valid);
    EXPECT_TRUE(later >= valid);
    EXPECT_TRUE(valid != later);
    // The day of week takes no part in comparisons.
    CSystemTime sameWithWeekday = valid;
    sameWithWeekday.wDayOfWeek = 3;
    EXPECT_TRUE(valid == sameWithWeekday);
}

TEST(TimeUtilTest, UnixSecondsAndAddSeconds)
{
    const CSystemTime epoch = UnixSecondsToSystemTime(0);
    ExpectFields(epoch, 1970, 1, 1, 0, 0, 0, 0, "epoch");
    EXPECT_EQ(epoch.wDayOfWeek, 4);  // Thursday
    // Milliseconds are cut, not rounded. The date is day 18693 after the epoch, so 18693 * 86400 +
    // 32703 = 1615107903, and the 999 ms add nothing.
    EXPECT_EQ(UtcToUnixSeconds(CSystemTime(2021, 3, 7, 9, 5, 3, 999)), 1615107903);
    EXPECT_EQ(UtcToUnixSeconds(UnixSecondsToSystemTime(-86400)), -86400);
    // The value lies about 380 years before 1970, below the earliest representable year, and comes
    // back as an unset time.
    EXPECT_FALSE(UnixSecondsToSystemTime(-12000000000).IsSet());  // before 1601

    struct Case {
        CSystemTime start;
        int seconds;
        CSystemTime expected;
        int dayOfWeek;
    };
    // The rows cross a leap day, a year end and a month end backwards; the first also shows that
    // the 5 ms survive. In the last, 365 days back from 1 March 2021 is 1 March 2020, because the
    // leap day of 2020 falls just before that span.
    const Case cases[] = {
        {CSystemTime(2020, 2, 28, 23, 59, 59, 5), 1, CSystemTime(2020, 2, 29, 0, 0, 0, 5), 6},
        {CSystemTime(2020, 12, 31, 23, 0, 0), 3600, CSystemTime(2021, 1, 1, 0, 0, 0), 5},
        {CSystemTime(2021, 3, 1), -1, CSystemTime(2021, 2, 28, 23, 59, 59), 0},
        {CSystemTime(2021, 3, 1), -86400 * 365, CSystemTime(2020, 3, 1), 0},
    };
    for (const Case& c : cases) {
        CSystemTime t = c.start;
        AddSeconds(t, c.seconds);
        EXPECT_EQ(FormatDateTime(t), FormatDateTime(c.expected)) << FormatDateTime(c.start) << " + " << c.seconds;
        EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek) << FormatDateTime(c.start);
    }

    // An impossible date is left as it is: neither call normalizes 30 February into March or
    // touches its time.
    CSystemTime invalid(2021, 2, 30);
    AddSeconds(invalid, 10);
    AddDays(invalid, 1);
    EXPECT_EQ(invalid.wDay, 30);
    EXPECT_EQ(invalid.wSecond, 0);

    // The result is the first argument minus the second, so an earlier first time gives a negative
    // count.
    EXPECT_EQ(DiffSeconds(CSystemTime(2021, 3, 8), CSystemTime(2021, 3, 7, 23, 0, 0)), 3600);
    EXPECT_EQ(DiffSeconds(CSystemTime(2021, 3, 7), CSystemTime(2021, 3, 8)), -86400);
}

// Calendar days: month and leap-year ends, and counts whose seconds would not fit an int.
TEST(TimeUtilTest, AddDays)
{
    struct Case {
        CSystemTime start;
        int days;
        CSystemTime expected;
    };
    // The time of day is kept while the date moves. The fourth row is 100 years with 25 leap days,
    // 36525 days or 3155760000 seconds, which is beyond a 32-bit int. In the last row the day
    // before 1601-01-01 is out of range, so the start stays unchanged.
    const Case cases[] = {
        { CSystemTime(2024, 3, 1, 12, 30, 0, 7), -1, CSystemTime(2024, 2, 29, 12, 30, 0, 7) },
        { CSystemTime(2024, 3, 1), -30, CSystemTime(2024, 1, 31) },
        { CSystemTime(2023, 12, 31, 23, 59, 59), 1, CSystemTime(2024, 1, 1, 23, 59, 59) },
        { CSystemTime(2024, 3, 1), -36525, CSystemTime(1924, 3, 1) },
        { CSystemTime(1601, 1, 1), -1, CSystemTime(1601, 1, 1) },
    };
    for (const Case& c : cases) {
        CSystemTime t = c.start;
        AddDays(t, c.days);
        EXPECT_EQ(FormatDateTime(t), FormatDateTime(c.expected)) << FormatDateTime(c.start) << " + " << c.days;
    }
}

TEST(TimeUtilTest, LocalConversionsUseTheOffsetOfThatDate)
{
    ZoneScope zone("America/Chicago");
    const CSystemTime winter(2021, 1, 15, 12, 0, 0, 250);
    const CSystemTime summer(2021, 7, 15, 12, 0, 0, 250);

    // Noon becomes 18:00 UTC in winter (offset 6 hours) and 17:00 in summer (5 hours). Applying
    // one offset to both dates would fail one of these.
    ExpectFields(LocalToUtc(winter), 2021, 1, 15, 18, 0, 0, 250, "winter");
    ExpectFields(LocalToUtc(summer), 2021, 7, 15, 17, 0, 0, 250, "summer");
    ExpectFields(UtcToLocal(CSystemTime(2021, 7, 15, 17, 0, 0, 250)), 2021, 7, 15, 12, 0, 0, 250, "back");
    // The right-hand times carry no milliseconds, yet the counts match, since Unix seconds drop
    // the 250 ms.
    EXPECT_EQ(LocalToUnixSeconds(winter), UtcToUnixSeconds(CSystemTime(2021, 1, 15, 18, 0, 0)));
    EXPECT_EQ(LocalToUnixSeconds(summer), UtcToUnixSeconds(CSystemTime(2021, 7, 15, 17, 0, 0)));

    // Across the spring change (2021-03-14 02:00 local) a local day is 23 hours long.
    EXPECT_EQ(DiffLocalSeconds(CSystemTime(2021, 3, 15), CSystemTime(2021, 3, 14)), 23 * 3600);

    EXPECT_EQ(FormatLocalIso8601(winter), "2021-01-15T12:00:00.250-06:00");
    EXPECT_EQ(FormatLocalIso8601(summer), "2021-07-15T12:00:00.250-05:00");
    EXPECT_EQ(FormatUtcAsLocalIso8601(CSystemTime(2021, 7, 15, 17, 0, 0, 250)), "2021-07-15T12:00:00.250-05:00");
    EXPECT_EQ(FormatTimeStr(summer, "%Y%m%d_%H%M%S"), "20210715_120000");

    EXPECT_FALSE(LocalToUtc(CSystemTime()).IsSet());
    EXPECT_FALSE(UtcToLocal(CSystemTime(2021, 4, 31)).IsSet());
}

TEST(TimeUtilTest, IsoOffsetInFixedZones)
{
    const CSystemTime t(2021, 3, 7, 9, 5, 3, 42);
    {
        // POSIX zone texts count hours west of Greenwich as positive, so the 6 prints as -06:00.
        ZoneScope zone("XST6");  // UTC-6, no daylight saving
        EXPECT_EQ(FormatLocalIso8601(t), "2021-03-07T09:05:03.042-06:00");
    }
    {
        // A half-hour zone shows that the minutes of the offset are computed, not fixed at 00.
        ZoneScope zone("Asia/Kolkata");
        EXPECT_EQ(FormatLocalIso8601(t), "2021-03-07T09:05:03.042+05:30");
    }
    {
        ZoneScope zone("UTC");
        EXPECT_EQ(FormatLocalIso8601(t), "2021-03-07T09:05:03.042+00:00");
        // A result too long to format comes back empty rather than cut short.
        EXPECT_EQ(FormatTimeStr(t, CTString(std::string(300, 'x'))), "");
    }
}

TEST(TimeUtilTest, NowAgreesBetweenLocalAndUtc)
{
    ZoneScope zone("America/Chicago");
    const CSystemTime utc = GetUtcNow();
    const CSystemTime local = GetLocalNow();
    EXPECT_TRUE(utc.IsSet());
    // The two clock reads happen one after the other, so they may differ by a little; 2 seconds
    // allow for that.
    EXPECT_LE(std::abs(DiffSeconds(UtcToLocal(utc), local)), 2);
    const int ms = GetLocalMilliseconds();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
}

// The programs' test hook: a fixed time of day, whatever the clock says; without it, the clock's.
TEST(TimeOfDayTest, NowIsTheFixedTimeOfDayWhenOneIsSet)
{
    setenv("VALKO_FAKE_TIME_OF_DAY", "12:34:56", 1);
    EXPECT_EQ(CTimeOfDay::Now().GetSeconds(), 12 * 3600 + 34 * 60 + 56);
    unsetenv("VALKO_FAKE_TIME_OF_DAY");
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    const int clock = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The remainder handles midnight passing between the two reads. With 86399 on the clock and 0
    // from Now, the difference 86399 leaves 4, within the limit, while small differences pass
    // through unchanged.
    EXPECT_LE(std::abs(CTimeOfDay::Now().GetSeconds() - clock) % (86400 - 5), 5);
}

// The other hook: the time of day a file holds, read again at every call, before the fixed one; an empty or
// missing file leaves the fixed time.
TEST(TimeOfDayTest, NowFollowsTheTimeOfDayFileWhenOneIsNamed)
{
    testing_support::TempDir dir;
    // Both variables are set together, so the later steps can tell a fallback to 12:34:56 from a
    // value read from the file.
    setenv("VALKO_FAKE_TIME_OF_DAY", "12:34:56", 1);
    setenv("VALKO_FAKE_TIME_OF_DAY_FILE", (dir.Str() + "time.txt").c_str(), 1);
    dir.Write("time.txt", "10:29:00\n");
    EXPECT_EQ(CTimeOfDay::Now().GetSeconds(), 10 * 3600 + 29 * 60);
    // This text has no line end, unlike the first one; both forms are accepted.
    dir.Write("time.txt", "10:30:05");
    EXPECT_EQ(CTimeOfDay::Now().GetSeconds(), 10 * 3600 + 30 * 60 + 5);
    dir.Write("time.txt", "");
    EXPECT_EQ(CTimeOfDay::Now().GetSeconds(), 12 * 3600 + 34 * 60 + 56);
    std::filesystem::remove(dir.Str() + "time.txt");
    EXPECT_EQ(CTimeOfDay::Now().GetSeconds(), 12 * 3600 + 34 * 60 + 56);
    // The environment belongs to the process, so a variable left set would also fix the time in
    // tests that run later.
    unsetenv("VALKO_FAKE_TIME_OF_DAY_FILE");
    unsetenv("VALKO_FAKE_TIME_OF_DAY");
}

TEST(TimeOfDayTest, KeepsSecondsWithinADay)
{
    EXPECT_EQ(CTimeOfDay().GetSeconds(), 0);
    const CTimeOfDay fromLarge(90000);
    EXPECT_EQ(fromLarge.GetSeconds(), 3600);
    EXPECT_EQ(fromLarge.ToString(), "01:00");

    CTimeOfDay t;
    // Set returns the whole days it takes off, in seconds: 172805 gives back 172800 and keeps 5.
    // Negative input is not wrapped, so -10 stays -10 and nothing is taken off.
    EXPECT_EQ(t.Set(-10), 0);
    EXPECT_EQ(t.GetSeconds(), -10);
    EXPECT_EQ(t.Set(2 * 86400 + 5), 2 * 86400);
    EXPECT_EQ(t.GetSeconds(), 5);

    struct Case {
        const char* text;
        int seconds;
        const char* shown;
    };
    // A lone number is read as hours, so "25" is 90000 seconds and wraps to 3600. An empty text
    // parses successfully as midnight. The shown form cuts the seconds without rounding, so
    // 23:59:59 appears as 23:59.
    const Case cases[] = {
        {"7:30", 27000, "07:30"},
        {"23:59:59", 86399, "23:59"},
        {"", 0, "00:00"},
        {"25", 3600, "01:00"},
        {"1:2:3", 3723, "01:02"},
    };
    for (const Case& c : cases) {
        CTimeOfDay parsed;
        EXPECT_TRUE(parsed.Parse(c.text));
        EXPECT_EQ(parsed.GetSeconds(), c.seconds) << c.text;
        EXPECT_EQ(parsed.ToString(), c.shown) << c.text;
    }
    // Subtraction gives signed seconds and does not wrap around midnight.
    EXPECT_EQ(CTimeOfDay(3600) - CTimeOfDay(7200), -3600);

    const int now = CTimeOfDay::Now().GetSeconds();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 86400);
}

}  // namespace
