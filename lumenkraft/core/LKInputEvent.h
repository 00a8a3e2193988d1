#pragma once

#include "lumenkraft/core/LKRect.h"

// One input event handed to the item graph.
class CLKInputEvent {
public:
    enum Type { Pointer = 1, Keyboard = 2 };

    CLKInputEvent() = default;
    CLKInputEvent(int eventType, void* eventData)
        : type(eventType)
        , data(eventData)
    {}

    int type = 0;
    // The type's data, not owned: LKPointerData for pointer events, the host's data for keys.
    void* data = nullptr;
};

// Pointer and touch data. Press and release are told apart by the button flags.
struct LKPointerData {
    enum Kind { PrimaryButton = 1, SecondaryButton = 2, Move = 3, Leave = 4, Wheel = 5 };

    int kind = 0;
    // Root coordinates.
    LKPoint position;
    int flags = 0;
    int clickCount = 0;
    int wheelDelta = 0;
};
