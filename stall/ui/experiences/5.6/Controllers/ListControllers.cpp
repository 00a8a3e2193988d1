/*
 * Connects an order list item to the work its events ask for, through a table of event names and
 * member functions. The list handlers defined here look the item up on each call and do nothing if
 * it is missing or of another type. Arrow events bypass the list and go to the experience driver,
 * which settles its overlays again after each change. A second, independent controller declares
 * and removes a slider's events.
 */
#include "stall/ui/experiences/5.6/Controllers/ListControllers.h"

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace Exp56 {

// Null when there is no item or it is of another class, so callers must test the result.
COrderConfirmationList* COrderConfirmationListController::List() const
{
    return dynamic_cast<COrderConfirmationList*>(GetItem());
}

std::span<const COrderListController::Event> COrderConfirmationListController::Events() const
{
    using C = COrderConfirmationListController;
    // Static because the returned span only points at the array, which must outlive the call. The
    // casts turn pointers to this class's members into the base's Handler type, a conversion C++
    // does not make by itself; they hold only while the table is used on an object of this class.
    static const Event kEvents[] = {
        { "onReset", static_cast<Handler>(&C::OnReset) },
        { "onUpdateCellCount", static_cast<Handler>(&C::OnUpdateCellCount) },
        { "onRefreshCells", static_cast<Handler>(&C::OnRefreshCells) },
        { "onShowUpArrow", static_cast<Handler>(&C::OnShowUpArrow) },
        { "onDisableUpArrow", static_cast<Handler>(&C::OnDisableUpArrow) },
        { "onHideUpArrow", static_cast<Handler>(&C::OnHideUpArrow) },
        { "onShowDownArrow", static_cast<Handler>(&C::OnShowDownArrow) },
        { "onDisableDownArrow", static_cast<Handler>(&C::OnDisableDownArrow) },
        { "onHideDownArrow", static_cast<Handler>(&C::OnHideDownArrow) },
        { "onHideOCMessage", &C::OnHideOCMessage },
        { "onShowOCMessage", &C::OnShowOCMessage },
        { "onScrollUp", static_cast<Handler>(&C::OnScrollUp) },
        { "onScrollDown", static_cast<Handler>(&C::OnScrollDown) },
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
        // The layout comes first so that Clamp works on the tree as it stands after the count
        // changed.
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
    // Arrow events are dropped unless the retail mode is the current one and the running driver is
    // of this experience.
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
    // The branches only put forward or withdraw an overlay; this call settles the result. Hiding
    // the down arrow, for instance, is Arrow(8, 2): overlay 8 is withdrawn, then the rest is
    // arbitrated.
    driver->ArbitrateOverlays();
}

void CSliderController::DeclareEvents(bool bind)
{
    if (!GetItem()) {
        return;
    }
    // One list of names serves both directions, so whatever is declared on bind is removed on
    // unbind.
    for (const char* name : { "onSlideForwardComplete", "onSlideBackwardComplete" }) {
        if (bind) {
            DeclareEvent(name);
        } else {
            GetItem()->RemoveEvent(name);
        }
    }
}

}  // namespace Exp56
