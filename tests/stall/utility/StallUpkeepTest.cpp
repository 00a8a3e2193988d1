/*
 * Runs a device inside the test and checks its recurring work: the watched file, low memory,
 * reboot, shutdown and log-off requests, and the clock's resync. The test plays the other
 * components: WaitForLine answers the device's packets while it waits for a log line, and
 * SendFromAdmin sends requests as the admin module. Tests of timed work start the device with
 * FakeClock and move g_seconds on by hand, so time stands still between those moves. A test
 * usually waits for a run mode line first, then acts, then compares log and dry-run record.
 */
#include "stall/StallDeviceHarness.h"
#include "stall/StoreSimulator.h"
#include "support/WaitFor.h"

#include "platform/system/SystemCommand.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

using Peer = CStallDevice::Peer;

// Atomic so that the test can move the time on while the device reads it. It is not reset between
// tests, so they rely on differences and not on its value.
std::atomic<int64_t> g_seconds { 1000 };
int64_t FakeClock() { return g_seconds.load(); }

// The device with the test answering "/boot" for every component, so that it reaches its run mode.
class StallUpkeepTest : public stall_device_test::StallDeviceHarness {
protected:
    void SetUp() override
    {
        StallDeviceHarness::SetUp();
        g_pConfiguration->SetInt("Setup", "StallNumber", 5, "Test");
        g_pConfiguration->SetInt("Setup", "StoreNumber", 512, "Test");
    }

    void TearDown() override
    {
        StallDeviceHarness::TearDown();
        // The hook is set through a free function and not held by the fixture, so it has to be
        // taken out here or it would still refuse commands in the next test.
        SetDryRunResultHook(nullptr);
    }

    // Answers the device's packets of the listed resources as the components would; true once the device
    // logged the line.
    bool WaitForLine(const std::string& line, const std::vector<std::string>& answered = { "/boot" })
    {
        // The answering happens inside the wait condition, so packets are answered here only for
        // as long as a call of WaitForLine lasts.
        return testing_support::WaitFor([&] {
            for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
                // Empties the queue of each component on every poll. Packets whose resource is not
                // listed are taken out and dropped without an answer.
                while (std::unique_ptr<CAppBusPacket> packet = m_toPeer[index]->Pop()) {
                    if (std::find(answered.begin(), answered.end(), packet->GetResource()) != answered.end()) {
                        auto answer = std::make_unique<CAppBusPacket>();
                        // The answer carries the resource of the request and goes back through the
                        // queue of the same component.
                        answer->SetVerbResource("POST", packet->GetResource());
                        answer->SetType("RESP");
                        EXPECT_TRUE(m_fromPeer[index]->Push(answer));
                    }
                }
            }
            return Logged(line);
        });
    }

    void SendFromAdmin(const std::string& resource)
    {
        // The packet enters through the admin module's queue, so to the device it comes from that
        // component.
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        ASSERT_TRUE(m_fromPeer[static_cast<int>(Peer::AdminModule)]->Push(packet));
    }

    std::string DryRun() const { return m_dir.Read("root/data/system/dry-run.txt"); }
};

