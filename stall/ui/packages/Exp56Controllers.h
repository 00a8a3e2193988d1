#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "stall/ui/experiences/5.6/Controllers/AssetController.h"
#include "stall/ui/experiences/5.6/Controllers/LearnMoreController.h"
#include "stall/ui/experiences/5.6/Controllers/ListControllers.h"
#include "stall/ui/experiences/5.6/Controllers/ModalControllers.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/5.6/Items/RichTextItem.h"

// The controls and items of the "5.6" experience. Their behaviour comes with the experience.
namespace Exp56 {}  // namespace Exp56
