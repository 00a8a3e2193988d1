/*
 * Turns pointer and key events into key-focus changes for the controller's item. HandleEvent
 * checks the event, puts pointer positions into the item's coordinates and calls an overridable
 * handler, whose result it returns. A press of either button takes or drops the focus by hit test,
 * and Tab hands it to a neighbouring item. The "enable-focus" setting lives in the controller, and
 * OnAttached applies it once there is an item.
 */
#include "lumenkraft/controllers/LKKeyFocusController.h"

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKProperty.h"

namespace {

constexpr int kTabKey = 9;

}  // namespace

namespace Core {

void MoveKeyFocus(CLKItemController& controller, int flags)
{
    CLKItem* item = controller.GetItem();
    if (!item) {
        return;
    }
    // This controller lets go before the neighbour is asked to take the focus, so the two steps
    // must stay in this order.
    controller.ReleaseKeyFocus();
    if ((flags & LKShiftHeld) != 0) {
        item->FocusPrevious();
    } else {
        item->FocusNext();
    }
}

}  // namespace Core

void CLKKeyFocusController::RegisterProperties(CLKPropertyMap& properties)
{
    Core::CLKItemController::RegisterProperties(properties);
    properties.Add("enable-focus", CLKPropertyT<bool>::NewForAccessors(properties, "enable-focus", this,
                                                                       &CLKKeyFocusController::IsFocusEnabled,
                                                                       &CLKKeyFocusController::SetFocusEnabled));
}

void CLKKeyFocusController::SetFocusEnabled(bool enable)
{
    // Stored even when there is no item yet; OnAttached passes it on later.
    m_enableFocus = enable;
    if (GetItem()) {
        GetItem()->SetAcceptsKeyEvents(enable);
    }
}

void CLKKeyFocusController::OnAttached()
{
    if (Core::CLKItem* item = GetItem()) {
        item->SetChildEventOrder(CLKBaseItem::ItemFirst);
        item->SetAcceptsKeyEvents(m_enableFocus);
    }
}

bool CLKKeyFocusController::HandleEvent(const CLKInputEvent& event)
{
    Core::CLKItem* item = GetItem();
    // Both branches below cast and dereference the data, so a null must be turned away first.
    if (!item || !event.data) {
        return false;
    }
    if (event.type == CLKInputEvent::Pointer) {
        // The event's type decides which record the untyped data points to, so this cast is valid
        // only inside this branch.
        return Core::WithLocalPointer(*item, *static_cast<LKPointerData*>(event.data), [this](LKPointerData& pointer) {
            switch (pointer.kind) {
            case LKPointerData::PrimaryButton:
                return OnPrimaryButton(pointer.position, pointer.flags);
            case LKPointerData::SecondaryButton:
                return OnSecondaryButton(pointer.position, pointer.flags);
            case LKPointerData::Wheel:
                return OnWheel(pointer.position, static_cast<float>(pointer.wheelDelta));
            default:
                return false;
            }
        });
    }
    if (event.type == CLKInputEvent::Keyboard) {
        const auto* key = static_cast<const LKKeyData*>(event.data);
        if (key->kind == LKKeyData::KeyDown) {
            return OnKeyDown(key->virtualKey, key->flags);
        }
        if (key->kind == LKKeyData::KeyUp) {
            return OnKeyUp(key->virtualKey, key->flags);
        }
    }
    return false;
}

void CLKKeyFocusController::FollowPress(const LKPoint& position)
{
    // Acts only on a change: a press inside while focused, or outside while not focused, does
    // nothing. The item is used unchecked because HandleEvent has already returned when there is
    // none.
    const bool inside = GetItem()->HitTestLocal(position);
    if (inside && !HasKeyFocus()) {
        SetKeyFocus();
    } else if (!inside && HasKeyFocus()) {
        ReleaseKeyFocus();
    }
}

bool CLKKeyFocusController::OnPrimaryButton(const LKPoint& position, int flags)
{
    // Always false: the press goes on to other items.
    if ((flags & LKPrimaryHeld) != 0) {
        // The held bit is set on a press and clear on a release, so letting go of the button
        // leaves the focus where it is.
        FollowPress(position);
    }
    return false;
}

bool CLKKeyFocusController::OnSecondaryButton(const LKPoint& position, int flags)
{
    if ((flags & LKSecondaryHeld) != 0) {
        FollowPress(position);
    }
    return false;
}

bool CLKKeyFocusController::OnWheel(const LKPoint&, float) { return false; }

bool CLKKeyFocusController::OnKeyDown(int virtualKey, int flags)
{
    // An override that handles other keys should still call this one, or Tab stops moving the
    // focus. Tab counts as handled whichever direction it goes.
    if (virtualKey != kTabKey) {
        return false;
    }
    Core::MoveKeyFocus(*this, flags);
    return true;
}

bool CLKKeyFocusController::OnKeyUp(int, int) { return false; }
