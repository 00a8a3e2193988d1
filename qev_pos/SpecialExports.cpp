/*
 * Small exports for the version, the odometer and stopping the engine, with the helpers that log
 * an engine failure and pump messages. Stopping calls the engine first, then closes the gate, and
 * only then unloads.
 */
#include "platform/message_window/MessageWindow.h"
#include "qev_pos/ExportSupport.h"
#include "qev_pos/QEV_Constants.h"

void WarnEngineFailure(const char* name, const char* text)
{
    LogToEngine(std::string("***Warning, Error in ") + name + ": " + text);
}

void PumpCallerMessages()
{
    PumpWindowMessages();
}

int32_t Special_QEV_POS_GET_VersionNo(char* a1)
{
    if (a1) {
        const std::string& version = PosVersionText();
        std::memcpy(a1, version.c_str(), version.size() + 1);
    }
    return 0;
}

int32_t Special_QEV_POS_SET_Odometer(const char* a1)
{
    char odometer[11];
    CopyField(odometer, a1, sizeof odometer);
    // Only the entry is required, not an open gate, so this also works after a sign-off.
    const auto entry = BoundEntry<EngineEntry::SET_Odometer>();
    if (!entry) {
        return 1;
    }
    SendToEngineLog("before QEV_EPS_SET_Odometer");
    const int32_t result = entry(odometer);
    SendToEngineLog("after QEV_EPS_SET_Odometer");
    return result;
}

// The engine stops for the rest of the process: every gated export is refused and sign-ons do nothing.
int32_t Special_QEV_POS_StopThreads()
{
    int32_t result = 1;
    if (const auto stop = BoundEntry<EngineEntry::StopThreads>()) {
        result = stop();
    }
    Module().updateRunning.store(true);
    std::string ignored;
    UnloadEngine(&ignored);
    return result;
}
