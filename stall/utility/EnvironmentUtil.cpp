/*
 * Reads and changes the machine settings a stall depends on: network profiles, host name, time,
 * display rotation, watchdogs and registry values of other software. State is read through the
 * system reader, while changes go out as argument lists for system tools such as nmcli or
 * systemctl, run under the configured root folder. The functions share no state of their own and
 * ask the system afresh on each call. Most problems are logged here, and callers see at most a
 * bool, a code or an empty text. Static addressing and the wireless profile build on the same
 * per-interface profile, so either one may be the first to create it.
 */
#include "stall/utility/EnvironmentUtil.h"

#include "platform/registry/Registry.h"
#include "platform/system/SystemReader.h"
#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigAddressList.h"
#include "utilities/configuration/ConfigTimeZones.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr const char* kCategory = "STALL ENVIRONMENT";

// The network manager profile that holds the stall's settings of one interface.
constexpr const char* kProfilePrefix = "stall-";
// The drop-in that points the time service at the store.
constexpr const char* kTimeServerDropIn = "/etc/systemd/timesyncd.conf.d/valko-stall.conf";
// Restarted for a resync, and also the unit that RestartService uses for the name "w32time".
constexpr const char* kTimeService = "systemd-timesyncd";
constexpr const char* kSoftwareWatchdogName = "OstrelWDMgr";
constexpr const char* kEpsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvan\\Sternmoor\\Common";
constexpr const char* kPdReceiverKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Hughes Network Systems\\PDReceiver";
// Logged by DeleteWlanProfile when no profile matched; no command ran then, so there is no exit
// status to show.
constexpr int kProfileNotFound = 1168;
// BuildWlanPassphrase refuses a base text of any other length.
constexpr size_t kPassphraseLength = 16;
constexpr auto kHardwareWatchdogWait = std::chrono::milliseconds(5000);
constexpr auto kWatchdogEndWait = std::chrono::milliseconds(5000);
// Sleep between two looks at a process, and so roughly how far a wait can overrun its deadline.
constexpr auto kProcessPoll = std::chrono::milliseconds(10);

// Windows display orientation codes and xrandr's rotations.
constexpr const char* kRotations[] = { "normal", "left", "inverted", "right" };

// Callers append paths that begin with a slash, so trailing slashes are cut: "/opt/valko//"
// becomes "/opt/valko". The size test keeps a root of "/" from shrinking to nothing. The built-in
// folder applies only while there is no configuration object.
std::string RootFolder()
{
    std::string root = g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string("/opt/valko");
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// The command is a list of separate arguments, so values with spaces need no quoting. hidden holds
// the indexes of arguments that must not show up in records, such as a passphrase.
int RunCommand(const std::vector<std::string>& command, const std::vector<size_t>& hidden = {})
{
    return RunSystemCommand(RootFolder(), command, hidden);
}

// Ties one profile to one interface: "wlan0" gives "stall-wlan0". Existence checks, creation and
// changes all derive the name here, so they meet at the same profile.
std::string ProfileName(const AdapterId& adapter) { return kProfilePrefix + adapter; }

bool ProfileExists(const std::string& name)
{
    for (const ConnectionProfile& profile : GetSystemReader().ListConnectionProfiles()) {
        if (profile.name == name) {
            return true;
        }
    }
    return false;
}

// An adapter the system does not list counts as wired.
bool IsWireless(const AdapterId& adapter)
{
    for (const NetworkAdapter& entry : GetSystemReader().ListAdapters()) {
        if (entry.name == adapter) {
            return entry.wireless;
        }
    }
    return false;
}

int PrefixLength(const std::string& mask)
{
    int length = 0;
    std::istringstream parts(mask);
    for (std::string part; std::getline(parts, part, '.');) {
        length += __builtin_popcount(static_cast<unsigned>(std::atoi(part.c_str())) & 0xFFu);
    }
    return length;
}

// "add" with the profile's identity when the stall has no profile for the interface yet, else "modify".
std::vector<std::string> ProfileCommand(const AdapterId& adapter, bool wireless, const std::string& ssid)
{
    // Both forms end where "property value" pairs may follow, so callers append their settings
    // without knowing whether the profile is new.
    const std::string profile = ProfileName(adapter);
    if (ProfileExists(profile)) {
        return { "nmcli", "connection", "modify", "id", profile };
    }
    std::vector<std::string> command { "nmcli",  "connection", "add",      "type", wireless ? "wifi" : "ethernet",
                                       "ifname", adapter,      "con-name", profile };
    // nmcli needs the network name to create a wireless profile. The modify form above leaves it
    // out, so a caller that wants to change the name has to append it.
    if (wireless) {
        command.insert(command.end(), { "ssid", ssid });
    }
    return command;
}

bool IsFileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Waits for a started command to end; false when the time ran out.
bool WaitForRun(const CSystemCommandRun& run, std::chrono::milliseconds timeout)
{
    // The steady clock is unaffected by changes of the system time, which this code itself can
    // cause by restarting the time service.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Looks at the run before the clock, so a command that has already ended counts as ended even
    // with no time left.
    while (!run.HasEnded()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kProcessPoll);
    }
    return true;
}

