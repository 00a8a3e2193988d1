/*
 * Compares the network adapter in use with the address, DNS servers and, for wireless, the WLAN
 * profile the stall should have, and applies the right settings where that is permitted. Applied
 * settings lead to a proposed reboot, and a count kept in a file carries over from one start to
 * the next so that reboots cannot go on without limit. CheckNetworkSettings reads that count
 * first, raises and writes it before proposing a reboot, and removes the file once a check changes
 * nothing.
 */
#include "stall/device/StallDevice.h"

#include "stall/utility/EnvironmentUtil.h"
#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigAddressList.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kCategory = "STALL DEVICE";
constexpr int32_t kNetworkSettingsReason = 24;

void LogCurrentSettings(const char* heading, const AdapterIpConfig& config)
{
    LOG_INFO(kCategory, "%s", heading);
    LOG_INFO(kCategory, "    IP:      %s", config.ipAddress.c_str());
    LOG_INFO(kCategory, "    SUBNET:  %s", config.subnetMask.c_str());
    LOG_INFO(kCategory, "    GATEWAY: %s", config.gateway.c_str());
    LOG_INFO(kCategory, "    DNS: %s", config.dnsServers.c_str());
}

// The adapter's DNS servers are right when they are the configured list, server by server, however the list was
// spaced; a list that is not one of addresses is not judged (the adapter keeps its servers).
bool DnsServersRight(const AdapterIpConfig& current, const ConfigAddressList& expected)
{
    // The texts are compared whole, so order matters: an adapter with B,A does not match an
    // expected A,B.
    return !expected.Reads() || current.dnsServers == expected.Text();
}

}  // namespace

