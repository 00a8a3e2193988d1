/*
 * Runs the marketing component as a state machine that Step moves on: idle until "/boot", one step
 * of boot, then run until "/shutdown", and idle again. Packets from the stall device, the retail
 * module and the channel are drained from queues, and packages among them are put into one-place
 * slots for the machines to pick up. The run state says whether the link is up, which decides if
 * the channel, download and transfer work is done. Path requests are counted when drained and
 * answered after the schedule step. Packets, packages and state are passed on by moving them, so
 * each has one owner.
 */
#include "stall/core/marketing/MarketingManager.h"

#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_MarketingStatus.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportManager.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/DesignWaits.h"
#include "utilities/TString.h"
#include "utilities/TestHold.h"

#include <algorithm>

namespace {

constexpr const char* kCategory = "Marketing Mgr";

constexpr CStallComponent::Traits kTraits {
    .category = kCategory,
    .threadName = "MarketingMgr",
    .periodMs = 30,
};

constexpr CAppBusPacket::PayloadIndex kFirst = CAppBusPacket::PayloadIndex::First;

// The message goes into the first payload place, the one HandleChannelPacket also reads.
std::unique_ptr<CAppBusPacket> MakeChannelData(std::unique_ptr<CVOLM4_PackageMessage> message)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetType("DATA");
    packet->SetPayload(kFirst, std::move(message));
    return packet;
}

}  // namespace

// The timers set up here share the clock passed in, so whoever drives that clock drives the waits
// together.
CMarketingManager::CMarketingManager(CTimer::Clock clock)
    : CStallComponent(kTraits)
    , m_packageRetryTimer(clock)
    , m_roomMediaRetry(clock)
    , m_unansweredMediaRetry(clock)
    , m_inboxPollTimer(clock)
    , m_installRetryTimer(clock)
    , m_mediaAnswerTimer(clock)
{}

CMarketingManager::~CMarketingManager() = default;

// Puts the machines back to their first steps and sets the lengths of the waits. The queues are
// left as set, and the root folder is read later, by Boot.
void CMarketingManager::Initialize()
{
    m_currentCampaign.clear();
    m_currentCatalog.clear();
    m_pathRequests = 0;
    m_mode = ComponentMode::Idle;
    // The mode is held here and in the base class. Both are set directly, as SetMode would also
    // log a transition.
    CStallComponent::SetMode(ComponentMode::Idle);
    m_downloadState = DownloadState::Idle;
    m_transferState = TransferState::Idle;
    m_inboxStep = InboxStep::CheckInbox;
    m_packageTransferRequest.reset();
    m_mediaTransferRequest.reset();
    m_packageTransferResults.reset();
    m_mediaTransferResults.reset();
    m_packageRetry.reset();
    m_roomRefusals = 0;
    m_failedRounds = 0;
    m_givenUpPackage.reset();
    m_resendGivenUp = false;
    m_runningMedia.reset();
    m_staleMediaTransfer = false;
    m_mediaWaitLogged = false;
    for (MediaRetry* retry : { &m_roomMediaRetry, &m_unansweredMediaRetry }) {
        retry->due = false;
        retry->rounds = 0;
    }
    m_inboxPollTimer.SetTimeout(DesignWaitSeconds(DesignWait::MarketingInboxPoll));
    m_inboxPollTimer.Start();
    // A step that failed is tried again four inbox polls later: a minute as designed.
    m_installRetryTimer.SetTimeout(4 * DesignWaitSeconds(DesignWait::MarketingInboxPoll));
    m_installWaiting = false;
    m_installFailures = 0;
    m_mediaAnswerTimer.SetTimeout(DesignWaitSeconds(DesignWait::MarketingMediaAnswer));
    m_mediaRequestFiles.clear();
    m_givenUpMediaRequests.clear();
}

// Lets go of the requests, results and retries still held. Mode, queues and timers are not
// touched.
void CMarketingManager::Cleanup()
{
    m_packageTransferRequest.reset();
    m_mediaTransferRequest.reset();
    m_packageTransferResults.reset();
    m_mediaTransferResults.reset();
    m_packageRetry.reset();
    m_givenUpPackage.reset();
    m_runningMedia.reset();
}

// The pointers are kept without ownership, so the queues must outlive their use here. A null
// fromChannel is allowed: DrainChannelPackets then returns at once.
void CMarketingManager::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}

void CMarketingManager::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
}

