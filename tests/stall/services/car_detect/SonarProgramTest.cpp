#include "support/ProgramRun.h"
#include "support/PseudoTerminal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <signal.h>
#include <thread>

namespace {

using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::PseudoTerminal;
using testing_support::ReadDayLog;
using testing_support::TempDir;
using namespace std::chrono_literals;

// A sonar that sends its current frame every 20 ms, as the real one streams.
class StreamingSonar {
public:
    StreamingSonar()
        : m_thread([this] {
            while (!m_stop) {
                m_port.Send(m_proximity ? "R020 P1\r\n" : "R300 P0\r\n");
                std::this_thread::sleep_for(20ms);
            }
        })
    {}
    ~StreamingSonar()
    {
        m_stop = true;
        m_thread.join();
    }
    const std::string& Path() const { return m_port.SlavePath(); }
    void SetCar(bool car) { m_proximity = car; }

private:
    PseudoTerminal m_port;
    std::atomic<bool> m_proximity { false };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// The real headless stall with car detection on, finding the sonar through the registry file of its root.
TEST(SonarProgramTest, TheStallFindsTheSonarAndLogsCarsAndABadSensor)
{
    TempDir dir;
    StreamingSonar sonar;
    const std::string root = dir.Str() + "root";
    std::filesystem::create_directories(dir.Path() / "prog");
    std::filesystem::create_symlink(testing_support::BuildFolder() + "/stall/stall", dir.Str() + "prog/stall");
    const std::string settings =
        R"({ "App": { "RootFolder": ")" + root +
        R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false, "GlobalLogLevel": 1 },
          "CarDetect": { "CarDetectEnabled": true } })";
    dir.Write("prog/app-config.json", settings);
    const std::string commandLine = dir.Write("stall-test.json", settings);
    dir.Write("root/conf/stall/setup-config.json", R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12 } })");
    dir.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(sonar.Path()));

    ProgramRun run;
    ASSERT_TRUE(run.Start(dir.Str() + "prog/stall", { commandLine }, dir.Str() + "out.txt"));
    auto logged = [&](const std::string& message, int times = 1) {
        return run.WaitUntil([&] { return CountLogMessage(ReadDayLog(root + "/logs/stall"), message) >= times; },
                             "log line " + message);
    };
    ASSERT_TRUE(logged("(Boot_ParseVerify -> Boot_Succeeded) Sonar data validated on port " + sonar.Path()));

    sonar.SetCar(true);
    ASSERT_TRUE(logged("Car: in"));
    sonar.SetCar(false);
    ASSERT_TRUE(logged("Car: out"));
    // Three more changes make five car events within 10 s.
    for (int event = 3; event <= 5; ++event) {
        sonar.SetCar(event % 2 == 1);
        ASSERT_TRUE(event == 5 || logged(event % 2 == 1 ? "Car: in" : "Car: out", 2));
    }
    ASSERT_TRUE(logged("Sonar events coming too quickly, sensor is bad"));
    EXPECT_EQ(CountLogMessage(ReadDayLog(root + "/logs/stall"), "Car: in"), 2);
    EXPECT_EQ(run.Close(SIGTERM), 0);
}

}  // namespace
