/*
 * Carries a marketing package from the store's request to the installed folders through three
 * state machines, each advanced a little per call. The download machine turns m_newPackage into a
 * transfer request, the transfer machine sends it and returns its results, and the download
 * machine then marks the inbox with "package.done". That file is the hand-over: the inbox machine
 * polls for it, locks it, stages the campaigns and catalogs, merges the media, swaps the staged
 * folders in and clears the inbox, raising m_newSchedule at the end. The machines share no calls,
 * only the package slots, the flags and the files in the inbox, so the order in which slots are
 * emptied and markers are written or removed carries the logic. Media transfers use the same
 * transfer machine and give way to packages.
 */
#include "data/report/shared/PayloadStateStream.h"
#include "data/volm4/FileTransferPackage.h"
#include "stall/core/marketing/MarketingManager.h"
#include "stall/core/reporting/ReportFacade.h"
#include "utilities/DesignWaits.h"
#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

constexpr const char* kMarketingPipelineCategory = "Marketing Mgr";
// Status values an entry carries when its transfer ends. Entries that are to be sent again are set
// back to 0 first, so no old outcome is left in them.
constexpr int32_t kStatusDone = 3;
constexpr int32_t kStatusMd5Failed = 4;
constexpr int32_t kStatusFileDoesNotExist = 7;
constexpr int32_t kStatusNoRoom = CFileTransferPackage::kStatusNoRoom;
// Failed tries of an install step before its package is given up.
constexpr int kInstallTries = 4;
// Transfers in a row of a package whose files failed (not for want of room) before it is given up.
constexpr int kPackageRounds = 3;

// Staging copies live beside the installed folders under names the schedule never lists.
constexpr const char* kStagedCampaigns = ".Campaigns.staged";
constexpr const char* kStagedCatalogs = ".ProductCatalogs.staged";

