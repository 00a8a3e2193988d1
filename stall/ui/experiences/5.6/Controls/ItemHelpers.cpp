/*
 * Creates, places, detaches and deletes items for the controls, and finds or removes animations by
 * name and owner. Two depth-first walks handle fading and touch only layers: one gives each layer
 * a track down to 0, the other sets opacity back to 1 so that a faded tree can be shown again.
 * Detaching leaves the item alive for its holder, while deleting detaches first so that the parent
 * keeps no pointer to it.
 */
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/modes/RetailUIMode.h"

#include <cstdio>

namespace Exp56 {

CLKBaseItem* NewItem(const char* type) { return GetPackageManager().CreateItem(type); }

CLKBaseItem* NewRootItem(const char* type, const LKRect& frame)
{
    CLKBaseItem* root = NewItem(type);
    if (root) {
        SetAnchorsOf(root, LKAnchors::None);
        root->SetFrame(frame);
        root->SetVisible(true);
    }
    return root;
}

void SetAnchorsOf(CLKBaseItem* item, uint32_t anchors)
{
    // Anchors belong to Core::CLKItem; null or an item of another type fails the cast and is left
    // alone.
    if (auto* core = dynamic_cast<Core::CLKItem*>(item)) {
        core->SetAnchors(static_cast<LKAnchors::Value>(anchors));
    }
}

void DetachItem(CLKBaseItem* item)
{
    if (item && item->GetParent()) {
        item->GetParent()->RemoveChild(item);
    }
}

void DeleteItem(CLKBaseItem* item)
{
    DetachItem(item);
    delete item;
}

bool IsAnimationRunning(const char* name, const void* owner)
{
    return CLKAnimationManager::Get().FindAnimation(name, owner) != nullptr;
}

bool IsAnimationRunning(const std::string& name, const void* owner) { return IsAnimationRunning(name.c_str(), owner); }

void RemoveAnimation(const std::string& name, const void* owner)
{
    CLKAnimationManager::Get().RemoveAnimation(name.c_str(), owner);
}

namespace {

void AddFadeTracksFrom(CLKAnimation* animation, CLKBaseItem* item, int& index)
{
    if (item->IsLayer()) {
        char key[32];
        // The counter is passed by reference through the recursion to keep keys unique: a root
        // layer with two child layers gets opacity_0, opacity_1 and opacity_2.
        std::snprintf(key, sizeof(key), "opacity_%d", index++);
        animation->AddTrack(key, item, "opacity", false);
        animation->AddFloatKeyframe(key, 100.0f, 0.0f, &EaseQuadIn);
    }
    for (int i = 0; i < item->GetChildCount(); ++i) {
        AddFadeTracksFrom(animation, item->GetChildAt(i), index);
    }
}

}  // namespace

void AddFadeTracks(CLKAnimation* animation, CLKBaseItem* root)
{
    // Numbering restarts at 0 on each call, so a second call on the same animation would repeat
    // the keys.
    int index = 0;
    if (animation && root) {
        AddFadeTracksFrom(animation, root, index);
    }
}

void MakeLayersOpaque(CLKBaseItem* root)
{
    if (!root) {
        return;
    }
    if (root->IsLayer()) {
        root->SetProperty("opacity", 1.0f);
    }
    for (int i = 0; i < root->GetChildCount(); ++i) {
        MakeLayersOpaque(root->GetChildAt(i));
    }
}

// Null while there is no UI manager, so callers check before adding a child.
CLKBaseItem* MainBase() { return g_pUIManager ? g_pUIManager->FindItem("MainId.base") : nullptr; }

}  // namespace Exp56
