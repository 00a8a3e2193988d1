#pragma once

#include "stall/services/red_button/RedButtonProvider.h"

// The USB-HID button, read by "Pressmon.so". The library stays loaded; its polling thread runs from Init to
// Shutdown.
class CRedButtonProvider_IDTECH : public CRedButtonProvider {
public:
    using CRedButtonProvider::CRedButtonProvider;

    bool Init() override;
    void Shutdown() override;
    intptr_t OnWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    using InitFunction = void (*)();
    using DeinitFunction = void (*)();
    using SetWindowMessageFunction = void (*)(uintptr_t window, uint32_t message);

    void* m_library = nullptr;
    InitFunction m_init = nullptr;
    DeinitFunction m_deinit = nullptr;
    SetWindowMessageFunction m_setWindowMessage = nullptr;
    bool m_initialized = false;
    // The last report was a press; read and written on the window's thread only.
    bool m_pressed = false;
};