const char* CMarketingManager::GetModeName(ComponentMode mode)
{
    switch (mode) {
    case ComponentMode::Idle:
        return "IDLE";
    case ComponentMode::Boot:
        return "BOOT";
    case ComponentMode::Run:
        return "RUN";
    case ComponentMode::Shutdown:
        return "SHUTDOWN";
    }
    // Reached for a value outside the enumeration. The switch has no default, so a compiler can
    // point out a mode added without a name.
    return "UNKNOWN";
}

// Step and HandleDevicePacket go by m_mode while the base class has its own copy, so a change has
// to go through here to keep the two alike.
void CMarketingManager::SetMode(ComponentMode mode)
{
    LOG_TRACE(kCategory, "Mode transition: %s -> %s", GetModeName(m_mode), GetModeName(mode));
    m_mode = mode;
    CStallComponent::SetMode(mode);
}

// A slot holds one package: a newer one replaces and frees the one not yet picked up. A null
// warning makes the replacement silent.
void CMarketingManager::SetSlot(PackagePtr& slot, PackagePtr package, const char* warning, const char* category)
{
    if (slot && warning) {
        LOG_WARNING(category, "%s", warning);
    }
    slot = std::move(package);
}

// Ends in "/", so names are appended to it directly. A root of "/srv/app" gives
// "/srv/app/data/stall/marketing/".
std::string CMarketingManager::DataFolder() const { return m_rootFolder + "/data/stall/marketing/"; }

std::string CMarketingManager::InboxFolder() const { return m_rootFolder + "/inbox/stall/marketing/"; }

// The mode is looked at once for each step, so a change made during a step decides what the next
// step does.
void CMarketingManager::Step()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        DrainDevicePackets();
        break;
    case ComponentMode::Boot:
        Boot();
        break;
    case ComponentMode::Run:
        // Drained ahead of the schedule step, so that a reported path error has already marked its
        // campaign when the schedule is stepped.
        DrainModulePackets();
        if (m_runState == RunState::RunOnline) {
            // Comes before the machines, so that a package which has just arrived can be seen by
            // them in the same step.
            DrainChannelPackets();
            RunPackageDownloadMachine();
            RunTransferMachine();
            RunInboxMachine();
            StepScheduleOnline();
        } else {
            // Offline the inbox is still worked on; the channel, download and transfer work waits
            // for the link.
            RunInboxMachine();
            StepScheduleLocal();
        }
        // Answered after the schedule step: a request drained in the first step after the boot would otherwise
        // get empty paths (nothing is current yet) and the stall would boot on the evergreen campaign, and one
        // drained with a path error would get the campaign that has just failed.
        for (; m_pathRequests > 0; --m_pathRequests) {
            AnswerMarketingPath();
        }
        // Drained last, so the run state stays the same through a whole step: a link change or
        // "/shutdown" found here counts from the next one.
        DrainDevicePackets();
        break;
    case ComponentMode::Shutdown:
        Shutdown();
        break;
    }
}

void CMarketingManager::Boot()
{
    // Without a configuration the root is empty, and the folders then begin at "/data" and
    // "/inbox".
    m_rootFolder = g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string();
    // The folder names add their own "/", so trailing ones are cut: "/srv/app//" becomes
    // "/srv/app", and "/" becomes empty.
    while (!m_rootFolder.empty() && m_rootFolder.back() == '/') {
        m_rootFolder.pop_back();
    }
    // Has to come before BuildSchedule, so that the schedule is not built while folders are still
    // half swapped.
    FinishInterruptedSwap();
    BuildSchedule();
    LOG_INFO(kCategory, "**** Boot complete.");
    PostToStallDevice(MakePacket("POST", "/boot", "RESP"));
    SetMode(ComponentMode::Run);
    // The link counts as down until "/stall/online" arrives. This state differs from RunLocal in
    // that the first link up asks for a marketing update.
    m_runState = RunState::RunLocalSinceBoot;
}

void CMarketingManager::Shutdown()
{
    ClearSchedule();
    RemoveCatalogStatusStreams();
    // Posted ahead of the "/shutdown" answer, so the cancel is sent to the stall device first.
    CancelTransfer(1);
    LOG_INFO(kCategory, "**** Shutdown complete.");
    PostToStallDevice(MakePacket("POST", "/shutdown", "RESP"));
    SetMode(ComponentMode::Idle);
}

// A mode change takes hold within this loop: a packet queued right behind "/boot" is already
// handled in boot mode, where it is logged and dropped. A sender should therefore wait for the
// "/boot" answer.
void CMarketingManager::DrainDevicePackets()
{
    CAppBusQueue* queue = StallDeviceQueue();
    if (!queue) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = queue->Pop()) {
        HandleDevicePacket(std::move(packet));
    }
}

