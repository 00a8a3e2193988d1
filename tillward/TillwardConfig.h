#pragma once

#include "utilities/FileSystem.h"

#include <string>

// The payment processor's configuration keys, defaults and files, in their load order: the program's own
// file, the files under the root folder, the command-line file.

inline constexpr const char* kTillwardAppConfigName = "app-config-tillward.json";

// Creates the process-wide store and registers every key with its default.
void RegisterTillwardConfigDefaults();

// "app-config-tillward.json" in the program's folder: loaded when present, written with the whole store
// when missing. Runs before the log manager exists. The folder is a parameter so that tests can give their own.
void LoadTillwardAppConfig(const std::string& programFolder = GetModuleDirectory());

// The features, tuning and setup files under App.RootFolder, each when it exists. The root folder is read
// afresh for each, so an earlier file can move the later ones.
void LoadTillwardRootConfigFiles();

// The file named on the command line, last, when the name is not empty and the file exists.
void LoadTillwardCommandLineConfig(const std::string& path);

// A path below App.RootFolder.
std::string TillwardRootPath(const std::string& relativePath);
