/*
 * Builds the schedule of campaigns and product catalogs from JSON files below the data folder,
 * then moves its entries from status to status, one walk per step, with or without the store link.
 * An entry that lacks media passes through one shared set of slots: the request, the store's
 * answer in m_mediaResponse, the transfer order in m_mediaTransferRequest and the outcome in
 * m_mediaTransferResults. The slots do not say whose media they hold, so one exchange runs at a
 * time, guarded by MediaInFlight and m_campaignMediaRequested. A failed exchange parks its entry
 * in a download error, which a timed retry, a late answer, a new link or a rebuilt schedule ends.
 */
#include "data/report/shared/BaseStateStream.h"
#include "data/report/shared/MarketingStateStreams.h"
#include "data/volm4/FileTransferPackage.h"
#include "stall/core/marketing/MarketingManager.h"
#include "stall/core/reporting/ReportFacade.h"
#include "utilities/DesignWaits.h"
#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>

namespace {

constexpr const char* kMarketingScheduleStepsCategory = "Marketing Mgr";

// A status a schedule entry is reset from when the store link comes or goes, the one it is reset to, and that
// one's name in the log line.
struct StatusReset {
    int32_t from;
    int32_t to;
    const char* toName;
};

// Only the entries named in `only`, when given.
template <typename Entry>
void ResetStatuses(std::vector<Entry>& entries, const char* what, std::initializer_list<StatusReset> resets,
                   const std::set<std::string>* only = nullptr)
{
    // With `only` given but empty, no entry is touched; a null `only` means no filter by name.
    for (Entry& entry : entries) {
        if (only && only->count(entry.name) == 0) {
            continue;
        }
        for (const StatusReset& reset : resets) {
            if (entry.status == reset.from) {
                LOG_DEBUG(kMarketingScheduleStepsCategory, "Reset %s %s status to %s", what, entry.name.c_str(),
                          reset.toName);
                entry.status = reset.to;
                // At most one reset applies to an entry. Without the break, a status just written
                // could match the `from` of a later pair and be moved twice.
                break;
            }
        }
    }
}
constexpr int32_t kMarketingScheduleStepsStatusDone = 3;

// The wait before media the store left unanswered in that many rounds in a row are asked for again: doubled each
// round, at most what keeps a request and the next within their longest time apart (a second kept for the steps
// from the wait's end to the request).
int64_t AskAgainSeconds(int rounds)
{
    // With a first wait of 30 s and a longest of 200 s, for example, rounds 0, 1, 2 and 3 give 30,
    // 60, 120 and 200 s, since 240 is cut to the longest.
    const int64_t first = DesignWaitSeconds(DesignWait::MarketingMediaAskAgain);
    const int64_t longest = DesignWaitSeconds(DesignWait::MarketingMediaAskAgainEnd) -
                            DesignWaitSeconds(DesignWait::MarketingMediaAnswer) - 1;
    // The clamp bounds the shift to 16 places, so a long row of unanswered rounds cannot shift the
    // value out of range. The outer max keeps the wait at 1 s or more even if the configured times
    // leave nothing between them.
    return std::max(std::min(first << std::clamp(rounds, 0, 16), longest), int64_t { 1 });
}

// A store that never answers would have its given-up requests kept for ever; the oldest are forgotten.
constexpr size_t kGivenUpRequestsKept = 32;

// An empty package counts as done, because no entry contradicts it. One entry in another status is
// enough for false.
bool AllDone(const CFileTransferPackage& package)
{
    for (int i = 0; i < package.GetEntryCount(); ++i) {
        if (package.GetEntry(i)->status != kMarketingScheduleStepsStatusDone) {
            return false;
        }
    }
    return true;
}

// Reached for a campaign, and for a catalog's READY to ACTIVE: earlier than now.
bool Before(const CSystemTime& time, const CSystemTime& now) { return time < now; }

// A ready campaign starts at its activation time and an active one expires at its end, whatever the link.
int32_t MoveByTime(const CCampaignScheduleEntry& entry, const CSystemTime& now)
{
    // One move per call: a READY campaign whose end has also passed becomes ACTIVE now and EXPIRED
    // at the next step. With activation 10:00, end 11:00 and now 12:00, two steps are needed to
    // reach EXPIRED. The comparison is strict, so at exactly 10:00 the campaign is still READY.
    if (entry.status == READY && Before(entry.activation, now)) {
        return ACTIVE;
    }
    if (entry.status == ACTIVE && Before(entry.end, now)) {
        return EXPIRED;
    }
    return entry.status;
}
// Reached for the other catalog transitions: at or after the time.
bool AtOrAfter(const CSystemTime& time, const CSystemTime& now) { return now >= time; }

enum class Level { Trace, Debug, Info, Warning };

// The text goes through "%s" and not as the format itself, since it contains folder names that may
// hold a percent sign.
void LogLine(Level level, const std::string& text)
{
    switch (level) {
    case Level::Trace:
        LOG_TRACE(kMarketingScheduleStepsCategory, "%s", text.c_str());
        break;
    case Level::Debug:
        LOG_DEBUG(kMarketingScheduleStepsCategory, "%s", text.c_str());
        break;
    case Level::Info:
        LOG_INFO(kMarketingScheduleStepsCategory, "%s", text.c_str());
        break;
    case Level::Warning:
        LOG_WARNING(kMarketingScheduleStepsCategory, "%s", text.c_str());
        break;
    }
}

// Call it before the new status is stored: the old one is read from the entry, so afterwards the
// line would name the same status twice.
void LogCampaignMove(Level level, const CCampaignScheduleEntry& entry, int32_t to)
{
    LogLine(level, "Campaign " + entry.name + " went from " + GetCampaignStatusName(entry.status) + " to " +
                       GetCampaignStatusName(to));
}

// Local catalog moves log at Info except those into the waiting states, at Debug.
Level LocalCatalogLevel(int32_t to)
{
    return to == NEEDS_MEDIA_ACTIVE || to == NEEDS_MEDIA_INACTIVE || to == NEEDS_PKG_ACTIVE || to == DOWNLOADING_ACTIVE
               ? Level::Debug
               : Level::Info;
}

}  // namespace

