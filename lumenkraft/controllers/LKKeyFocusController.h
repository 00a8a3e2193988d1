#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/core/LKRect.h"

// Base of focusable application controllers: a press inside takes the key focus, a press outside gives it up,
// Tab moves it on. The item sees input before its children.
class CLKKeyFocusController : public Core::CLKItemController {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void OnAttached() override;
    bool HandleEvent(const CLKInputEvent& event) override;

    // Positions are in the item's coordinates.
    virtual bool OnPrimaryButton(const LKPoint& position, int flags);
    virtual bool OnSecondaryButton(const LKPoint& position, int flags);
    virtual bool OnWheel(const LKPoint& position, float wheelY);
    virtual bool OnKeyDown(int virtualKey, int flags);
    virtual bool OnKeyUp(int virtualKey, int flags);

    bool IsFocusEnabled() const { return m_enableFocus; }
    void SetFocusEnabled(bool enable);

private:
    void FollowPress(const LKPoint& position);

    bool m_enableFocus = true;
};

namespace Core {

// Runs a pointer handler with the record's position in the item's coordinates, restored afterwards.
template <typename Handler>
bool WithLocalPointer(CLKBaseItem& item, LKPointerData& pointer, Handler handler)
{
    const LKPoint root = pointer.position;
    pointer.position = item.FromRootCoordinates(root);
    const bool handled = handler(pointer);
    pointer.position = root;
    return handled;
}

// Key 9 moves the focus on: backwards with Shift.
void MoveKeyFocus(CLKItemController& controller, int flags);

}  // namespace Core
