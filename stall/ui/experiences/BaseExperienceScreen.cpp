/*
 * Keeps a screen's controls in two stores, an ordered active list and a map of inactive ones by
 * name, and passes screen calls on to the active ones in list order. Show makes a fresh root item
 * with the background, hangs it under the base item and then shows the controls; Hide goes the
 * other way, controls first and root last. Build covers both stores, so a control that is inactive
 * at that time can be activated later without another build. Activating and deactivating move
 * ownership between the stores, and m_showing decides whether the moved control is also shown or
 * hidden at once.
 */
#include "stall/ui/experiences/BaseExperienceScreen.h"

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kCategory = "Base Experience Screen";
constexpr const char* kBaseId = "MainId.base";
constexpr const char* kRootId = "ScreenBackground";
// The image is added under the colour's id too, as the screens have always done.
constexpr const char* kBackgroundId = "color";

// Looked up anew by Show and by Hide instead of being kept, so both must cope with null.
CLKBaseItem* FindBase() { return g_pUIManager ? g_pUIManager->FindItem(kBaseId) : nullptr; }

// A new item of the type, initialised and anchored to fill its parent; null (logged) when the type is unknown.
CLKBaseItem* CreateFillItem(const char* typeName)
{
    CLKBaseItem* item = GetPackageManager().CreateItem(typeName);
    if (!item) {
        LOG_ERROR(kCategory, "No item type \"%s\" for the screen background", typeName);
        return nullptr;
    }
    item->Initialize();
    // Anchors belong to Core::CLKItem; an item of another kind is returned without them. The
    // caller owns the result until it is added to a parent.
    if (auto* laidOut = dynamic_cast<Core::CLKItem*>(item)) {
        laidOut->SetAnchors(LKAnchors::Fill);
    }
    return item;
}

}  // namespace

CBaseExperienceScreen::CBaseExperienceScreen() = default;

CBaseExperienceScreen::~CBaseExperienceScreen()
{
    // Active in list order, then inactive in name order: a container's own teardown order is not that.
    for (auto& control : m_activeControls) {
        // The reset destroys the control now and leaves a null pointer in the list, so the
        // container has nothing left to destroy.
        control.reset();
    }
    for (auto& [name, control] : m_inactiveControls) {
        control.reset();
    }
}

void CBaseExperienceScreen::Build()
{
    for (const auto& control : m_activeControls) {
        control->Build();
    }
    for (const auto& [name, control] : m_inactiveControls) {
        control->Build();
    }
}

void CBaseExperienceScreen::OnTimerElapsed()
{
    for (const auto& control : m_activeControls) {
        control->OnTimerElapsed();
    }
}

void CBaseExperienceScreen::Show()
{
    ReportExperienceScreen(m_name);
    // Each Show makes its own root and Hide gives it up, so the two calls have to alternate.
    m_rootItem = CreateFillItem("Item");
    if (m_rootItem) {
        // An empty colour or image adds no item; with both empty the root is shown without
        // children.
        if (!m_backgroundColor.empty()) {
            if (CLKBaseItem* color = CreateFillItem("Rectangle")) {
                color->SetProperty("color", m_backgroundColor);
                color->SetVisible(true);
                m_rootItem->AddChild(kBackgroundId, color);
            }
        }
        if (!m_backgroundImage.empty()) {
            if (CLKBaseItem* image = CreateFillItem("Image")) {
                image->SetProperty("image-src", m_backgroundImage);
                image->SetVisible(true);
                m_rootItem->AddChild(kBackgroundId, image);
            }
        }
    }
    // Needed even when no root could be made, because the layout at the end runs on the base.
    CLKBaseItem* base = FindBase();
    if (m_rootItem) {
        if (base) {
            base->AddChild(kRootId, m_rootItem);
        } else {
            // No parent has taken the root, so it is still owned here and must be deleted. The
            // controls are shown all the same.
            LOG_ERROR(kCategory, "No \"%s\" to show the %s screen in", kBaseId, m_name.c_str());
            delete m_rootItem;
            m_rootItem = nullptr;
        }
    }
    for (const auto& control : m_activeControls) {
        control->Show();
        LOG_DEBUG(kCategory, "Showing %s control.", control->GetName().c_str());
    }
    // One layout after the last control, so that it takes in whatever items the controls have put
    // under the base.
    if (base) {
        base->LayoutTree();
    }
    // From here on ActivateControl and DeactivateControl show and hide the control they move.
    m_showing = true;
}

void CBaseExperienceScreen::Hide()
{
    for (const auto& control : m_activeControls) {
        control->Hide();
    }
    if (m_rootItem) {
        // If the base deletes the root, the condition stops there and the dead item is not asked
        // for its parent. If there is no base, or it does not delete the root, the root is deleted
        // here only when it has no parent; otherwise it is left to the parent that holds it.
        CLKBaseItem* base = FindBase();
        // Deleting the child destroys the background items with it.
        if (!(base && base->DeleteChild(m_rootItem)) && !m_rootItem->GetParent()) {
            delete m_rootItem;
        }
        m_rootItem = nullptr;
    }
    m_showing = false;
    ReportExperienceScreenEnded();
}

void CBaseExperienceScreen::Refresh()
{
    for (const auto& control : m_activeControls) {
        control->Refresh();
    }
}

void CBaseExperienceScreen::OnOverlayShown()
{
    for (const auto& control : m_activeControls) {
        control->OnOverlayShown();
    }
}

void CBaseExperienceScreen::OnOverlayHidden()
{
    for (const auto& control : m_activeControls) {
        control->OnOverlayHidden();
    }
}

