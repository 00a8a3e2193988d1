/*
 * Reports pointer activity over an item as named events. The tracker captures the pointer in
 * enter/leave mode when attached or shown and releases it when hidden. The area builds on that
 * with button, wheel and motion events and a default hand cursor. Its HandleEvent converts the
 * position to item coordinates and branches on the pointer kind; both buttons share OnButton,
 * which also takes and releases the key focus. Button events count as handled, while wheel and
 * motion do not.
 */
#include "lumenkraft/controllers/LKMouseTrackerController.h"

#include "lumenkraft/controllers/LKKeyFocusController.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKResponderChain.h"

namespace Core {

namespace {

constexpr const char* kTrackerEvents[] = { "onEnter", "onLeave" };
constexpr const char* kAreaEvents[] = { "onPrimaryDown", "onPrimaryUp",      "onPrimaryClick", "onSecondaryDown",
                                        "onSecondaryUp", "onSecondaryClick", "onWheel",        "onMotion" };

void SetHandCursor(void*, CLKBaseItem* sender, const LKEventArgument&)
{
    if (sender) {
        sender->SetCursor("cursors/hand");
    }
}

}  // namespace

void CLKMouseTrackerController::DeclareEvents(bool declare)
{
    // One table drives both declaring and disconnecting, so a name added to it is covered in both
    // directions.
    for (const char* name : kTrackerEvents) {
        if (declare) {
            DeclareEvent(name);
        } else {
            DisconnectOwnEvent(name);
        }
    }
}

void CLKMouseTrackerController::OnAttached() { CapturePointer(CLKResponderChain::TrackEnterLeave); }

// OnHide gives the capture up, so it has to be taken again here or enter and leave tracking would
// not resume.
void CLKMouseTrackerController::OnShow() { CapturePointer(CLKResponderChain::TrackEnterLeave); }

void CLKMouseTrackerController::OnHide()
{
    if (GetItem()) {
        GetItem()->ReleasePointerCapture();
    }
}

void CLKMouseAreaController::DeclareEvents(bool declare)
{
    // The base declares "onEnter", which Connect relies on for the hand cursor.
    CLKMouseTrackerController::DeclareEvents(declare);
    for (const char* name : kAreaEvents) {
        if (declare) {
            DeclareEvent(name);
        } else {
            DisconnectOwnEvent(name);
        }
    }
}

void CLKMouseAreaController::Connect(bool connect)
{
    // An owner that wired the area's "onEnter" before (a scroll bar) keeps its handler.
    if (connect && GetItem() && !GetItem()->HasEventHandler("onEnter")) {
        ConnectEvent("", "onEnter", nullptr, &SetHandCursor);
        // Remembers that the handler is this controller's own, so disconnecting never removes one
        // that an owner wired.
        m_handCursorConnected = true;
    } else if (!connect && m_handCursorConnected) {
        DisconnectEvent("", "onEnter");
        m_handCursorConnected = false;
    }
}

bool CLKMouseAreaController::HandleEvent(const CLKInputEvent& event)
{
    // Keyboard events are turned down here, so holding the key focus does not make the area
    // consume keys.
    if (!GetItem() || event.type != CLKInputEvent::Pointer || !event.data) {
        return false;
    }
    return WithLocalPointer(*GetItem(), *static_cast<LKPointerData*>(event.data), [this](LKPointerData& pointer) {
        switch (pointer.kind) {
        case LKPointerData::PrimaryButton:
            return OnPrimaryButton(pointer);
        case LKPointerData::SecondaryButton:
            return OnSecondaryButton(pointer);
        case LKPointerData::Move:
            return OnMotion(pointer);
        case LKPointerData::Wheel:
            return OnWheel(pointer);
        default:
            return false;
        }
    });
}

// Serves both buttons; heldBit tells a press from a release. A press and release inside fire down,
// up and click; if the release falls outside, up still fires but click does not.
bool CLKMouseAreaController::OnButton(LKPointerData& pointer, int heldBit, const char* down, const char* up,
                                      const char* click)
{
    const bool inside = GetItem()->HitTestLocal(pointer.position);
    if ((pointer.flags & heldBit) != 0) {
        // The focus also brings in pointer events from outside the item, so a release there still
        // reaches this method after a press inside.
        SetKeyFocus();
        // A press outside reaches the area only through the key focus: swallowed.
        if (inside) {
            InvokeEvent(down, &pointer);
        }
        return true;
    }
    InvokeEvent(up, &pointer);
    if (inside) {
        InvokeEvent(click, &pointer);
    }
    // Only the low 16 flag bits count. Flags of 0x10000 mask to 0 and the focus is released;
    // 0x0001 masks to 1 and it is kept, as when another button is still down.
    if ((pointer.flags & 0xFFFF) == 0) {
        ReleaseKeyFocus();
    }
    return true;
}

bool CLKMouseAreaController::OnPrimaryButton(LKPointerData& pointer)
{
    return OnButton(pointer, LKPrimaryHeld, "onPrimaryDown", "onPrimaryUp", "onPrimaryClick");
}

bool CLKMouseAreaController::OnSecondaryButton(LKPointerData& pointer)
{
    return OnButton(pointer, LKSecondaryHeld, "onSecondaryDown", "onSecondaryUp", "onSecondaryClick");
}

bool CLKMouseAreaController::OnWheel(LKPointerData& pointer)
{
    InvokeEvent("onWheel", &pointer);
    return false;
}

bool CLKMouseAreaController::OnMotion(LKPointerData& pointer)
{
    // The item is used unchecked, because HandleEvent has already returned when there is none.
    GetItem()->FireEvent("onMotion", LKEventArgument { &pointer });
    return false;
}

}  // namespace Core
