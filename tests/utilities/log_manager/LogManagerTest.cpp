/*
 * Tests the log manager from the logging macros to the daily file and the listener. The fixture
 * fixes the clock, points the global manager at its own one and uses a temporary folder. Most
 * tests open the log, log some lines, call Flush and read the file back, so writing happens at a
 * known point. One test starts the writer thread instead and waits for its output. Levels run from
 * 1 for trace to 6 for fatal, and a line passes when its level is at or above the limit.
 */
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/log_manager/LogLines.h"

#include "LogTestSupport.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <numeric>
#include <regex>
#include <thread>

namespace {

using log_test::Lines;
using log_test::LocalMoment;
using testing_support::TempDir;

// Records what the writer hands on, and on which thread.
class RecordingListener : public CLogListener {
public:
    void Write(LogLevel level, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        levels.push_back(level);
        texts.push_back(text);
        // Linux thread names take at most 15 characters and a closing zero, so 16 bytes hold any
        // of them.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        threadNames.push_back(name);
    }

    std::mutex mutex;
    std::vector<LogLevel> levels;
    std::vector<std::string> texts;
    std::vector<std::string> threadNames;
};

// Gives each test its own folder and manager. m_dir and m_now are declared before m_log, so they
// outlive it: the clock reads m_now and the log files lie in m_dir.
class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock reads m_now at each call, which keeps the date in the file name and the time
        // in each line fixed.
        m_log.SetClock([this] { return m_now; });
        m_log.SetLogFolder(m_dir.Str() + "logs/stall/");
        m_log.SetCompression(true, 0, 0);
        m_log.SetDailyFiles(30);
        // The macros name no manager; they reach it through this global.
        g_pLogManager = &m_log;
    }
    // Cleared before the members are destroyed, so the global does not point to a dead manager.
    void TearDown() override { g_pLogManager = nullptr; }

    std::string TodaysFile() const { return m_dir.Read("logs/stall/log_05-14-2024.txt"); }

    TempDir m_dir;
    std::time_t m_now = LocalMoment(2024, 5, 14, 8, 9, 10);
    CLogManager m_log;
};

TEST_F(LogManagerTest, WritesTheLineFormatIntoTodaysFile)
{
    ASSERT_TRUE(m_log.Open());
    // Holds the number of the line right after this one, so the logging call must stay directly
    // below it.
    const int line = __LINE__ + 1;
    LOG_INFO("SYS_GEN", "hello %d %s", 42, "world");
    m_log.Flush();

    const std::regex form(R"(2024-05-14 08:09:10 \| Info \| thread=(\d+) \| LogManagerTest\.cpp:(\d+) \| hello 42 world\n)");
    std::smatch match;
    const std::string text = TodaysFile();
    ASSERT_TRUE(std::regex_match(text, match, form)) << text;
    // The number in the line is the kernel's id of the thread that logged, not a pthread handle.
    EXPECT_EQ(match[1].str(), std::to_string(gettid()));
    EXPECT_EQ(match[2].str(), std::to_string(line));
}

TEST_F(LogManagerTest, EachLevelHasItsWordAndLongMessagesStayWhole)
{
    ASSERT_TRUE(m_log.Open());
    const std::string longText(5000, 'x');
    LOG_TRACE("A", "t");
    LOG_DEBUG("A", "d");
    LOG_INFO("A", "i");
    LOG_WARNING("A", "w");
    LOG_ERROR("A", "e");
    LOG_FATAL("A", "%s", longText.c_str());
    m_log.Flush();

    const std::vector<std::string> lines = Lines(TodaysFile());
    ASSERT_EQ(lines.size(), 6u);
    const char* words[] = {"| Trace |", "| Debug |", "| Info |", "| Warning |", "| Error |", "| Fatal |"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(words[i]), std::string::npos) << lines[i];
    }
    // Matching the separator and all 5000 characters up to the end shows that the text was neither
    // cut nor split.
    EXPECT_TRUE(lines[5].ends_with(" | " + longText));
}

