/*
 * Shows a playlist in one of three ways: a slider that moves assets sideways, a slideshow that
 * swaps two stacked assets, or a tabbed panel that fades between them. Build makes the item tree,
 * Show hangs it under the main base and Hide takes it off again, so one tree serves repeated
 * showings. The current asset slot gets the timer ticks, and its onAssetExpired event moves the
 * control on; the slots then change roles and a spare one is loaded ahead. Shared code fills the
 * slots and keeps in m_slotEntries which playlist index was loaded into them.
 */
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/5.6/Controllers/AssetController.h"
#include "stall/ui/experiences/5.6/Controllers/LearnMoreController.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cstdlib>

namespace Exp56 {

namespace {

// A null slot gives a null item, so callers need one test for both a slot that was never made and
// a slot without an item.
CLKBaseItem* ItemOf(CAssetController* slot) { return slot ? slot->GetItem() : nullptr; }

void DeleteSlot(CAssetController* slot) { DeleteItem(ItemOf(slot)); }

// An item that still has a parent is left alone, because it goes with the tree it hangs in;
// deleting it here as well would free it twice.
void DeleteIfDetached(CLKBaseItem* item)
{
    if (item && !item->GetParent()) {
        delete item;
    }
}

// Does nothing while no 5.6 driver is current. The slider and the tabbed panel call it from Show,
// the slideshow once its playlist has come round.
void TellFirstRunComplete()
{
    if (CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>()) {
        driver->SetFirstRunComplete();
    }
}

}  // namespace

// ---- Shared ----

CCarouselControl::~CCarouselControl() = default;

// Makes an unattached asset item and returns its controller, or null when the item or its
// controller is not of the expected kind. The caller must put the item into a tree or delete it
// itself, and must cope with null.
CAssetController* CCarouselControl::NewSlot(const std::string& itemId, float width, float height)
{
    CLKBaseItem* item = NewItem("Asset");
    auto* core = dynamic_cast<Core::CLKItem*>(item);
    auto* slot = core ? dynamic_cast<CAssetController*>(core->GetController()) : nullptr;
    // One test covers a missing item, an item of another class and a controller of another class.
    // The item may be null here, which delete accepts.
    if (!slot) {
        delete item;
        LOG_WARNING(m_category, "Could not create an asset item for %s", itemId.c_str());
        return nullptr;
    }
    SetAnchorsOf(item, LKAnchors::None);
    item->SetFrame(LKRect(0, 0, width, height));
    item->SetVisible(true);
    slot->SetItemId(itemId);
    slot->SetOwnerControl(this);
    // A slot made where a deleted one was holds no entry yet.
    m_slotEntries.erase(slot);
    return slot;
}

// Fills a slot from the playlist entry at index. A null slot, a missing mode or an index outside 0
// to Count() - 1 leaves the slot and its recorded entry as they were, so callers can pass the
// result of NewSlot on unchecked, and an empty playlist loads nothing.
void CCarouselControl::Load(CAssetController* slot, int index)
{
    CRetailUIMode* mode = RetailMode();
    if (!slot || !mode || index < 0 || index >= Count()) {
        return;
    }
    CExperienceAsset asset;
    mode->BuildExperienceAsset(asset, GetPlaylistItems()[static_cast<size_t>(index)]);
    slot->SetAsset(asset);
    slot->ShowAsset();
    // Recorded last, so that the map names an entry only once the slot has really been given it;
    // RelabelSlots relies on this.
    m_slotEntries[slot] = index;
}

// Builds the asset again for the entry recorded for the slot and hands it to Relabel rather than
// to SetAsset and ShowAsset as Load does. The index comes from m_slotEntries and not from the
// slot's role, so it is right whatever rotation has happened since.
void CCarouselControl::RelabelSlots()
{
    CRetailUIMode* mode = RetailMode();
    if (!mode) {
        return;
    }
    for (CAssetController* slot : AllSlots()) {
        const auto entry = m_slotEntries.find(slot);
        // Skips slots that were never made, slots that were never loaded, and entries that lie
        // past the end of a playlist that is now shorter: entry 4 is skipped when Count() is 4.
        if (!slot || entry == m_slotEntries.end() || entry->second >= Count()) {
            continue;
        }
        CExperienceAsset asset;
        mode->BuildExperienceAsset(asset, GetPlaylistItems()[static_cast<size_t>(entry->second)]);
        slot->Relabel(asset);
    }
}

// The handler has the base class's member type, so the controls cast their own handler to it. That
// holds because the event is bound to this, which is an object of the very class that declares the
// handler. The controls connect the current slot and disconnect it when it gives up that role;
// otherwise a slot in waiting could move the playlist on.
void CCarouselControl::ConnectExpiry(CAssetController* slot,
                                     void (CCarouselControl::*handler)(CLKBaseItem*, const LKEventArgument&))
{
    if (CLKBaseItem* item = ItemOf(slot)) {
        item->SetEventHandler("onAssetExpired", this, handler);
    }
}

void CCarouselControl::DisconnectExpiry(CAssetController* slot)
{
    if (CLKBaseItem* item = ItemOf(slot)) {
        // An empty delegate takes the place of the handler, which is how the event is
        // disconnected.
        item->SetEventHandler("onAssetExpired", LKEventDelegate());
    }
}

// Hangs the finished tree under the main base. The frame is set again at each showing, so a
// control whose frame changed while it was hidden comes back in the right place. Without a main
// base the root simply stays unattached.
void CCarouselControl::AttachRoot(const char* id)
{
    if (!m_rootItem) {
        return;
    }
    SetAnchorsOf(m_rootItem, LKAnchors::None);
    m_rootItem->SetFrame(GetFrame());
    m_rootItem->SetVisible(true);
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild(id, m_rootItem);
    }
}

