#include "stall/StoreSimulator.h"
#include "stall/services/car_detect/StreamingSonar.h"
#include "support/FakeWallClock.h"
#include "support/OutsideConnection.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <stdlib.h>

#include <thread>

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::FakeWallClock;
using testing_support::OutsideConnection;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadEveryLog;
using testing_support::ReadFile;
using testing_support::StreamingSonar;
using testing_support::TempDir;
using namespace std::chrono_literals;

// The real headless stall with car detection on, finding the sonar through the registry file of its root.
class SonarProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", testing_support::BuildFolder() + "/stall/stall");
        ListSonar();
    }

    // Lists the sonar plugged in now in the root's registry file.
    void ListSonar() { m_dir.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(Path())); }
    const std::string& Path() const { return m_sonar->Path(); }

    std::string Root() const { return m_dir.Str() + "root"; }

    // The store at 127.0.0.1:storePort; the default port has no store in the tests. More configuration groups
    // (each followed by a comma) when given.
    bool Start(int storePort = 8005, const std::string& moreGroups = "")
    {
        const std::string settings =
            "{ " + moreGroups + R"( "App": { "RootFolder": ")" + Root() +
            R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false, "GlobalLogLevel": 1,
                          "StallReconnectTimeoutSeconds": 1 },
              "CarDetect": { "CarDetectEnabled": true } })";
        m_dir.Write("prog/app-config.json", settings);
        const std::string commandLine = m_dir.Write("stall-test.json", settings);
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(storePort) + " } }");
        return m_run.Start(m_dir.Str() + "prog/stall", { commandLine }, m_dir.Str() + "out.txt");
    }

    bool Logged(const std::string& message, int times = 1)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(ReadEveryLog(Root() + "/logs/stall"), message) >= times; },
                               "log line " + message);
    }

    bool SonarFound(int times = 1)
    {
        return Logged("(Boot_ParseVerify -> Boot_Succeeded) Sonar data validated on port " + Path(), times);
    }

    // The stall started against a store that takes 100 report rows a request, its sonar found, online; the test
    // checks HasFailure() before going on.
    std::unique_ptr<StoreSimulator> StartOnlineWithAStore()
    {
        StoreOptions options;
        options.reportTraces = 100;
        auto store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        EXPECT_GT(store->Port(), 0);
        EXPECT_TRUE(Start(store->Port()) && SonarFound() && Logged("**** Run: Online."));
        return store;
    }

    // Plugs a new sonar in, which may get the path of the one unplugged before, and waits until the stall has
    // validated it.
    bool PlugInNewSonar()
    {
        m_sonar = std::make_unique<StreamingSonar>();
        ListSonar();
        const std::string validated = "(Boot_ParseVerify -> Boot_Succeeded) Sonar data validated on port " + Path();
        return SonarFound(CountLogMessage(ReadDayLog(Root() + "/logs/stall"), validated) + 1);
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
            OutsideConnection(database, true)
                .Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = '" + type + "' AND EndTimeUTC > StartTimeUTC;");
        return rows.empty() ? 0 : std::stoi(rows[0]);
    }

    TempDir m_dir;
    std::unique_ptr<StreamingSonar> m_sonar = std::make_unique<StreamingSonar>();
    ProgramRun m_run;
};

TEST_F(SonarProgramTest, TheStallFindsTheSonarAndLogsCarsAndABadSensor)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(SonarFound());

    m_sonar->SetCar(true);
    ASSERT_TRUE(Logged("Car: in"));
    m_sonar->SetCar(false);
    ASSERT_TRUE(Logged("Car: out"));
    // Three more changes make five car events within 10 s.
    for (int event = 3; event <= 5; ++event) {
        m_sonar->SetCar(event % 2 == 1);
        ASSERT_TRUE(event == 5 || Logged(event % 2 == 1 ? "Car: in" : "Car: out", 2));
    }
    ASSERT_TRUE(Logged("Sonar events coming too quickly, sensor is bad"));
    EXPECT_EQ(CountLogMessage(ReadDayLog(Root() + "/logs/stall"), "Car: in"), 2);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The stall's clock is set back an hour between two visits (a network time correction): car events keep their
