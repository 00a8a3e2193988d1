/*
 * Routes input events to items along two lists, both newest first. Pointer moves and leaves go to
 * the trackers, which all get their turn; other events go to the responders until one handles
 * them. Key focus is kept apart from the responder order, so the front responder need not hold it.
 * Handlers may call back into the chain, so both dispatch paths walk copies.
 */
#include "lumenkraft/core/LKResponderChain.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>

// Moves the item to the front, removing it first so it is listed once, and returns the number of
// responders. The item must not be null.
int CLKResponderChain::SetKeyFocus(CLKBaseItem* item)
{
    RemoveResponder(item);
    // An item that takes no key events still becomes the first responder, but the focus stays
    // where it was.
    if (item->AcceptsKeyEvents() && item != m_keyFocus) {
        if (CLKBaseItem* previous = m_keyFocus) {
            previous->OnKeyFocusLost();
        }
        m_keyFocus = item;
        item->OnKeyFocus();
    }
    m_responders.insert(m_responders.begin(), item);
    return static_cast<int>(m_responders.size());
}

void CLKResponderChain::ReleaseKeyFocus(CLKBaseItem* item)
{
    if (item && item == m_keyFocus) {
        item->OnKeyFocusLost();
        // OnKeyFocusLost may already have given the focus to another item, which must not be
        // cleared.
        if (m_keyFocus == item) {
            m_keyFocus = nullptr;
        }
    }
    RemoveResponder(item);
}

void CLKResponderChain::CapturePointer(CLKBaseItem* item, int flags)
{
    // Changing the flags of a tracker keeps whether the pointer is inside it, so its "onLeave" still comes.
    const auto found = std::find_if(m_trackers.begin(), m_trackers.end(),
                                    [item](const Tracker& tracker) { return tracker.item == item; });
    // Read before the release below, which erases the record.
    const bool entered = found != m_trackers.end() && found->entered;
    ReleasePointerCapture(item);
    m_trackers.insert(m_trackers.begin(), Tracker { flags, item, entered });
}

void CLKResponderChain::ReleasePointerCapture(CLKBaseItem* item)
{
    std::erase_if(m_trackers, [item](const Tracker& tracker) { return tracker.item == item; });
}

bool CLKResponderChain::Dispatch(const CLKInputEvent& event)
{
    if (event.type == CLKInputEvent::Pointer && event.data) {
        const int kind = static_cast<const LKPointerData*>(event.data)->kind;
        // Other pointer kinds fall through to the responders.
        if (kind == LKPointerData::Move || kind == LKPointerData::Leave) {
            return DispatchToTrackers(event);
        }
    }
    // Handlers may change the responders: ask a copy, newest first.
    const std::vector<CLKBaseItem*> responders = m_responders;
    for (CLKBaseItem* responder : responders) {
        if (responder->DispatchEvent(event)) {
            LOG_TRACE("ResponderChain", "%s item handled event %d", responder->GetId().c_str(), event.type);
            return true;
        }
    }
    return false;
}

bool CLKResponderChain::DispatchToTrackers(const CLKInputEvent& event)
{
    const auto* pointer = static_cast<const LKPointerData*>(event.data);
    const bool leave = pointer->kind == LKPointerData::Leave;
    std::vector<CLKBaseItem*> items;
    for (const Tracker& tracker : m_trackers) {
        items.push_back(tracker.item);
    }
    bool handled = false;
    for (CLKBaseItem* item : items) {
        // A handler may have released this tracker or another one.
        auto tracker = std::find_if(m_trackers.begin(), m_trackers.end(),
                                    [item](const Tracker& entry) { return entry.item == item; });
        // A hidden item is skipped with its entered state unchanged.
        if (tracker == m_trackers.end() || !item->IsVisibleInTree()) {
            continue;
        }
        const int flags = tracker->flags;
        if ((flags & TrackEnterLeave) != 0) {
            // A leave event counts as outside whatever its position says.
            const bool inside = !leave && item->HitTestLocal(item->FromRootCoordinates(pointer->position));
            if (inside && !tracker->entered) {
                // Set before the event fires, since the handler may change m_trackers and
                // invalidate the iterator; flags is copied for the same reason.
                tracker->entered = true;
                item->FireEvent("onEnter");
            } else if (!inside && tracker->entered) {
                tracker->entered = false;
                item->FireEvent("onLeave");
            }
        }
        if ((flags & TrackMoves) != 0) {
            // DispatchEvent stands first so that an earlier success does not short-circuit it.
            handled = item->DispatchEvent(event) || handled;
        }
    }
    return handled;
}

void CLKResponderChain::RemoveResponder(CLKBaseItem* item) { std::erase(m_responders, item); }
