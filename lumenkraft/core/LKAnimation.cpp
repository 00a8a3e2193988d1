/*
 * Moves item properties over time along tracks of keyframes placed in percent of the animation's
 * duration. Tracks come first, then their keyframes; Advance turns elapsed time into a percentage
 * and hands it to the unfinished tracks, where the keyframe covering it eases its value and writes
 * it to the item. Advance and Stop only mark the end, and the finished delegate is called in a
 * separate step by the manager. Items are not owned, so a destroy observer on each lets the
 * manager abandon the animation when one goes.
 */
#include "lumenkraft/core/LKAnimation.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKBaseItem.h"

CLKAnimationKeyframe::CLKAnimationKeyframe(float startPercent, float endPercent, CLKBaseItem* item,
                                           const CTString& property, LKEasingFunction easing, bool relayout,
                                           std::unique_ptr<ILKAnimationValue> value)
    : m_startPercent(startPercent)
    , m_endPercent(endPercent)
    , m_item(item)
    , m_property(property)
    , m_easing(easing)
    , m_relayout(relayout)
    , m_value(std::move(value))
{}

// Changes a float keyframe after it was added and ignores waits and colours. A following keyframe
// copied its start from the old end when it was added, so it does not follow the change.
void CLKAnimationKeyframe::SetFloatRange(float from, float to)
{
    if (m_value && m_value->GetKind() == ILKAnimationValue::Float) {
        auto* value = static_cast<CLKFloatAnimationValue*>(m_value.get());
        value->SetStart(from);
        value->SetEnd(to);
    }
}

void CLKAnimationKeyframe::ApplyEnd()
{
    if (!m_value) {
        return;
    }
    // Evaluating at 1 bypasses the easing, so the end does not depend on what the easing function
    // returns.
    m_value->Evaluate(1);
    m_value->Apply(m_item, m_property);
    Relayout();
}

void CLKAnimationKeyframe::ApplyEased(float percent)
{
    if (!m_value) {
        return;
    }
    float eased = 0;
    if (m_easing) {
        // In a stretch from 50 to 100, 60 percent is passed as 10 out of 50, and the easing
        // answers with a fraction between the value's start and end.
        m_easing(percent - m_startPercent, 0, 1, m_endPercent - m_startPercent, eased);
    }
    m_value->Evaluate(eased);
    m_value->Apply(m_item, m_property);
    Relayout();
}

void CLKAnimationKeyframe::Relayout()
{
    // Runs after the value is written, so the layout sees it; with the flag set, each write costs
    // a LayoutTree call.
    if (m_relayout) {
        m_item->LayoutTree();
    }
}

CLKAnimationTrack::CLKAnimationTrack(CLKBaseItem* item, const CTString& property, const CTString& key, bool relayout)
    : m_item(item)
    , m_property(property)
    , m_key(key)
    , m_relayout(relayout)
{}

// The first keyframe starts at 0 percent and each later one where the last ends: ends of 25 and 60
// give stretches 0 to 25 and 25 to 60. A refused keyframe is destroyed with its value and leaves
// the track unchanged.
bool CLKAnimationTrack::AddKeyframe(float endPercent, LKEasingFunction easing, std::unique_ptr<ILKAnimationValue> value)
{
    float startPercent = 0;
    bool capture = true;
    if (m_keyframes.empty()) {
        // Tracks are evaluated only above 0 percent, so a stretch ending at 0 could never play;
        // this form refuses NaN as well.
        if (!(endPercent > 0)) {
            return false;
        }
    } else {
        const CLKAnimationKeyframe& last = *m_keyframes.back();
        ILKAnimationValue* lastValue = last.GetValue();
        startPercent = last.GetEndPercent();
        if (!lastValue) {
            if (!(endPercent > startPercent)) {
                return false;
            }
        } else if (value) {
            // The casts below rely on both values being of the same kind.
            if (value->GetKind() != lastValue->GetKind()) {
                return false;
            }
            // Continues from where the previous keyframe ends.
            capture = false;
            if (value->GetKind() == ILKAnimationValue::Float) {
                static_cast<CLKFloatAnimationValue*>(value.get())
                    ->SetStart(static_cast<CLKFloatAnimationValue*>(lastValue)->GetEnd());
            } else {
                // Whatever is not Float is taken for a colour here, so a further kind needs a
                // branch of its own.
                static_cast<CLKColorAnimationValue*>(value.get())
                    ->SetStart(static_cast<CLKColorAnimationValue*>(lastValue)->GetEnd());
            }
        }
    }
    if (value && capture) {
        value->CaptureStart(m_item, m_property);
    }
    m_keyframes.push_back(std::make_unique<CLKAnimationKeyframe>(startPercent, endPercent, m_item, m_property, easing,
                                                                 m_relayout, std::move(value)));
    return true;
}

void CLKAnimationTrack::Evaluate(float percent)
{
    // A long tick may jump over keyframes, whose ends are still applied in order. With ends at 25,
    // 50 and 100, a step from 20 to 60 applies the first two ends and then eases the third.
    for (auto& keyframe : m_keyframes) {
        if (!keyframe->m_endReached && percent > keyframe->m_endPercent) {
            keyframe->ApplyEnd();
            keyframe->m_endReached = true;
        }
        // A shared boundary belongs to the earlier keyframe: at exactly 25 the one ending there is
        // eased, and the next begins above it.
        if (keyframe->m_startPercent < percent && percent <= keyframe->m_endPercent) {
            keyframe->ApplyEased(percent);
            return;
        }
    }
    // With keyframes present this is reached once percent lies past the last end, so a track can
    // finish before its animation does.
    FinishAtEnd();
}

