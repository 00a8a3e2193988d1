/*
 * Checks the helpers that set up a stall's PC: addresses, computer name, network profiles, time,
 * display, watchdogs and registry values. A test describes the machine as JSON for a fake reader,
 * calls a helper, and then compares the commands recorded in the dry-run file, the log and the
 * returned value. Commands are recorded and not run, so the fake machine does not change by itself
 * after a call. The reader, the dry-run hook and the configuration are global; SetUp installs the
 * reader and the configuration, and TearDown clears all three. The record grows over a whole test,
 * so later expectations include the earlier commands.
 */
#include "stall/utility/EnvironmentUtil.h"

#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "platform/system/SystemReader.h"
#include "stall/StallConfig.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// Starts a real process. Zero means success, and only then does pid name a child that KillForTest
// may be given.
int SpawnProgramForTest(const std::vector<std::string>& argv, int& pid) { return SpawnProgram(argv, false, pid); }

// Expects a running child of this process. The wait after the kill reaps it, so that no zombie
// with its name remains for a later process search.
void KillForTest(int pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The utilities with a root folder of the test's own and a fake machine.
class EnvironmentUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        // Written after the defaults so that the test's folder is the one that stands. The record,
        // the registry file and the program folders are all looked for below it.
        g_pConfiguration->SetString("App", "RootFolder", m_root.Str() + "root", "Test");
        SetSystemReader(&m_machine);
    }

    void TearDown() override
    {
        // The reader points into this fixture, so it is taken out before the members are
        // destroyed. A hook left behind would decide the results of the next test's commands.
        SetSystemReader(nullptr);
        SetDryRunResultHook(nullptr);
        DeleteConfiguration();
    }

    // Replaces the whole description: what the new text does not mention is gone. A failed
    // assertion leaves only this helper, not the calling test.
    void Machine(const std::string& json) { ASSERT_TRUE(m_machine.LoadText(json)); }
    // Everything recorded since the file was last removed, one command to a line; a file that does
    // not exist reads as empty.
    std::string DryRun() const { return m_root.Read("root/data/system/dry-run.txt"); }
    // Returns all values of the key in a sorted map, so that a comparison also catches a value too
    // many. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    std::map<std::string, std::string> RegistryValues(const std::string& key) const
    {
        CRegistryKey opened;
        EXPECT_TRUE(opened.Open(m_root.Str() + "root", key)) << key;
        return std::map<std::string, std::string>(opened.Values().begin(), opened.Values().end());
    }

    LogCapture m_log;
    TempDir m_root;
    CJsonSystemReader m_machine;
};

TEST_F(EnvironmentUtilTest, TheAddressPlanFollowsTheStoreAndStallNumbers)
{
    // The store number splits into hundreds and rest: 512 gives 5 and 12, hence 10.5.12. The stall
    // number is added to 130, so stall 5 gets 135.
    EXPECT_EQ(GetStallIpAddress(512, 5), "10.5.12.135");
    EXPECT_EQ(GetStallGatewayAddress(512), "10.5.12.190");
    EXPECT_EQ(GetStoreServerAddress(512), "10.5.12.1");
    // A store below 100 has 0 as its second octet.
    EXPECT_EQ(GetStoreServerAddress(7), "10.0.7.1");
    EXPECT_EQ(GetStallSubnetMask(), "255.255.255.192");
    EXPECT_EQ(GetStallIpAddress(1234, 12), "10.12.34.142");
    // Every address stays inside the gateway's /26, below the gateway: the plan's last stalls are 94 and 95.
    const std::pair<int32_t, const char*> planned[] = {
        { 1, "10.5.12.131" }, { 57, "10.5.12.187" }, { 94, "10.5.12.188" }, { 95, "10.5.12.189" }
    };
    // The plan has two ranges: stalls 1 to 57 add 130 and end at 187, while 94 and 95 add 94 and
    // take 188 and 189. The gateway follows at 190.
    for (const auto& [stall, address] : planned) {
        EXPECT_EQ(GetStallIpAddress(512, stall), address) << stall;
    }
    // These have no place in the plan. With 130 added, stall 58 would collide with stall 94 at
    // 188, 60 would take the gateway's 190 and 61 the broadcast address 191; with 94 added, 93
    // would collide with stall 57 and 96 with the gateway.
    for (const int32_t stall : { 0, 58, 60, 61, 93, 96, 126, -1 }) {
        EXPECT_EQ(GetStallIpAddress(512, stall), "") << stall;
    }

    // Each of the four digits is followed by a fixed letter. A number of any other length is
    // refused and not padded, so "512" gives no name.
    EXPECT_EQ(GetStoreWlanName("1234"), "QX1M2E3N4U");
    for (const char* invalid : { "512", "12345", "" }) {
        EXPECT_EQ(GetStoreWlanName(invalid), "InvalidStoreNumber") << invalid;
    }
}

