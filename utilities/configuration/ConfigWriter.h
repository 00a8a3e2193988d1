#pragma once

#include "utilities/configuration/Configuration.h"

#include <json/json.h>

#include <string>
#include <vector>

// What the dump and the configuration report show in place of a secret value.
inline constexpr const char* kMaskedConfigValue = "********";

// Writes every entry (SaveConfigFile), the entries of the listed groups (every entry when the list is empty), or
// the entries of the listed names whatever their group (none when the list is empty). The file is replaced
// atomically and readable by its owner only; false, with the old file intact, when it cannot be written.
bool SaveConfigFile(CConfiguration& config, const std::string& path);
bool SaveConfigGroups(CConfiguration& config, const std::string& path, const std::vector<std::string>& groups);
bool SaveConfigKeys(CConfiguration& config, const std::string& path, const std::vector<std::string>& names);

// The store as a document of the file format, real values included.
Json::Value ConfigurationToJson(CConfiguration& config);
Json::Value ConfigurationGroupsToJson(CConfiguration& config, const std::vector<std::string>& groups);

// One line "group.name = value (source)" per entry; secret values are masked.
std::string DumpConfiguration(CConfiguration& config);
std::string DumpConfigurationGroups(CConfiguration& config, const std::vector<std::string>& groups);

// Replaces the value of every secret setting of the store that the document holds with the mask.
void MaskSecretValues(const CConfiguration& config, Json::Value& document);

// The styled text of a document, as configuration files are written.
std::string StyledJsonText(const Json::Value& document);

// Writes a configuration file's text atomically with owner-only permissions, logging the writer's errors.
bool WriteConfigText(const std::string& path, const std::string& text);
