#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKEnumTypes.h"

#include <string>

class CAnimationHandle;
class CExperienceDriver_56;
class CLKAnimation;
class CRetailUIMode;

// Small pieces the controls share: items from the packages, fades.
namespace Exp56 {

// A new initialised item of the package type, or null.
CLKBaseItem* NewItem(const char* type);
// A new item of the package type as a control's root at `frame`: unanchored and visible; null without the type.
CLKBaseItem* NewRootItem(const char* type, const LKRect& frame);
void SetAnchorsOf(CLKBaseItem* item, uint32_t anchors);
// Detaches the item from its parent (if any) and deletes it.
void DeleteItem(CLKBaseItem* item);
void DetachItem(CLKBaseItem* item);
// Animations by name within their owner (none by default), as the animation manager keeps them.
bool IsAnimationRunning(const char* name, const void* owner = nullptr);
bool IsAnimationRunning(const std::string& name, const void* owner = nullptr);
void RemoveAnimation(const std::string& name, const void* owner = nullptr);
// Gives every layer of the subtree (the root included, depth first) a track "opacity_%d" to 0 at 100 %.
void AddFadeTracks(CLKAnimation* animation, CLKBaseItem* root);
// Sets "opacity" 1 on every layer of the subtree.
void MakeLayersOpaque(CLKBaseItem* root);
CLKBaseItem* MainBase();

}  // namespace Exp56
