#pragma once

#include "platform/hid/HidDevice.h"

#include <cstdint>
#include <memory>
#include <string>

#define PRESSMON_EXPORT __attribute__((visibility("default")))

// The button's HID device: found and opened anew on each search, read one input report at a time.
class PRESSMON_EXPORT CIdtUsbHid {
public:
    static constexpr int kReportBufferSize = 1000;

    CIdtUsbHid() = default;
    CIdtUsbHid(const CIdtUsbHid&) = delete;
    CIdtUsbHid& operator=(const CIdtUsbHid&) = delete;

    // Closes the open device, then opens the first present device with these ids. Others are opened,
    // compared and closed on the way.
    bool FindDevice(int vendorId, int productId);
    // One input report, report id first: its byte count, 0 when none came within the time. A failed read
    // closes the device.
    int ReadInputReport(uint8_t* out, size_t size, int timeoutMs);
    bool IsOpen() const { return m_device != nullptr; }
    void Close() { m_device.reset(); }

private:
    std::unique_ptr<CHidDevice> m_device;
};

// The report's bytes from the second (the first is the report id) through the last that is not zero, each as
// two uppercase hexadecimal digits.
std::string ReportText(const uint8_t* report, size_t count);
