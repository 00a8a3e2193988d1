// The real stall (and the payment processor it starts) on a wall clock of their own that the test steps while
// they run, as a network time correction or a daylight-saving change moves a stall's clock: the daily logs of
// both programs survive a step of ten years ahead and back, and the dayparts follow the local time at once.

#include "stall/SampleCampaign.h"
#include "stall/StoreSimulator.h"

#include "support/FakeWallClock.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <signal.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace clock_step_program_test {

namespace {

namespace fs = std::filesystem;

using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::FakeWallClock;
using testing_support::ProgramRun;
using testing_support::ReadEveryLog;
using testing_support::TempDir;
using namespace std::chrono_literals;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

constexpr int64_t kTenYears = int64_t { 3650 } * 86400;

// Seconds since 1970 of a UTC date and time.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    return timegm(&utc);
}

// The daily log name of a moment, the programs running on UTC.
std::string LogName(std::time_t when, const char* extension = ".txt")
{
    std::tm utc {};
    gmtime_r(&when, &utc);
    char name[40];
    std::strftime(name, sizeof(name), "log_%m-%d-%Y", &utc);
    return name + std::string(extension);
}

class ClockStepProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(FakeWallClock::Library().empty()) << "the faketime package is not installed";
        testing_support::LinkStallProgram(m_dir.Str() + "prog");
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(m_dir.Path() / "prog" / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string LogFolder(const std::string& program) const { return Root() + "/logs/" + program + "/"; }
    std::string Log() const { return ReadEveryLog(LogFolder("stall")); }
    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }

    // The stall on the fake clock in the time zone, against the store simulator; more configuration groups
    // (each followed by a comma) when given.
    bool Start(const std::string& timeZone, const std::string& moreGroups = "")
    {
        m_store = std::make_unique<StoreSimulator>(m_dir.Str());
        if (m_store->Port() <= 0) {
            return false;
        }
        m_dir.Write("prog/app-config.json", "{ " + moreGroups + R"( "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(m_store->Port()) + " } }");
        m_run.SetEnvironment(m_clock.Environment(timeZone));
        return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt");
    }

    bool WaitFor(const std::string& message, int times = 1, std::chrono::seconds timeout = 60s)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(Log(), message) >= times; }, message, timeout);
    }

    // The whole line of the first message logged by the file, with its time stamp; empty when there is none.
    std::string LineOf(const std::string& file, const std::string& message) const
    {
        const std::string log = Log();
        const size_t at = log.find(" | " + file + ":");
        for (size_t found = at; found != std::string::npos; found = log.find(" | " + file + ":", found + 1)) {
            const size_t start = log.rfind('\n', found) == std::string::npos ? 0 : log.rfind('\n', found) + 1;
            const size_t end = log.find('\n', found);
            const std::string line = log.substr(start, end - start);
            if (line.ends_with(" | " + message)) {
                return line;
            }
        }
        return {};
    }

    TempDir m_dir;
    FakeWallClock m_clock { m_dir.Str() };
    std::unique_ptr<StoreSimulator> m_store;
    ProgramRun m_run;
};

