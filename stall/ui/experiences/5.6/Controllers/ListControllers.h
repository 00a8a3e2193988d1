#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "stall/ui/experiences/OrderConfirmation/OrderListController.h"

class CLKBaseItem;
struct LKEventArgument;

namespace Exp56 {

class COrderConfirmationList;

// Turns the order list's own events into list operations and the driver's scroll-arrow overlays.
class COrderConfirmationListController : public COrderListController {
private:
    std::span<const Event> Events() const override;
    COrderConfirmationList* List() const;
    void OnReset(CLKBaseItem*, const LKEventArgument&);
    void OnUpdateCellCount(CLKBaseItem*, const LKEventArgument&);
    void OnRefreshCells(CLKBaseItem*, const LKEventArgument&);
    void OnShowUpArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(7, 0); }
    void OnDisableUpArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(7, 1); }
    void OnHideUpArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(7, 2); }
    void OnShowDownArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(8, 0); }
    void OnDisableDownArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(8, 1); }
    void OnHideDownArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(8, 2); }
    void OnScrollUp(CLKBaseItem*, const LKEventArgument&);
    void OnScrollDown(CLKBaseItem*, const LKEventArgument&);
    // 0 shows, 1 shows disabled, 2 hides.
    void Arrow(int overlay, int how);
};

// The slider control's root item: it only declares the two slide-completion events.
class CSliderController : public Core::CLKItemController {
public:
    void DeclareEvents(bool bind) override;
};

}  // namespace Exp56
