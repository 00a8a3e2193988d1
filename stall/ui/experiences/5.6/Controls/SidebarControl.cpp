/*
 * Runs a sidebar with two media slots: the primary for a suggested item, the secondary for the
 * suggestion's second asset or, without one, an entry of the sidebar's own playlist. Build creates
 * the items and connects each slot's expiry event, and Show attaches the tree to the main base.
 * Refresh compares the driver's suggestion with the remembered rule and updates slots and report
 * only after a change or a new Show. The asset controllers are looked up in the item tree, so
 * Build has to run before the slots can show anything.
 */
#include "stall/ui/experiences/5.6/Controls/SidebarControl.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/CubicBezierEasing.h"
#include "stall/ui/experiences/5.6/Controllers/AssetController.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Exp56 {

namespace {

constexpr const char* kSidebarControlCategory = "SidebarControl";
// Each sidebar's own: a phase may hold several.
constexpr const char* kPrimaryEntry = "SidebarPrimaryAsset";
constexpr const char* kTransition = "SidebarControlTransition";

// Gives null for a missing item, an item of another type and a controller of another type alike,
// so callers need a single test.
CAssetController* AssetOf(CLKBaseItem* item)
{
    auto* core = dynamic_cast<Core::CLKItem*>(item);
    return core ? dynamic_cast<CAssetController*>(core->GetController()) : nullptr;
}

}  // namespace

CSidebarControl::~CSidebarControl()
{
    // The animations hold tracks on items of this tree, so they go before the tree is deleted.
    RemoveAnimation(kPrimaryEntry, this);
    RemoveAnimation(kTransition, this);
    DeleteItem(m_rootItem);
}

// Null means either no driver or no suggestion. Callers ask again each time instead of keeping the
// pointer.
const CExperiencePlaylistItemSet* CSidebarControl::Suggestion() const
{
    CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>();
    return driver ? driver->GetSuggestion() : nullptr;
}

void CSidebarControl::Build()
{
    m_rootItem = NewRootItem("Item", GetFrame());
    if (!m_rootItem) {
        return;
    }
    m_sidebarItem = NewItem("Sidebar");
    if (m_sidebarItem) {
        SetAnchorsOf(m_sidebarItem, LKAnchors::Fill);
        m_sidebarItem->SetVisible(true);
        m_rootItem->AddChild("Item", m_sidebarItem);
        m_rootItem->LayoutTree();
        // Ties a slot's item path to its id suffix, the member that receives the controller and
        // the handler for expired media, so both slots are set up by the same loop.
        struct Slot {
            const char* path;
            const char* suffix;
            CAssetController** asset;
            void (CSidebarControl::*expired)(CLKBaseItem*, const LKEventArgument&);
        };
        for (const Slot& slot :
             { Slot { "base.primary.asset", "_PrimaryAsset", &m_primaryAsset, &CSidebarControl::OnPrimaryExpired },
               Slot { "base.secondary.asset", "_SecondaryAsset", &m_secondaryAsset,
                      &CSidebarControl::OnSecondaryExpired } }) {
            CLKBaseItem* item = m_sidebarItem->FindItem(slot.path);
            *slot.asset = AssetOf(item);
            if (*slot.asset) {
                (*slot.asset)->SetItemId(GetName() + slot.suffix);
                (*slot.asset)->SetOwnerControl(this);
                // The item cannot be null here, since a controller was found through it.
                item->SetEventHandler("onAssetExpired", this, slot.expired);
            }
        }
    }
    // An empty id stands for no suggestion, so the first Refresh that finds a rule with an id
    // treats it as a change.
    m_ruleId.clear();
    m_playlistIndex = 0;
    if (!GetPlaylistItems().empty()) {
        ShowEntry(m_secondaryAsset, GetPlaylistItems()[0]);
    }
}

void CSidebarControl::ShowEntry(CAssetController* slot, const CExperiencePlaylistItem& entry)
{
    // A missing slot or mode is skipped quietly, so callers may pass a slot pointer without
    // testing it.
    CRetailUIMode* mode = RetailMode();
    if (!slot || !mode) {
        return;
    }
    CExperienceAsset asset;
    mode->BuildExperienceAsset(asset, entry);
    slot->SetAsset(asset);
    slot->ShowAsset();
}

void CSidebarControl::OnTimerElapsed()
{
    if (m_primaryAsset) {
        m_primaryAsset->OnSecondElapsed();
    }
    if (m_secondaryAsset) {
        m_secondaryAsset->OnSecondElapsed();
    }
}