void CCarouselControl::OnEvent(const std::string& eventName, void* data)
{
    // Asset texts are resolved as an asset is built: a new language builds the shown entries again.
    if (eventName == "LanguageUpdated") {
        RelabelSlots();
        return;
    }
    if (eventName != "ActionClosed") {
        return;
    }
    if (!data) {
        LOG_WARNING(m_category, "Expected Action Id to be present.");
        return;
    }
    // For ActionClosed, data must point to a std::string holding the action id; the cast cannot
    // check that, so whoever raises the event has to keep to it.
    const std::string& actionId = *static_cast<const std::string*>(data);
    // The closed action is told to the slots that exist, not just to the current one, since
    // rotation may have moved the slot that raised it into another role. The video is resumed
    // afterwards, and for the current slot alone.
    for (CAssetController* slot : AllSlots()) {
        if (slot) {
            slot->OnActionClosed("ActionClosed", actionId);
        }
    }
    if (CAssetController* current = CurrentSlot()) {
        current->ResumeVideo();
    }
}

// Pauses the current video before the action goes to the driver. The matching resume is in
// OnEvent, when ActionClosed arrives.
void CCarouselControl::OnActionPressed(const std::string& actionId, const CExperienceAsset& asset,
                                       const LKRect& itemFrame)
{
    if (CAssetController* current = CurrentSlot()) {
        current->PauseVideo();
    }
    RequestAction(actionId, asset, itemFrame);
}

// Passes the control's own name along, so the driver knows which control the action came from.
// Without a current 5.6 driver the request is dropped.
void CCarouselControl::RequestAction(const std::string& actionId, const CExperienceAsset& asset,
                                     const LKRect& itemFrame)
{
    if (CExperienceDriver_56* driver = CurrentDriver<CExperienceDriver_56>()) {
        driver->OnAssetAction(actionId, GetName(), asset, itemFrame);
    }
}

// ---- Slider ----

CSliderControl::~CSliderControl()
{
    // The animations go first: their tracks point at slot items inside the tree, and their
    // finished callback points at this object, so neither may outlive the deletion below.
    RemoveAnimation(AnimationName("SlideForward"));
    RemoveAnimation(AnimationName("SlideBackward"));
    DeleteItem(m_rootItem);
}

// Makes one arrow: a layer anchored to its side and centred vertically, with a button filling it.
// If either item cannot be made, the other is deleted and null is returned, which Build accepts by
// leaving that arrow out.
CLKBaseItem* CSliderControl::NavLayer(bool left)
{
    CLKBaseItem* layer = NewItem("Layer");
    CLKBaseItem* button = NewItem("Button");
    if (!layer || !button) {
        delete layer;
        delete button;
        return nullptr;
    }
    const LKRect& frame = GetFrame();
    SetAnchorsOf(layer, (left ? LKAnchors::Left : LKAnchors::Right) | LKAnchors::VerticalCenter);
    // The size follows the control's frame: for 1920 by 1080 the layer is about 193 wide and 343
    // high.
    layer->SetSize(LKPoint(0.10052083f * frame.width, 0.3175925f * frame.height));
    layer->SetVisible(true);
    SetAnchorsOf(button, LKAnchors::Fill);
    button->SetVisible(true);
    button->SetProperty("observation-screen-name", CTString(left ? "Slider_LeftNavBtn" : "Slider_RightNavBtn"));
    button->SetProperty("control-id", CTString(GetName()));
    button->SetProperty("image-idle", CTString(left ? "SliderArrowButton_Left.png" : "SliderArrowButton_Right.png"));
    // The disabled button shows the same picture as the pressed one.
    const CTString pressed(left ? "SliderArrowButton_Left_Pressed.png" : "SliderArrowButton_Right_Pressed.png");
    button->SetProperty("image-pressed", pressed);
    button->SetProperty("image-disabled", pressed);
    button->SetProperty("text", CTString(""));
    button->SetProperty("disabled", false);
    layer->AddChild(left ? "leftNavigationBtn" : "rightNavigationBtn", button);
    layer->ConnectEvent(left ? "leftNavigationBtn" : "rightNavigationBtn", "onClicked", this,
                        left ? &CSliderControl::OnLeftArrow : &CSliderControl::OnRightArrow);
    return layer;
}