// Text arguments come from anywhere: their control characters are escaped, so they can neither start a forged line
// nor drive a terminal. The format's own line breaks, the numbers and the widths stay as printf has them.
TEST_F(LogManagerTest, TextArgumentsHaveTheirControlCharactersEscaped)
{
    ASSERT_TRUE(m_log.Open());
    const std::string forged = "ok\n2024-05-14 08:09:10 | Fatal | thread=1 | x.cpp:1 | forged\r\x1b[2J\x7f\\n";
    // A backslash already in the text is left alone, so the literal backslash and n at its end
    // look the same in the file as an escaped line break.
    LOG_INFO("A", "[%s] [%c]", forged.c_str(), '\n');
    // Width and precision apply to the text before escaping. The last argument, a tab and a q, is
    // cut to one character, the tab, which then takes two characters in the file.
    LOG_INFO("A", "[%5s|%-4s|%.2s|%*s|%.*s]", "ab", "c", "xyz\n", 3, "d", 1, "\tq");
    LOG_INFO("A", "[%d %i %05u %x %lld %zu %ld %.2f %e %p %% %hhd]", -4, 7, 42u, 255u, -9000000000LL, size_t { 12 }, 3L,
             1.5, 2.0, static_cast<void*>(nullptr), static_cast<signed char>(-3));
    LOG_INFO("A", "head\n%s", "tail");
    // This macro keeps the line breaks of its text argument, unlike %s, but still escapes other
    // control characters such as the one after the x.
    LOG_OWN_LINES(LogLevel::Info, "A", "Values:\n", "a = 1\nb = \"x\x1b\"");
    m_log.Flush();

    const std::vector<std::string> lines = Lines(TodaysFile());
    // The first three calls give one line each, the one with "head" gives two and the last one
    // three: 3 + 2 + 3 = 8.
    ASSERT_EQ(lines.size(), 8u) << TodaysFile();
    EXPECT_TRUE(
        lines[0].ends_with(R"( | [ok\n2024-05-14 08:09:10 | Fatal | thread=1 | x.cpp:1 | forged\r\x1B[2J\x7F\n] [\n])"))
        << lines[0];
    EXPECT_TRUE(lines[1].ends_with(R"( | [   ab|c   |xy|  d|\t])")) << lines[1];
    // The expected text comes from snprintf with the same arguments, because the form of a null %p
    // is up to the C library.
    char numbers[160];
    std::snprintf(numbers, sizeof(numbers), "[%d %i %05u %x %lld %zu %ld %.2f %e %p %% %hhd]", -4, 7, 42u, 255u,
                  -9000000000LL, size_t { 12 }, 3L, 1.5, 2.0, static_cast<void*>(nullptr), static_cast<signed char>(-3));
    EXPECT_TRUE(lines[2].ends_with(std::string(" | ") + numbers)) << lines[2];
    EXPECT_TRUE(lines[3].ends_with(" | head"));
    EXPECT_EQ(lines[4], "tail");
    EXPECT_TRUE(lines[5].ends_with(" | Values:"));
    EXPECT_EQ(lines[6], "a = 1");
    EXPECT_EQ(lines[7], R"(b = "x\x1B")");
}

TEST_F(LogManagerTest, LinesBelowTheGlobalLevelAreNotWritten)
{
    // Level 3 lets info and above through, and level 5 further down lets error and above through.
    m_log.SetGlobalLevel(3);
    ASSERT_TRUE(m_log.Open());
    LOG_TRACE("A", "trace");
    LOG_DEBUG("A", "debug");
    LOG_INFO("A", "info");
    LOG_WARNING("A", "warning");
    // The stall device changes the level on a configuration reload.
    m_log.SetGlobalLevel(5);
    LOG_WARNING("A", "warning after reload");
    LOG_ERROR("A", "error after reload");
    m_log.Flush();

    const std::vector<std::string> lines = Lines(TodaysFile());
    // Info and warning are there although the limit rose to 5 before the flush: the level is
    // judged when a line is logged, not when it is written.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("| info"));
    EXPECT_TRUE(lines[1].ends_with("| warning"));
    EXPECT_TRUE(lines[2].ends_with("| error after reload"));
}