void CSidebarControl::Show()
{
    if (!m_rootItem) {
        return;
    }
    // The fade-out leaves the root moved to the left and faded. Setting frame and opacity again
    // undoes that before the tree is attached.
    m_rootItem->SetFrame(GetFrame());
    MakeLayersOpaque(m_rootItem);
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild("SidebarControl", m_rootItem);
    }
    if (m_sidebarItem) {
        // The suggestion parts start hidden; UpdateSuggestion brings them back when there is
        // something to recommend.
        m_sidebarItem->SetProperty("recommends-visible", false);
        m_sidebarItem->SetProperty("primary-visible", false);
    }
    // Makes the next Refresh restore the suggestion even when its rule is the same as before.
    m_shownSinceRefresh = true;
    for (CAssetController* asset : { m_primaryAsset, m_secondaryAsset }) {
        if (asset) {
            asset->Resume(true);
        }
    }
}

void CSidebarControl::Hide()
{
    RemoveAnimation(kPrimaryEntry, this);
    RemoveAnimation(kTransition, this);
    // The tree is only detached, so Show can attach it again without another Build. The rule id is
    // kept as well.
    DetachItem(m_rootItem);
    ReportSuggestiveSellEnded();
}

void CSidebarControl::Refresh()
{
    const CExperiencePlaylistItemSet* suggestion = Suggestion();
    // With "A" remembered, a suggestion "A" is no change, while "B" or no suggestion at all is
    // one.
    const bool changed = suggestion ? m_ruleId != suggestion->RuleID : !m_ruleId.empty();
    LOG_TRACE(kSidebarControlCategory, "%s", changed ? "Suggestive Sell Rule Changed" : "Same Suggestive Sell Rule");
    const bool restore = m_shownSinceRefresh && suggestion;
    // Cleared before the early return, so one Show counts for one Refresh only.
    m_shownSinceRefresh = false;
    if (!changed && !restore) {
        return;
    }
    if (suggestion) {
        m_ruleId = suggestion->RuleID;
        // Also runs for a restored suggestion with the same rule, because Hide has reported the
        // earlier one as ended.
        ReportSuggestiveSell(suggestion->PLU, suggestion->PrimaryAsset.MediaID, suggestion->SecondaryAsset.MediaID,
                             suggestion->CopyID, suggestion->RuleName);
    } else {
        m_ruleId.clear();
        ReportSuggestiveSellEnded();
    }
    UpdateSuggestion();
}

void CSidebarControl::UpdateSuggestion()
{
    const CExperiencePlaylistItemSet* suggestion = Suggestion();
    if (suggestion && !suggestion->PrimaryAsset.MediaID.empty()) {
        if (m_sidebarItem) {
            m_sidebarItem->SetProperty("recommends-text", CTString(RecommendsText()));
            m_sidebarItem->SetProperty("recommends-visible", true);
        }
        ShowEntry(m_primaryAsset, suggestion->PrimaryAsset);
        if (m_primaryAsset) {
            m_primaryAsset->Resume(true);
        }
        // A running entry must not be restarted: PlayPrimaryEntry takes the current y as the
        // resting place, and halfway through that would be wrong.
        if (!IsAnimationRunning(kPrimaryEntry, this)) {
            PlayPrimaryEntry();
        }
    } else if (m_sidebarItem) {
        m_sidebarItem->SetProperty("recommends-visible", false);
    }
    // The suggestion's own asset wins over the playlist. The index does not move meanwhile, so the
    // playlist later goes on from the same entry. With neither, the slot keeps what it has.
    if (suggestion && !suggestion->SecondaryAsset.MediaID.empty()) {
        ShowEntry(m_secondaryAsset, suggestion->SecondaryAsset);
    } else if (m_playlistIndex < GetPlaylistItems().size()) {
        ShowEntry(m_secondaryAsset, GetPlaylistItems()[m_playlistIndex]);
    } else {
        return;
    }
    if (m_secondaryAsset) {
        m_secondaryAsset->Resume(true);
    }
}

std::string CSidebarControl::RecommendsText() const
{
    static const std::string kKey = "Sidebar_RecommendsText";
    CRetailUIMode* mode = RetailMode();
    // Without a mode the key itself is used, so that case also ends in the English words.
    const std::string text = mode ? mode->GetCopyText(kKey) : kKey;
    // A campaign without these words keeps the English ones rather than show the key.
    return text == kKey ? "Recommended for you" : text;
}

