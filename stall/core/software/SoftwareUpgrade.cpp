// The upgrade scheduler of the software manager: program versions, their activation and switches.

#include "data/report/shared/SoftwareStateStreams.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/software/SoftwareManager.h"
#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kSoftwareUpgradeCategory = "Software Mgr";

// The last folder name of a folder path ending in "/".
std::string LastFolderName(std::string folder)
{
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder.substr(folder.find_last_of('/') + 1);
}

// True when nothing else holds the file: it is opened anew for writing and held with flock for a moment.
bool IsFileFree(const std::string& path)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (file < 0) {
        return false;
    }
    const bool free = flock(file, LOCK_EX | LOCK_NB) == 0;
    close(file);
    return free;
}

}  // namespace

void CSoftwareManager::StepUpgradeScheduler()
{
    StepMachine(
        m_upgrade,
        [this] {
            m_upgrade.timer.Start();
            RebuildVersionSchedule();
            ReadActiveVersion();
        },
        [this] { RunUpgradeScheduler(); }, [] {});
}

void CSoftwareManager::RunUpgradeScheduler()
{
    UpgradeScheduler& s = m_upgrade;
    switch (s.state) {
    case UpgradeState::Watch:
        if (TakeShutdown(s)) {
            break;
        }
        if (s.timer.IsExpired()) {
            s.timer.Restart();
            if (ScheduleChanged()) {
                LOG_DEBUG(kSoftwareUpgradeCategory, "Rebuilding upgrade schedule");
                RebuildVersionSchedule();
                SendSoftwareStatus();
            }
        } else if (const std::string due = s.versions.ChooseActiveNow(); !due.empty()) {
            ProposeUpgrade();
            ReportSoftwareUpgradeRunning(due);
            s.state = UpgradeState::UpgradeProposed;
        } else if (!s.requestedSwitch.empty()) {
            ProposeUpgrade();
            s.state = UpgradeState::SwitchProposed;
        }
        break;
    case UpgradeState::UpgradeProposed:
    case UpgradeState::SwitchProposed:
        if (TakeShutdown(s) || !s.answerReceived) {
            break;
        }
        s.answerReceived = false;
        if (!s.allowed) {
            ProposeUpgrade();
        } else {
            s.state = s.state == UpgradeState::UpgradeProposed ? UpgradeState::Upgrading : UpgradeState::Switching;
        }
        break;
    case UpgradeState::Upgrading:
        Upgrade();
        break;
    case UpgradeState::Switching:
        WriteActiveVersion(s.requestedSwitch, s.activeVersion);
        SendStallCommand("/stall/application/shutdown", "Upgrade");
        s.state = UpgradeState::Restarting;
        break;
    case UpgradeState::Restarting:
        TakeShutdown(s);
        break;
    }
}

void CSoftwareManager::Upgrade()
{
    UpgradeScheduler& s = m_upgrade;
    const std::string version = s.versions.ChooseActiveNow();
    if (version.empty()) {
        s.state = UpgradeState::Watch;
        return;
    }
    const std::string folder = VersionsFolder() + version + "/";
    WriteActiveVersion(version, s.activeVersion);
    MarkVersionActivated(version);
    ReportSoftwareUpgradeRestart(version);

    bool started = true;
    int exitCode = 0;
    const std::string script = FindNoCase(folder, kUpgradeScript);
    if (PathExists(script)) {
        started = RunScript(script, VersionsFolder() + "upgrade.log",
                            { { "BATCH_DIRECTORY", folder },
                              { "NEW_APP_DIRECTORY", folder },
                              { "CURRENT_APP_DIRECTORY", m_programFolder } },
                            exitCode);
    }
    const std::string log = TakeScriptLog(VersionsFolder() + "upgrade.log");
    const char* command = exitCode == 0 ? RestartCommand(kExitAppShutdown) : RestartCommand(exitCode);
    if (!started || !command) {
        // A failed upgrade keeps the running version: it is not left activated, and with its marker gone it
        // is not proposed again.
        WriteActiveVersion(s.activeVersion, s.backupVersion);
        std::rename((folder + kActivatedFile).c_str(), (folder + kActivationFile).c_str());
        auto& entries = s.versions;
        CVersionList kept;
        for (const ScheduleEntry& entry : entries.Entries()) {
            if (entry.first != version) {
                kept.Add(entry.first, entry.second);
            }
        }
        entries = kept;
    }
    if (!started) {
        LOG_ERROR(kSoftwareUpgradeCategory, "Upgrade script failed to execute for version %s", version.c_str());
        ReportSoftwareUpgradeExit(version, 3, -1, "");
        RemoveStateStream("SoftwareUpgrade", version);
        s.state = UpgradeState::Watch;
        return;
    }
    ReportSoftwareUpgradeLog(version, exitCode, log);
    if (!command) {
        LOG_WARNING(kSoftwareUpgradeCategory, "Unknown exit code %d from upgrade script for version %s", exitCode,
                    version.c_str());
        ReportSoftwareUpgradeExit(version, 1, exitCode, log);
        command = RestartCommand(kExitAppShutdown);
    }
    SendStallCommand(command, "Upgrade");
    RemoveStateStream("SoftwareUpgrade", version);
    s.state = UpgradeState::Restarting;
}