// Creates three slots once and reuses them for the whole playlist. If the root or the clip cannot
// be made, Build stops early and the slot pointers stay null, which is why the later methods test
// them.
void CSliderControl::Build()
{
    m_rootItem = NewItem("Slider");
    if (!m_rootItem) {
        return;
    }
    // The end of a slide reaches the control through these two events on its own root item:
    // OnSlideFinished fires them and the handlers rotate the slots.
    m_rootItem->SetEventHandler("onSlideForwardComplete", this, &CSliderControl::OnSlideForwardComplete);
    m_rootItem->SetEventHandler("onSlideBackwardComplete", this, &CSliderControl::OnSlideBackwardComplete);
    m_currentIndex = 0;
    m_rootItem->SetFrame(GetFrame());
    m_slideClip = NewItem("Clip");
    if (!m_slideClip) {
        return;
    }
    SetAnchorsOf(m_slideClip, LKAnchors::Fill);
    m_slideClip->SetVisible(true);
    m_rootItem->AddChild("slideClipArea", m_slideClip);
    const float width = GetFrame().width;
    const float height = GetFrame().height;
    struct Slot {
        const char* suffix;
        CAssetController** slot;
        int index;
        float x;
    };
    // The current slot stands at x 0, with the previous one a full width to the left and the next
    // one a full width to the right, both outside the clip. For a width of 1920 that is 0, -1920
    // and 1920. The table holds the address of the member pointer, so the loop can fill in the
    // member itself.
    for (const Slot& slot : { Slot { "A", &m_currentSlide, m_currentIndex, 0 },
                              Slot { "C", &m_previousSlide, Previous(m_currentIndex), -width },
                              Slot { "B", &m_nextSlide, Next(m_currentIndex), width } }) {
        const std::string itemId = "SliderControl_" + GetName() + "_" + slot.suffix;
        *slot.slot = NewSlot(itemId, width, height);
        if (!*slot.slot) {
            continue;
        }
        (*slot.slot)->GetItem()->SetPosition(LKPoint(slot.x, 0));
        m_slideClip->AddChild(itemId.c_str(), (*slot.slot)->GetItem());
        Load(*slot.slot, slot.index);
    }
    ConnectExpiry(m_currentSlide, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                      &CSliderControl::OnCurrentExpired));
    m_leftNavLayer = NavLayer(true);
    m_rightNavLayer = NavLayer(false);
    if (m_leftNavLayer) {
        m_rootItem->AddChild("leftNavBtnLayer", m_leftNavLayer);
    }
    if (m_rightNavLayer) {
        m_rootItem->AddChild("rightNavBtnLayer", m_rightNavLayer);
    }
    m_rootItem->LayoutTree();
}

bool CSliderControl::IsSliding() const
{
    return IsAnimationRunning(AnimationName("SlideForward")) || IsAnimationRunning(AnimationName("SlideBackward"));
}

// Ticks are held back during a slide, so the time of the current asset does not run while it is
// moving out.
void CSliderControl::OnTimerElapsed()
{
    if (!IsSliding() && m_currentSlide) {
        m_currentSlide->OnSecondElapsed();
    }
}

void CSliderControl::Show()
{
    AttachRoot("Slider");
    if (m_rootItem) {
        m_rootItem->LayoutTree();
    }
    if (m_currentSlide) {
        m_currentSlide->Resume(true);
    }
    TellFirstRunComplete();
}

// A slide still under way is counted as finished: the rotation is run directly, so m_currentIndex
// and the slot roles move on together, and the animation is then removed by its name.
void CSliderControl::Hide()
{
    if (IsAnimationRunning(AnimationName("SlideForward"))) {
        SlideForwardComplete();
        RemoveAnimation(AnimationName("SlideForward"));
    }
    if (IsAnimationRunning(AnimationName("SlideBackward"))) {
        SlideBackwardComplete();
        RemoveAnimation(AnimationName("SlideBackward"));
    }
    DetachItem(m_rootItem);
}

// Loads the three slots again from the playlist without changing their roles or the current index.
void CSliderControl::OnOverlayShown()
{
    Load(m_currentSlide, m_currentIndex);
    Load(m_previousSlide, Previous(m_currentIndex));
    Load(m_nextSlide, Next(m_currentIndex));
}

void CSliderControl::SetOverlayActive(bool active)
{
    if (m_currentSlide) {
        active ? m_currentSlide->PauseVideo() : m_currentSlide->ResumeVideo();
    }
}

// An expiry that arrives during a slide is ignored. Starting a second slide would move slots whose
// roles have not been rotated yet; the arrow handlers keep the same rule.
void CSliderControl::OnCurrentExpired(CLKBaseItem*, const LKEventArgument&)
{
    if (!IsSliding()) {
        LOG_DEBUG(m_category, "Current asset expired. Transitioning forward.");
        SlideForward();
    }
}

void CSliderControl::OnRightArrow(CLKBaseItem*, const LKEventArgument&)
{
    if (!IsSliding()) {
        LOG_DEBUG(m_category, "Transitioning forward.");
        SlideForward();
    }
}

void CSliderControl::OnLeftArrow(CLKBaseItem*, const LKEventArgument&)
{
    if (!IsSliding()) {
        LOG_DEBUG(m_category, "Transitioning backward.");
        SlideBackward();
    }
}