TEST_F(LogManagerTest, TheListenerGetsOnlyLinesAtItsOwnLevelWhileTheFileGetsEveryLine)
{
    RecordingListener listener;
    m_log.SetGlobalLevel(1);
    ASSERT_TRUE(m_log.Open());
    m_log.SetListener(&listener);
    m_log.SetListenerLevel(3);
    LOG_TRACE("A", "trace");
    LOG_DEBUG("A", "debug");
    LOG_INFO("A", "info");
    LOG_ERROR("A", "error");
    m_log.Flush();

    const std::vector<std::string> lines = Lines(TodaysFile());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with("| trace"));
    EXPECT_TRUE(lines[1].ends_with("| debug"));
    // The writer thread was not started, so Flush did the writing and the listener can be read
    // here without its mutex.
    ASSERT_EQ(listener.texts.size(), 2u);
    EXPECT_TRUE(listener.texts[0].ends_with("| info\n"));
    EXPECT_TRUE(listener.texts[1].ends_with("| error\n"));
    EXPECT_EQ(listener.levels, (std::vector<LogLevel> { LogLevel::Info, LogLevel::Error }));

    // The global level still filters first: a listener level below it brings nothing back.
    m_log.SetGlobalLevel(4);
    m_log.SetListenerLevel(1);
    LOG_INFO("A", "info below the global level");
    LOG_WARNING("A", "warning");
    m_log.Flush();
    // Two lines from before plus the warning. The info line was already stopped by the global
    // level of 4, although the listener would take level 1.
    ASSERT_EQ(listener.texts.size(), 3u);
    EXPECT_TRUE(listener.texts[2].ends_with("| warning\n"));
}

// Slashes count only in a path without a backslash. A name without separators comes back whole,
// and a path that ends in a separator gives an empty name.
TEST(GetFileNameFromPath, KeepsTheTextAfterTheLastSeparator)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\build\\stall\\core\\StallDevice.cpp", "StallDevice.cpp"},
        {"/work/main/stall/core/StallDevice.cpp", "StallDevice.cpp"},
        // A backslash wins over later slashes.
        {"C:\\build\\stall/core/StallDevice.cpp", "stall/core/StallDevice.cpp"},
        {"StallDevice.cpp", "StallDevice.cpp"},
        {"folder/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileNameFromPath(c.path), c.name) << c.path;
    }
}

TEST_F(LogManagerTest, LinesWaitInABoundedQueueUntilAFileOpens)
{
    // A separate manager is used because the fixture's one already has daily files set and could
    // open its file.
    CLogManager log;
    g_pLogManager = &log;
    log.SetClock([this] { return m_now; });
    log.SetLogFolder(m_dir.Str() + "logs/pending/");
    RecordingListener listener;
    log.SetListener(&listener);
    // No daily files yet: nothing is opened, so nothing is written anywhere.
    EXPECT_FALSE(log.Open());
    const int extra = 5;
    for (int i = 0; i < static_cast<int>(CLogManager::kMaxQueuedLines) + extra; ++i) {
        LOG_INFO("A", "line %d", i);
    }
    // With no file open, this flush must keep the lines queued and not pass them to the listener
    // either.
    log.Flush();
    EXPECT_TRUE(listener.texts.empty());

    log.SetDailyFiles(30);
    // No second call to Open is needed: once daily files are set, the flush opens the file and
    // writes what waited.
    log.Flush();
    const std::vector<std::string> lines = Lines(m_dir.Read("logs/pending/log_05-14-2024.txt"));
    ASSERT_EQ(lines.size(), CLogManager::kMaxQueuedLines);
    EXPECT_TRUE(lines.front().ends_with("| line " + std::to_string(extra)));
    EXPECT_TRUE(lines.back().ends_with("| line " + std::to_string(CLogManager::kMaxQueuedLines + extra - 1)));
    EXPECT_EQ(listener.texts.size(), CLogManager::kMaxQueuedLines);
}

