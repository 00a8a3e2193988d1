/*
 * Swaps the engine file for a waiting update, either at load through ApplyPendingEngineUpdate or
 * during a sign-on through DoTheUpdateStuff. Both paths share InstallUpdate, which backs up the
 * current engine before copying the update over it and hands back error lines for
 * AppendUpdateErrorLog. The sign-on path must also sign off and unload the running engine first
 * and load one afterwards. It keeps its progress in the shared module state: updateRunning spans
 * the swap, and updateDone tells the loader that a new file went in.
 */
#include "qev_pos/EngineUpdate.h"

#include "platform/qev_eps_sim/loader/EngineFiles.h"
#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "platform/qev_eps_sim/loader/FileVersion.h"
#include "qev_pos/QEV_Constants.h"
#include "qev_pos/QEV_POS_Procs.h"
#include "qev_pos/SignOn.h"

#include <cerrno>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>

namespace {

bool FileExists(const std::string& path)
{
    // The error_code overload turns a failed lookup into false instead of an exception.
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

std::string CopyingLine(const char* from, const char* to, int code)
{
    return "****ERROR:  Copying " + EngineFile(from) + " to " + to + " error> " + std::to_string(code) + "<";
}

// Installs the update over the engine file; 0 or the errno value, with the lines for "errlog.txt".
int InstallUpdate(std::vector<std::string>* errors)
{
    // The backup comes first, so a failed backup returns with the engine file untouched. Without
    // an engine file there is nothing to back up and the update is simply put in place.
    if (FileExists(EngineFile(kEngineFileName))) {
        if (const int code = CopyFileReplacing(EngineFile(kEngineFileName), EngineFile(kEngineOldFileName))) {
            errors->push_back(CopyingLine(kEngineFileName, kEngineOldFileName, code));
            return code;
        }
    }
    if (const int code = CopyFileReplacing(EngineFile(kEngineUpdateFileName), EngineFile(kEngineFileName))) {
        errors->push_back(CopyingLine(kEngineUpdateFileName, kEngineFileName, code));
        return code;
    }
    return 0;
}

// The engine may be gone when a step throws: put an engine back so payments go on.
void RecoverEngine()
{
    QevModuleState& module = Module();
    // An engine that is still loaded is kept; updateDone tells the loader whether the install had
    // finished before the throw.
    if (!EngineLoaded()) {
        LoadQEV_EPS(module.updateDone.load());
    }
    module.updateRunning.store(false);
}

}  // namespace

bool ApplyPendingEngineUpdate()
{
    const std::string update = EngineFile(kEngineUpdateFileName);
    if (!FileExists(update)) {
        return false;
    }
    // Versions are compared as text for equality only, so an older update is installed too. The
    // update file stays after an install, and this check keeps the next load from installing it
    // again.
    if (GetFileVersionString(update, "FileVersion") == GetFileVersionString(EngineFile(kEngineFileName), "FileVersion")) {
        return false;
    }
    // An engine of that name still in the process would be what the next load gives back, not the new file.
    if (IsLibraryLoaded(EngineFile(kEngineFileName))) {
        return false;
    }
    std::vector<std::string> errors;
    const bool installed = InstallUpdate(&errors) == 0;
    if (!errors.empty()) {
        AppendUpdateErrorLog(errors);
    }
    return installed;
}

void DoTheUpdateStuff()
{
    QevModuleState& module = Module();
    // Declared outside the try block so the handlers can report the last step entered.
    int checkpoint = 0;
    try {
        checkpoint = 1;
        LogToEngine("POS DLL Calling QEV_EPS_CheckerSignOff (update)");
        if (const auto signOff = BoundEntry<EngineEntry::CheckerSignOff>()) {
            signOff();
        }

        checkpoint = 2;
        module.updateRunning.store(true);
        std::error_code ignored;
        std::filesystem::remove(EngineFile(kUpdateErrorLogName), ignored);
        std::string reason;
        const bool unloaded = UnloadEngine(&reason);
        if (!unloaded) {
            // Still loaded elsewhere in the process: a new file of that name would not be loaded, so the
            // old engine stays in place.
            AppendUpdateErrorLog({ "****ERROR:  Unloading Library " + EngineFile(kEngineFileName) + " - error> " +
                                   std::to_string(EBUSY) + "<" });
        }

        checkpoint = 3;
        if (unloaded) {
            std::vector<std::string> errors;
            if (InstallUpdate(&errors) == 0) {
                // Set only after both copies succeeded; a failed install leaves the flag as it
                // was.
                module.updateDone.store(true);
            }
            if (!errors.empty()) {
                AppendUpdateErrorLog(errors);
            }
        }

        checkpoint = 4;
        // Reached whether or not the unload and the install worked, so the sign-on can continue
        // with the engine file now in place.
        LoadQEV_EPS(module.updateDone.load());
        module.updateRunning.store(false);

        checkpoint = 5;
        if (EngineLoaded()) {
            SendPOSIdentity();
        }
        checkpoint = 6;
    } catch (const std::exception& failure) {
        // Recovery runs before logging, because the message goes to the engine.
        RecoverEngine();
        LogToEngine(std::string("DoTheUpdateStuff pos.so exception: ") + failure.what() +
                    ". Last checkPoint was " + std::to_string(checkpoint));
    } catch (...) {
        RecoverEngine();
        LogToEngine("DoTheUpdateStuff pos.so exception: unknown failure. Last checkPoint was " +
                    std::to_string(checkpoint));
    }
}

std::string GetFileVersionString(const std::string& path, const std::string& valueName)
{
    return valueName == "FileVersion" ? ReadFileVersion(path) : std::string();
}

bool AppendUpdateErrorLog(const std::vector<std::string>& lines)
{
    // Binary mode writes the CR LF endings unchanged; append mode creates a missing file.
    std::ofstream file(EngineFile(kUpdateErrorLogName), std::ios::app | std::ios::binary);
    if (!file) {
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp takes 17 characters and a terminator, well within the buffer, and is shared by all
    // lines of one call.
    std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", &local);
    for (const std::string& line : lines) {
        file << stamp << ':' << line << "\r\n";
    }
    // Flushing here lets a failed write show in the result.
    return static_cast<bool>(file.flush());
}
