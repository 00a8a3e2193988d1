#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// HID devices as the Windows HID interfaces present them: a list of present device interfaces, each opened by
// its path, with its vendor and product ids, and input reads that give the report id first (0 when the
// device numbers no reports), whether or not the kernel passes it on.
//
// Test hook: when the environment variable VALKO_FAKE_HID_FOLDER names a folder, every call below works on the
// fake devices described in that folder (HidFake.h) instead of the machine's. It is read on every call, so a
// program started by a test and a library it loads see the same fake devices.

struct HidDeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

class CHidDevice {
public:
    virtual ~CHidDevice() = default;

    // Reads one input report into buffer: its byte count, 0 when none came within timeoutMs, -1 when the
    // device failed (unplugged); the device is of no further use then. A report longer than size is cut.
    virtual int ReadInputReport(uint8_t* buffer, size_t size, int timeoutMs) = 0;

    const HidDeviceInfo& Info() const { return m_info; }

protected:
    explicit CHidDevice(HidDeviceInfo info)
        : m_info(std::move(info))
    {}

private:
    HidDeviceInfo m_info;
};

// The HID device interfaces present now.
std::vector<HidDeviceInfo> EnumerateHidDevices();
// Opens a device of the list for reading and writing; null when it cannot be opened.
std::unique_ptr<CHidDevice> OpenHidDevice(const HidDeviceInfo& info);

// The fake folder named by the test hook, empty when the real devices are used.
std::string FakeHidFolder();