TEST_F(StallUpkeepTest, TheWatchedFileIsReportedWhenTooLargeForTooLongAndAgainWhenItIsGone)
{
    // With a poll time of 0 s the file is looked at without waiting, and with a threshold time of
    // 0 s the second message can follow the first at once.
    g_pConfiguration->SetInt("FileCheck", "PollTimeSeconds", 0, "Test");
    g_pConfiguration->SetInt("FileCheck", "ThresholdTimeSeconds", 0, "Test");
    g_pConfiguration->SetString("FileCheck", "FileCheckFullPath", m_dir.Str() + "eft/OFF*.EFT", "Test");
    // A folder that matches is no file; the match is found without letter case.
    std::filesystem::create_directories(m_dir.Path() / "eft/OFF0.EFT");
    // One byte is enough, as the size threshold is 0 and the size has to be above it.
    const std::string file = m_dir.Write("eft/off1.eft", "x");
    StartDevice();
    ASSERT_TRUE(WaitForLine("Debug | File (" + file + ") above size threshold (0 bytes)"));
    ASSERT_TRUE(WaitForLine("Info | File (" + file + ") above size and time threshold (0 seconds)"));

    std::filesystem::remove(file);
    ASSERT_TRUE(WaitForLine("Info | No matching file found. Below file size threshold."));
    // The name matches the pattern, but a size of 0 is not above the threshold of 0. The absence
    // of the line means something only after enough steps, hence the wait for 20 of them.
    const std::string emptyFile = m_dir.Write("eft/OFF2.EFT", "");
    ASSERT_TRUE(WaitForSteps(20));
    EXPECT_FALSE(Logged("Debug | File (" + emptyFile + ") above size threshold (0 bytes)"));
}

// A store that keeps Windows paths names the watched file with "\" between its folders.
TEST_F(StallUpkeepTest, TheWatchedFileNamedWithBackslashesIsFound)
{
    g_pConfiguration->SetInt("FileCheck", "PollTimeSeconds", 0, "Test");
    // The literal's "\\" is a single backslash in the setting. The log line below is expected to
    // name the file with "/" throughout.
    g_pConfiguration->SetString("FileCheck", "FileCheckFullPath", m_dir.Str() + "eft\\quindel\\OFF*.EFT", "Test");
    const std::string file = m_dir.Write("eft/quindel/OFF1.EFT", "x");
    StartDevice();
    ASSERT_TRUE(WaitForLine("Debug | File (" + file + ") above size threshold (0 bytes)"));
}

TEST_F(StallUpkeepTest, LowMemoryIsLoggedOnceWhenItBeginsAndWhenItEnds)
{
    const std::string low = "Info | Low memory detected, current bytes: 5000";
    const std::string recovered = "Info | Recovered from low memory state, current bytes: 8000";
    ASSERT_TRUE(m_machine.LoadText(R"({ "availableMemory": 5000 })"));
    // The threshold lies between the two figures used: 5000 is low, 8000 is recovered.
    g_pConfiguration->SetInt("App", "LowMemoryThresholdBytes", 6000, "Test");
    StartDevice();
    ASSERT_TRUE(WaitForLine(low));
    // The machine is swapped under the running device, which must notice the new figure by itself.
    ASSERT_TRUE(m_machine.LoadText(R"({ "availableMemory": 8000 })"));
    ASSERT_TRUE(WaitForLine(recovered));
    ASSERT_TRUE(WaitForSteps(5));
    // Each line once, however many steps ran.
    const std::vector<std::string>& lines = Log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), low), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), recovered), 1);
}

// A machine whose memory status cannot be read: the failure is logged once, then again only after a minute,
// and the device keeps running without the figure.
TEST_F(StallUpkeepTest, AnUnreadableMemoryStatusIsLoggedOnceAndThenAtABoundedRate)
{
    const std::string failed = "Failed to retrieve memory status with error";
    const auto failures = [&] {
        const std::vector<std::string>& lines = Log();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(failed) != std::string::npos; });
    };
    // The description has no availableMemory, which makes reading the memory status fail.
    ASSERT_TRUE(m_machine.LoadText(R"({ "hostName": "stall5" })"));
    g_pConfiguration->SetInt("App", "LowMemoryThresholdBytes", 6000, "Test");
    StartDevice(&FakeClock);
    ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
    ASSERT_TRUE(testing_support::WaitFor([&] { return failures() == 1; }));
    // The fake clock stands still here, so however long the 20 steps take, the minute cannot pass
    // and no second line may appear.
    ASSERT_TRUE(WaitForSteps(20));
    EXPECT_EQ(failures(), 1);

    // Exactly 60 s are enough for the next line, and the steps after it show that a new minute has
    // begun.
    g_seconds += 60;
    ASSERT_TRUE(testing_support::WaitFor([&] { return failures() == 2; }));
    ASSERT_TRUE(WaitForSteps(20));
    EXPECT_EQ(failures(), 2);

    // Once the figure can be read again it is watched as before, and a new failure is logged at once.
    ASSERT_TRUE(m_machine.LoadText(R"({ "availableMemory": 5000 })"));
    ASSERT_TRUE(WaitForLine("Info | Low memory detected, current bytes: 5000"));
    ASSERT_TRUE(m_machine.LoadText(R"({ "hostName": "stall5" })"));
    // The clock has not moved since the second failure. The third line therefore shows that the
    // good reading in between ended the minute's hold.
    ASSERT_TRUE(testing_support::WaitFor([&] { return failures() == 3; }));
}