// real spacing, so every car is greeted and seen leaving, and the store gets no bad-sensor record.
TEST_F(SonarProgramTest, AClockSetBackAnHourBetweenCarsLeavesTheSensorGood)
{
    StoreOptions options;
    options.reportTraces = 100;
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    ASSERT_FALSE(FakeWallClock::Library().empty()) << "the faketime package is not installed";
    FakeWallClock clock(m_dir.Str());
    m_run.SetEnvironment(clock.Environment());
    // Five car events within 3 s would make the sensor bad; these come a second or more apart.
    ASSERT_TRUE(Start(store.Port(), R"("Sensors": { "SonarTimeLimitSeconds": 3 },)"));
    ASSERT_TRUE(SonarFound());
    ASSERT_TRUE(Logged("**** Run: Online."));

    for (int event = 1; event <= 6; ++event) {
        if (event == 3) {
            clock.Jump(-3600);
        }
        const bool in = event % 2 == 1;
        m_sonar->SetCar(in);
        ASSERT_TRUE(Logged(in ? "Car: in" : "Car: out", (event + 1) / 2));
        std::this_thread::sleep_for(1100ms);
    }
    ASSERT_TRUE(Logged("event=CarIn visitPhaseTransition=Empty->PreOrder", 3));
    ASSERT_TRUE(Logged("Car Out : PreOrder -> Empty", 3));

    // The store has the third visit's car trace, stored after any bad-sensor record would have been.
    auto records = [&](const std::string& type) {
        const std::vector<Json::Value> rows = store.ReportedRows();
        return std::count_if(rows.begin(), rows.end(),
                             [&](const Json::Value& row) { return row["StreamType"].asString() == type; });
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return records("Car") >= 3; }, "the three visits' car traces at the store"));
    EXPECT_EQ(records("BadSensor"), 0);
    EXPECT_EQ(CountLogMessage(ReadEveryLog(Root() + "/logs/stall"), "Sonar events coming too quickly, sensor is bad"),
              0);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The sonar is unplugged while a car stands: the stall lets the car and the sonar go at once, in its log, its
// modules and the store's records, and a sonar plugged in again on another port starts the next visit.
TEST_F(SonarProgramTest, AnUnpluggedSonarIsLetGoAndOnePluggedInAgainStartsTheNextVisit)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(SonarFound());
    m_sonar->SetCar(true);
    ASSERT_TRUE(Logged("event=CarIn visitPhaseTransition=Empty->PreOrder"));

    const std::string unplugged = Path();
    m_dir.Write("root/data/system/registry.json",
                testing_support::SerialCommRegistryJson(testing_support::kUnpluggedPortPath));
    m_sonar.reset();
    ASSERT_TRUE(Logged("Sonar on port " + unplugged + " lost (read error or hang-up), looking for it again"));
    ASSERT_TRUE(Logged("Car: out"));
    ASSERT_TRUE(Logged("Car Out : PreOrder -> Empty"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return LastingTraces("SonarActive") == 1 && LastingTraces("Car") == 1; },
                                "the sonar's and the car's traces closed"));

    ASSERT_TRUE(PlugInNewSonar());
    m_sonar->SetCar(true);
    ASSERT_TRUE(Logged("event=CarIn visitPhaseTransition=Empty->PreOrder", 2));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    EXPECT_EQ(CountLogMessage(ReadDayLog(Root() + "/logs/stall"),
                              "Sonar on port " + unplugged + " lost (read error or hang-up), looking for it again"),
              1);
}

// No sonar at boot, one plugged in later, which then goes silent while a car stands and speaks again.
TEST_F(SonarProgramTest, ASonarPluggedInAfterBootIsFoundAndASilentOneIsLetGoUntilItSpeaksAgain)
{
    m_sonar.reset();
    m_dir.Write("root/data/system/registry.json", R"({ "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM": {} })");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Logged("(Boot_OpenComm -> Boot_Failed) Out of ports to try"));

    ASSERT_TRUE(PlugInNewSonar());
    m_sonar->SetCar(true);
    ASSERT_TRUE(Logged("Car: in"));

    m_sonar->SetSilent(true);
    ASSERT_TRUE(Logged("Sonar on port " + Path() + " lost (no valid frame for 3 seconds), looking for it again"));
    ASSERT_TRUE(Logged("Car: out"));
    m_sonar->SetSilent(false);
    ASSERT_TRUE(SonarFound(2));
    ASSERT_TRUE(Logged("Car: in", 2));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// A sonar that answers "P2" for a while, here while a customer waits to order, is alive all the same: the visit,
