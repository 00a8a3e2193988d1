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
    // The type's data, not owned: LKPointerData for pointer events, LKKeyData for keys.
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
    // Notches; towards the user positive.
    int wheelDelta = 0;
};

// Modifier bits of the flags of pointer and key data.
enum LKInputFlags { LKPrimaryHeld = 0x1, LKSecondaryHeld = 0x2, LKCtrlHeld = 0x10000, LKShiftHeld = 0x20000 };

struct LKKeyData {
    enum Kind { KeyDown = 1, KeyUp = 2, Character = 3 };

    int kind = 0;
    int flags = 0;
    int virtualKey = 0;
    // One 8-bit character for Character events.
    int character = 0;
};