TEST_F(EnvironmentUtilTest, TheComputerNameIsSetOnlyWhenTheActiveOrPendingNameDiffers)
{
    struct Case {
        const char* active;
        const char* pending;
        bool set;
    };
    const Case cases[] = {
        { "QX-512-05", "QX-512-05", false },
        // The system may keep the name in lower case.
        { "qx-512-05", "qx-512-05", false },
        { "QX-512-05", "other", true },
        { "other", "QX-512-05", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.active) + " " + c.pending);
        // Each case has to see only its own command. Removing a file that is not there is no
        // error, which covers the cases that record nothing.
        std::filesystem::remove(m_root.Path() / "root/data/system/dry-run.txt");
        Machine(std::string(R"({ "hostName": ")") + c.active + R"(", "staticHostName": ")" + c.pending + R"(" })");
        // The stall is padded to two digits, so 5 becomes "05". Both names are compared without
        // regard to case, and one that differs is enough for the command.
        SetStallComputerName(512, 5);
        EXPECT_EQ(DryRun(), c.set ? "hostnamectl set-hostname QX-512-05\n" : "");
    }
    SetStallComputerName(1234, 12);
    // The command of the last case is still in the record, so the new one is searched for and not
    // compared with the whole.
    EXPECT_NE(DryRun().find("hostnamectl set-hostname QX-1234-12\n"), std::string::npos);
}

TEST_F(EnvironmentUtilTest, AdaptersAreFoundByKindAndReadThroughTheReader)
{
    Machine(R"json({ "adapters": [
        { "name": "enp1s0", "wireless": false, "mac": "0a:1b:2c:3d:4e:5f", "operState": "up", "ip": "10.5.12.135",
          "mask": "255.255.255.192", "gateway": "10.5.12.190", "dns": [ "1.1.1.1", "9.9.9.9" ] },
        { "name": "wlan0", "wireless": true, "mac": "", "wirelessState": "connecting (need authentication)", "signal": 71 },
        { "name": "wlan1", "wireless": true, "wirelessState": "disconnected" } ] })json");
    // With two wireless adapters the first one listed is used, and the log tells both the count
    // and the choice.
    EXPECT_EQ(GetWifiAdapterGuid(), "wlan0");
    EXPECT_TRUE(m_log.Has("More than one wifi adapter found!  Found: 2\n")) << m_log.Text();
    EXPECT_TRUE(m_log.Has("Using adapter: wlan0\n")) << m_log.Text();
    EXPECT_EQ(GetWiredAdapterGuid(), "enp1s0");
    EXPECT_EQ(GuidToString("enp1s0"), "enp1s0");

    const AdapterIpConfig wired = GetAdapterIpConfig("enp1s0");
    EXPECT_EQ(wired.ipAddress, "10.5.12.135");
    EXPECT_EQ(wired.subnetMask, "255.255.255.192");
    EXPECT_EQ(wired.gateway, "10.5.12.190");
    EXPECT_EQ(wired.dnsServers, "1.1.1.1,9.9.9.9");
    // This form ends each server with a comma, including the last; the ipAddress and dnsServers
    // structure above joins them without one.
    EXPECT_EQ(GetAdapterDnsServers("enp1s0"), "1.1.1.1,9.9.9.9,");
    // An unknown adapter yields empty texts, not a failure.
    const AdapterIpConfig unknown = GetAdapterIpConfig("eth9");
    EXPECT_EQ(unknown.ipAddress + unknown.subnetMask + unknown.gateway + unknown.dnsServers, "");

    // The system's lower-case, colon-separated form is turned into upper case with hyphens.
    EXPECT_EQ(GetAdapterMacAddress("enp1s0"), "0A-1B-2C-3D-4E-5F");
    EXPECT_EQ(GetAdapterMacAddress("wlan0"), "");
    EXPECT_TRUE(m_log.Has("Matching adapter has physical address length 0, cannot get MAC!\n"));

    const WlanInterfaceState authenticating = GetWlanInterfaceStateText("wlan0");
    // The reader's state text is translated: connecting with authentication needed becomes
    // "Authenticating", and "disconnected" becomes "Not connected".
    EXPECT_EQ(authenticating.state, "Authenticating");
    EXPECT_EQ(authenticating.signal, "71");
    EXPECT_EQ(GetWlanInterfaceStateText("wlan1").state, "Not connected");
    // A wired adapter has no wireless state, yet its signal still reads as "0" and not as empty
    // text.
    const WlanInterfaceState none = GetWlanInterfaceStateText("enp1s0");
    EXPECT_EQ(none.state, "");
    EXPECT_EQ(none.signal, "0");

    Machine(R"({ "adapters": [ { "name": "wlan0", "wireless": true } ] })");
    EXPECT_EQ(GetWiredAdapterGuid(), "");
    // Having only a wireless adapter is not the same as having none. This check has to precede the
    // empty machine below, which does log the message.
    EXPECT_FALSE(m_log.Has("There are no network adapters with IPv4 enabled on the local system\n"));
    Machine("{}");
    EXPECT_EQ(GetWiredAdapterGuid(), "");
    EXPECT_TRUE(m_log.Has("There are no network adapters with IPv4 enabled on the local system\n"));
}

