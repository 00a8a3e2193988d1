/*
 * Boots a device inside the test on a described machine and checks how the network check compares
 * the adapters with the configuration, which commands it records and when it restarts the stall.
 * RunCheck does one boot: it loads the machine, clears the dry-run record, waits until the check
 * is over and keeps a copy of the log for CheckLogged. The restart count file is left alone
 * between boots, so successive RunCheck calls act like successive restarts; a test that needs a
 * fresh count removes or writes the file itself.
 */
#include "stall/StallDeviceHarness.h"

#include "platform/system/SystemCommand.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Relative to the test's folder; the log names the file with that folder in front.
constexpr const char* kCountFile = "root/data/stall/network_settings_restart_count.txt";
// Ends in a blank because the tests append the count, as in "1 of 2". CheckLogged compares whole
// lines, so the two blanks inside the text matter as well.
constexpr const char* kRestartLine = "Info | Restarting the Stall to update the network settings.  Network restart ";
constexpr const char* kMaxRestartsLine =
    "Warning | Network changes applied and Max number of Network Restarts detected.";

// A machine whose settings are wrong for store 1234, stall 5 (10.12.34.135, DNS 1.1.1.1,9.9.9.9).
constexpr const char* kWrongMachine = R"({ "availableMemory": 4000000000,
    "adapters": [ { "name": "eth0", "ip": "192.168.1.20", "mask": "255.255.255.0", "gateway": "192.168.1.1",
                    "dns": [ "192.168.1.1" ] },
                  { "name": "wlan0", "wireless": true, "ip": "10.12.34.135", "dns": [ "1.1.1.1", "9.9.9.9" ] } ],
    "profiles": [ { "name": "stall-wlan0", "interface": "wlan0", "ssid": "QX1M2E3N4U" } ] })";

// The check runs once at boot, before the report manager is booted; the device then waits for its answer.
class NetworkSettingsCheckTest : public stall_device_test::StallDeviceHarness {
protected:
    void SetUp() override
    {
        StallDeviceHarness::SetUp();
        // Store 1234 and stall 5 lead to the expected address 10.12.34.135. Tests that need other
        // values set them after this.
        g_pConfiguration->SetInt("Setup", "StallNumber", 5, "Test");
        g_pConfiguration->SetInt("Setup", "StoreNumber", 1234, "Test");
        g_pConfiguration->SetString("App", "DnsServers", "1.1.1.1,9.9.9.9", "Test");
    }

    void TearDown() override
    {
        StallDeviceHarness::TearDown();
        SetDryRunResultHook(nullptr);
    }

    // Boots a device on the machine until the check has run; the log lines and dry-run record it left.
    void RunCheck(const std::string& machine, const std::string& networkType)
    {
        ASSERT_TRUE(m_machine.LoadText(machine));
        g_pConfiguration->SetString("Setup", "NetworkType", networkType, "Test");
        // The record is appended to, so without this DryRun would also return the commands of
        // earlier boots. Removing a file that does not exist is no error.
        std::filesystem::remove(m_dir.Path() / "root/data/system/dry-run.txt");
        StartDevice();
        // The report manager is booted after the check, so once this line is there the check has
        // logged all it has to say.
        ASSERT_TRUE(testing_support::WaitFor([&] { return Logged("Info | **** Boot: ReportManager."); }));
        m_checkLog = Log();
        StopDevice();
    }

    // Matches a whole line, level prefix included, in the copy taken by the latest RunCheck.
    bool CheckLogged(const std::string& line) const
    {
        return std::find(m_checkLog.begin(), m_checkLog.end(), line) != m_checkLog.end();
    }
    std::string DryRun() const { return m_dir.Read("root/data/system/dry-run.txt"); }

    std::vector<std::string> m_checkLog;
};

