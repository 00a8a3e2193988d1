#pragma once

#include <cstdint>

// The exports of the serial button library, bound by name after dlopen("ValkoButtonLib.so"). The window is
// a message target of platform/message_window.
inline constexpr intptr_t kButtonBoardLost = 2;
inline constexpr intptr_t kButtonBoardFound = 3;

extern "C" {
// False when the window is 0; otherwise the polling thread runs (once per process) and reports the button to
// the window with the message, wParam 0, lParam 0 pressed / 1 released. A board that is missing or stops
// answering is reported once with lParam 2 (after its button is reported released) and looked for again
// every few seconds; lParam 3 tells that it answers again. A report the window's thread does not take within
// 100 ms is sent again, in its order, on the next pass until it is taken.
bool InitializeLib(uintptr_t window, int32_t message, bool continuous);
// From the next pass, report on every pass.
void ContinuousUpdate(bool continuous);
// The next pass sets the lamp and reports even without a change.
void CheckPressmon();
// Show a message box ("xxx", or the text given) and return 0. Nothing in the stall calls them.
int32_t ExportedFunc1();
int32_t ExportedFunc(char* text);
}

using InitializeLibFn = bool (*)(uintptr_t window, int32_t message, bool continuous);
using ContinuousUpdateFn = void (*)(bool continuous);
using CheckPressmonFn = void (*)();
using ExportedFunc1Fn = int32_t (*)();
using ExportedFuncFn = int32_t (*)(char* text);
