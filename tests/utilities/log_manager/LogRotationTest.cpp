#include "utilities/log_manager/Log_Manager.h"

#include "LogTestSupport.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using log_test::Gunzip;
using log_test::Lines;
using log_test::LocalMoment;
using testing_support::TempDir;

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// What the calls wrote to standard error.
std::string StandardErrorOf(const std::function<void()>& calls, const std::string& file)
{
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    calls();
    dup2(saved, STDERR_FILENO);
    close(saved);
    return testing_support::ReadFile(file);
}

class LogRotationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log.SetClock([this] { return m_now; });
        m_log.SetLogFolder(m_dir.Str() + "logs");
        m_log.SetCompression(true, 0, 0);
        m_log.SetDailyFiles(30);
        g_pLogManager = &m_log;
    }
    void TearDown() override { g_pLogManager = nullptr; }

    std::string Write(const std::string& name, const std::string& text) { return m_dir.Write("logs/" + name, text); }
    std::string Read(const std::string& name) const { return m_dir.Read("logs/" + name); }
    bool Exists(const std::string& name) const { return m_dir.Exists("logs/" + name); }
    // The names in the log folder, sorted.
    std::vector<std::string> LogNames() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "logs")) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // One night's line at `when`, by a manager kept from the night before or, restarted, made anew.
    void LogNight(std::unique_ptr<CLogManager>& log, bool restart, std::time_t when, int daysToKeep)
    {
        m_now = when;
        if (!log || restart) {
            g_pLogManager = nullptr;
            log = std::make_unique<CLogManager>();
            log->SetClock([this] { return m_now; });
            log->SetLogFolder(m_dir.Str() + "logs");
            log->SetCompression(true, 0, 0);
            log->SetDailyFiles(daysToKeep);
            ASSERT_TRUE(log->Open());
            g_pLogManager = log.get();
        }
        LOG_INFO("A", "night");
        log->Flush();
    }

    TempDir m_dir;
    std::time_t m_now = LocalMoment(2024, 3, 1);
    CLogManager m_log;
};