// Moves the current slot to currentTarget and the incoming one to 0 over the same time, so they
// travel edge to edge. Going forward at width 1920, the current slot runs from 0 to -1920 and the
// next from 1920 to 0. The slots and the index do not change roles here; that waits for the
// finished callback.
void CSliderControl::Slide(const char* kind, CAssetController* incoming, float currentTarget)
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(AnimationName(kind).c_str(), 0.75f);
    if (!animation || !m_currentSlide || !incoming) {
        // An animation that was created but cannot be used must be removed again, or IsSliding
        // could go on finding it under its name and block later slides. The index and the slots
        // are left as they were.
        if (animation) {
            RemoveAnimation(AnimationName(kind));
        }
        LOG_WARNING(m_category, "Could not start slide %s animation.",
                    std::string(kind) == "SlideForward" ? "forward" : "backward");
        return;
    }
    animation->AddTrack("CurrentSlide-x", m_currentSlide->GetItem(), "x", false);
    animation->AddTrack("BufferSlide-x", incoming->GetItem(), "x", false);
    animation->AddFloatKeyframe("CurrentSlide-x", 100.0f, currentTarget, &EaseLinear);
    animation->AddFloatKeyframe("BufferSlide-x", 100.0f, 0.0f, &EaseLinear);
    animation->SetFinishedCallback(this, &CSliderControl::OnSlideFinished);
}

void CSliderControl::SlideForward() { Slide("SlideForward", m_nextSlide, -GetFrame().width); }

void CSliderControl::SlideBackward() { Slide("SlideBackward", m_previousSlide, GetFrame().width); }

// The finished animation is already out of the registry here, so the rotation runs while no slide does.
void CSliderControl::OnSlideFinished(CLKAnimation* animation)
{
    if (!m_rootItem || !animation) {
        return;
    }
    // Both directions share one callback, so the direction is read back from the name under which
    // Slide created the animation.
    const bool forward = std::string(animation->GetName()) == AnimationName("SlideForward");
    m_rootItem->FireEvent(forward ? "onSlideForwardComplete" : "onSlideBackwardComplete");
}

void CSliderControl::OnSlideForwardComplete(CLKBaseItem*, const LKEventArgument&) { SlideForwardComplete(); }

void CSliderControl::OnSlideBackwardComplete(CLKBaseItem*, const LKEventArgument&) { SlideBackwardComplete(); }

// Rotates the three roles by one step without creating any item. Starting at index 0, the slot
// with entry 1 becomes current, the slot with entry 0 becomes previous, and the old previous slot
// is free to be loaded as the new next one. It is called both from the slide's end event and from
// Hide.
void CSliderControl::SlideForwardComplete()
{
    CAssetController* oldPrevious = m_previousSlide;
    m_previousSlide = m_currentSlide;
    m_currentSlide = m_nextSlide;
    m_nextSlide = oldPrevious;
    m_currentIndex = Next(m_currentIndex);
    // Runs after the rotation, so m_previousSlide is now the slot that was current and still has
    // the expiry handler.
    DisconnectExpiry(m_previousSlide);
    ConnectExpiry(m_currentSlide, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                      &CSliderControl::OnCurrentExpired));
    if (m_currentSlide) {
        m_currentSlide->Resume(true);
    }
    if (m_previousSlide) {
        m_previousSlide->ReloadMedia(true);
    }
    // m_currentIndex has already moved on, so this is the entry after the one now showing.
    Load(m_nextSlide, Next(m_currentIndex));
    if (CLKBaseItem* item = ItemOf(m_nextSlide)) {
        // The reused slot was waiting on the left. It has to jump to the right-hand side, from
        // -1920 to 1920 for instance, or the next forward slide would bring it in from the wrong
        // side.
        item->SetPosition(LKPoint(GetFrame().width, 0));
    }
}

// The mirror image of SlideForwardComplete: the old next slot is reused as the previous one,
// loaded with the entry before the new current one and moved to the left of the clip.
void CSliderControl::SlideBackwardComplete()
{
    CAssetController* oldNext = m_nextSlide;
    m_nextSlide = m_currentSlide;
    m_currentSlide = m_previousSlide;
    m_previousSlide = oldNext;
    m_currentIndex = Previous(m_currentIndex);
    DisconnectExpiry(m_nextSlide);
    ConnectExpiry(m_currentSlide, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                      &CSliderControl::OnCurrentExpired));
    if (m_currentSlide) {
        m_currentSlide->Resume(true);
    }
    if (m_nextSlide) {
        m_nextSlide->ReloadMedia(true);
    }
    Load(m_previousSlide, Previous(m_currentIndex));
    if (CLKBaseItem* item = ItemOf(m_previousSlide)) {
        item->SetPosition(LKPoint(-GetFrame().width, 0));
    }
}

// ---- Slideshow ----

CSlideshowControl::~CSlideshowControl() { DeleteItem(m_rootItem); }

void CSlideshowControl::Build()
{
    m_rootItem = NewItem("Item");
    if (!m_rootItem) {
        return;
    }
    m_rootItem->SetFrame(GetFrame());
    m_assetClip = NewItem("Clip");
    if (!m_assetClip) {
        return;
    }
    SetAnchorsOf(m_assetClip, LKAnchors::Fill);
    m_assetClip->SetVisible(true);
    m_rootItem->AddChild("assetClipArea", m_assetClip);
    m_rootItem->LayoutTree();
    m_currentIndex = 0;
    const float width = GetFrame().width;
    const float height = GetFrame().height;
    // The buffer slot exists only for two entries or more; with a single entry there is nothing to
    // change to. It is added before the current slot, so it lies behind it, and it stays hidden
    // until its turn.
    if (Count() >= 2) {
        const std::string id = "AssetControl_" + GetName() + "_B";
        if ((m_bufferSlide = NewSlot(id, width, height))) {
            m_assetClip->AddChild(id.c_str(), m_bufferSlide->GetItem());
            Load(m_bufferSlide, Next(0));
            m_bufferSlide->GetItem()->SetVisible(false);
        }
    }
    const std::string id = "AssetControl_" + GetName() + "_A";
    if ((m_currentSlide = NewSlot(id, width, height))) {
        m_assetClip->AddChild(id.c_str(), m_currentSlide->GetItem());
        Load(m_currentSlide, 0);
        ConnectExpiry(m_currentSlide, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                          &CSlideshowControl::OnCurrentExpired));
    }
}