// The number is stored as decimal text. doneText serves as a format string and must hold exactly
// one %d.
bool SetEpsNumber(const char* valueName, int32_t number, const char* doneText)
{
    if (!SetRegistryValue(RootFolder(), kEpsKey, valueName, std::to_string(number))) {
        // The registry file is opened and written in one go.
        LOG_ERROR(kCategory, "Error opening HKLM subkey: %s", kEpsKey);
        return false;
    }
    LOG_TRACE(kCategory, doneText, number);
    return true;
}

// Starts the program without waiting for it. A failure is only logged, so failedText needs one %d
// for the start result.
void StartTool(const std::string& path, const char* failedText)
{
    const int started = StartSystemProgram(RootFolder(), path);
    if (started != 0) {
        LOG_WARNING(kCategory, failedText, started);
    }
}

}  // namespace

// ---- Adapters ----------------------------------------------------------------------------------------------

AdapterId GetWifiAdapterGuid()
{
    std::vector<NetworkAdapter> wireless;
    for (const NetworkAdapter& adapter : GetSystemReader().ListAdapters()) {
        if (adapter.wireless) {
            wireless.push_back(adapter);
        }
    }
    if (wireless.empty()) {
        // An empty id stands for "no such adapter"; the functions that change settings return
        // early on it.
        return AdapterId();
    }
    if (wireless.size() > 1) {
        LOG_WARNING(kCategory, "More than one wifi adapter found!  Found: %u", static_cast<unsigned>(wireless.size()));
        // The first adapter listed wins, so the choice follows the order in which the system
        // reader returns them.
        LOG_WARNING(kCategory, "Using adapter: %s", wireless.front().name.c_str());
    }
    return wireless.front().name;
}

AdapterId GetWiredAdapterGuid()
{
    const std::vector<NetworkAdapter> adapters = GetSystemReader().ListAdapters();
    if (adapters.empty()) {
        // Logged only when there is no adapter at all. A machine with nothing but wireless
        // adapters gets the empty id without a message.
        LOG_ERROR(kCategory, "There are no network adapters with IPv4 enabled on the local system");
    }
    for (const NetworkAdapter& adapter : adapters) {
        if (!adapter.wireless) {
            return adapter.name;
        }
    }
    return AdapterId();
}

std::string GuidToString(const AdapterId& adapter) { return adapter; }

// With an empty id or an unreadable address, all fields keep their defaults, so callers see empty
// settings and no error.
AdapterIpConfig GetAdapterIpConfig(const AdapterId& adapter)
{
    AdapterIpConfig config;
    AdapterAddress address;
    if (adapter.empty() || !GetSystemReader().ReadAdapterAddress(adapter, address)) {
        return config;
    }
    config.gateway = address.gateway;
    config.subnetMask = address.subnetMask;
    config.ipAddress = address.ipAddress;
    config.dnsServers = GetAdapterDnsServers(adapter);
    // The helper ends each server with a comma; "a,b," becomes "a,b" here. Without servers the
    // text is empty and the loop does not run.
    while (!config.dnsServers.empty() && config.dnsServers.back() == ',') {
        config.dnsServers.pop_back();
    }
    return config;
}

// Each entry is followed by a comma, the last one too. Callers that need a plain list must trim
// it, as GetAdapterIpConfig does.
std::string GetAdapterDnsServers(const AdapterId& adapter)
{
    AdapterAddress address;
    std::string servers;
    if (!adapter.empty() && GetSystemReader().ReadAdapterAddress(adapter, address)) {
        for (const std::string& server : address.dnsServers) {
            servers += server + ",";
        }
    }
    return servers;
}

