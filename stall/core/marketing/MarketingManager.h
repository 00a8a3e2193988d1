#pragma once

#include "stall/StallComponent.h"
#include "stall/core/marketing/MarketingFiles.h"
#include "stall/core/marketing/MarketingSchedule.h"
#include "utilities/Timer.h"

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFileTransferPackage;

// Keeps the stall's marketing content current: has the store's packages and missing media transferred,
// installs packages from the inbox, schedules the installed campaigns and catalogs, tells the retail module
// which are active and reports its state. It talks to the stall device, the "marketing" channel and the
// retail module over queue pairs; everything runs on its worker thread.
class CMarketingManager : public CStallComponent {
public:
    enum class RunState : int32_t { RunLocal = 0, RunLocalSinceBoot = 1, RunOnline = 2 };
    enum class DownloadState : int32_t { Idle = 0, Downloading = 1 };
    enum class TransferState : int32_t { Idle = 0, Package = 1, Media = 2 };
    enum class InboxStep : int32_t {
        CheckInbox = 0,
        ClearStagingArea = 1,
        StagePkgs = 2,
        MergeMedia = 3,
        ClearInbox = 4,
        UnlockInbox = 5,
    };

    // The clock paces the inbox check; replaceable for tests.
    explicit CMarketingManager(CTimer::Clock clock = &MonotonicSeconds);
    ~CMarketingManager() override;

    void Initialize();
    // After the thread has stopped: the packages of the transfer slots are freed.
    void Cleanup();

    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);

    // One worker pass, for tests that drive the manager without its thread.
    void RunOneStep() { Step(); }
    RunState GetRunStateForTest() const { return m_runState; }
    InboxStep GetInboxStep() const { return m_inboxStep; }
    const CMarketingSchedule& GetSchedule() const { return m_schedule; }
    const std::string& GetCurrentCampaign() const { return m_currentCampaign; }
    const std::string& GetCurrentCatalog() const { return m_currentCatalog; }

protected:
    void Step() override;