// the car and the sonar's records at the store stay as they were, and its latest reading goes on being recorded;
// only silence lets them go.
TEST_F(SonarProgramTest, P2FramesNeitherEndTheVisitNorLoseTheSonarButSilenceDoes)
{
    const std::unique_ptr<StoreSimulator> store = StartOnlineWithAStore();
    ASSERT_FALSE(HasFailure());
    m_sonar->SetCar(true);
    ASSERT_TRUE(Logged("event=CarIn visitPhaseTransition=Empty->PreOrder"));

    // A recording takes the latest sample once a second while the sonar is kept: the detector's own clock.
    store->Command(R"(device {"Type":"CMD","For":"/stall/sonar/record","Payload":"ticket 17"})");
    const std::string path = Root() + "/outbox/stall/sonar/sonar.bin";
    const auto samples = [&] {
        const std::string bytes = ReadFile(path);
        std::vector<uint16_t> found;
        for (size_t offset = 56 + 4; offset + 2 <= bytes.size(); offset += 6) {
            uint16_t sample = 0;
            std::memcpy(&sample, bytes.data() + offset, sizeof(sample));
            found.push_back(sample);
        }
        return found;
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return !samples().empty(); }, "the recording's first sample"));
    m_sonar->SetUndecided(true);
    const size_t before = samples().size();
    ASSERT_TRUE(m_run.WaitUntil([&] { return samples().size() >= before + 9; }, "nine seconds of P2 recorded", 30s));
    m_sonar->SetUndecided(false);
    ASSERT_TRUE(m_run.WaitUntil([&] { return samples().size() >= before + 11; }, "P1 again recorded"));
    const std::vector<uint16_t> recorded = samples();
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), 0x8000 | 20), static_cast<long>(recorded.size()));

    m_sonar->SetSilent(true);
    const std::string lost = "Sonar on port " + Path() + " lost (no valid frame for 3 seconds), looking for it again";
    ASSERT_TRUE(Logged(lost));
    ASSERT_TRUE(Logged("Car Out : PreOrder -> Empty"));
    const auto rows = [&](const std::string& type) {
        const std::vector<Json::Value> reported = store->ReportedRows();
        return std::count_if(reported.begin(), reported.end(),
                             [&](const Json::Value& row) { return row["StreamType"].asString() == type; });
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return rows("SonarActive") >= 1 && rows("Car") >= 1; },
                                "the sonar's and the car's records at the store"));
    EXPECT_EQ(rows("SonarActive"), 1);
    EXPECT_EQ(rows("Car"), 1);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    const std::string log = ReadDayLog(Root() + "/logs/stall");
    EXPECT_EQ(CountLogMessage(log, "Car: in"), 1);
    EXPECT_EQ(CountLogMessage(log, "Car: out"), 1);
    EXPECT_EQ(CountLogMessage(log, "event=CarIn visitPhaseTransition=Empty->PreOrder"), 1);
    EXPECT_EQ(CountLogMessage(log, lost), 1);
}

// A sonar judged bad and then unplugged and plugged in again is good from then on: the store's bad-sensor record,
// which the recovery delay closes only while the sensor stays plugged in, is closed when it is found again.
TEST_F(SonarProgramTest, ABadSonarPluggedInAgainClosesItsBadSensorRecordAtTheStore)
{
    const std::unique_ptr<StoreSimulator> store = StartOnlineWithAStore();
    ASSERT_FALSE(HasFailure());

    // Five car events within 10 s.
    for (int event = 1; event <= 5; ++event) {
        m_sonar->SetCar(event % 2 == 1);
        ASSERT_TRUE(event == 5 || Logged(event % 2 == 1 ? "Car: in" : "Car: out", (event + 1) / 2));
    }
    ASSERT_TRUE(Logged("Sonar events coming too quickly, sensor is bad"));

    const std::string unplugged = Path();
    m_dir.Write("root/data/system/registry.json",
                testing_support::SerialCommRegistryJson(testing_support::kUnpluggedPortPath));
    m_sonar.reset();
    ASSERT_TRUE(Logged("Sonar on port " + unplugged + " lost (read error or hang-up), looking for it again"));
    ASSERT_TRUE(PlugInNewSonar());

    const auto closedBadSensorRecords = [&] {
        const std::vector<Json::Value> rows = store->ReportedRows();
        return std::count_if(rows.begin(), rows.end(), [](const Json::Value& row) {
            return row["StreamType"].asString() == "BadSensor" && row["StreamIdentifier"].asString() == "Sonar";
        });
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return closedBadSensorRecords() > 0; }, "the bad-sensor record closed"));
    // Counted again from the sensor found anew.
    m_sonar->SetCar(true);
    ASSERT_TRUE(Logged("Car: in", 3));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    EXPECT_EQ(closedBadSensorRecords(), 1);
    EXPECT_EQ(CountLogMessage(ReadDayLog(Root() + "/logs/stall"), "Sonar found again, sensor is good again"), 1);
}

