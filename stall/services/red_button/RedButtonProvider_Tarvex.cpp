/*
 * Connects the "ValkoButtonLib.so" button library to the press handling of the base class. The
 * library is initialised once and keeps running between providers, so what is known about it lives
 * in file-level atomics rather than in the object. A provider made at a later boot only binds the
 * entries and registers itself to take over the messages. OnWindowMessage reads the event code
 * from lParam and either passes on a press or release or updates the board state.
 */
#include "stall/services/red_button/RedButtonProvider_Tarvex.h"

#include "stall/services/red_button/RedButtonWindow.h"
#include "utilities/log_manager/Log_Manager.h"

#include <atomic>

namespace {

constexpr const char* kRedButtonProviderTarvexCategory = "RedButtonProvider_Tarvex";
constexpr const char* kRedButtonProviderTarvexLibraryFile = "ValkoButtonLib.so";
constexpr intptr_t kRedButtonProviderTarvexPushed = 0;
constexpr intptr_t kRedButtonProviderTarvexReleased = 1;
constexpr intptr_t kRedButtonProviderTarvexBoardLost = 2;
constexpr intptr_t kRedButtonProviderTarvexBoardFound = 3;

// InitializeLib has succeeded in this process; it outlives the providers.
std::atomic<bool> g_libraryInitialized { false };
// The board answers, as the library last told; it too outlives the providers.
std::atomic<bool> g_boardAnswering { true };

}  // namespace

bool CRedButtonProvider_Tarvex::Init()
{
    CRedButtonProvider::Init();
    std::vector<void*> entries;
    m_library = LoadButtonLibrary(kRedButtonProviderTarvexLibraryFile,
                                  { "InitializeLib", "ContinuousUpdate", "CheckPressmon" }, &entries);
    if (!m_library) {
        LOG_ERROR(kRedButtonProviderTarvexCategory, "Error loading red button library");
        return g_libraryInitialized;
    }
    m_initializeLib = reinterpret_cast<InitializeLibFunction>(entries[0]);
    m_continuousUpdate = reinterpret_cast<ContinuousUpdateFunction>(entries[1]);
    m_checkPressmon = reinterpret_cast<CheckPressmonFunction>(entries[2]);
    // Done before the check below because a library already running needs the new provider
    // registered just as much as one about to start.
    RegisterRedButtonProvider(this);

    // The window and the message number stay the same for the whole process, so what the first
    // InitializeLib was given still holds for this provider.
    if (g_libraryInitialized) {
        LOG_DEBUG(kRedButtonProviderTarvexCategory, "InitializeLib already done");
        return true;
    }
    LOG_DEBUG(kRedButtonProviderTarvexCategory, "InitializeLib Started");
    // On failure the flag stays false, so the next provider's Init tries again.
    if (m_initializeLib(GetRedButtonWindow(), static_cast<int32_t>(kRedButtonMessage), false)) {
        LOG_DEBUG(kRedButtonProviderTarvexCategory, "InitializeLib Completed");
        g_libraryInitialized = true;
        return true;
    }
    LOG_DEBUG(kRedButtonProviderTarvexCategory, "InitializeLib Failed");
    return false;
}

void CRedButtonProvider_Tarvex::Shutdown()
{
    // The library stays loaded: its thread keeps running.
    m_library = nullptr;
    m_initializeLib = nullptr;
    m_continuousUpdate = nullptr;
    m_checkPressmon = nullptr;
    // Waits for a window call in progress. The library may go on sending, but the window answers 0
    // until another provider registers.
    UnregisterRedButtonProvider(this);
}

intptr_t CRedButtonProvider_Tarvex::OnWindowMessage(MessageWindowId, uint32_t message, uintptr_t, intptr_t lParam)
{
    if (message != kRedButtonMessage) {
        return 0;
    }
    if (lParam == kRedButtonProviderTarvexPushed) {
        LOG_TRACE(kRedButtonProviderTarvexCategory, "Pushed");
        ButtonPressed();
    } else if (lParam == kRedButtonProviderTarvexReleased) {
        LOG_TRACE(kRedButtonProviderTarvexCategory, "Released");
        ButtonReleased();
    } else if (lParam == kRedButtonProviderTarvexBoardLost) {
        LOG_WARNING(kRedButtonProviderTarvexCategory, "Red button board is not answering, looking for it again");
        // Only the flag changes here, on the window's thread; the service thread polls it through
        // IsDeviceAnswering, hence the atomic.
        g_boardAnswering = false;
    } else if (lParam == kRedButtonProviderTarvexBoardFound) {
        LOG_INFO(kRedButtonProviderTarvexCategory, "Red button board is answering again");
        g_boardAnswering = true;
    }
    return 0;
}

bool CRedButtonProvider_Tarvex::IsDeviceAnswering() const { return g_boardAnswering; }
