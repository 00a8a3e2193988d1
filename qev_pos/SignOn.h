#pragma once

#include <chrono>

// Signing the engine on: the library tells the engine who it is, starts the engine's sign-on and waits,
// polling, until the engine is configured or asks to be replaced.

enum class ConfigureReady {
    Wait = 0,
    ContinueSignOn = 1,
    Done = 2,
    HostDown = 3,
    DLLUpdateNeeded = 4,
};

// The library's version, then its own file path.
void SendPOSIdentity();
// Polls until the engine stops the wait or the polls run out; clears SignedOff in either case.
// True when the engine asked for an update and it ran.
bool WaitForEngineConfigured();
// One poll: true to keep waiting. Runs the update on DLLUpdateNeeded; *updateRan tells.
bool CheckForDLLUPD(bool* updateRan);

// 240 polls 250 ms apart; tests shorten the wait.
void SetSignOnPolling(int maxPolls, std::chrono::milliseconds interval);