// The day before March 1 of a leap year is February 29; with a log on every day, the 30th day before it is
// January 31.
TEST_F(LogRotationTest, OpeningCompressesPastDaysAndClearsEverythingElse)
{
    const std::string yesterday = "2024-02-29 23:00:00 | Info | thread=7 | a.cpp:1 | late line\n";
    Write("log_02-29-2024.txt", yesterday);
    for (int day = 1; day <= 28; ++day) {
        char name[32];
        std::snprintf(name, sizeof(name), "log_02-%02d-2024.txt.gz", day);
        Write(name, "a day of February");
    }
    Write("log_01-31-2024.txt.gz", "kept as it is");
    Write("log_01-30-2024.txt.gz", "one day too old");
    Write("log_01-30-2024.txt", "too old to compress");
    Write("notes.txt", "copied in by hand");
    Write("LOG_02-28-2024.TXT.GZ", "other case");
    Write("archive/old.txt", "folders are left alone");
    Write("log_03-01-2024.txt", "earlier today\n");

    ASSERT_TRUE(m_log.Open());
    LOG_INFO("A", "after open");
    m_log.Flush();

    EXPECT_FALSE(Exists("log_02-29-2024.txt"));
    EXPECT_EQ(Gunzip(Read("log_02-29-2024.txt.gz")), yesterday);
    EXPECT_EQ(Read("log_01-31-2024.txt.gz"), "kept as it is");
    EXPECT_TRUE(Exists("archive/old.txt"));
    for (const char* gone : {"log_01-30-2024.txt.gz", "log_01-30-2024.txt", "notes.txt", "LOG_02-28-2024.TXT.GZ"}) {
        EXPECT_FALSE(Exists(gone)) << gone;
    }

    const std::vector<std::string> lines = Lines(Read("log_03-01-2024.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier today");
    EXPECT_TRUE(lines[1].ends_with("| after open"));
}

// A retention of no days, as a mistyped setting used to give, keeps every past log.
TEST_F(LogRotationTest, ARetentionOfNoDaysDeletesNoPastLog)
{
    for (const int days : { 0, -1 }) {
        SCOPED_TRACE(days);
        CLogManager log;
        log.SetClock([this] { return m_now; });
        log.SetLogFolder(m_dir.Str() + "logs");
        log.SetCompression(true, 0, 0);
        log.SetDailyFiles(days);
        Write("log_02-29-2024.txt", "yesterday\n");
        Write("log_01-02-2023.txt.gz", "last year");

        ASSERT_TRUE(log.Open());

        EXPECT_EQ(Read("log_02-29-2024.txt"), "yesterday\n");
        EXPECT_EQ(Read("log_01-02-2023.txt.gz"), "last year");
    }
}

// Days are counted among the logs present: a stall switched off for weeks keeps the logs of its last days.
// Files dated ahead of the clock are counted apart, the newest of them as many as a day with its days to keep.
TEST_F(LogRotationTest, TheDaysKeptAreTheNewestLogsPresentWithThoseAheadCountedApart)
{
    m_log.SetDailyFiles(3);
    Write("log_03-01-2034.txt.gz", "ahead of the clock, one too many");
    Write("log_03-02-2034.txt.gz", "ahead of the clock");
    Write("log_03-03-2034.txt.gz", "ahead of the clock too");
    Write("log_01-01-2035.txt", "ahead of the clock, plain\n");
    Write("log_01-01-2036.txt.gz", "furthest ahead");
    Write("log_01-10-2024.txt", "before the break\n");
    Write("log_01-09-2024.txt.gz", "the day before");
    Write("log_01-08-2024.txt.gz", "two days before");
    Write("log_01-07-2024.txt.gz", "one too many");

    ASSERT_TRUE(m_log.Open());

    EXPECT_EQ(Read("log_03-02-2034.txt.gz"), "ahead of the clock");
    EXPECT_EQ(Read("log_03-03-2034.txt.gz"), "ahead of the clock too");
    EXPECT_EQ(Read("log_01-01-2035.txt"), "ahead of the clock, plain\n");
    EXPECT_EQ(Read("log_01-01-2036.txt.gz"), "furthest ahead");
    EXPECT_FALSE(Exists("log_03-01-2034.txt.gz"));
    EXPECT_EQ(Gunzip(Read("log_01-10-2024.txt.gz")), "before the break\n");
    EXPECT_FALSE(Exists("log_01-10-2024.txt"));
    EXPECT_EQ(Read("log_01-09-2024.txt.gz"), "the day before");
    EXPECT_EQ(Read("log_01-08-2024.txt.gz"), "two days before");
    EXPECT_FALSE(Exists("log_01-07-2024.txt.gz"));
}

// The clock ran six years ahead for as many nights as there are days to keep and was then put right: the
// nights written ahead stay, and from the first night back every real day before today is kept again.
TEST_F(LogRotationTest, NightsLoggedWhileTheClockRanAheadPushOutNoRealDay)
{
    const std::vector<std::string> ahead { "log_06-06-2033.txt.gz", "log_06-07-2033.txt.gz", "log_06-08-2033.txt" };
    // The real days before today: June 6 to 8 were logged under 2033, and June 4 went during those nights.
    const std::vector<std::vector<std::string>> backIn2027 {
        { "log_06-05-2027.txt.gz", "log_06-09-2027.txt" },
        { "log_06-05-2027.txt.gz", "log_06-09-2027.txt.gz", "log_06-10-2027.txt" },
        { "log_06-05-2027.txt.gz", "log_06-09-2027.txt.gz", "log_06-10-2027.txt.gz", "log_06-11-2027.txt" },
        { "log_06-09-2027.txt.gz", "log_06-10-2027.txt.gz", "log_06-11-2027.txt.gz", "log_06-12-2027.txt" },
    };
    for (const bool restartEachNight : { true, false }) {
        SCOPED_TRACE(restartEachNight ? "restarted each night" : "one run");
        std::filesystem::remove_all(m_dir.Path() / "logs");
        std::unique_ptr<CLogManager> log;
        const auto night = [&](int year, int day) {
            LogNight(log, restartEachNight, LocalMoment(year, 6, day, 21), 3);
            LOG_INFO("A", "night of %d-06-%02d", year, day);
            log->Flush();
        };
        for (int day = 1; day <= 5; ++day) {
            night(2027, day);
        }
        for (int day = 6; day <= 8; ++day) {
            night(2033, day);
        }
        for (int day = 9; day <= 12; ++day) {
            night(2027, day);
            std::vector<std::string> expected = backIn2027[static_cast<size_t>(day - 9)];
            expected.insert(expected.end(), ahead.begin(), ahead.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(LogNames(), expected) << "June " << day << ", 2027";
        }
        EXPECT_EQ(CountOf(Gunzip(Read("log_06-07-2033.txt.gz")).value_or(""), "| night of 2033-06-07\n"), 1);
        EXPECT_EQ(CountOf(Read("log_06-08-2033.txt"), "| night of 2033-06-08\n"), 1);
        g_pLogManager = &m_log;
    }
}

// A flat clock battery: two nights logged under 1970, then the clock is right again. The days kept are the
// days written last, so those two nights (which explain the wrong clock) stay, and the folder stays bounded.
TEST_F(LogRotationTest, NightsLoggedWhileTheClockRanBehindAreKeptOnceItIsRight)
{
    const std::vector<std::pair<int, std::vector<std::string>>> afterwards {
        { 5, { "log_01-02-1970.txt.gz", "log_01-03-1970.txt.gz", "log_06-02-2027.txt.gz", "log_06-05-2027.txt" } },
        { 6, { "log_01-02-1970.txt.gz", "log_01-03-1970.txt.gz", "log_06-05-2027.txt.gz", "log_06-06-2027.txt" } },
        { 8, { "log_06-05-2027.txt.gz", "log_06-06-2027.txt.gz", "log_06-07-2027.txt.gz", "log_06-08-2027.txt" } },
    };
    for (const bool restartEachNight : { true, false }) {
        SCOPED_TRACE(restartEachNight ? "restarted each night" : "one run");
        std::filesystem::remove_all(m_dir.Path() / "logs");
        std::filesystem::remove(m_dir.Path() / "logs.days");
        std::unique_ptr<CLogManager> log;
        for (const int day : { 30, 31 }) {
            LogNight(log, restartEachNight, LocalMoment(2027, 5, day, 21), 3);
        }
        for (const int day : { 1, 2 }) {
            LogNight(log, restartEachNight, LocalMoment(2027, 6, day, 21), 3);
        }
        for (const int day : { 2, 3 }) {
            LogNight(log, restartEachNight, LocalMoment(1970, 1, day, 21), 3);
        }
        size_t next = 0;
        for (int day = 5; day <= 8; ++day) {
            LogNight(log, restartEachNight, LocalMoment(2027, 6, day, 21), 3);
            if (next < afterwards.size() && afterwards[next].first == day) {
                EXPECT_EQ(LogNames(), afterwards[next].second) << "June " << day;
                ++next;
            }
        }
    }
    g_pLogManager = &m_log;
}

// A clock set ten years ahead and back again, a day's rotation each way: every log is kept, compressed once
// its day has passed; the day ahead stays plain until the clock comes to it.
TEST_F(LogRotationTest, AClockSetYearsAheadAndBackKeepsEveryLog)
{
    Write("log_02-29-2024.txt.gz", "archive of February 29");
    Write("log_02-28-2024.txt.gz", "archive of February 28");
    ASSERT_TRUE(m_log.Open());
    LOG_INFO("A", "before the jump");
    m_log.Flush();

    m_now = LocalMoment(2034, 3, 1);
    LOG_INFO("A", "ten years ahead");
    m_log.Flush();
    EXPECT_EQ(Read("log_02-29-2024.txt.gz"), "archive of February 29");
    EXPECT_EQ(Read("log_02-28-2024.txt.gz"), "archive of February 28");
    const std::optional<std::string> march1 = Gunzip(Read("log_03-01-2024.txt.gz"));
    ASSERT_TRUE(march1);
    EXPECT_EQ(CountOf(*march1, "| before the jump\n"), 1);
    EXPECT_EQ(CountOf(Read("log_03-01-2034.txt"), "| ten years ahead\n"), 1);

    m_now = LocalMoment(2024, 3, 1, 13);
    LOG_INFO("A", "back again");
    m_log.Flush();
    EXPECT_EQ(Read("log_02-29-2024.txt.gz"), "archive of February 29");
    EXPECT_EQ(Read("log_02-28-2024.txt.gz"), "archive of February 28");
    EXPECT_EQ(Gunzip(Read("log_03-01-2024.txt.gz")), march1);
    EXPECT_EQ(CountOf(Read("log_03-01-2034.txt"), "| ten years ahead\n"), 1);
    EXPECT_EQ(CountOf(Read("log_03-01-2024.txt"), "| back again\n"), 1);

    // A restart far ahead, with none of these written by it, still counts back through them.
    CLogManager restarted;
    m_now = LocalMoment(2044, 3, 1);
    restarted.SetClock([this] { return m_now; });
    restarted.SetLogFolder(m_dir.Str() + "logs");
    restarted.SetCompression(true, 0, 0);
    restarted.SetDailyFiles(30);
    ASSERT_TRUE(restarted.Open());
    for (const char* kept : { "log_02-29-2024.txt.gz", "log_02-28-2024.txt.gz", "log_03-01-2034.txt.gz" }) {
        EXPECT_TRUE(Exists(kept)) << kept;
    }
    EXPECT_EQ(Gunzip(Read("log_03-01-2024.txt.gz")), march1) << "both parts of a day set back to are kept";
}

// A stall never restarted: each day's change sweeps what this run itself wrote once it is too old.
TEST_F(LogRotationTest, OneRunThroughSixtyDaysKeepsOnlyTheDaysToKeep)
{
    m_log.SetDailyFiles(7);
    m_now = LocalMoment(2024, 1, 1);
    ASSERT_TRUE(m_log.Open());
    for (int day = 1; day <= 60; ++day) {
        m_now = LocalMoment(2024, 1, day);
        LOG_INFO("A", "day %d", day);
        m_log.Flush();
    }

    // January 60 is February 29: today's file and the archives of the seven days before it.
    std::vector<std::string> expected { "log_02-22-2024.txt.gz", "log_02-23-2024.txt.gz", "log_02-24-2024.txt.gz",
                                        "log_02-25-2024.txt.gz", "log_02-26-2024.txt.gz", "log_02-27-2024.txt.gz",
                                        "log_02-28-2024.txt.gz", "log_02-29-2024.txt" };
    EXPECT_EQ(LogNames(), expected);
    EXPECT_EQ(CountOf(Read("log_02-29-2024.txt"), "| day 60\n"), 1);
    EXPECT_EQ(CountOf(Gunzip(Read("log_02-28-2024.txt.gz")).value_or(""), "| day 59\n"), 1);

    // Set a year back, the days this run wrote lie ahead: all eight stay, today's among them, as they were.
    m_now = LocalMoment(2023, 3, 1);
    LOG_INFO("A", "a year back");
    m_log.Flush();
    expected.push_back("log_03-01-2023.txt");
    EXPECT_EQ(LogNames(), expected);
    EXPECT_EQ(CountOf(Read("log_02-29-2024.txt"), "| day 60\n"), 1);

    // Nor does a restart on that day, which wrote none of them.
    CLogManager restarted;
    restarted.SetClock([this] { return m_now; });
    restarted.SetLogFolder(m_dir.Str() + "logs");
    restarted.SetCompression(true, 0, 0);
    restarted.SetDailyFiles(7);
    ASSERT_TRUE(restarted.Open());
    EXPECT_EQ(LogNames(), expected);
}

TEST_F(LogRotationTest, WithoutCompressionOnlyTodaysFileRemains)
{
    m_log.SetCompression(false, 0, 1);
    Write("log_02-29-2024.txt", "yesterday\n");
    Write("log_02-28-2024.txt.gz", "older");

    ASSERT_TRUE(m_log.Open());

    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path() / "logs"), {}), 1);
    EXPECT_TRUE(Exists("log_03-01-2024.txt"));
}