// Empties the entries, their documents and the names waiting for a retry together, as they refer
// to each other by name. The `due` flags, timers and round counts of the retries stay, so a wait
// already running ends with nothing to reset unless names of the new schedule have joined it by
// then.
void CMarketingManager::ClearSchedule()
{
    m_schedule.Clear();
    for (MediaRetry* retry : { &m_roomMediaRetry, &m_unansweredMediaRetry }) {
        retry->campaigns.clear();
        retry->catalogs.clear();
    }
    m_campaignDocuments.clear();
    m_catalogDocuments.clear();
}

void CMarketingManager::ScanCampaigns()
{
    const std::string folder = DataFolder() + "Campaigns/";
    // The subfolder's name becomes the campaign's name, the key that links the schedule entry, its
    // document and the retry lists.
    for (const std::string& name : ListSubfolders(folder)) {
        const std::string path = ResolveBelowNoCase(folder + name, "campaign.json");
        Json::Value file;
        CMarketingEnvelope envelope;
        bool scheduled = false;
        // The checks run from cheap to specific: file, envelope, version range. Both version
        // limits are themselves accepted. A campaign that fails one is logged and reported and the
        // scan goes on with the next folder.
        if (!ReadMarketingJsonFile(path, file, kMarketingScheduleStepsCategory)) {
            LOG_WARNING(kMarketingScheduleStepsCategory,
                        "Did not schedule campaign %s because file could not be parsed.", name.c_str());
        } else if (!ReadCampaignEnvelope(file, envelope, kMarketingScheduleStepsCategory)) {
            LOG_WARNING(kMarketingScheduleStepsCategory,
                        "Did not schedule campaign %s because some needed elements could not be parsed.", name.c_str());
        } else if (envelope.version < kMinCampaignVersion) {
            LOG_WARNING(kMarketingScheduleStepsCategory,
                        "Did not schedule campaign %s because campaign version (%lld) is below the minimum value (%d).",
                        name.c_str(), static_cast<long long>(envelope.version), static_cast<int>(kMinCampaignVersion));
        } else if (envelope.version > kMaxCampaignVersion) {
            LOG_WARNING(kMarketingScheduleStepsCategory,
                        "Did not schedule campaign %s because campaign version (%lld) is above the maximum value (%d).",
                        name.c_str(), static_cast<long long>(envelope.version), static_cast<int>(kMaxCampaignVersion));
        } else {
            // Entry and document are added as a pair: CampaignIdOf and FindMissingMedia look the
            // document up by the entry's name. Media are not looked at here; CHECK_MEDIA leaves
            // that to the first step.
            m_schedule.campaigns.push_back({ CHECK_MEDIA, name, envelope.activation, envelope.end });
            m_campaignDocuments[name] = std::move(envelope.document);
            LOG_INFO(kMarketingScheduleStepsCategory, "Campaign %s added to schedule", name.c_str());
            scheduled = true;
        }
        if (!scheduled) {
            ReportMarketingError(1, 2, "", path);
        }
    }
}

void CMarketingManager::ScanCatalogs()
{
    const std::string folder = DataFolder() + "ProductCatalogs/";
    // Taken once before the loop, so that the catalogs of one scan are judged against the same
    // moment.
    const CSystemTime now = GetLocalNow();
    for (const std::string& name : ListSubfolders(folder)) {
        const std::string path = ResolveBelowNoCase(folder + name, "productcatalog.json");
        Json::Value file;
        CMarketingEnvelope envelope;
        if (!ReadMarketingJsonFile(path, file, kMarketingScheduleStepsCategory)) {
            LOG_WARNING(kMarketingScheduleStepsCategory,
                        "Did not schedule product catalog %s because file could not be parsed.", name.c_str());
        } else if (!ReadCatalogEnvelope(file, envelope, kMarketingScheduleStepsCategory)) {
            LOG_WARNING(kMarketingScheduleStepsCategory,
                        "Did not schedule product catalog %s because some needed elements could not be parsed.",
                        name.c_str());
        } else {
            // A catalog carries in its status whether its activation time has come, so the side is
            // chosen at the scan. With activation 08:00, a scan at 08:00 sharp gives
            // CHECK_MEDIA_ACTIVE and one at 07:59 CHECK_MEDIA_INACTIVE. Campaigns have a single
            // CHECK_MEDIA and decide this after the media check.
            const int32_t status = AtOrAfter(envelope.activation, now) ? CHECK_MEDIA_ACTIVE : CHECK_MEDIA_INACTIVE;
            m_schedule.catalogs.push_back({ status, name, envelope.activation });
            m_catalogDocuments[name] = std::move(envelope.document);
            LOG_INFO(kMarketingScheduleStepsCategory, "Product catalog %s added to schedule", name.c_str());
            // A scheduled catalog skips the error report below, which is reached from both failure
            // branches.
            continue;
        }
        ReportMarketingError(2, 2, "", path);
    }
}