void CMarketingManager::DrainModulePackets()
{
    if (!m_fromRetail) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_fromRetail->Pop()) {
        HandleModulePacket(std::move(packet));
    }
}

void CMarketingManager::DrainChannelPackets()
{
    if (!m_fromChannel) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
        HandleChannelPacket(std::move(packet));
    }
}

// What a packet means depends first on the mode and then on the run state. Shutdown, configuration
// reload and transfer results are looked at before the run state, since they can come with the
// link up or down.
void CMarketingManager::HandleDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    const CAppBusPacket& p = *packet;
    const char* verb = p.GetVerb().c_str();
    const char* resource = p.GetResource().c_str();
    switch (m_mode) {
    case ComponentMode::Idle:
        if (p.Matches("POST", "/boot")) {
            SetMode(ComponentMode::Boot);
        } else if (!p.Matches("POST", "/reload/config")) {
            LOG_WARNING(kCategory, "Unhandled pkt from stall device for %s %s while in idle", verb, resource);
        }
        return;
    // Step drains no device packets in these two modes, so a packet gets here when it follows
    // "/boot" or "/shutdown" in the same drain.
    case ComponentMode::Boot:
    case ComponentMode::Shutdown:
        LOG_WARNING(kCategory, "Unhandled pkt for %s %s from stall device in %s state", verb, resource,
                    GetModeName(m_mode));
        return;
    case ComponentMode::Run:
        break;
    }
    if (p.Matches("POST", "/shutdown")) {
        SetMode(ComponentMode::Shutdown);
        return;
    }
    if (p.Matches("POST", "/reload/config")) {
        return;
    }
    // A transfer finished as the link dropped comes behind "/stall/local": it is still the answer the transfer machine
    // waits for, and with it every later media request, so it is kept for when the link is back.
    if (p.Matches("GET", "/package") && p.HasPayload(kFirst) &&
        (m_runState == RunState::RunOnline || m_transferState != TransferState::Idle)) {
        // The payload is moved out of the packet into the slot, replacing a result that was not
        // yet picked up.
        SetSlot(m_transferResult, packet->TakePayload<CFileTransferPackage>(kFirst), nullptr, kCategory);
        return;
    }
    if (m_runState == RunState::RunOnline) {
        if (p.Matches("POST", "/stall/local")) {
            LOG_DEBUG(kCategory,
                      "Stall is now offline... setting status of all NEEDS_PKG items on schedule to DL_ERROR");
            OnStallOffline();
            // Not RunLocalSinceBoot, so when the link comes back no new marketing update is
            // requested.
            m_runState = RunState::RunLocal;
        } else {
            LOG_WARNING(kCategory, "Unhandled pkt from stall device for %s %s while in run online", verb, resource);
        }
        return;
    }
    if (p.Matches("POST", "/stall/online")) {
        LOG_DEBUG(kCategory, "Stall is now online... setting status of all DL_ERROR items on schedule to CHECK_MEDIA");
        OnStallOnline();
        // The package stays where it is and is just marked; the link being back is the reason to
        // try it again.
        if (m_givenUpPackage) {
            m_resendGivenUp = true;
        }
        // Boot, online, local, online: the first online asks for an update, the second does not.
        // The state has to be tested before it is overwritten below.
        if (m_runState == RunState::RunLocalSinceBoot) {
            RequestMarketingUpdate();
        }
        m_runState = RunState::RunOnline;
        // Reported after OnStallOnline, so the report carries the statuses that call has changed.
        ReportMarketingStatus();
        return;
    }
    LOG_WARNING(kCategory, "Unhandled pkt from stall device for %s %s while in run local", verb, resource);
}

