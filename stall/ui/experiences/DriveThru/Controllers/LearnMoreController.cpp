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

// A modal that cannot slide in would never take a tap or start its timer: it gives way at once.
void CLearnMoreController::OnEnterFailed()
{
    SetState(Exp56::LearnMoreModalState::Closed);
    TellDriverClosed();
}

}  // namespace ExpDriveThru