std::string GetAdapterMacAddress(const AdapterId& adapter)
{
    for (const NetworkAdapter& entry : GetSystemReader().ListAdapters()) {
        if (entry.name != adapter) {
            continue;
        }
        // The adapter was found but has no hardware address, which is logged; an unknown adapter
        // returns the same empty text silently.
        if (entry.macAddress.empty()) {
            LOG_ERROR(kCategory, "Matching adapter has physical address length 0, cannot get MAC!");
            return std::string();
        }
        return FormatMacAddress(entry.macAddress);
    }
    return std::string();
}

WlanInterfaceState GetWlanInterfaceStateText(const AdapterId& adapter)
{
    // Returned unchanged when the state cannot be read: an empty state with signal "0", distinct
    // from "Unknown state" for a word not listed below.
    WlanInterfaceState result { std::string(), "0" };
    std::string state;
    int signal = 0;
    if (!GetSystemReader().ReadWirelessState(adapter, state, signal)) {
        return result;
    }
    result.signal = std::to_string(static_cast<unsigned>(signal));
    // The network manager's device states in the words of the stall's diagnostics.
    if (state.rfind("connected", 0) == 0) {
        result.state = "Connected";
    } else if (state == "connecting (need authentication)") {
        // Must come before the test for the prefix "connecting", which this text also begins with
        // and which would report it as "Associating".
        result.state = "Authenticating";
    } else if (state.rfind("connecting", 0) == 0) {
        // Comparing rfind at position 0 with 0 tests the start of the text only, so further detail
        // after the word does not matter.
        result.state = "Associating";
    } else if (state == "disconnected") {
        result.state = "Not connected";
    } else if (state == "deactivating") {
        result.state = "Disconnecting";
    } else if (state == "unavailable" || state == "unmanaged") {
        result.state = "Not ready";
    } else {
        result.state = "Unknown state";
    }
    return result;
}

void LogNetworkConnections()
{
    ISystemReader& reader = GetSystemReader();
    const std::vector<ConnectionProfile> profiles = reader.ListConnectionProfiles();
    LOG_INFO(kCategory, "Network Adapters:");
    for (const NetworkAdapter& adapter : reader.ListAdapters()) {
        // The interface name stands in when no profile is bound to the adapter; otherwise the
        // first bound profile gives the name.
        std::string name = adapter.name;
        for (const ConnectionProfile& profile : profiles) {
            if (profile.interfaceName == adapter.name) {
                name = profile.name;
                break;
            }
        }
        // The connection status numbers of the design: 2 connected, 7 media disconnected, 0 disconnected.
        const int status = adapter.operState == "up" ? 2 : adapter.operState == "down" ? 7 : 0;
        LOG_INFO(kCategory, "  Network Guid: %s, Name: %s, Device Name : %s, Status is %d", adapter.name.c_str(),
                 name.c_str(), adapter.name.c_str(), status);
    }
}

// ---- Addresses ---------------------------------------------------------------------------------------------

bool IsPlannedStallNumber(int32_t stall) { return (stall >= 1 && stall <= 57) || stall == 94 || stall == 95; }

std::string GetStallIpAddress(int32_t store, int32_t stall)
{
    // Stalls 1 to 57 get the hosts 131 to 187. A number outside the plan gives an empty text,
    // which callers must not pass on as an address.
    if (!IsPlannedStallNumber(stall)) {
        return {};
    }
    // Stalls 94 and 95 take the two host parts left below the gateway's .190 in the /26.
    const int32_t host = stall == 94 ? 188 : stall == 95 ? 189 : stall + 130;
    // The store number splits into two octets: store 1234 gives 12 and 34, and stall 7 gives host
    // 137. The octets stay in range for stores 0 to 25599.
    return "10." + std::to_string(store / 100) + "." + std::to_string(store % 100) + "." + std::to_string(host);
}

std::string GetStallGatewayAddress(int32_t store)
{
    // Same split of the store number as for the stalls. Host 190 is the last usable one in the
    // block from 128 to 191, which keeps it clear of all planned stalls.
    return "10." + std::to_string(store / 100) + "." + std::to_string(store % 100) + ".190";
}

// Leaves six host bits, 64 addresses per block. SetAdapterStaticAddress derives its prefix length
// from this text, so the two cannot drift apart.
std::string GetStallSubnetMask() { return "255.255.255.192"; }

