/*
 * Connects event names to handlers that act on the controller's item. Each handler defined here
 * casts that item to the list again and does nothing if the cast fails.
 */
#include "stall/ui/experiences/DriveThru/Controllers/ListControllers.h"

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

namespace ExpDriveThru {

COrderConfirmationList* COrderConfirmationListController::List() const
{
    return dynamic_cast<COrderConfirmationList*>(GetItem());
}

std::span<const COrderListController::Event> COrderConfirmationListController::Events() const
{
    using C = COrderConfirmationListController;
    // Static because the returned span only points at the table. The casts fit the handlers
    // declared in this class to Handler; the two entries without one are inherited.
    static const Event kEvents[] = {
        { "onReset", static_cast<Handler>(&C::OnReset) },
        { "onUpdateCellCount", static_cast<Handler>(&C::OnUpdateCellCount) },
        { "onRefreshCells", static_cast<Handler>(&C::OnRefreshCells) },
        { "onHideOCMessage", &C::OnHideOCMessage },
        { "onShowOCMessage", &C::OnShowOCMessage },
    };
    return kEvents;
}

void COrderConfirmationListController::OnReset(CLKBaseItem*, const LKEventArgument&)
{
    if (COrderConfirmationList* list = List()) {
        list->Reset();
    }
}

void COrderConfirmationListController::OnUpdateCellCount(CLKBaseItem*, const LKEventArgument&)
{
    if (COrderConfirmationList* list = List()) {
        // The order matters: the cells are refreshed, then laid out, and Clamp comes last so that
        // it works with the new layout.
        list->RefreshCells();
        list->LayoutTree();
        Clamp();
    }
}

void COrderConfirmationListController::OnRefreshCells(CLKBaseItem*, const LKEventArgument&)
{
    if (COrderConfirmationList* list = List()) {
        list->RefreshCellsIfPending();
    }
}

}  // namespace ExpDriveThru