// The order matters: the old entries go first, or they would be listed twice. Sorting comes before
// any step or search, since the walks go through the list in order and FindActiveCampaign and
// FindActiveCatalog from its end. The streams are synced last because their IDs come from the
// documents just read.
void CMarketingManager::ScanSchedule()
{
    ClearSchedule();
    ScanCampaigns();
    ScanCatalogs();
    m_schedule.Sort();
    SyncCatalogStatusStreams();
}

// Makes the set of CatalogStatus streams equal the set of catalog IDs in the schedule, then
// reports the status of each entry. Streams whose ID is still scheduled are kept and not
// recreated. Catalogs with the same ID share one stream, which receives the status of the later
// entry last.
void CMarketingManager::SyncCatalogStatusStreams()
{
    std::set<std::string> ids;
    for (const CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        ids.insert(CatalogIdOf(entry.name));
    }
    // The stale IDs are copied out first, so that no stream is removed while the loop still walks
    // over the stream pointers.
    std::vector<std::string> stale;
    for (CBaseStateStream* stream : GetCatalogStatusStreams()) {
        if (ids.count(stream->GetID()) == 0) {
            stale.push_back(stream->GetID());
        }
    }
    for (const std::string& id : stale) {
        RemoveStateStream("CatalogStatus", id);
    }
    for (const std::string& id : ids) {
        if (!StateStreamExists("CatalogStatus", id)) {
            AddStateStream(std::make_unique<CCatalogStatusStateStream>(id));
        }
    }
    for (const CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        ReportCatalogStatus(CatalogIdOf(entry.name), entry.status);
    }
}

void CMarketingManager::RemoveCatalogStatusStreams()
{
    // Copies the IDs before removing anything, for the same reason as in SyncCatalogStatusStreams.
    std::vector<std::string> ids;
    for (CBaseStateStream* stream : GetCatalogStatusStreams()) {
        ids.push_back(stream->GetID());
    }
    for (const std::string& id : ids) {
        RemoveStateStream("CatalogStatus", id);
    }
}

// Scans and takes one local step, so entries whose media are present can leave their checking
// status before the active ones are reported. m_currentCampaign and m_currentCatalog are not set
// here: the next AnnounceIfChanged still compares with the names they held before.
void CMarketingManager::BuildSchedule()
{
    ScanSchedule();
    LOG_DEBUG(kMarketingScheduleStepsCategory, "Finished building mktg schedule");
    StepCampaignsLocal();
    StepCatalogsLocal();
    ReportCampaignActivated(CampaignIdOf(FindActiveCampaign()));
    ReportCatalogActivated(CatalogIdOf(FindActiveCatalog()));
}

void CMarketingManager::RebuildScheduleIfNew(bool online)
{
    if (!m_newSchedule) {
        return;
    }
    // Cleared before the work, so the rebuild runs once for each time the flag is set.
    m_newSchedule = false;
    // Must come before the new entries are stepped: an answer or result left in a slot would be
    // taken by the first new entry that waits for one, though it was asked for another.
    DropMediaOfOldSchedule();
    ScanSchedule();
    ReportMarketingInboxEnded();
    LOG_DEBUG(kMarketingScheduleStepsCategory, "Finished building new mktg schedule");
    if (online) {
        ReportMarketingStatus();
    }
}

// Compares the names of the active campaign and catalog with those last announced, and reports
// both when either differs. With nothing active the name is empty, which is a change like any
// other and is reported with an empty ID.
void CMarketingManager::AnnounceIfChanged(bool online)
{
    const std::string campaign = FindActiveCampaign();
    const std::string catalog = FindActiveCatalog();
    if (campaign == m_currentCampaign && catalog == m_currentCatalog) {
        return;
    }
    // Stored before the reports, so one change is announced once and the next step finds the names
    // equal.
    m_currentCampaign = campaign;
    m_currentCatalog = catalog;
    ReportCampaignActivated(CampaignIdOf(campaign));
    ReportCatalogActivated(CatalogIdOf(catalog));
    AnnounceNewMarketing();
    if (online) {
        ReportMarketingStatus();
    }
}

// Without the link no retry is looked at: nothing can be asked of the store, and entries in a
// download error stay there until OnStallOnline, or a new schedule, starts them over.
void CMarketingManager::StepScheduleLocal()
{
    RebuildScheduleIfNew(false);
    StepCampaignsLocal();
    StepCatalogsLocal();
    AnnounceIfChanged(false);
}

// The retries come before the walks, so an entry they put back to checking is checked in this same
// step. Campaigns are walked before catalogs and so have the first claim on the single media
// exchange. The announcement comes last, to see the statuses the walks have left.
void CMarketingManager::StepScheduleOnline()
{
    RebuildScheduleIfNew(true);
    RetryMediaWhenDue(m_roomMediaRetry);
    RetryMediaWhenDue(m_unansweredMediaRetry);
    StepCampaignsOnline();
    StepCatalogsOnline();
    AnnounceIfChanged(true);
}

// Gives an empty ID for a name without a document, which includes the empty name
// FindActiveCampaign returns when nothing is active.
std::string CMarketingManager::CampaignIdOf(const std::string& name) const
{
    auto found = m_campaignDocuments.find(name);
    return found == m_campaignDocuments.end() ? std::string() : DeploymentIdOf(found->second.header);
}

std::string CMarketingManager::CatalogIdOf(const std::string& name) const
{
    auto found = m_catalogDocuments.find(name);
    return found == m_catalogDocuments.end() ? std::string() : DeploymentIdOf(found->second.header);
}

// Searches from the end, so of several ACTIVE campaigns the last in sorted order wins. With A and
// B both ACTIVE in that order, B is returned.
std::string CMarketingManager::FindActiveCampaign() const
{
    for (auto it = m_schedule.campaigns.rbegin(); it != m_schedule.campaigns.rend(); ++it) {
        if (it->status == ACTIVE) {
            return it->name;
        }
    }
    return {};
}

