#pragma once

#include "lumenkraft/controllers/LKScrollableController.h"
#include "stall/ui/experiences/5.6/Controllers/ListControllers.h"

class CLKBaseItem;
struct LKEventArgument;

namespace ExpDriveThru {

class COrderConfirmationList;

// Turns the DriveThru order list's own events into list operations; the list keeps itself at its end, so
// there are no arrows to drive. Child it looks up: "OrderConfirmationMessage".
class COrderConfirmationListController : public CLKScrollableController {
public:
    void DeclareEvents(bool bind) override;
    void Connect(bool connect) override;
    void OnAttached() override;

private:
    COrderConfirmationList* List() const;
    void OnReset(CLKBaseItem*, const LKEventArgument&);
    void OnUpdateCellCount(CLKBaseItem*, const LKEventArgument&);
    void OnRefreshCells(CLKBaseItem*, const LKEventArgument&);
    void OnHideOCMessage(CLKBaseItem*, const LKEventArgument&) { ShowMessage(false); }
    void OnShowOCMessage(CLKBaseItem*, const LKEventArgument&) { ShowMessage(true); }
    void ShowMessage(bool visible);
};

// The slider control's root item: it declares "onSlideForwardComplete" and "onSlideBackwardComplete".
class CSliderController : public Exp56::CSliderController {};

}  // namespace ExpDriveThru
