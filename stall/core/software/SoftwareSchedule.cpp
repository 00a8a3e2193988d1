#include "stall/core/software/SoftwareSchedule.h"

#include "utilities/JsonRead.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string CVersionList::ChooseActive(const CSystemTime& now) const
{
    const ScheduleEntry* chosen = nullptr;
    for (const ScheduleEntry& entry : m_entries) {
        if (entry.second <= now && (!chosen || entry.second >= chosen->second)) {
            chosen = &entry;
        }
    }
    return chosen ? chosen->first : std::string();
}

void CPendingInstallList::Insert(const std::string& id, const CSystemTime& time)
{
    m_entries.emplace_back(id, time);
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const ScheduleEntry& a, const ScheduleEntry& b) { return a.second < b.second; });
}

std::vector<std::string> CPendingInstallList::DueIds(const CSystemTime& now) const
{
    std::vector<std::string> ids;
    for (const ScheduleEntry& entry : m_entries) {
        if (entry.second <= now) {
            ids.push_back(entry.first);
        }
    }
    return ids;
}

CSystemTime ParseActivationTime(const std::string& text)
{
    int fields[7] = {};
    size_t index = 0;
    size_t start = 0;
    while (index < 7 && start <= text.size()) {
        size_t end = text.find_first_of("- :.", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        fields[index++] = static_cast<int>(std::strtol(text.substr(start, end - start).c_str(), nullptr, 10));
        start = end + 1;
    }
    CSystemTime time;
    uint16_t* targets[7] = { &time.wYear,   &time.wMonth,  &time.wDay,         &time.wHour,
                             &time.wMinute, &time.wSecond, &time.wMilliseconds };
    for (size_t i = 0; i < 7; ++i) {
        *targets[i] = static_cast<uint16_t>(std::clamp(fields[i], 0, 65535));
    }
    return time;
}

bool ParseJsonObjectOrArray(const std::string& text, Json::Value& value)
{
    if (ParseJsonText(text, value) && (value.isObject() || value.isArray())) {
        return true;
    }
    value = Json::Value(Json::objectValue);
    return false;
}

ActivationRead ReadActivationTime(const std::string& content, CSystemTime& time)
{
    Json::Value root;
    if (!ParseJsonObjectOrArray(content, root)) {
        return ActivationRead::NotJson;
    }
    if (!root.isObject() || !root["ActivationTime"].isString()) {
        return ActivationRead::NoTime;
    }
    time = ParseActivationTime(root["ActivationTime"].asString());
    return ActivationRead::Ok;
}

bool IsPlainFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

const char* RestartCommand(int exitCode)
{
    static const char* const kCommands[] = { "/stall/application/shutdown", "/stall/os/reboot/soft",
                                             "/stall/os/reboot/hard", "/stall/os/shutdown/soft",
                                             "/stall/os/shutdown/hard" };
    const int index = exitCode - kExitAppShutdown;
    return index >= 0 && index < 5 ? kCommands[index] : nullptr;
}

bool ReadFileToString(const std::string& path, std::string& text)
{
    text.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    const bool whole = !file.bad();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return whole;
}