// Goes by the activation time and not by the media: a catalog still waiting for files, or whose
// download failed, counts as active as long as its status is one on the active side. As with
// campaigns, the last match in sorted order wins.
std::string CMarketingManager::FindActiveCatalog() const
{
    for (auto it = m_schedule.catalogs.rbegin(); it != m_schedule.catalogs.rend(); ++it) {
        switch (it->status) {
        case CHECK_MEDIA_ACTIVE:
        case NEEDS_MEDIA_ACTIVE:
        case NEEDS_PKG_ACTIVE:
        case DOWNLOADING_ACTIVE:
        case DOWNLOAD_ERROR_ACTIVE:
        case CATALOG_ACTIVE:
            return it->name;
        default:
            break;
        }
    }
    return {};
}

// Changes the first entry of that name and ignores an unknown name. Nothing is logged or reported
// here, unlike the moves made by the steps.
void CMarketingManager::SetCampaignStatus(const std::string& name, int32_t status)
{
    for (CCampaignScheduleEntry& entry : m_schedule.campaigns) {
        if (entry.name == name) {
            entry.status = status;
            return;
        }
    }
}

void CMarketingManager::SetCatalogStatus(const std::string& name, int32_t status)
{
    for (CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        if (entry.name == name) {
            entry.status = status;
            return;
        }
    }
}

// Lists the media named by the entry's document that are absent from the data folder or do not
// match their MD5. An empty package has two meanings the callers cannot tell apart: nothing is
// missing, or the media list could not be read, which is visible in the log alone.
CMarketingManager::PackagePtr CMarketingManager::FindMissingMedia(const std::string& name, bool catalog) const
{
    auto package = std::make_unique<CFileTransferPackage>();
    const auto& documents = catalog ? m_catalogDocuments : m_campaignDocuments;
    auto document = documents.find(name);
    std::map<std::string, std::string> media;
    if (!ReadMediaList(document == documents.end() ? Json::Value() : document->second.distribution, catalog, media,
                       kMarketingScheduleStepsCategory)) {
        LOG_WARNING(kMarketingScheduleStepsCategory,
                    "Unable to read media from %s... cannot determine what media is missing.", name.c_str());
        return package;
    }
    const std::string data = DataFolder();
    // The map is keyed by file, so a medium is checked and asked for at most once per entry, and
    // the package comes out in the order of the file names.
    for (const auto& [file, md5] : media) {
        if (file.empty()) {
            continue;
        }
        // A medium that does not hold what its list names (cut short by a power cut, say) is fetched again.
        const std::string path = ResolveBelowNoCase(data, file);
        if (!m_mediaDigests.Matches(path, md5)) {
            if (PathExists(path)) {
                LOG_WARNING(kMarketingScheduleStepsCategory,
                            "Media file %s does not match its MD5 %s... fetching it "
                            "again.",
                            path.c_str(), md5.c_str());
            }
            package->AddEntry(file, "", 0, md5, 0);
        }
    }
    return package;
}

// Needs m_mediaResponse to be set, as it is dereferenced unchecked; both callers test it first.
// The move empties the slot, so the same answer cannot start a second transfer and the next
// exchange finds the slot free.
CMarketingManager::PackagePtr CMarketingManager::TakeMediaResponseForTransfer()
{
    PackagePtr package = std::move(m_mediaResponse);
    package->SetDestinationFolder(DataFolder());
    package->SetPkgPersistence(1);
    return package;
}

// Needs m_mediaTransferResults to be set, and empties it, so an entry calls this once per transfer
// and must act on the outcome returned. Want of room outranks other failures: with one file done,
// one failed and one refused for room, the outcome is NoRoom. The caller then adds its entry's
// name to m_roomMediaRetry.
CMarketingManager::MediaOutcome CMarketingManager::TakeMediaResults()
{
    PackagePtr results = std::move(m_mediaTransferResults);
    bool noRoom = false;
    for (int i = 0; i < results->GetEntryCount(); ++i) {
        noRoom = noRoom || results->GetEntry(i)->status == CFileTransferPackage::kStatusNoRoom;
    }
    if (noRoom) {
        // The count is passed before it is raised, so the first refusal in a row waits as round 0
        // and the second as round 1.
        const int64_t wait = NoRoomRetrySeconds(m_roomMediaRetry.rounds++);
        LOG_WARNING(kMarketingScheduleStepsCategory, "No room on the disk for media; looking for them again in %lld s",
                    static_cast<long long>(wait));
        m_roomMediaRetry.due = true;
        m_roomMediaRetry.timer.SetTimeout(wait);
        // Started anew at each refusal, even when a wait was already running, so names added
        // earlier wait for the new end too. The wait for unanswered media differs: it is left to
        // run.
        m_roomMediaRetry.timer.Start();
        return MediaOutcome::NoRoom;
    }
    if (!AllDone(*results)) {
        // A file that failed on its own (its MD5, say) tells nothing of the room: the refusals in a row go on.
        return MediaOutcome::Failed;
    }
    // A transfer that is complete ends the row of refusals, and the next one starts from the
    // shortest wait. `due` is left alone, as other entries may still be waiting for their retry.
    m_roomMediaRetry.rounds = 0;
    return MediaOutcome::Done;
}