std::string GetStoreServerAddress(int32_t store)
{
    // Host 1 lies outside the stalls' block of 128 to 191, so a stall reaches the server through
    // its gateway.
    return "10." + std::to_string(store / 100) + "." + std::to_string(store % 100) + ".1";
}

// ---- TCP/IP settings ---------------------------------------------------------------------------------------

void SetAdapterDhcp(const AdapterId& adapter)
{
    // Without a profile of the stall the interface runs on the machine's own settings (DHCP).
    if (adapter.empty() || !ProfileExists(ProfileName(adapter))) {
        return;
    }
    // The empty values clear what SetAdapterStaticAddress stored; a static address left in place
    // would stay on the interface beside the one from DHCP. Changing a profile does not reactivate
    // it, so a running connection keeps its settings until it is next brought up.
    const int status = RunCommand({ "nmcli", "connection", "modify", "id", ProfileName(adapter), "ipv4.method", "auto",
                                    "ipv4.addresses", "", "ipv4.gateway", "", "ipv4.dns", "" });
    if (status != 0) {
        LOG_ERROR(kCategory, "Error setting registry value EnableDHCP");
    }
}

void SetAdapterStaticAddress(const AdapterId& adapter, int32_t store, int32_t stall, const std::string& dnsServers)
{
    if (adapter.empty()) {
        return;
    }
    // Checked before the command is built, because an unplanned number would give an empty address
    // with just a prefix length behind it.
    if (!IsPlannedStallNumber(stall)) {
        LOG_ERROR(kCategory, "Stall number %d has no address in the store's plan; address not set", stall);
        return;
    }
    std::vector<std::string> command =
        ProfileCommand(adapter, IsWireless(adapter), GetStoreWlanName(std::to_string(store)));
    // The address goes out with its prefix length, here /26. A lower route metric wins, so 1 makes
    // this interface the preferred way out.
    command.insert(command.end(),
                   { "ipv4.method", "manual", "ipv4.addresses",
                     GetStallIpAddress(store, stall) + "/" + std::to_string(PrefixLength(GetStallSubnetMask())),
                     "ipv4.gateway", GetStallGatewayAddress(store), "ipv4.route-metric", "1" });
    // Written in the form the network check compares with.
    const ConfigAddressList servers = ReadConfigAddressList(dnsServers);
    // A list that cannot be read costs only the DNS setting; address and gateway are still
    // applied, and the profile keeps the servers it had.
    if (servers.Reads()) {
        command.insert(command.end(), { "ipv4.dns", servers.Text() });
    } else {
        LOG_WARNING(kCategory,
                    "DNS servers \"%s\" are not IPv4 addresses separated by \",\"; the adapter keeps its own",
                    EscapeForLog(dnsServers).c_str());
    }
    // Lets the network manager bring the profile up by itself, for instance after a restart.
    command.insert(command.end(), { "connection.autoconnect", "yes" });
    if (RunCommand(command) != 0) {
        LOG_ERROR(kCategory, "Error setting registry value IPAddress");
    }
}

// ---- Wireless ----------------------------------------------------------------------------------------------

std::string GetStoreWlanName(const std::string& storeNumber)
{
    // Only the length is checked. "1234" gives "QX1M2E3N4U"; any other length gives a fixed name
    // in place of an error.
    if (storeNumber.size() != 4) {
        return "InvalidStoreNumber";
    }
    return std::string("QX") + storeNumber[0] + "M" + storeNumber[1] + "E" + storeNumber[2] + "N" + storeNumber[3] +
           "U";
}

std::string BuildWlanPassphrase(const std::string& storeNumber)
{
    // The base text is the installation's, kept beside the registry file, never in the program.
    std::ifstream file(WlanPassphraseBasePath(), std::ios::binary);
    std::string base;
    std::getline(file, base);
    // A missing file leaves base empty and ends up here too. getline removes the line feed but not
    // a carriage return, so a file with Windows line ends has 17 characters and is refused.
    if (base.size() != kPassphraseLength) {
        LOG_ERROR(kCategory, "The base text of the store's wireless passphrase is missing");
        return std::string();
    }
    std::string passphrase;
    for (size_t index = 0; index < base.size(); ++index) {
        // The first four digits repeat along the base text: with a four-digit store, positions 0,
        // 4, 8 and 12 all use the first digit. An empty number acts like "0".
        const char digitChar = storeNumber.empty() ? '0' : storeNumber[index % std::min<size_t>(storeNumber.size(), 4)];
        const int digit = digitChar >= '0' && digitChar <= '9' ? digitChar - '0' : 0;
        // Each printable character moves along the 95 printable ones by a step of its digit.
        const int printable = (static_cast<unsigned char>(base[index]) - 32 + 95) % 95;
        // Adding 1 to the digit makes even a 0 shift the character, by 13. For example 'A' has
        // index 33, digit 2 adds 39, and 32 + 72 = 104 is 'h'. The remainder of 95 keeps each
        // result between 32 and 126.
        passphrase += static_cast<char>(32 + (printable + 13 * (digit + 1)) % 95);
    }
    return passphrase;
}

