/*
 * Walks the table from Events() in two places: DeclareEvents adds or removes the event names, and
 * Connect sets or clears their handlers. Both leave the events alone without an item. Once
 * attached, the list is reset before its cell count and cells are updated.
 */
#include "stall/ui/experiences/OrderConfirmation/OrderListController.h"

#include "lumenkraft/core/LKItem.h"

void COrderListController::DeclareEvents(bool bind)
{
    if (!GetItem()) {
        return;
    }
    for (const Event& event : Events()) {
        if (bind) {
            DeclareEvent(event.name);
        } else {
            GetItem()->RemoveEvent(event.name);
        }
    }
}

void COrderListController::Connect(bool connect)
{
    CLKScrollableController::Connect(connect);
    CLKBaseItem* item = GetItem();
    if (!item) {
        return;
    }
    for (const Event& event : Events()) {
        if (connect) {
            item->SetEventHandler(event.name, this, event.handler);
        } else if (item->IsEventDeclared(event.name)) {
            // An empty delegate takes the handler's place; an event no longer declared is skipped.
            item->SetEventHandler(event.name, LKEventDelegate());
        }
    }
}

void COrderListController::OnAttached()
{
    CLKScrollableController::OnAttached();
    FireEvent("onReset");
    FireEvent("onUpdateCellCount");
    FireEvent("onRefreshCells");
}

void COrderListController::ShowMessage(bool visible)
{
    if (CLKBaseItem* message = FindItem("OrderConfirmationMessage")) {
        message->SetVisible(visible);
    }
}
