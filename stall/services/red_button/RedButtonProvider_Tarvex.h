#pragma once

#include "stall/services/red_button/RedButtonProvider.h"

// The serial button board, read by "ValkoButtonLib.so". Its InitializeLib runs once per process; the library
// stays loaded.
class CRedButtonProvider_Tarvex : public CRedButtonProvider {
public:
    using CRedButtonProvider::CRedButtonProvider;

    bool Init() override;
    void Shutdown() override;
    intptr_t OnWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // As the library last told: it tells each loss and each return once, for the process.
    bool IsDeviceAnswering() const override;

private:
    using InitializeLibFunction = bool (*)(uintptr_t window, int32_t message, bool continuous);
    using ContinuousUpdateFunction = void (*)(bool continuous);
    using CheckPressmonFunction = void (*)();

    void* m_library = nullptr;
    InitializeLibFunction m_initializeLib = nullptr;
    ContinuousUpdateFunction m_continuousUpdate = nullptr;  // bound, never called
    CheckPressmonFunction m_checkPressmon = nullptr;        // bound, never called
};