void CSoftwareManager::ReadActiveVersion()
{
    m_upgrade.activeVersion = LastFolderName(m_programFolder);
    m_upgrade.backupVersion.clear();
    std::string text;
    Json::Value choice;
    if (ReadFileToString(VersionsFolder() + "active-version.json", text) && ParseJsonObjectOrArray(text, choice) &&
        choice.isObject() && choice["BackupStall"].isString()) {
        m_upgrade.backupVersion = choice["BackupStall"].asString();
    }
}

bool CSoftwareManager::ReadVersionActivationTime(const std::string& id, CSystemTime& time)
{
    time = GetLocalNow();
    std::string text;
    if (!ReadFileToString(FindNoCase(VersionsFolder() + id + "/", kActivationFile), text)) {
        LOG_ERROR(kSoftwareUpgradeCategory, "Failed to read activation file for version %s", id.c_str());
        return false;
    }
    switch (ReadActivationTime(text, time)) {
    case ActivationRead::Ok:
        return true;
    case ActivationRead::NotJson:
        LOG_ERROR(kSoftwareUpgradeCategory, "Failed to parse JSON activation time for version %s", id.c_str());
        return false;
    default:
        LOG_ERROR(kSoftwareUpgradeCategory, "Failed to extract activation time tag from JSON for version %s",
                  id.c_str());
        return false;
    }
}

std::vector<std::string> CSoftwareManager::DoneVersionFolders() const
{
    std::vector<std::string> done;
    for (const std::string& id : ListSubdirectories(VersionsFolder())) {
        if (PathExists(FindNoCase(VersionsFolder() + id + "/", kDoneMarker))) {
            done.push_back(id);
        }
    }
    return done;
}

void CSoftwareManager::RebuildVersionSchedule()
{
    CVersionList& versions = m_upgrade.versions;
    versions.Clear();
    for (const std::string& id : DoneVersionFolders()) {
        if (!IsFileFree(FindNoCase(VersionsFolder() + id + "/", kDoneMarker))) {
            continue;
        }
        CSystemTime time;
        if (ReadVersionActivationTime(id, time)) {
            versions.Add(id, time);
        } else {
            LOG_WARNING(kSoftwareUpgradeCategory, "Failed to read activation time from version %s, not scheduling",
                        id.c_str());
            ReportSoftwareUpgradeExit(id, 4, -1, "");
        }
    }
    for (const ScheduleEntry& entry : versions.Entries()) {
        if (!StateStreamExists("SoftwareUpgrade", entry.first)) {
            AddStateStream(std::make_unique<CSoftwareUpgradeStateStream>(entry.first));
        }
        ReportSoftwareUpgradeScheduled(entry.first, LocalToUtc(entry.second));
    }
}

bool CSoftwareManager::ScheduleChanged() const
{
    const std::vector<std::string> done = DoneVersionFolders();
    const std::vector<ScheduleEntry>& entries = m_upgrade.versions.Entries();
    if (done.size() != entries.size()) {
        return true;
    }
    return std::any_of(entries.begin(), entries.end(), [&](const ScheduleEntry& entry) {
        return std::find(done.begin(), done.end(), entry.first) == done.end();
    });
}

void CSoftwareManager::WriteActiveVersion(const std::string& active, const std::string& backup)
{
    Json::Value choice(Json::objectValue);
    choice["ActiveStall"] = active;
    choice["BackupStall"] = backup;
    Json::StyledWriter writer;
    // Written whole or not at all: the program started after a restart reads it.
    if (!WriteFileAtomically(VersionsFolder() + "active-version.json", writer.write(choice), 0644, nullptr)) {
        LOG_WARNING(kSoftwareUpgradeCategory, "Unable to open active version file for writing");
    }
}

void CSoftwareManager::MarkVersionActivated(const std::string& id)
{
    const std::string folder = VersionsFolder() + id + "/";
    std::rename(FindNoCase(folder, kActivationFile).c_str(), (folder + kActivatedFile).c_str());
    RemoveFile(FindNoCase(folder, kDoneMarker));
}

std::set<std::string> CSoftwareManager::ListActivatedVersions() const
{
    std::set<std::string> activated;
    for (const std::string& id : ListSubdirectories(VersionsFolder())) {
        if (PathExists(FindNoCase(VersionsFolder() + id + "/", kActivatedFile))) {
            activated.insert(id);
        }
    }
    return activated;
}

void CSoftwareManager::HandleVersionSwitch(std::unique_ptr<CVOLM4_SoftwareMessage> message)
{
    const std::string version = message->GetStallVersion();
    LOG_INFO(kSoftwareUpgradeCategory, "Received command to switch versions to %s", version.c_str());
    bool success = true;
    if (version == m_upgrade.activeVersion) {
        LOG_INFO(kSoftwareUpgradeCategory, "Version %s is already the active version, not switching", version.c_str());
    } else if (ListActivatedVersions().count(version)) {
        m_upgrade.requestedSwitch = version;
    } else {
        LOG_WARNING(kSoftwareUpgradeCategory, "Unable to switch to version %s, responding failure", version.c_str());
        success = false;
    }
    message->SetSuccess(success);
    SendToChannel(std::move(message));
}
