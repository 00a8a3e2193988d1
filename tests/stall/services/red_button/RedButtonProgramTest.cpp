#include "platform/hid/HidFake.h"

#include "ValkoButtonLib/ButtonBoardSim.h"

#include "Pressmon/ButtonReports.h"
#include "stall/StoreSimulator.h"
#include "support/FakeWallClock.h"
#include "support/OutsideConnection.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using ::testing::HasSubstr;
using testing_support::CountLogMessage;
using testing_support::FakeWallClock;
using testing_support::kPressed;
using testing_support::kReleased;
using testing_support::LogLine;
using testing_support::ParseLog;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// The headless stall started through a link in the test's folder, with Pressmon.so and ValkoButtonLib.so beside it
// as installed and the fake HID devices of the test's folder.
class RedButtonProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        const std::string build = testing_support::BuildFolder();
        testing_support::LinkStallProgram(m_dir.Str() + "prog", build + "/stall/stall");
        std::filesystem::create_symlink(build + "/stall/Pressmon.so", m_dir.Str() + "prog/Pressmon.so");
        std::filesystem::create_symlink(build + "/stall/ValkoButtonLib.so", m_dir.Str() + "prog/ValkoButtonLib.so");
        setenv("VALKO_FAKE_HID_FOLDER", Hid().c_str(), 1);
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() + R"(" } })");
        m_dir.Write(
            "root/conf/stall/setup-config.json",
            R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": 8005 } })");
    }
    void TearDown() override { unsetenv("VALKO_FAKE_HID_FOLDER"); }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Hid() const { return m_dir.Str() + "hid"; }
    std::string ReadLog() const { return testing_support::ReadEveryLog(Root() + "/logs/stall"); }

    bool Start(const std::string& provider, const std::string& moreGroups = "")
    {
        const std::string config =
            m_dir.Write("stall-test.json",
                        R"({ "App": { "RootFolder": ")" + Root() +
                            R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false, "GlobalLogLevel": 1 },)" +
                            moreGroups +
                            // No payment processor here: none is looked for.
                            R"( "Payment": { "PaymentProcessorExeName": "" },)" +
                            R"( "Setup": { "RedButtonProvider": ")" + provider + R"(" } })");
        return m_run.Start(m_dir.Str() + "prog/stall", { config }, m_dir.Str() + "out.txt");
    }

    bool WaitForLog(const std::string& message, int count = 1)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), message) >= count; }, "log line " + message);
    }

    // Errors other than the store link's failed connects (no store server runs here).
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const LogLine& line : ParseLog(ReadLog())) {
            if (line.level == "Error" && line.file != "VOLM4ConnectionClient.cpp") {
                errors.push_back(line.file + ": " + line.message);
            }
        }
        return errors;
    }

    void ListBoard(const std::string& path)
    {
        m_dir.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(path));
    }

    // Closed traces of the stream type in the stall's report database that lasted (a release with nothing held
    // closes one of no length).
    int LastingTraces(const std::string& type) const
    {
        const std::string database = Root() + "/data/stall/reports/Stall_Report.db";
        if (!std::filesystem::exists(database)) {
            return 0;
        }
        const std::vector<std::string> rows =
            testing_support::OutsideConnection(database, true)
                .Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = '" + type + "' AND EndTimeUTC > StartTimeUTC;");
        return rows.empty() ? 0 : std::stoi(rows[0]);
    }

    TempDir m_dir;
    ProgramRun m_run;
};

TEST_F(RedButtonProgramTest, PressesOfTheUsbButtonReachTheAdminAndRetailModules)
{
    ASSERT_TRUE(PlugInFakeHidDevice(Hid(), "button", 0x0ACD, 0x3210));
    ASSERT_TRUE(Start("IDTECH"));
    ASSERT_TRUE(WaitForLog("**** Run: Local."));
    ASSERT_TRUE(WaitForLog("Detected"));

    ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kPressed));
    ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kReleased));
    ASSERT_TRUE(WaitForLog("Red button pressed"));
    ASSERT_TRUE(WaitForLog("Released"));
    ASSERT_TRUE(UnplugFakeHidDevice(Hid(), "button"));
    ASSERT_TRUE(WaitForLog("Removed"));

    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    const std::string log = ReadLog();
    EXPECT_EQ(CountLogMessage(log, "Pushed"), 1);
    EXPECT_EQ(CountLogMessage(log, "Red button pressed"), 1) << "one event for one press";
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// A USB button unplugged while held sends no release: the stall ends the press itself, and the store hears the
// press end.
TEST_F(RedButtonProgramTest, AUsbButtonRemovedWhileHeldEndsItsPressAtTheStore)
{
    store_sim_test::StoreOptions options;
    options.reportTraces = 100;
    store_sim_test::StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    m_dir.Write("root/conf/stall/setup-config.json",
                R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                    std::to_string(store.Port()) + " } }");
    ASSERT_TRUE(PlugInFakeHidDevice(Hid(), "button", 0x0ACD, 0x3210));
    ASSERT_TRUE(Start("IDTECH"));
    ASSERT_TRUE(WaitForLog("**** Run: Online."));
    ASSERT_TRUE(WaitForLog("Detected"));

    ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kPressed));
    ASSERT_TRUE(WaitForLog("Red button pressed"));
    ASSERT_TRUE(UnplugFakeHidDevice(Hid(), "button"));
    ASSERT_TRUE(WaitForLog("Removed"));

    // Closed presses that lasted, as the store received them.
    const auto endedPresses = [&] {
        const std::vector<Json::Value> rows = store.ReportedRows();
        return std::count_if(rows.begin(), rows.end(), [](const Json::Value& row) {
            return row["StreamType"].asString() == "RedButton" &&
                   row["EndTime"].asString() > row["StartTime"].asString();
        });
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return endedPresses() > 0; }, "the press's end at the store"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    EXPECT_EQ(endedPresses(), 1);
    std::vector<std::string> warnings;
    for (const LogLine& line : ParseLog(ReadLog())) {
        if (line.level == "Warning" && line.file == "RedButtonProvider_IDTECH.cpp") {
            warnings.push_back(line.message);
        }
    }
    EXPECT_EQ(warnings, std::vector<std::string> { "Red button device removed, looking for it again" });
}