TEST_F(StallUpkeepTest, ARefusedRebootOrShutdownIsLogged)
{
    // A result other than 0 stands for a command that failed; the 1 returned here is the number in
    // the logged errors.
    SetDryRunResultHook([](const std::vector<std::string>& command) { return command[0] == "systemctl" ? 1 : 0; });
    StartDevice();
    ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
    SendFromAdmin("/stall/os/reboot/hard");
    ASSERT_TRUE(WaitForLine("Error | The OS refused the reboot (1)"));
    SendFromAdmin("/stall/os/shutdown/hard");
    ASSERT_TRUE(WaitForLine("Error | The OS refused the shutdown (1)"));
    // Refused commands are recorded too. That both are here shows that the device went on handling
    // requests after the refused reboot.
    EXPECT_EQ(DryRun(), "systemctl reboot\nsystemctl poweroff\n");
}

TEST_F(StallUpkeepTest, ALogOffStopsTheWatchdogsAndStartsTheSoftwareOneAgainWhenRefused)
{
    ASSERT_TRUE(m_machine.LoadText(R"({ "availableMemory": 4000000000 })"));
    m_dir.Write("root/DisableWDT/DisableWDT", "");
    m_dir.Write("root/OWDM/OstrelWDMgr", "");
    // Only the log-off itself fails; the watchdog commands succeed.
    SetDryRunResultHook([](const std::vector<std::string>& command) { return command[0] == "loginctl" ? 1 : 0; });
    StartDevice();
    ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
    // The device now waits for its components to shut down, so the next wait answers the two
    // shutdown resources in place of "/boot". Without those answers the log-off would not be
    // reached.
    SendFromAdmin("/stall/logoff");
    // Every component is shut down first.
    ASSERT_TRUE(WaitForLine("Error | Unable to log off the current user.", { "/shutdown", "/shutdown/ui" }));
    const std::string root = m_dir.Str() + "root/";
    // The order matters: watchdogs stopped, log-off tried for the user the test runs as, and the
    // software watchdog started again because the log-off failed.
    const std::string expected = root + "DisableWDT/DisableWDT\nloginctl terminate-user " + std::to_string(getuid()) +
                                 "\n" + root + "OWDM/OstrelWDMgr\n";
    // The watchdog is started again after the refusal is logged.
    testing_support::WaitFor([&] { return DryRun() == expected; });
    // Should the wait above time out, this comparison fails and shows what was recorded.
    EXPECT_EQ(DryRun(), expected);
}

TEST_F(StallUpkeepTest, TheTimeServerIsTheStoreServerWhenTheResyncIsEnabled)
{
    g_pConfiguration->SetBool("App", "EnableWindowsTimeResync", true, "Test");
    StartDevice();
    ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
    // The prepared file is installed first and the service restarted after it, so that the restart
    // picks up the new server.
    const std::string timeServer = "install -D -m 0644 " + m_dir.Str() +
                                   "root/data/system/timesyncd-valko-stall.conf "
                                   "/etc/systemd/timesyncd.conf.d/valko-stall.conf\n"
                                   "systemctl restart systemd-timesyncd\n";
    // At boot step 0 and again after the network check.
    EXPECT_EQ(DryRun(), timeServer + timeServer);
    // Store 512 becomes 5 and 12 in the address, as store 1234 becomes 12 and 34 in the network
    // check.
    EXPECT_EQ(m_dir.Read("root/data/system/timesyncd-valko-stall.conf"), "[Time]\nNTP=10.5.12.1\n");
}

