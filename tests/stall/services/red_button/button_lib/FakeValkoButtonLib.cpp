// A stand-in for the serial button library with its exported names, recording how the stall calls it. Built
// once whole and once without CheckPressmon.

#include <atomic>
#include <cstdint>

#define BUTTON_LIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_initializeCalls { 0 };
std::atomic<uintptr_t> g_window { 0 };
std::atomic<int32_t> g_message { 0 };
std::atomic<bool> g_continuous { true };
std::atomic<bool> g_result { true };
}  // namespace

BUTTON_LIB_EXPORT bool InitializeLib(uintptr_t window, int32_t message, bool continuous)
{
    ++g_initializeCalls;
    g_window = window;
    g_message = message;
    g_continuous = continuous;
    return window != 0 && g_result;
}

BUTTON_LIB_EXPORT void ContinuousUpdate(bool) {}

#ifndef WITHOUT_CHECK_PRESSMON
BUTTON_LIB_EXPORT void CheckPressmon() {}
#endif

// For the tests only.
BUTTON_LIB_EXPORT int FakeButtonLib_InitializeCalls() { return g_initializeCalls; }
BUTTON_LIB_EXPORT uintptr_t FakeButtonLib_Window() { return g_window; }
BUTTON_LIB_EXPORT int32_t FakeButtonLib_Message() { return g_message; }
BUTTON_LIB_EXPORT bool FakeButtonLib_Continuous() { return g_continuous; }
BUTTON_LIB_EXPORT void FakeButtonLib_SetResult(bool result) { g_result = result; }