// More than a test: when the time is up it gives the request up, remembers it and schedules the
// next asking. It stops the timer, so it returns true once per request, and the caller must then
// move its entry to a download error, the status RetryMediaWhenDue and TakeLateMediaAnswer look
// for.
bool CMarketingManager::MediaAnswerOverdue(const std::string& name, bool catalog)
{
    if (!m_mediaAnswerTimer.IsRunning() || !m_mediaAnswerTimer.IsExpired()) {
        return false;
    }
    m_mediaAnswerTimer.Stop();
    // The oldest request makes place before the new one is added, so the list holds at most 32:
    // with 32 kept, the 33rd pushes out the first.
    if (m_givenUpMediaRequests.size() >= kGivenUpRequestsKept) {
        m_givenUpMediaRequests.erase(m_givenUpMediaRequests.begin());
    }
    m_givenUpMediaRequests.push_back({ m_mediaRequestFiles, name, catalog });
    LOG_WARNING(kMarketingScheduleStepsCategory, "The store did not answer the media request of %s within %lld s",
                EscapeForLog(name).c_str(), static_cast<long long>(m_mediaAnswerTimer.GetTimeout()));
    MediaRetry& retry = m_unansweredMediaRetry;
    (catalog ? retry.catalogs : retry.campaigns).insert(name);
    // Those given up while the wait runs are asked again with the others at its end.
    if (!retry.due) {
        retry.due = true;
        // The round is counted once per wait and not once per request. If a second entry is given
        // up while the wait runs, it joins the list without lengthening the wait or raising the
        // count.
        retry.timer.SetTimeout(AskAgainSeconds(retry.rounds++));
        retry.timer.Start();
        LOG_INFO(kMarketingScheduleStepsCategory, "Asking the store again for the media it left unanswered in %lld s",
                 static_cast<long long>(retry.timer.GetTimeout()));
    }
    return true;
}

// Decides whether an answer that comes after its request was given up can still be used. If so,
// the entry goes from its download error back to waiting for the package, and the next online step
// finds it ready to take the answer. False means the entry was left as it was.
bool CMarketingManager::TakeLateMediaAnswer(const std::string& name, bool catalog)
{
    std::set<std::string>& waiting = catalog ? m_unansweredMediaRetry.catalogs : m_unansweredMediaRetry.campaigns;
    // Refused when an untaken answer or another exchange exists, as the two would share the slots,
    // and when the name is no longer in the waiting list, for instance because the retry has
    // already put its entry back to checking.
    if (m_mediaResponse || MediaInFlight() || waiting.count(name) == 0) {
        return false;
    }
    if (catalog) {
        for (CCatalogScheduleEntry& entry : m_schedule.catalogs) {
            if (entry.name != name ||
                (entry.status != DOWNLOAD_ERROR_ACTIVE && entry.status != DOWNLOAD_ERROR_INACTIVE)) {
                continue;
            }
            const int32_t to = entry.status == DOWNLOAD_ERROR_ACTIVE ? NEEDS_PKG_ACTIVE : NEEDS_PKG_INACTIVE;
            LogLine(Level::Debug, "Catalog " + entry.name + " went from " + GetCatalogStatusName(entry.status) +
                                      " to " + GetCatalogStatusName(to));
            entry.status = to;
            // The ID is found through the document, so the stream of this catalog hears of the
            // move just as it does in the steps.
            ReportCatalogStatus(CatalogIdOf(entry.name), to);
            // Taken off the list, so the running retry does not reset an entry that has its
            // answer. The other names stay and are asked for at the end of the wait.
            waiting.erase(name);
            return true;
        }
        return false;
    }
    for (CCampaignScheduleEntry& entry : m_schedule.campaigns) {
        if (entry.name == name && entry.status == DL_ERROR) {
            LogCampaignMove(Level::Debug, entry, NEEDS_PKG);
            entry.status = NEEDS_PKG;
            // Set as for a fresh request, so that StepCatalogsOnline asks for nothing while this
            // campaign's media are on their way.
            m_campaignMediaRequested = true;
            waiting.erase(name);
            return true;
        }
    }
    return false;
}

void CMarketingManager::DropMediaOfOldSchedule()
{
    if (m_mediaResponse || m_mediaTransferRequest || m_mediaTransferResults) {
        LOG_DEBUG(kMarketingScheduleStepsCategory,
                  "Dropping the media asked for the schedule before the new pkg; the new one asks for what it lacks");
    }
    m_mediaResponse.reset();
    m_mediaTransferRequest.reset();
    m_mediaTransferResults.reset();
    m_mediaAnswerTimer.Stop();
    m_mediaWaitLogged = false;
    m_campaignMediaRequested = false;
    // A transfer already running is not stopped here but marked stale. MediaInFlight then answers
    // true while it lasts, which keeps the new entries from asking and taking its results for
    // their own.
    if (m_transferState == TransferState::Media) {
        m_staleMediaTransfer = true;
    }
}

// True while an entry waits for an answer or a transfer, read from the statuses themselves. The
// NEEDS_MEDIA statuses do not count, because their request has not been sent yet. Code that sends
// a request must ask this first.
bool CMarketingManager::MediaInFlight() const
{
    if (m_transferState == TransferState::Media && m_staleMediaTransfer) {
        // Those who ask now would take its results: its files may also be theirs.
        return true;
    }
    for (const CCampaignScheduleEntry& entry : m_schedule.campaigns) {
        if (entry.status == NEEDS_PKG || entry.status == DOWNLOADING) {
            return true;
        }
    }
    for (const CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        switch (entry.status) {
        case NEEDS_PKG_ACTIVE:
        case NEEDS_PKG_INACTIVE:
        case DOWNLOADING_ACTIVE:
        case DOWNLOADING_INACTIVE:
            return true;
        default:
            break;
        }
    }
    return false;
}

