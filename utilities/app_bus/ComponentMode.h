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
