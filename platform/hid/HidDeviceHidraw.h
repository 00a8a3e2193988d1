#pragma once

#include "platform/hid/HidDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

// The machine's HID devices through hidapi on hidraw.
std::vector<HidDeviceInfo> EnumerateHidrawDevices();
std::unique_ptr<CHidDevice> OpenHidrawDevice(const HidDeviceInfo& info);

// True when a report descriptor declares report ids: the kernel then passes the id as the first byte of each
// report, and otherwise leaves it out where the Windows read gives 0.
bool ReportDescriptorHasReportIds(const std::vector<uint8_t>& descriptor);