void CBaseExperienceScreen::BroadcastEvent(const std::string& eventName, void* data)
{
    // The same data pointer goes to each control in turn and is not freed here. A handler must not
    // activate or deactivate controls of this screen, as that changes the list during the walk.
    for (const auto& control : m_activeControls) {
        control->OnEvent(eventName, data);
    }
}

void CBaseExperienceScreen::SetOverlayActive(bool active)
{
    for (const auto& control : m_activeControls) {
        control->SetOverlayActive(active);
    }
}

void CBaseExperienceScreen::AddControl(const std::string& name, const std::string& typeName, const LKRect& frame,
                                       std::unique_ptr<CBaseExperienceControl> control)
{
    if (!control) {
        return;
    }
    control->SetName(name);
    control->SetTypeName(typeName);
    control->SetFrame(frame);
    // Name, type name and frame are set before the control joins the list, where it is found by
    // its name. Adding does not show it, even on a shown screen.
    AddControl(std::move(control));
}

void CBaseExperienceScreen::AddControl(std::unique_ptr<CBaseExperienceControl> control)
{
    if (control) {
        m_activeControls.push_back(std::move(control));
    }
}

void CBaseExperienceScreen::AddInactiveControl(const std::string& name, const std::string& typeName,
                                               const LKRect& frame, std::unique_ptr<CBaseExperienceControl> control)
{
    if (!control) {
        return;
    }
    control->SetName(name);
    control->SetTypeName(typeName);
    control->SetFrame(frame);
    // Names are unique here, unlike in the active list: a second control of the same name replaces
    // the first, which is destroyed.
    m_inactiveControls[name] = std::move(control);
}

void CBaseExperienceScreen::AddInactiveControl(const std::string& name, const LKRect& frame,
                                               std::unique_ptr<CBaseExperienceControl> control)
{
    AddInactiveControl(name, name, frame, std::move(control));
}

void CBaseExperienceScreen::ActivateControl(const std::string& name)
{
    const auto found = m_inactiveControls.find(name);
    // A control that is already active ends up here too, unless an inactive one shares its name;
    // EnsureControlActive avoids the warning.
    if (found == m_inactiveControls.end()) {
        LOG_WARNING(kCategory, "No inactive %s control to activate", name.c_str());
        return;
    }
    // Ownership is taken out before the erase, which would otherwise destroy the control.
    std::unique_ptr<CBaseExperienceControl> control = std::move(found->second);
    m_inactiveControls.erase(found);
    // The plain pointer is taken first because the move into the list empties the local one.
    // During its Show the control already counts as active.
    CBaseExperienceControl* shown = control.get();
    m_activeControls.push_back(std::move(control));
    if (m_showing) {
        shown->Show();
    }
}

void CBaseExperienceScreen::EnsureControlActive(const std::string& name)
{
    if (!IsControlActive(name)) {
        ActivateControl(name);
    }
}

void CBaseExperienceScreen::DeactivateControl(const std::string& name)
{
    const auto found = std::find_if(m_activeControls.begin(), m_activeControls.end(),
                                    [&name](const auto& control) { return control->GetName() == name; });
    if (found == m_activeControls.end()) {
        LOG_WARNING(kCategory, "No active %s control to deactivate", name.c_str());
        return;
    }
    // The local pointer keeps the control alive through Hide. Meanwhile it is in neither store, so
    // FindControl does not return it.
    std::unique_ptr<CBaseExperienceControl> control = std::move(*found);
    m_activeControls.erase(found);
    if (m_showing) {
        control->Hide();
    }
    m_inactiveControls[name] = std::move(control);
}

void CBaseExperienceScreen::DeactivateControlIfActive(const std::string& name)
{
    if (IsControlActive(name)) {
        DeactivateControl(name);
    }
}

void CBaseExperienceScreen::DeactivateAllControls()
{
    // The front control's own name finds the front control, so each round removes one and the loop
    // ends. With A and B active, A is hidden and moved first, then B.
    while (!m_activeControls.empty()) {
        DeactivateControl(m_activeControls.front()->GetName());
    }
}

bool CBaseExperienceScreen::IsControlActive(const std::string& name) const
{
    return std::any_of(m_activeControls.begin(), m_activeControls.end(),
                       [&name](const auto& control) { return control->GetName() == name; });
}

CBaseExperienceControl* CBaseExperienceScreen::FindControl(const std::string& name) const
{
    for (const auto& control : m_activeControls) {
        if (control->GetName() == name) {
            // The screen keeps ownership. The pointer stays valid when the control changes stores,
            // since only the owning pointer moves.
            return control.get();
        }
    }
    const auto found = m_inactiveControls.find(name);
    return found == m_inactiveControls.end() ? nullptr : found->second.get();
}

void CBaseExperienceScreen::SetBackground(const CPhaseDefinition& phase)
{
    // Only the stored values change; a background already on screen stays until the next Show.
    m_backgroundColor = phase.BackgroundColor;
    m_backgroundImage = phase.BackgroundMediaID;
}

void CBaseExperienceScreen::PlayAnimation(const std::string& name)
{
    for (const auto& control : m_activeControls) {
        control->PlayAnimation(name);
    }
}

bool CBaseExperienceScreen::AreAnimationsFinished(const std::string& name) const
{
    // A control that does not play the named animation has to answer true, or the result stays
    // false.
    return std::all_of(m_activeControls.begin(), m_activeControls.end(),
                       [&name](const auto& control) { return control->IsAnimationFinished(name); });
}