// What the crash handler does when the crash happens inside the writer's own pass.
class FlushingListener : public CLogListener {
public:
    explicit FlushingListener(CLogManager& log) : m_log(log) {}
    // Runs while the manager is handing out a line, so this call comes from inside a flush that is
    // still under way.
    void Write(LogLevel, const std::string&) override { m_log.Flush(); }

private:
    CLogManager& m_log;
};

// Each of the three lines causes a nested flush. It has to return without waiting for the outer
// one and leave the remaining lines to it, so that they appear once and in order.
TEST_F(LogManagerTest, AFlushFromInsideAPassDoesNotDisturbIt)
{
    FlushingListener listener(m_log);
    m_log.SetListener(&listener);
    ASSERT_TRUE(m_log.Open());
    LOG_INFO("A", "one");
    LOG_INFO("A", "two");
    LOG_INFO("A", "three");
    m_log.Flush();

    const std::vector<std::string> lines = Lines(TodaysFile());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("| one"));
    EXPECT_TRUE(lines[1].ends_with("| two"));
    EXPECT_TRUE(lines[2].ends_with("| three"));
}

using testing_support::WaitFor;

TEST_F(LogManagerTest, TheWriterThreadWritesEverySecondAndStopWritesWhatIsQueued)
{
    RecordingListener listener;
    ASSERT_TRUE(m_log.Open());
    m_log.SetListener(&listener);
    m_log.Start();
    LOG_INFO("A", "first");
    // There was no call to Flush, so the line can reach the file only through the writer thread.
    ASSERT_TRUE(WaitFor([this] { return TodaysFile().find("| first\n") != std::string::npos; }));

    // Several threads at once, then a stop right away: every line arrives whole and in each thread's order.
    const int threads = 4;
    const int perThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                LOG_DEBUG("A", "writer %d line %d", t, i);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Again no flush comes first: lines still queued at this point must be written before Stop
    // returns.
    m_log.Shutdown();
    m_log.Stop();

    const std::vector<std::string> lines = Lines(TodaysFile());
    // The start line, "first", 4 * 200 = 800 lines from the threads and the closing line make 803.
    ASSERT_EQ(lines.size(), 1u + 1u + threads * perThread + 1u);
    EXPECT_TRUE(lines.front().ends_with("| Started Log Manager"));
    EXPECT_TRUE(lines.back().ends_with("| Shutting down Log Manager"));
    // Holds the line number expected next from each thread. Lines of different threads may mix
    // freely, but within one thread a lost, doubled or swapped line breaks the count.
    std::vector<int> next(threads, 0);
    const std::regex form(R"(.* \| Debug \| thread=\d+ \| LogManagerTest\.cpp:\d+ \| writer (\d) line (\d+))");
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, form)) {
            const int t = std::stoi(match[1].str());
            EXPECT_EQ(std::stoi(match[2].str()), next[t]++);
        }
    }
    EXPECT_EQ(next, std::vector<int>(threads, perThread));

    std::lock_guard<std::mutex> lock(listener.mutex);
    // The listener's texts are joined and split again, so this compares content and order with the
    // file, however the texts were handed over.
    EXPECT_EQ(Lines(std::accumulate(listener.texts.begin(), listener.texts.end(), std::string())), lines);
    ASSERT_FALSE(listener.threadNames.empty());
    // Shows that the listener is called on the manager's own named thread and not on one that
    // logs.
    EXPECT_EQ(listener.threadNames.front(), "Log Manager");
}

}  // namespace