// Only the exact type "Wireless" takes the wireless branch; any other value means wired. Each
// branch resets the unused adapter, then checks the used one, and reports through the changed flag
// whether the restart logic at the end applies.
void CStallDevice::CheckNetworkSettings()
{
    const std::string expectedIp = GetStallIpAddress(m_storeNumber, m_stallNumber);
    const std::string storeText = std::to_string(m_storeNumber);
    const std::string wlanName = GetStoreWlanName(storeText);
    const AdapterId wired = GetWiredAdapterGuid();
    const AdapterId wireless = GetWifiAdapterGuid();
    LOG_TRACE(kCategory, "Wired guid: %s; Wireless guid: %s", GuidToString(wired).c_str(),
              GuidToString(wireless).c_str());
    // Read before anything else because both the limit test and the removal of the file depend on
    // it.
    m_networkRestartCount = ReadNetworkRestartCount();
    const ConfigAddressList dnsServers = ReadConfigAddressList(m_dnsServers);
    // An unreadable list only takes DNS out of the comparison; the address and the profile are
    // still checked. notAnAddress is dereferenced only here, where Reads is false.
    if (!dnsServers.Reads()) {
        LOG_ERROR(kCategory,
                  "App.DnsServers \"%s\" holds \"%s\", which is no IPv4 address; the DNS servers are left as they are",
                  EscapeForLog(m_dnsServers).c_str(), EscapeForLog(*dnsServers.notAnAddress).c_str());
    }

    bool changed = false;
    if (m_networkType == "Wireless") {
        if (m_mayChangeComputerSettings) {
            LOG_INFO(kCategory, "Resetting wired adapter for DHCP");
            // Returning the unused adapter to DHCP keeps the stall's fixed address from staying on
            // both adapters. It does not count as a change, so it never causes a reboot by itself.
            SetAdapterDhcp(wired);
        }
        // With no adapter nothing can be changed, so the check ends like one that found all in
        // order: the count file is removed and no reboot is proposed.
        if (wireless.empty()) {
            LOG_ERROR(kCategory, "Wireless adapter not found!  Ensure that the Wireless adapter is Enabled.");
            LogNetworkConnections();
        } else {
            const AdapterIpConfig current = GetAdapterIpConfig(wireless);
            LogCurrentSettings("Current Wireless Settings:", current);
            // All three results are worked out before deciding, so the log names each mismatch and
            // not just the first.
            const bool ipRight = current.ipAddress == expectedIp;
            const bool profileRight = WlanProfileExists(wireless, wlanName);
            const bool dnsRight = DnsServersRight(current, dnsServers);
            if (ipRight && profileRight && dnsRight) {
                LOG_INFO(kCategory, "Wireless settings correct");
            } else {
                if (!ipRight) {
                    LOG_INFO(kCategory, "Stall IP Mismatch Expected \"%s\"", expectedIp.c_str());
                }
                if (!profileRight) {
                    LOG_INFO(kCategory, "WLAN Profile for %s does not exist", wlanName.c_str());
                }
                if (!dnsRight) {
                    LOG_INFO(kCategory, "DNS Mismatch Expected \"%s\"", m_dnsServers.c_str());
                }
                if (m_mayChangeComputerSettings) {
                    LOG_INFO(kCategory, "Changing wireless adapter settings.");
                    // One mismatch is enough to apply everything: if only the profile is missing,
                    // the address and DNS servers are set again too, and the reboot logic runs.
                    SetAdapterStaticAddress(wireless, m_storeNumber, m_stallNumber, m_dnsServers);
                    changed = true;
                    LOG_INFO(kCategory, "Setting wireless profile");
                    SetWlanProfile(wireless, wlanName, BuildWlanPassphrase(storeText));
                    LOG_INFO(kCategory, "Wireless Setup complete");
                } else {
                    LOG_INFO(kCategory, "Unable to change computer settings.");
                }
            }
        }
    } else {
        if (m_mayChangeComputerSettings) {
            LOG_INFO(kCategory, "Resetting wireless adapter for DHCP");
            SetAdapterDhcp(wireless);
            // The store's profile is removed so that the wireless adapter has none left for that
            // network while the stall is wired.
            if (WlanProfileExists(wireless, wlanName)) {
                LOG_INFO(kCategory, "Removing wireless profile");
                DeleteWlanProfile(wireless, wlanName);
            }
        }
        if (wired.empty()) {
            LOG_ERROR(kCategory, "Wired adapter not found!  Ensure that the Wired adapter is Enabled.");
            LogNetworkConnections();
        } else {
            const AdapterIpConfig current = GetAdapterIpConfig(wired);
            LogCurrentSettings("Current Wired Settings:", current);
            const bool ipRight = current.ipAddress == expectedIp;
            const bool dnsRight = DnsServersRight(current, dnsServers);
            // The wired check has no profile to compare, so address and DNS servers decide alone.
            if (ipRight && dnsRight) {
                LOG_INFO(kCategory, "Wired settings correct");
            } else {
                if (!ipRight) {
                    LOG_INFO(kCategory, "Stall IP Mismatch Expected \"%s\"", expectedIp.c_str());
                }
                if (!dnsRight) {
                    LOG_INFO(kCategory, "DNS Mismatch Expected \"%s\"", m_dnsServers.c_str());
                }
                if (m_mayChangeComputerSettings) {
                    LOG_INFO(kCategory, "Changing wired adapter settings.");
                    SetAdapterStaticAddress(wired, m_storeNumber, m_stallNumber, m_dnsServers);
                    changed = true;
                    LOG_INFO(kCategory, "Wired Setup complete");
                } else {
                    LOG_INFO(kCategory, "Unable to change computer settings.");
                }
            }
        }
    }

    // A check without changes ends the series of restarts, so a later change starts counting from
    // 0 again. This also covers a mismatch that may not be corrected.
    if (!changed) {
        RemoveNetworkRestartCountFile();
        return;
    }
    // With a limit of 3, counts 0, 1 and 2 lead to restarts 1, 2 and 3, and a count of 3 lets the
    // stall run on with the settings already applied. The file is kept, so the next start does not
    // reboot for this either.
    if (m_networkRestartCount >= m_networkRestartTries) {
        LOG_WARNING(kCategory, "Network changes applied and Max number of Network Restarts detected.");
        return;
    }
    // Raised and written before the shutdown is proposed, since the next start knows of this
    // restart only through the file.
    ++m_networkRestartCount;
    // A count that is not kept on disk would not bound the restarts: the stall runs on instead.
    if (!WriteNetworkRestartCount()) {
        LOG_WARNING(kCategory, "Network changes applied but the restart count could not be kept; not restarting.");
        return;
    }
    LOG_INFO(kCategory, "Restarting the Stall to update the network settings.  Network restart %d of %d",
             m_networkRestartCount, m_networkRestartTries);
    ProposeShutdown(ShutdownAction::OsReboot, kNetworkSettingsReason);
}

