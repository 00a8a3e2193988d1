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

constexpr size_t kLengthPrefixedMax = 255;

bool LoadAndBindEngine(std::string* failure)
{
    const std::string path = EngineFile(kEngineFileName);
    LibraryHandle library = LoadLibraryFile(path, failure);
    if (!library) {
        return false;
    }
    void* found[kEngineEntryCount] = {};
    std::string missing;
    for (int i = 0; i < kEngineEntryCount; ++i) {
        found[i] = FindLibraryEntry(library, kEngineEntryNames[i]);
        if (!found[i]) {
            missing += std::string(missing.empty() ? "" : ", ") + kEngineEntryNames[i];
        }
    }
    if (!missing.empty()) {
        // A missing entry would be a null call later on: the file is not an engine we can use.
        *failure = path + " lacks " + missing;
        std::string ignored;
        UnloadLibraryFile(library, path, &ignored);
        return false;
    }
    QevModuleState& module = Module();
    for (int i = 0; i < kEngineEntryCount; ++i) {
        module.entries[i].store(found[i]);
    }
    module.engineHandle.store(library);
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
    const size_t length = std::min(text.size(), kLengthPrefixedMax);
    message[0] = static_cast<uint8_t>(length);
    text.copy(reinterpret_cast<char*>(message + 1), length);
    log(message);
}

void LoadQEV_EPS(bool newEngineInPlace)
{
    try {
        const bool installed = ApplyPendingEngineUpdate();
        std::vector<std::string> failures;
        std::string failure;
        bool loaded = LoadAndBindEngine(&failure);
        if (!loaded) {
            failures.push_back(failure);
            if ((installed || newEngineInPlace) && RestorePreviousEngine()) {
                failure.clear();
                loaded = LoadAndBindEngine(&failure);
                if (!loaded) {
                    failures.push_back(failure);
                }
            }
        }
        for (const std::string& text : failures) {
            if (loaded) {
                SendToEngineLog("QEV_POS_Procs.LoadQEV_EPS exception: " + text);
            } else {
                // With no engine there is no engine log: the update error log is the one place left.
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
    void* library = module.engineHandle.exchange(nullptr);
    for (auto& entry : module.entries) {
        entry.store(nullptr);
    }
    if (!library) {
        return true;
    }
    return UnloadLibraryFile(library, EngineFile(kEngineFileName), error);
}
