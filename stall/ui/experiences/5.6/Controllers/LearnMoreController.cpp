/*
 * Runs the modal that shows an action's picture and texts, and the tabs that select among
 * pictures. For the modal, SetAction comes before BuildModal and BuildModal before PlayEnter; the
 * end of the entry animation starts a timer, and a click or that timer plays the exit, after which
 * the driver is told that the action closed. m_state guards this path, so input counts only while
 * the modal is open and at rest. A tab is built with BuildTab, gets its picture through SetImage
 * and Apply, and passes clicks on as its own "onClicked" event.
 */
#include "stall/ui/experiences/5.6/Controllers/LearnMoreController.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/CubicBezierEasing.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/MediaExpiry.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cmath>

namespace Exp56 {

namespace {

constexpr const char* kTabCategory = "TabController";
// Starting and killing the timer both use this name together with the id, so the two calls must
// agree.
constexpr const char* kTimerName = "LearnMoreModalTimerID";

}  // namespace

CLearnMoreController::~CLearnMoreController()
{
    // The timer's function and the animations' callbacks hold a pointer to this controller, so all
    // of them must be gone before it is.
    KillTimer();
    RemoveAnimation(AnimationName("_Enter"));
    RemoveAnimation(AnimationName("_Exit"));
}

// The item's id keeps the animations of different modals apart. Without an item only the suffix
// remains, such as "_Enter".
std::string CLearnMoreController::AnimationName(const char* suffix) const
{
    const CLKBaseItem* item = GetItem();
    return std::string(item ? item->GetId() : CTString()) + suffix;
}

void CLearnMoreController::OnDetached() { KillTimer(); }

void CLearnMoreController::OnHide()
{
    RemoveAnimation(AnimationName("_Enter"));
    RemoveAnimation(AnimationName("_Exit"));
    // Removing an animation also removes the callback that would have moved the state on. Open is
    // the one state from which PlayEnter starts, so the modal can be shown again.
    m_state = LearnMoreModalState::Open;
}

// Call this before BuildModal: the picture's path is read only when the image item is first
// created, whereas the texts are read at every build.
void CLearnMoreController::SetAction(const CMarketingAction& action)
{
    m_actionId = action.actionId;
    m_content = action.GetContent();
}

// Can be called again: each part is made once and kept, guarded by its pointer, and only the text
// overlay is deleted and rebuilt. A part that could not be created stays null and is tried again
// on the next call.
void CLearnMoreController::BuildModal()
{
    CLKBaseItem* item = GetItem();
    if (!item) {
        return;
    }
    const float w = item->GetWidth();
    const float h = item->GetHeight();
    if (!m_baseLayer && (m_baseLayer = NewItem("Layer"))) {
        SetAnchorsOf(m_baseLayer, LKAnchors::None);
        m_baseLayer->SetFrame(LKRect(0, 0, w, h));
        m_baseLayer->SetVisible(true);
        item->AddChild("base", m_baseLayer);
    }
    // Picture, texts and click area all live in the base layer, so there is nothing to build
    // without it. PlayEnter then closes the modal at once.
    if (!m_baseLayer) {
        return;
    }
    if (!m_imageItem && (m_imageItem = NewItem("Image"))) {
        m_imageItem->SetFrame(LKRect(0, 0, m_baseLayer->GetWidth(), m_baseLayer->GetHeight()));
        m_imageItem->SetProperty("image-src", CTString(m_content.mediaPath));
        m_imageItem->SetProperty("preserve-aspect-ratio", m_content.flag);
        m_imageItem->SetVisible(true);
        m_baseLayer->AddChild("image", m_imageItem);
    }
    if (m_textOverlay) {
        DeleteItem(m_textOverlay);
        m_textOverlay = nullptr;
    }
    if (!m_content.textBoxes.empty() && (m_textOverlay = NewItem("Item"))) {
        m_textOverlay->SetFrame(LKRect(0, 0, w, h));
        for (const CAssetTextBox& box : m_content.textBoxes) {
            if (CLKBaseItem* text = NewItem("Text")) {
                SetAnchorsOf(text, LKAnchors::None);
                // The boxes are placed exactly as given, without the scaling the asset controller
                // applies.
                text->SetFrame(LKRect(box.GetX(), box.GetY(), box.GetWidth(), box.GetHeight()));
                text->SetProperty("text", CTString(box.GetText()));
                text->SetVisible(true);
                m_textOverlay->AddChild("", text);
            }
        }
        m_textOverlay->SetVisible(true);
        m_baseLayer->AddChild("textOverlay", m_textOverlay);
    }
    // Covers the whole base layer, so a click anywhere on the modal asks to close it. The look
    // chooses only the kind of area and whether it carries names for reporting.
    if (!m_mouseArea && (m_mouseArea = NewItem(m_look.observedArea ? "ObservationMouseArea" : "MouseArea"))) {
        m_mouseArea->SetFrame(LKRect(0, 0, m_baseLayer->GetWidth(), m_baseLayer->GetHeight()));
        if (m_look.observedArea) {
            m_mouseArea->SetProperty("observation-screen-name", CTString("LearnMoreModal_Area"));
            m_mouseArea->SetProperty("control-id", CTString("LearnMoreMedia"));
        }
        m_mouseArea->SetVisible(true);
        m_mouseArea->SetEventHandler("onPrimaryClick", this, &CLearnMoreController::OnCloseRequested);
        m_baseLayer->AddChild("mouseArea", m_mouseArea);
    }
    // This layer hangs on the item and not on the base layer, so the entry animation can move and
    // scale it on its own schedule.
    if (!m_backButtonLayer && (m_backButtonLayer = NewItem("Layer"))) {
        SetAnchorsOf(m_backButtonLayer, LKAnchors::None);
        m_backButtonLayer->SetFrame(LKRect(0, 0, 380, 380));
        m_backButtonLayer->SetVisible(true);
        item->AddChild("backButtonLayer", m_backButtonLayer);
    }
    if (m_backButtonLayer && !m_backButton && (m_backButton = NewItem("Button"))) {
        // The button starts 70 units outside its layer's top left corner and reaches to 199 of 380
        // on each axis.
        m_backButton->SetFrame(LKRect(-70, -70, 269, 269));
        m_backButton->SetProperty("observation-screen-name", CTString("LearnMoreModal_BackButton"));
        m_backButton->SetProperty("control-id", CTString("LearnMoreMedia"));
        // All three states share one picture; a press is shown by shifting the button in
        // MoveBackButton.
        for (const char* property : { "image-idle", "image-pressed", "image-disabled" }) {
            m_backButton->SetProperty(property, CTString("ModalClose_Arrow_BottomLeft.png"));
        }
        m_backButton->SetProperty("text", CTString(""));
        m_backButton->SetProperty("disabled", false);
        m_backButton->SetVisible(true);
        m_backButton->SetEventHandler("onClicked", this, &CLearnMoreController::OnCloseRequested);
        m_backButton->SetEventHandler("onPressedDown", this, &CLearnMoreController::OnBackPressedDown);
        m_backButton->SetEventHandler("onPressedUp", this, &CLearnMoreController::OnBackPressedUp);
        m_backButtonLayer->AddChild("backButton", m_backButton);
    }
}

void CLearnMoreController::PlayEnter()
{
    if (m_state != LearnMoreModalState::Open) {
        return;
    }
    // Clicks are ignored from here until OnEnterFinished sets Open again.
    m_state = LearnMoreModalState::Entering;
    if (!m_baseLayer || !m_backButtonLayer) {
        // The driver deletes the modal in answer, so nothing here may touch a member after this
        // call. Closing, instead of just returning, keeps the driver from waiting for a modal that
        // never appears.
        CloseAtOnce();
        return;
    }
    // The start values for the animation: the base waits one full height above the item, so at
    // height 1080 it slides from -1080 to 0.
    m_baseLayer->SetPosition(LKPoint(0, -m_baseLayer->GetHeight()));
    m_baseLayer->SetProperty<float>("opacity", 0.0f);
    m_baseLayer->SetVisible(true);
    m_backButtonLayer->SetPosition(LKPoint(-1020, -1020));
    m_backButtonLayer->SetProperty<float>("opacity", 0.0f);
    m_backButtonLayer->SetProperty<float>("scale-width", 0.0f);
    m_backButtonLayer->SetProperty<float>("scale-height", 0.0f);
    m_backButtonLayer->SetVisible(true);
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(AnimationName("_Enter").c_str(), 1.75f);
    if (!animation) {
        CloseAtOnce();
        return;
    }
    animation->SetFinishedCallback(this, &CLearnMoreController::OnEnterFinished);
    animation->AddTrack("BaseLayer-y", m_baseLayer, "y", false);
    animation->AddTrack("BaseLayer-opacity", m_baseLayer, "opacity", false);
    // Places are percentages of the 1.75 length: 28.57 is 0.5, when the base has arrived, 42.86 is
    // 0.75, when the back button starts, and 77.14 is 1.35, when it reaches its middle values.
    animation->AddFloatKeyframe("BaseLayer-y", 28.57f, 0.0f, &EaseLinear);
    animation->AddFloatKeyframe("BaseLayer-opacity", 28.57f, 1.0f, &EaseLinear);
    struct Track {
        const char* key;
        const char* property;
        float middle;
        float end;
    };
    for (const Track& track : { Track { "BackBtnLayer-x", "x", 0, -20 }, Track { "BackBtnLayer-y", "y", 0, -20 },
                                Track { "BackBtnLayer-opacity", "opacity", 1.0f, 1.0f },
                                Track { "BackBtnLayer-scale-width", "scale-width", 1.3f, 1.3f },
                                Track { "BackBtnLayer-scale-height", "scale-height", 1.3f, 1.3f } }) {
        animation->AddTrack(track.key, m_backButtonLayer, track.property, false);
        animation->AddWait(track.key, 42.86f);
        animation->AddFloatKeyframe(track.key, 77.14f, track.middle, &EaseBezierOutCubic);
        // Only x and y have a second step, from 0 on to -20. Opacity and scale have equal middle
        // and end values and simply hold.
        if (track.end != track.middle) {
            animation->AddFloatKeyframe(track.key, 100.0f, track.end, &EaseBezierOutCubic);
        }
    }
}

// The display time counts from the end of the entry, not from its start. An earlier timer is
// killed first, because its id would be lost when m_timerId is overwritten. Without a UI manager
// no timer runs and only a click closes the modal.
void CLearnMoreController::OnEnterFinished(CLKAnimation*)
{
    m_state = LearnMoreModalState::Open;
    KillTimer();
    if (g_pUIManager) {
        const float seconds = static_cast<float>(ExperienceMedia::DisplaySeconds(m_content.duration));
        m_timerId = g_pUIManager->StartTimer(kTimerName, seconds, [this] { OnAutoClose(); });
    }
}

// An id of -1 means that no timer runs, so repeated calls are harmless. The id is reset even when
// the manager is gone.
void CLearnMoreController::KillTimer()
{
    if (m_timerId != -1 && g_pUIManager) {
        g_pUIManager->KillTimer(kTimerName, m_timerId);
    }
    m_timerId = -1;
}

void CLearnMoreController::MoveBackButton(float dx, float dy)
{
    if (m_backButton) {
        m_backButton->SetPosition(LKPoint(m_backButton->GetX() + dx, m_backButton->GetY() + dy));
    }
}

void CLearnMoreController::OnCloseRequested(CLKBaseItem*, const LKEventArgument&)
{
    if (m_state != LearnMoreModalState::Open) {
        return;
    }
    MoveBackButton(-10, -10);
    KillTimer();
    // Set before the exit starts, so a second click, the timer or a late button release no longer
    // has an effect.
    m_state = LearnMoreModalState::Closing;
    PlayExit();
}

void CLearnMoreController::OnAutoClose()
{
    // Killed before the state is checked, so the timer ends even when the modal is already
    // closing.
    KillTimer();
    if (m_state != LearnMoreModalState::Open) {
        return;
    }
    m_state = LearnMoreModalState::Closing;
    PlayExit();
}

// Press and release are equal and opposite shifts: from -70, -70 the button goes to -80, -80 and
// back. Both count only in the Open state, so they do not disturb a running animation.
void CLearnMoreController::OnBackPressedDown(CLKBaseItem*, const LKEventArgument&)
{
    if (m_state == LearnMoreModalState::Open) {
        MoveBackButton(-10, -10);
    }
}

void CLearnMoreController::OnBackPressedUp(CLKBaseItem*, const LKEventArgument&)
{
    if (m_state == LearnMoreModalState::Open) {
        MoveBackButton(10, 10);
    }
}

// Base and back button leave upward together, each to minus the base's height, such as -1080. The
// state turns to Closed only in OnExitFinished, when the animation is over.
void CLearnMoreController::PlayExit()
{
    if (!m_baseLayer || !m_backButtonLayer) {
        return;
    }
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(AnimationName("_Exit").c_str(), 0.5f);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(this, &CLearnMoreController::OnExitFinished);
    const float height = m_baseLayer->GetHeight();
    animation->AddTrack("BaseLayer-y", m_baseLayer, "y", false);
    animation->AddFloatKeyframe("BaseLayer-y", 100.0f, -height, &EaseLinear);
    // The fade is an option of the look; without it the base keeps its opacity while it slides
    // out.
    if (m_look.fadeOnExit) {
        animation->AddTrack("BaseLayer-opacity", m_baseLayer, "opacity", false);
        animation->AddFloatKeyframe("BaseLayer-opacity", 100.0f, 0.0f, &EaseLinear);
    }
    animation->AddTrack("BackBtnLayer-y", m_backButtonLayer, "y", false);
    animation->AddFloatKeyframe("BackBtnLayer-y", 100.0f, -height, &EaseLinear);
}

void CLearnMoreController::OnExitFinished(CLKAnimation*)
{
    m_state = LearnMoreModalState::Closed;
    // The driver deletes the modal, and this controller with it.
    TellDriverClosed();
}

// The way out when the entry cannot be played: the driver is told directly, with no animation. As
// after OnExitFinished, this controller may no longer exist when the call returns.
void CLearnMoreController::CloseAtOnce()
{
    m_state = LearnMoreModalState::Closed;
    TellDriverClosed();
}

void CLearnMoreController::TellDriverClosed()
{
    // With no current driver of this kind nobody is told and the modal stays where it is. The
    // action id tells the driver which action has ended.
    if (CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>()) {
        driver->OnActionClose(m_actionId);
    }
}

// ---- Tab ----

void CTabController::DeclareEvents(bool bind)
{
    if (!GetItem()) {
        return;
    }
    if (bind) {
        DeclareEvent("onClicked");
    } else {
        GetItem()->RemoveEvent("onClicked");
    }
}

// Makes each part once, so a repeated call fills in only what is missing. SetImage and Apply
// supply the picture afterwards.
void CTabController::BuildTab()
{
    CLKBaseItem* item = GetItem();
    if (!item) {
        return;
    }
    const float w = item->GetWidth();
    const float h = item->GetHeight();
    if (!m_imageLayer && (m_imageLayer = NewItem("Layer"))) {
        SetAnchorsOf(m_imageLayer, LKAnchors::None);
        // The picture takes 98 percent of the width and the selection mark the rest: in a tab 500
        // wide the picture layer ends at 490 and the mark fills the last 10.
        m_imageLayer->SetFrame(LKRect(0, 0, 0.98f * w, h));
        m_imageLayer->SetVisible(true);
        item->AddChild("imageLayer", m_imageLayer);
    }
    if (!m_backgroundRect && (m_backgroundRect = NewItem("Rectangle"))) {
        SetAnchorsOf(m_backgroundRect, LKAnchors::None);
        m_backgroundRect->SetFrame(LKRect(0, 0, w, h));
        m_backgroundRect->SetVisible(true);
        item->AddChild("backgroundRect", m_backgroundRect);
    }
    if (!m_selectionIndicator && (m_selectionIndicator = NewItem("Rectangle"))) {
        SetAnchorsOf(m_selectionIndicator, LKAnchors::None);
        m_selectionIndicator->SetFrame(LKRect(0.98f * w, 0, 0.02f * w, h));
        m_selectionIndicator->SetProperty("color", static_cast<int>(0xFFFF0000u));
        m_selectionIndicator->SetVisible(true);
        item->AddChild("selectionIndicatorItem", m_selectionIndicator);
    }
    if (!m_mouseArea && (m_mouseArea = NewItem("MouseArea"))) {
        // The click area spans the full tab, mark included, and is added after the other parts.
        m_mouseArea->SetFrame(LKRect(0, 0, w, h));
        m_mouseArea->SetVisible(true);
        m_mouseArea->SetEventHandler("onPrimaryClick", this, &CTabController::OnTabClicked);
        item->AddChild("mouseArea", m_mouseArea);
    }
}

// Only stores the values; Apply puts them on screen.
void CTabController::SetImage(const std::string& path, bool keepAspectRatio)
{
    m_imagePath = path;
    m_keepAspectRatio = keepAspectRatio;
}

// Needs the layer from BuildTab and does nothing before it exists. The image item is replaced, not
// changed, so that path and aspect setting are both taken anew.
void CTabController::Apply()
{
    if (!m_imageLayer) {
        return;
    }
    if (m_tabImage) {
        DeleteItem(m_tabImage);
        m_tabImage = nullptr;
    }
    if ((m_tabImage = NewItem("Image"))) {
        m_tabImage->SetFrame(LKRect(0, 0, m_imageLayer->GetWidth(), m_imageLayer->GetHeight()));
        m_tabImage->SetProperty("image-src", CTString(m_imagePath));
        m_tabImage->SetProperty("preserve-aspect-ratio", m_keepAspectRatio);
        m_tabImage->SetVisible(true);
        m_imageLayer->AddChild("image", m_tabImage);
    }
    // Brings the mark and the opacity in line with the current state, also when SetSelected ran
    // before the tab was built.
    ApplySelection();
}

// Acts only on a real change, so selecting a selected tab costs nothing. A state other than 0 or 1
// is logged and left alone.
void CTabController::SetSelected(bool selected)
{
    if (m_selectedState == 1) {
        if (!selected) {
            m_selectedState = 0;
            ApplySelection();
        }
    } else if (m_selectedState == 0) {
        if (selected) {
            m_selectedState = 1;
            ApplySelection();
        }
    } else {
        LOG_WARNING(kTabCategory, "Entered invalid selected state.");
    }
}

void CTabController::ApplySelection()
{
    if (m_selectedState != 0 && m_selectedState != 1) {
        LOG_WARNING(kTabCategory, "Entered invalid selected state.");
        return;
    }
    const bool selected = m_selectedState == 1;
    if (m_selectionIndicator) {
        m_selectionIndicator->SetVisible(selected);
    }
    if (m_imageLayer) {
        // A tab that is not selected is dimmed to three quarters, besides losing its mark.
        m_imageLayer->SetProperty<float>("opacity", selected ? 1.0f : 0.75f);
    }
}

void CTabController::OnTabClicked(CLKBaseItem*, const LKEventArgument&)
{
    // The payload is allocated only when a handler exists to receive it, and it travels with the
    // function that deletes it.
    if (HasEventHandler("onClicked")) {
        InvokeEvent("onClicked", new uint8_t(0), [](void* data) { delete static_cast<uint8_t*>(data); });
    }
}

}  // namespace Exp56
