#pragma once

#include "stall/ui/experiences/FirstScreenExperienceDriver.h"

// The experience registered as "5.6". For now only its first state: the empty screen.
class CExperienceDriver_56 : public CFirstScreenExperienceDriver {
public:
    CExperienceDriver_56();
};