TEST_F(NetworkSettingsCheckTest, AWiredStallWithWrongSettingsIsSetUpAndRestartsAtMostTheConfiguredTimes)
{
    // Boot 1 finds no count and writes 1, boot 2 writes 2, and boot 3 finds the maximum of 2
    // reached: it logs the warning and leaves the count at 2. The machine is loaded anew with the
    // same wrong settings each time, so every boot has a reason to change them.
    for (int boot = 1; boot <= 3; ++boot) {
        SCOPED_TRACE(boot);
        RunCheck(kWrongMachine, "Wired");
        EXPECT_TRUE(CheckLogged("Info | Current Wired Settings:"));
        EXPECT_TRUE(CheckLogged("Info | Stall IP Mismatch Expected \"10.12.34.135\""));
        EXPECT_TRUE(CheckLogged("Info | DNS Mismatch Expected \"1.1.1.1,9.9.9.9\""));
        EXPECT_TRUE(CheckLogged("Info | Removing wireless profile"));
        EXPECT_EQ(DryRun(), "nmcli connection modify id stall-wlan0 ipv4.method auto ipv4.addresses  ipv4.gateway  "
                            "ipv4.dns \n"
                            "nmcli connection delete id stall-wlan0\n"
                            "nmcli connection add type ethernet ifname eth0 con-name stall-eth0 ipv4.method manual "
                            "ipv4.addresses 10.12.34.135/26 ipv4.gateway 10.12.34.190 ipv4.route-metric 1 ipv4.dns "
                            "1.1.1.1,9.9.9.9 connection.autoconnect yes\n");
        if (boot < 3) {
            EXPECT_TRUE(CheckLogged(kRestartLine + std::to_string(boot) + " of 2"));
            EXPECT_EQ(m_dir.Read(kCountFile), std::to_string(boot));
        } else {
            EXPECT_TRUE(CheckLogged(kMaxRestartsLine));
            EXPECT_EQ(m_dir.Read(kCountFile), "2");
        }
    }

    // The first boot with the settings right removes the count.
    RunCheck(R"({ "adapters": [ { "name": "eth0", "ip": "10.12.34.135", "dns": [ "1.1.1.1", "9.9.9.9" ] } ] })",
             "Wired");
    EXPECT_TRUE(CheckLogged("Info | Wired settings correct"));
    EXPECT_TRUE(
        CheckLogged("Info | Removing the network settings restart count file '" + m_dir.Str() + kCountFile + "'"));
    EXPECT_FALSE(m_dir.Exists(kCountFile));
}

TEST_F(NetworkSettingsCheckTest, AWirelessStallChecksAddressProfileAndDns)
{
    struct Case {
        const char* name;
        const char* machine;
        // Compared as a list, so the order counts too: address, then profile, then DNS.
        std::vector<std::string> mismatches;
    };
    // The last case can use kWrongMachine because only its wired side is wrong: wlan0 has the
    // expected address, both DNS servers and a profile for the expected network name.
    const Case cases[] = {
        { "profile missing",
          R"({ "adapters": [ { "name": "wlan0", "wireless": true, "ip": "10.12.34.135",
                                   "dns": [ "1.1.1.1", "9.9.9.9" ] } ] })",
          { "Info | WLAN Profile for QX1M2E3N4U does not exist" } },
        { "all wrong",
          R"({ "adapters": [ { "name": "wlan0", "wireless": true, "ip": "10.0.0.9" } ] })",
          { "Info | Stall IP Mismatch Expected \"10.12.34.135\"", "Info | WLAN Profile for QX1M2E3N4U does not exist",
            "Info | DNS Mismatch Expected \"1.1.1.1,9.9.9.9\"" } },
        { "right", kWrongMachine, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are independent first boots; with a count left over, the second case that
        // changes something would log "2 of 2".
        std::filesystem::remove(m_dir.Path() / kCountFile);
        RunCheck(c.machine, "Wireless");
        // Expected in every case, so the wired adapter is reset even when the wireless settings
        // are already right.
        EXPECT_TRUE(CheckLogged("Info | Resetting wired adapter for DHCP"));
        std::vector<std::string> mismatches;
        for (const std::string& line : m_checkLog) {
            if (line.find("Mismatch") != std::string::npos || line.find("does not exist") != std::string::npos) {
                mismatches.push_back(line);
            }
        }
        EXPECT_EQ(mismatches, c.mismatches);
        const bool changes = !c.mismatches.empty();
        EXPECT_EQ(CheckLogged("Info | Wireless settings correct"), !changes);
        EXPECT_EQ(CheckLogged("Info | Wireless Setup complete"), changes);
        EXPECT_EQ(CheckLogged(kRestartLine + std::string("1 of 2")), changes);
        // A single mismatch is enough to have the whole wireless profile written, and without one
        // no such command may be recorded.
        EXPECT_EQ(DryRun().find("con-name stall-wlan0 ssid QX1M2E3N4U") != std::string::npos, changes) << DryRun();
    }
}

