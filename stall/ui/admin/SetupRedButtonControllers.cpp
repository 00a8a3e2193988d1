/*
 * Plays the waiting animation of three bubbles while the red button is detected, and handles the
 * choice of its provider by hand. In the automatic part Reset compares the current layout and
 * either starts or stops a one-second animation; its finished callback starts the next round,
 * which makes the loop. The bubble tables tie the parts together, because tracks are created and
 * later filled under names built from the same prefixes. In the manual part the three provider
 * clicks meet in ChooseProvider, which swaps the buttons, keeps the code and sends it to the mode.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKEasing.h"
#include "stall/ui/admin/AdminUIMode.h"

namespace Admin {

namespace {

// Indexed by Bubble, as is kTracks; the three lists have to stay in the same order.
constexpr const char* kBubbles[] = { "BubbleBox.LeftBubble", "BubbleBox.CenterBubble", "BubbleBox.RightBubble" };
enum Bubble { kLeft, kCenter, kRight };

// The padding track each bubble moves sideways with.
struct BubbleTracks {
    const char* prefix;
    const char* xPaddingProperty;
};
constexpr BubbleTracks kTracks[] = { { "left", "padding-left" },
                                     { "center", "padding-right" },
                                     { "right", "padding-right" } };

// One step of a bubble: the end of its stretch in percent of the second, and the values it heads for; the
// paddings are multiples of the half growth X and Y.
struct Step {
    Bubble bubble;
    float endPercent;
    float scale;
    float xGrowths;
    float yGrowths;
};
// Each bubble's steps are listed by rising percentage. The left bubble swells to 1.5 by 16.66 and
// is back at 1 by 33.33, the center one swells between 33.33 and 66.66, and the right one between
// 66.66 and 100, so the swelling travels from left to right. At scale 1.5 the bottom padding is 0,
// at scale 1 it is Y.
constexpr Step kSteps[] = {
    { kLeft, 16.66f, 1.5f, 0, 0 }, { kLeft, 33.33f, 1, 1, 1 },  { kLeft, 100, 1, 1, 1 },
    { kCenter, 33.33f, 1, 0, 1 },  { kCenter, 50, 1.5f, 1, 0 }, { kCenter, 66.66f, 1, 0, 1 },
    { kCenter, 100, 1, 0, 1 },     { kRight, 66.66f, 1, 0, 1 }, { kRight, 83.33f, 1.5f, 1, 0 },
    { kRight, 100, 1, 0, 1 },
};

// The position is the index the click handlers pass, not the provider code: entry 0 is sent as 1,
// entries 1 and 2 as 0.
constexpr const char* kProviderButtons[] = { "background_sonartype.TarvexButton", "background_sonartype.IDTechButton",
                                             "background_sonartype.IDKButton" };

float ReadSize(CLKBaseItem* item, const char* property)
{
    float value = 100;
    if (!item->GetProperty<float>(property, value)) {
        // Set again so that the fallback holds even if the failed call wrote to value.
        value = 100;
    }
    return value;
}

}  // namespace

CSetupRedButtonAutoController::~CSetupRedButtonAutoController()
{
    // An animation left without tracks would otherwise call back into a deleted controller.
    if (CLKAnimation* animation = CLKAnimationManager::Get().FindAnimation(kAnimationName)) {
        animation->SetFinishedCallback(LKAnimationFinishedDelegate());
        CLKAnimationManager::Get().RemoveAnimation(kAnimationName);
    }
}

// A missing mode counts as another layout and stops the animation too.
void CSetupRedButtonAutoController::Reset()
{
    CAdminUIMode* mode = GetUIMode();
    if (mode && mode->GetCurrentLayout() == CAdminUIMode::SetupRedButtonAuto) {
        StartLoadingAnimation();
    } else {
        StopLoadingAnimation();
    }
}

void CSetupRedButtonAutoController::StartLoadingAnimation()
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kAnimationName, 1.0f);
    if (!animation) {
        return;
    }
    // Set on every round, since OnLoadingAnimationFinished comes back through this method to build
    // the next one.
    animation->SetFinishedCallback(this, &CSetupRedButtonAutoController::OnLoadingAnimationFinished);
    CLKBaseItem* bubbles[3] = {};
    for (int bubble = kLeft; bubble <= kRight; ++bubble) {
        bubbles[bubble] = RequireItem(kBubbles[bubble]);
        // All three bubbles are looked up before a track is added or a property is changed, so a
        // missing one leaves the other two as they were and the animation without tracks.
        if (!bubbles[bubble]) {
            return;
        }
    }
    for (int bubble = kLeft; bubble <= kRight; ++bubble) {
        const CTString prefix = kTracks[bubble].prefix;
        animation->AddTrack(prefix + "_scale_x", bubbles[bubble], "scale-width", false);
        animation->AddTrack(prefix + "_scale_y", bubbles[bubble], "scale-height", false);
    }
    for (int bubble = kLeft; bubble <= kRight; ++bubble) {
        const CTString prefix = kTracks[bubble].prefix;
        animation->AddTrack(prefix + "_x_padding", bubbles[bubble], kTracks[bubble].xPaddingProperty, true);
    }
    for (int bubble = kLeft; bubble <= kRight; ++bubble) {
        animation->AddTrack(CTString(kTracks[bubble].prefix) + "_y_padding", bubbles[bubble], "padding-bottom", true);
    }
    // Only the left bubble is measured; its growth serves all three, which are thereby treated as
    // equal in size.
    const float width = ReadSize(bubbles[kLeft], "width");
    const float height = ReadSize(bubbles[kLeft], "height");
    const float x = (1.5f * width - width) * 0.5f;
    // Half of what a bubble gains at scale 1.5: a height of 100 gives (150 - 100) * 0.5 = 25.
    // Padding plus half the height is then 25 + 50 = 75 at rest and 0 + 75 = 75 when swollen,
    // which keeps the middle in place.
    const float y = (1.5f * height - height) * 0.5f;
    // kSteps has no step at 0 percent, so the starting values are written to the items before the
    // keyframes are added.
    for (CLKBaseItem* bubble : bubbles) {
        bubble->SetProperty<float>("scale-width", 1.0f);
        bubble->SetProperty<float>("scale-height", 1.0f);
        bubble->SetProperty<float>("padding-bottom", y);
        bubble->SetVisible(true);
    }
    bubbles[kLeft]->SetProperty<float>("padding-left", x);
    bubbles[kRight]->SetProperty<float>("padding-right", x);
    bubbles[kCenter]->SetProperty<float>("padding-right", 0.0f);
    // One step feeds four tracks. With x and y at 25, the left step at 33.33 gives scale 1 for
    // both directions and 25 for both paddings.
    for (const Step& step : kSteps) {
        const CTString prefix = kTracks[step.bubble].prefix;
        animation->AddFloatKeyframe(prefix + "_scale_x", step.endPercent, step.scale, &EaseLinear);
        animation->AddFloatKeyframe(prefix + "_scale_y", step.endPercent, step.scale, &EaseLinear);
        animation->AddFloatKeyframe(prefix + "_x_padding", step.endPercent, step.xGrowths * x, &EaseLinear);
        animation->AddFloatKeyframe(prefix + "_y_padding", step.endPercent, step.yGrowths * y, &EaseLinear);
    }
}

// Brings back the scales only; StartLoadingAnimation writes the paddings itself before each round.
void CSetupRedButtonAutoController::StopLoadingAnimation()
{
    for (const char* path : kBubbles) {
        if (CLKBaseItem* bubble = FindItem(path)) {
            bubble->SetProperty<float>("scale-width", 1.0f);
            bubble->SetProperty<float>("scale-height", 1.0f);
        }
    }
    CLKAnimationManager::Get().RemoveAnimation(kAnimationName);
}

void CSetupRedButtonAutoController::OnLoadingAnimationFinished(CLKAnimation*) { StartLoadingAnimation(); }

void CSetupRedButtonManualController::Connect(bool connect)
{
    using Self = CSetupRedButtonManualController;
    Bind(connect, "background_sonartype.IDTechButton", "onClicked", this, &Self::OnIDTechClicked);
    Bind(connect, "background_sonartype.TarvexButton", "onClicked", this, &Self::OnTarvexClicked);
    Bind(connect, "background_sonartype.IDKButton", "onClicked", this, &Self::OnProviderIDKClicked);
    Bind(connect, "background.autodetect", "onClicked", this, &Self::OnAutodetectClicked);
    Bind(connect, "ContinueButton", "onClicked", this, &Self::OnContinueClicked);
}

void CSetupRedButtonManualController::OnTarvexClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseProvider(1, kProviderButtons[0]);
}

void CSetupRedButtonManualController::OnIDTechClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseProvider(0, kProviderButtons[1]);
}

// Sends 0, the same code as IDTech; the two choices differ only in the button shown as selected.
void CSetupRedButtonManualController::OnProviderIDKClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseProvider(0, kProviderButtons[2]);
}

void CSetupRedButtonManualController::OnAutodetectClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendRetryRedButtonAuto();
    }
}

void CSetupRedButtonManualController::OnContinueClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupRedButton(m_provider);
    }
}

// Each button has a twin whose path ends in "Selected", and one of the two is visible at a time.
// Resetting all pairs first turns the earlier choice back. The code is kept in m_provider even
// without a mode, and OnContinueClicked sends it again from there.
void CSetupRedButtonManualController::ChooseProvider(int provider, const char* button)
{
    ResetProviderButtons();
    SetItemVisible(StringFormat("%sSelected", button), true);
    SetItemVisible(button, false);
    m_provider = provider;
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupRedButton(m_provider);
    }
}

void CSetupRedButtonManualController::ResetProviderButtons()
{
    for (const char* button : kProviderButtons) {
        SetItemVisible(button, true);
        SetItemVisible(StringFormat("%sSelected", button), false);
    }
}

void CSetupRedButtonManualController::Reset()
{
    ResetProviderButtons();
    SetItemVisible("ContinueButton", false);
}

}  // namespace Admin