void CSlideshowControl::OnTimerElapsed()
{
    if (m_currentSlide) {
        m_currentSlide->OnSecondElapsed();
    }
}

void CSlideshowControl::Show()
{
    AttachRoot("SlideshowControl");
    if (m_currentSlide) {
        m_currentSlide->Resume(true);
    }
}

void CSlideshowControl::Hide() { DetachItem(m_rootItem); }

void CSlideshowControl::OnOverlayShown()
{
    Load(m_currentSlide, static_cast<int>(m_currentIndex));
    if (m_bufferSlide) {
        Load(m_bufferSlide, Next(static_cast<int>(m_currentIndex)));
    }
}

void CSlideshowControl::SetOverlayActive(bool active)
{
    if (m_currentSlide) {
        active ? m_currentSlide->PauseVideo() : m_currentSlide->ResumeVideo();
    }
}

// Changes to the buffer slot at once, without an animation. The buffer was loaded ahead, so the
// new asset is already in place when it is made visible, and the slot that steps back is then
// loaded with the entry after it.
void CSlideshowControl::OnCurrentExpired(CLKBaseItem*, const LKEventArgument&)
{
    const int current = static_cast<int>(m_currentIndex);
    const int target = Next(current);
    // A target that is not above the current index means the playlist has come round: from entry 2
    // back to 0 in a list of three, or from 0 to 0 in a list of one. The first run is therefore
    // reported after a full pass, before the slot changes.
    if (current >= target) {
        TellFirstRunComplete();
    }
    if (m_bufferSlide && m_currentSlide && m_assetClip) {
        CLKBaseItem* old = m_currentSlide->GetItem();
        // Taking the outgoing item out and putting it back at position 0 places it behind the
        // incoming one. The pointer is kept in old because the swap below changes what
        // m_currentSlide means.
        m_assetClip->RemoveChild(old);
        m_assetClip->InsertChild(old->GetId(), old, 0);
        std::swap(m_currentSlide, m_bufferSlide);
        m_currentSlide->GetItem()->SetVisible(true);
        m_bufferSlide->GetItem()->SetVisible(false);
        m_currentIndex = static_cast<unsigned>(target);
        // After the swap m_bufferSlide is the slot that has just expired, so it is the one that
        // loses the handler.
        DisconnectExpiry(m_bufferSlide);
        ConnectExpiry(m_currentSlide, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                          &CSlideshowControl::OnCurrentExpired));
        m_currentSlide->Resume(true);
        Load(m_bufferSlide, Next(target));
        return;
    }
    // Reached without a buffer slot. A single entry starts again in the same slot; any other
    // target cannot be shown, so the index stays where it is and the error is logged.
    if (target == current) {
        if (m_currentSlide) {
            m_currentSlide->ReloadMediaWithEntry(true);
        }
    } else {
        LOG_ERROR(m_category, "Trying to transition slides from %d to %d, but no buffer asset exists", current, target);
    }
}

// ---- Tabbed ----

CTabbedControl::~CTabbedControl()
{
    // Stopped before any item is deleted, since its tracks refer to the two assets and its
    // callback to this object.
    RemoveAnimation(AnimationName("FadeTransition"));
    // What is held aside while hidden (or between fades) belongs to the control as much as the attached tree.
    for (CTabController* tab : m_tabs) {
        DeleteIfDetached(tab->GetItem());
    }
    DeleteIfDetached(ItemOf(m_currentAsset));
    DeleteIfDetached(ItemOf(m_bufferAsset));
    DeleteIfDetached(m_playlistEmptyItem);
    DeleteItem(m_rootItem);
}

// The slot takes the size of the display area beside the tabs. It comes back loaded but
// unattached: Show puts the current one into a container, and SelectTab the buffer.
CAssetController* CTabbedControl::NewTabbedSlot(int index)
{
    const std::string id = "TabbedControl_" + GetName() + "_" + std::to_string(index);
    CAssetController* slot = NewSlot(id, m_mainDisplayArea ? m_mainDisplayArea->GetWidth() : 0,
                                     m_mainDisplayArea ? m_mainDisplayArea->GetHeight() : 0);
    Load(slot, index);
    return slot;
}

// The old buffer is deleted first, so a buffer loaded for another entry is never left without an
// owner.
void CTabbedControl::ReplaceBuffer(int index)
{
    DeleteSlot(m_bufferAsset);
    m_bufferAsset = NewTabbedSlot(index);
}

