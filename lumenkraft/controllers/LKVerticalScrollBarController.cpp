/*
 * Turns pointer events on the bar's mouse area into wanted scroll positions. A press on the thumb
 * starts a drag whose moves report positions, while a press beside it reports a step of one page
 * at once. The bar's range is only read here: a copy with the new position goes out with
 * "onSetVScroll", and the thumb moves once somebody sets that range on the bar. Hovering and
 * dragging together decide when the background may be hidden.
 */
#include "lumenkraft/controllers/LKVerticalScrollBarController.h"

#include "lumenkraft/controllers/LKVerticalScrollBarItem.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKResponderChain.h"

namespace Core {

namespace {

// Must equal the child name used in CLKVerticalScrollBarItem::CreateChildren, since the events are
// connected through it.
constexpr const char* kMouseArea = "__mousearea__";
// A handler added in Connect needs its event here too, or disconnecting leaves it attached.
constexpr const char* kLKVerticalScrollBarControllerAreaEvents[] = { "onEnter", "onLeave", "onPrimaryDown",
                                                                     "onPrimaryUp", "onMotion" };

}  // namespace

CLKVerticalScrollBarItem* CLKVerticalScrollBarController::Bar() const
{
    // Null when there is no item or it is of another type, which the handlers test before use.
    return dynamic_cast<CLKVerticalScrollBarItem*>(GetItem());
}

void CLKVerticalScrollBarController::DeclareEvents(bool declare)
{
    if (declare) {
        DeclareEvent("onSetVScroll");
    } else {
        DisconnectOwnEvent("onSetVScroll");
    }
}

void CLKVerticalScrollBarController::Connect(bool connect)
{
    if (!connect) {
        for (const char* name : kLKVerticalScrollBarControllerAreaEvents) {
            DisconnectEvent(kMouseArea, name);
        }
        return;
    }
    ConnectEvent(kMouseArea, "onEnter", this, &CLKVerticalScrollBarController::OnEnter);
    ConnectEvent(kMouseArea, "onLeave", this, &CLKVerticalScrollBarController::OnLeave);
    ConnectEvent(kMouseArea, "onPrimaryDown", this, &CLKVerticalScrollBarController::OnPrimaryDown);
    ConnectEvent(kMouseArea, "onPrimaryUp", this, &CLKVerticalScrollBarController::OnPrimaryUp);
    ConnectEvent(kMouseArea, "onMotion", this, &CLKVerticalScrollBarController::OnMotion);
}

void CLKVerticalScrollBarController::Report(float position)
{
    // Callers have already checked Bar(). The argument points at this local copy, so receivers may
    // use it only while FireEvent runs.
    LKScrollRange range = Bar()->GetRange();
    range.position = position;
    GetItem()->FireEvent("onSetVScroll", LKEventArgument { &range });
}

void CLKVerticalScrollBarController::OnEnter(CLKBaseItem*, const LKEventArgument&)
{
    m_hovering = true;
    if (Bar()) {
        Bar()->SetBackgroundVisible(true);
    }
}

void CLKVerticalScrollBarController::OnLeave(CLKBaseItem*, const LKEventArgument&)
{
    m_hovering = false;
    // A drag may leave the bar, so the background stays until OnPrimaryUp hides it.
    if (Bar() && !m_dragging) {
        Bar()->SetBackgroundVisible(false);
    }
}

void CLKVerticalScrollBarController::OnPrimaryDown(CLKBaseItem* sender, const LKEventArgument& argument)
{
    CLKVerticalScrollBarItem* bar = Bar();
    if (!bar || !argument.data) {
        return;
    }
    const auto* pointer = static_cast<const LKPointerData*>(argument.data);
    const LKScrollRange range = bar->GetRange();
    const LKRect thumb = bar->ThumbRect();
    // Moves outside the bar keep coming while the button is held.
    sender->CapturePointer(CLKResponderChain::TrackEnterLeave | CLKResponderChain::TrackMoves);
    if (thumb.Contains(pointer->position)) {
        m_dragging = true;
        // With height 200, range 0 to 100, page 20 and position 30 the thumb spans y 100 to 140. A
        // press at 120 maps to 40 and stores 10; a move to 100 maps to 50 and reports 40.
        m_grabOffset = bar->PositionFromY(pointer->position.y) - range.position;
        return;
    }
    // Positions grow upwards, so a press above the thumb adds a page and one below takes a page
    // away.
    Report(thumb.y > pointer->position.y ? range.position + range.page : range.position - range.page);
}

void CLKVerticalScrollBarController::OnMotion(CLKBaseItem*, const LKEventArgument& argument)
{
    CLKVerticalScrollBarItem* bar = Bar();
    if (!m_dragging || !bar || !argument.data) {
        return;
    }
    bar->SetVisible(true);
    Report(bar->PositionFromY(static_cast<const LKPointerData*>(argument.data)->position.y) - m_grabOffset);
}

void CLKVerticalScrollBarController::OnPrimaryUp(CLKBaseItem* sender, const LKEventArgument&)
{
    m_dragging = false;
    // Ends the tracking of moves that the press asked for, whether it dragged or paged.
    sender->CapturePointer(CLKResponderChain::TrackEnterLeave);
    if (!m_hovering && Bar()) {
        Bar()->SetBackgroundVisible(false);
        Bar()->SetVisible(false);
    }
}

}  // namespace Core
