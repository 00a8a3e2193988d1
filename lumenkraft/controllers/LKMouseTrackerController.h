#pragma once

#include "lumenkraft/core/LKItemController.h"

struct LKPointerData;

namespace Core {

// Fires "onEnter" and "onLeave" on its item as the pointer crosses it, while the item is shown.
class CLKMouseTrackerController : public CLKItemController {
public:
    void DeclareEvents(bool declare) override;
    void OnAttached() override;
    void OnShow() override;
    void OnHide() override;
};

// Fires "onMotion" at once and the button events through the host's queue; the wheel goes on to others.
class CLKMouseAreaController : public CLKMouseTrackerController {
public:
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;
    bool HandleEvent(const CLKInputEvent& event) override;

    virtual bool OnPrimaryButton(LKPointerData& pointer);
    virtual bool OnSecondaryButton(LKPointerData& pointer);
    virtual bool OnWheel(LKPointerData& pointer);
    virtual bool OnMotion(LKPointerData& pointer);

private:
    bool OnButton(LKPointerData& pointer, int heldBit, const char* down, const char* up, const char* click);

    bool m_handCursorConnected = false;
};

}  // namespace Core