void CTabbedControl::Build()
{
    m_rootItem = NewItem("Item");
    if (!m_rootItem) {
        return;
    }
    m_rootItem->SetFrame(GetFrame());
    const float width = GetFrame().width;
    const float height = GetFrame().height;
    // An empty playlist gets a placeholder and the Empty state. No tabs, containers or slots are
    // made, and the placeholder stays unattached until Show adds it.
    if (Count() == 0) {
        if ((m_playlistEmptyItem = NewItem("Rectangle"))) {
            SetAnchorsOf(m_playlistEmptyItem, LKAnchors::None);
            m_playlistEmptyItem->SetFrame(LKRect(0, 0, width, height));
            m_playlistEmptyItem->SetProperty("color", static_cast<int>(0xFFFFFFFFu));
            m_playlistEmptyItem->SetVisible(true);
            if (CLKBaseItem* title = NewItem("Text")) {
                SetAnchorsOf(title, LKAnchors::HorizontalCenter | LKAnchors::VerticalCenter);
                // The words at 40 points are wider than a sixth of a screen and would be cut: their box spans the
                // panel, and the words stand centred in it.
                title->SetSize(LKPoint(width, 0.1f * height));
                title->SetProperty("text", CTString("[style size=40]Playlist Empty[/style]"));
                title->SetVisible(true);
                m_playlistEmptyItem->AddChild("title", title);
            }
        }
        m_tabbedState = TabbedControlState::Empty;
        return;
    }
    m_selectedIndex = 0;
    // The tabs share the full height, and their width follows from it. With four entries in 1920
    // by 1080, a tab is 270 high and about 431 wide, which leaves about 1489 for the display area.
    m_tabHeight = height / static_cast<float>(Count());
    m_tabWidth = m_tabHeight * 1.565217f * 1.02f;
    m_tabClip = NewItem("Clip");
    m_mainDisplayArea = NewItem("Item");
    m_containerA = NewItem("Item");
    m_containerB = NewItem("Item");
    m_tabArea = NewItem("Item");
    if (!m_tabClip || !m_mainDisplayArea || !m_containerA || !m_containerB || !m_tabArea) {
        // The five items are needed together, so if one is missing the others are deleted. The
        // loop works on copies of the pointers; the members are therefore cleared separately, and
        // Hide later recognises this case by the null m_tabArea.
        for (CLKBaseItem* item : { m_tabClip, m_mainDisplayArea, m_containerA, m_containerB, m_tabArea }) {
            delete item;
        }
        m_tabClip = m_mainDisplayArea = m_containerA = m_containerB = m_tabArea = nullptr;
        m_tabbedState = TabbedControlState::Empty;
        return;
    }
    SetAnchorsOf(m_tabClip, LKAnchors::Fill);
    m_tabClip->SetVisible(true);
    m_rootItem->AddChild("tabClipArea", m_tabClip);
    m_rootItem->LayoutTree();
    m_mainDisplayArea->SetFrame(LKRect(m_tabWidth, 0, width - m_tabWidth, height));
    m_mainDisplayArea->SetVisible(true);
    m_tabClip->AddChild("mainDisplayArea", m_mainDisplayArea);
    // Both containers cover the same area. The first holds the asset being shown, the second lies
    // over it and takes the incoming asset during a fade.
    for (auto [container, id] :
         { std::pair { m_containerA, "AnimationContainer_A" }, std::pair { m_containerB, "AnimationContainer_B" } }) {
        SetAnchorsOf(container, LKAnchors::None);
        container->SetFrame(LKRect(0, 0, m_mainDisplayArea->GetWidth(), m_mainDisplayArea->GetHeight()));
        container->SetVisible(true);
        m_mainDisplayArea->AddChild(id, container);
    }
    m_tabArea->SetFrame(LKRect(0, 0, m_tabWidth, height));
    m_tabArea->SetVisible(true);
    m_tabClip->AddChild("tabArea", m_tabArea);
    CRetailUIMode* mode = RetailMode();
    for (int i = 0; i < Count(); ++i) {
        CLKBaseItem* item = NewItem("Tab");
        auto* core = dynamic_cast<Core::CLKItem*>(item);
        auto* tab = core ? dynamic_cast<CTabController*>(core->GetController()) : nullptr;
        if (!tab) {
            delete item;
            continue;
        }
        SetAnchorsOf(item, LKAnchors::None);
        item->SetVisible(true);
        // The first entry gets the highest y and the last gets 0: with four tabs of 270 the values
        // are 810, 540, 270 and 0.
        item->SetFrame(LKRect(0, m_tabArea->GetHeight() - static_cast<float>(i + 1) * m_tabHeight,
                              m_tabArea->GetWidth(), m_tabHeight));
        CExperienceAsset asset;
        if (mode) {
            mode->BuildExperienceAsset(asset, GetPlaylistItems()[static_cast<size_t>(i)]);
        }
        tab->SetImage(asset.background, false);
        tab->BuildTab();
        tab->Apply();
        item->SetEventHandler("onClicked", this, &CTabbedControl::OnTabSelected);
        m_tabs.push_back(tab);
    }
    m_currentAsset = NewTabbedSlot(0);
    ConnectExpiry(m_currentAsset, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                      &CTabbedControl::OnCurrentExpired));
    m_bufferAsset = NewTabbedSlot(Next(0));
    m_tabbedState = TabbedControlState::Idle;
}

