#pragma once

#include "utilities/FileSystem.h"
#include "utilities/configuration/Configuration.h"

#include <json/json.h>

#include <string>
#include <vector>

// The stall program's version, as its banner and its running trace say it.
inline constexpr const char* kStallSoftwareVersion = "7.0.0.484";

// The configuration files of the stall and what the stall device reports of them.
struct CConfigReport {
    Json::Value CurrentConfig;
    Json::Value AppConfig;
    Json::Value SetupConfig;
    Json::Value FeaturesConfig;
    Json::Value TuningConfig;
    Json::Value PaymentConfig;
};

// Creates the process-wide store and registers every key of the stall with its default, in the order of the
// start-up dump.
void RegisterConfigDefaults();

// "app-config.json" in the program's folder: loaded when present, written with the whole store when missing.
// Runs before the log manager exists. The folder is a parameter only so that tests can give their own.
void LoadAppConfig(const std::string& programFolder = GetModuleDirectory());

// The files under App.RootFolder, read afresh for each, so an earlier file can move the later ones.
void LoadPaymentConfig();
void LoadTuningConfig();
void LoadSetupConfig();
void LoadFeaturesConfig();

// The file given on the command line, loaded last when the path exists; skipped silently otherwise.
void LoadCommandLineConfig(const std::string& path);

// The path of a configuration file by kind ("APP", "PAYMENT", "TUNING", "SETUP", "FEATURES", any case);
// empty for any other kind.
std::string GetConfigFilePath(const std::string& kind, const std::string& programFolder = GetModuleDirectory());

// A null value when the file cannot be read, does not parse, or is not a JSON object.
Json::Value ReadJsonFile(const std::string& path);

// The store and the five files; secret values are masked.
CConfigReport ReadConfigFiles(const std::string& programFolder = GetModuleDirectory());

// Writes the value over the file of that kind; false for an unknown kind, a failed write, or a value the next start
// would not run with: not a JSON object, a group that is not one, a value of a kind a registered setting does not
// take or outside the range the stall works in, or one that leaves out a setting of the set-up wizard's, the store's
// port or the payment processor's address, port or program where the files give another value today (the file is
// kept, with an Error). The store is not reloaded.
bool ReplaceConfigFile(const Json::Value& value, const std::string& kind,
                       const std::string& programFolder = GetModuleDirectory());

// The names of the settings the set-up wizard's Save writes; an update is refused when it would lose one.
std::vector<std::string> SetupWizardKeys();

// Writes the listed keys of the store to the setup file, replacing it; false when nothing could be written.
bool SaveSetupConfig(const std::vector<std::string>& keys);
// The same from another store than the process's.
bool SaveSetupConfig(CConfiguration& config, const std::vector<std::string>& keys);
