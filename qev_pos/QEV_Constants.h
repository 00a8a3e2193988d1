#pragma once

#include <string>

// The engine's folder and file names, and the library's own version.

// The folder "Quindel/" beside this library: the engine folder lives under the root folder with the
// program, and the library reads no configuration to find it.
inline constexpr const char* kEngineFolderName = "Quindel";
inline constexpr const char* kEngineFileName = "QEV_EPS.so";
inline constexpr const char* kEngineUpdateFileName = "QEV_EPS.UPD";
inline constexpr const char* kEngineOldFileName = "QEV_EPS.OLD";
inline constexpr const char* kUpdateErrorLogName = "errlog.txt";
inline constexpr const char* kLastUpdateFileName = "LastUpdate.ini";
inline constexpr const char* kPosFileName = "QEV_POS.so";
inline constexpr const char* kSecureEngineFileName = "QEV_SE.so";

// The version constant carries a 14-character prefix that the version text leaves out.
inline constexpr const char* kPosDllVersionConstant = "POSDLLVERSION=827.3.0.131";
inline constexpr size_t kPosDllVersionPrefixLength = 14;

// With a trailing "/"; empty until the library is attached.
const std::string& EngineDirectory();
void SetEngineDirectory(const std::string& folder);
std::string EngineFile(const char* name);

// "827.3.0.131".
const std::string& PosVersionText();
