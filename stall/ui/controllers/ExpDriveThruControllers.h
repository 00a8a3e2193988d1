#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/primitiveitems/LKTextItem.h"

// The controls and items of the "DriveThru" experience. Their behaviour comes with the experience.
namespace ExpDriveThru {

class COrderConfirmationListController : public Core::CLKItemController {};
class CAssetController : public Core::CLKItemController {};
class CTabController : public Core::CLKItemController {};
class CLearnMoreController : public Core::CLKItemController {};
class CTotalOverlayController : public Core::CLKItemController {};
class CSliderController : public Core::CLKItemController {};

class COrderConfirmationList : public Core::CLKItem {};
// Stands for the framework's "Text" in the experience's scripts, so it keeps the text item's properties.
class CRichTextItem : public Core::CLKTextItem {};

}  // namespace ExpDriveThru
