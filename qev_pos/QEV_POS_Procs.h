#pragma once

#include "qev_pos/EngineEntries.h"

#include <atomic>
#include <string>

// The library's process-wide state and its hold on the engine. The library starts no threads; its callers
// keep other threads out while a sign-on runs. The flags are atomic so the one overlap the caller allows
// (a status query while a sign-off starts) reads them soundly.
struct QevModuleState {
    std::atomic<void*> engineHandle{ nullptr };
    std::atomic<void*> entries[kEngineEntryCount]{};
    std::atomic<bool> updateRunning{ false };  // an update has the engine unloaded, or the engine was stopped
    std::atomic<bool> signedOff{ false };      // the engine signed off; cleared at the end of every sign-on
    std::atomic<bool> updateDone{ false };     // an update put a new engine file in place
};

QevModuleState& Module();

bool EngineLoaded();
// True while the gate is closed: updating, stopped, signed off, or no engine loaded.
bool EngineBusy();

void* BoundEntryAddress(EngineEntry entry);
// Null while the engine is not loaded.
template <EngineEntry E>
typename EngineEntryType<E>::Fn BoundEntry()
{
    return reinterpret_cast<typename EngineEntryType<E>::Fn>(BoundEntryAddress(E));
}

// Sends a line to the engine's log unless the gate is closed; the library keeps no log of its own.
void LogToEngine(const std::string& text);
// The same without the gate: only a loaded engine is needed.
void SendToEngineLog(const std::string& text);

// Installs a waiting update, loads the engine file and binds every entry it has; the entries it lacks are
// logged once, and only their exports refuse. When a file this load put in place does not load
// (newEngineInPlace: the caller put one there), the previous engine is put back and loaded.
void LoadQEV_EPS(bool newEngineInPlace = false);
// Lets go of the engine and checks it left the process. False (reason in *error) when it stayed loaded.
bool UnloadEngine(std::string* error);