// Matches on the network's SSID, not on the profile's name. A profile bound to no interface counts
// for every adapter.
bool WlanProfileExists(const AdapterId& adapter, const std::string& name)
{
    for (const ConnectionProfile& profile : GetSystemReader().ListConnectionProfiles()) {
        if (profile.ssid == name && (profile.interfaceName.empty() || profile.interfaceName == adapter)) {
            return true;
        }
    }
    return false;
}

void SetWlanProfile(const AdapterId& adapter, const std::string& name, const std::string& passphrase)
{
    // BuildWlanPassphrase returns an empty text when it fails, so this keeps a failed passphrase
    // from being written into the profile.
    if (adapter.empty() || passphrase.empty()) {
        LOG_ERROR(kCategory, "Failed to open Wlan handle");
        return;
    }
    std::vector<std::string> command = ProfileCommand(adapter, true, name);
    // The SSID is given again because a modify command does not carry it. "hidden" makes the
    // network manager ask for the network by name, as needed when it does not broadcast one. The
    // key name must stay last, since its value is appended next.
    command.insert(command.end(), { "802-11-wireless.ssid", name, "802-11-wireless.hidden", "yes", "wifi-sec.key-mgmt",
                                    "wpa-psk", "wifi-sec.proto", "rsn", "wifi-sec.pairwise", "ccmp",
                                    "connection.autoconnect", "yes", "wifi-sec.psk" });
    // The passphrase is never logged nor recorded.
    command.push_back(passphrase);
    // The passphrase is the last argument, so its index is size - 1; anything appended after it
    // would shift what gets hidden.
    const int status = RunCommand(command, { command.size() - 1 });
    if (status != 0) {
        LOG_ERROR(kCategory, "Return code from WlanSetProfile: %d", status);
    }
}

void DeleteWlanProfile(const AdapterId& adapter, const std::string& name)
{
    if (adapter.empty()) {
        return;
    }
    bool found = false;
    for (const ConnectionProfile& profile : GetSystemReader().ListConnectionProfiles()) {
        // The same match as in WlanProfileExists, turned round, so what that function finds is
        // what gets deleted here.
        if (profile.ssid != name || (!profile.interfaceName.empty() && profile.interfaceName != adapter)) {
            continue;
        }
        found = true;
        // Deletion goes by the profile's own name, which may differ from the SSID. The loop
        // carries on after a failure, so one bad profile does not keep the others.
        const int status = RunCommand({ "nmcli", "connection", "delete", "id", profile.name });
        if (status != 0) {
            LOG_ERROR(kCategory, "WlanDeleteProfile failed on this interface with error: %u",
                      static_cast<unsigned>(status));
        }
    }
    if (!found) {
        LOG_ERROR(kCategory, "WlanDeleteProfile failed on this interface with error: %u",
                  static_cast<unsigned>(kProfileNotFound));
        LOG_ERROR(kCategory, "Error was the following profile was not found: %s", name.c_str());
    }
}

// ---- Computer name -----------------------------------------------------------------------------------------

std::string GetActiveComputerName() { return GetSystemReader().ReadActiveHostName(); }

std::string GetPendingComputerName() { return GetSystemReader().ReadStaticHostName(); }

void SetStallComputerName(int32_t store, int32_t stall)
{
    // Stall numbers below 10 are padded to two digits: store 1234 and stall 7 give "QX-1234-07".
    const std::string name =
        "QX-" + std::to_string(store) + "-" + (stall >= 0 && stall < 10 ? "0" : "") + std::to_string(stall);
    // Host names are compared without letter case: the system may keep them in lower case.
    if (strcasecmp(name.c_str(), GetActiveComputerName().c_str()) == 0 &&
        strcasecmp(name.c_str(), GetPendingComputerName().c_str()) == 0) {
        // Both names must match: the active one can still be right while a different name is
        // already stored, or the other way round.
        return;
    }
    if (RunCommand({ "hostnamectl", "set-hostname", name }) == 0) {
        LOG_TRACE(kCategory, "Computer name set to %s", name.c_str());
    }
}