void CMarketingManager::HandleModulePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("GET", "/marketing/path")) {
        packet.reset();
        // Counted, not answered: Step sends one answer for each request once the schedule has been
        // stepped.
        ++m_pathRequests;
    } else if (packet->Matches("POST", "/marketing/updated")) {
        // Media merged for a package are referenced by no installed campaign until its folders are swapped in;
        // the schedule the install ends with brings the next report of an update.
        if (m_inboxStep != InboxStep::CheckInbox) {
            LOG_DEBUG(kCategory, "Media clean-up put off while a marketing pkg is being installed.");
        } else {
            CollectMediaGarbage();
        }
    } else if (packet->Matches("POST", "/marketing/path/error")) {
        // A packet without a path names no campaign and is ignored.
        std::unique_ptr<std::string> path = packet->TakePayload<std::string>(kFirst);
        if (path) {
            OnMarketingPathError(*path);
        }
    } else {
        LOG_WARNING(kCategory, "Unhandled pkt from retail module for %s %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

// The answer has three places: the campaign file, the catalog file and the data folder. An empty
// string means that nothing is current. With campaign "Spring" and no catalog, the first ends in
// "Campaigns/Spring/campaign.json", the second is empty and the third is the data folder, which
// depends on the campaign alone.
void CMarketingManager::AnswerMarketingPath()
{
    PauseWhileTestFileExists("VALKO_MARKETING_PAUSE_AT", "VALKO_MARKETING_PAUSE_FILE", "AnswerPaths");
    const std::string data = DataFolder();
    auto answer = MakePacket("GET", "/marketing/path", "RESP");
    answer->SetPayload(kFirst,
                       std::make_unique<std::string>(m_currentCampaign.empty()
                                                         ? std::string()
                                                         : data + "Campaigns/" + m_currentCampaign + "/campaign.json"));
    answer->SetPayload(
        CAppBusPacket::PayloadIndex::Second,
        std::make_unique<std::string>(m_currentCatalog.empty()
                                          ? std::string()
                                          : data + "ProductCatalogs/" + m_currentCatalog + "/productcatalog.json"));
    answer->SetPayload(CAppBusPacket::PayloadIndex::Third,
                       std::make_unique<std::string>(m_currentCampaign.empty() ? std::string() : data));
    PostToModule(std::move(answer));
}

void CMarketingManager::OnMarketingPathError(const std::string& path)
{
    // The campaign is the folder right below the installed campaigns, whatever the root's depth.
    std::string text = path;
    // The path may come back with "\" separators, while the prefix below is built with "/".
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::string prefix = DataFolder() + "Campaigns/";
    // A path outside the installed campaigns has no schedule entry to mark, so it is ignored. The
    // comparison minds case.
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return;
    }
    std::string name = text.substr(prefix.size());
    // "Spring/campaign.json" gives "Spring"; a name with no "/" behind it is kept whole.
    name = name.substr(0, name.find('/'));
    if (!name.empty()) {
        // A campaign that failed to load waits for the next link up or rebuild, whatever its media met before.
        SetCampaignStatus(name, DL_ERROR);
        m_roomMediaRetry.campaigns.erase(name);
        m_unansweredMediaRetry.campaigns.erase(name);
    }
}

// "/mktg/new" is taken whatever the message's type, while "/mktg/media" has to be a "RESP", as the
// request goes out under the same name. A packet with no such message ends in the warning.
void CMarketingManager::HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet)
{
    std::unique_ptr<CVOLM4_PackageMessage> message = packet->TakePayload<CVOLM4_PackageMessage>(kFirst);
    if (message && message->GetFor() == "/mktg/new") {
        SetSlot(m_newPackage, message->TakePackage(), nullptr, kCategory);
    } else if (message && message->GetType() == "RESP" && message->GetFor() == "/mktg/media") {
        OnMediaResponse(message->TakePackage());
    } else {
        LOG_WARNING(kCategory, "Unhandled packet from channel: %s %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CMarketingManager::RequestMarketingUpdate()
{
    LOG_DEBUG(kCategory, "Requesting mktg update from QRN");
    auto message = std::make_unique<CVOLM4_PackageMessage>();
    message->SetType("RQST");
    message->SetFor("/mktg/update");
    PostToChannel(MakeChannelData(std::move(message)));
}

// One request is awaited at a time: its file list and the running timer are what OnMediaResponse
// knows the answer by. The entries' statuses are set back to 0 before the package is sent.
void CMarketingManager::RequestMedia(PackagePtr package)
{
    package->SetPkgRequestSource("marketing");
    for (int i = 0; i < package->GetEntryCount(); ++i) {
        package->SetEntryStatus(i, 0);
    }
    auto message = std::make_unique<CVOLM4_PackageMessage>();
    message->SetType("RQST");
    message->SetFor("/mktg/media");
    // Has to be read before the package is moved into the message on the next line.
    m_mediaRequestFiles = FilesOf(package.get());
    message->SetPackage(std::move(package));
    PostToChannel(MakeChannelData(std::move(message)));
    m_mediaAnswerTimer.Start();
}

// Builds a key that tells whether two packages name the same files, whatever their order: "b.png"
// and "a.png" give "a.png\nb.png\n" either way round. A name listed twice counts twice. A null
// package gives an empty key.
std::string CMarketingManager::FilesOf(const CFileTransferPackage* package)
{
    std::vector<std::string> names;
    for (int i = 0; package && i < package->GetEntryCount(); ++i) {
        names.push_back(package->GetEntry(i)->localFilename);
    }
    std::sort(names.begin(), names.end());
    std::string files;
    for (const std::string& name : names) {
        files += name + '\n';
    }
    return files;
}

// Sorts an answer into one of three cases. One for the waiting request is taken; one for a
// given-up request is taken if TakeLateMediaAnswer agrees and is dropped otherwise; one that fits
// neither is taken too.
void CMarketingManager::OnMediaResponse(PackagePtr answer)
{
    const std::string files = FilesOf(answer.get());
    // The answer to the request waiting is taken, even when an earlier request for the same files was given up:
    // either answer does, and the other is then dropped as the given-up one's.
    const bool awaited = m_mediaAnswerTimer.IsRunning() && files == m_mediaRequestFiles;
    const auto givenUp = awaited
                             ? m_givenUpMediaRequests.end()
                             : std::find_if(m_givenUpMediaRequests.begin(), m_givenUpMediaRequests.end(),
                                            [&](const GivenUpMediaRequest& request) { return request.files == files; });
    if (givenUp != m_givenUpMediaRequests.end()) {
        // Copied because the erase on the next line ends the life of the entry, whose name is
        // still needed.
        const GivenUpMediaRequest request = *givenUp;
        m_givenUpMediaRequests.erase(givenUp);
        if (!TakeLateMediaAnswer(request.name, request.catalog)) {
            LOG_WARNING(kCategory, "Dropping the store's late answer to a media request already given up");
            return;
        }
        LOG_INFO(kCategory, "Taking the store's late answer to the media request of %s",
                 EscapeForLog(request.name).c_str());
    }
    // Also ends the wait for a newer request when a late answer is taken in its place.
    m_mediaAnswerTimer.Stop();
    // The store has answered, so the count of rounds without an answer starts anew.
    m_unansweredMediaRetry.rounds = 0;
    SetSlot(m_mediaResponse, std::move(answer), nullptr, kCategory);
}

// The finished package comes back under the same "GET /package" names, and HandleDevicePacket puts
// it into the result slot.
void CMarketingManager::SendTransfer(PackagePtr package)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("GET", "/package");
    packet->SetPayload(kFirst, std::move(package));
    PostToStallDevice(std::move(packet));
}

// Posted without looking whether a transfer is running; Shutdown relies on that.
void CMarketingManager::CancelTransfer(int32_t kind)
{
    auto request = std::make_unique<CPackageRequest>();
    request->SetRequestSource("marketing");
    request->SetPackageKind(kind);
    auto packet = MakePacket("CANCEL", "/package", "RQST");
    packet->SetPayload(kFirst, std::move(request));
    PostToStallDevice(std::move(packet));
}

void CMarketingManager::AnnounceNewMarketing() { PostToModule(MakePacket("POST", "/marketing/new", "RQST")); }

void CMarketingManager::PostToChannel(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_toChannel, std::move(packet), kCategory);
}

void CMarketingManager::PostToModule(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_toRetail, std::move(packet), kCategory);
}

