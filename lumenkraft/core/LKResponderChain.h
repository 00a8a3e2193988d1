/*
 * Interface through which items take and give back key focus and pointer capture, and through
 * which an input event is offered to them; it holds plain item pointers and hands out references
 * to its live lists.
 */
#pragma once

#include <vector>

class CLKBaseItem;
class CLKInputEvent;

// Per root: the key focus, the items that asked for focus (newest first) and the pointer trackers.
class CLKResponderChain {
public:
    // Separate bits, so one Tracker::flags value can hold both: 0x1 | 0x2 is 3.
    enum TrackerFlags { TrackEnterLeave = 0x1, TrackMoves = 0x2 };

    struct Tracker {
        int flags = 0;
        CLKBaseItem* item = nullptr;
        bool entered = false;
    };

    int SetKeyFocus(CLKBaseItem* item);
    void ReleaseKeyFocus(CLKBaseItem* item);
    void CapturePointer(CLKBaseItem* item, int flags);
    void ReleasePointerCapture(CLKBaseItem* item);
    // A null item never counts as the focus, even while m_keyFocus is null.
    bool IsKeyFocus(const CLKBaseItem* item) const { return item && item == m_keyFocus; }
    CLKBaseItem* GetKeyFocus() const { return m_keyFocus; }
    const std::vector<CLKBaseItem*>& GetResponders() const { return m_responders; }
    const std::vector<Tracker>& GetTrackers() const { return m_trackers; }

    bool Dispatch(const CLKInputEvent& event);

private:
    bool DispatchToTrackers(const CLKInputEvent& event);
    void RemoveResponder(CLKBaseItem* item);

    CLKBaseItem* m_keyFocus = nullptr;
    std::vector<CLKBaseItem*> m_responders;
    std::vector<Tracker> m_trackers;
};