TEST_F(EnvironmentUtilTest, StaticAddressesAndTheWirelessProfileGoToTheStallsProfileOfTheInterface)
{
    Machine(R"({ "adapters": [ { "name": "eth0" }, { "name": "wlan0", "wireless": true } ],
                 "profiles": [ { "name": "stall-eth0", "interface": "eth0" } ] })");
    // The interface already has a profile of the stall, so that one is modified; wlan0 has none,
    // so a profile is added, with the network name built from the store number.
    SetAdapterStaticAddress("eth0", 1234, 5, "1.1.1.1,9.9.9.9");
    SetAdapterStaticAddress("wlan0", 1234, 5, "1.1.1.1,9.9.9.9");
    SetAdapterDhcp("eth0");
    // Without a profile of the stall the interface keeps the machine's own settings.
    SetAdapterDhcp("wlan0");
    // Four calls leave three commands. The added wlan0 profile was only recorded, so the fake
    // machine still has none and the DHCP call finds nothing to change. Returning eth0 to DHCP
    // blanks its fixed address, gateway and servers, which shows as double spaces.
    EXPECT_EQ(DryRun(),
              "nmcli connection modify id stall-eth0 ipv4.method manual ipv4.addresses 10.12.34.135/26 ipv4.gateway "
              "10.12.34.190 ipv4.route-metric 1 ipv4.dns 1.1.1.1,9.9.9.9 connection.autoconnect yes\n"
              "nmcli connection add type wifi ifname wlan0 con-name stall-wlan0 ssid QX1M2E3N4U ipv4.method manual "
              "ipv4.addresses 10.12.34.135/26 ipv4.gateway 10.12.34.190 ipv4.route-metric 1 ipv4.dns 1.1.1.1,9.9.9.9 "
              "connection.autoconnect yes\n"
              "nmcli connection modify id stall-eth0 ipv4.method auto ipv4.addresses  ipv4.gateway  ipv4.dns \n");
}