// Gathers the schedule with its statuses, the media files on disk and the active names into one
// report. The media folder is walked on each call, so the cost grows with the number of files.
void CMarketingManager::ReportMarketingStatus()
{
    auto status = std::make_unique<CVOLM4_MarketingStatus>();
    for (const CCampaignScheduleEntry& entry : m_schedule.campaigns) {
        auto document = m_campaignDocuments.find(entry.name);
        status->campaigns.push_back(
            { entry.name, GetCampaignStatusName(entry.status),
              document == m_campaignDocuments.end() ? Json::Value() : document->second.header });
    }
    for (const CCatalogScheduleEntry& entry : m_schedule.catalogs) {
        auto document = m_catalogDocuments.find(entry.name);
        status->catalogs.push_back({ entry.name, GetCatalogStatusName(entry.status),
                                     document == m_catalogDocuments.end() ? Json::Value() : document->second.header });
    }
    const std::string data = DataFolder();
    // The folder's spelling on disk may differ in case, so it is looked up and not assumed.
    const std::string media = ResolveBelowNoCase(data, "Media");
    for (const std::string& file : ListFilesRecursive(media)) {
        // Cuts the folder and the "/" behind it: "/d/Media/a/b.png" below "/d/Media" is reported
        // as "a/b.png". This needs media to have no trailing "/", which ResolveBelowNoCase sees
        // to.
        status->mediaFiles.push_back(file.substr(media.size() + 1));
    }
    status->activeCampaign = m_currentCampaign;
    status->activeCatalog = m_currentCatalog;
    // Without a report manager the gathered status is simply freed.
    if (g_pReportManager) {
        g_pReportManager->SetMarketingInfo(std::move(status));
    }
}
