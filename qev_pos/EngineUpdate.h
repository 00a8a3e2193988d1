#pragma once

#include <string>
#include <vector>

// Replacing the engine by the waiting file "QEV_EPS.UPD": at load when its version differs, and inside a
// sign-on when the engine asks for it. Every engine file is replaced whole (copy and rename), and a new engine
// that does not load is replaced by the previous one again, so an engine file always exists.

// At load: installs "QEV_EPS.UPD" when its "FileVersion" differs from the engine's, keeping the engine as
// "QEV_EPS.OLD". True when a new engine file was put in place.
bool ApplyPendingEngineUpdate();

// Inside a sign-on whose engine answered that it needs the update: signs the engine off, unloads it, installs
// the update (the engine becomes "QEV_EPS.OLD") and loads the engine now in place. Problems go to "errlog.txt".
void DoTheUpdateStuff();

// One string value of a file's version record, empty when there is none.
std::string GetFileVersionString(const std::string& path, const std::string& valueName);

// Appends lines to "errlog.txt", each after the local time and ":" and ended by CR LF.
bool AppendUpdateErrorLog(const std::vector<std::string>& lines);
