/*
 * Searches the HID devices by opening each in turn, keeps the match, and reads and formats its
 * reports. FindDevice must succeed before a read can return data, and a failed read makes later
 * reads return 0 until another search.
 */
#include "Pressmon/IdtUsbHid.h"

#include <cstdio>

bool CIdtUsbHid::FindDevice(int vendorId, int productId)
{
    m_device.reset();
    for (const HidDeviceInfo& info : EnumerateHidDevices()) {
        std::unique_ptr<CHidDevice> device = OpenHidDevice(info);
        if (!device) {
            continue;
        }
        if (device->Info().vendorId == vendorId && device->Info().productId == productId) {
            m_device = std::move(device);
            return true;
        }
    }
    return false;
}

int CIdtUsbHid::ReadInputReport(uint8_t* out, size_t size, int timeoutMs)
{
    if (!m_device) {
        return 0;
    }
    const int read = m_device->ReadInputReport(out, size, timeoutMs);
    if (read < 0) {
        m_device.reset();
        return 0;
    }
    return read;
}

std::string ReportText(const uint8_t* report, size_t count)
{
    size_t last = count;
    // Stopping at 1 keeps the report id out: bytes 01 00 31 00 leave last at 3 and give "0031".
    while (last > 1 && report[last - 1] == 0) {
        --last;
    }
    std::string text;
    for (size_t i = 1; i < last; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", report[i]);
        text += digits;
    }
    return text;
}
