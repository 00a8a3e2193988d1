#pragma once

#include "utilities/configuration/Configuration.h"

#include <json/json.h>

#include <string>
#include <vector>

// Reads one configuration file (a JSON object of groups, each an object of settings) over the store.
// False, with the store unchanged, when the file cannot be opened or is not a JSON object.
bool LoadConfigFile(CConfiguration& config, const std::string& path);

// Stores every setting of an already parsed document with the given source; false when the root is not an object.
bool ParseConfigJson(CConfiguration& config, const Json::Value& root, const std::string& source);

// The warnings about settings read before the log was opened (the program's own file names the log folder), for the
// program to log once it has a log; each is handed out once.
std::vector<std::string> TakeConfigWarningsBeforeLog();
