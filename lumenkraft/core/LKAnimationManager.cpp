#include "lumenkraft/core/LKAnimationManager.h"

#include "lumenkraft/core/LKBaseItem.h"

#include <algorithm>

namespace {
// Constructed before the program's entry function runs.
CLKAnimationManager g_animationManager;
}  // namespace

CLKAnimationManager& CLKAnimationManager::Get() { return g_animationManager; }

CLKAnimationManager::~CLKAnimationManager()
{
    // At process exit the items may be gone already: the animations are dropped without touching them.
    m_animations.clear();
}

CLKAnimation* CLKAnimationManager::CreateAnimation(const CTString& name, float duration, const void* owner)
{
    const Key key(name, owner);
    // One removed earlier in this tick ends unheard now, so the removal at the tick's end cannot take this
    // one; otherwise the replaced one ends as a removed one does, and whoever waits for it hears it finish.
    const auto pending = std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), key);
    const bool removed = pending != m_pendingRemovals.end();
    if (removed) {
        m_pendingRemovals.erase(pending);
    }
    if (std::unique_ptr<CLKAnimation> replaced = TakeOut(key)) {
        EndReplaced(*replaced, !removed);
    }
    // Its callback may have started one under the same name: that one gives way without a callback of its
    // own, so a callback that restarts its animation cannot loop here.
    if (std::unique_ptr<CLKAnimation> restarted = TakeOut(key)) {
        EndReplaced(*restarted, false);
    }
    std::unique_ptr<CLKAnimation>& slot = m_animations[key];
    slot = std::make_unique<CLKAnimation>(this, name, duration, owner);
    return slot.get();
}

std::unique_ptr<CLKAnimation> CLKAnimationManager::TakeOut(const Key& key)
{
    auto found = m_animations.find(key);
    if (found == m_animations.end()) {
        return nullptr;
    }
    std::unique_ptr<CLKAnimation> animation = std::move(found->second);
    m_animations.erase(found);
    return animation;
}

void CLKAnimationManager::EndReplaced(CLKAnimation& animation, bool fireFinished)
{
    // An abandoned one has no items left to set, and ends unheard as in a tick.
    if (animation.IsAbandoned()) {
        return;
    }
    animation.Stop();
    animation.RemoveDestroyObservers();
    if (fireFinished) {
        animation.FireFinished();
    }
}

CLKAnimation* CLKAnimationManager::FindAnimation(const CTString& name, const void* owner) const
{
    auto found = m_animations.find(Key(name, owner));
    return found == m_animations.end() ? nullptr : found->second.get();
}

bool CLKAnimationManager::IsAnyRunning(const CTString& name) const
{
    return std::any_of(m_animations.begin(), m_animations.end(),
                       [&name](const auto& entry) { return entry.first.first == name; });
}

bool CLKAnimationManager::IsRemovalPending(const Key& key) const
{
    return std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), key) != m_pendingRemovals.end();
}

void CLKAnimationManager::RemoveAnimation(const CTString& name, const void* owner)
{
    const Key key(name, owner);
    auto found = m_animations.find(key);
    if (found == m_animations.end()) {
        return;
    }
    if (m_ticking) {
        if (!IsRemovalPending(key)) {
            m_pendingRemovals.push_back(key);
        }
        return;
    }
    std::unique_ptr<CLKAnimation> animation = std::move(found->second);
    m_animations.erase(found);
    if (!animation->IsAbandoned()) {
        animation->Stop();
        animation->RemoveDestroyObservers();
    }
}

void CLKAnimationManager::Tick(float dt, float sinceInput)
{
    m_ticking = true;
    // Delegates may add and remove entries: each step finds the next key anew. One removed earlier in this tick
    // is left as it stands: its owner may be gone with it, and a removed animation finishes unheard.
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        const Key key = it->first;
        CLKAnimation* animation = it->second.get();
        if (animation->IsAbandoned()) {
            m_animations.erase(it);
        } else if (!IsRemovalPending(key)) {
            animation->Advance(animation->HasAdvanced() ? dt : std::min(dt, sinceInput));
            if (animation->IsFinished()) {
                std::unique_ptr<CLKAnimation> finished = std::move(it->second);
                m_animations.erase(it);
                finished->RemoveDestroyObservers();
                finished->FireFinished();
            }
        }
        it = m_animations.upper_bound(key);
    }
    m_ticking = false;
    std::vector<Key> pending;
    pending.swap(m_pendingRemovals);
    for (const Key& key : pending) {
        RemoveAnimation(key.first, key.second);
    }
}

void CLKAnimationManager::RemoveAll()
{
    for (auto& [name, animation] : m_animations) {
        animation->RemoveDestroyObservers();
    }
    m_animations.clear();
}

void CLKAnimationManager::OnItemDestroyed(void* manager, const CTString& observerKey, CLKBaseItem*)
{
    for (auto& [key, animation] : static_cast<CLKAnimationManager*>(manager)->m_animations) {
        if (animation->GetObserverKey() == observerKey) {
            animation->Abandon();
            return;
        }
    }
}
