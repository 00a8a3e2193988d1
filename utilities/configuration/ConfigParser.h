#pragma once

#include "utilities/configuration/Configuration.h"

#include <json/json.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

// Reads one configuration file (a JSON object of groups, each an object of settings) over the store.
// False, with the store unchanged, when the file cannot be opened or is not a JSON object.
bool LoadConfigFile(CConfiguration& config, const std::string& path);

// Stores every setting of an already parsed document with the given source; false when the root is not an object.
bool ParseConfigJson(CConfiguration& config, const Json::Value& root, const std::string& source);

// What ParseConfigJson stores, without a log line: for working out what a file would give before it is written.
// Anything but an object stores nothing, as the loader skips such a file.
void ReadConfigJsonQuietly(CConfiguration& config, const Json::Value& root, const std::string& source);

// A setting's value as the loader stores it.
using ConfigValue =
    std::variant<int, double, bool, std::string, std::vector<int>, std::vector<double>, std::vector<std::string>>;

// What the loader makes of one setting's value: the value it stores, none when it skips the setting, and the
// Warning it logs (empty when none).
struct ConfigSettingReading {
    std::optional<ConfigValue> value;
    std::string warning;
    // About a value of another type than the setting's: kept for the log when there is none yet.
    bool warnBeforeLog = false;
};

// The loader's rule for one setting, for a setting whose type in the store is `expected` (None when the store
// does not hold it); `source` is the file named in the Warning. Anyone asking "would the loader take this?" asks
// here, so the answer cannot drift from what the next start does.
ConfigSettingReading ReadConfigSetting(const std::string& group, const std::string& name, const Json::Value& value,
                                       ConfigValueType expected, const std::string& source);

// Whether the loader reads the value as a group of settings rather than skipping it.
bool IsConfigGroup(const Json::Value& value);

// The kind of value a setting of the type takes, as the Warnings name it ("a whole number", "a text", ...).
const char* ConfigTypeText(ConfigValueType type);

// The warnings about settings read before the log was opened (the program's own file names the log folder), for the
// program to log once it has a log; each is handed out once.
std::vector<std::string> TakeConfigWarningsBeforeLog();
