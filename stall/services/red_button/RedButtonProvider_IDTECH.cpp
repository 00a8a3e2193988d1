/*
 * Connects the "Pressmon.so" button library to the press handling of the base class. Init binds
 * the library's entries, registers this provider with the shared window, and only then starts the
 * library. Its messages carry an event code in wParam, which OnWindowMessage turns into
 * ButtonPressed or ButtonReleased. Shutdown goes the other way: it stops the library first and
 * unregisters last.
 */
#include "stall/services/red_button/RedButtonProvider_IDTECH.h"

#include "stall/services/red_button/RedButtonWindow.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRedButtonProviderIDTECHCategory = "RedButtonProvider_IDTECH";
constexpr const char* kLibraryFile = "Pressmon.so";

enum ButtonEvent : uintptr_t {
    kReleased = 0,
    kPushed = 1,
    kDetected = 2,
    kRemoved = 3,
};

}  // namespace

bool CRedButtonProvider_IDTECH::Init()
{
    CRedButtonProvider::Init();
    std::vector<void*> entries;
    m_library = LoadButtonLibrary(kLibraryFile, { "Init", "Deinit", "SetWindowMessage" }, &entries);
    if (!m_library) {
        LOG_ERROR(kRedButtonProviderIDTECHCategory, "Error loading red button library");
        return m_initialized;
    }
    m_init = reinterpret_cast<InitFunction>(entries[0]);
    m_deinit = reinterpret_cast<DeinitFunction>(entries[1]);
    m_setWindowMessage = reinterpret_cast<SetWindowMessageFunction>(entries[2]);
    // Must come before the library starts: with no provider registered the window answers 0 and
    // early events would be lost.
    RegisterRedButtonProvider(this);

    if (m_initialized) {
        LOG_DEBUG(kRedButtonProviderIDTECHCategory, "InitializeLib already done");
        return m_initialized;
    }
    LOG_DEBUG(kRedButtonProviderIDTECHCategory, "InitializeLib Started");
    // The library gets its target window and message number before m_init sets its thread going.
    m_setWindowMessage(GetRedButtonWindow(), kRedButtonMessage);
    m_init();
    LOG_DEBUG(kRedButtonProviderIDTECHCategory, "InitializeLib Completed");
    m_initialized = true;
    return true;
}

void CRedButtonProvider_IDTECH::Shutdown()
{
    // After a failed load, or on a second Shutdown, there is no entry to call and only the
    // unregistering below runs.
    if (m_library) {
        // Waits for the library's thread, whose last messages the main thread may still be handling.
        m_deinit();
        m_library = nullptr;
        m_init = nullptr;
        m_deinit = nullptr;
        m_setWindowMessage = nullptr;
    }
    // Last, so that messages sent while the library was stopping still reach this provider. On
    // return no window call into it is running and it may be deleted.
    UnregisterRedButtonProvider(this);
}

intptr_t CRedButtonProvider_IDTECH::OnWindowMessage(MessageWindowId, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message != kRedButtonMessage) {
        return 0;
    }
    switch (wParam) {
    case kReleased:
        LOG_TRACE(kRedButtonProviderIDTECHCategory, "Released");
        m_pressed = false;
        ButtonReleased();
        break;
    case kPushed:
        LOG_TRACE(kRedButtonProviderIDTECHCategory, "Pushed");
        m_pressed = true;
        ButtonPressed();
        break;
    case kDetected:
        LOG_TRACE(kRedButtonProviderIDTECHCategory, "Detected");
        break;
    case kRemoved:
        LOG_TRACE(kRedButtonProviderIDTECHCategory, "Removed");
        LOG_WARNING(kRedButtonProviderIDTECHCategory, "Red button device removed, looking for it again");
        // A button that is gone sends no release: its press ends here, as the serial board's does when it is lost.
        if (m_pressed) {
            // Cleared so that a second removal message does not report another release.
            m_pressed = false;
            ButtonReleased();
        }
        break;
    default:
        break;
    }
    return 0;
}
