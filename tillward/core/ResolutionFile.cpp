#include "tillward/core/ResolutionFile.h"

#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/Path.h"
#include "utilities/log_manager/Log_Manager.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

namespace resolution_file {

namespace {

constexpr unsigned kOwnerOnly = 0600;

}  // namespace

std::string PathUnder(const std::string& rootFolder)
{
    return CPath(rootFolder + kRelativePath).ToString();
}

bool Save(const std::string& path, const CPaymentInfo& record, const char* logCategory)
{
    return SaveText(path, Text(record), logCategory);
}

std::string Text(const CPaymentInfo& record)
{
    Json::StyledWriter writer;
    return writer.write(record.ToJson());
}

bool SaveText(const std::string& path, const std::string& text, const char* logCategory)
{
    if (!WriteFileAtomically(path, text, kOwnerOnly, nullptr)) {
        LOG_ERROR(logCategory, "Could not save resolution file");
        return false;
    }
    return true;
}

bool SaveTextUnsynced(const std::string& path, const std::string& text, const char* logCategory)
{
    if (!WriteFileAtomicallyUnsynced(path, text, kOwnerOnly)) {
        LOG_ERROR(logCategory, "Could not save resolution file");
        return false;
    }
    return true;
}

std::unique_ptr<CPaymentInfo> Load(const std::string& path, const char* logCategory)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    Json::Value root;
    if (!ParseJsonText(text.str(), root)) {
        LOG_ERROR(logCategory, "Invalid JSON format in the resolutions file");
        return nullptr;
    }
    auto record = std::make_unique<CPaymentInfo>();
    if (!record->FromJson(root)) {
        return nullptr;
    }
    return record;
}

void Delete(const std::string& path)
{
    RemoveFile(path);
}

}  // namespace resolution_file
