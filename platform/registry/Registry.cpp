/*
 * Keeps registry values in a single JSON file, and holds the process-wide root folder that callers
 * use to locate it. A write loads the whole file, changes one member, saves the result to a
 * temporary file beside it and renames that over the old one. Opening a key parses the file afresh
 * and copies out its string values, so an open key does not follow later writes. Opening takes no
 * lock and relies on the rename to find a complete file.
 */
#include "platform/registry/Registry.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_rootMutex;
// Writers in this process take turns; each replaces the file whole.
std::mutex g_writeMutex;
std::string g_rootFolder = "/opt/valko";

bool ReadRegistryFile(const std::string& path, Json::Value& root)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string body = text.str();
    std::string error;
    return reader->parse(body.data(), body.data() + body.size(), &root, &error) && root.isObject();
}

}  // namespace

void SetRegistryRootFolder(const std::string& rootFolder)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_rootFolder = rootFolder;
}

std::string GetRegistryRootFolder()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_rootFolder;
}

std::string RegistryFilePath(const std::string& rootFolder)
{
    std::string path = rootFolder;
    // Drops one trailing slash, so "/opt/valko/" and "/opt/valko" give the same path, and "/"
    // gives "/data/system/registry.json".
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path + "/data/system/registry.json";
}

bool SetRegistryValue(const std::string& rootFolder, const std::string& keyPath, const std::string& name,
                      const std::string& data)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    const std::string path = RegistryFilePath(rootFolder);
    Json::Value root(Json::objectValue);
    std::error_code error;
    // A missing file starts an empty registry, but one that exists and cannot be parsed stops the
    // write, so its content is not overwritten.
    if (std::filesystem::exists(path, error) && !ReadRegistryFile(path, root)) {
        return false;
    }
    if (root.isMember(keyPath) && !root[keyPath].isObject()) {
        return false;
    }
    root[keyPath][name] = data;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << Json::StyledWriter().write(root);
        // Closing flushes the buffer, so a full disk shows in the test below, before the rename
        // replaces the good file.
        file.close();
        if (!file) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

bool CRegistryKey::Open(const std::string& rootFolder, const std::string& keyPath)
{
    m_values.clear();
    Json::Value root;
    if (!ReadRegistryFile(RegistryFilePath(rootFolder), root)) {
        return false;
    }
    const Json::Value* key = root.find(keyPath.data(), keyPath.data() + keyPath.size());
    if (!key || !key->isObject()) {
        return false;
    }
    for (const std::string& name : key->getMemberNames()) {
        const Json::Value& data = (*key)[name];
        if (data.isString()) {
            m_values.emplace_back(name, data.asString());
        }
    }
    return true;
}
