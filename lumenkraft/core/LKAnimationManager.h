#pragma once

#include "lumenkraft/core/LKAnimation.h"
#include "utilities/TString.h"

#include <map>
#include <memory>
#include <vector>

// The registry of running animations, ticked once per frame on the UI thread.
class CLKAnimationManager {
public:
    CLKAnimationManager() = default;
    ~CLKAnimationManager();
    CLKAnimationManager(const CLKAnimationManager&) = delete;
    CLKAnimationManager& operator=(const CLKAnimationManager&) = delete;

    // The process-wide registry.
    static CLKAnimationManager& Get();

    // Replaces an animation registered under the same name: that one stops at its end values and its
    // finished callback runs before this returns.
    CLKAnimation* CreateAnimation(const CTString& name, float duration);
    CLKAnimation* FindAnimation(const CTString& name) const;
    // Stops the animation at its end values and deletes it, without its delegate; queued while ticking.
    void RemoveAnimation(const CTString& name);
    void Tick(float dt) { Tick(dt, dt); }
    // An animation not ticked yet started within this pass, not at its beginning: it moves by at most
    // `sinceInput`, the time since the pass took its input, so a pass that came late does not skip its start.
    void Tick(float dt, float sinceInput);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_animations.size()); }

    // Called by an animated item as it is destroyed.
    static void OnItemDestroyed(void* manager, const CTString& name, CLKBaseItem* item);

private:
    std::unique_ptr<CLKAnimation> TakeOut(const CTString& name);
    void EndReplaced(CLKAnimation& animation, bool fireFinished);

    std::map<CTString, std::unique_ptr<CLKAnimation>> m_animations;
    bool m_ticking = false;
    std::vector<CTString> m_pendingRemovals;
};
