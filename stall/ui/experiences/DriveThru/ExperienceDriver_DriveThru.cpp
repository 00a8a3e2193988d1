#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

CExperienceDriver_DriveThru::CExperienceDriver_DriveThru()
    : CFirstScreenExperienceDriver("PreOrder", "DriveThruPreOrderScreen", "Experience Driver Drive Thru")
{}