// The stall's clock is set back an hour between two presses (a network time correction): the events keep their
// real spacing, so the second press is counted and the sensor stays good.
TEST_F(RedButtonProgramTest, AClockSetBackAnHourBetweenPressesLeavesTheButtonGood)
{
    ASSERT_FALSE(FakeWallClock::Library().empty()) << "the faketime package is not installed";
    FakeWallClock clock(m_dir.Str());
    m_run.SetEnvironment(clock.Environment());
    ASSERT_TRUE(PlugInFakeHidDevice(Hid(), "button", 0x0ACD, 0x3210));
    // Three events within 2 s would make the sensor bad; these come a second or more apart.
    ASSERT_TRUE(Start("IDTECH", R"( "Sensors": { "RedButtonEventLimit": 3, "RedButtonTimeLimitSeconds": 2 },)"));
    ASSERT_TRUE(WaitForLog("Detected"));

    ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kPressed));
    ASSERT_TRUE(WaitForLog("Red button pressed"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kReleased));
    ASSERT_TRUE(WaitForLog("Released"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    clock.Jump(-3600);
    ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kPressed));
    ASSERT_TRUE(WaitForLog("Pushed", 2));
    ASSERT_TRUE(WaitForLog("Red button pressed", 2));

    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    EXPECT_EQ(CountLogMessage(ReadLog(), "Red button events coming too quickly, sensor is bad"), 0);
}

TEST_F(RedButtonProgramTest, PressesOfTheSerialButtonBoardReachTheAdminAndRetailModules)
{
    ButtonBoardSim board;
    m_dir.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(board.Path()));
    ASSERT_TRUE(Start("Tarvex"));
    ASSERT_TRUE(WaitForLog("**** Run: Local."));
    // The library reports the board's first state, released.
    ASSERT_TRUE(WaitForLog("Released"));

    board.SetPressed(true);
    ASSERT_TRUE(WaitForLog("Red button pressed"));
    board.SetPressed(false);
    ASSERT_TRUE(WaitForLog("Released", 2));

    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    const std::string log = ReadLog();
    EXPECT_EQ(CountLogMessage(log, "Pushed"), 1);
    EXPECT_EQ(CountLogMessage(log, "Red button pressed"), 1) << "one event for one press";
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// Missing at boot, plugged in, pressed and unplugged, then plugged in on another port: the stall hears of each
// loss once, lets the held press go in the store's records, and a press on the board found again starts the
// next visit (the first one's pre-order times out meanwhile).
TEST_F(RedButtonProgramTest, ASerialBoardMissingOrUnpluggedIsLookedForAgainAndItsNextPressStartsAVisit)
{
    ListBoard(testing_support::kUnpluggedPortPath);
    ASSERT_TRUE(Start("Tarvex", R"( "Experience": { "PreOrderTimeoutSeconds": 1 },)"));
    ASSERT_TRUE(WaitForLog("Red button board is not answering, looking for it again"));

    auto board = std::make_unique<ButtonBoardSim>();
    ListBoard(board->Path());
    ASSERT_TRUE(WaitForLog("Red button board is answering again"));
    board->SetPressed(true);
    ASSERT_TRUE(WaitForLog("event=RedButton visitPhaseTransition=Empty->PreOrder_RedBtn"));

    ListBoard(testing_support::kUnpluggedPortPath);
    board.reset();
    ASSERT_TRUE(WaitForLog("Red button board is not answering, looking for it again", 2));
    ASSERT_TRUE(m_run.WaitUntil([&] { return LastingTraces("RedButton") >= 1; }, "the press's trace closed"));
    ASSERT_TRUE(WaitForLog("event=PreOrderTimeout visitPhaseTransition=PreOrder_RedBtn->Empty"));

    ButtonBoardSim replugged;
    ListBoard(replugged.Path());
    ASSERT_TRUE(WaitForLog("Red button board is answering again", 2));
    replugged.SetPressed(true);
    ASSERT_TRUE(WaitForLog("event=RedButton visitPhaseTransition=Empty->PreOrder_RedBtn", 2));
    EXPECT_GT(replugged.StatusQueries(), 0);

    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    const std::string log = ReadLog();
    EXPECT_EQ(CountLogMessage(log, "Red button board is not answering, looking for it again"), 2);
    EXPECT_EQ(CountLogMessage(log, "Red button pressed"), 2);
}

TEST_F(RedButtonProgramTest, AnUnknownProviderIsAnErrorAndTheBootCompletes)
{
    ASSERT_TRUE(Start("Sonar"));
    ASSERT_TRUE(WaitForLog("**** Run: Local."));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    EXPECT_EQ(Errors(), std::vector<std::string> { "RedButtonService.cpp: Unknown Red Button Provider: Sonar" });
    EXPECT_THAT(ReadLog(), HasSubstr("**** Boot complete."));
}

}  // namespace
