#pragma once

#include "lumenkraft/core/LKAnimation.h"
#include "utilities/TString.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The registry of running animations, ticked once per frame on the UI thread. An animation is known by its name
// within its owner (null for none): owners that use the same name, as every instance of an item type does, start,
// find and remove only their own.
class CLKAnimationManager {
public:
    CLKAnimationManager() = default;
    ~CLKAnimationManager();
    CLKAnimationManager(const CLKAnimationManager&) = delete;
    CLKAnimationManager& operator=(const CLKAnimationManager&) = delete;

    // The process-wide registry.
    static CLKAnimationManager& Get();

    // Replaces an animation registered under the same name and owner: that one stops at its end values and its
    // finished callback runs before this returns.
    CLKAnimation* CreateAnimation(const CTString& name, float duration, const void* owner = nullptr);
    CLKAnimation* FindAnimation(const CTString& name, const void* owner = nullptr) const;
    // Whether an animation of that name runs, whoever owns it.
    bool IsAnyRunning(const CTString& name) const;
    // Stops the animation at its end values and deletes it, without its delegate. While ticking the deletion
    // waits for the tick's end, and the animation neither moves nor finishes in the meantime.
    void RemoveAnimation(const CTString& name, const void* owner = nullptr);
    void Tick(float dt) { Tick(dt, dt); }
    // An animation not ticked yet started within this pass, not at its beginning: it moves by at most
    // `sinceInput`, the time since the pass took its input, so a pass that came late does not skip its start.
    void Tick(float dt, float sinceInput);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_animations.size()); }

    // Called by an animated item as it is destroyed, with the observer key of the animation that animates it.
    static void OnItemDestroyed(void* manager, const CTString& observerKey, CLKBaseItem* item);

private:
    using Key = std::pair<CTString, const void*>;
    // By name, then by owner in the total order std::less gives unrelated addresses.
    struct KeyOrder {
        bool operator()(const Key& a, const Key& b) const
        {
            return a.first != b.first ? a.first < b.first : std::less<const void*>()(a.second, b.second);
        }
    };

    std::unique_ptr<CLKAnimation> TakeOut(const Key& key);
    void EndReplaced(CLKAnimation& animation, bool fireFinished);
    bool IsRemovalPending(const Key& key) const;

    std::map<Key, std::unique_ptr<CLKAnimation>, KeyOrder> m_animations;
    bool m_ticking = false;
    std::vector<Key> m_pendingRemovals;
};
