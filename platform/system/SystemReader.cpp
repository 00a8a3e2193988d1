#include "platform/system/SystemReader.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kNetFolder = "/sys/class/net";

std::string ReadFirstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool IsVirtualInterface(const std::filesystem::path& entry)
{
    std::error_code error;
    const std::string target = std::filesystem::canonical(entry, error).string();
    return error || target.find("/devices/virtual/") != std::string::npos;
}

bool IsWirelessInterface(const std::filesystem::path& entry)
{
    std::error_code error;
    return std::filesystem::exists(entry / "wireless", error) || std::filesystem::exists(entry / "phy80211", error);
}

// "aa:bb:..." as "AA-BB-...".
std::string FormatMacAddress(const std::string& address)
{
    std::string text;
    for (char c : address) {
        text += c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

int64_t ReadSystemStartTime()
{
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("btime ", 0) == 0) {
            return std::strtoll(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

int64_t ReadProcessStartTime()
{
    // Field 22 of /proc/self/stat, in clock ticks since the machine started; the name field before it may
    // hold blanks, so counting starts after its closing parenthesis.
    const std::string stat = ReadFirstLine("/proc/self/stat");
    const size_t nameEnd = stat.rfind(')');
    const int64_t systemStart = ReadSystemStartTime();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (nameEnd == std::string::npos || systemStart == 0 || ticksPerSecond <= 0) {
        return 0;
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return systemStart + std::strtoll(field.c_str(), nullptr, 10) / ticksPerSecond;
        }
    }
    return 0;
}

std::string ReadAdapterMacAddress(bool wireless)
{
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(kNetFolder, error)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries) {
        if (entry.filename() == "lo" || IsVirtualInterface(entry) || IsWirelessInterface(entry) != wireless) {
            continue;
        }
        const std::string address = ReadFirstLine(entry / "address");
        if (!address.empty()) {
            return FormatMacAddress(address);
        }
    }
    return std::string();
}
