#pragma once

#include "stall/ui/experiences/5.6/Controllers/AssetController.h"

namespace ExpDriveThru {

// One campaign asset of a DriveThru control, as the 5.6 experience shows it.
// Children it looks up or makes: "mediaArea" (with "imageLayer"."BackgroundImage" or "BackgroundVideo"),
// "textOverlay", "buttonLayer"."button"; it raises "onAssetExpired".
class CAssetController : public Exp56::CAssetController {};

}  // namespace ExpDriveThru
