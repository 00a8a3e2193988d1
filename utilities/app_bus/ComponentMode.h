#pragma once

#include <cstdint>

// The modes every service, manager, module and driver steps through; the values are those the log
// lines and the stored states use.
enum class ComponentMode : int32_t {
    Idle = 0,
    Boot = 1,
    Run = 2,
    Shutdown = 3,
};

// The mode as the log lines name it.
inline const char* ComponentModeName(ComponentMode mode)
{
    switch (mode) {
    case ComponentMode::Idle:
        return "IDLE";
    case ComponentMode::Boot:
        return "BOOT";
    case ComponentMode::Run:
        return "RUN";
    case ComponentMode::Shutdown:
        return "SHUTDOWN";
    }
    return "UNKNOWN";
}
