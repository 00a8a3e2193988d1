#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "stall/ui/experiences/DriveThru/Controllers/AssetController.h"
#include "stall/ui/experiences/DriveThru/Controllers/LearnMoreController.h"
#include "stall/ui/experiences/DriveThru/Controllers/ListControllers.h"
#include "stall/ui/experiences/DriveThru/Controllers/TotalOverlayController.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/DriveThru/Items/RichTextItem.h"