void CMarketingManager::RetryMediaWhenDue(MediaRetry& retry)
{
    // Not while another campaign's or catalog's media are asked for or on their way: the results are taken by the
    // first entry waiting for them, so two would take each other's.
    if (!retry.due || !retry.timer.IsExpired() || MediaInFlight()) {
        // `due` stays set when another exchange is in the way, so the retry is tried again at each
        // online step and runs as soon as the exchange is over.
        return;
    }
    retry.due = false;
    // The names limit the reset to entries that failed for this retry's reason; other download
    // errors stay as they are. A named entry that has left its error status in the meantime is not
    // touched either.
    ResetStatuses(m_schedule.campaigns, "campaign", { { DL_ERROR, CHECK_MEDIA, "CHECK_MEDIA" } }, &retry.campaigns);
    ResetStatuses(m_schedule.catalogs, "catalog",
                  { { DOWNLOAD_ERROR_ACTIVE, CHECK_MEDIA_ACTIVE, "CHECK_MEDIA_ACTIVE" },
                    { DOWNLOAD_ERROR_INACTIVE, CHECK_MEDIA_INACTIVE, "CHECK_MEDIA_INACTIVE" } },
                  &retry.catalogs);
    // Cleared after both resets have read them. The round count is kept, so if the store fails
    // again the next wait is longer.
    retry.campaigns.clear();
    retry.catalogs.clear();
    ReportMarketingStatus();
}

// Without the link an entry cannot get media, so missing files or an unanswered request lead
// straight to DL_ERROR. DOWNLOADING is left as it is, since transfer results are taken by
// StepCampaignsOnline.
void CMarketingManager::StepCampaignsLocal()
{
    const CSystemTime now = GetLocalNow();
    for (CCampaignScheduleEntry& entry : m_schedule.campaigns) {
        int32_t to = entry.status;
        switch (entry.status) {
        case CHECK_MEDIA:
            // The end is tested before the media, so a campaign that is over expires without a
            // search of its files or a warning that some are missing.
            if (Before(entry.end, now)) {
                to = EXPIRED;
            } else if (FindMissingMedia(entry.name, false)->GetEntryCount() > 0) {
                LOG_WARNING(kMarketingScheduleStepsCategory,
                            "Campaign %s went from CHECK_MEDIA to DL_ERROR b/c media is missing and we are local",
                            entry.name.c_str());
                entry.status = DL_ERROR;
                // Skips the common move below, as the warning above has already logged this one.
                continue;
            } else {
                to = Before(entry.activation, now) ? ACTIVE : READY;
            }
            break;
        case NEEDS_PKG:
            LOG_WARNING(kMarketingScheduleStepsCategory, "Campaign %s went from NEEDS_PKG to DL_ERROR b/c we are local",
                        entry.name.c_str());
            entry.status = DL_ERROR;
            continue;
        case READY:
        case ACTIVE:
            to = MoveByTime(entry, now);
            break;
        default:
            break;
        }
        if (to != entry.status) {
            LogCampaignMove(Level::Info, entry, to);
            entry.status = to;
        }
    }
}

// Walks the campaigns in order, and the way a case ends matters. `return`, or `stop` set, ends the
// walk and holds back those behind; `break` or `continue` goes on to them. If A and B both lack
// media, A asks and the walk ends there; later steps wait at A until its results are in, and in
// the step that takes them the walk reaches B, which may then ask.
void CMarketingManager::StepCampaignsOnline()
{
    const CSystemTime now = GetLocalNow();
    for (CCampaignScheduleEntry& entry : m_schedule.campaigns) {
        int32_t to = entry.status;
        bool stop = false;
        switch (entry.status) {
        case CHECK_MEDIA:
            if (Before(entry.end, now)) {
                to = EXPIRED;
            } else if (PackagePtr missing = FindMissingMedia(entry.name, false); missing->GetEntryCount() > 0) {
                if (MediaInFlight()) {
                    // Retried while another's media are on their way (the link came back during their transfer):
                    // it asks once their results are in, or each would take the other's. The walk goes on, so
                    // that those results are taken.
                    break;
                }
                // Holds the catalogs back from asking until this campaign's results are taken or
                // its request is given up.
                m_campaignMediaRequested = true;
                RequestMedia(std::move(missing));
                to = NEEDS_PKG;
                // The rest of the walk is left for the next step, but the move to NEEDS_PKG is
                // still logged and reported below first.
                stop = true;
            } else {
                to = Before(entry.activation, now) ? ACTIVE : READY;
            }
            break;
        case NEEDS_PKG:
            // An answer already in the slot wins over an expired timer: the time limit is looked
            // at while nothing has come.
            if (!m_mediaResponse && MediaAnswerOverdue(entry.name, false)) {
                // Failed as a download would, so that the campaigns behind it are stepped again.
                m_campaignMediaRequested = false;
                ReportMarketingError(1, 0, entry.name, "");
                to = DL_ERROR;
                break;
            }
            if (!m_mediaResponse) {
                // Still waiting, so the campaigns behind this one are not stepped, not even by
                // time, until the answer comes or is given up.
                return;
            }
            SetSlot(m_mediaTransferRequest, TakeMediaResponseForTransfer(),
                    "Overwriting untaken media transfer request", kMarketingScheduleStepsCategory);
            to = DOWNLOADING;
            stop = true;
            break;
        case DOWNLOADING:
            if (!m_mediaTransferResults) {
                return;
            }
            // Cleared whatever the outcome, since the exchange is over; after a failure the
            // catalogs would otherwise be held back for good.
            m_campaignMediaRequested = false;
            if (const MediaOutcome outcome = TakeMediaResults(); outcome == MediaOutcome::Done) {
                // The same choice as after a media check that finds nothing missing: the
                // activation time may have passed during the download. An end that has passed as
                // well is seen by MoveByTime at the next step.
                to = Before(entry.activation, now) ? ACTIVE : READY;
            } else {
                if (outcome == MediaOutcome::NoRoom) {
                    m_roomMediaRetry.campaigns.insert(entry.name);
                }
                LOG_DEBUG(kMarketingScheduleStepsCategory,
                          "Campaign %s went from DOWNLOADING to ERROR (download failed)", entry.name.c_str());
                entry.status = DL_ERROR;
                ReportMarketingError(1, 0, entry.name, "");
                ReportMarketingStatus();
                // Goes on to the campaigns behind, so one failed download does not hold them up.
                // The move has been logged and reported above.
                continue;
            }
            break;
        case READY:
        case ACTIVE:
            to = MoveByTime(entry, now);
            break;
        default:
            break;
        }
        if (to != entry.status) {
            LogCampaignMove(Level::Debug, entry, to);
            entry.status = to;
            ReportMarketingStatus();
        }
        if (stop) {
            return;
        }
    }
}

