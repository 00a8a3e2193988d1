#pragma once

#include "stall/StallComponent.h"
#include "stall/core/software/SoftwareSchedule.h"
#include "utilities/Timer.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class CFileTransferPackage;
class CVOLM4_SoftwareMessage;
class CVOLM4_SoftwareStatus;

// Test hook of the install steps: ends the program at the named step (VALKO_SOFTWARE_KILL_AT), else nothing.
void SoftwareKillPointForTest(const char* step);

// Keeps the stall's own software current: downloads the package the store wants into the software inbox,
// moves finished packages to the install area, runs their install scripts when due, and activates program
// versions or switches between them. Four machines share the worker and step in this order: the download
// checker, the inbox mover, the install scheduler and the upgrade scheduler.
class CSoftwareManager : public CStallComponent {
public:
    enum class SoftwareCheckState { IdleOffline, IdleOnline, CheckFileTransfer, CheckQRN, Downloading };
    enum class InboxMoverState { Scan, NextPackage, ClearTarget, CopyPackage, CleanInbox };
    enum class InstallState { Watch, Installing, RemovingFolder, Finishing, RestartProposed, Restarting };
    enum class UpgradeState { Watch, UpgradeProposed, SwitchProposed, Upgrading, Switching, Restarting };

    CSoftwareManager();
    ~CSoftwareManager() override;

    void Initialize();
    // After the thread has stopped: the held packages go and every inbox lock is released.
    void Cleanup();

    void SetModuleManagerQueues(CAppBusQueue* toModuleManager, CAppBusQueue* fromModuleManager);
    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);

    // Tests: the clock of the 15-second timers and of the pause before a failed download is asked again,
    // and the running program's folder (ending in "/"). Before Start only.
    void SetClockForTest(CTimer::Clock clock);
    void SetProgramFolderForTest(const std::string& folder) { m_programFolder = folder; }
    void SetScriptTimeoutForTest(int seconds) { m_scriptTimeoutSeconds = seconds; }

    // The software status as it goes to the report manager, secret settings masked.
    std::unique_ptr<CVOLM4_SoftwareStatus> BuildSoftwareStatus();

    // Before Start or after Stop only.
    SoftwareCheckState GetCheckState() const { return m_check.state; }
    InstallState GetInstallState() const { return m_install.state; }
    UpgradeState GetUpgradeState() const { return m_upgrade.state; }

protected:
    void Step() override;
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;
    // The boot and the shutdown move through the four machines one after another.
    uint64_t ProgressMark() const override;
    // Its own queues are taken in every mode; the machines must be idle too.
    bool WaitsOnlyForPackets() const override;