// Only the Idle state passes ticks on, so the asset's time stands still during a fade and in an
// empty panel.
void CTabbedControl::OnTimerElapsed()
{
    if (m_tabbedState == TabbedControlState::Idle && m_currentAsset) {
        m_currentAsset->OnSecondElapsed();
    }
}

// Puts back what Hide took out of the tree, or what Build left unattached. The buffer is not
// attached here; it enters the tree when a fade begins.
void CTabbedControl::Show()
{
    AttachRoot("TabbedControl");
    if (m_tabbedState == TabbedControlState::Idle) {
        for (size_t i = 0; i < m_tabs.size(); ++i) {
            m_tabs[i]->SetSelected(false);
            if (m_tabArea) {
                // The id given here is the tab's index as text, and OnTabSelected turns it back
                // into a number, so the two have to stay in step.
                m_tabArea->AddChild(std::to_string(i).c_str(), m_tabs[i]->GetItem());
            }
        }
        if (CLKBaseItem* item = ItemOf(m_currentAsset)) {
            item->SetVisible(true);
            m_containerA->AddChild("asset", item);
        }
        if (m_selectedIndex >= 0 && m_selectedIndex < static_cast<int>(m_tabs.size())) {
            m_tabs[static_cast<size_t>(m_selectedIndex)]->SetSelected(true);
        } else {
            LOG_DEBUG(m_category, "Tab index is out of bounds.");
        }
        if (m_currentAsset) {
            m_currentAsset->Resume(true);
        }
    } else if (m_tabbedState == TabbedControlState::Empty && m_playlistEmptyItem && m_rootItem) {
        m_playlistEmptyItem->SetVisible(true);
        m_rootItem->AddChild("PlaylistEmpty", m_playlistEmptyItem);
    }
    TellFirstRunComplete();
}

void CTabbedControl::Hide()
{
    // A fade cut short would leave the shown asset transparent and the selected tab already moved on.
    if (IsAnimationRunning(AnimationName("FadeTransition"))) {
        RemoveAnimation(AnimationName("FadeTransition"));
        // The animation is gone by now and its callback can no longer be counted on, so the end of
        // the fade is run by hand. That must happen before the detaching below, because it swaps
        // the assets and makes a new buffer.
        FinishFadeNow();
    }
    // The condition groups as (Count() == 0 || !m_tabArea), so a panel whose parts could not be
    // made counts as empty even when the playlist has entries.
    m_tabbedState = Count() == 0 || !m_tabArea ? TabbedControlState::Empty : TabbedControlState::Idle;
    if (m_tabbedState == TabbedControlState::Idle) {
        // Tabs and assets are taken out one by one, so they no longer belong to the root's tree.
        // The destructor and CountOwnedItems therefore look at them separately.
        for (CTabController* tab : m_tabs) {
            DetachItem(tab->GetItem());
        }
        DetachItem(ItemOf(m_currentAsset));
        DetachItem(ItemOf(m_bufferAsset));
    } else {
        DetachItem(m_playlistEmptyItem);
    }
    DetachItem(m_rootItem);
}

void CTabbedControl::OnOverlayShown()
{
    if (m_tabbedState == TabbedControlState::Empty) {
        return;
    }
    if (m_tabbedState != TabbedControlState::Idle && m_tabbedState != TabbedControlState::Transitioning) {
        LOG_WARNING(m_category, "Entered invalid state.");
        return;
    }
    Load(m_currentAsset, m_selectedIndex);
    Load(m_bufferAsset, Next(m_selectedIndex));
    CRetailUIMode* mode = RetailMode();
    for (size_t i = 0; i < m_tabs.size() && mode; ++i) {
        CExperienceAsset asset;
        mode->BuildExperienceAsset(asset, GetPlaylistItems()[i]);
        m_tabs[i]->SetImage(asset.background, false);
        m_tabs[i]->Apply();
    }
}