TEST_F(NetworkSettingsCheckTest, WithoutLeaveToChangeSettingsOrAnAdapterTheStallOnlyLogs)
{
    // The comparison still runs and logs its mismatches; the check stops before it touches either
    // adapter, which is why the reset line must be absent.
    g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
    RunCheck(kWrongMachine, "Wired");
    EXPECT_TRUE(CheckLogged("Info | Stall IP Mismatch Expected \"10.12.34.135\""));
    EXPECT_TRUE(CheckLogged("Info | Unable to change computer settings."));
    EXPECT_FALSE(CheckLogged("Info | Resetting wireless adapter for DHCP"));

    g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", true, "Test");
    // The stall is set to wireless but the machine has just a wired adapter. The check logs the
    // adapters it did find, with the state "up" shown as status 2.
    RunCheck(R"({ "adapters": [ { "name": "eth0", "operState": "up" } ] })", "Wireless");
    EXPECT_TRUE(CheckLogged("Error | Wireless adapter not found!  Ensure that the Wireless adapter is Enabled."));
    EXPECT_TRUE(CheckLogged("Info |   Network Guid: eth0, Name: eth0, Device Name : eth0, Status is 2"));
    EXPECT_EQ(DryRun(), "");
    // No count file is removed in this test, so this covers both boots: neither counted a restart.
    EXPECT_FALSE(m_dir.Exists(kCountFile));
}

TEST_F(NetworkSettingsCheckTest, ACountFileOfNoCountCountsAsZero)
{
    for (const char* content : { "0", "text", "" }) {
        SCOPED_TRACE(content);
        // Replaces the 1 that the previous round's boot wrote.
        m_dir.Write(kCountFile, content);
        RunCheck(kWrongMachine, "Wired");
        // All three contents are reported as a count of 0. The boot then goes on as a first one,
        // so the file ends up holding 1.
        EXPECT_TRUE(CheckLogged("Error | Invalid restart count of '0' was read from network file '" + m_dir.Str() +
                                kCountFile + "'"));
        EXPECT_TRUE(CheckLogged(kRestartLine + std::string("1 of 2")));
        EXPECT_EQ(m_dir.Read(kCountFile), "1");
    }
}

// A count that cannot be kept must not let the stall restart for ever.
TEST_F(NetworkSettingsCheckTest, ACountFileThatCannotBeReadOrWrittenEndsTheRestarts)
{
    // A folder where the count file belongs: it can be neither read nor written.
    std::filesystem::create_directories(m_dir.Path() / kCountFile);
    // A count file that exists but cannot be read is treated as if the maximum had been reached,
    // so the warning appears and no restart is announced.
    RunCheck(kWrongMachine, "Wired");
    EXPECT_TRUE(CheckLogged(kMaxRestartsLine));
    EXPECT_FALSE(CheckLogged(kRestartLine + std::string("1 of 2")));

    // A file where the count's folder belongs: the count file is missing and cannot be made.
    std::filesystem::remove_all(m_dir.Path() / "root/data/stall");
    // The path of the count file now runs through a plain file. Nothing is there to read, so the
    // failure shows up when the new count is written, and that too must hold back the restart.
    m_dir.Write("root/data/stall", "");
    RunCheck(kWrongMachine, "Wired");
    EXPECT_TRUE(CheckLogged("Error | Failed to open network settings restart count file for writing"));
    EXPECT_FALSE(CheckLogged(kRestartLine + std::string("1 of 2")));
}

