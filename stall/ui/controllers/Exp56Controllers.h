#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "stall/ui/experiences/5.6/Controllers/ModalControllers.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/5.6/Items/RichTextItem.h"

// The controls and items of the "5.6" experience. Their behaviour comes with the experience.
namespace Exp56 {

class COrderConfirmationListController : public Core::CLKItemController {};
class CAssetController : public Core::CLKItemController {};
class CTabController : public Core::CLKItemController {};
class CLearnMoreController : public Core::CLKItemController {};
class CSliderController : public Core::CLKItemController {};

}  // namespace Exp56
