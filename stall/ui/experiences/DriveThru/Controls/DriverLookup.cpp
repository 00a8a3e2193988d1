/*
 * Casts the retail mode's driver on every call, so the answer follows a change of experience and
 * no pointer is kept.
 */
#include "stall/ui/experiences/DriveThru/Controls/DriverLookup.h"

#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace ExpDriveThru {

CExperienceDriver_DriveThru* DriveThruDriver()
{
    CRetailUIMode* mode = Exp56::RetailMode();
    return mode ? dynamic_cast<CExperienceDriver_DriveThru*>(mode->GetExperienceDriver()) : nullptr;
}

}  // namespace ExpDriveThru
