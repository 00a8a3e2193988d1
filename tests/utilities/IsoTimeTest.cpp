/*
 * Pins down how ISO 8601 style text becomes a point in time. ReadIsoTime yields a UTC instant in
 * milliseconds plus a span, the length of time left open by the last digit written, and Covers
 * tests whether an instant falls in that span. ReadIsoTimeAsLocal turns the same kind of text into
 * calendar fields of the process's zone. Tables of text and expected result drive the checks, and
 * for refused text they also check that the caller's variable keeps its old value.
 */
#include "utilities/IsoTime.h"

#include "utilities/TimeUtil.h"

#include "support/ZoneScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the expected instant independently of the parser: whole seconds since the Unix epoch,
// scaled to milliseconds, plus the millisecond field that the seconds cannot carry.
int64_t UtcMilliseconds(const CSystemTime& utc) { return UtcToUnixSeconds(utc) * 1000 + utc.wMilliseconds; }

TEST(IsoTimeTest, ReadsEveryCalendarFormToItsInstantAndTheSpanItsDigitsCover)
{
    // Text without a zone is taken as UTC here, and an offset is subtracted to reach UTC:
    // 02:36:07+0930 on 5 March is 17:06:07 on 4 March. The span follows the precision, so ",25"
    // gives 250 ms with a span of 10. Digits past the third are cut off, not rounded: .0089999
    // stays 8 ms with a span of 1.
    const struct {
        const char* text;
        CSystemTime utc;
        int64_t span;
    } cases[] = {
        { "2021-03-04T05:06:07.008", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "2021-03-04 05:06:07.008", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "2021-03-04T05:06:07.008Z", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "2021-03-04t05:06:07.008z", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "20210304T050607.008Z", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "2021-03-04T05:06:07.0089999", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "2021-03-04T05:06:07,25", { 2021, 3, 4, 5, 6, 7, 250 }, 10 },
        { "2021-03-04T05:06:07.5", { 2021, 3, 4, 5, 6, 7, 500 }, 100 },
        { "2021-03-04T05:06:07", { 2021, 3, 4, 5, 6, 7, 0 }, 1000 },
        { "2021-03-04T05:06:07Z", { 2021, 3, 4, 5, 6, 7, 0 }, 1000 },
        { "2021-03-04T05:06", { 2021, 3, 4, 5, 6, 0, 0 }, 60000 },
        { "2021-03-04T05", { 2021, 3, 4, 5, 0, 0, 0 }, 3600000 },
        { "2021-03-04", { 2021, 3, 4, 0, 0, 0, 0 }, 86400000 },
        { "2021-03-04T00:06:07.008-05:00", { 2021, 3, 4, 5, 6, 7, 8 }, 1 },
        { "2021-03-04T06:06:07+01", { 2021, 3, 4, 5, 6, 7, 0 }, 1000 },
        { "20210305T023607+0930", { 2021, 3, 4, 17, 6, 7, 0 }, 1000 },
        { "2021-03-04T23:30:00-01:00", { 2021, 3, 5, 0, 30, 0, 0 }, 1000 },
        { "2024-02-29T00:00:00", { 2024, 2, 29, 0, 0, 0, 0 }, 1000 },
    };
    for (const auto& c : cases) {
        CIsoTime time;
        // An unreadable row ends the test here, since the comparisons below would mean nothing,
        // whereas a wrong instant or span lets the remaining rows run.
        ASSERT_TRUE(ReadIsoTime(c.text, time)) << c.text;
        EXPECT_EQ(time.utcMilliseconds, UtcMilliseconds(c.utc)) << c.text;
        EXPECT_EQ(time.spanMilliseconds, c.span) << c.text;
    }
}

