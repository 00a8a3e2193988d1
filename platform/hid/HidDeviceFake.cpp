#include "platform/hid/HidFake.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kDeviceSuffix = ".device";
constexpr const char* kReportsSuffix = ".reports";
constexpr auto kPollInterval = std::chrono::milliseconds(5);

std::string DevicePath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / (name + kDeviceSuffix)).string();
}

std::string ReportsPathOf(const std::string& devicePath)
{
    return devicePath.substr(0, devicePath.size() - std::string(kDeviceSuffix).size()) + kReportsSuffix;
}

// Lines already read per reports file: reports survive a reopen, as they are meant to be read once.
struct ReadPositions {
    std::mutex mutex;
    std::map<std::string, size_t> linesRead;
};

// Made before, and so destroyed after, the ordinary statics of the program or library this file is part of:
// a polling thread that one of them stops at exit or unload never reads it destroyed, and an unloaded library
// takes it along instead of leaving it behind.
__attribute__((init_priority(101))) ReadPositions g_positions;

ReadPositions& Positions() { return g_positions; }

// The next unread whole line of the file, or nothing yet.
bool TakeNextLine(const std::string& path, std::string* line)
{
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();

    ReadPositions& positions = Positions();
    std::lock_guard<std::mutex> lock(positions.mutex);
    size_t& taken = positions.linesRead[path];
    size_t start = 0;
    for (size_t skipped = 0; skipped < taken; ++skipped) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
        return false;  // no whole line yet
    }
    *line = text.substr(start, end - start);
    ++taken;
    return true;
}

class CFakeHidDevice : public CHidDevice {
public:
    explicit CFakeHidDevice(const HidDeviceInfo& info)
        : CHidDevice(info)
    {}

    int ReadInputReport(uint8_t* buffer, size_t size, int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        while (true) {
            if (!std::filesystem::exists(Info().path)) {
                return -1;  // unplugged
            }
            std::string line;
            if (TakeNextLine(ReportsPathOf(Info().path), &line)) {
                std::istringstream bytes(line);
                size_t count = 0;
                unsigned value = 0;
                while (count < size && bytes >> std::hex >> value) {
                    buffer[count++] = static_cast<uint8_t>(value);
                }
                return static_cast<int>(count);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return 0;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }
};

}  // namespace

std::vector<HidDeviceInfo> EnumerateFakeHidDevices(const std::string& folder)
{
    std::vector<HidDeviceInfo> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != kDeviceSuffix) {
            continue;
        }
        std::ifstream file(entry.path());
        unsigned vendorId = 0;
        unsigned productId = 0;
        if (file >> std::hex >> vendorId >> productId) {
            devices.push_back(HidDeviceInfo { entry.path().string(), static_cast<uint16_t>(vendorId),
                                              static_cast<uint16_t>(productId) });
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const HidDeviceInfo& a, const HidDeviceInfo& b) { return a.path < b.path; });
    return devices;
}

std::unique_ptr<CHidDevice> OpenFakeHidDevice(const HidDeviceInfo& info)
{
    if (!std::filesystem::exists(info.path)) {
        return nullptr;
    }
    return std::make_unique<CFakeHidDevice>(info);
}

bool PlugInFakeHidDevice(const std::string& folder, const std::string& name, uint16_t vendorId, uint16_t productId)
{
    // Written aside and renamed, so that a reader never sees half a file.
    const std::string path = DevicePath(folder, name);
    {
        std::ofstream file(path + ".tmp", std::ios::trunc);
        char ids[32];
        std::snprintf(ids, sizeof ids, "%04x %04x\n", vendorId, productId);
        file << ids;
        if (!file.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(path + ".tmp", path, error);
    return !error;
}

bool UnplugFakeHidDevice(const std::string& folder, const std::string& name)
{
    std::error_code error;
    return std::filesystem::remove(DevicePath(folder, name), error);
}

bool QueueFakeHidReport(const std::string& folder, const std::string& name, const std::vector<uint8_t>& report)
{
    std::string line;
    for (uint8_t byte : report) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", byte);
        line += text;
    }
    line += "\n";
    // One write of the whole line: a reader takes only whole lines.
    std::ofstream file((std::filesystem::path(folder) / (name + kReportsSuffix)), std::ios::app | std::ios::binary);
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    return static_cast<bool>(file.flush());
}
