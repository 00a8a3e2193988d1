#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "stall/ui/experiences/DriveThru/Controllers/TotalOverlayController.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/DriveThru/Items/RichTextItem.h"

// The controls and items of the "DriveThru" experience. Their behaviour comes with the experience.
namespace ExpDriveThru {

class COrderConfirmationListController : public Core::CLKItemController {};
class CAssetController : public Core::CLKItemController {};
class CTabController : public Core::CLKItemController {};
class CLearnMoreController : public Core::CLKItemController {};
class CSliderController : public Core::CLKItemController {};

}  // namespace ExpDriveThru