TEST_F(EnvironmentUtilTest, ThePassphraseIsBuiltFromTheInstallationsBaseAndNeverRecorded)
{
    Machine(R"({ "adapters": [ { "name": "wlan0", "wireless": true } ] })");
    // Without the base file there is no passphrase: the result is empty and the log says why.
    EXPECT_EQ(BuildWlanPassphrase("1234"), "");
    EXPECT_TRUE(m_log.Has("The base text of the store's wireless passphrase is missing\n"));

    m_root.Write("root/data/system/wlan-passphrase-base.txt", "a&b<c>d\"e'f~g h!\n");
    const std::string passphrase = BuildWlanPassphrase("1234");
    // The base line has sixteen characters before its line end, and so has the result; the line
    // end is not taken in.
    ASSERT_EQ(passphrase.size(), 16u);
    // A WPA passphrase may hold printable ASCII characters only.
    EXPECT_TRUE(std::all_of(passphrase.begin(), passphrase.end(), [](char c) { return std::isprint(c); }));
    EXPECT_EQ(passphrase, BuildWlanPassphrase("1234"));
    EXPECT_NE(passphrase, BuildWlanPassphrase("1235"));
    // Each character depends on its own digit only: the first four digits are used in turn.
    EXPECT_EQ(passphrase.substr(0, 3), BuildWlanPassphrase("1239").substr(0, 3));
    // 1234 and 1239 differ in their fourth digit alone, which governs the characters at index 3, 7
    // and so on. The runs 0 to 2 and 4 to 6 therefore have to match.
    EXPECT_EQ(passphrase.substr(4, 3), BuildWlanPassphrase("1239").substr(4, 3));

    SetWlanProfile("wlan0", "QX1M2E3N4U", passphrase);
    const std::string recorded = DryRun();
    // The stars have a fixed length of eight, so the record does not even tell how long the
    // passphrase is.
    EXPECT_EQ(recorded, "nmcli connection add type wifi ifname wlan0 con-name stall-wlan0 ssid QX1M2E3N4U "
                        "802-11-wireless.ssid QX1M2E3N4U 802-11-wireless.hidden yes wifi-sec.key-mgmt wpa-psk "
                        "wifi-sec.proto rsn wifi-sec.pairwise ccmp connection.autoconnect yes wifi-sec.psk ********\n");
    EXPECT_EQ(m_log.Text().find(passphrase), std::string::npos);
}

TEST_F(EnvironmentUtilTest, WirelessProfilesAreFoundAndDeletedByNetworkName)
{
    Machine(R"({ "profiles": [ { "name": "stall-wlan0", "interface": "wlan0", "ssid": "QX1M2E3N4U" },
                               { "name": "Home", "interface": "", "ssid": "Home" } ] })");
    EXPECT_TRUE(WlanProfileExists("wlan0", "QX1M2E3N4U"));
    EXPECT_TRUE(WlanProfileExists("wlan0", "Home"));
    // The network name alone is not enough: a profile bound to wlan0 does not count for wlan1.
    EXPECT_FALSE(WlanProfileExists("wlan1", "QX1M2E3N4U"));
    EXPECT_FALSE(WlanProfileExists("wlan0", "QX9M9E9N9U"));

    DeleteWlanProfile("wlan0", "QX1M2E3N4U");
    // The caller gives the network name, but the command needs the profile's own name, which is
    // looked up first.
    EXPECT_EQ(DryRun(), "nmcli connection delete id stall-wlan0\n");
    DeleteWlanProfile("wlan0", "QX9M9E9N9U");
    EXPECT_TRUE(m_log.Has("WlanDeleteProfile failed on this interface with error: 1168\n"));
    EXPECT_TRUE(m_log.Has("Error was the following profile was not found: QX9M9E9N9U\n"));
}