// Under the dry run the scan takes only the ports the registry file lists: a device node of the machine, here a
// sonar that answers, is never opened. The nodes are looked for in a folder of the test's own under /dev.
TEST_F(SonarProgramTest, ADryRunStallScansOnlyTheListedPorts)
{
    char folder[] = "/dev/shm/valko-serial-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string nodes = folder;
    std::filesystem::create_symlink(Path(), nodes + "/ttyUSB0");
    ASSERT_EQ(setenv("VALKO_SERIAL_DEVICE_FOLDER", folder, 1), 0);
    m_dir.Write("root/data/system/registry.json", R"({ "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM": {} })");
    const bool started = Start();
    unsetenv("VALKO_SERIAL_DEVICE_FOLDER");

    const auto scanEnded = [&] {
        const std::string log = ReadDayLog(Root() + "/logs/stall");
        return CountLogMessage(log, "(Boot_OpenComm -> Boot_Failed) Out of ports to try") > 0 ||
               log.find("(Boot_ParseVerify -> Boot_Succeeded)") != std::string::npos;
    };
    const bool ended = started && m_run.WaitUntil(scanEnded, "the end of the sonar's scan");
    std::filesystem::remove_all(nodes);
    ASSERT_TRUE(ended);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    std::vector<std::string> opened;
    for (const testing_support::LogLine& line : testing_support::ParseLog(ReadDayLog(Root() + "/logs/stall"))) {
        if (line.message.find("Successfully opened port") != std::string::npos ||
            line.message.find(nodes) != std::string::npos) {
            opened.push_back(line.message);
        }
    }
    EXPECT_EQ(opened, std::vector<std::string> {});
}

// The store's command reaches the sonar through the stall device and the car-detection service. A heartbeat and
// an unknown command ahead of it are consumed without an answer.
TEST_F(SonarProgramTest, TheStoresRecordCommandStartsASonarRecordingAndIsAnswered)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    ASSERT_TRUE(Start(store.Port()));
    ASSERT_TRUE(SonarFound());
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    // Commands are taken only once the link is online.
    ASSERT_TRUE(Logged("**** Run: Online."));

    store.Command(R"(device {"Type":"CMD","For":"/heartbeat"})");
    store.Command(R"(device {"Type":"CMD","For":"/stall/sonar/unknown"})");
    store.Command(R"(device {"Type":"CMD","For":"/stall/sonar/record","Payload":"ticket 17"})");
    // The stall's answers as "For payload".
    auto answers = [&] {
        std::vector<std::string> found;
        for (const Json::Value& record : store.Events("received")) {
            if (record["device"]["Type"].asString() == "RESP") {
                found.push_back(record["device"]["For"].asString() + " " + record["payload"].asString());
            }
        }
        return found;
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return !answers().empty(); }, "an answer to a command"));
    // Commands are handled in order, so the first answer comes after the two before it were consumed.
    EXPECT_EQ(answers(), std::vector<std::string> { "/stall/sonar/record ticket 17" });

    const std::string path = Root() + "/outbox/stall/sonar/sonar.bin";
    ASSERT_TRUE(m_run.WaitUntil([&] { return ReadFile(path).size() >= 56; }, "the recording's header"));
    const std::string bytes = ReadFile(path);
    // The header: format version, program version, algorithm settings, stall, store, start time.
    int32_t format = 0;
    int32_t stall = 0;
    int32_t storeNumber = 0;
    std::memcpy(&format, bytes.data(), sizeof(format));
    std::memcpy(&stall, bytes.data() + 40, sizeof(stall));
    std::memcpy(&storeNumber, bytes.data() + 44, sizeof(storeNumber));
    EXPECT_EQ(format, 2);
    EXPECT_EQ(stall, 4);
    EXPECT_EQ(storeNumber, 12);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
