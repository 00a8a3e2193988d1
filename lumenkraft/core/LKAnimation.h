/*
 * Declares timed property animations as a chain of ownership: an animation owns its tracks by key,
 * a track its keyframes in the order added, and a keyframe its value. Items and the manager are
 * plain pointers, and once an item is destroyed the abandoned state keeps the animation from
 * reaching for its items. A track has to exist before keyframes are added under its key; from then
 * on the manager advances the animation and reports its end.
 */
#pragma once

#include "lumenkraft/core/LKAnimationValue.h"
#include "lumenkraft/core/LKEasing.h"
#include "utilities/TString.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CLKAnimation;
class CLKAnimationManager;
class CLKBaseItem;

// One stretch of a track's time line in percent; a wait keyframe has no value.
class CLKAnimationKeyframe {
public:
    CLKAnimationKeyframe(float startPercent, float endPercent, CLKBaseItem* item, const CTString& property,
                         LKEasingFunction easing, bool relayout, std::unique_ptr<ILKAnimationValue> value);

    void SetFloatRange(float from, float to);
    float GetStartPercent() const { return m_startPercent; }
    float GetEndPercent() const { return m_endPercent; }
    ILKAnimationValue* GetValue() const { return m_value.get(); }
    bool IsEndReached() const { return m_endReached; }

private:
    // The track calls the private Apply methods and keeps m_endReached up to date.
    friend class CLKAnimationTrack;

    void ApplyEnd();
    void ApplyEased(float percent);
    void Relayout();

    float m_startPercent;
    float m_endPercent;
    CLKBaseItem* m_item;
    CTString m_property;
    // Null for a wait; ApplyEased evaluates a value without an easing at 0.
    LKEasingFunction m_easing;
    bool m_relayout;
    std::unique_ptr<ILKAnimationValue> m_value;
    // Set when the track passes the end, so later ticks do not write this end again over a
    // following keyframe.
    bool m_endReached = false;
};

// Drives one property of one item (not owned) through its keyframes.
class CLKAnimationTrack {
public:
    CLKAnimationTrack(CLKBaseItem* item, const CTString& property, const CTString& key, bool relayout);

    bool AddKeyframe(float endPercent, LKEasingFunction easing, std::unique_ptr<ILKAnimationValue> value);
    void Evaluate(float percent);
    void FinishAtEnd();
    bool IsFinished() const { return m_finished; }
    CLKBaseItem* GetItem() const { return m_item; }
    std::vector<std::unique_ptr<CLKAnimationKeyframe>>& GetKeyframes() { return m_keyframes; }

private:
    CLKBaseItem* m_item;
    CTString m_property;
    CTString m_key;
    bool m_relayout;
    std::vector<std::unique_ptr<CLKAnimationKeyframe>> m_keyframes;
    // Set by FinishAtEnd alone. A track whose last keyframe ends at 100 is eased there, and the
    // animation finishes without this flag being set.
    bool m_finished = false;
};

// Told when an animation completes.
struct LKAnimationFinishedDelegate {
    using Callback = void (*)(void* receiver, CLKAnimation* animation);

    LKAnimationFinishedDelegate() = default;
    LKAnimationFinishedDelegate(void* finishedReceiver, Callback finishedCallback)
        : receiver(finishedReceiver)
        , callback(finishedCallback)
    {}

    // The lambda holds a plain pointer, so the receiver must outlive the animation or the
    // animation must be removed first.
    template <typename Receiver>
    static LKAnimationFinishedDelegate Bind(Receiver* receiver, void (Receiver::*method)(CLKAnimation*))
    {
        LKAnimationFinishedDelegate delegate;
        delegate.receiver = receiver;
        delegate.method = [receiver, method](CLKAnimation* animation) { (receiver->*method)(animation); };
        return delegate;
    }

    // Handed to the plain callback; a bound method carries its receiver inside the lambda.
    void* receiver = nullptr;
    Callback callback = nullptr;
    std::function<void(CLKAnimation*)> method;
};

// A named animation of some duration in seconds with tracks by key. The manager owns it.
class CLKAnimation {
public:
    CLKAnimation(CLKAnimationManager* manager, const CTString& name, float duration, const void* owner = nullptr);
    ~CLKAnimation();
    CLKAnimation(const CLKAnimation&) = delete;
    CLKAnimation& operator=(const CLKAnimation&) = delete;

    bool AddTrack(const CTString& key, CLKBaseItem* item, const CTString& property, bool relayout);
    // Returns false when no track has this key or the track refuses the keyframe.
    bool AddFloatKeyframe(const CTString& key, float endPercent, float target, LKEasingFunction easing);
    bool AddColorKeyframe(const CTString& key, float endPercent, LKColor target, LKEasingFunction easing);
    bool AddWait(const CTString& key, float endPercent);
    void SetFinishedCallback(const LKAnimationFinishedDelegate& finished) { m_finishedDelegate = finished; }
    template <typename Receiver>
    void SetFinishedCallback(Receiver* receiver, void (Receiver::*method)(CLKAnimation*))
    {
        m_finishedDelegate = LKAnimationFinishedDelegate::Bind(receiver, method);
    }
    const CTString& GetName() const { return m_name; }
    // The key under which it watches its items: its name, made its owner's own when it has one.
    const CTString& GetObserverKey() const { return m_observerKey; }
    // Null for an unknown key; otherwise it points into the track and is valid only while the
    // animation exists.
    std::vector<std::unique_ptr<CLKAnimationKeyframe>>* GetTrackKeyframes(const CTString& key);

    void Advance(float dt);
    void Stop();
    void FireFinished();

    bool IsFinished() const { return m_finished; }
    // Until this is true the manager limits the step to the smaller of dt and sinceInput.
    bool HasAdvanced() const { return m_elapsed > 0; }
    bool IsAbandoned() const { return m_abandoned; }
    float GetElapsed() const { return m_elapsed; }
    // The manager's part: an animated item is gone, or the animation leaves the registry.
    void Abandon();
    void RemoveDestroyObservers();

private:
    CLKAnimationTrack* FindTrack(const CTString& key);

    CLKAnimationManager* m_manager;
    CTString m_name;
    // Kept because the same key has to be given when observers are added and removed.
    CTString m_observerKey;
    float m_elapsed = 0;
    float m_duration;
    LKAnimationFinishedDelegate m_finishedDelegate;
    bool m_finished = false;
    // Differs from m_finished, after which the items can still be reached: an abandoned animation
    // is dropped by the next tick without setting end values or calling its delegate.
    bool m_abandoned = false;
    std::map<CTString, std::unique_ptr<CLKAnimationTrack>> m_tracks;
};