private:
    // What every machine shares: its mode and the flags that move it.
    struct Machine {
        ComponentMode mode = ComponentMode::Idle;
        bool boot = false;
        bool shutdown = false;

        uint64_t Mark() const { return static_cast<uint64_t>(mode) | (boot ? 4u : 0u) | (shutdown ? 8u : 0u); }
        bool IsAtRest() const { return mode == ComponentMode::Idle && !boot && !shutdown; }
    };

    struct ScriptResult {
        bool started = false;
        int errorCode = 0;
        int exitCode = 0;
    };

    // ---- frame and bus ----
    void HandleModuleManagerPackets();
    void HandleChannelPackets();
    void SendToChannel(std::unique_ptr<CVOLM4_SoftwareMessage> message);
    void SendPackageRequest(std::unique_ptr<CFileTransferPackage> package);
    void ProposeUpgrade();
    void SendStallCommand(const std::string& resource, const std::string& reason);
    void RequestConfigReload();
    void SendSoftwareStatus();
    // Steps a machine's mode; `run` is called in Run, `bootWork` once in Boot, `shutdownWork` once in Shutdown.
    static void StepMachine(Machine& machine, const std::function<void()>& bootWork, const std::function<void()>& run,
                            const std::function<void()>& shutdownWork);
    // The shutdown flag seen: cleared, and the machine goes to Shutdown.
    static bool TakeShutdown(Machine& machine);

    // ---- script runner and readers ----
    bool RunScript(const std::string& script, const std::string& log,
                   const std::vector<std::pair<std::string, std::string>>& environment, int& exitCode);
    // The log's text (empty when it cannot be read); the file is deleted.
    std::string TakeScriptLog(const std::string& log);
    // False while the pause after a failed try runs; true (the pause over) when it may be tried again.
    static bool MayRetry(const CTimer& pause);
    void StartRetryPause(CTimer& pause);

    // ---- paths ----
    std::string RootPath(const std::string& relative) const;
    std::string InboxFolder(const std::string& id) const;
    std::string InstallFolder(const std::string& id) const;
    std::string VersionsFolder() const;
    // Where a package is copied before it is renamed into the install area.
    std::string StagingFolder(const std::string& id) const;
    // An outside name in a folder: exact, else the entry matching without regard to case.
    static std::string FindNoCase(const std::string& folder, const std::string& name);

    // ---- download checker ----
    void StepDownloadChecker();
    void RunDownloadChecker();
    void StartDownload(const std::string& id, std::unique_ptr<CFileTransferPackage> package);
    void PreparePackage(CFileTransferPackage& package, const std::string& id) const;
    void FinishDownload(std::unique_ptr<CFileTransferPackage> returned);
    // The transfer manager's answer to which package it holds: that package becomes the current download, and the
    // store is asked next.
    void TakePendingAnswer();
    void SendDownloadCheck();
    // The pending package that finished during the checks, the store not naming it: dropped as a stray.
    void DropFinishedPending();
    // A package handed back that is not the one being downloaded (one the transfer held from before the store
    // named another): dropped, with its files when they lie in an inbox folder of its own.
    void DropStrayPackage(std::unique_ptr<CFileTransferPackage> stray);
    void EndDownload();
    void DeleteCancelledDownload(const std::string& id);
    void HandleNewInstalls(std::unique_ptr<CVOLM4_SoftwareMessage> message);
    void HandleQrnAnswer(std::unique_ptr<CVOLM4_SoftwareMessage> message);

    // ---- inbox mover and install scheduler ----
    void StepInboxMover();
    void ScanInbox();
    bool LockInboxPackage(const std::string& id);
    void ReleaseLock(const std::string& id);
    void ReleaseAllLocks();
    bool CopyPackageIn(const std::string& id);
    // A package downloaded whole (marked done, staged or in the install area) under this id.
    bool HoldsDownloaded(const std::string& id) const;
    void SendDownloaded(const std::string& id);
    std::string StagedMarker(const std::string& id) const;
    bool CommitStagedPackage(const std::string& id);
    bool DeleteInboxPackage(const std::string& id);
    void RecoverStagedPackages();
    void GiveUpMove(const std::string& id);
    void StepInstallScheduler();
    void BootInstallScheduler();
    bool ReadPackageActivationTime(const std::string& id, CSystemTime& time);
    void RebuildInstallSchedule();
    void LoadManifest();
    void DeleteInstalledPackages();
    void RunInstallScript();
    void FinishInstall();

    // ---- upgrade scheduler ----
    void StepUpgradeScheduler();
    void RunUpgradeScheduler();
    void ReadActiveVersion();
    bool ReadVersionActivationTime(const std::string& id, CSystemTime& time);
    std::vector<std::string> DoneVersionFolders() const;
    void RebuildVersionSchedule();
    bool ScheduleChanged() const;
    bool WriteActiveVersion(const std::string& active, const std::string& backup);
    void MarkVersionActivated(const std::string& id);
    void Upgrade();
    // An upgrade not made: nothing is marked and nothing restarts; the version is tried again at a later scan.
    void FailUpgrade(const std::string& version, const char* why);
    // The running program is itself a version whose activation was cut off after the version choice.
    void FinishRunningActivation(const std::string& id);
    void HandleVersionSwitch(std::unique_ptr<CVOLM4_SoftwareMessage> message);
    std::set<std::string> ListActivatedVersions() const;

    CAppBusQueue* m_toModuleManager = nullptr;
    CAppBusQueue* m_fromModuleManager = nullptr;
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;

    CTimer::Clock m_clock = &MonotonicSeconds;
    int m_scriptTimeoutSeconds = 0;
    std::string m_programFolder;
    std::string m_rootFolder;
    int m_bootStep = 0;
    int m_shutdownStep = 0;
    bool m_online = false;

    struct DownloadChecker : Machine {
        SoftwareCheckState state = SoftwareCheckState::IdleOffline;
        bool newInstallHeld = false;
        std::string newInstallId;
        std::unique_ptr<CFileTransferPackage> newInstall;
        std::string currentId;
        std::unique_ptr<CFileTransferPackage> returned;
        // The package the transfer manager named, handed back finished before the store's answer.
        std::unique_ptr<CFileTransferPackage> finishedPending;
        bool qrnReceived = false;
        // When the download check was last sent, and how often in a row.
        int64_t qrnAskedAt = 0;
        int qrnAsks = 0;
        std::string qrnId;
        std::unique_ptr<CFileTransferPackage> qrnPackage;
        bool pendingReceived = false;
        std::unique_ptr<CFileTransferPackage> pending;
        // A failed download is asked again after a pause that doubles with each failure in a row.
        std::unique_ptr<CFileTransferPackage> retry;
        int64_t retryAt = 0;
        int failures = 0;
        // Downloads in a row refused for want of room.
        int refusalsForRoom = 0;
        // Rounds in a row in which each file failed.
        std::map<std::string, int> fileFailures;
    } m_check;

    struct InboxMover : Machine {
        InboxMoverState state = InboxMoverState::Scan;
        CTimer timer;
        // Runs after a failed clear, copy or delete: the next try waits for it.
        CTimer retryPause;
        std::string currentId;
        // Open, flock-held "package.done" of each locked package.
        std::map<std::string, int> locks;
        int copyFailures = 0;
    } m_mover;

    struct InstallScheduler : Machine {
        InstallState state = InstallState::Watch;
        bool rebuildRequested = false;
        bool answerReceived = false;
        bool allowed = false;
        CPendingInstallList pending;
        Json::Value manifest;
        std::string currentId;
        ScriptResult script;
        // Runs after a failed delete of the install folder: the next try waits for it.
        CTimer retryPause;
    } m_install;

    struct UpgradeScheduler : Machine {
        UpgradeState state = UpgradeState::Watch;
        CTimer timer;
        bool answerReceived = false;
        bool allowed = false;
        std::string requestedSwitch;
        std::string activeVersion;
        std::string backupVersion;
        CVersionList versions;
        // Upgrades not made, by version: tried again up to a bound, then left until the next start.
        std::map<std::string, int> failedTries;
    } m_upgrade;
};