// Earlier days' logs of both programs, a step of ten years ahead and one back: every log is still there, the
// day each step left among them.
TEST_F(ClockStepProgramTest, TheLogsOfBothProgramsSurviveAClockSetTenYearsAheadAndBack)
{
    const fs::path built = testing_support::BuildFolder() + "/tillward";
    // Copies, not links: the stall kills every processor of that exact file, and other tests run theirs.
    fs::copy_file(built / "tillward", m_dir.Path() / "prog/tillward");
    fs::copy_file(built / "QEV_POS.so", m_dir.Path() / "prog/QEV_POS.so");
    fs::copy(built / "Quindel", m_dir.Path() / "prog/Quindel", fs::copy_options::recursive);
    const std::string port = std::to_string(testing_support::FreeLoopbackPort());
    m_dir.Write("prog/app-config-tillward.json",
                R"({ "App": { "RootFolder": ")" + Root() + R"(" }, "Operations": { "ServePaymentPort": )" + port +
                    R"(, "SignOnTimeRange": ")" + testing_support::SignOnWindowAwayFromNow() + R"(" } })");
    const std::time_t today = std::time(nullptr);
    std::vector<std::string> earlier;
    for (int days = 1; days <= 3; ++days) {
        earlier.push_back(LogName(today - days * 86400, ".txt.gz"));
        for (const char* program : { "stall", "tillward" }) {
            m_dir.Write("root/logs/" + std::string(program) + "/" + earlier.back(), "an earlier day");
        }
    }
    ASSERT_TRUE(Start("UTC", R"("Payment": { "ConnectPaymentProcessorPort": )" + port + " },"));
    ASSERT_TRUE(WaitFor("Processor now running online."));

    // Each program shows it took the step by opening the file of the day it stepped to.
    auto stepped = [&](const std::string& name) {
        return m_run.WaitUntil(
            [&] { return fs::exists(LogFolder("stall") + name) && fs::exists(LogFolder("tillward") + name); },
            "both programs writing " + name);
    };
    m_clock.Jump(kTenYears);
    const std::string ahead = LogName(m_clock.Now());
    ASSERT_TRUE(stepped(ahead));
    for (const char* program : { "stall", "tillward" }) {
        SCOPED_TRACE(program);
        for (const std::string& name : earlier) {
            EXPECT_EQ(testing_support::ReadFile(LogFolder(program) + name), "an earlier day") << name;
        }
        EXPECT_TRUE(fs::exists(LogFolder(program) + LogName(today, ".txt.gz")) ||
                    fs::exists(LogFolder(program) + LogName(today)));
    }

    m_clock.SetOffset(0);
    // The day left behind was compressed at the step ahead: its plain file comes back with the step back.
    ASSERT_TRUE(stepped(LogName(std::time(nullptr))));
    for (const char* program : { "stall", "tillward" }) {
        SCOPED_TRACE(program);
        for (const std::string& name : earlier) {
            EXPECT_EQ(testing_support::ReadFile(LogFolder(program) + name), "an earlier day") << name;
        }
        EXPECT_TRUE(fs::exists(LogFolder(program) + LogName(today, ".txt.gz")));
        EXPECT_TRUE(fs::exists(LogFolder(program) + ahead)) << "the day ahead is kept until its time comes";
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// An hour ahead at 10:00 with lunch at 10:30: lunch is on the screens at once, not half an hour later.
TEST_F(ClockStepProgramTest, LunchFollowsAClockSetAnHourAheadAtOnce)
{
    ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
    m_clock.SetNow(Utc(2026, 12, 17, 10, 0, 0));
    ASSERT_TRUE(Start("UTC"));
    ASSERT_TRUE(WaitFor("Daypart Change (to Breakfast)"));

    m_clock.Jump(3600);
    ASSERT_TRUE(WaitFor("Daypart Change (to Lunch)", 1, 30s));
    EXPECT_EQ(CountLogMessage(Log(), "Processing daypart change in Idle"), 1);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The spring-forward night in Chicago: armed at 01:59 for breakfast at 03:00:05, an hour of the local day that
// never comes. Breakfast starts at 03:00:05 daylight time, half a minute later, not an hour.
TEST_F(ClockStepProgramTest, BreakfastStartsOnTimeAcrossTheSpringForwardHour)
{
    ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
    sample_campaign_test::EditJson(Marketing() + "Campaigns/Sample/Template.json", [](Json::Value& root) {
        root["Template"]["DayParts"]["Breakfast"]["StartTime"] = "03:00:05";
    });
    // 01:59:25 central standard time, the clocks go to 03:00 daylight time 35 s later.
    m_clock.SetNow(Utc(2027, 3, 14, 7, 59, 25));
    ASSERT_TRUE(Start("America/Chicago"));
    ASSERT_TRUE(WaitFor("Daypart Change (to Lunch)"));
    const std::string booted = LineOf("RetailMktgDriver.cpp", "Boot complete");
    ASSERT_TRUE(booted.starts_with("2027-03-14 01:59:")) << "armed after the hour it must span: " << booted;

    ASSERT_TRUE(WaitFor("Daypart Change (to Breakfast)", 1, 90s));
    EXPECT_TRUE(LineOf("RetailOrderDriver.cpp", "Daypart Change (to Breakfast)").starts_with("2027-03-14 03:00:"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace

}  // namespace clock_step_program_test
