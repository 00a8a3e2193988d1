#pragma once

class CExperienceDriver_DriveThru;
class CRetailUIMode;

namespace ExpDriveThru {

// The retail mode's current driver when it is the DriveThru one; null when there is none or another runs.
CExperienceDriver_DriveThru* DriveThruDriver();

}  // namespace ExpDriveThru