private:
    using PackagePtr = std::unique_ptr<CFileTransferPackage>;

    void SetMode(ComponentMode mode);
    static const char* GetModeName(ComponentMode mode);

    // Frame: drains and packets.
    void DrainDevicePackets();
    void DrainModulePackets();
    void DrainChannelPackets();
    void HandleDevicePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleModulePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet);
    void AnswerMarketingPath();
    void OnMarketingPathError(const std::string& path);
    void Boot();
    void Shutdown();
    void RequestMarketingUpdate();
    void RequestMedia(PackagePtr package);
    void SendTransfer(PackagePtr package);
    void CancelTransfer(int32_t kind);
    void AnnounceNewMarketing();
    void ReportMarketingStatus();
    void PostToChannel(std::unique_ptr<CAppBusPacket> packet);
    void PostToModule(std::unique_ptr<CAppBusPacket> packet);

    // Package pipeline.
    void RunPackageDownloadMachine();
    void RunTransferMachine();
    void RunInboxMachine();
    void CollectMediaGarbage();
    bool DeleteInboxPackage();
    void PreparePackageTransfer(CFileTransferPackage& package) const;
    // A package transfer that failed for another reason than a missing file or want of room: sent again after a
    // wait that grows each round, given up after its rounds until the next link-up or a new package.
    void PackageRoundFailed(PackagePtr package, const std::string& failedFiles);
    // Keeps the package to send again once the wait has passed.
    void ResendPackageIn(PackagePtr package, int64_t seconds);
    // Starts a new package from the store; when it replaces one begun before (or given up), what that one left in
    // the inbox goes first.
    void StartNewPackage(PackagePtr package, bool replacing);
    // The failed files of a finished transfer and why, for the log.
    static std::string FailedFilesOf(const CFileTransferPackage& package);
    void CheckInboxStep();
    // A failed try of the current install step: the step waits the retry time (logged once per wait); the
    // package is given up after kInstallTries failures unless it is already installed.
    void InstallStepFailed(const char* what, bool mayGiveUp);
    void GiveUpPackage();
    // Swaps the staged campaigns and catalogs in and marks the package in the inbox installed.
    bool SwapInStaged();
    void ReadInboxDocuments(const std::string& folder, bool catalog);

    // Schedule.
    void BuildSchedule();
    void ClearSchedule();
    void ScanSchedule();
    void ScanCampaigns();
    void ScanCatalogs();
    void SyncCatalogStatusStreams();
    void RemoveCatalogStatusStreams();
    void StepScheduleLocal();
    void StepScheduleOnline();
    void RebuildScheduleIfNew(bool online);
    void AnnounceIfChanged(bool online);
    void StepCampaignsLocal();
    void StepCampaignsOnline();
    void StepCatalogsLocal();
    void StepCatalogsOnline();
    // Where a catalog whose media are being checked goes: active once its time has come, then its missing media
    // wanted or the catalog ready (current when active).
    int32_t CheckedCatalogStatus(const CCatalogScheduleEntry& entry, const CSystemTime& now) const;
    void OnStallOnline();
    void OnStallOffline();
    void SetCampaignStatus(const std::string& name, int32_t status);
    void SetCatalogStatus(const std::string& name, int32_t status);
    std::string FindActiveCampaign() const;
    std::string FindActiveCatalog() const;
    std::string CatalogIdOf(const std::string& name) const;
    std::string CampaignIdOf(const std::string& name) const;
    PackagePtr FindMissingMedia(const std::string& name, bool catalog) const;
    PackagePtr TakeMediaResponseForTransfer();
    enum class MediaOutcome { Done, Failed, NoRoom };
    // Takes the media results: Done when every entry has Status 3, NoRoom when one was refused for want of room
    // (the wait before they are looked for again is then set).
    MediaOutcome TakeMediaResults();
    // Campaigns and catalogs whose media are looked for again when the timer expires, not only at the next link up
    // (other download errors wait for the link or a rebuild), by name; the rounds in a row lengthen the wait.
    struct MediaRetry {
        explicit MediaRetry(CTimer::Clock clock)
            : timer(clock)
        {}
        CTimer timer;
        bool due = false;
        int rounds = 0;
        std::set<std::string> campaigns;
        std::set<std::string> catalogs;
    };
    // When its wait ends and no other media are on their way: what it holds goes back to checking its media.
    void RetryMediaWhenDue(MediaRetry& retry);
    // A campaign or catalog waits for the store's answer to its media request or for its media transfer, or the
    // media of a schedule replaced by a new package are still on their way.
    bool MediaInFlight() const;
    // A rebuild checks every entry's media afresh: what was asked for or fetched for the old entries is nobody's.
    void DropMediaOfOldSchedule();
    // True once, when the store has left the last media request unanswered for too long: the request is given up
    // and asked again later.
    bool MediaAnswerOverdue(const std::string& name, bool catalog);
    // The local names of a package's files, sorted, one a line.
    static std::string FilesOf(const CFileTransferPackage* package);
    // The store's answer to a media request: taken for the request it answers, or dropped.
    void OnMediaResponse(PackagePtr answer);
    // True when the late answer of a request given up can still be used: its campaign or catalog waits to ask
    // again and nothing else is asked for. It then waits for the answer again.
    bool TakeLateMediaAnswer(const std::string& name, bool catalog);

    // Folders, "/" form with a trailing "/".
    std::string DataFolder() const;
    std::string InboxFolder() const;
    // An install swaps the staged campaigns and catalogs in as one, through this journal.
    std::string SwapJournal() const;
    // Present in the inbox from the swap of its package on: the package is installed and only its clearing
    // is left, so the inbox, emptied or not, is never installed again.
    std::string InstalledMarker() const;
    std::vector<std::pair<std::string, std::string>> InstalledFolderPairs() const;
    // Finishes at boot the swap of an install that a stop cut between its folders.
    void FinishInterruptedSwap();

    // Slots: set frees what the slot held, with the warning where given.
    static void SetSlot(PackagePtr& slot, PackagePtr package, const char* warning, const char* category);

    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;

    std::string m_rootFolder;
    ComponentMode m_mode = ComponentMode::Idle;
    RunState m_runState = RunState::RunLocalSinceBoot;
    DownloadState m_downloadState = DownloadState::Idle;
    TransferState m_transferState = TransferState::Idle;
    InboxStep m_inboxStep = InboxStep::CheckInbox;

    PackagePtr m_newPackage;
    PackagePtr m_mediaResponse;
    PackagePtr m_transferResult;
    PackagePtr m_packageTransferRequest;
    PackagePtr m_mediaTransferRequest;
    PackagePtr m_packageTransferResults;
    PackagePtr m_mediaTransferResults;
    bool m_packageAborted = false;
    // The rest of a package transfer refused for want of room or failed, sent again when its timer expires; the
    // refusals in a row, and the failed rounds in a row, lengthen the wait.
    PackagePtr m_packageRetry;
    CTimer m_packageRetryTimer;
    int m_roomRefusals = 0;
    int m_failedRounds = 0;
    // The rest of a package given up after its rounds: sent again at the next link-up, dropped for a new package.
    PackagePtr m_givenUpPackage;
    bool m_resendGivenUp = false;
    // The media transfer at the file transfer manager: sent again after the package that cancels it.
    PackagePtr m_runningMedia;
    // The running media transfer was asked for by a schedule a new package replaced: its results are nobody's.
    bool m_staleMediaTransfer = false;
    // A media transfer request waits behind a package transfer (logged once).
    bool m_mediaWaitLogged = false;
    // Media refused for want of room.
    MediaRetry m_roomMediaRetry;
    // Media requests the store left unanswered, asked again while the link stays up.
    MediaRetry m_unansweredMediaRetry;

    CMarketingSchedule m_schedule;
    std::string m_currentCampaign;
    std::string m_currentCatalog;
    std::map<std::string, CMarketingDocument> m_campaignDocuments;
    std::map<std::string, CMarketingDocument> m_catalogDocuments;

    CTimer m_inboxPollTimer;
    CTimer m_installRetryTimer;
    bool m_installWaiting = false;
    int m_installFailures = 0;
    // The MD5s the package's campaigns and catalogs list for their media, by MediaKey of the data path.
    std::map<std::string, std::string> m_packageMediaMd5;
    // The media checks run in const lookups too; the digests only remember what the disk held.
    mutable CMediaDigests m_mediaDigests;
    CExclusiveFileLock m_inboxLock;
    CExclusiveFileLock m_downloadLock;
    std::list<std::string> m_pendingMedia;
    bool m_newSchedule = false;
    bool m_campaignMediaRequested = false;
    // A media request the store does not answer in time fails as a failed download would, and its answer, should
    // it come late, is never taken for another request's: the requests are known by the files they name. The timer
    // runs while the last request waits for its answer.
    CTimer m_mediaAnswerTimer;
    std::string m_mediaRequestFiles;
    struct GivenUpMediaRequest {
        std::string files;
        std::string name;
        bool catalog = false;
    };
    std::vector<GivenUpMediaRequest> m_givenUpMediaRequests;
    // Path requests drained in this step, answered after its schedule step.
    int m_pathRequests = 0;
};
