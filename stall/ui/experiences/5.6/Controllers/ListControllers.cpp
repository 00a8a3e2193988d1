#include "stall/ui/experiences/5.6/Controllers/ListControllers.h"

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace Exp56 {

namespace {

using Handler = void (COrderConfirmationListController::*)(CLKBaseItem*, const LKEventArgument&);

const char* const kListEvents[] = { "onReset",          "onUpdateCellCount", "onRefreshCells",  "onShowUpArrow",
                                    "onDisableUpArrow", "onHideUpArrow",     "onShowDownArrow", "onDisableDownArrow",
                                    "onHideDownArrow",  "onHideOCMessage",   "onShowOCMessage", "onScrollUp",
                                    "onScrollDown" };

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
        &COrderConfirmationListController::OnReset,          &COrderConfirmationListController::OnUpdateCellCount,
        &COrderConfirmationListController::OnRefreshCells,   &COrderConfirmationListController::OnShowUpArrow,
        &COrderConfirmationListController::OnDisableUpArrow, &COrderConfirmationListController::OnHideUpArrow,
        &COrderConfirmationListController::OnShowDownArrow,  &COrderConfirmationListController::OnDisableDownArrow,
        &COrderConfirmationListController::OnHideDownArrow,  &COrderConfirmationListController::OnHideOCMessage,
        &COrderConfirmationListController::OnShowOCMessage,  &COrderConfirmationListController::OnScrollUp,
        &COrderConfirmationListController::OnScrollDown,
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
        list->LayoutTree();
        Clamp();
    }
}

void COrderConfirmationListController::OnRefreshCells(CLKBaseItem*, const LKEventArgument&)
{
    if (COrderConfirmationList* list = List()) {
        list->RefreshCells();
    }
}

void COrderConfirmationListController::OnScrollUp(CLKBaseItem*, const LKEventArgument&)
{
    if (COrderConfirmationList* list = List()) {
        list->ScrollUp();
    }
}

void COrderConfirmationListController::OnScrollDown(CLKBaseItem*, const LKEventArgument&)
{
    if (COrderConfirmationList* list = List()) {
        list->ScrollDown();
    }
}

void COrderConfirmationListController::Arrow(int overlay, int how)
{
    CBaseUIMode* current = g_pUIManager ? g_pUIManager->GetCurrentMode() : nullptr;
    CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>();
    if (!current || current != static_cast<CBaseUIMode*>(RetailMode()) || !driver) {
        return;
    }
    if (how == 0) {
        driver->EnableOverlay(overlay);
        driver->ProposeOverlay(overlay);
    } else if (how == 1) {
        driver->ProposeDisabledOverlay(overlay);
    } else {
        driver->WithdrawOverlay(overlay);
    }
    driver->ArbitrateOverlays();
}

void COrderConfirmationListController::ShowMessage(bool visible)
{
    if (CLKBaseItem* message = FindItem("OrderConfirmationMessage")) {
        message->SetVisible(visible);
    }
}

void CSliderController::DeclareEvents(bool bind)
{
    if (!GetItem()) {
        return;
    }
    for (const char* name : { "onSlideForwardComplete", "onSlideBackwardComplete" }) {
        if (bind) {
            DeclareEvent(name);
        } else {
            GetItem()->RemoveEvent(name);
        }
    }
}

}  // namespace Exp56
