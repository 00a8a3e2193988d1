/*
 * Connects the order list to the driver: Refresh pulls the receipt and suggestion, and events
 * reset or redraw the list. Show and Hide only attach and detach the root item, which the control
 * keeps in between. The "Total" animation moves the whole root, not the list's scroll position,
 * and ends where it began.
 */
#include "stall/ui/experiences/DriveThru/Controls/OrderControls.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace ExpDriveThru {

using namespace Exp56;

COrderConfirmationList* COrderControl::GetList() const { return dynamic_cast<COrderConfirmationList*>(m_listItem); }

void COrderControl::PlayAnimation(const std::string& name)
{
    COrderConfirmationList* list = GetList();
    if (name != "Total" || !m_rootItem || !list) {
        return;
    }
    const float scroll = list->GetScrollPosition();
    // A list that is not scrolled has nothing hidden to reveal, so no animation starts and "Total"
    // counts as finished unless a transition is still running.
    if (scroll <= 0) {
        return;
    }
    // Down by the scroll in half a second, a second still, back at 150 a second.
    const float duration = scroll / 150.0f + 1.5f;
    CLKAnimation* animation = StartTransition(duration);
    if (!animation) {
        return;
    }
    // For a scroll of 300 the duration is 3.5 seconds: down by 14.3 percent (0.5 s), still until
    // 42.9 percent (1.5 s), then 2 seconds back at 150 a second.
    const float y = m_rootItem->GetY();
    animation->AddTrack("y", m_rootItem, "y", false);
    animation->AddFloatKeyframe("y", 50.0f / duration, y - scroll, &EaseLinear);
    animation->AddFloatKeyframe("y", 150.0f / duration, y - scroll, &EaseLinear);
    animation->AddFloatKeyframe("y", 100.0f, y, &EaseLinear);
}

// Other names are answered with true, so this control does not hold up a screen waiting for them.
bool COrderControl::IsAnimationFinished(const std::string& name) { return name != "Total" || !IsTransitionRunning(); }

void COrderControl::Show()
{
    if (!m_rootItem) {
        return;
    }
    m_rootItem->SetFrame(GetFrame());
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild("OrderControl", m_rootItem);
    }
}

void COrderControl::Hide()
{
    if (COrderConfirmationList* list = GetList()) {
        list->HideSuggestion();
    }
    DetachItem(m_rootItem);
    StopTransition();
}

void COrderControl::Refresh()
{
    COrderConfirmationList* list = GetList();
    CExperienceDriver_DriveThru* driver = CurrentDriver<CExperienceDriver_DriveThru>();
    // Without a DriveThru driver the list keeps what it last showed.
    if (!list || !driver) {
        return;
    }
    list->SetReceipt(driver->GetReceipt());
    list->SetSuggestion(driver->GetSuggestion());
}

void COrderControl::OnEvent(const std::string& eventName, void*)
{
    COrderConfirmationList* list = GetList();
    if (!list) {
        return;
    }
    // The cells are refreshed while the order itself stays in place.
    if (eventName == "LanguageUpdated") {
        list->RefreshCells();
    } else if (eventName == "OrderStart") {
        // Removing it puts the root back where the animation would end: at its place.
        StopTransition();
        list->Reset();
    }
}

void CHotspotControl::Request(CRetailUIMode& mode) { mode.RequestAdmin(); }

}  // namespace ExpDriveThru
