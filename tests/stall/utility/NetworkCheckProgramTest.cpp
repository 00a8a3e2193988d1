/*
 * Starts the built stall program boot after boot and checks what its network check leaves behind:
 * the day log, the dry-run record and the restart count file. The fixture lays out a folder with
 * the program link, two configuration files and a fake machine, and hands the machine over through
 * the environment, so SetUp must finish before RunUntil starts a program. The folder lasts for the
 * whole test, so log, record and count add up over its boots.
 */
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// The real stall on a fake machine (VALKO_FAKE_MACHINE), with a root folder and a program link of the test's
// own, allowed to change the machine's settings: every change lands in the dry-run record.
class NetworkCheckProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        std::filesystem::create_symlink(testing_support::BuildFolder() + "/stall/Pressmon.so",
                                        m_dir.Str() + "prog/Pressmon.so");
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": true,
                                                   "DnsServers": "1.1.1.1,9.9.9.9" } })");
        // Nothing listens on the store port: the stall stays local.
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 5, "StoreNumber": 1234, "StoreIP": "127.0.0.1", "StorePort": 1,
                                    "NetworkType": "Wired" } })");
        // The wired adapter has neither the address nor the DNS servers that store 1234, stall 5
        // call for, so the check finds something to change.
        const std::string machine = m_dir.Write("machine.json", R"({ "availableMemory": 4000000000,
                "adapters": [ { "name": "eth0", "ip": "192.168.1.20", "dns": [ "192.168.1.1" ] },
                              { "name": "wlan0", "wireless": true } ] })");
        setenv("VALKO_FAKE_HID_FOLDER", (m_dir.Path() / "hid").c_str(), 1);
        const char* sharedMachine = getenv("VALKO_FAKE_MACHINE");
        // The text is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        m_sharedMachine = sharedMachine ? sharedMachine : "";
        setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("VALKO_FAKE_MACHINE", m_sharedMachine.c_str(), 1);
        unsetenv("VALKO_FAKE_HID_FOLDER");
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Log() const { return ReadDayLog(Root() + "/logs/stall"); }

    // Runs the stall until the log holds the line `count` times, then closes it.
    void RunUntil(const std::string& message, int count)
    {
        ProgramRun run;
        // A failed ASSERT in this helper ends the helper alone; the calling test goes on with its
        // next line.
        ASSERT_TRUE(run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
        ASSERT_TRUE(run.WaitUntil([&] { return CountLogMessage(Log(), message) >= count; }, message));
        EXPECT_EQ(run.Close(SIGTERM), 0);
    }

    TempDir m_dir;
    std::string m_sharedMachine;
};

TEST_F(NetworkCheckProgramTest, AWiredStallWithWrongSettingsIsSetUpAndRestartedAtMostTwice)
{
    // Store 1234 gives 10.12.34.x and stall 5 gives .135. With /26 the subnet runs from .128 to
    // .191, so the gateway .190 is its last usable host address.
    const std::string changes =
        "nmcli connection add type ethernet ifname eth0 con-name stall-eth0 ipv4.method manual ipv4.addresses "
        "10.12.34.135/26 ipv4.gateway 10.12.34.190 ipv4.route-metric 1 ipv4.dns 1.1.1.1,9.9.9.9 "
        "connection.autoconnect yes\n";
    const std::string countFile = "root/data/stall/network_settings_restart_count.txt";

    RunUntil("**** Wait for OS reboot.", 1);
    EXPECT_EQ(m_dir.Read("root/data/system/dry-run.txt"), changes + "systemctl reboot\n");
    EXPECT_EQ(m_dir.Read(countFile), "1");

    // The recorded commands leave machine.json as it was, so this boot finds the same wrong
    // settings. The 2 is a total over the day log, which still holds the first boot's line.
    RunUntil("**** Wait for OS reboot.", 2);
    EXPECT_EQ(m_dir.Read(countFile), "2");

    // The third boot that changes the settings runs on without a restart.
    RunUntil("**** Run: Local.", 3);
    EXPECT_EQ(CountLogMessage(Log(), "Network changes applied and Max number of Network Restarts detected."), 1);
    // The record holds the adapter command three times but the reboot twice: the third boot still
    // sets the adapter up and leaves out the restart.
    EXPECT_EQ(m_dir.Read("root/data/system/dry-run.txt"),
              changes + "systemctl reboot\n" + changes + "systemctl reboot\n" + changes);
}

}  // namespace
