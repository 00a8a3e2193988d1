/*
 * Runs two controls shown under the main base item: the order confirmation list and a hotspot that
 * reacts to a hold. Refresh hands the current driver's receipt and suggestion to the list, and
 * broadcast events scroll it, reset it or renew its language. FadeOut is a transition that the
 * caller starts with PlayAnimation and polls with IsAnimationFinished; showing, hiding, refreshing
 * or starting an order stops it.
 */
#include "stall/ui/experiences/5.6/Controls/OrderControls.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace Exp56 {

// Null when there is no list item or it is of another type, so each user checks the result.
COrderConfirmationList* COrderControl::GetList() const { return dynamic_cast<COrderConfirmationList*>(m_listItem); }

void COrderControl::PlayAnimation(const std::string& name)
{
    if (name != "FadeOut" || !m_rootItem) {
        return;
    }
    if (COrderConfirmationList* list = GetList()) {
        list->HideSuggestedSell();
    }
    CLKAnimation* animation = StartTransition(1.0f);
    if (!animation) {
        return;
    }
    animation->AddTrack("y", m_rootItem, "y", false);
    // The target is relative to where the root stands now: at y 100 and 800 high it ends at 900.
    animation->AddFloatKeyframe("y", 100.0f, m_rootItem->GetY() + m_rootItem->GetHeight(), &EaseQuadIn);
    AddFadeTracks(animation, m_rootItem);
}

// A name that PlayAnimation ignores counts as finished at once, so a caller waiting for it is not
// held up.
bool COrderControl::IsAnimationFinished(const std::string& name) { return name != "FadeOut" || !IsTransitionRunning(); }

void COrderControl::Show()
{
    StopTransition();
    if (!m_rootItem) {
        return;
    }
    // Undoes what a fade leaves behind: the frame puts y back and the layers become opaque again.
    // The transition is stopped first so that it cannot go on changing these values.
    m_rootItem->SetFrame(GetFrame());
    MakeLayersOpaque(m_rootItem);
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild("OrderControl", m_rootItem);
    }
}

void COrderControl::Hide()
{
    StopTransition();
    DetachItem(m_rootItem);
}

void COrderControl::Refresh()
{
    StopTransition();
    COrderConfirmationList* list = GetList();
    CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>();
    if (!list || !driver) {
        return;
    }
    list->SetReceipt(driver->GetReceiptLines());
    list->SetSuggestion(driver->GetSuggestion());
}

void COrderControl::OnEvent(const std::string& eventName, void*)
{
    COrderConfirmationList* list = GetList();
    if (!list) {
        return;
    }
    if (eventName == "ScrollOCUp") {
        list->ScrollUp();
    } else if (eventName == "ScrollOCDown") {
        list->ScrollDown();
    } else if (eventName == "ScrollOCTop") {
        list->ScrollToTop();
    } else if (eventName == "LanguageUpdated") {
        list->RefreshLanguage();
        CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>();
        // The suggestion is fetched from the driver again; without a driver the list is given
        // null.
        list->RefreshSuggestionLanguage(driver ? driver->GetSuggestion() : nullptr);
    } else if (eventName == "OrderStart") {
        StopTransition();
        list->Reset();
    }
}

// ---- Hotspot ----

CHotspotControl::~CHotspotControl() { DeleteItem(m_hotspotItem); }

void CHotspotControl::Build()
{
    m_hotspotItem = NewItem("Hotspot");
    // Without the package type the item stays null, and Show and Hide then do nothing.
    if (!m_hotspotItem) {
        return;
    }
    // Two seconds, in milliseconds; the item does the timing and raises onTriggered.
    m_hotspotItem->SetProperty("hold-duration", 2000);
    m_hotspotItem->SetEventHandler("onTriggered", this, &CHotspotControl::OnTriggered);
}

void CHotspotControl::Show()
{
    if (!m_hotspotItem) {
        return;
    }
    SetAnchorsOf(m_hotspotItem, LKAnchors::None);
    m_hotspotItem->SetFrame(GetFrame());
    m_hotspotItem->SetVisible(true);
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild("", m_hotspotItem);
    }
}

void CHotspotControl::Hide() { DetachItem(m_hotspotItem); }

void CHotspotControl::OnTriggered(CLKBaseItem*, const LKEventArgument&)
{
    if (CRetailUIMode* mode = RetailMode()) {
        Request(*mode);
    }
}

// Virtual, so a derived hotspot can ask for something else while keeping the same item and hold.
void CHotspotControl::Request(CRetailUIMode& mode) { mode.RequestCarhopAssist(); }

}  // namespace Exp56
