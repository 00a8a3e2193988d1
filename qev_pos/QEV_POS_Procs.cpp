/*
 * Holds the process's one link to the engine library. Loading first installs a waiting update,
 * then opens the engine file and stores each entry's address in the shared module state, where
 * BoundEntry finds it for every call. If a newly placed file does not load, the previous engine is
 * copied back and tried once. Unloading empties the same state before the library is let go.
 */
#include "qev_pos/QEV_POS_Procs.h"

#include "platform/qev_eps_sim/loader/EngineFiles.h"
#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "qev_pos/EngineUpdate.h"
#include "qev_pos/QEV_Constants.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

// The engine's log takes a length byte followed by the text, and one byte counts no further than
// 255.
constexpr size_t kLengthPrefixedMax = 255;

// False (reason in *failure) when the file does not load. An entry the engine lacks leaves its slot empty and
// is named in *missing: only the exports of those entries refuse, the rest of the engine is used.
bool LoadAndBindEngine(std::string* failure, std::string* missing)
{
    const std::string path = EngineFile(kEngineFileName);
    LibraryHandle library = LoadLibraryFile(path, failure);
    if (!library) {
        return false;
    }
    QevModuleState& module = Module();
    for (int i = 0; i < kEngineEntryCount; ++i) {
        void* address = FindLibraryEntry(library, kEngineEntryNames[i]);
        if (!address) {
            *missing += std::string(missing->empty() ? "" : ", ") + kEngineEntryNames[i];
        }
        // A missing entry stores null as well, so no address from an earlier engine survives a
        // reload.
        module.entries[i].store(address);
    }
    // Stored after the slots, so EngineLoaded turns true only once the entries are bound.
    module.engineHandle.store(library);
    if (!missing->empty()) {
        *missing = path + " lacks " + *missing;
    }
    char line[64];
    std::snprintf(line, sizeof line, "QEVEPSDLL_LIM=%" PRIXPTR, reinterpret_cast<uintptr_t>(library));
    SendToEngineLog(line);
    return true;
}

bool RestorePreviousEngine()
{
    const std::string old = EngineFile(kEngineOldFileName);
    return CopyFileReplacing(old, EngineFile(kEngineFileName)) == 0;
}

}  // namespace

QevModuleState& Module()
{
    static QevModuleState state;
    return state;
}

bool EngineLoaded()
{
    return Module().engineHandle.load() != nullptr;
}

bool EngineBusy()
{
    const QevModuleState& module = Module();
    return module.updateRunning.load() || module.signedOff.load() || module.engineHandle.load() == nullptr;
}

void* BoundEntryAddress(EngineEntry entry)
{
    return Module().entries[static_cast<int>(entry)].load();
}

void LogToEngine(const std::string& text)
{
    if (!EngineBusy()) {
        SendToEngineLog(text);
    }
}

void SendToEngineLog(const std::string& text)
{
    const auto log = BoundEntry<EngineEntry::SM>();
    if (!log) {
        return;
    }
    uint8_t message[kLengthPrefixedMax + 1];
    // Longer text is cut: 300 characters go out as length byte 255 and the first 255 characters.
    // No terminator is written.
    const size_t length = std::min(text.size(), kLengthPrefixedMax);
    message[0] = static_cast<uint8_t>(length);
    text.copy(reinterpret_cast<char*>(message + 1), length);
    log(message);
}

void LoadQEV_EPS(bool newEngineInPlace)
{
    try {
        // Must come before the load, so that the file opened below is already the new one.
        const bool installed = ApplyPendingEngineUpdate();
        std::vector<std::string> failures;
        std::string failure;
        std::string missing;
        bool loaded = LoadAndBindEngine(&failure, &missing);
        if (!loaded) {
            failures.push_back(failure);
            // Only a file that was just put in place is rolled back; an engine that was there
            // before has no such retry.
            if ((installed || newEngineInPlace) && RestorePreviousEngine()) {
                // The first reason is already kept in the list, so a second failure is reported
                // beside it.
                failure.clear();
                loaded = LoadAndBindEngine(&failure, &missing);
                if (!loaded) {
                    failures.push_back(failure);
                }
            }
        }
        if (!missing.empty()) {
            failures.push_back(missing);
        }
        for (const std::string& text : failures) {
            // Reported after the retry, so the restored engine's log can tell why the new one
            // failed. The ungated call is used because the gate may still be closed here.
            if (loaded && BoundEntryAddress(EngineEntry::SM)) {
                SendToEngineLog("QEV_POS_Procs.LoadQEV_EPS exception: " + text);
            } else {
                // Without an engine log the update error log is the one place left.
                AppendUpdateErrorLog({ "****ERROR:  Loading " + EngineFile(kEngineFileName) + " error> " + text + "<" });
            }
        }
    } catch (const std::exception& failure) {
        LogToEngine(std::string("QEV_POS_Procs.LoadQEV_EPS exception: ") + failure.what());
    }
}

bool UnloadEngine(std::string* error)
{
    QevModuleState& module = Module();
    // Taking the handle and leaving null makes a second call find nothing to unload and return
    // true. The slots are emptied before the unload, so none points into code that is gone.
    void* library = module.engineHandle.exchange(nullptr);
    for (auto& entry : module.entries) {
        entry.store(nullptr);
    }
    if (!library) {
        return true;
    }
    return UnloadLibraryFile(library, EngineFile(kEngineFileName), error);
}
