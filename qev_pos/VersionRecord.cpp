/*
 * Compares a library file's version with the one recorded in the ini file and, when they differ,
 * moves the recorded version to the previous one and stores the new one with the time. Failing to
 * read or write the ini file is reported through *failure.
 */
#include "qev_pos/VersionRecord.h"

#include "qev_pos/EngineUpdate.h"
#include "qev_pos/IniFile.h"
#include "qev_pos/QEV_Constants.h"

#include <ctime>
#include <filesystem>

namespace {

std::string ChooseFilePath(const std::string& fileName, const std::string& programFolder)
{
    if (fileName.find('/') != std::string::npos) {
        return fileName;
    }
    std::error_code ignored;
    // The folder and name are joined as they are, so the folder must end in "/". An error from the
    // check counts as not found.
    if (!programFolder.empty() && std::filesystem::exists(programFolder + fileName, ignored)) {
        return programFolder + fileName;
    }
    return EngineFile(fileName.c_str());
}

// The system's short date and long time, as the locale writes them.
std::string LocalTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%x %X", &local);
    return text;
}

}  // namespace

bool RecordFileVersion(const std::string& fileName, const std::string& programFolder, VersionRecordFailure* failure)
{
    *failure = VersionRecordFailure{};
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "a/b/QEV_POS.so" gives "QEV_POS.so".
    const std::string section = fileName.substr(fileName.rfind('/') + 1);
    const std::string fileVersion = GetFileVersionString(ChooseFilePath(fileName, programFolder), "FileVersion");
    const std::string iniPath = EngineFile(kLastUpdateFileName);
    CIniFile ini;
    if (!ini.Load(iniPath)) {
        *failure = VersionRecordFailure{ -1, "EXCEPTION: cannot read " + iniPath };
        return false;
    }
    const std::string recorded = ini.GetString(section, "CurrentVersion");
    // Returning here keeps the timestamp at the last real change.
    if (recorded == fileVersion) {
        return true;
    }
    ini.SetString(section, "UpdateTimestamp", LocalTimestamp());
    ini.SetString(section, "PreviousVersion", recorded);
    ini.SetString(section, "CurrentVersion", fileVersion);
    if (!ini.Save(iniPath)) {
        *failure = VersionRecordFailure{ -1, "EXCEPTION: cannot write " + iniPath };
        return false;
    }
    return true;
}
