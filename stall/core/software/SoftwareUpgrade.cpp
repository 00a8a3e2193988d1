// The upgrade scheduler of the software manager: program versions, their activation and switches.

#include "data/report/shared/SoftwareStateStreams.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/software/SoftwareManager.h"
#include "utilities/FileSystem.h"
#include "utilities/TestHold.h"
#include "utilities/log_manager/Log_Manager.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSoftwareUpgradeCategory = "Software Mgr";
// An upgrade that cannot be made is tried at this many scans, then left until the program starts again.
constexpr int kUpgradeTries = 10;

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

// False for an ELF file shorter than its own headers say (its section header table and segments lie past the end):
// what a power cut leaves of a program copied in and never synced. Other files are taken as they are.
bool ElfFileWhole(const std::string& path, uint64_t size)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    Elf64_Ehdr header {};
    bool whole = pread(file, &header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header));
    if (whole && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        // Each offset is checked against the size before anything is added to it, so nothing overflows.
        whole = header.e_shoff <= size && header.e_shoff + uint64_t { header.e_shnum } * header.e_shentsize <= size &&
                header.e_phoff <= size && header.e_phoff + uint64_t { header.e_phnum } * header.e_phentsize <= size;
        for (uint64_t i = 0; whole && i < header.e_phnum; ++i) {
            Elf64_Phdr segment {};
            whole =
                pread(file, &segment, sizeof(segment), static_cast<off_t>(header.e_phoff + i * header.e_phentsize)) ==
                    static_cast<ssize_t>(sizeof(segment)) &&
                segment.p_offset <= size && segment.p_filesz <= size - segment.p_offset;
        }
    }
    close(file);
    return whole;
}

// A version runs only from a folder that holds the program under the running program's own file name, whole: a
// file too short for an executable's header, or cut off before its end, is what a power cut leaves of a program
// copied in and never synced.
bool HoldsProgram(const std::string& folder)
{
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const std::string path = started ? started : "";
    const std::string name = path.substr(path.find_last_of('/') + 1);
    struct stat info {};
    const std::string program = folder + name;
    return !name.empty() && stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr)) && access(program.c_str(), X_OK) == 0 &&
           ElfFileWhole(program, static_cast<uint64_t>(info.st_size));
}

// The version's files, copied in by a script that did not sync them, are on the disk before a choice names it.
bool ReadyToRun(const std::string& folder) { return HoldsProgram(folder) && SyncTree(folder); }

// Tests: with VALKO_UPGRADE_PAUSE_AT naming a step, the upgrade stops there for good, once it has created the
// file VALKO_UPGRADE_PAUSE_SIGN names, so that a test can cut the power at that very step. Off when unset.
void PauseForTestAt(const char* step) { HoldAtTestPoint("VALKO_UPGRADE_PAUSE_AT", "VALKO_UPGRADE_PAUSE_SIGN", step); }

}  // namespace

