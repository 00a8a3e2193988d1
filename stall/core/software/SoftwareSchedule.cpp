/*
 * Turns the text of activation files into local times and picks from lists of such times what is
 * due. A file's text, read by ReadFileToString, goes to ReadActivationTime, which has the JSON and
 * then the time checked; a time that passes can enter a list. The lists take the current time as
 * an argument, and the free functions keep no state between calls.
 */
#include "stall/core/software/SoftwareSchedule.h"

#include "utilities/IsoTime.h"
#include "utilities/JsonRead.h"
#include "utilities/TString.h"

#include <algorithm>
#include <fstream>
#include <sstream>

std::string CVersionList::ChooseActive(const CSystemTime& now) const
{
    const ScheduleEntry* chosen = nullptr;
    for (const ScheduleEntry& entry : m_entries) {
        // The >= lets a later entry win a tie: with A at 08:00 and B and C at 09:00, 08:30 gives A
        // and 09:30 gives C.
        if (entry.second <= now && (!chosen || entry.second >= chosen->second)) {
            chosen = &entry;
        }
    }
    return chosen ? chosen->first : std::string();
}

void CPendingInstallList::Insert(const std::string& id, const CSystemTime& time)
{
    m_entries.emplace_back(id, time);
    // Stable, so packages with equal times stay in the order they were inserted.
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

bool ParseActivationTime(const std::string& text, CSystemTime& time)
{
    CSystemTime local;
    if (!ReadIsoTimeAsLocal(text, local)) {
        return false;
    }
    // The status gives the store this time in UTC with a four-digit year; one it could not write is not taken.
    const CSystemTime utc = LocalToUtc(local);
    // West of UTC, a local time late on 9999-12-31 falls in year 10000 and is refused.
    if (!utc.IsSet() || utc.wYear > 9999) {
        return false;
    }
    time = local;
    return true;
}

bool ParseJsonObjectOrArray(const std::string& text, Json::Value& value)
{
    if (ParseJsonText(text, value) && (value.isObject() || value.isArray())) {
        return true;
    }
    // Also reached by valid JSON that is a bare value, such as 5.
    value = Json::Value(Json::objectValue);
    return false;
}

ActivationRead ReadActivationTime(const std::string& content, CSystemTime& time, std::string& text)
{
    text.clear();
    Json::Value root;
    if (!ParseJsonObjectOrArray(content, root)) {
        return ActivationRead::NotJson;
    }
    // The object check comes first because an array cannot be indexed by a member name.
    if (!root.isObject() || !root["ActivationTime"].isString()) {
        return ActivationRead::NoTime;
    }
    // Set before the time is parsed, so on BadTime the caller can still log what was written.
    text = root["ActivationTime"].asString();
    return ParseActivationTime(text, time) ? ActivationRead::Ok : ActivationRead::BadTime;
}

std::string TextForLog(const std::string& text)
{
    constexpr size_t kShown = 64;
    // Cut before escaping, so the escaped result may be longer than 64 bytes.
    return EscapeForLog(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

bool IsPlainFolderName(const std::string& name)
{
    // The explicit length 3 keeps the NUL in the set; without it the literal would end there.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

const char* RestartCommand(int exitCode)
{
    static const char* const kCommands[] = { "/stall/application/shutdown", "/stall/os/reboot/soft",
                                             "/stall/os/reboot/hard", "/stall/os/shutdown/soft",
                                             "/stall/os/shutdown/hard" };
    // Exit code 102 gives index 2, the hard reboot; 105 gives 5 and so null.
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