TEST_F(EnvironmentUtilTest, TimeZoneTimeServerAndServicesAreChangedThroughTheCommandRunner)
{
    const std::pair<const char*, const char*> zones[] = {
        { "Eastern Standard Time", "America/New_York" },    { "Central Standard Time", "America/Chicago" },
        { "Mountain Standard Time", "America/Denver" },     { "US Mountain Standard Time", "America/Phoenix" },
        { "Pacific Standard Time", "America/Los_Angeles" }, { "Alaskan Standard Time", "America/Anchorage" },
        { "Hawaiian Standard Time", "Pacific/Honolulu" },
    };
    for (const auto& [windows, iana] : zones) {
        // Arizona has its own Windows zone because it keeps standard time all year; mapping it to
        // Denver would be an hour off in summer.
        EXPECT_EQ(WindowsZoneToIana(windows), iana);
    }
    SetTimeZone("Central Standard Time");
    // A name that is no zone still reaches the tool, which refuses it.
    SetTimeZone("Nowhere Standard Time");
    EXPECT_TRUE(SetNtpServer("10.5.12.1"));
    RestartService("w32time");
    // SetNtpServer writes its file below the root folder and records the copy to /etc; the restart
    // comes from the separate RestartService call, which maps the Windows service name to the
    // systemd unit. Arguments are joined by plain spaces, so the unknown zone appears unquoted
    // although it is one argument.
    EXPECT_EQ(DryRun(), "timedatectl set-timezone America/Chicago\n"
                        "timedatectl set-timezone Nowhere Standard Time\n"
                        "install -D -m 0644 " +
                            m_root.Str() +
                            "root/data/system/timesyncd-valko-stall.conf "
                            "/etc/systemd/timesyncd.conf.d/valko-stall.conf\n"
                            "systemctl restart systemd-timesyncd\n");
    EXPECT_EQ(m_root.Read("root/data/system/timesyncd-valko-stall.conf"), "[Time]\nNTP=10.5.12.1\n");
    EXPECT_TRUE(m_log.Has("Internet Time Server set to 10.5.12.1\n"));
    EXPECT_TRUE(m_log.Has("w32time Service restarted\n"));

    // From here on every command reports status 5, so the failure paths can be followed without a
    // broken system.
    SetDryRunResultHook([](const std::vector<std::string>&) { return 5; });
    EXPECT_FALSE(SetNtpServer("10.5.12.1"));
    EXPECT_TRUE(m_log.Has("Internet TimeServer store could not be set although key was opened.\n"));
    RestartService("w32time");
    EXPECT_TRUE(m_log.Has("Starting w32time Service Status failed with error 5: "));

    const std::shared_ptr<CSystemCommandRun> resync = StartTimeResyncProcess();
    ASSERT_TRUE(resync);
    // The resync runs on its own; it is waited for so that it has ended before TearDown removes
    // the hook and the configuration.
    EXPECT_TRUE(testing_support::WaitFor([&] { return resync->HasEnded(); }));
}

// A zone is applied as the set-up reads its name; one the stall does not know still reaches the tool, and that, or
// the tool refusing a zone, is never silent.
TEST_F(EnvironmentUtilTest, AZoneIsAppliedAsTheSetUpReadsItAndOneNotAppliedIsNamed)
{
    // Gives the warnings logged since the previous call, in order: the expectations below list
    // only what is new each time, so an extra call in between would swallow messages.
    const auto warnings = [&] {
        std::vector<std::string> found;
        for (const std::string& message : m_log.Messages()) {
            if (message.starts_with("Warning | ")) {
                found.push_back(message);
            }
        }
        return found;
    };
    using Lines = std::vector<std::string>;
    // Blanks around the name and its letter case do not matter: a leading space here, lower case
    // and a trailing tab in the next call.
    SetTimeZone(" Eastern Standard Time");
    SetTimeZone("pacific standard time\t");
    EXPECT_EQ(DryRun(), "timedatectl set-timezone America/New_York\n"
                        "timedatectl set-timezone America/Los_Angeles\n");
    EXPECT_EQ(warnings(), Lines {});

    const std::string unknown = "Warning | Time zone \"Nowhere Standard Time\" is none the stall knows; the time-zone "
                                "tool is given it as it is";
    SetTimeZone("Nowhere Standard Time");
    EXPECT_EQ(warnings(), Lines { unknown });
    // Only the time-zone tool fails; any other command still succeeds.
    SetDryRunResultHook([](const std::vector<std::string>& command) { return command[0] == "timedatectl" ? 1 : 0; });
    SetTimeZone("Nowhere Standard Time");
    // An unknown zone that is then refused gives two warnings, first for the name and then for the
    // tool's answer.
    EXPECT_EQ(warnings(), (Lines { unknown, "Warning | The time-zone tool refused \"Nowhere Standard Time\" (exit "
                                            "status 1); the PC keeps its time zone" }));
    SetTimeZone("Central Standard Time");
    // A known zone gives only the refusal, and it carries the translated name that the tool was
    // given.
    EXPECT_EQ(warnings(),
              Lines { "Warning | The time-zone tool refused \"America/Chicago\" (exit status 1); the PC keeps its time "
                      "zone" });
}

