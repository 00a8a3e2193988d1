/*
 * Builds three layers in code, sizes them to the item once it is attached and brings them in with
 * a single timed animation. CreateChildren has to run first, since the other steps work on the
 * pointers it stores. OnAttached must set the frames before OnShow, which reads the bottom layer's
 * width for its starting place. A piece that could not be created stays null and is passed over.
 */
#include "stall/ui/experiences/DriveThru/Controllers/TotalOverlayController.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace ExpDriveThru {

namespace {

// OnShow and OnHide both reach the animation through this one name, so no pointer to it is kept.
constexpr const char* kEntry = "TotalOverlayEntry";
constexpr float kEntrySeconds = 2.25f;
constexpr float kOpacity = 0.9f;

// The animation's end points are given in seconds; its keyframes take percentages of its length.
constexpr float Percent(float seconds) { return seconds / kEntrySeconds * 100.0f; }

CLKBaseItem* NewChild(CLKBaseItem& parent, const char* type, const char* id, bool fill)
{
    CLKBaseItem* item = GetPackageManager().CreateItem(type);
    // An unknown type gives null and leaves the parent unchanged; otherwise the parent has the
    // item from AddChild on.
    if (!item) {
        return nullptr;
    }
    item->Initialize();
    if (auto* laidOut = dynamic_cast<Core::CLKItem*>(item); laidOut && fill) {
        laidOut->SetAnchors(LKAnchors::Fill);
    }
    item->SetVisible(true);
    parent.AddChild(id, item);
    return item;
}

}  // namespace

void CTotalOverlayController::CreateChildren()
{
    CLKBaseItem* item = GetItem();
    if (!item) {
        return;
    }
    m_overlayLayer = NewChild(*item, "Layer", "base", true);
    if (m_overlayLayer) {
        m_overlayLayer->SetProperty<float>("opacity", kOpacity);
        if (CLKBaseItem* background = NewChild(*m_overlayLayer, "Rectangle", "background", true)) {
            background->SetProperty("color", CTString("black"));
        }
    }
    // This layer and the bottom one are not anchored, because OnAttached gives each of them half
    // of the item.
    m_topLayer = NewChild(*item, "Layer", "top", false);
    if (m_topLayer) {
        m_topText = NewChild(*m_topLayer, "Text", "text", true);
        if (auto* text = dynamic_cast<Core::CLKItem*>(m_topText)) {
            // Mirrors the top padding of the lower text: each keeps 120 from the line where the
            // halves meet.
            text->SetPaddingBottom(120);
            text->SetProperty("vertical-alignment", CTString("far"));
        }
    }
    m_bottomLayer = NewChild(*item, "Layer", "bottom", false);
    if (m_bottomLayer) {
        m_bottomText = NewChild(*m_bottomLayer, "Text", "text", true);
        if (auto* text = dynamic_cast<Core::CLKItem*>(m_bottomText)) {
            text->SetPaddingTop(120);
            text->SetProperty("vertical-alignment", CTString("near"));
        }
    }
}

void CTotalOverlayController::OnAttached()
{
    CLKBaseItem* item = GetItem();
    if (!item) {
        return;
    }
    const float width = item->GetWidth();
    const float height = item->GetHeight();
    // y grows upwards: the top layer is the upper half.
    if (m_topLayer) {
        // With a height of 1080 the top layer starts at y 540 and is 540 high, and the bottom
        // layer covers 0 to 540.
        m_topLayer->SetFrame(LKRect(0, height / 2, width, height / 2));
        m_topLayer->LayoutTree();
    }
    if (m_bottomLayer) {
        m_bottomLayer->SetFrame(LKRect(0, 0, width, height / 2));
        m_bottomLayer->LayoutTree();
    }
    if (m_overlayLayer) {
        m_overlayLayer->LayoutTree();
    }
    ShowTotal();
}

void CTotalOverlayController::ShowTotal()
{
    CRetailUIMode* mode = RetailMode();
    if (!mode) {
        return;
    }
    auto* driver = CurrentDriver<CExperienceDriver_DriveThru>();
    // Set before either text is fetched, so that copy using the variable gets the current total.
    // Without a DriveThru driver it becomes empty, which also clears an older total.
    mode->SetCopyVariable("Total", driver ? driver->GetReceiptTotal() : std::string());
    if (m_topText) {
        m_topText->SetProperty("text", CTString(mode->GetCopyText("TotalOverlayTotal")));
    }
    if (m_bottomText) {
        m_bottomText->SetProperty("text", CTString(mode->GetCopyText("TotalOverlayMessage")));
    }
}

void CTotalOverlayController::OnShow()
{
    // The animation needs all three layers; if one is missing, the others stay as they were built.
    if (!m_overlayLayer || !m_topLayer || !m_bottomLayer) {
        return;
    }
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    // A run left from an earlier OnShow is dropped, so the entry starts again from the beginning.
    animations.RemoveAnimation(kEntry);
    CLKAnimation* animation = animations.CreateAnimation(kEntry, kEntrySeconds);
    if (!animation) {
        return;
    }
    // Replaces the opacity set in CreateChildren as the starting value; the track leads back to
    // 0.9 after one second, at 1.0 / 2.25 * 100 = 44.4 percent.
    m_overlayLayer->SetProperty<float>("opacity", 0);
    animation->AddTrack("background-opacity", m_overlayLayer, "opacity", false);
    animation->AddFloatKeyframe("background-opacity", Percent(1.0f), kOpacity, &EaseLinear);

    m_topLayer->SetProperty<float>("opacity", 0);
    animation->AddTrack("top-opacity", m_topLayer, "opacity", false);
    // Waits for the dark layer to finish, then fades in over a quarter of a second, from 44.4 to
    // 55.6 percent.
    animation->AddWait("top-opacity", Percent(1.0f));
    animation->AddFloatKeyframe("top-opacity", Percent(1.25f), 1.0f, &EaseLinear);

    // Starts one full width to the left of its place at x 0. It waits until the top text is in at
    // 1.25 seconds, overshoots to 35 by 1.85, swings to -20 and 10, and rests at 0 at 2.25
    // seconds.
    m_bottomLayer->SetProperty<float>("x", -m_bottomLayer->GetWidth());
    animation->AddTrack("bottom-x", m_bottomLayer, "x", false);
    animation->AddWait("bottom-x", Percent(1.25f));
    animation->AddFloatKeyframe("bottom-x", Percent(1.85f), 35, &EaseLinear);
    animation->AddFloatKeyframe("bottom-x", Percent(2.0f), -20, &EaseLinear);
    animation->AddFloatKeyframe("bottom-x", Percent(2.15f), 10, &EaseLinear);
    animation->AddFloatKeyframe("bottom-x", 100.0f, 0, &EaseLinear);
}

// Ends the tracks as well, so they no longer change the layers after hiding.
void CTotalOverlayController::OnHide() { CLKAnimationManager::Get().RemoveAnimation(kEntry); }

}  // namespace ExpDriveThru
