/*
 * Sends listing and opening of HID devices to the fake folder or to hidraw, asking the environment
 * on each call; an unset and an empty variable both choose hidraw.
 */
#include "platform/hid/HidDevice.h"

#include "platform/hid/HidFake.h"
#include "platform/hid/HidDeviceHidraw.h"

#include <cstdlib>

std::string FakeHidFolder()
{
    const char* folder = std::getenv("VALKO_FAKE_HID_FOLDER");
    return folder ? folder : "";
}

std::vector<HidDeviceInfo> EnumerateHidDevices()
{
    const std::string fake = FakeHidFolder();
    return fake.empty() ? EnumerateHidrawDevices() : EnumerateFakeHidDevices(fake);
}

std::unique_ptr<CHidDevice> OpenHidDevice(const HidDeviceInfo& info)
{
    return FakeHidFolder().empty() ? OpenHidrawDevice(info) : OpenFakeHidDevice(info);
}