// The configured list is the adapter's list when it names the same servers in the same order, however it is spaced:
// a stall whose adapter is right neither changes it nor restarts. An adapter that is changed is written with the list
// without its spaces; a list that is no list of addresses is not judged, and the adapter keeps its servers.
TEST_F(NetworkSettingsCheckTest, TheDnsListIsComparedAndWrittenServerByServerWithoutItsSpaces)
{
    const char* const rightWired =
        R"({ "adapters": [ { "name": "eth0", "ip": "10.12.34.135", "dns": [ "1.1.1.1", "9.9.9.9" ] } ] })";
    // Only the address is wrong here, so a command written for this machine is not caused by the
    // DNS list.
    const char* const wrongWired =
        R"({ "adapters": [ { "name": "eth0", "ip": "192.168.1.20", "dns": [ "1.1.1.1", "9.9.9.9" ] } ] })";
    const std::string written = "ipv4.route-metric 1 ipv4.dns 1.1.1.1,9.9.9.9 connection.autoconnect yes\n";
    struct Case {
        const char* list;
        const char* machine;
        const char* networkType;
        bool dnsMismatch;
        std::string adapterWritten;  // the end of the adapter's command; empty: not written
    };
    const Case cases[] = {
        { "1.1.1.1, 9.9.9.9", rightWired, "Wired", false, "" },
        { " 1.1.1.1,9.9.9.9", rightWired, "Wired", false, "" },
        { "1.1.1.1 ,\t9.9.9.9\n", kWrongMachine, "Wireless", false, "" },
        { " 1.1.1.1, 9.9.9.9 ", wrongWired, "Wired", false, written },
        { "9.9.9.9,1.1.1.1", rightWired, "Wired", true,
          "ipv4.route-metric 1 ipv4.dns 9.9.9.9,1.1.1.1 connection.autoconnect yes\n" },
        { "1.1.1.1,dns.example", rightWired, "Wired", false, "" },
        { "1.1.1.1,dns.example", wrongWired, "Wired", false, "ipv4.route-metric 1 connection.autoconnect yes\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.networkType + " " + c.machine);
        std::filesystem::remove(m_dir.Path() / kCountFile);
        g_pConfiguration->SetString("App", "DnsServers", c.list, "Test");
        RunCheck(c.machine, c.networkType);
        const std::string correct = std::string("Info | ") + c.networkType + " settings correct";
        const bool changed = !c.adapterWritten.empty();
        EXPECT_EQ(CheckLogged(correct), !changed);
        // The message quotes the list as configured, not the form without spaces.
        EXPECT_EQ(CheckLogged("Info | DNS Mismatch Expected \"" + std::string(c.list) + "\""), c.dnsMismatch);
        EXPECT_EQ(CheckLogged(kRestartLine + std::string("1 of 2")), changed);
        const std::string record = DryRun();
        // "ipv4.method manual" marks the command that sets up the stall's own adapter; resetting
        // the other adapter can leave "ipv4.method auto" in the same record.
        EXPECT_EQ(record.find("ipv4.method manual") != std::string::npos, changed) << record;
        if (changed) {
            EXPECT_TRUE(record.ends_with(c.adapterWritten)) << record;
        }
        // The error must appear for the lists with "dns.example" and for no other.
        const bool readable = std::string(c.list).find("dns.example") == std::string::npos;
        EXPECT_EQ(CheckLogged("Error | App.DnsServers \"1.1.1.1,dns.example\" holds \"dns.example\", which is no IPv4 "
                              "address; the DNS servers are left as they are"),
                  !readable);
    }
}

// Once the restarts have run out, the first boot that finds the settings right (the list written with spaces
// included) removes the count, so that a later real change restarts the stall to take effect.
TEST_F(NetworkSettingsCheckTest, AfterTheRestartsRanOutABootWithTheRightSpacedListLetsALaterChangeRestart)
{
    g_pConfiguration->SetString("App", "DnsServers", "1.1.1.1, 9.9.9.9", "Test");
    // Stands for a stall that has used up both restarts.
    m_dir.Write(kCountFile, "2");
    RunCheck(R"({ "adapters": [ { "name": "eth0", "ip": "10.12.34.135", "dns": [ "1.1.1.1", "9.9.9.9" ] } ] })",
             "Wired");
    EXPECT_TRUE(CheckLogged("Info | Wired settings correct"));
    EXPECT_FALSE(m_dir.Exists(kCountFile));

    // Renumbered: the adapter's address is now wrong.
    g_pConfiguration->SetInt("Setup", "StallNumber", 6, "Test");
    RunCheck(R"({ "adapters": [ { "name": "eth0", "ip": "10.12.34.135", "dns": [ "1.1.1.1", "9.9.9.9" ] } ] })",
             "Wired");
    EXPECT_TRUE(CheckLogged("Info | Stall IP Mismatch Expected \"10.12.34.136\""));
    EXPECT_FALSE(CheckLogged("Info | DNS Mismatch Expected \"1.1.1.1, 9.9.9.9\""));
    // "1 of 2" proves that the count was really cleared; with the old 2 in place this boot would
    // have logged the maximum warning instead.
    EXPECT_TRUE(CheckLogged(kRestartLine + std::string("1 of 2")));
    EXPECT_FALSE(CheckLogged(kMaxRestartsLine));
}

}  // namespace
