#pragma once

#include "platform/hid/HidDevice.h"

#include <cstdint>
#include <string>
#include <vector>

// Fake HID devices for tests, in a folder named by VALKO_FAKE_HID_FOLDER (HidDevice.h). A device NAME is present
// while "NAME.device" exists; it holds the vendor and product ids as two hexadecimal numbers. Its input reports
// are the lines of "NAME.reports", bytes in hexadecimal separated by blanks, report id first; each line is read
// once per process, in order, whether the device is reopened in between or not. Removing "NAME.device"
// unplugs the device: an open device's next read fails.

// Writes "NAME.device" (plugs the device in).
bool PlugInFakeHidDevice(const std::string& folder, const std::string& name, uint16_t vendorId, uint16_t productId);
// Removes "NAME.device".
bool UnplugFakeHidDevice(const std::string& folder, const std::string& name);
// Appends one input report to "NAME.reports".
bool QueueFakeHidReport(const std::string& folder, const std::string& name, const std::vector<uint8_t>& report);

// The implementation behind HidDevice.h when the hook is on.
std::vector<HidDeviceInfo> EnumerateFakeHidDevices(const std::string& folder);
std::unique_ptr<CHidDevice> OpenFakeHidDevice(const HidDeviceInfo& info);
