#include "platform/serial/SerialPortList.h"

#include "platform/registry/Registry.h"
#include "platform/system/DryRun.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// Test hook: VALKO_SERIAL_CONSOLE_FILE names a file to read instead of the kernel's list of its consoles.
std::string ConsoleListFile()
{
    const char* file = std::getenv("VALKO_SERIAL_CONSOLE_FILE");
    return file != nullptr && *file != '\0' ? file : "/sys/class/tty/console/active";
}

bool CharacterDevice(const std::string& path, dev_t& device)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    device = info.st_rdev;
    return true;
}

// The ports the kernel writes its messages to, and may give a login on: a technician's line, never a sensor's.
// A port is known by its path and by its device, so a link to it is the same port.
class ConsolePorts {
public:
    ConsolePorts()
    {
        std::ifstream file(ConsoleListFile());
        std::string name;
        while (file >> name) {
            const std::string path = (std::filesystem::path(DeviceFolder()) / name).lexically_normal().string();
            m_paths.push_back(path);
            dev_t device {};
            if (CharacterDevice(path, device)) {
                m_devices.push_back(device);
            }
        }
    }
    bool Holds(const std::string& path) const
    {
        if (m_paths.empty()) {
            return false;
        }
        dev_t device {};
        return std::find(m_paths.begin(), m_paths.end(), std::filesystem::path(path).lexically_normal().string()) !=
                   m_paths.end() ||
               (CharacterDevice(path, device) &&
                std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end());
    }

private:
    std::vector<std::string> m_paths;
    std::vector<dev_t> m_devices;
};

std::vector<std::string> ListDeviceNodes(const ConsolePorts& consoles)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DeviceFolder(), error)) {
        const std::string name = entry.path().filename().string();
        const bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
        const bool uart = name.rfind("ttyS", 0) == 0 && name.size() > 4;
        if ((usb || uart) && consoles.Holds(entry.path().string())) {
            continue;  // not even opened to ask for a UART
        }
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
    const ConsolePorts consoles;
    if (std::filesystem::exists(RegistryFilePath(rootFolder), error)) {
        CRegistryKey key;
        readable = key.Open(rootFolder, kSerialCommKey);
        for (const auto& [name, path] : key.Values()) {
            if (!consoles.Holds(path)) {
                ports.emplace_back(name, path);
            }
        }
    }
    // A dry run leaves the machine's own ports alone (one may be a serial console): only the ports listed by
    // hand are candidates then, and not even opened to ask for a UART.
    if (IsSystemDryRun()) {
        return readable;
    }
    for (const std::string& path : ListDeviceNodes(consoles)) {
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
