#include "platform/serial/SerialPortList.h"

#include "platform/registry/Registry.h"
#include "platform/system/DryRun.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// A /dev/ttyS* node exists for every UART slot the kernel reserves; only a slot with a UART behind it
// reports a known port type.
bool IsRealUart(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    serial_struct info {};
    const bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    close(fd);
    return real;
}

// Test hook: VALKO_SERIAL_DEVICE_FOLDER names a folder to look for the device nodes in instead of /dev.
std::string DeviceFolder()
{
    const char* folder = std::getenv("VALKO_SERIAL_DEVICE_FOLDER");
    return folder != nullptr && *folder != '\0' ? folder : "/dev";
}

std::vector<std::string> ListDeviceNodes()
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DeviceFolder(), error)) {
        const std::string name = entry.path().filename().string();
        const bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
        const bool uart = name.rfind("ttyS", 0) == 0 && name.size() > 4;
        if (usb || (uart && IsRealUart(entry.path().string()))) {
            found.push_back(entry.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool ListSerialCommPorts(const std::string& rootFolder, std::vector<std::pair<std::string, std::string>>& ports)
{
    ports.clear();
    bool readable = true;
    std::error_code error;
    if (std::filesystem::exists(RegistryFilePath(rootFolder), error)) {
        CRegistryKey key;
        readable = key.Open(rootFolder, kSerialCommKey);
        ports = key.Values();
    }
    // A dry run leaves the machine's own ports alone (one may be a serial console): only the ports listed by
    // hand are candidates then, and not even opened to ask for a UART.
    if (IsSystemDryRun()) {
        return readable;
    }
    for (const std::string& path : ListDeviceNodes()) {
        ports.emplace_back(path, path);
    }
    return readable;
}

std::string SerialPortPathByNumber(int port)
{
    std::vector<std::pair<std::string, std::string>> ports;
    ListSerialCommPorts(GetRegistryRootFolder(), ports);
    if (port < 0 || static_cast<size_t>(port) >= ports.size()) {
        return {};
    }
    return ports[static_cast<size_t>(port)].second;
}
