#pragma once

#include "lumenkraft/controllers/LKScrollableController.h"
#include "lumenkraft/core/LKItemController.h"

class CLKBaseItem;
struct LKEventArgument;

namespace Exp56 {

class COrderConfirmationList;

// Turns the order list's own events into list operations and the driver's scroll-arrow overlays.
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
    void OnShowUpArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(7, 0); }
    void OnDisableUpArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(7, 1); }
    void OnHideUpArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(7, 2); }
    void OnShowDownArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(8, 0); }
    void OnDisableDownArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(8, 1); }
    void OnHideDownArrow(CLKBaseItem*, const LKEventArgument&) { Arrow(8, 2); }
    void OnHideOCMessage(CLKBaseItem*, const LKEventArgument&) { ShowMessage(false); }
    void OnShowOCMessage(CLKBaseItem*, const LKEventArgument&) { ShowMessage(true); }
    void OnScrollUp(CLKBaseItem*, const LKEventArgument&);
    void OnScrollDown(CLKBaseItem*, const LKEventArgument&);
    // 0 shows, 1 shows disabled, 2 hides.
    void Arrow(int overlay, int how);
    void ShowMessage(bool visible);
};

// The slider control's root item: it only declares the two slide-completion events.
class CSliderController : public Core::CLKItemController {
public:
    void DeclareEvents(bool bind) override;
};

}  // namespace Exp56
