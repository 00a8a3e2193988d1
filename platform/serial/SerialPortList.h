#pragma once

#include <string>
#include <utility>
#include <vector>

// The serial ports of the machine as the system lists them under HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM": (value name, device path) pairs. First the values of that key in the
// registry file under the root folder (ports named by hand, pseudo-terminals in tests), then the device
// nodes /dev/ttyUSB*, /dev/ttyACM* and those /dev/ttyS* that report a real UART, in name order. Under the system
// layer's dry run only the registry file's values. A port the kernel uses as its console is never listed.

inline constexpr const char* kSerialCommKey = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

// False when the registry file exists but cannot be read (the list then holds the device nodes only).
bool ListSerialCommPorts(const std::string& rootFolder, std::vector<std::pair<std::string, std::string>>& ports);

// The device path of a port number of the serial-port library: its index in the list of the process's
// root folder; empty when there is no such port.
std::string SerialPortPathByNumber(int port);
