/*
 * Lists and opens HID devices through hidapi and gives their input reports one layout, with the
 * report id first. Opening reads the device's report descriptor from sysfs to learn whether its
 * reports are numbered, and the device object keeps that answer for its reads. Listing and opening
 * both start hidapi first and give an empty list or null if that fails.
 */
#include "platform/hid/HidDeviceHidraw.h"

#include <hidapi/hidapi.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr uint8_t kReportIdTag = 0x84;  // global item "Report ID", size bits masked out

bool StartHidapi()
{
    static std::once_flag once;
    static bool started = false;
    // Runs once however many threads arrive together; a failure is remembered and not tried again.
    std::call_once(once, [] { started = hid_init() == 0; });
    return started;
}

// "/dev/hidrawN" -> its report descriptor from sysfs; empty when unreadable.
std::vector<uint8_t> ReadReportDescriptor(const std::string& devicePath)
{
    const size_t slash = devicePath.rfind('/');
    const std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class CHidrawDevice : public CHidDevice {
public:
    CHidrawDevice(HidDeviceInfo info, hid_device* device, bool numberedReports)
        : CHidDevice(std::move(info))
        , m_device(device)
        , m_numberedReports(numberedReports)
    {}
    ~CHidrawDevice() override { hid_close(m_device); }

    int ReadInputReport(uint8_t* buffer, size_t size, int timeoutMs) override
    {
        if (size == 0) {
            return 0;
        }
        // Without report ids the kernel gives the data alone; the Windows read puts a 0 id before it.
        const size_t offset = m_numberedReports ? 0 : 1;
        // Unnumbered data lands one byte in, leaving room for the id: 8 data bytes are stored from
        // buffer[1] and reported as 9.
        const int read = hid_read_timeout(m_device, buffer + offset, size - offset, timeoutMs);
        if (read <= 0) {
            return read < 0 ? -1 : 0;
        }
        if (offset) {
            buffer[0] = 0;
        }
        return read + static_cast<int>(offset);
    }

private:
    hid_device* m_device;
    bool m_numberedReports;
};

}  // namespace

// Steps from item to item by their lengths, so a data byte that happens to look like a Report ID
// prefix is not taken for one.
bool ReportDescriptorHasReportIds(const std::vector<uint8_t>& descriptor)
{
    size_t at = 0;
    while (at < descriptor.size()) {
        const uint8_t prefix = descriptor[at];
        if (prefix == kLongItemPrefix) {
            if (at + 1 >= descriptor.size()) {
                return false;
            }
            // A long item has three leading bytes (prefix, data length, tag) before its data.
            at += 3 + descriptor[at + 1];
            continue;
        }
        if ((prefix & 0xFC) == kReportIdTag) {
            return true;
        }
        // The low two bits give the data length, with 3 meaning four bytes: prefix 0x26 has 2, so
        // the walk advances by 3.
        const size_t dataSize = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        at += 1 + dataSize;
    }
    return false;
}

std::vector<HidDeviceInfo> EnumerateHidrawDevices()
{
    std::vector<HidDeviceInfo> devices;
    if (!StartHidapi()) {
        return devices;
    }
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* item = list; item; item = item->next) {
        devices.push_back(HidDeviceInfo { item->path ? item->path : "", item->vendor_id, item->product_id });
    }
    hid_free_enumeration(list);
    return devices;
}

std::unique_ptr<CHidDevice> OpenHidrawDevice(const HidDeviceInfo& info)
{
    if (!StartHidapi()) {
        return nullptr;
    }
    hid_device* device = hid_open_path(info.path.c_str());
    if (!device) {
        return nullptr;
    }
    const bool numbered = ReportDescriptorHasReportIds(ReadReportDescriptor(info.path));
    return std::make_unique<CHidrawDevice>(info, device, numbered);
}