// Returns the text up to the first zero byte, at most 511 bytes, with line ends left in. A file
// that cannot be opened gives an empty text.
std::string ReadImageVersion(const std::string& rootFolder)
{
    constexpr size_t kMaxImageVersionBytes = 511;
    std::ifstream file(rootFolder + "/ImageVersion.txt", std::ios::binary);
    std::string text(kMaxImageVersionBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the buffer to the bytes really read; a short file sets the stream's fail state but
    // gcount still holds the right number.
    text.resize(static_cast<size_t>(file.gcount()));
    return text.substr(0, text.find('\0'));
}

// ---- Time --------------------------------------------------------------------------------------------------

std::shared_ptr<CSystemCommandRun> StartTimeResyncProcess()
{
    // Restarting the time service makes it synchronise at once.
    const std::vector<std::string> command { "systemctl", "restart", kTimeService };
    LOG_TRACE(kCategory, "Creating process: %s", "systemctl restart systemd-timesyncd");
    // Does not wait: the caller gets the running command and can follow it, or null when it could
    // not be started.
    std::shared_ptr<CSystemCommandRun> run = StartSystemCommand(RootFolder(), command);
    if (!run) {
        LOG_ERROR(kCategory, "Unable to create process %s.. (%d)", "systemctl restart systemd-timesyncd", errno);
    }
    return run;
}

bool SetNtpServer(const std::string& server)
{
    // The drop-in is written under the root folder and installed in place by the command runner.
    const std::string staged = RootFolder() + "/data/system/timesyncd-valko-stall.conf";
    // Comes before the stream is opened, because an output stream does not create missing folders.
    CreateDirectoryTree(RootFolder() + "/data/system");
    std::ofstream file(staged, std::ios::binary | std::ios::trunc);
    file << "[Time]\nNTP=" << server << "\n";
    // Closing flushes the buffer, so the test after it also catches a write that fails only at
    // that point, such as on a full disk.
    file.close();
    if (!file) {
        LOG_ERROR(kCategory, "Error opening HKLM subkey: %s", staged.c_str());
        return false;
    }
    // -D creates the missing parent folders of the target, and mode 0644 lets the time service
    // read the file. The service reads its configuration when it starts, so the new server takes
    // effect with the next restart, as in StartTimeResyncProcess.
    if (RunCommand({ "install", "-D", "-m", "0644", staged, kTimeServerDropIn }) != 0) {
        LOG_ERROR(kCategory, "Internet TimeServer store could not be set although key was opened.");
        return false;
    }
    LOG_TRACE(kCategory, "Internet Time Server set to %s", server.c_str());
    return true;
}

std::string WindowsZoneToIana(const std::string& windowsName)
{
    // A name without a match is returned unchanged, so the result can be a name that is no IANA
    // zone.
    return FindConfigTimeZone(windowsName).value_or(windowsName);
}

void SetTimeZone(const std::string& windowsName)
{
    LOG_TRACE(kCategory, "Setting timezone to %s", EscapeForLog(windowsName).c_str());
    const std::optional<std::string> zone = FindConfigTimeZone(windowsName);
    // The tool is still given a name of no zone here, as it is: it may know one the stall does not.
    if (!zone) {
        LOG_WARNING(kCategory, "Time zone \"%s\" is none the stall knows; the time-zone tool is given it as it is",
                    EscapeForLog(windowsName).c_str());
    }
    const std::string name = zone.value_or(windowsName);
    const int status = RunCommand({ "timedatectl", "set-timezone", name });
    // A negative status means the tool could not be run, and errno is logged; a positive one is
    // the exit status of a tool that ran and refused.
    if (status < 0) {
        LOG_WARNING(kCategory, "Unable to set timezone... (%d)", errno);
    } else if (status > 0) {
        LOG_WARNING(kCategory, "The time-zone tool refused \"%s\" (exit status %d); the PC keeps its time zone",
                    EscapeForLog(name).c_str(), status);
    }
}

// ---- Display -----------------------------------------------------------------------------------------------

int GetDisplayOrientation()
{
    std::string output;
    std::string rotation;
    if (!GetSystemReader().ReadDisplayRotation(output, rotation)) {
        return 0;
    }
    // The code is the index in kRotations, so "inverted" gives 2. An unreadable display and an
    // unknown rotation both count as 0, the normal position.
    for (int code = 0; code < 4; ++code) {
        if (rotation == kRotations[code]) {
            return code;
        }
    }
    return 0;
}

int SetDisplayOrientation(int orientation)
{
    // The results of the design: -1 the change failed, -2 a mode that does not exist.
    if (orientation < 0 || orientation > 3) {
        return -2;
    }
    std::string output;
    std::string rotation;
    std::vector<std::string> command { "xrandr", "-o", kRotations[orientation] };
    if (GetSystemReader().ReadDisplayRotation(output, rotation)) {
        // A display already turned this way is left alone, which avoids a needless mode change.
        if (rotation == kRotations[orientation]) {
            return 0;
        }
        // Naming the output turns that display only and replaces the command for the whole screen
        // prepared above.
        command = { "xrandr", "--output", output, "--rotate", kRotations[orientation] };
    }
    // A display that names no output is turned as the X screen; the dry run records it and changes nothing.
    // xrandr exchanges width and height itself when a rotation turns landscape into portrait.
    return RunCommand(command) == 0 ? 0 : -1;
}

// ---- Watchdogs and tools -----------------------------------------------------------------------------------

bool FindSoftwareWatchdog(int& pid)
{
    // pid is written only when the result is true. Of several matching processes the first one
    // listed is taken.
    std::vector<int> pids;
    if (!GetSystemReader().ListProcesses(kSoftwareWatchdogName, pids)) {
        LOG_WARNING(kCategory, "Couldn't enumerate currently running processes");
        return false;
    }
    if (pids.empty()) {
        return false;
    }
    pid = pids.front();
    return true;
}

bool StopSoftwareWatchdog()
{
    int pid = 0;
    if (!FindSoftwareWatchdog(pid)) {
        // Nothing to stop counts as success, so callers need not check first.
        return true;
    }
    LOG_TRACE(kCategory, "Software watchdog is running, terminating process");
    // KILL cannot be caught, so the watchdog gets no chance to ignore it or to clean up.
    const int status = RunCommand({ "kill", "-s", "KILL", std::to_string(pid) });
    if (status != 0) {
        LOG_ERROR(kCategory, "Couldn't terminate software watchdog. Error code 0x%x", static_cast<unsigned>(status));
        return false;
    }
    LOG_TRACE(kCategory, "Waiting for TerminateProcess to complete");
    ISystemReader& reader = GetSystemReader();
    const auto deadline = std::chrono::steady_clock::now() + kWatchdogEndWait;
    // kill returns once the signal is sent, not when the process is gone. Success is reported only
    // after the process has disappeared, within at most about five seconds.
    while (reader.IsProcessRunning(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            LOG_ERROR(kCategory, "Error confirming software watchdog is terminated. Error code 0x%x",
                      static_cast<unsigned>(ETIMEDOUT));
            return false;
        }
        std::this_thread::sleep_for(kProcessPoll);
    }
    return true;
}

bool DisableHardwareWatchdog()
{
    LOG_TRACE(kCategory, "Disabling hardware watchdog");
    const std::string path = HardwareWatchdogSwitchPath();
    // Tested separately so that a missing program is logged differently from one that fails to
    // start.
    if (!IsFileReadable(path)) {
        LOG_ERROR(kCategory, "Unable to locate disable hardware watchdog executable");
        return false;
    }
    const std::shared_ptr<CSystemCommandRun> run = StartSystemCommand(RootFolder(), { path });
    if (!run) {
        LOG_ERROR(kCategory, "Failed to disable the hardware watchdog");
        return false;
    }
    if (!WaitForRun(*run, kHardwareWatchdogWait)) {
        // The wait result of the design for a time-out.
        LOG_WARNING(kCategory, "Wait for process to kill hardware watchdog returned non-zero. Value returned: 0x%x",
                    0x102u);
        return false;
    }
    // Only a negative status counts as failure; whatever exit code the program itself returns,
    // zero or positive, is accepted.
    if (run->Status() < 0) {
        LOG_ERROR(kCategory, "Failed to disable the hardware watchdog");
        return false;
    }
    LOG_TRACE(kCategory, "Hardware watchdog disabled");
    return true;
}

// True means the watchdog was already running. A start made here returns false even when it works,
// so a caller learns of the running watchdog from a later call.
bool StartSoftwareWatchdog()
{
    int pid = 0;
    if (FindSoftwareWatchdog(pid)) {
        return true;
    }
    LOG_TRACE(kCategory, "Starting software watchdog");
    const std::string path = SoftwareWatchdogPath();
    if (!IsFileReadable(path)) {
        LOG_ERROR(kCategory, "Unable to locate software watchdog executable");
    } else if (StartSystemProgram(RootFolder(), path) == 0) {
        LOG_TRACE(kCategory, "Started software watchdog");
    } else {
        LOG_ERROR(kCategory, "Failed to start the software watchdog");
    }
    return false;
}

void StartCalibrationTool() { StartTool(CalibrationToolPath(), "Unable to start calibration utility... (%d)"); }

void StartCameraTest() { StartTool(CameraTestPath(), "Unable to start camera utility... (%d)"); }

void RestartService(const std::string& name)
{
    // The Windows time service is the system's time service here.
    const std::string unit = strcasecmp(name.c_str(), "w32time") == 0 ? std::string(kTimeService) : name;
    // The unit may differ from the requested name, while the messages below keep the name the
    // caller used.
    const int status = RunCommand({ "systemctl", "restart", unit });
    if (status == 0) {
        LOG_INFO(kCategory, "%s Service restarted", name.c_str());
    } else {
        LOG_ERROR(kCategory, "%s", FormatSystemError("Starting " + name + " Service Status", status).c_str());
    }
}

// ---- Registry values of other software ---------------------------------------------------------------------

bool SetEpsCompanyNumber(int32_t number) { return SetEpsNumber("CompanyNumber", number, "EPS company set to %d"); }

bool SetEpsStoreNumber(int32_t number) { return SetEpsNumber("StoreNumber", number, "EPS store set to %d"); }

void SetPdReceiverAddress(const std::string& ipAddress)
{
    const std::string root = RootFolder();
    struct Value {
        const char* name;
        std::string data;
    };
    // Both address values get the text unchecked; only SFS_NODE depends on its having four parts.
    std::vector<Value> values { { "LocalIPAddress1", ipAddress }, { "LocalIPAddress2", ipAddress } };
    std::vector<std::string> parts;
    std::istringstream split(ipAddress);
    for (std::string part; std::getline(split, part, '.');) {
        parts.push_back(part);
    }
    if (parts.size() == 4) {
        // A one-digit third part is padded to keep the node number's width: the parts 10, 12, 5
        // and 137 give "0" + "12" + "05" + "137", so "01205137".
        const std::string third = parts[2].size() == 1 ? "0" + parts[2] : parts[2];
        values.push_back({ "SFS_NODE", "0" + parts[1] + third + parts[3] });
    } else {
        LOG_ERROR(kCategory, "%s", FormatSystemError("Set PDReceiver SFS_NODE", EINVAL).c_str());
    }
    for (const Value& value : values) {
        // Each value is written on its own, so a failure is logged and the rest are still tried.
        // EIO fills in when the failed write left errno at 0.
        if (!SetRegistryValue(root, kPdReceiverKey, value.name, value.data)) {
            LOG_ERROR(kCategory, "%s",
                      FormatSystemError(std::string("Set PDReceiver ") + value.name, errno ? errno : EIO).c_str());
        }
    }
}

std::string FormatSystemError(const std::string& what, int code)
{
    char text[512];
    // snprintf cuts the message at 511 characters and still ends it with a zero, so a long text is
    // shortened and cannot overrun the buffer.
    std::snprintf(text, sizeof(text), "%s failed with error %d: %s", what.c_str(), code, std::strerror(code));
    return text;
}

// ---- Paths -------------------------------------------------------------------------------------------------

std::string SoftwareWatchdogPath() { return RootFolder() + "/OWDM/OstrelWDMgr"; }

// The folder is looked up on each call, so the path follows a change of the configured root.
std::string HardwareWatchdogSwitchPath() { return RootFolder() + "/DisableWDT/DisableWDT"; }

std::string CalibrationToolPath() { return RootFolder() + "/UPDD/TBCALIB"; }

// The spaces belong to the file name; the path is handed on as one piece, without quotes.
std::string CameraTestPath() { return RootFolder() + "/WebCam Test Utility/WebCamDiagnosticsTest"; }

// The file must hold the 16-character base text on its first line; later lines are not read.
std::string WlanPassphraseBasePath() { return RootFolder() + "/data/system/wlan-passphrase-base.txt"; }
