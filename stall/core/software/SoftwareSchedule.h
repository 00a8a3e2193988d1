#pragma once

#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

// The two time-keyed lists of the software manager and the activation file they are filled from. Times are
// local times of the stall.

using ScheduleEntry = std::pair<std::string, CSystemTime>;

// Program versions with their activation times, in the order they were added.
class CVersionList {
public:
    void Clear() { m_entries.clear(); }
    void Add(const std::string& id, const CSystemTime& time) { m_entries.emplace_back(id, time); }
    // The entry whose time is the latest not after now; of equal times the one added last. Empty when none.
    std::string ChooseActive(const CSystemTime& now) const;
    std::string ChooseActiveNow() const { return ChooseActive(GetLocalNow()); }
    const std::vector<ScheduleEntry>& Entries() const { return m_entries; }

private:
    std::vector<ScheduleEntry> m_entries;
};

// Packages waiting for their activation times, earliest first.
class CPendingInstallList {
public:
    void Clear() { m_entries.clear(); }
    void Insert(const std::string& id, const CSystemTime& time);
    // Ids whose time is not after now, in list order; they stay in the list.
    std::vector<std::string> DueIds(const CSystemTime& now) const;
    bool HasDue() const { return !DueIds(GetLocalNow()).empty(); }
    const std::vector<ScheduleEntry>& Entries() const { return m_entries; }

private:
    std::vector<ScheduleEntry> m_entries;
};

// The local time of the instant an activation time names, in any ISO 8601 form: "2024-03-05 06:07:08.009",
// "2024-03-05T06:07:08", with "Z" or an offset; one written without a zone is local as it stands. False (time left
// as it was) when the text is no such time, or when its UTC form could not be written back as one in the status.
bool ParseActivationTime(const std::string& text, CSystemTime& time);

enum class ActivationRead { Ok, Unreadable, NotJson, NoTime, BadTime };
// Reads the "ActivationTime" of an activation file's content; `text` gets the member's text when it is one.
ActivationRead ReadActivationTime(const std::string& content, CSystemTime& time, std::string& text);
// An outside text as it may stand in a log line: escaped, and cut at 64 bytes.
std::string TextForLog(const std::string& text);

// A package or version id names one folder: not empty, not "." or "..", no separator, no NUL.
bool IsPlainFolderName(const std::string& name);

// Names the software manager's files share.
inline constexpr const char* kDoneMarker = "package.done";
inline constexpr const char* kInstalledMarker = "package.installed";
inline constexpr const char* kActivationFile = "activation.json";
inline constexpr const char* kActivatedFile = "activation.json.activated";
inline constexpr const char* kInstallScript = "install.bat";
inline constexpr const char* kUpgradeScript = "upgrade.bat";

// Script exit codes: 100000 + n of the design are 100 + n here.
inline constexpr int kExitAppShutdown = 100;
inline constexpr int kExitReloadConfig = 105;
// The stall command of exit codes 100 to 104; null for any other.
const char* RestartCommand(int exitCode);

// The whole file up to its first NUL byte; false when it cannot be opened or read whole.
bool ReadFileToString(const std::string& path, std::string& text);

// Root of a JSON object or array; otherwise the value becomes an empty object and the result is false.
bool ParseJsonObjectOrArray(const std::string& text, Json::Value& value);
