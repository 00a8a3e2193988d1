#include "platform/registry/Registry.h"

#include <json/json.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_rootMutex;
std::string g_rootFolder = "/opt/valko";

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
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path + "/data/system/registry.json";
}

bool CRegistryKey::Open(const std::string& rootFolder, const std::string& keyPath)
{
    m_values.clear();
    std::ifstream file(RegistryFilePath(rootFolder), std::ios::binary);
    if (!file) {
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();

    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string body = text.str();
    Json::Value root;
    std::string error;
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &error) || !root.isObject()) {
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