// Gives the status that follows a CHECK_MEDIA one; call it for those two statuses alone, as any
// other would be treated as the inactive one.
int32_t CMarketingManager::CheckedCatalogStatus(const CCatalogScheduleEntry& entry, const CSystemTime& now) const
{
    // A catalog whose time has come first changes sides without a look at its media, and the next
    // step checks them. With activation 08:00, a step at 08:00 gives CHECK_MEDIA_ACTIVE and the
    // one after it NEEDS_MEDIA_ACTIVE or CATALOG_ACTIVE.
    if (entry.status == CHECK_MEDIA_INACTIVE && AtOrAfter(entry.activation, now)) {
        return CHECK_MEDIA_ACTIVE;
    }
    const bool missing = FindMissingMedia(entry.name, true)->GetEntryCount() > 0;
    if (entry.status == CHECK_MEDIA_ACTIVE) {
        return missing ? NEEDS_MEDIA_ACTIVE : CATALOG_ACTIVE;
    }
    return missing ? NEEDS_MEDIA_INACTIVE : CATALOG_READY;
}

void CMarketingManager::StepCatalogsLocal()
{
    const CSystemTime now = GetLocalNow();
    for (CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        const int32_t from = entry.status;
        int32_t to = from;
        // Warning doubles as the mark of a move forced by the missing link, which gets its own
        // ending in the log line. Other moves take their level from LocalCatalogLevel.
        Level level = Level::Info;
        switch (from) {
        case CHECK_MEDIA_ACTIVE:
        case CHECK_MEDIA_INACTIVE:
            to = CheckedCatalogStatus(entry, now);
            break;
        case NEEDS_PKG_ACTIVE:
            to = DOWNLOAD_ERROR_ACTIVE;
            level = Level::Warning;
            break;
        case NEEDS_PKG_INACTIVE:
            // When the activation time has come, the side changes first and the request fails at
            // the next step: NEEDS_PKG_INACTIVE, NEEDS_PKG_ACTIVE, then DOWNLOAD_ERROR_ACTIVE.
            // Before that time it fails at once on the inactive side.
            if (AtOrAfter(entry.activation, now)) {
                to = NEEDS_PKG_ACTIVE;
            } else {
                to = DOWNLOAD_ERROR_INACTIVE;
                level = Level::Warning;
            }
            break;
        case DOWNLOADING_INACTIVE:
            if (AtOrAfter(entry.activation, now)) {
                to = DOWNLOADING_ACTIVE;
            }
            break;
        case CATALOG_READY:
            if (Before(entry.activation, now)) {
                to = CATALOG_ACTIVE;
            }
            break;
        default:
            break;
        }
        if (to == from) {
            continue;
        }
        if (level == Level::Warning) {
            LogLine(level, "Catalog " + entry.name + " went from " + GetCatalogStatusName(from) + " to " +
                               GetCatalogStatusName(to) + " b/c we are local");
        } else {
            LogLine(LocalCatalogLevel(to), "Catalog " + entry.name + " went from " + GetCatalogStatusName(from) +
                                               " to " + GetCatalogStatusName(to));
        }
        // Stored before the report, and after the log lines, which print `from` and `to`.
        entry.status = to;
        ReportCatalogStatus(CatalogIdOf(entry.name), to);
    }
}