// The clock is resynchronised on going online and then every WindowsTimeResyncTimerSeconds after the last
// resync ended.
TEST_F(StallUpkeepTest, WhileOnlineTheClockIsResynchronisedAtOnceAndThenOnTheTimer)
{
    g_pConfiguration->SetBool("App", "EnableWindowsTimeResync", true, "Test");
    // Without this leave the time server is not set, so the record holds nothing but the restarts
    // of the resyncs, which still take place.
    g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
    // Declared before the simulator so that it is destroyed after it; the simulator is given this
    // folder's path.
    testing_support::TempDir folder;
    store_sim_test::StoreSimulator store(folder.Str());
    g_pConfiguration->SetInt("Setup", "StorePort", store.Port(), "Test");
    StartDevice(&FakeClock);
    ASSERT_TRUE(WaitForLine("Info | **** Run: Online."));
    // Counts the lines that begin with this text, since the rest of the line depends on the shift.
    // rfind with position 0 matches at the start alone.
    const auto resyncsEnded = [&] {
        const std::vector<std::string>& lines = Log();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("Info | System clock shifted ", 0) == 0;
        });
    };
    ASSERT_TRUE(testing_support::WaitFor([&] { return resyncsEnded() == 1; }));
    EXPECT_TRUE(Logged("Trace | Time resync process started successfully"));
    ASSERT_TRUE(WaitForSteps(5));
    EXPECT_EQ(resyncsEnded(), 1);

    // Moving the clock by 300 s is enough for the second resync; the five steps before, with the
    // clock at rest, brought none.
    g_seconds += 300;
    ASSERT_TRUE(testing_support::WaitFor([&] { return resyncsEnded() == 2; }));
    EXPECT_EQ(DryRun(), "systemctl restart systemd-timesyncd\nsystemctl restart systemd-timesyncd\n");
}

// A resync time of 0 s, as a store may send it, is held to a minute: the time service is not restarted on every
// step.
TEST_F(StallUpkeepTest, AResyncTimeOfZeroIsHeldToAMinute)
{
    g_pConfiguration->SetBool("App", "EnableWindowsTimeResync", true, "Test");
    g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
    g_pConfiguration->SetInt("App", "WindowsTimeResyncTimerSeconds", 0, "Test");
    testing_support::TempDir folder;
    store_sim_test::StoreSimulator store(folder.Str());
    g_pConfiguration->SetInt("Setup", "StorePort", store.Port(), "Test");
    StartDevice(&FakeClock);
    ASSERT_TRUE(WaitForLine("Info | **** Run: Online."));
    // 0 lies below the lower limit of 60, so 60 is used and the warning names both numbers.
    EXPECT_TRUE(
        Logged("Warning | Setting App.WindowsTimeResyncTimerSeconds of 0 lies outside 60 to 86400; 60 is used"));
    const auto resyncsEnded = [&] {
        const std::vector<std::string>& lines = Log();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("Info | System clock shifted ", 0) == 0;
        });
    };
    ASSERT_TRUE(testing_support::WaitFor([&] { return resyncsEnded() == 1; }));
    // If the 0 were taken as it is, a resync would be due at every one of these steps although the
    // clock stands still.
    ASSERT_TRUE(WaitForSteps(20));
    EXPECT_EQ(resyncsEnded(), 1);
    // One minute, the value put in place of 0, is enough to bring the second resync.
    g_seconds += 60;
    EXPECT_TRUE(testing_support::WaitFor([&] { return resyncsEnded() == 2; }));
}

}  // namespace
