#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "platform/qev_eps_sim/loader/FileVersion.h"
#include "qev_pos/QEV_Constants.h"
#include "qev_pos/QEV_POS_Procs.h"
#include "qev_pos/VersionRecord.h"

VALKO_EMBED_FILE_VERSION("827.3.0.131");

namespace {

// Runs when the host loads the library. A missing or broken engine does not fail the load: the gate then
// stays closed. At unload nothing runs: the engine stays in the process.
__attribute__((constructor)) void AttachQevPos()
{
    const std::string self = LibraryPathOf(reinterpret_cast<const void*>(&AttachQevPos));
    SetEngineDirectory(self.substr(0, self.rfind('/') + 1) + kEngineFolderName + "/");
    const std::string programFolder = ProgramFolder();
    for (const char* name : { kPosFileName, kEngineFileName, kSecureEngineFileName }) {
        VersionRecordFailure ignored;
        RecordFileVersion(name, programFolder, &ignored);
    }
    LoadQEV_EPS();
}

}  // namespace