// Unlike a campaign, a catalog asks for media in a step of its own: the check moves it to a
// NEEDS_MEDIA status and a later step sends the request. As in StepCampaignsOnline, `return` or
// `stop` holds back the catalogs behind, while a plain `break` goes on to them.
void CMarketingManager::StepCatalogsOnline()
{
    const CSystemTime now = GetLocalNow();
    for (CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        const int32_t from = entry.status;
        int32_t to = from;
        bool stop = false;
        bool report = true;
        switch (from) {
        case CHECK_MEDIA_ACTIVE:
        case CHECK_MEDIA_INACTIVE:
            to = CheckedCatalogStatus(entry, now);
            break;
        case NEEDS_MEDIA_ACTIVE:
        case NEEDS_MEDIA_INACTIVE:
            if (from == NEEDS_MEDIA_INACTIVE && AtOrAfter(entry.activation, now)) {
                to = NEEDS_MEDIA_ACTIVE;
                break;
            }
            if (m_campaignMediaRequested) {
                // A campaign has the exchange, so the whole walk ends here. The case below goes on
                // instead, because the catalog that is to take the results may stand further down
                // the list.
                return;
            }
            if (MediaInFlight()) {
                // Another catalog's media are on their way: as for a campaign, it asks once their results are in.
                break;
            }
            // The media are looked up afresh, as the status does not carry the list found by the
            // check in an earlier step.
            RequestMedia(FindMissingMedia(entry.name, true));
            to = from == NEEDS_MEDIA_ACTIVE ? NEEDS_PKG_ACTIVE : NEEDS_PKG_INACTIVE;
            stop = true;
            break;
        case NEEDS_PKG_ACTIVE:
        case NEEDS_PKG_INACTIVE:
            // The change of side comes first, and an answer that has already arrived stays in its
            // slot for the next step, when the entry is NEEDS_PKG_ACTIVE.
            if (from == NEEDS_PKG_INACTIVE && AtOrAfter(entry.activation, now)) {
                to = NEEDS_PKG_ACTIVE;
            } else if (m_mediaResponse) {
                SetSlot(m_mediaTransferRequest, TakeMediaResponseForTransfer(),
                        "Overwriting untaken media transfer request", kMarketingScheduleStepsCategory);
                to = from == NEEDS_PKG_ACTIVE ? DOWNLOADING_ACTIVE : DOWNLOADING_INACTIVE;
            } else if (MediaAnswerOverdue(entry.name, true)) {
                ReportMarketingError(2, 0, entry.name, "");
                to = from == NEEDS_PKG_ACTIVE ? DOWNLOAD_ERROR_ACTIVE : DOWNLOAD_ERROR_INACTIVE;
                // Leaves before `stop` is set, so the catalogs behind a given-up request are
                // stepped at once, as behind a failed download.
                break;
            }
            // Reached after a change of side, after the transfer was ordered and while the answer
            // is still awaited; in these cases the exchange belongs to this catalog and the walk
            // ends.
            stop = true;
            break;
        case DOWNLOADING_ACTIVE:
        case DOWNLOADING_INACTIVE:
            if (from == DOWNLOADING_INACTIVE && AtOrAfter(entry.activation, now)) {
                to = DOWNLOADING_ACTIVE;
                stop = true;
                // This move is sent to the catalog's status stream but does not call
                // ReportMarketingStatus. The results, if they are in, are taken at the next step.
                report = false;
                break;
            }
            if (!m_mediaTransferResults) {
                return;
            }
            if (const MediaOutcome outcome = TakeMediaResults(); outcome == MediaOutcome::Done) {
                // The side in the status decides, not the clock: an inactive catalog becomes
                // CATALOG_READY here and turns active through that case at a later step.
                to = from == DOWNLOADING_ACTIVE ? CATALOG_ACTIVE : CATALOG_READY;
            } else {
                if (outcome == MediaOutcome::NoRoom) {
                    m_roomMediaRetry.catalogs.insert(entry.name);
                }
                to = from == DOWNLOADING_ACTIVE ? DOWNLOAD_ERROR_ACTIVE : DOWNLOAD_ERROR_INACTIVE;
                ReportMarketingError(2, 0, entry.name, "");
            }
            break;
        case CATALOG_READY:
            if (AtOrAfter(entry.activation, now)) {
                to = CATALOG_ACTIVE;
            }
            break;
        default:
            break;
        }
        if (to != from) {
            LogLine(Level::Debug, "Catalog " + entry.name + " went from " + GetCatalogStatusName(from) + " to " +
                                      GetCatalogStatusName(to));
            entry.status = to;
            if (report) {
                ReportMarketingStatus();
            }
            ReportCatalogStatus(CatalogIdOf(entry.name), to);
        }
        if (stop) {
            return;
        }
    }
}

// Clearing the names loses no entry, because the resets below run without a filter and reach the
// same ones.
void CMarketingManager::OnStallOnline()
{
    // Every download error goes back to checking its media, those refused for want of room or left unanswered with
    // the rest; a new link's requests wait the first wait again.
    for (MediaRetry* retry : { &m_roomMediaRetry, &m_unansweredMediaRetry }) {
        retry->campaigns.clear();
        retry->catalogs.clear();
    }
    // With `due` false and the rounds at 0, the old wait can no longer fire. The round count for
    // want of room is kept: a new link does not free space on the disk.
    m_unansweredMediaRetry.due = false;
    m_unansweredMediaRetry.rounds = 0;
    ResetStatuses(m_schedule.campaigns, "campaign", { { DL_ERROR, CHECK_MEDIA, "CHECK_MEDIA" } });
    ResetStatuses(m_schedule.catalogs, "catalog",
                  { { DOWNLOAD_ERROR_ACTIVE, CHECK_MEDIA_ACTIVE, "CHECK_MEDIA_ACTIVE" },
                    { DOWNLOAD_ERROR_INACTIVE, CHECK_MEDIA_INACTIVE, "CHECK_MEDIA_INACTIVE" } });
}

void CMarketingManager::OnStallOffline()
{
    // A request of a link that is gone is never answered on the next one.
    m_mediaAnswerTimer.Stop();
    m_givenUpMediaRequests.clear();
    // Entries still waiting for an answer fail here; those already downloading are left as they
    // are, with their transfer and its results untouched. OnStallOnline later turns the errors
    // back into media checks.
    ResetStatuses(m_schedule.campaigns, "campaign", { { NEEDS_PKG, DL_ERROR, "DL_ERROR" } });
    // The log has always named the download errors so.
    ResetStatuses(m_schedule.catalogs, "catalog",
                  { { NEEDS_PKG_ACTIVE, DOWNLOAD_ERROR_ACTIVE, "DOWLOAD_ERROR_ACTIVE" },
                    { NEEDS_PKG_INACTIVE, DOWNLOAD_ERROR_INACTIVE, "DOWLOAD_ERROR_INACTIVE" } });
}
