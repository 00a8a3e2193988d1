#pragma once

#include <string>
#include <utility>
#include <vector>

// Registry keys and their text values, kept in one JSON file under the root folder
// ("<root>/data/system/registry.json"): an object whose members are full key paths
// ("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"), each an object of value names and texts.
//
// One root folder per process, shared by the programs and the libraries they load.

// Default "/opt/valko", the root folder's default.
void SetRegistryRootFolder(const std::string& rootFolder);
std::string GetRegistryRootFolder();
std::string RegistryFilePath(const std::string& rootFolder);

// Writes one value (numbers as their decimal text), creating the file and the key when missing; the file is
// replaced whole. False when it cannot be written, or holds something that is no registry.
bool SetRegistryValue(const std::string& rootFolder, const std::string& keyPath, const std::string& name,
                      const std::string& data);

// A snapshot of one key's values, read when the key is opened.
class CRegistryKey {
public:
    using Value = std::pair<std::string, std::string>;  // name, data

    // False when the file cannot be read or parsed, or has no such key.
    bool Open(const std::string& rootFolder, const std::string& keyPath);
    const std::vector<Value>& Values() const { return m_values; }

private:
    std::vector<Value> m_values;
};