void CLKAnimationTrack::FinishAtEnd()
{
    if (m_keyframes.empty()) {
        return;
    }
    m_keyframes.back()->ApplyEnd();
    m_finished = true;
}

// The owner's address in the observer key tells apart animations of one name, as OnItemDestroyed
// has only that key to find the right one.
CLKAnimation::CLKAnimation(CLKAnimationManager* manager, const CTString& name, float duration, const void* owner)
    : m_manager(manager)
    , m_name(name)
    , m_observerKey(owner ? StringFormat("%s@%p", name.c_str(), owner) : name)
    , m_duration(duration)
{}

// Touches no items, so destroy observers still set must be removed beforehand while the items live
// on.
CLKAnimation::~CLKAnimation() = default;

bool CLKAnimation::AddTrack(const CTString& key, CLKBaseItem* item, const CTString& property, bool relayout)
{
    // A second track under a used key is refused and the first stays as it was.
    if (!item || m_tracks.count(key) != 0) {
        return false;
    }
    m_tracks[key] = std::make_unique<CLKAnimationTrack>(item, property, key, relayout);
    // When the item goes, the manager abandons the animation, so later ticks do not write through
    // the dangling pointer.
    item->AddDestroyObserver(m_observerKey, LKDestroyDelegate { m_manager, &CLKAnimationManager::OnItemDestroyed });
    return true;
}

bool CLKAnimation::AddFloatKeyframe(const CTString& key, float endPercent, float target, LKEasingFunction easing)
{
    CLKAnimationTrack* track = FindTrack(key);
    return track && track->AddKeyframe(endPercent, easing, std::make_unique<CLKFloatAnimationValue>(target));
}

bool CLKAnimation::AddColorKeyframe(const CTString& key, float endPercent, LKColor target, LKEasingFunction easing)
{
    CLKAnimationTrack* track = FindTrack(key);
    return track && track->AddKeyframe(endPercent, easing, std::make_unique<CLKColorAnimationValue>(target));
}

bool CLKAnimation::AddWait(const CTString& key, float endPercent)
{
    CLKAnimationTrack* track = FindTrack(key);
    // The wait takes up its stretch of time but writes nothing to the item.
    return track && track->AddKeyframe(endPercent, nullptr, nullptr);
}

std::vector<std::unique_ptr<CLKAnimationKeyframe>>* CLKAnimation::GetTrackKeyframes(const CTString& key)
{
    CLKAnimationTrack* track = FindTrack(key);
    return track ? &track->GetKeyframes() : nullptr;
}

void CLKAnimation::Advance(float dt)
{
    // No time gone leaves it where it starts: evaluated at 0 % a track would find no keyframe and end.
    if (m_finished || !(dt > 0)) {
        return;
    }
    m_elapsed += dt;
    // A zero duration ends on the first tick that moves time on.
    float percent = m_duration > 0 ? m_elapsed / m_duration * 100 : (m_elapsed > 0 ? 100.0f : 0.0f);
    // The cap keeps a keyframe that ends at 100 in reach of an overshooting tick: 0.6 seconds of a
    // 0.5 second animation would give 120.
    if (percent >= 100) {
        m_finished = true;
        percent = 100;
    }
    // The map sorts by key, so tracks run in key order and not in the order they were added.
    for (auto& [key, track] : m_tracks) {
        if (!track->IsFinished()) {
            track->Evaluate(percent);
        }
    }
}

// Jumps each unfinished track to the end of its last keyframe. It calls no delegate; the manager
// decides whether the end is heard.
void CLKAnimation::Stop()
{
    m_finished = true;
    for (auto& [key, track] : m_tracks) {
        if (!track->IsFinished()) {
            track->FinishAtEnd();
        }
    }
}

// The plain callback wins if both forms are set. The manager takes the animation out of its
// registry first, so a receiver can start a new one under the same name.
void CLKAnimation::FireFinished()
{
    // A receiver without a function has nothing to call.
    if (m_finishedDelegate.callback) {
        m_finishedDelegate.callback(m_finishedDelegate.receiver, this);
    } else if (m_finishedDelegate.method) {
        m_finishedDelegate.method(this);
    }
}

void CLKAnimation::Abandon()
{
    if (m_abandoned) {
        return;
    }
    // Has to come before the flag is set: afterwards RemoveDestroyObservers returns at once, and
    // the other items would keep their observers.
    RemoveDestroyObservers();
    m_abandoned = true;
}

void CLKAnimation::RemoveDestroyObservers()
{
    // An abandoned animation may point at items that are gone.
    if (m_abandoned) {
        return;
    }
    for (auto& [key, track] : m_tracks) {
        track->GetItem()->RemoveDestroyObserver(m_observerKey);
    }
}

CLKAnimationTrack* CLKAnimation::FindTrack(const CTString& key)
{
    auto found = m_tracks.find(key);
    return found == m_tracks.end() ? nullptr : found->second.get();
}