void CSoftwareManager::StepUpgradeScheduler()
{
    StepMachine(
        m_upgrade,
        [this] {
            m_upgrade.timer.Start();
            // The running version first: the rebuild must not take it for one still to upgrade to.
            ReadActiveVersion();
            RebuildVersionSchedule();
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
        // Without the choice written the restart would only start the running version again.
        if (!ReadyToRun(VersionsFolder() + s.requestedSwitch + "/") ||
            !WriteActiveVersion(s.requestedSwitch, s.activeVersion)) {
            LOG_ERROR(kSoftwareUpgradeCategory, "Switch to version %s not made, keeping version %s",
                      s.requestedSwitch.c_str(), s.activeVersion.c_str());
            s.requestedSwitch.clear();
            s.state = UpgradeState::Watch;
            break;
        }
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
    PauseForTestAt("before-commit");
    if (!HoldsProgram(folder)) {
        FailUpgrade(version, "its folder holds no program");
        return;
    }
    if (!SyncTree(folder)) {
        FailUpgrade(version, "its folder could not be written to the disk");
        return;
    }
    // The choice is the upgrade's commit point: until it is written nothing is marked and nothing restarts.
    if (!WriteActiveVersion(version, s.activeVersion)) {
        FailUpgrade(version, "the version choice could not be written");
        return;
    }
    PauseForTestAt("committed");
    MarkVersionActivated(version);
    PauseForTestAt("marked");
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
    PauseForTestAt("script-done");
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
    PauseForTestAt("restart-asked");
}

void CSoftwareManager::FailUpgrade(const std::string& version, const char* why)
{
    UpgradeScheduler& s = m_upgrade;
    const int tries = ++s.failedTries[version];
    LOG_ERROR(kSoftwareUpgradeCategory, "Upgrade to version %s not made (try %d of %d): %s", version.c_str(), tries,
              kUpgradeTries, why);
    if (tries >= kUpgradeTries) {
        LOG_WARNING(kSoftwareUpgradeCategory, "Not trying version %s again until the program starts again",
                    version.c_str());
    }
    ReportSoftwareUpgradeRestart(version);
    ReportSoftwareUpgradeExit(version, 3, -1, "");
    RemoveStateStream("SoftwareUpgrade", version);
    // Out of the list until the next scan finds its folder again and schedules it anew.
    CVersionList kept;
    for (const ScheduleEntry& entry : s.versions.Entries()) {
        if (entry.first != version) {
            kept.Add(entry.first, entry.second);
        }
    }
    s.versions = kept;
    s.state = UpgradeState::Watch;
}

void CSoftwareManager::FinishRunningActivation(const std::string& id)
{
    // Its upgrade script is not run: the old and the new program folder would both be this one.
    LOG_WARNING(kSoftwareUpgradeCategory,
                "Version %s runs already; finishing its activation without its upgrade script, keeping version %s",
                id.c_str(), m_upgrade.backupVersion.c_str());
    MarkVersionActivated(id);
    if (!StateStreamExists("SoftwareUpgrade", id)) {
        AddStateStream(std::make_unique<CSoftwareUpgradeStateStream>(id));
    }
    ReportSoftwareUpgradeRestart(id);
    ReportSoftwareUpgradeLog(id, -1, "Activation finished by the version itself; upgrade script not run");
    RemoveStateStream("SoftwareUpgrade", id);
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
    std::string written;
    switch (ReadActivationTime(text, time, written)) {
    case ActivationRead::Ok:
        return true;
    case ActivationRead::BadTime:
        // Never taken as now: not scheduled, as one without a time.
        LOG_ERROR(kSoftwareUpgradeCategory, "Activation time \"%s\" of version %s does not read as a time",
                  TextForLog(written).c_str(), id.c_str());
        return false;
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
        const auto tries = m_upgrade.failedTries.find(id);
        if (tries != m_upgrade.failedTries.end() && tries->second >= kUpgradeTries) {
            continue;
        }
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
        if (id == m_upgrade.activeVersion) {
            FinishRunningActivation(id);
            continue;
        }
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

bool CSoftwareManager::WriteActiveVersion(const std::string& active, const std::string& backup)
{
    Json::Value choice(Json::objectValue);
    choice["ActiveStall"] = active;
    choice["BackupStall"] = backup;
    Json::StyledWriter writer;
    // Written whole or not at all: the program started after a restart reads it.
    if (!WriteFileAtomically(VersionsFolder() + "active-version.json", writer.write(choice), 0644, nullptr)) {
        LOG_WARNING(kSoftwareUpgradeCategory, "Unable to open active version file for writing");
        return false;
    }
    return true;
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
        // Only a version that can start again is one to switch back to.
        if (PathExists(FindNoCase(VersionsFolder() + id + "/", kActivatedFile)) &&
            HoldsProgram(VersionsFolder() + id + "/")) {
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