// Reading, writing and removing all take the path from here, so they cannot drift apart.
std::string CStallDevice::NetworkRestartCountPath() const
{
    return m_rootFolder + "/data/stall/network_settings_restart_count.txt";
}

// A missing file counts as 0 restarts, a positive number as itself and any other content as 0. A
// file that is there but cannot be read returns the limit, which makes the caller stop restarting.
int32_t CStallDevice::ReadNetworkRestartCount()
{
    const std::string path = NetworkRestartCountPath();
    // With an error_code the filesystem calls report failure by their result instead of throwing.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        LOG_DEBUG(kCategory, "Failed to open network restart file for reading");
        return 0;
    }
    std::string text;
    // A directory of this name exists too but holds no count, so it is treated as unreadable.
    bool readable = std::filesystem::is_regular_file(path, error);
    if (readable) {
        std::ifstream file(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // An empty file passes this test; it is turned into 0 as an invalid count further down.
        readable = file.is_open() && !file.bad();
    }
    if (!readable) {
        // A count that cannot be read might never be written either: no further restarts.
        LOG_ERROR(kCategory, "Network restart file '%s' cannot be read; counting the restarts as used up",
                  path.c_str());
        return m_networkRestartTries;
    }
    // atoi reads leading digits and gives 0 when there are none: "2" followed by a line break is
    // 2, "abc" is 0. A count is written only after being raised, so a stored 0 or negative number
    // is not a valid one.
    const int32_t count = std::atoi(text.c_str());
    if (count > 0) {
        LOG_DEBUG(kCategory, "Network restart count of '%d' was successfully read from file '%s'", count, path.c_str());
        return count;
    }
    LOG_ERROR(kCategory, "Invalid restart count of '%d' was read from network file '%s'", count, path.c_str());
    return 0;
}

// Returns true only when the whole number has reached the file and the file closed without error;
// the caller reboots on nothing less.
bool CStallDevice::WriteNetworkRestartCount()
{
    const std::string path = NetworkRestartCountPath();
    const std::string text = std::to_string(m_networkRestartCount);
    EnsureFileExists(path);
    // Opening for writing empties the file first, so no digit of a longer old count stays behind.
    // Whether this open succeeds decides the result, not the call before it.
    FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file) {
        LOG_ERROR(kCategory, "Failed to open network settings restart count file for writing");
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even after a short write. Buffered bytes may go out only now, so a full
    // disk can show up here first.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        LOG_ERROR(kCategory, "Failed to write network settings restart count '%s' to file", text.c_str());
        return false;
    }
    LOG_DEBUG(kCategory, "Successfully wrote network settings restart count '%s' to file", text.c_str());
    return true;
}

void CStallDevice::RemoveNetworkRestartCountFile()
{
    const std::string path = NetworkRestartCountPath();
    // Runs after each check without changes, often with no file there, so the log line is kept for
    // a count above 0. A file with an invalid count reads as 0 and is removed without that line.
    if (m_networkRestartCount > 0) {
        LOG_INFO(kCategory, "Removing the network settings restart count file '%s'", path.c_str());
    }
    RemoveFile(path);
}
