#pragma once

#include "utilities/DesignWaits.h"

#include <cstdlib>

namespace testing_support {

// For its lifetime the programs a test starts, and the code it runs in its own process, wait a tenth of each
// fixed wait of the design, but at least 2 s: no test sits through one.
class ShortDesignWaits {
public:
    ShortDesignWaits()
    {
        setenv("VALKO_WAIT_PERCENT", "10", 1);
        SetDesignWaitPercent(10);
    }
    ~ShortDesignWaits()
    {
        unsetenv("VALKO_WAIT_PERCENT");
        SetDesignWaitPercent(100);
    }
    ShortDesignWaits(const ShortDesignWaits&) = delete;
    ShortDesignWaits& operator=(const ShortDesignWaits&) = delete;
};

}  // namespace testing_support
