#pragma once

#include "utilities/TimeUtil.h"

#include <string>

// How the previous run ended, as the report manager learns it at start; handed to every stream once.
struct DirtyShutdownInfo {
    bool Dirty = false;      // a shutdown stamp was found: the last run did not end cleanly
    CSystemTime Time;        // the last run's shutdown time (or the persisted streams' time)
    bool TimeIsNow = false;  // no valid time could be read back; Time is the current time
    bool Crashed = false;    // a crash record was found
    std::string CrashText;
};
