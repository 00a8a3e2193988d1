#pragma once

#include "stall/ui/experiences/BaseExperienceDriver.h"

class CRetailUIMode;

// The retail mode, or null without one.
CRetailUIMode* RetailMode();
// The retail mode's current experience driver, or null.
CBaseExperienceDriver* CurrentExperienceDriver();

// The current driver when it is a `Driver`; null when there is none or another experience runs.
template <typename Driver>
Driver* CurrentDriver()
{
    return dynamic_cast<Driver*>(CurrentExperienceDriver());
}
