#pragma once

#include <fstream>
#include <string>

// This process's peak resident memory as /proc prints it (VmHWM, e.g. "  123456 kB"); "?" where it cannot be read.
inline std::string PeakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return line.substr(6);
        }
    }
    return "?";
}
