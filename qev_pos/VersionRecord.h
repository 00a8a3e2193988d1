#pragma once

#include <string>

// "LastUpdate.ini" in the engine folder keeps, per library file, the version last seen ("CurrentVersion"),
// the one before it ("PreviousVersion") and when it changed ("UpdateTimestamp").

struct VersionRecordFailure {
    int code = 0;      // -1 on failure
    std::string text;  // "EXCEPTION: " and the reason
};

// A name without a folder is looked for in the program's folder, then in the engine folder. The entries are
// rewritten only when the file's version differs from the recorded one.
bool RecordFileVersion(const std::string& fileName, const std::string& programFolder, VersionRecordFailure* failure);
