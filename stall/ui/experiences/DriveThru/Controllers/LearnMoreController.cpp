#include "stall/ui/experiences/DriveThru/Controllers/LearnMoreController.h"

#include "stall/ui/experiences/DriveThru/Controls/DriverLookup.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

namespace ExpDriveThru {

void CLearnMoreController::TellDriverClosed()
{
    if (CExperienceDriver_DriveThru* driver = DriveThruDriver()) {
        driver->OnActionClose(GetActionId());
    }
}

}  // namespace ExpDriveThru
