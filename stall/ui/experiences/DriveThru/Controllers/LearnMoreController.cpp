/*
 * Hands the modal's action id to the current driver on closing, and does nothing if another
 * experience is running.
 */
#include "stall/ui/experiences/DriveThru/Controllers/LearnMoreController.h"

#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

namespace ExpDriveThru {

void CLearnMoreController::TellDriverClosed()
{
    if (CExperienceDriver_DriveThru* driver = CurrentDriver<CExperienceDriver_DriveThru>()) {
        driver->OnActionClose(GetActionId());
    }
}

}  // namespace ExpDriveThru
