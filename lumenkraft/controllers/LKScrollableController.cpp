/*
 * Keeps one scroll position for a list and turns wheel, key and scroll bar input into changes of
 * it. The input handlers write m_position without checking it and then call Clamp, which brings it
 * into the list's range and hands it to the item, and the item passes it on to the bar. Bar
 * visibility runs beside this: the pointer and key focus handlers weigh m_pointerInside against
 * HasKeyFocus, so the bar stays up until both are gone.
 */
#include "lumenkraft/controllers/LKScrollableController.h"
#include "lumenkraft/core/LKVirtualKeys.h"

#include "lumenkraft/controllers/LKScrollableItem.h"
#include "lumenkraft/core/LKProperty.h"

namespace {

using namespace LKVirtualKey;

}  // namespace

// Null when there is no item or it is not a scrollable one, so callers test the result before use.
Core::CLKScrollableItem* CLKScrollableController::List() const
{
    return dynamic_cast<Core::CLKScrollableItem*>(GetItem());
}

void CLKScrollableController::RegisterProperties(CLKPropertyMap& properties)
{
    CLKKeyFocusController::RegisterProperties(properties);
    properties.Add("enable-scrollbar", CLKPropertyT<bool>::NewForAccessors(
                                           "enable-scrollbar", this, &CLKScrollableController::IsScrollBarEnabled,
                                           &CLKScrollableController::SetScrollBarEnabled));
}

// Disabling hides the bar at once. Enabling shows nothing by itself: the bar appears at the next
// pointer entry or key focus.
void CLKScrollableController::SetScrollBarEnabled(bool enabled)
{
    m_scrollBarEnabled = enabled;
    if (!enabled) {
        ShowScrollBar(false);
    }
}

void CLKScrollableController::ShowScrollBar(bool show)
{
    Core::CLKScrollableItem* list = List();
    if (list && list->GetScrollBar()) {
        list->GetScrollBar()->SetVisible(show);
        list->Invalidate();
    }
}

void CLKScrollableController::Clamp()
{
    Core::CLKScrollableItem* list = List();
    if (!list) {
        return;
    }
    const LKScrollRange& range = list->GetScrollRange();
    // A page larger than the range leaves nothing to scroll, so the position rests at the minimum.
    // Otherwise the highest position is the maximum less one page: with a range of 0 to 500 and a
    // page of 200, 400 becomes 300.
    if (range.maximum - range.page < range.minimum) {
        m_position = range.minimum;
    } else {
        m_position = std::max(std::min(range.maximum - range.page, m_position), range.minimum);
    }
    list->SetScrollPosition(m_position);
}

void CLKScrollableController::Connect(bool connect)
{
    if (!connect) {
        DisconnectEvent("__vscrollbar__", "onSetVScroll");
        DisconnectEvent("__mousetracker__", "onEnter");
        DisconnectEvent("__mousetracker__", "onLeave");
        return;
    }
    // The names must match those CLKScrollableItem::CreateChildren gives its children.
    ConnectEvent("__vscrollbar__", "onSetVScroll", this, &CLKScrollableController::OnSetVScroll);
    ConnectEvent("__mousetracker__", "onEnter", this, &CLKScrollableController::OnEnter);
    ConnectEvent("__mousetracker__", "onLeave", this, &CLKScrollableController::OnLeave);
}

void CLKScrollableController::OnAttached()
{
    CLKKeyFocusController::OnAttached();
    m_position = 0;
    m_pointerInside = false;
    ShowScrollBar(false);
    Clamp();
}

void CLKScrollableController::OnFrameChanged() { Clamp(); }

void CLKScrollableController::OnSetVScroll(CLKBaseItem*, const LKEventArgument& argument)
{
    if (argument.data) {
        // Takes the position alone from the sender's range; the limits come from the list's own
        // range in Clamp.
        m_position = static_cast<const LKScrollRange*>(argument.data)->position;
        Clamp();
    }
}

void CLKScrollableController::OnEnter(CLKBaseItem*, const LKEventArgument&)
{
    // With the key focus held, OnKeyFocus has already dealt with the bar.
    if (!HasKeyFocus() && m_scrollBarEnabled) {
        ShowScrollBar(true);
    }
    m_pointerInside = true;
}

void CLKScrollableController::OnLeave(CLKBaseItem*, const LKEventArgument&)
{
    if (!HasKeyFocus()) {
        ShowScrollBar(false);
    }
    m_pointerInside = false;
}

void CLKScrollableController::OnKeyFocus()
{
    if (!m_pointerInside && m_scrollBarEnabled) {
        ShowScrollBar(true);
    }
}

void CLKScrollableController::OnKeyFocusLost()
{
    if (!m_pointerInside) {
        ShowScrollBar(false);
    }
}

bool CLKScrollableController::OnWheel(const LKPoint& position, float wheelY)
{
    Core::CLKScrollableItem* list = List();
    if (!list || !list->HitTestLocal(position)) {
        return false;
    }
    // With a step of 10, a wheelY of -2 moves the position back by 20.
    m_position += list->GetScrollRange().step * wheelY;
    Clamp();
    return true;
}

bool CLKScrollableController::OnKeyDown(int virtualKey, int flags)
{
    Core::CLKScrollableItem* list = List();
    if (!list) {
        return CLKKeyFocusController::OnKeyDown(virtualKey, flags);
    }
    const LKScrollRange& range = list->GetScrollRange();
    switch (virtualKey) {
    case kPageUp:
        m_position -= range.page;
        break;
    case kPageDown:
        m_position += range.page;
        break;
    case kEnd:
        // Lies past the last valid position on purpose: Clamp pulls it back by one page.
        m_position = range.maximum;
        break;
    case kHome:
        m_position = range.minimum;
        break;
    case kUp:
        m_position -= 1;
        break;
    case kDown:
        m_position += 1;
        break;
    default:
        return CLKKeyFocusController::OnKeyDown(virtualKey, flags);
    }
    Clamp();
    return true;
}