TEST(IsoTimeTest, ATextThatIsNoCalendarTimeDoesNotRead)
{
    // Near misses, each breaking one rule: 29 February in a common year, separators used in only
    // one half, a zone on a bare date, a one-digit offset, or stray characters at either end.
    for (const char* text : { "",
                              "yesterday",
                              "2021-03-04T",
                              "2021-3-4T05:06:07",
                              "2021-02-29T00:00:00",
                              "2021-13-01",
                              "2021-00-10",
                              "2021-03-00",
                              "2021-03-04T24:00:00",
                              "2021-03-04T05:60",
                              "2021-03-04T05:06:60",
                              "2021-03-04T05:06:07.",
                              "2021-03-04T05:06:07.008 ",
                              " 2021-03-04T05:06:07",
                              "2021-03-04T05:06:07+5",
                              "2021-03-04T05:06:07-25:00",
                              "2021-03-04T050607",
                              "20210304T05:06:07",
                              "2021-0304",
                              "2021-03-04Z",
                              "2021-03-04T05:06:07.008ZZ",
                              "2021-03-04x05:06",
                              "+2021-03-04",
                              "2021-03-04T05:06:07.008+01:00Z" }) {
        // The odd starting values 1 and 2 show that a refused text writes neither field.
        CIsoTime time { 1, 2 };
        EXPECT_FALSE(ReadIsoTime(text, time)) << text;
        EXPECT_EQ(time.utcMilliseconds, 1) << text;
        EXPECT_EQ(time.spanMilliseconds, 2) << text;
    }
}

TEST(IsoTimeTest, ATimeCoversTheInstantsOfItsLastDigit)
{
    CIsoTime second;
    ASSERT_TRUE(ReadIsoTime("2021-03-04T05:06:07Z", second));
    const int64_t at = UtcMilliseconds({ 2021, 3, 4, 5, 6, 7, 0 });
    // Coverage is half open: the start belongs to it, start plus span does not. With a 1000 ms
    // span, at + 999 is in and at + 1000 is out.
    EXPECT_FALSE(second.Covers(at - 1));
    EXPECT_TRUE(second.Covers(at));
    EXPECT_TRUE(second.Covers(at + 999));
    EXPECT_FALSE(second.Covers(at + 1000));
    CIsoTime milliseconds;
    ASSERT_TRUE(ReadIsoTime("2021-03-04 05:06:07.008", milliseconds));
    EXPECT_TRUE(milliseconds.Covers(at + 8));
    EXPECT_FALSE(milliseconds.Covers(at + 9));
}

TEST(IsoTimeTest, ATimeIsReadAsTheLocalTimeOfItsInstant)
{
    // Must be in place before the loop, because the expected fields hold only for this zone: six
    // hours behind UTC in December, five in July, so 12:00Z on 1 July reads as 07:00.
    testing_support::ZoneScope zone("America/Chicago");
    const struct {
        const char* text;
        CSystemTime local;
    } cases[] = {
        // Without a zone the fields are local time as written.
        { "2026-12-18T23:59:59.000", { 2026, 12, 18, 23, 59, 59, 0 } },
        { "2026-12-18T23:59:59", { 2026, 12, 18, 23, 59, 59, 0 } },
        { "2026-12-18 23:59:59.250", { 2026, 12, 18, 23, 59, 59, 250 } },
        { "2026-12-18T23:59", { 2026, 12, 18, 23, 59, 0, 0 } },
        { "2026-12-18", { 2026, 12, 18, 0, 0, 0, 0 } },
        // With one, the instant in the process's zone (winter and summer offsets).
        { "2026-12-19T05:59:59Z", { 2026, 12, 18, 23, 59, 59, 0 } },
        { "2026-12-19T05:59:59.5+00:00", { 2026, 12, 18, 23, 59, 59, 500 } },
        { "2026-12-18T23:59:59-06:00", { 2026, 12, 18, 23, 59, 59, 0 } },
        { "2026-12-19T06:59:59+01:00", { 2026, 12, 18, 23, 59, 59, 0 } },
        { "2026-07-01T12:00:00Z", { 2026, 7, 1, 7, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        CSystemTime local;
        ASSERT_TRUE(ReadIsoTimeAsLocal(c.text, local)) << c.text;
        EXPECT_EQ(local, c.local) << c.text << ": " << FormatDateTime(local).c_str();
    }
    // Having the right shape is not enough: 1600-12-31 is laid out like an accepted date and is
    // still refused, as is year 0000.
    for (const char* text :
         { "", "next Tuesday 03:00", "25:00", "2026-12-18T25:00:00", "1600-12-31T00:00:00", "0000-01-01" }) {
        CSystemTime local(2020, 1, 2);
        EXPECT_FALSE(ReadIsoTimeAsLocal(text, local)) << text;
        EXPECT_EQ(local, CSystemTime(2020, 1, 2)) << text;
    }
}

}  // namespace