TEST_F(EnvironmentUtilTest, TheDisplayRotatesTheWayTheOrientationCodesSay)
{
    // The position in this list is the orientation code: 0 is normal, 1 left, 2 inverted and 3
    // right.
    const char* rotations[] = { "normal", "left", "inverted", "right" };
    for (int code = 0; code < 4; ++code) {
        Machine(std::string(R"({ "display": { "output": "HDMI-1", "rotation": ")") + rotations[code] + R"(" } })");
        EXPECT_EQ(GetDisplayOrientation(), code);
        // Turned that way already: nothing to change, nothing failed.
        EXPECT_EQ(SetDisplayOrientation(code), 0);
        // Each round turns the display one step on, and code 3 wraps to 0. The four rounds thus
        // record left, inverted, right and normal, with nothing from the calls above that ask for
        // the current rotation.
        EXPECT_EQ(SetDisplayOrientation((code + 1) % 4), 0);
    }
    // Codes run from 0 to 3; anything beyond is turned down with its own result and records no
    // command.
    EXPECT_EQ(SetDisplayOrientation(4), -2);
    // No output to name: the X screen is turned.
    Machine("{}");
    EXPECT_EQ(GetDisplayOrientation(), 0);
    EXPECT_EQ(SetDisplayOrientation(1), 0);
    EXPECT_EQ(DryRun(), "xrandr --output HDMI-1 --rotate left\nxrandr --output HDMI-1 --rotate inverted\n"
                        "xrandr --output HDMI-1 --rotate right\nxrandr --output HDMI-1 --rotate normal\n"
                        "xrandr -o left\n");
}

TEST_F(EnvironmentUtilTest, StoppingTheSoftwareWatchdogWaitsForItsEndWithPauses)
{
    Machine(R"({ "processes": { "OstrelWDMgr": [ 4321 ] } })");
    // The kill is only recorded, so the fake process is told to vanish after 100 ms. That gives
    // the wait something to wait for and lets it end.
    m_machine.EndProcessAfter(4321, std::chrono::milliseconds(100));
    EXPECT_TRUE(StopSoftwareWatchdog());
    EXPECT_EQ(DryRun(), "kill -s KILL 4321\n");
    EXPECT_TRUE(m_log.Has("Waiting for TerminateProcess to complete\n"));
    // A loop without a pause asks thousands of times in 100 ms.
    EXPECT_LT(m_machine.ProcessPolls(), 100);

    Machine("{}");
    const int before = m_machine.ProcessPolls();
    // With no watchdog running the call succeeds at once, without a poll and without a second kill
    // in the record.
    EXPECT_TRUE(StopSoftwareWatchdog());
    EXPECT_EQ(m_machine.ProcessPolls(), before);
    EXPECT_EQ(DryRun(), "kill -s KILL 4321\n");
}

TEST_F(EnvironmentUtilTest, OnlyAWatchdogOfExactlyThatNameIsFound)
{
    // Real processes of the test's own, found by the machine's reader.
    SetSystemReader(&MachineSystemReader());
    const std::string folder = m_root.Str() + "bin/";
    std::filesystem::create_directories(folder);
    // A copy of sleep under the wanted name gives a real process with that name, here in lower
    // case only.
    std::filesystem::copy_file("/bin/sleep", folder + "ostrelwdmgr");
    const std::vector<std::string> sleepFor { folder + "ostrelwdmgr", "30" };
    int pid = 0;
    ASSERT_EQ(SpawnProgramForTest(sleepFor, pid), 0);
    int found = 0;
    // The name is matched by case, so the lower-case process does not count.
    EXPECT_FALSE(FindSoftwareWatchdog(found));

    std::filesystem::copy_file("/bin/sleep", folder + "OstrelWDMgr");
    int watchdog = 0;
    ASSERT_EQ(SpawnProgramForTest({ folder + "OstrelWDMgr", "30" }, watchdog), 0);
    EXPECT_TRUE(FindSoftwareWatchdog(found));
    // Both processes are running now, and the one with the exact spelling has to be the one
    // returned.
    EXPECT_EQ(found, watchdog);
    KillForTest(pid);
    KillForTest(watchdog);
}

TEST_F(EnvironmentUtilTest, TheWatchdogProgramsAreStartedOnlyWhenInstalled)
{
    Machine("{}");
    EXPECT_FALSE(DisableHardwareWatchdog());
    EXPECT_TRUE(m_log.Has("Unable to locate disable hardware watchdog executable\n"));
    EXPECT_FALSE(StartSoftwareWatchdog());
    EXPECT_TRUE(m_log.Has("Unable to locate software watchdog executable\n"));
    EXPECT_EQ(DryRun(), "");

    // Empty files are enough, since only their presence is checked and the start itself is just
    // recorded.
    m_root.Write("root/DisableWDT/DisableWDT", "");
    m_root.Write("root/OWDM/OstrelWDMgr", "");
    EXPECT_TRUE(DisableHardwareWatchdog());
    EXPECT_TRUE(m_log.Has("Hardware watchdog disabled\n"));
    // The result tells whether the watchdog was running already, not whether the start worked: a
    // fresh start returns false and logs its message, while the call at the end returns true.
    EXPECT_FALSE(StartSoftwareWatchdog());
    EXPECT_TRUE(m_log.Has("Started software watchdog\n"));
    // The calibration tool and the camera test are recorded although no such files were created
    // here; unlike the watchdog programs, they are not looked for first.
    StartCalibrationTool();
    StartCameraTest();
    const std::string root = m_root.Str() + "root/";
    EXPECT_EQ(DryRun(), root + "DisableWDT/DisableWDT\n" + root + "OWDM/OstrelWDMgr\n" + root + "UPDD/TBCALIB\n" +
                            root + "WebCam Test Utility/WebCamDiagnosticsTest\n");

    // Already running: nothing is started.
    Machine(R"({ "processes": { "OstrelWDMgr": [ 77 ] } })");
    EXPECT_TRUE(StartSoftwareWatchdog());
}

TEST_F(EnvironmentUtilTest, ThePaymentVendorAndReceiverValuesGoToTheRegistry)
{
    EXPECT_TRUE(SetEpsCompanyNumber(17));
    EXPECT_TRUE(SetEpsStoreNumber(1234));
    EXPECT_TRUE(m_log.Has("EPS company set to 17\n"));
    SetPdReceiverAddress("10.12.3.135");
    const std::map<std::string, std::string> eps =
        RegistryValues("HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvan\\Sternmoor\\Common");
    EXPECT_EQ(eps, (std::map<std::string, std::string> { { "CompanyNumber", "17" }, { "StoreNumber", "1234" } }));
    const std::map<std::string, std::string> receiver =
        RegistryValues("HKEY_LOCAL_MACHINE\\SOFTWARE\\Hughes Network Systems\\PDReceiver");
    // The node value is made from the last three octets of the address: 12, 3 and 135 give
    // "01203135", with the 3 padded to two digits.
    EXPECT_EQ(receiver, (std::map<std::string, std::string> { { "LocalIPAddress1", "10.12.3.135" },
                                                              { "LocalIPAddress2", "10.12.3.135" },
                                                              { "SFS_NODE", "01203135" } }));

    // A registry file that is no registry is left alone.
    m_root.Write("root/data/system/registry.json", "[ 1 ]");
    // The content is valid JSON but no registry, so opening the key fails and the call returns
    // false without replacing the file.
    EXPECT_FALSE(SetEpsStoreNumber(1));
    EXPECT_TRUE(m_log.Has("Error opening HKLM subkey: HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvan\\Sternmoor\\Common\n"));
    EXPECT_EQ(m_root.Read("root/data/system/registry.json"), "[ 1 ]");
}

}  // namespace