// Also gives the media names in the inbox report their form; paths used for disk access keep "/".
std::string ToBackslashes(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The clean-up's comparison form: "\" separators, "\\" pairs collapsed, lower case.
std::string MediaKey(const std::string& path)
{
    std::string text = ToBackslashes(path);
    std::string key;
    for (char c : text) {
        // With "C:/Data//media/A.JPG" the slashes become "\" first, then the second of the pair is
        // skipped because the key already ends in one, giving "c:\data\media\a.jpg". Keys are only
        // for comparing with other keys, not for opening files.
        if (c == '\\' && !key.empty() && key.back() == '\\') {
            continue;
        }
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char can hold for bytes above 127, as in UTF-8 names.
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

}  // namespace

// The destination folder does double duty. RunTransferMachine compares it with InboxFolder() to
// tell a package result from a media result, since both arrive in m_transferResult, and the
// download machine writes "package.done" below it. A package sent without this call would be
// dropped as a late media result.
void CMarketingManager::PreparePackageTransfer(CFileTransferPackage& package) const
{
    package.SetDestinationFolder(InboxFolder());
    package.SetPkgRequestSource("marketing");
    package.SetPkgPersistence(2);
}

// Idle waits for m_newPackage; Downloading ends with results or an abort. A package given up after
// its failed rounds sets neither, so the state stays Downloading and the next package enters
// through the last branch of this method rather than through Idle.
void CMarketingManager::RunPackageDownloadMachine()
{
    const std::string doneFile = InboxFolder() + "package.done";
    if (m_downloadState == DownloadState::Idle) {
        if (!m_newPackage) {
            return;
        }
        if (PathExists(doneFile)) {
            LOG_DEBUG(kMarketingPipelineCategory,
                      "Trying to download new package, lock file already present in inbox. Trying to acquire lock...");
            // The existing "package.done" belongs to a package that the inbox machine may be
            // installing under its own lock. When the lock is not obtained, m_newPackage stays in
            // its slot and a later call tries again. Once obtained, it is held for the whole
            // transfer, over several calls.
            if (!m_downloadLock.Acquire(doneFile)) {
                LOG_WARNING(kMarketingPipelineCategory,
                            "Failed to acquire inbox lock, waiting to transfer new package");
                return;
            }
            LOG_DEBUG(kMarketingPipelineCategory,
                      "Acquired inbox package lock, beginning new marketing package transfer");
        } else {
            LOG_DEBUG(kMarketingPipelineCategory, "New mktg pkg from store, starting transfer");
        }
        PackagePtr package = std::move(m_newPackage);
        // The package has already left its slot here, so an empty one is consumed and freed on
        // return. The lock taken above has to be given back, or the inbox would stay locked with
        // no transfer to end it.
        if (package->GetEntryCount() == 0) {
            LOG_WARNING(kMarketingPipelineCategory, "Empty mktg pkg, aborting transfer");
            m_downloadLock.Release();
            return;
        }
        if (PathExists(InstalledMarker())) {
            // What is left of a package installed before a stop goes before the new one comes in.
            DeleteInboxPackage();
            // If the marker stayed, CheckInboxStep would take the new package for one already
            // installed and clear it without reading it.
            RemoveFile(InstalledMarker());
        }
        PreparePackageTransfer(*package);
        SetSlot(m_packageTransferRequest, std::move(package), "Overwriting untaken mktg pkg transfer request",
                kMarketingPipelineCategory);
        m_downloadState = DownloadState::Downloading;
        return;
    }

    // Results are looked at before an abort and before a newer package. When a newer package is
    // waiting as well, the finished one is marked done first, and m_newPackage is taken from Idle
    // on the next call.
    if (m_packageTransferResults) {
        // A held lock means "package.done" was there before the transfer and still is, so
        // releasing it is enough to let the inbox machine in. Otherwise the file is created now,
        // after all files have arrived, because its mere presence starts an install.
        if (m_downloadLock.IsHeld()) {
            LOG_DEBUG(kMarketingPipelineCategory, "Unlocking done file for finished mktg pkg transfer");
            m_downloadLock.Release();
        } else {
            LOG_DEBUG(kMarketingPipelineCategory, "Creating done file for finished mktg pkg transfer");
            // Written whole or not at all, so the inbox never holds a marker it cannot trust.
            if (WriteFileAtomically(m_packageTransferResults->GetDestinationFolder() + "package.done", "", 0644,
                                    nullptr)) {
                HoldForKillTest("DoneMarked");
                ReportMarketingInboxStarted();
            } else {
                LOG_ERROR(kMarketingPipelineCategory, "Could not create %s file for new marketing package",
                          "package.done");
            }
        }
        m_packageTransferResults.reset();
        m_downloadState = DownloadState::Idle;
        return;
    }
    if (m_packageAborted) {
        m_packageAborted = false;
        LOG_WARNING(kMarketingPipelineCategory, "Deleting failed marketing package from inbox");
        m_downloadLock.Release();
        // This empties the package folders but leaves a "package.done" that was there before the
        // transfer. CheckInboxStep then finds neither campaigns nor catalogs and clears the inbox
        // without installing.
        if (DeleteInboxPackage()) {
            LOG_INFO(kMarketingPipelineCategory,
                     "Successfully cleared failed marketing package from inbox, returning to idle");
        } else {
            LOG_ERROR(kMarketingPipelineCategory,
                      "Failed to clear failed marketing package from inbox, may cause errors!");
        }
        m_downloadState = DownloadState::Idle;
        return;
    }
    // A newer package during a download only replaces the request; the state stays Downloading and
    // RunTransferMachine cancels or replaces what is running. An empty one is dropped here and the
    // running download goes on.
    if (m_newPackage) {
        LOG_DEBUG(kMarketingPipelineCategory, "New mktg pkg from store");
        PackagePtr package = std::move(m_newPackage);
        if (package->GetEntryCount() > 0) {
            PreparePackageTransfer(*package);
            SetSlot(m_packageTransferRequest, std::move(package), "Overwriting untaken mktg pkg transfer request",
                    kMarketingPipelineCategory);
        } else {
            LOG_WARNING(kMarketingPipelineCategory, "Empty mktg pkg");
        }
    }
}

namespace {

// Doubles the base wait for each failed round, up to 16 times the base; the clamp also keeps the
// shift count valid. PackageRoundFailed passes 0 after the first failure and 1 after the second,
// so a package waits once the base and then twice the base, and the third failure gives it up
// without a wait.
int64_t PackageRetrySeconds(int failedRounds)
{
    return DesignWaitSeconds(DesignWait::MarketingPackageRetry) << std::clamp(failedRounds, 0, 4);
}

}  // namespace

std::string CMarketingManager::FailedFilesOf(const CFileTransferPackage& package)
{
    // A package of thousands of files names the first few.
    constexpr int kNamed = 5;
    std::string text;
    int failed = 0;
    for (int i = 0; i < package.GetEntryCount(); ++i) {
        const CPackageFileEntry* entry = package.GetEntry(i);
        // The count goes up only for entries that are not done, and goes on past the limit so the
        // rest can be summed up. With 7 failed files the first five are named and the text ends
        // with " and 2 more".
        if (entry->status == kStatusDone || ++failed > kNamed) {
            continue;
        }
        std::string why;
        switch (entry->status) {
        case kStatusMd5Failed:
            why = "its MD5 never matched";
            break;
        case CFileTransferPackage::kStatusUnreadable:
            why = "the store did not serve it whole";
            break;
        default:
            why = "status " + std::to_string(entry->status);
            break;
        }
        text += (text.empty() ? "" : ", ") + std::string(EscapeForLog(entry->localFilename).c_str()) + " (" + why + ")";
    }
    if (failed > kNamed) {
        text += " and " + std::to_string(failed - kNamed) + " more";
    }
    return text;
}

// Counts rounds that failed for another reason than want of room. The first two leave the transfer
// state at Package, where m_packageRetry waits for its timer. The third sets the state to Idle,
// which lets waiting media or a new package through, and parks the rest in m_givenUpPackage. The
// counter starts again at 0, so a resend at link-up has three fresh rounds.
void CMarketingManager::PackageRoundFailed(PackagePtr package, const std::string& failedFiles)
{
    m_roomRefusals = 0;
    if (++m_failedRounds >= kPackageRounds) {
        // Sent again it would fail again until the store sends it otherwise: the media and packages behind it go.
        LOG_ERROR(kMarketingPipelineCategory,
                  "Giving up the mktg pkg after %d failed transfers in a row until the next link-up or a new pkg: %s",
                  m_failedRounds, failedFiles.c_str());
        m_failedRounds = 0;
        m_givenUpPackage = std::move(package);
        // Only a link-up that comes after this moment may send the package again; a request left
        // from before would send it at the next Idle pass.
        m_resendGivenUp = false;
        m_transferState = TransferState::Idle;
        return;
    }
    const int64_t wait = PackageRetrySeconds(m_failedRounds - 1);
    LOG_WARNING(kMarketingPipelineCategory,
                "Marketing package failed, but no FILE_DOES_NOT_EXIST errors, so restarting transfer in %lld s",
                static_cast<long long>(wait));
    ResendPackageIn(std::move(package), wait);
}

// The caller passes the entries still to be fetched, with their statuses reset, and leaves the
// transfer state at Package. Only there does RunTransferMachine look at this timer.
void CMarketingManager::ResendPackageIn(PackagePtr package, int64_t seconds)
{
    m_packageRetry = std::move(package);
    m_packageRetryTimer.SetTimeout(seconds);
    m_packageRetryTimer.Start();
}

// Whatever was running has to be cancelled, and a waiting m_packageRetry dropped, before this is
// called, because the inbox is emptied here before the new package is sent. Callers that pass
// false for replacing still get the inbox emptied when a given-up package exists. Both failure
// counters start at 0, so the new package does not inherit the waits of the old one.
void CMarketingManager::StartNewPackage(PackagePtr package, bool replacing)
{
    if (m_givenUpPackage) {
        LOG_INFO(kMarketingPipelineCategory, "Dropping the given-up mktg pkg for the new one");
        m_givenUpPackage.reset();
        m_resendGivenUp = false;
        replacing = true;
    }
    if (replacing) {
        // The files the package it replaces left in the inbox are never installed with this one.
        DeleteInboxPackage();
    }
    m_failedRounds = 0;
    m_roomRefusals = 0;
    ReportMarketingPackageTransferStarted(0);
    SendTransfer(std::move(package));
    m_transferState = TransferState::Package;
}

// Keeps a single transfer at the file transfer manager. From Idle a new package goes first, then a
// given-up one after a link-up, then media. In the busy states a result is handled before a new
// request, so a transfer that has just ended is evaluated rather than cancelled.
void CMarketingManager::RunTransferMachine()
{
    switch (m_transferState) {
    case TransferState::Idle:
        if (m_transferResult) {
            // Nothing is at the file transfer manager: a transfer cancelled as it ended.
            LOG_WARNING(kMarketingPipelineCategory, "Dropping a transfer result that no transfer waits for");
            m_transferResult.reset();
        }
        if (m_packageTransferRequest) {
            LOG_INFO(kMarketingPipelineCategory, "Beginning transfer of mktg pkg");
            StartNewPackage(std::move(m_packageTransferRequest), false);
        } else if (m_givenUpPackage && m_resendGivenUp) {
            LOG_INFO(kMarketingPipelineCategory, "Transferring the given-up mktg pkg again now that the link is back");
            m_resendGivenUp = false;
            ReportMarketingPackageTransferStarted(0);
            SendTransfer(std::move(m_givenUpPackage));
            m_transferState = TransferState::Package;
        } else if (m_mediaTransferRequest) {
            LOG_INFO(kMarketingPipelineCategory, "Beginning transfer of media");
            m_mediaWaitLogged = false;
            ReportMarketingPackageTransferStarted(1);
            // SendTransfer takes the request away, so a copy is kept. It is what can be put back
            // in the request slot if a package cancels these media.
            m_runningMedia = m_mediaTransferRequest->Clone();
            SendTransfer(std::move(m_mediaTransferRequest));
            m_transferState = TransferState::Media;
        }
        return;

    case TransferState::Package:
        if (m_transferResult && m_transferResult->GetDestinationFolder() != InboxFolder()) {
            // Media finished as the package that cancelled them started: they are fetched again after it.
            LOG_WARNING(kMarketingPipelineCategory, "Dropping a media transfer result that came after its cancel");
            m_transferResult.reset();
        } else if (m_transferResult) {
            LOG_INFO(kMarketingPipelineCategory, "Mktg pkg transfer finished");
            PackagePtr package = std::move(m_transferResult);
            bool success = true;
            for (int i = 0; i < package->GetEntryCount(); ++i) {
                const CPackageFileEntry* entry = package->GetEntry(i);
                if (entry->status != kStatusDone) {
                    success = false;
                    LOG_WARNING(kMarketingPipelineCategory, "Part of mktg pkg download (%s) failed with code %d",
                                entry->localFilename.c_str(), entry->status);
                }
            }
            ReportMarketingPackageTransferEnded(success);
            if (success) {
                // After a resend the package holds only the entries of the last round, as finished
                // ones were removed before. That is enough, because the download machine reads
                // nothing but its destination folder.
                SetSlot(m_packageTransferResults, std::move(package), "Overwriting untaken mktg pkg transfer results",
                        kMarketingPipelineCategory);
                m_transferState = TransferState::Idle;
                m_roomRefusals = 0;
                m_failedRounds = 0;
                return;
            }
            ReportMarketingError(0, 0, "", "");
            // Taken before the loop below, which removes the finished entries and sets the others
            // to 0; afterwards the reasons for the failures would be gone.
            const std::string failedFiles = FailedFilesOf(*package);
            bool noRoom = false;
            // Leaves just the files still to be fetched. The index moves on only past an entry
            // that is kept, since removing one brings the next to the same place. Statuses 3, 4, 3
            // become a single entry with status 0: the first is removed, the second is reset and
            // passed, the third is removed.
            for (int i = 0; i < package->GetEntryCount();) {
                const int32_t status = package->GetEntry(i)->status;
                if (status == kStatusDone) {
                    package->RemoveEntry(i);
                } else if (status == kStatusFileDoesNotExist) {
                    LOG_WARNING(kMarketingPipelineCategory,
                                "At least one file does not exist, so aborting package transfer");
                    // One missing file ends the whole package, whatever the other entries say, and
                    // no resend is set up. The flag leaves clearing the inbox to
                    // RunPackageDownloadMachine; the package object is freed on return.
                    m_packageAborted = true;
                    m_transferState = TransferState::Idle;
                    m_roomRefusals = 0;
                    m_failedRounds = 0;
                    return;
                } else {
                    // A single refusal is enough to treat the round as one of want of room, even
                    // when other files failed for other reasons. Such a round does not count
                    // towards kPackageRounds, so a full disk alone does not make the package be
                    // given up.
                    noRoom = noRoom || status == kStatusNoRoom;
                    package->SetEntryStatus(i, 0);
                    ++i;
                }
            }
            if (noRoom) {
                // Sent again at once it would only be refused again: room comes back when something frees it.
                const int64_t wait = NoRoomRetrySeconds(m_roomRefusals++);
                LOG_WARNING(kMarketingPipelineCategory,
                            "No room on the disk for the mktg pkg; transferring it again in %lld s",
                            static_cast<long long>(wait));
                ResendPackageIn(std::move(package), wait);
                return;
            }
            PackageRoundFailed(std::move(package), failedFiles);
        } else if (m_packageTransferRequest && m_packageRetry) {
            // Nothing is at the file transfer manager to cancel; what the waiting package left in the inbox goes.
            ReportMarketingPackageTransferCancelled();
            ReportMarketingError(0, 1, "", "");
            LOG_INFO(kMarketingPipelineCategory,
                     "Cancelling mktg pkg download because new mktg pkg has been requested");
            // The old rest has to go before the new package is sent. Left in its slot, it would be
            // sent on top of the new transfer as soon as its timer expired, since the state is
            // still Package.
            m_packageRetry.reset();
            StartNewPackage(std::move(m_packageTransferRequest), true);
        } else if (m_packageTransferRequest) {
            ReportMarketingPackageTransferCancelled();
            ReportMarketingError(0, 1, "", "");
            LOG_INFO(kMarketingPipelineCategory,
                     "Cancelling mktg pkg download because new mktg pkg has been requested");
            PackagePtr package = std::move(m_packageTransferRequest);
            // The cancel comes before StartNewPackage, which empties the inbox: the running
            // transfer should be told to stop before the files it brought are deleted and the new
            // ones requested.
            CancelTransfer(1);
            StartNewPackage(std::move(package), true);
        } else if (m_packageRetry && m_packageRetryTimer.IsExpired()) {
            LOG_INFO(kMarketingPipelineCategory, "Transferring the rest of the mktg pkg again");
            ReportMarketingPackageTransferStarted(0);
            // The state stays Package and the counters are untouched, so a further failure is
            // counted as the next in the row and waits longer.
            SendTransfer(std::move(m_packageRetry));
        } else if (m_mediaTransferRequest && !m_mediaWaitLogged) {
            // Kept: the campaign or catalog that asked waits for it, and with it every later media request.
            LOG_INFO(kMarketingPipelineCategory,
                     "Media download request waits while the campaign/catalog package is downloading");
            m_mediaWaitLogged = true;
        }
        return;

    case TransferState::Media:
        if (m_transferResult && m_transferResult->GetDestinationFolder() == InboxFolder()) {
            LOG_WARNING(kMarketingPipelineCategory, "Dropping a mktg pkg transfer result that came after its cancel");
            m_transferResult.reset();
        } else if (m_transferResult) {
            LOG_INFO(kMarketingPipelineCategory, "Media transfer finished");
            PackagePtr package = std::move(m_transferResult);
            bool success = true;
            for (int i = 0; i < package->GetEntryCount(); ++i) {
                success = success && package->GetEntry(i)->status == kStatusDone;
            }
            ReportMarketingPackageTransferEnded(success);
            m_runningMedia.reset();
            m_transferState = TransferState::Idle;
            if (m_staleMediaTransfer) {
                // Its files stay on the disk, where the new schedule's media checks find them.
                m_staleMediaTransfer = false;
                LOG_DEBUG(kMarketingPipelineCategory, "Media transfer for the schedule before the new pkg ended");
                return;
            }
            SetSlot(m_mediaTransferResults, std::move(package), "Overwriting untaken media transfer results",
                    kMarketingPipelineCategory);
        } else if (m_packageTransferRequest) {
            LOG_INFO(kMarketingPipelineCategory, "Cancelling media transfer to download new campaign/catalog package");
            PackagePtr package = std::move(m_packageTransferRequest);
            ReportMarketingPackageTransferCancelled();
            CancelTransfer(2);
            // The cancelled media go back in the request slot only when they still belong to the
            // present schedule and no newer media request is waiting there, which would otherwise
            // be overwritten. Their statuses are reset because they are fetched from the start.
            if (m_runningMedia && !m_staleMediaTransfer && !m_mediaTransferRequest) {
                // Fetched again once the package ends: the campaign or catalog waiting for them would otherwise
                // hold every later media request.
                for (int i = 0; i < m_runningMedia->GetEntryCount(); ++i) {
                    m_runningMedia->SetEntryStatus(i, 0);
                }
                m_mediaTransferRequest = std::move(m_runningMedia);
            }
            m_runningMedia.reset();
            m_staleMediaTransfer = false;
            // Passing false is right here, because media are not transferred to the inbox and
            // leave nothing to clear. A given-up package is still noticed and cleared inside the
            // call.
            StartNewPackage(std::move(package), false);
        } else if (m_mediaTransferRequest) {
            LOG_ERROR(kMarketingPipelineCategory, "Media transfer request received when already transferring media");
        }
        return;
    }
}

// The full inbox path is the key, which lets CheckInboxStep tell these documents from others in
// the same maps. A file that lacks a "Header" or "Distribution" object is reported and passed
// over, and the remaining files are still read.
void CMarketingManager::ReadInboxDocuments(const std::string& folder, bool catalog)
{
    for (const std::string& path : ListFilesRecursive(folder)) {
        Json::Value file;
        const Json::Value* header = nullptr;
        const Json::Value* distribution = nullptr;
        if (ReadMarketingJsonFile(path, file, kMarketingPipelineCategory)) {
            header = FindMember(file, "Header");
            distribution = FindMember(file, "Distribution");
        }
        if (header && header->isObject() && distribution && distribution->isObject()) {
            auto& documents = catalog ? m_catalogDocuments : m_campaignDocuments;
            documents[path] = CMarketingDocument { *header, *distribution };
        } else {
            LOG_WARNING(kMarketingPipelineCategory,
                        catalog ? "Failed to parse header for catalog %s" : "Failed to parse header for campaign %s",
                        path.c_str());
            ReportMarketingError(catalog ? 2 : 1, 2, "", path);
        }
    }
}

// Decides what happens to a package found in the inbox: clearing only, when it was installed
// before a stop or has nothing to install, or a full install beginning with the staging area. The
// lock taken here is held through all later steps until UnlockInbox. The timer is restarted before
// looking, so an empty or locked inbox is tried again only after the next interval.
void CMarketingManager::CheckInboxStep()
{
    if (!m_inboxPollTimer.IsExpired()) {
        return;
    }
    m_inboxPollTimer.Restart();
    const std::string inbox = InboxFolder();
    if (!PathExists(inbox + "package.done")) {
        return;
    }
    if (!m_inboxLock.Acquire(inbox + "package.done")) {
        LOG_DEBUG(kMarketingPipelineCategory,
                  "(Run CheckInbox) Pkg found but unable to lock inbox... will try again later.");
        return;
    }
    // Failures are counted per package, so the count starts anew when one is picked up.
    m_installFailures = 0;
    m_installWaiting = false;
    if (PathExists(InstalledMarker())) {
        // A stop cut the clearing of a package already installed: only the clearing is left.
        DeleteFolderContents(DataFolder() + kStagedCampaigns);
        DeleteFolderContents(DataFolder() + kStagedCatalogs);
        LOG_WARNING(kMarketingPipelineCategory,
                    "(Run CheckInbox -> Run ClearInbox) Pkg in inbox was installed before a stop... clearing it.");
        m_inboxStep = InboxStep::ClearInbox;
        return;
    }
    ReportMarketingInboxChecking();
    const std::string campaigns = ResolveBelowNoCase(inbox, "Campaigns");
    const std::string catalogs = ResolveBelowNoCase(inbox, "ProductCatalogs");
    ReadInboxDocuments(campaigns, false);
    ReadInboxDocuments(catalogs, true);

    // Each file gets an entry, with an empty deployment ID when its document could not be parsed.
    // The check for an empty package below therefore counts files, not readable documents: a
    // package whose only campaign failed to parse is still installed.
    InboxPackageLists lists;
    for (const std::string& path : ListFilesRecursive(campaigns)) {
        auto found = m_campaignDocuments.find(path);
        lists.Campaigns.push_back(
            { found == m_campaignDocuments.end() ? std::string() : DeploymentIdOf(found->second.header), true });
    }
    for (const std::string& path : ListFilesRecursive(catalogs)) {
        auto found = m_catalogDocuments.find(path);
        lists.Catalogs.push_back(
            { found == m_catalogDocuments.end() ? std::string() : DeploymentIdOf(found->second.header), true });
    }
    const std::string media = ResolveBelowNoCase(inbox, "media");
    for (const std::string& file : ListFilesRecursive(media)) {
        // Cuts the folder and the slash after it. With the folder "/d/inbox/media", 14 characters
        // long, "/d/inbox/media/a/b.jpg" is cut at 15 to "a/b.jpg" and reported as "a\b.jpg".
        lists.Media.push_back(ToBackslashes(file.substr(media.size() + 1)));
    }
    ReportMarketingInboxPackages(lists);
    HoldForKillTest("CheckInbox");
    if (lists.Campaigns.empty() && lists.Catalogs.empty()) {
        // Never installed as an empty set: that would delete every installed campaign and catalog.
        LOG_WARNING(kMarketingPipelineCategory,
                    "(Run CheckInbox -> Run ClearInbox) Pkg in inbox holds no campaign or catalog... not installing "
                    "it.");
        ReportMarketingError(0, 0, "", inbox);
        m_inboxStep = InboxStep::ClearInbox;
        return;
    }
    m_packageMediaMd5.clear();
    for (const auto* documents : { &m_campaignDocuments, &m_catalogDocuments }) {
        for (const auto& [path, document] : *documents) {
            const Json::Value* list = FindMember(document.distribution, "MediaList");
            // The prefix test passes over documents that do not come from the inbox, so their MD5s
            // do not judge this package's media.
            if (path.compare(0, inbox.size(), inbox) != 0 || !list || !list->isArray()) {
                continue;
            }
            std::map<std::string, std::string> listed;
            ReadMediaList(document.distribution, documents == &m_catalogDocuments, listed, kMarketingPipelineCategory);
            for (const auto& [name, md5] : listed) {
                // Keyed by the place the medium will have once installed, which is how MergeMedia
                // looks it up. emplace keeps the first MD5 found, and campaigns are read before
                // catalogs, so a campaign's value wins where the two differ.
                m_packageMediaMd5.emplace(MediaKey(DataFolder() + name), md5);
            }
        }
    }
    LOG_DEBUG(kMarketingPipelineCategory,
              "(Run CheckInbox -> Run ClearStagingArea) Got lock on finished package in inbox.");
    m_inboxStep = InboxStep::ClearStagingArea;
}

std::string CMarketingManager::SwapJournal() const { return DataFolder() + ".install-swap"; }

// Each pair is the staged folder, then the installed one. SwapInFolders and FinishFolderSwaps have
// to be given the same pairs and journal, since one finishes what the other began.
std::vector<std::pair<std::string, std::string>> CMarketingManager::InstalledFolderPairs() const
{
    const std::string data = DataFolder();
    return { { data + kStagedCampaigns, data + "Campaigns" }, { data + kStagedCatalogs, data + "ProductCatalogs" } };
}

// A failure here is only logged. The next install calls FinishFolderSwaps again in
// ClearStagingArea and does not empty the staged folders before it succeeds.
void CMarketingManager::FinishInterruptedSwap()
{
    if (!PathExists(SwapJournal())) {
        return;
    }
    if (FinishFolderSwaps(SwapJournal(), InstalledFolderPairs())) {
        LOG_WARNING(kMarketingPipelineCategory,
                    "Finished installing campaigns and catalogs together after an interrupted install.");
    } else {
        LOG_ERROR(kMarketingPipelineCategory,
                  "Could not finish installing campaigns and catalogs after an interrupted install.");
    }
}

// Lies beside the package folders, not in them, so DeleteInboxPackage leaves it in place and a
// clearing cut short can still be recognised.
std::string CMarketingManager::InstalledMarker() const { return InboxFolder() + "package.installed"; }

// The count runs across the steps of a package, not per step: two failures in ClearStagingArea and
// two in StagePkgs reach kInstallTries, and the fourth gives up instead of waiting. Steps that run
// after the install pass false and go on trying, since there is nothing left to give up.
void CMarketingManager::InstallStepFailed(const char* what, bool mayGiveUp)
{
    ++m_installFailures;
    if (mayGiveUp && m_installFailures >= kInstallTries) {
        GiveUpPackage();
        return;
    }
    LOG_WARNING(kMarketingPipelineCategory, "(Run %s) Failed %d time(s)... trying again in %lld s.", what,
                m_installFailures, static_cast<long long>(m_installRetryTimer.GetTimeout()));
    m_installWaiting = true;
    m_installRetryTimer.Start();
}

void CMarketingManager::GiveUpPackage()
{
    LOG_ERROR(kMarketingPipelineCategory,
              "Giving up the marketing pkg in the inbox after %d failed tries... keeping the installed campaigns, "
              "catalogs and media.",
              m_installFailures);
    ReportMarketingError(0, 0, "", InboxFolder());
    // The staged copies and the media merged for the package free their room.
    DeleteFolderContents(DataFolder() + kStagedCampaigns);
    DeleteFolderContents(DataFolder() + kStagedCatalogs);
    // Looks at the installed folders, not the staged ones, so media that were merged for this
    // package alone count as unreferenced and are deleted.
    CollectMediaGarbage();
    m_pendingMedia.clear();
    m_installFailures = 0;
    // The package leaves through the normal exit: ClearInbox and UnlockInbox remove its files and
    // "package.done", and the schedule is flagged for a rebuild as after an install.
    m_inboxStep = InboxStep::ClearInbox;
}

// The order decides what a stop leaves behind. Before the marker is written, the next start finds
// a package still to be installed; after it, CheckInboxStep sees the marker and only clears. The
// staged folders are emptied last, when neither path needs them.
bool CMarketingManager::SwapInStaged()
{
    if (!SwapInFolders(SwapJournal(), InstalledFolderPairs())) {
        return false;
    }
    HoldForKillTest("Swapped");
    if (!WriteFileAtomically(InstalledMarker(), "", 0644, nullptr)) {
        return false;
    }
    HoldForKillTest("Installed");
    DeleteFolderContents(DataFolder() + kStagedCampaigns);
    DeleteFolderContents(DataFolder() + kStagedCatalogs);
    ReportMarketingInboxCleared();
    return true;
}

// Does at most one step per call, and in MergeMedia at most one file, so a large package does not
// hold up the rest of the worker pass. After a failure the wait holds back all steps, not just the
// one that failed.
void CMarketingManager::RunInboxMachine()
{
    const std::string inbox = InboxFolder();
    const std::string data = DataFolder();
    if (m_installWaiting) {
        if (!m_installRetryTimer.IsExpired()) {
            return;
        }
        m_installWaiting = false;
    }
    switch (m_inboxStep) {
    case InboxStep::CheckInbox:
        CheckInboxStep();
        return;

    case InboxStep::ClearStagingArea: {
        // The copies are staged beside the installed folders and swapped in whole once the package's media are
        // in, so a stall that stops half-way never schedules half a package. A swap left half-done is finished
        // before its staged folders are emptied.
        if (!FinishFolderSwaps(SwapJournal(), InstalledFolderPairs())) {
            InstallStepFailed("ClearStagingArea", true);
            return;
        }
        CreateDirectoryTree(data + kStagedCampaigns);
        CreateDirectoryTree(data + kStagedCatalogs);
        const bool campaigns = DeleteFolderContents(data + kStagedCampaigns);
        const bool catalogs = DeleteFolderContents(data + kStagedCatalogs);
        if (campaigns && catalogs) {
            HoldForKillTest("ClearStagingArea");
            LOG_DEBUG(kMarketingPipelineCategory,
                      "(Run ClearStagingArea -> Run StagePkgs) Staging area cleared successfully.");
            m_inboxStep = InboxStep::StagePkgs;
        } else {
            InstallStepFailed("ClearStagingArea", true);
        }
        return;
    }

    case InboxStep::StagePkgs: {
        // On a first install these folders do not exist yet; they are created so that both targets
        // of the later swap are there.
        CreateDirectoryTree(data + "Campaigns");
        CreateDirectoryTree(data + "ProductCatalogs");
        const bool campaigns = CopyFolder(ResolveBelowNoCase(inbox, "Campaigns"), data + kStagedCampaigns);
        HoldForKillTest("StagePkgs");
        const bool catalogs = CopyFolder(ResolveBelowNoCase(inbox, "ProductCatalogs"), data + kStagedCatalogs);
        if (campaigns && catalogs) {
            // The list is built anew each time staging succeeds, so names from an earlier attempt
            // are not merged twice. The names are relative to the media folder, as MergeMedia
            // joins them to both the inbox and the data side.
            m_pendingMedia.clear();
            const std::string media = ResolveBelowNoCase(inbox, "media");
            for (const std::string& file : ListFilesRecursive(media)) {
                m_pendingMedia.push_back(file.substr(media.size() + 1));
            }
            LOG_DEBUG(
                kMarketingPipelineCategory,
                "(Run StagePkgs -> Run MergeMedia) Pkgs copied to staging area successfully. %d media items to copy",
                static_cast<int>(m_pendingMedia.size()));
            m_inboxStep = InboxStep::MergeMedia;
        } else {
            LOG_WARNING(
                kMarketingPipelineCategory,
                "(Run StagePkgs -> Run ClearStagingArea) Pkgs failed to copy... going to clean up and try again.");
            // Set before the failure is reported, because InstallStepFailed may give the package
            // up and move the step to ClearInbox; set afterwards, this would send a given-up
            // package back into staging.
            m_inboxStep = InboxStep::ClearStagingArea;
            InstallStepFailed("StagePkgs", true);
        }
        return;
    }

    case InboxStep::MergeMedia: {
        const std::string dataMedia = ResolveBelowNoCase(data, "media");
        CreateDirectoryTree(dataMedia);
        if (m_pendingMedia.empty()) {
            // The new campaigns and catalogs go live only now that their media are in.
            if (!SwapInStaged()) {
                InstallStepFailed("MergeMedia", true);
                return;
            }
            LOG_TRACE(kMarketingPipelineCategory,
                      "(Run MergeMedia -> Run ClearInbox) Finished merging media from inbox.");
            m_inboxStep = InboxStep::ClearInbox;
            return;
        }
        // A reference into the list, valid only until pop_front. The paths below are built from it
        // first, and it is not used after an element has been removed.
        const std::string& name = m_pendingMedia.front();
        const std::string source = ResolveBelowNoCase(inbox, "media") + "/" + name;
        const std::string destination = ResolveBelowNoCase(dataMedia, name);
        const auto listed = m_packageMediaMd5.find(MediaKey(destination));
        // A medium that no list of the package names has no MD5 here, and its source is then
        // accepted without a check.
        const std::string md5 = listed == m_packageMediaMd5.end() ? std::string() : listed->second;
        // Both sides are checked against the package's lists: a medium cut short (a power cut before it reached
        // the disk) is neither kept nor installed, and the schedule fetches it again.
        const bool sourceWhole = md5.empty() || m_mediaDigests.Matches(source, md5);
        if (PathExists(destination)) {
            // A file already in place gives way only to a source that passed its check. A source
            // that fails leaves it alone and is dropped; a good source replaces it when the
            // installed file does not match. The old file is removed first, as the copy is made
            // with CopyFileNoReplace.
            if (!sourceWhole || m_mediaDigests.Matches(destination, md5)) {
                LOG_TRACE(kMarketingPipelineCategory, "Did not copy media file %s... %s already exists.",
                          source.c_str(), destination.c_str());
                m_pendingMedia.pop_front();
                return;
            }
            LOG_WARNING(kMarketingPipelineCategory, "Media file %s does not match its MD5 %s... replacing it with %s.",
                        destination.c_str(), md5.c_str(), source.c_str());
            RemoveFile(destination);
        }
        if (!sourceWhole) {
            LOG_WARNING(kMarketingPipelineCategory,
                        "Did not copy media file %s... it does not match its MD5 %s and will be fetched again.",
                        source.c_str(), md5.c_str());
            m_pendingMedia.pop_front();
            return;
        }
        // Media may lie in subfolders: for "a/b.jpg" the folder "a" below the installed media is
        // created before the copy.
        const size_t slash = destination.rfind('/');
        if (slash != std::string::npos) {
            CreateDirectoryTree(destination.substr(0, slash));
        }
        if (CopyFileNoReplace(source, destination, md5)) {
            LOG_TRACE(kMarketingPipelineCategory, "Copied media file %s to %s", source.c_str(), destination.c_str());
            m_pendingMedia.pop_front();
            HoldForKillTest("MergeMedia");
        } else {
            LOG_WARNING(kMarketingPipelineCategory, "Unable to copy media file from %s to %s... will try again.",
                        source.c_str(), destination.c_str());
            // The name stays at the front of the list, so the next try takes the same file. Files
            // copied in between do not lower the failure count.
            InstallStepFailed("MergeMedia", true);
        }
        return;
    }

    // Runs while the inbox lock is still held. "package.done" stays until the next step, so a stop
    // during the clearing leaves the inbox to be picked up and cleared again.
    case InboxStep::ClearInbox:
        if (DeleteInboxPackage()) {
            LOG_DEBUG(kMarketingPipelineCategory, "(Run ClearInbox -> Run UnlockInbox) Inbox cleared of pkgs.");
            m_inboxStep = InboxStep::UnlockInbox;
        } else {
            LOG_DEBUG(kMarketingPipelineCategory, "(Run ClearInbox) Unable to clear inbox... will try again.");
            InstallStepFailed("ClearInbox", false);
        }
        return;

    // Takes at least two calls: the first releases the lock and returns, and a later one, finding
    // it no longer held, deletes the files. Each deletion that fails is tried again after the
    // wait.
    case InboxStep::UnlockInbox:
        if (m_inboxLock.IsHeld()) {
            if (m_inboxLock.Release()) {
                LOG_DEBUG(kMarketingPipelineCategory,
                          "(Run UnlockInbox) Unlocked inbox file... trying to delete lock file");
            }
            HoldForKillTest("UnlockInbox");
            return;
        }
        // The marker goes first: a package marked installed without its "package.done" would make the next
        // package downloaded into the inbox count as installed.
        if (PathExists(InstalledMarker()) && RemoveFile(InstalledMarker()) != 0) {
            InstallStepFailed("UnlockInbox", false);
            return;
        }
        // A stop between the two removals leaves "package.done" over emptied folders, which
        // CheckInboxStep clears as a package without content instead of installing it.
        if (RemoveFile(inbox + "package.done") == 0) {
            LOG_DEBUG(kMarketingPipelineCategory,
                      "(Run UnlockInbox) Deleted lock file.  Finished processing new pkg from inbox.");
            ReportMarketingInboxUnlocked();
            // Raised for any package that has left the inbox, including one given up or found
            // empty.
            m_newSchedule = true;
            m_inboxStep = InboxStep::CheckInbox;
        } else {
            InstallStepFailed("UnlockInbox", false);
        }
        return;
    }
}

bool CMarketingManager::DeleteInboxPackage()
{
    const std::string inbox = InboxFolder();
    bool ok = true;
    const std::string folders[] = { ResolveBelowNoCase(inbox, "Campaigns"),
                                    ResolveBelowNoCase(inbox, "ProductCatalogs"), ResolveBelowNoCase(inbox, "media") };
    for (const std::string& folder : folders) {
        // The deletion stands before "&& ok" so that it runs for each folder even after an earlier
        // one failed; the other way round, the first failure would skip the rest.
        ok = DeleteFolderContents(folder) && ok;
        HoldForKillTest("ClearInbox");
    }
    // The emptied folders are removed in a second pass. "package.done" and the installed marker
    // are left to the callers, which remove them at the moment their own order requires.
    for (const std::string& folder : folders) {
        if (PathExists(folder) && DeleteDirectory(folder, false) != 0) {
            ok = false;
        }
    }
    return ok;
}

// Deletes media that no installed campaign or catalog lists. The folders on disk decide what
// counts as installed, and the documents read earlier supply the lists. Nothing is deleted until
// the lists of all those folders have been read.
void CMarketingManager::CollectMediaGarbage()
{
    const std::string data = DataFolder();
    std::map<std::string, std::string> referenced;
    struct Kind {
        const char* folder;
        const std::map<std::string, CMarketingDocument>& documents;
        bool catalog;
    };
    for (const Kind& kind :
         { Kind { "Campaigns", m_campaignDocuments, false }, Kind { "ProductCatalogs", m_catalogDocuments, true } }) {
        for (const std::string& name : ListSubfolders(data + kind.folder)) {
            auto document = kind.documents.find(name);
            const Json::Value distribution =
                document == kind.documents.end() ? Json::Value() : document->second.distribution;
            // One unreadable list ends the whole run: its media would be missing from the set, and
            // the loop at the end would delete them as unreferenced although they are still in
            // use.
            if (!ReadMediaList(distribution, kind.catalog, referenced, kMarketingPipelineCategory)) {
                LOG_WARNING(kMarketingPipelineCategory,
                            "Could not get media list from %s for garbage collecting... abandoning garbage collection.",
                            name.c_str());
                return;
            }
            if (kind.catalog) {
                LOG_TRACE(kMarketingPipelineCategory,
                          "Successfully read media list from %s... continuing garbage collection.", name.c_str());
            } else {
                LOG_INFO(kMarketingPipelineCategory,
                         "Successfully read media list from %s... continuing garbage collection.", name.c_str());
            }
        }
    }
    // Both sides are compared as keys, because the lists and the disk may differ in separators and
    // case. With the data folder "/d/", the listed "media\Spring\A.JPG" and the file
    // "/d/media/spring/a.jpg" both become "\d\media\spring\a.jpg", so the file is kept.
    std::set<std::string> keep;
    for (const auto& [name, md5] : referenced) {
        keep.insert(MediaKey(data + name));
    }
    for (const std::string& file : ListFilesRecursive(ResolveBelowNoCase(data, "media"))) {
        if (keep.count(MediaKey(file)) == 0) {
            LOG_INFO(kMarketingPipelineCategory,
                     "Media file %s is not referenced in campaigns or catalogs. Deleting it.", file.c_str());
            RemoveFile(file);
        }
    }
}