void CSidebarControl::PlayPrimaryEntry()
{
    CLKBaseItem* primary = m_sidebarItem ? m_sidebarItem->FindItem("base.primary") : nullptr;
    if (!primary) {
        return;
    }
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kPrimaryEntry, 1.0f, this);
    if (!animation) {
        return;
    }
    // Read before the item is moved, as all keyframes refer to it. With y 200 and height 100, the
    // item starts at 100, drops to 235 at 60, swings to 185 and 210, and rests at 200. Opacity is
    // full at the first of these.
    const float y0 = primary->GetY();
    animation->AddTrack("y", primary, "y", false);
    animation->AddTrack("opacity", primary, "opacity", false);
    primary->SetProperty<float>("y", y0 - primary->GetHeight());
    primary->SetProperty<float>("opacity", 0.0f);
    primary->SetVisible(true);
    animation->AddFloatKeyframe("y", 60.0f, y0 + 35, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("opacity", 60.0f, 1.0f, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("y", 75.0f, y0 - 15, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("y", 90.0f, y0 + 10, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("y", 100.0f, y0, &EaseBezierOutCubic);
}

void CSidebarControl::OnPrimaryExpired(CLKBaseItem*, const LKEventArgument&)
{
    // This slot has no playlist to move on in, so the same media is loaded again.
    if (m_primaryAsset) {
        m_primaryAsset->ReloadMedia(false);
    }
}

void CSidebarControl::OnSecondaryExpired(CLKBaseItem*, const LKEventArgument&)
{
    const CExperiencePlaylistItemSet* suggestion = Suggestion();
    const size_t count = GetPlaylistItems().size();
    if (!(suggestion && !suggestion->SecondaryAsset.MediaID.empty())) {
        const unsigned old = m_playlistIndex;
        // Three entries run 0, 1, 2, 0. With fewer than two the index becomes 0; if it was 0
        // already, nothing has moved and the current media is reloaded below.
        m_playlistIndex = count >= 2 ? static_cast<unsigned>((m_playlistIndex + 1) % count) : 0;
        if (m_playlistIndex != old && m_playlistIndex < count) {
            ShowEntry(m_secondaryAsset, GetPlaylistItems()[m_playlistIndex]);
            if (m_secondaryAsset) {
                m_secondaryAsset->Resume(true);
            }
            return;
        }
    }
    if (m_secondaryAsset) {
        m_secondaryAsset->ReloadMedia(false);
    }
}

void CSidebarControl::PlayAnimation(const std::string& name)
{
    if (name != "FadeOut" || !m_rootItem) {
        return;
    }
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kTransition, 1.0f, this);
    if (!animation) {
        return;
    }
    animation->AddTrack("x", m_rootItem, "x", false);
    // The target comes from the position at the start: from x 0 with a width of 400, the sidebar
    // slides to -400.
    animation->AddFloatKeyframe("x", 100.0f, m_rootItem->GetX() - m_rootItem->GetWidth(), &EaseQuadIn);
    AddFadeTracks(animation, m_rootItem);
}

bool CSidebarControl::IsAnimationFinished(const std::string& name)
{
    // Other names count as finished at once, and so does a fade-out that never started, so a
    // caller waiting for the end is not held up.
    return name != "FadeOut" || !IsAnimationRunning(kTransition, this);
}

void CSidebarControl::OnEvent(const std::string& eventName, void* data)
{
    if (eventName == "ActionClosed") {
        if (!data) {
            LOG_WARNING(kSidebarControlCategory, "Expected Action Id to be present.");
            return;
        }
        // The cast is unchecked: whoever sends this event must pass the address of a std::string.
        const std::string& actionId = *static_cast<const std::string*>(data);
        for (CAssetController* asset : { m_primaryAsset, m_secondaryAsset }) {
            if (asset) {
                asset->OnActionClosed("ActionClosed", actionId);
                // Resumes the videos that OnActionPressed paused, in both slots, whichever of them
                // the action came from.
                asset->ResumeVideo();
            }
        }
    } else if (eventName == "LanguageUpdated") {
        // A new language leaves the rule the same, so Refresh could return early. Calling the
        // update directly renews texts and media without reporting the suggestion again.
        UpdateSuggestion();
    }
}

void CSidebarControl::SetOverlayActive(bool active)
{
    for (CAssetController* asset : { m_primaryAsset, m_secondaryAsset }) {
        if (asset) {
            active ? asset->PauseVideo() : asset->ResumeVideo();
        }
    }
}

void CSidebarControl::OnActionPressed(const std::string& actionId, const CExperienceAsset& asset,
                                      const LKRect& itemFrame)
{
    // Both slots pause before the driver handles the action; the ActionClosed event lets them play
    // on.
    SetOverlayActive(true);
    if (CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>()) {
        driver->OnAssetAction(actionId, GetName(), asset, itemFrame);
    }
}

}  // namespace Exp56
