#pragma once

#include "stall/ui/experiences/5.6/Controllers/ListControllers.h"
#include "stall/ui/experiences/OrderConfirmation/OrderListController.h"

class CLKBaseItem;
struct LKEventArgument;

namespace ExpDriveThru {

class COrderConfirmationList;

// Turns the DriveThru order list's own events into list operations; the list keeps itself at its end, so
// there are no arrows to drive. Child it looks up: "OrderConfirmationMessage".
class COrderConfirmationListController : public COrderListController {
private:
    std::span<const Event> Events() const override;
    COrderConfirmationList* List() const;
    void OnReset(CLKBaseItem*, const LKEventArgument&);
    void OnUpdateCellCount(CLKBaseItem*, const LKEventArgument&);
    void OnRefreshCells(CLKBaseItem*, const LKEventArgument&);
};

// The slider control's root item: it declares "onSlideForwardComplete" and "onSlideBackwardComplete".
class CSliderController : public Exp56::CSliderController {};

}  // namespace ExpDriveThru
