#pragma once

#include "Pressmon/IdtUsbHid.h"

#include <cstdint>

// The USB-HID red-button library. It looks for the button (0x0ACD:0x3210) on a polling thread of its own and
// sends the message given to SetWindowMessage to the given window, waiting until it is handled: wParam 2 when
// the button is found, 3 when it is lost, 1 for a pressed report, 0 for a released report; lParam 0.

extern "C" {
// Where to report; call before Init.
PRESSMON_EXPORT void SetWindowMessage(uintptr_t window, uint32_t message);
// Starts the polling thread; a call while it runs changes nothing.
PRESSMON_EXPORT void Init();
// Stops the polling thread and waits until it has ended, 3 s at most; nothing is sent after it returns unless the
// thread was left running then, with the library kept loaded for it.
PRESSMON_EXPORT void Deinit();
}

// Exported for the library's users; the stall does not use it.
class PRESSMON_EXPORT CPressmon {
public:
    CPressmon();
    CPressmon& operator=(const CPressmon& other);

private:
    int32_t m_first = 0;
    int32_t m_second = 0;
};

// The button's device object, exported as data.
extern PRESSMON_EXPORT CIdtUsbHid m_USBHID;
