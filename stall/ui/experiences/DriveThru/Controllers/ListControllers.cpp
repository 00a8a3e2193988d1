#include "stall/ui/experiences/DriveThru/Controllers/ListControllers.h"

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

#include <iterator>

namespace ExpDriveThru {

namespace {

using Handler = void (COrderConfirmationListController::*)(CLKBaseItem*, const LKEventArgument&);

const char* const kListEvents[] = { "onReset", "onUpdateCellCount", "onRefreshCells", "onHideOCMessage",
                                    "onShowOCMessage" };

}  // namespace

COrderConfirmationList* COrderConfirmationListController::List() const
{
    return dynamic_cast<COrderConfirmationList*>(GetItem());
}

void COrderConfirmationListController::DeclareEvents(bool bind)
{
    if (!GetItem()) {
        return;
    }
    for (const char* name : kListEvents) {
        if (bind) {
            DeclareEvent(name);
        } else {
            GetItem()->RemoveEvent(name);
        }
    }
}

void COrderConfirmationListController::Connect(bool connect)
{
    CLKScrollableController::Connect(connect);
    CLKBaseItem* item = GetItem();
    if (!item) {
        return;
    }
    static const Handler kHandlers[] = {
        &COrderConfirmationListController::OnReset,         &COrderConfirmationListController::OnUpdateCellCount,
        &COrderConfirmationListController::OnRefreshCells,  &COrderConfirmationListController::OnHideOCMessage,
        &COrderConfirmationListController::OnShowOCMessage,
    };
    for (size_t i = 0; i < std::size(kListEvents); ++i) {
        if (connect) {
            item->SetEventHandler(kListEvents[i], this, kHandlers[i]);
        } else if (item->IsEventDeclared(kListEvents[i])) {
            item->SetEventHandler(kListEvents[i], LKEventDelegate());
        }
    }
}

void COrderConfirmationListController::OnAttached()
{
    CLKScrollableController::OnAttached();
    FireEvent("onReset");
    FireEvent("onUpdateCellCount");
    FireEvent("onRefreshCells");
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

void COrderConfirmationListController::ShowMessage(bool visible)
{
    if (CLKBaseItem* message = FindItem("OrderConfirmationMessage")) {
        message->SetVisible(visible);
    }
}

}  // namespace ExpDriveThru
