#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"

#include "platform/hid/HidFake.h"

#include "Pressmon/ButtonReports.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <thread>

namespace {

using ::testing::HasSubstr;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

// What the outside sqlite3 program prints for the statement, as a reader of the stall's file would see it.
std::string Sqlite(const std::string& database, const std::string& sql)
{
    std::string output;
    FILE* pipe = popen(("sqlite3 '" + database + "' \"" + sql + "\" 2>&1").c_str(), "r");
    if (!pipe) {
        return "<no sqlite3>";
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    pclose(pipe);
    return output;
}

Json::Value Persisted(CBaseStateStream& stream)
{
    Json::Value element;
    return stream.ToJson(element);
}

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Key -> persisted form of each stream in a persisted streams file.
std::map<std::string, Json::Value> StreamsByKey(const Json::Value& document)
{
    std::map<std::string, Json::Value> streams;
    for (const Json::Value& stream : document["Streams"]) {
        streams[stream["Type"].asString() + "_" + stream["ID"].asString()] = stream;
    }
    return streams;
}

// The real headless stall on a root folder of the test's own, started through a link in the test's folder.
class ReportManagerProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        std::filesystem::create_symlink(testing_support::BuildFolder() + "/stall/Pressmon.so",
                                        m_dir.Str() + "prog/Pressmon.so");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        setenv("VALKO_FAKE_HID_FOLDER", (m_dir.Path() / "hid").c_str(), 1);
        const std::string settings = R"({ "App": { "RootFolder": ")" + Root() +
                                     R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false } })";
        m_dir.Write("prog/app-config.json", settings);
        m_config = m_dir.Write("stall-test.json", settings);
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(testing_support::FreeLoopbackPort()) + " } }");
    }

    void TearDown() override { unsetenv("VALKO_FAKE_HID_FOLDER"); }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Reports() const { return Root() + "/data/stall/reports/"; }
    std::string Database() const { return Reports() + "Stall_Report.db"; }
    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }

    // The newer of the two persisted streams files (A on a tie), as the manager itself picks it.
    Json::Value LatestPersisted() const
    {
        const Json::Value a = ParseJson(ReadFile(Reports() + "state_streams_a.json"));
        const Json::Value b = ParseJson(ReadFile(Reports() + "state_streams_b.json"));
        return b["Timestamp"].asString() > a["Timestamp"].asString() ? b : a;
    }

    // Starts the program and waits until it has booted (the day's log holds the runs before it too).
    bool StartBooted(ProgramRun& run)
    {
        const int booted = CountLogMessage(ReadLog(), "**** Run: Local.");
        return run.Start(m_dir.Str() + "prog/stall", { m_config }, m_dir.Str() + "out.txt") &&
               run.WaitUntil([&] { return CountLogMessage(ReadLog(), "**** Run: Local.") > booted; }, "boot");
    }

    // Takes every free block of the file system of the root: the next write there fails for want of room.
    void FillDisk()
    {
        const int fd = open((Root() + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }

    TempDir m_dir;
    std::string m_config;
};

TEST_F(ReportManagerProgramTest, KeepsTracesAndStreamsAcrossAKilledRunAndTellsTheUncleanStop)
{
    // The last run left a broken database and open traces in its persisted streams.
    m_dir.Write("root/data/stall/reports/Stall_Report.db", std::string(4096, 'x'));
    CModalStateStream modal("LearnMoreModal");
    modal.OpenTrace(CSystemTime(2021, 3, 4, 5));
    CCarStateStream car;
    car.OpenTrace(CSystemTime(2021, 3, 4, 5, 30));
    CSoftwareInstallStateStream install("pkg-7");
    install.StartRunning();
    Json::Value seeded(Json::objectValue);
    for (CBaseStateStream* stream : std::initializer_list<CBaseStateStream*> { &modal, &car, &install }) {
        seeded["Streams"].append(Persisted(*stream));
    }
    seeded["Timestamp"] = "2021-03-04T06:00:00.000";
    m_dir.Write("root/data/stall/reports/state_streams_a.json", Json::StyledWriter().write(seeded));

    std::map<std::string, Json::Value> firstRun;
    {
        ProgramRun run;
        ASSERT_TRUE(StartBooted(run));
        // The first Run step stores the traces closed at start and persists every stream.
        ASSERT_TRUE(run.WaitUntil(
            [&] {
                return Sqlite(Database(), "SELECT StreamType FROM Traces WHERE StreamType IN ('Car', 'Modal') "
                                          "ORDER BY StreamType;") == "Car\nModal\n" &&
                       ParseJson(ReadFile(Reports() + "state_streams_a.json"))["Timestamp"] != seeded["Timestamp"];
            },
            "traces stored and streams persisted"));
        EXPECT_THAT(ReadLog(), HasSubstr("Corrupt database, recovering now"));
        kill(run.Pid(), SIGKILL);
        ASSERT_TRUE(run.WaitForEnd());
        firstRun = StreamsByKey(LatestPersisted());
    }
    const std::string stamp = ReadFile(Reports() + "process_1.ts");
    ASSERT_FALSE(stamp.empty()) << "the killed run leaves its stamp";
    ASSERT_TRUE(firstRun.count("SoftwareInstall_pkg-7"));
    ASSERT_TRUE(firstRun.count("StallDisconnected_"));
    EXPECT_TRUE(firstRun["StallDisconnected_"]["IsTraceOpen"].asBool());

    {
        ProgramRun run;
        ASSERT_TRUE(StartBooted(run));
        EXPECT_EQ(CountLogMessage(ReadLog(), "Using first timestamp as dirty shutdown time, " + stamp), 1);
        EXPECT_EQ(run.Close(SIGTERM), 0);
    }
    const std::map<std::string, Json::Value> secondRun = StreamsByKey(LatestPersisted());
    EXPECT_EQ(secondRun.size(), firstRun.size());
    for (const auto& [key, stream] : firstRun) {
        ASSERT_TRUE(secondRun.count(key)) << key << " lost";
        // Each run's stall device (and, for the visit phase, its retail module) opens these anew at boot and
        // closes them at its clean shutdown.
        // The support core reports the wireless adapter's state every second of each run, the payment
        // drivers report theirs at boot, and the marketing driver its campaign, catalog and daypart.
        if (key == "Running_" || key == "CurrentConfig_" || key == "VisitPhase_" || key == "WirelessAdapter_" ||
            key == "PaymentDriver_Retail" || key == "PaymentDriver_Carhop" || key == "CampaignPlaying_" ||
            key == "CatalogPlaying_" || key == "Daypart_") {
            continue;
        }
        EXPECT_EQ(secondRun.at(key)["IsTraceOpen"], stream["IsTraceOpen"]) << key;
        EXPECT_EQ(secondRun.at(key)["StartTime"], stream["StartTime"]) << key;
    }
    for (const char* marker : { "process_1.ts", "process_2.ts" }) {
        EXPECT_FALSE(std::filesystem::exists(Reports() + marker)) << marker << " after the clean stop";
    }
    EXPECT_EQ(Sqlite(Database(), "PRAGMA integrity_check;"), "ok\n");
    // The stall device's own running and configuration traces come and go with each run; the seeded ones stay.
    EXPECT_EQ(Sqlite(Database(), "SELECT StreamType, Store, Stall, StallType FROM Traces "
                                 "WHERE StreamType IN ('Car', 'Modal') ORDER BY StreamType;"),
              "Car|12|4|VOLM4\nModal|12|4|VOLM4\n");
}

// The whole root on a disk that fills up under a running stall with visits going on: every pass of the report
// worker fails to store its rows, but the log gets one line for each kind of failure, not one for every pass; once
// there is room the rows are stored again and what was dropped meanwhile is told once. The log itself lies on the
// full disk: its lines wait in memory and are written once there is room, and they are what is counted.
TEST_F(ReportManagerProgramTest, AFullDiskLogsEachKindOfDatabaseFailureOnceAndTheDroppedRowsOnceThereIsRoom)
{
    constexpr const char* kCommitted = "| Successfully committed ";
    constexpr const char* kVisit = "| event=RedButton visitPhase=Preorder_RedBtn\n";
    // A visit a second while the disk is full: each closes a trace that the worker fails to store pass after pass.
    constexpr int kVisitsWhileFull = 20;
    const auto count = [](const std::string& text, const std::string& part) {
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    const std::string hid = m_dir.Str() + "hid";
    const auto visit = [&] {
        ASSERT_TRUE(QueueFakeHidReport(hid, "button", testing_support::kPressed));
        ASSERT_TRUE(QueueFakeHidReport(hid, "button", testing_support::kReleased));
    };
    ASSERT_TRUE(PlugInFakeHidDevice(hid, "button", 0x0ACD, 0x3210));
    testing_support::RunOnSmallDisk(Root(), "16m", [&] {
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(testing_support::FreeLoopbackPort()) + R"(, "RedButtonProvider": "IDTECH" } })");
        m_dir.Write("stall-test.json", R"({ "App": { "RootFolder": ")" + Root() +
                                           R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                           "GlobalLogLevel": 2 } })");
        ProgramRun run;
        ASSERT_TRUE(StartBooted(run));
        visit();
        ASSERT_TRUE(run.WaitUntil([&] { return count(ReadLog(), kCommitted) > 0; }, "rows stored"));
        const size_t before = ReadLog().size();

        FillDisk();
        for (int i = 0; i < kVisitsWhileFull; ++i) {
            visit();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::filesystem::remove(Root() + "/filler");
        visit();
        // The lines of the full disk are written before the line of the rows stored again.
        std::string log;
        ASSERT_TRUE(run.WaitUntil(
            [&] {
                log = ReadLog().substr(before);
                return count(log, kCommitted) > 0 && count(log, kVisit) >= kVisitsWhileFull + 1;
            },
            "rows stored again and every visit logged", std::chrono::seconds(30)));
        EXPECT_EQ(run.Close(SIGTERM), 0);

        std::map<std::string, int> failures;
        std::vector<std::string> writtenAgain;
        for (const testing_support::LogLine& line : testing_support::ParseLog(log)) {
            if (line.message.starts_with("SQLite API error code: ")) {
                ++failures[line.message.substr(0, line.message.find(", Stmt:"))];
            }
            if (line.message.starts_with("Dropped ")) {
                ++failures[line.message.find(" traces ") != std::string::npos ? "Dropped traces" : "Dropped events"];
            }
            if (line.message.starts_with("The report database is written again.")) {
                writtenAgain.push_back(line.message);
            }
        }
        EXPECT_TRUE(failures.contains("SQLite API error code: 13, msg: database or disk is full"));
        for (const auto& [kind, times] : failures) {
            EXPECT_EQ(times, 1) << kind;
        }
        ASSERT_EQ(writtenAgain.size(), 1u);
        std::smatch dropped;
        ASSERT_TRUE(std::regex_search(writtenAgain[0], dropped, std::regex(R"((\d+) traces were dropped)")))
            << writtenAgain[0];
        EXPECT_GT(std::stoi(dropped[1]), 0);
    });
}

}  // namespace
