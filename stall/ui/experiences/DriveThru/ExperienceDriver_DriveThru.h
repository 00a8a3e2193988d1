#pragma once

#include "stall/ui/experiences/FirstScreenExperienceDriver.h"

// The experience registered as "DriveThru". For now only its first state: the pre-order screen.
class CExperienceDriver_DriveThru : public CFirstScreenExperienceDriver {
public:
    CExperienceDriver_DriveThru();
};