// Starts the fade to another tab; both a press and an expiry end up here. A request during a fade
// is dropped, not queued, and so are the tab already selected and an index outside the playlist.
void CTabbedControl::SelectTab(int index)
{
    if (m_tabbedState != TabbedControlState::Idle) {
        LOG_TRACE(m_category, "Not transitioning to requested tab. Already animating transition or there are no tabs "
                              "to transition to.");
        return;
    }
    if (index == m_selectedIndex || index < 0 || index >= Count()) {
        return;
    }
    // Set before anything else changes, so that ticks and further requests are held off until
    // OnFadeFinished returns the state to Idle.
    m_tabbedState = TabbedControlState::Transitioning;
    if (m_currentAsset) {
        // The control owns what it takes off; the slot deletes a layer left without a parent.
        m_currentAsset->RemoveButtonLayer();
    }
    if (index < static_cast<int>(m_tabs.size())) {
        m_tabs[static_cast<size_t>(index)]->SetSelected(true);
    }
    if (m_selectedIndex < static_cast<int>(m_tabs.size())) {
        m_tabs[static_cast<size_t>(m_selectedIndex)]->SetSelected(false);
    }
    // The buffer was loaded for the following entry, which suits an expiry. For a jump it is
    // replaced: with tab 1 selected, pressing tab 4 discards the buffer holding entry 2 and makes
    // one with entry 4.
    if (index != Next(m_selectedIndex)) {
        ReplaceBuffer(index);
    }
    // The index moves on at the start of the fade, while m_currentAsset still points to the
    // outgoing slot until OnFadeFinished swaps the two.
    m_selectedIndex = index;
    CLKBaseItem* buffer = ItemOf(m_bufferAsset);
    CLKBaseItem* current = ItemOf(m_currentAsset);
    if (buffer) {
        buffer->SetVisible(true);
        // The incoming asset starts fully transparent, because its container lies over the one
        // being shown and would otherwise cover it at once.
        buffer->SetProperty<float>("opacity", 0.0f);
        m_containerB->AddChild("asset", buffer);
    }
    CLKAnimation* animation =
        CLKAnimationManager::Get().CreateAnimation(AnimationName("FadeTransition").c_str(), 0.75f);
    if (!animation || !buffer || !current) {
        if (animation) {
            RemoveAnimation(AnimationName("FadeTransition"));
        }
        LOG_WARNING(m_category, "Could not start slide forward animation.");
        // The tabs and the index have already moved on, so the change is completed without a fade;
        // merely returning would leave the state at Transitioning and refuse later selections.
        FinishFadeNow();
        return;
    }
    animation->SetFinishedCallback(this, &CTabbedControl::OnFadeFinished);
    animation->AddTrack("CurrentAsset_opacity", current, "opacity", false);
    animation->AddTrack("BufferAsset_opacity", buffer, "opacity", false);
    animation->AddFloatKeyframe("CurrentAsset_opacity", 100.0f, 0.0f, &EaseLinear);
    animation->AddFloatKeyframe("BufferAsset_opacity", 100.0f, 1.0f, &EaseLinear);
}

// Sets both opacities to the values the fade would have ended on and then runs the same ending.
// The null argument is fine because OnFadeFinished does not use its animation.
void CTabbedControl::FinishFadeNow()
{
    if (CLKBaseItem* current = ItemOf(m_currentAsset)) {
        current->SetProperty<float>("opacity", 0.0f);
    }
    if (CLKBaseItem* buffer = ItemOf(m_bufferAsset)) {
        buffer->SetProperty<float>("opacity", 1.0f);
    }
    OnFadeFinished(nullptr);
}

// Makes the incoming asset the current one and prepares the next buffer. It runs as the
// animation's callback and also directly from FinishFadeNow.
void CTabbedControl::OnFadeFinished(CLKAnimation*)
{
    m_mainDisplayArea->RemoveChild(m_containerA);
    // The outgoing container goes to the back, and the swap then makes it m_containerB's
    // counterpart for the next change: m_containerA is again the one with the visible asset.
    m_mainDisplayArea->InsertChild("AnimationContainer_A", m_containerA, 0);
    std::swap(m_containerA, m_containerB);
    std::swap(m_currentAsset, m_bufferAsset);
    // Follows the swap, so m_bufferAsset is the outgoing slot here. It loses its handler before it
    // is deleted below.
    DisconnectExpiry(m_bufferAsset);
    ConnectExpiry(m_currentAsset, static_cast<void (CCarouselControl::*)(CLKBaseItem*, const LKEventArgument&)>(
                                      &CTabbedControl::OnCurrentExpired));
    if (m_currentAsset) {
        m_currentAsset->Resume(true);
    }
    // The old slot is let go for good: delete it rather than leave it to nobody.
    DeleteSlot(m_bufferAsset);
    // Loaded ahead for the entry after the selected one, on the expectation that the next change
    // comes from an expiry.
    m_bufferAsset = NewTabbedSlot(Next(m_selectedIndex));
    m_tabbedState = TabbedControlState::Idle;
}

void CTabbedControl::OnTabSelected(CLKBaseItem* sender, const LKEventArgument&)
{
    if (sender) {
        SelectTab(std::atoi(std::string(sender->GetId()).c_str()));
    }
}

void CTabbedControl::OnCurrentExpired(CLKBaseItem*, const LKEventArgument&) { SelectTab(Next(m_selectedIndex)); }

namespace {

// Counts the item itself and its descendants at any depth; a null item counts as 0.
int CountTree(const CLKBaseItem* item)
{
    if (!item) {
        return 0;
    }
    int count = 1;
    for (int i = 0; i < item->GetChildCount(); ++i) {
        count += CountTree(item->GetChildAt(i));
    }
    return count;
}

int CountIfDetached(const CLKBaseItem* item) { return item && !item->GetParent() ? CountTree(item) : 0; }

}  // namespace

// Adds up the attached tree and what is held outside it. Items with a parent are skipped in the
// separate counts because the root's tree already includes them, so nothing is counted twice. In
// an idle panel on show, for example, the tabs and the current asset come from the tree, and the
// waiting buffer is added on its own.
int CTabbedControl::CountOwnedItems() const
{
    int count = CountTree(m_rootItem);
    for (CTabController* tab : m_tabs) {
        count += CountIfDetached(tab->GetItem());
    }
    count += CountIfDetached(ItemOf(m_currentAsset));
    count += CountIfDetached(ItemOf(m_bufferAsset));
    count += CountIfDetached(m_playlistEmptyItem);
    return count;
}

}  // namespace Exp56