// Lines queued before midnight carry the old date but go into the new day's file.
TEST_F(LogRotationTest, TheFirstPassAfterMidnightStartsTheNewDay)
{
    m_now = LocalMoment(2024, 5, 14, 23, 59, 59);
    ASSERT_TRUE(m_log.Open());
    LOG_INFO("A", "before midnight");
    m_log.Flush();
    const std::string dayBefore = Read("log_05-14-2024.txt");
    LOG_INFO("A", "queued at midnight");

    m_now = LocalMoment(2024, 5, 15, 0, 0, 1);
    m_log.Flush();

    EXPECT_FALSE(Exists("log_05-14-2024.txt"));
    EXPECT_EQ(Gunzip(Read("log_05-14-2024.txt.gz")), dayBefore);
    EXPECT_NE(dayBefore.find("| before midnight\n"), std::string::npos);
    const std::vector<std::string> lines = Lines(Read("log_05-15-2024.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("2024-05-14 23:59:59 | Info |"));
    EXPECT_TRUE(lines[0].ends_with("| queued at midnight"));
}

TEST_F(LogRotationTest, AFailedCompressionKeepsThePlainFileForALaterRotation)
{
    Write("log_02-29-2024.txt", "only copy\n");
    // A folder in the way of the .gz file makes its creation fail.
    std::filesystem::create_directories(m_dir.Path() / "logs/log_02-29-2024.txt.gz");

    ASSERT_TRUE(m_log.Open());
    EXPECT_EQ(Read("log_02-29-2024.txt"), "only copy\n");

    std::filesystem::remove(m_dir.Path() / "logs/log_02-29-2024.txt.gz");
    m_now = LocalMoment(2024, 3, 2);
    m_log.Flush();
    EXPECT_FALSE(Exists("log_02-29-2024.txt"));
    EXPECT_EQ(Gunzip(Read("log_02-29-2024.txt.gz")), "only copy\n");
}

TEST_F(LogRotationTest, TodaysFileDeletedWhileRunningIsReopenedByTheNextPass)
{
    ASSERT_TRUE(m_log.Open());
    LOG_INFO("A", "before delete");
    m_log.Flush();
    Write("foreign.txt", "dropped in later");
    std::filesystem::remove(m_dir.Path() / "logs/log_03-01-2024.txt");

    LOG_INFO("A", "after delete");
    m_log.Flush();

    const std::vector<std::string> lines = Lines(Read("log_03-01-2024.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("| after delete"));
    EXPECT_FALSE(Exists("foreign.txt"));
}

TEST_F(LogRotationTest, WhileTodaysFileCannotBeOpenedLinesWaitAndEveryPassTriesAgain)
{
    std::filesystem::create_directories(m_dir.Path() / "logs/log_03-01-2024.txt");
    EXPECT_FALSE(m_log.Open());
    LOG_INFO("A", "waiting");
    m_log.Flush();

    std::filesystem::remove(m_dir.Path() / "logs/log_03-01-2024.txt");
    m_log.Flush();
    const std::vector<std::string> lines = Lines(Read("log_03-01-2024.txt"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("| waiting"));
}

// The day before a 23-hour day is not 24 hours back: it is found on the calendar.
TEST_F(LogRotationTest, PastDaysAreCalendarDaysAcrossADaylightSavingChange)
{
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    m_now = LocalMoment(2024, 3, 11, 0, 30);
    Write("log_03-10-2024.txt", "spring forward\n");

    m_log.Open();
    const bool compressed = Gunzip(Read("log_03-10-2024.txt.gz")) == std::optional<std::string>("spring forward\n");

    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_TRUE(compressed);
    EXPECT_TRUE(Exists("log_03-11-2024.txt"));
}

TEST_F(LogRotationTest, AnOrdinaryPassTouchesNoOtherFile)
{
    ASSERT_TRUE(m_log.Open());
    Write("foreign.txt", "dropped in later");
    Write("log_02-29-2024.txt", "appeared later\n");
    LOG_INFO("A", "line");
    m_log.Flush();

    EXPECT_TRUE(Exists("foreign.txt"));
    EXPECT_TRUE(Exists("log_02-29-2024.txt"));
}

// Opening the new day's file comes first: lines logged while past days are compressed are all written.
TEST_F(LogRotationTest, LinesLoggedDuringADayChangeCompressionAreAllKept)
{
    // Sixty chunks with a 10 ms pause after each: the compression runs for more than half a second.
    m_log.SetCompression(true, 0, 1);
    const std::string yesterday(60 * 16384, 'x');
    Write("log_02-29-2024.txt", yesterday);
    m_now = LocalMoment(2024, 2, 29);
    ASSERT_TRUE(m_log.Open());
    m_now = LocalMoment(2024, 3, 1);

    std::thread pass([this] { m_log.Flush(); });
    ASSERT_TRUE(testing_support::WaitFor([this] { return Exists("log_02-29-2024.txt.gz"); }));
    const int count = static_cast<int>(CLogManager::kMaxQueuedLines) + 5000;
    for (int i = 0; i < count; ++i) {
        LOG_INFO("A", "line %d", i);
    }
    pass.join();
    m_log.Flush();

    EXPECT_EQ(Gunzip(Read("log_02-29-2024.txt.gz")), yesterday);
    const std::vector<std::string> lines = Lines(Read("log_03-01-2024.txt"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(count));
    EXPECT_TRUE(lines.front().ends_with("| line 0"));
    EXPECT_TRUE(lines.back().ends_with("| line " + std::to_string(count - 1)));
}

// Back from just after midnight to the evening before, and forward again: no day's file or archive is lost.
TEST_F(LogRotationTest, AClockSetBackAcrossMidnightKeepsTheDaysItCameFrom)
{
    m_now = LocalMoment(2024, 3, 2, 0, 0, 30);
    Write("log_03-01-2024.txt.gz", "archive of March 1");
    ASSERT_TRUE(m_log.Open());
    LOG_INFO("A", "after midnight");
    m_log.Flush();

    m_now = LocalMoment(2024, 3, 1, 23, 59, 50);
    LOG_INFO("A", "set back");
    m_log.Flush();
    EXPECT_EQ(Read("log_03-01-2024.txt.gz"), "archive of March 1");
    EXPECT_EQ(CountOf(Read("log_03-02-2024.txt"), "| after midnight\n"), 1);
    EXPECT_EQ(CountOf(Read("log_03-01-2024.txt"), "| set back\n"), 1);

    m_now = LocalMoment(2024, 3, 2, 0, 1, 0);
    LOG_INFO("A", "forward again");
    m_log.Flush();
    EXPECT_EQ(Read("log_03-01-2024.txt.gz"), "archive of March 1");
    EXPECT_EQ(CountOf(Read("log_03-01-2024.txt"), "| set back\n"), 1);
    const std::vector<std::string> lines = Lines(Read("log_03-02-2024.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("| after midnight"));
    EXPECT_TRUE(lines[1].ends_with("| forward again"));
}

// A folder that cannot be made (its parent is a file: root cannot make it either), and a full disk.
TEST_F(LogRotationTest, ALogThatCannotBeWrittenIsSaidOnceAndTriedAgainWithTheLinesKept)
{
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<void()> clear;
    };
    const Case cases[] = {
        { "folder cannot be made", [this] { m_dir.Write("logs", "a file where the folder belongs"); },
          [this] { std::filesystem::remove(m_dir.Path() / "logs"); } },
        { "disk full",
          [this] {
              std::filesystem::create_directories(m_dir.Path() / "logs");
              std::filesystem::create_symlink("/dev/full", m_dir.Path() / "logs/log_03-01-2024.txt");
          },
          [this] { std::filesystem::remove(m_dir.Path() / "logs/log_03-01-2024.txt"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir errors;
        CLogManager log;
        log.SetClock([this] { return m_now; });
        log.SetLogFolder(m_dir.Str() + "logs");
        log.SetDailyFiles(30);
        g_pLogManager = &log;
        c.block();

        const std::string said = StandardErrorOf(
            [&] {
                log.Open();
                LOG_INFO("A", "kept");
                for (int pass = 0; pass < 3; ++pass) {
                    log.Flush();
                }
            },
            errors.Str() + "stderr.txt");
        EXPECT_EQ(CountOf(said, "Log Manager: cannot write the log file " + m_dir.Str() + "logs/log_03-01-2024.txt: "),
                  1)
            << said;

        c.clear();
        log.Flush();
        const std::vector<std::string> lines = Lines(Read("log_03-01-2024.txt"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with("| kept"));
        g_pLogManager = &m_log;
        std::filesystem::remove_all(m_dir.Path() / "logs");
    }
}

}  // namespace
