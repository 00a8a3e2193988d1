#include "stall/services/red_button/RedButtonWindow.h"

#include "stall/services/red_button/RedButtonProvider.h"

#include <mutex>

namespace {

// Held while a message is handed to the provider: the service thread cannot unregister (and then delete) the
// provider under the main thread's call.
std::mutex& RegistrationMutex()
{
    static std::mutex* mutex = new std::mutex();  // the window outlives every static destructor
    return *mutex;
}

CRedButtonProvider* g_registered = nullptr;

intptr_t RedButtonWindowProcedure(uint32_t message, uintptr_t wParam, intptr_t lParam);

const MessageWindowId g_window = CreateMessageWindow("RED_BUTTON_Window", &RedButtonWindowProcedure);

intptr_t RedButtonWindowProcedure(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> lock(RegistrationMutex());
    if (!g_registered) {
        return 0;
    }
    return g_registered->OnWindowMessage(g_window, message, wParam, lParam);
}

}  // namespace

MessageWindowId GetRedButtonWindow() { return g_window; }

void RegisterRedButtonProvider(CRedButtonProvider* provider)
{
    std::lock_guard<std::mutex> lock(RegistrationMutex());
    g_registered = provider;
}

void UnregisterRedButtonProvider(CRedButtonProvider* provider)
{
    std::lock_guard<std::mutex> lock(RegistrationMutex());
    if (g_registered == provider) {
        g_registered = nullptr;
    }
}
