/*
 * Loads the campaign and catalog that the marketing manager names, and publishes the experience of
 * the current daypart to the UI. Boot requests the paths, then loads them or, when no answer comes
 * in time, the evergreen campaign. Run then moves from Idle to waiting for paths, to waiting for
 * the UI's confirmation, and back to Idle. Incoming packets set flags and paths that the next tick
 * acts on. The load sequence refills the tables shared with the reader, so it has to finish before
 * a publication that is meant to show the new campaign.
 */
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"

#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailMktgDriverCategory = "RETAIL MKTG";
// Joined between the module directory and the campaign name without adding a separator, so the
// closing slash is needed.
constexpr const char* kEvergreenFolder = "LKResources/Experiences/Evergreen_56/";
constexpr const char* kEvergreenCampaign = "Campaigns/03.16 NewEvergreen/campaign.json";
constexpr int32_t kSecondsPerDay = 86400;

// Campaign and catalog codes of the report facade.
constexpr int kLoadFailed = 4;
constexpr int kValidationFailed = 5;
// Sent when the manager named no path, and also alongside a campaign or catalog that loaded, so
// the code alone does not tell the two apart.
constexpr int kNoPath = 6;

std::unique_ptr<CAppBusPacket> MarketingManagerPacket(const std::string& verb, const std::string& resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource(verb, resource);
    packet->SetDestination("Mktg Dept");
    packet->SetSource("Mktg Driver");
    return packet;
}

}  // namespace

// The two timers run on the given clock, while dayparts follow the local time from m_now;
// TickIdleState reconciles the two.
CRetailMktgDriver::CRetailMktgDriver(CTimer::Clock clock, TimeOfDaySource now)
    : m_now(now)
    , m_daypartTimer(clock)
    , m_waitTimer(clock)
{
    // Has to be set before the first load, or the reader would keep each catalog description as a
    // single text token.
    m_reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
}

CRetailMktgDriver::~CRetailMktgDriver() = default;

// Puts the state machine back to its start, so that the next TickBoot requests paths again. The
// tables are not touched here; RunLoadSequence clears them.
void CRetailMktgDriver::OnInitialize()
{
    m_pathState = MarketingPathState::NotRequested;
    m_loadState = MarketingLoadState::Idle;
    m_publishCount = 0;
    m_publishedExperience.clear();
    m_daypartChangePending = false;
    m_newMarketingProposed = false;
    m_pathsReceived = false;
}

// Boot fills the tables but sends nothing; the first activation sends them. Later activations send
// nothing, because the run ticks publish changes themselves.
void CRetailMktgDriver::OnSetActive()
{
    if (!m_initialPublishDone) {
        PublishMarketingData();
        m_initialPublishDone = true;
    }
}

// Consumes the packet whether it matches or not. The flag counts while TickWaitForUIUpdate waits;
// one set earlier is cleared when that wait begins.
void CRetailMktgDriver::HandleUIPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet && packet->Matches("POST", "/marketing/updated")) {
        m_uiMarketingUpdated = true;
    }
}

// On true the packet is used up and the caller's pointer is null; on false it stays with the
// caller. The packet must not be null. Several proposals before the next Idle tick merge into one
// request.
bool CRetailMktgDriver::HandleMarketingPacket(std::unique_ptr<CAppBusPacket>& packet)
{
    if (packet->Matches("GET", "/marketing/path")) {
        OnMarketingPaths(*packet);
    } else if (packet->Matches("POST", "/marketing/new")) {
        m_newMarketingProposed = true;
    } else {
        return false;
    }
    packet.reset();
    return true;
}

void CRetailMktgDriver::OnMarketingPaths(CAppBusPacket& packet)
{
    // The manager answers every request, a late one too. An answer that comes while the driver does not wait is
    // for a request it gave up on: kept, it would stand in for the answer to the next request, and the paths of
    // the campaign shown would change under it. Any answer that comes after a request was sent names what the
    // manager held after every proposal that came before that request.
    if (!IsWaitingForPaths()) {
        LOG_DEBUG(kRetailMktgDriverCategory, "Dropped marketing paths that came after the wait (Campaign: %s)",
                  PayloadText(packet, CAppBusPacket::PayloadIndex::First).c_str());
        return;
    }
    m_campaignPath = PayloadText(packet, CAppBusPacket::PayloadIndex::First);
    m_menuPath = PayloadText(packet, CAppBusPacket::PayloadIndex::Second);
    m_mediaPath = PayloadText(packet, CAppBusPacket::PayloadIndex::Third);
    // The load is left to the next tick, which takes the flag down first. A second answer arriving
    // before that tick replaces these paths.
    m_pathsReceived = true;
    LOG_DEBUG(kRetailMktgDriverCategory, "Received new marketing paths (Campaign: %s, Menu: %s, Media: %s)",
              m_campaignPath.c_str(), m_menuPath.c_str(), m_mediaPath.c_str());
}

// m_pathState stays at Requested once boot is over, so in Run the load state has to decide; during
// boot the load state is Idle and says nothing.
bool CRetailMktgDriver::IsWaitingForPaths() const
{
    switch (GetMode()) {
    case ComponentMode::Boot:
        return m_pathState == MarketingPathState::Requested;
    case ComponentMode::Run:
        return m_loadState == MarketingLoadState::WaitForMktgPath;
    default:
        return false;
    }
}

int32_t CRetailMktgDriver::GetRuleDelaySeconds() const
{
    return GetTables().suggestiveSellSettings.RuleDelayTimeSeconds;
}

// Gives an empty string when the name cannot be joined inside the media folder, so callers must
// test for that before opening anything.
std::string CRetailMktgDriver::GetMediaFilePath(const std::string& name) const
{
    std::optional<std::string> path = JoinInsideFolder(m_mediaPath, name);
    return path ? ResolveFileNameNoCase(*path) : std::string();
}

bool CRetailMktgDriver::MediaFileExists(const std::string& name) const
{
    // A campaign names thousands of files, most spelt as on disk: the look made while joining settles those.
    bool existsWithoutLink = false;
    const std::optional<std::string> joined = JoinInsideFolder(m_mediaPath, name, &existsWithoutLink);
    if (!joined) {
        return false;
    }
    if (existsWithoutLink) {
        return true;
    }
    const std::string path = ResolveFileNameNoCase(*joined);
    return !path.empty() && PathExists(path);
}

// A yes from the snapshot settles it, but a no is not final: the full check still runs, including
// the match without regard to case.
bool CRetailMktgDriver::MediaFileExists(const std::string& name, CFolderSnapshot& snapshot) const
{
    return snapshot.ExistsWithoutLink(m_mediaPath, name) || MediaFileExists(name);
}

// ---- boot and run ----------------------------------------------------------------------------------

void CRetailMktgDriver::TickBoot()
{
    if (m_pathState == MarketingPathState::NotRequested) {
        LOG_INFO(kRetailMktgDriverCategory, "Booting...Waiting for marketing path");
        ReadConfig();
        // A proposal made before this request is covered by its answer, so it must not start a
        // second round after boot.
        m_newMarketingProposed = false;
        RequestMarketingPaths();
        m_pathState = MarketingPathState::Requested;
        return;
    }
    // Looked at before the timer, so an answer that is in by the tick on which the wait runs out
    // is still used.
    if (m_pathsReceived) {
        m_pathsReceived = false;
        RunLoadSequence();
        CompleteBoot();
    } else if (m_waitTimer.IsExpired()) {
        // A manager that never answers would hold the stall in its boot: show the evergreen campaign and ask
        // again once running.
        LOG_WARNING(kRetailMktgDriverCategory,
                    "No marketing paths within %lld seconds; booting on the evergreen campaign",
                    static_cast<long long>(kPathWaitSeconds));
        // Empty paths steer RunLoadSequence to the evergreen campaign without sending a path
        // error; it sets the media path itself.
        m_campaignPath.clear();
        m_menuPath.clear();
        RunLoadSequence();
        CompleteBoot();
        m_newMarketingProposed = true;
    }
}

// Both callers run the load sequence first. The publish count goes up here although the data
// itself is sent by the first OnSetActive.
void CRetailMktgDriver::CompleteBoot()
{
    ArmDaypartTimer();
    ++m_publishCount;
    LOG_INFO(kRetailMktgDriverCategory, "Boot complete");
    m_loadState = MarketingLoadState::Idle;
    SetMode(ComponentMode::Run);
}

void CRetailMktgDriver::TickRun()
{
    // Checked ahead of the load state, so a shutdown also ends a wait for paths or for the UI.
    if (IsShutdownRequested()) {
        LOG_INFO(kRetailMktgDriverCategory, "Shutdown");
        SetMode(ComponentMode::Shutdown);
        ClearShutdownRequest();
        return;
    }
    switch (m_loadState) {
    case MarketingLoadState::Idle:
        TickIdleState();
        break;
    case MarketingLoadState::WaitForMktgPath:
        TickWaitForMktgPath();
        break;
    case MarketingLoadState::WaitForUIUpdate:
        TickWaitForUIUpdate();
        break;
    }
}

void CRetailMktgDriver::TickIdleState()
{
    // Both tests are needed because the timer can expire before the local time is past the start.
    // With a start at 10:30:00 the timer may expire on that second, but the change is due from
    // 10:30:01.
    const bool due = m_daypartTimer.IsExpired() && IsDaypartChangeDue();
    // The timer runs on the monotonic clock: a step of the wall clock or a daylight-saving change moves the
    // local time without it, and is followed at once when it lands in another daypart.
    if (due || HasLocalTimeLeftArmedSpan()) {
        const bool changed = due || GetDaypartAtTime(m_now()).Name != m_armedDaypartName;
        if (changed) {
            LOG_INFO(kRetailMktgDriverCategory, "Ready to change daypart as soon as visit state is valid");
        }
        // Overwrites m_armedDaypartName, so the comparison above has to come first. A clock step
        // that stays within the same daypart re-arms the timer without a publication.
        ArmDaypartTimer();
        // Keeps an earlier change that has not been published yet, even if this re-arming brought
        // none.
        m_daypartChangePending = m_daypartChangePending || changed;
    }
    if (!CanChangeMarketing()) {
        return;
    }
    // New marketing goes first; a pending daypart change stays flagged and is published once the
    // driver is back in Idle.
    if (m_newMarketingProposed) {
        LOG_DEBUG(kRetailMktgDriverCategory, "Idle -> WaitForMktgPath on new marketing proposed.");
        // Taken down before the request goes out, so a proposal that arrives during the wait
        // survives and leads to another round.
        m_newMarketingProposed = false;
        RequestMarketingPaths();
        m_loadState = MarketingLoadState::WaitForMktgPath;
    } else if (m_daypartChangePending) {
        LOG_INFO(kRetailMktgDriverCategory, "Processing daypart change in Idle");
        m_daypartChangePending = false;
        PublishMarketingData();
        ++m_publishCount;
    }
}

void CRetailMktgDriver::TickWaitForMktgPath()
{
    if (!m_pathsReceived) {
        if (m_waitTimer.IsExpired()) {
            LOG_WARNING(kRetailMktgDriverCategory,
                        "No marketing paths within %lld seconds; keeping the campaign shown and asking again",
                        static_cast<long long>(kPathWaitSeconds));
            // Makes the next Idle tick send a new request. Nothing was loaded, so the tables still
            // hold the campaign shown.
            m_newMarketingProposed = true;
            m_loadState = MarketingLoadState::Idle;
        }
        return;
    }
    m_pathsReceived = false;
    // The order matters: the publication reads the tables this load fills, and the daypart timer
    // is armed again afterwards.
    RunLoadSequence();
    PublishMarketingData();
    ++m_publishCount;
    ArmDaypartTimer();
    LOG_INFO(kRetailMktgDriverCategory, "WaitForMktgPath -> WaitForUIUpdate on marketing updated.");
    // A confirmation left over from an earlier publication would end the new wait at once.
    m_uiMarketingUpdated = false;
    // One timer serves both the path wait and the UI wait, which never overlap, so the timeout is
    // set anew before each restart.
    m_waitTimer.SetTimeout(kUIUpdateWaitSeconds);
    m_waitTimer.Restart();
    m_loadState = MarketingLoadState::WaitForUIUpdate;
}

// Passes the UI's confirmation on to the manager. Proposals that arrive during this wait stay
// flagged and are taken up in Idle.
void CRetailMktgDriver::TickWaitForUIUpdate()
{
    if (!m_uiMarketingUpdated) {
        if (m_waitTimer.IsExpired()) {
            // Without the UI's word the manager keeps the old media; later changes must still go through.
            LOG_WARNING(kRetailMktgDriverCategory, "No marketing update from the UI within %lld seconds; back to Idle",
                        static_cast<long long>(kUIUpdateWaitSeconds));
            m_loadState = MarketingLoadState::Idle;
        }
        return;
    }
    m_uiMarketingUpdated = false;
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", "/marketing/updated");
    SendToMarketingManager(std::move(packet));
    LOG_INFO(kRetailMktgDriverCategory, "WaitForUIUpdate -> Idle on ui marketing updated");
    m_loadState = MarketingLoadState::Idle;
}

bool CRetailMktgDriver::CanChangeMarketing() const
{
    // Every visit phase lets a marketing change through.
    (void)GetVisitManager();
    return true;
}

void CRetailMktgDriver::ReadConfig() { m_reader.ReadConfig(); }

void CRetailMktgDriver::RequestMarketingPaths()
{
    // What an earlier answer left is not this request's answer.
    m_pathsReceived = false;
    SendToMarketingManager(MarketingManagerPacket("GET", "/marketing/path"));
    m_waitTimer.SetTimeout(kPathWaitSeconds);
    m_waitTimer.Restart();
}

// Names the campaign path that failed, so it must be sent while m_campaignPath still holds it. A
// catalog that fails to load sends no such packet.
void CRetailMktgDriver::SendPathError()
{
    auto packet = MarketingManagerPacket("POST", "/marketing/path/error");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(m_campaignPath));
    SendToMarketingManager(std::move(packet));
}

// Without a module the packet is destroyed unsent; a request lost this way ends through the wait
// timer.
void CRetailMktgDriver::SendToMarketingManager(std::unique_ptr<CAppBusPacket> packet)
{
    if (CRetailModule* module = GetModule()) {
        module->PostToMarketingManager(std::move(packet));
    }
}

std::string CRetailMktgDriver::EvergreenFolder() const
{
    // A folder set in m_evergreenFolder must end with a separator too, since the campaign name is
    // appended directly.
    return m_evergreenFolder.empty() ? GetModuleDirectory() + kEvergreenFolder : m_evergreenFolder;
}

void CRetailMktgDriver::ClearCampaign() { GetTables().ClearForCampaignLoad(); }

// Tries the named campaign, falls back to evergreen, then reads the catalog on its own. A campaign
// that does not load reports 4, one that fails validation 5, and both send a path error; an empty
// path reports 6 and sends none.
void CRetailMktgDriver::RunLoadSequence()
{
    ClearCampaign();
    const std::string evergreenFile = EvergreenFolder() + kEvergreenCampaign;
    const std::string campaignPath = m_campaignPath;
    const std::string menuPath = m_menuPath;

    int code = kNoPath;
    bool campaignShown = false;
    if (!campaignPath.empty()) {
        // Set before the load, because the reader looks up every file the campaign names in this
        // folder.
        m_reader.SetMediaPath(m_mediaPath);
        std::string deploymentId;
        if (m_reader.LoadCampaign(campaignPath, deploymentId)) {
            if (ValidateCampaign()) {
                LOG_INFO(kRetailMktgDriverCategory, "Loaded messages file from %s", campaignPath.c_str());
                ReportCampaignPlaying(deploymentId, kNoPath);
                campaignShown = true;
            } else {
                code = kValidationFailed;
                SendPathError();
                LOG_WARNING(kRetailMktgDriverCategory, "Campaign validation failed for %s", campaignPath.c_str());
            }
        } else {
            code = kLoadFailed;
            SendPathError();
            LOG_WARNING(kRetailMktgDriverCategory, "Failed to load campaign file %s", campaignPath.c_str());
        }
    }
    if (!campaignShown) {
        // Drops what a failed campaign left in the tables, so that evergreen is not mixed with it.
        ClearCampaign();
        // The driver's own copy has to change as well: media lookups and the next publication use
        // it.
        m_mediaPath = EvergreenFolder();
        m_reader.SetMediaPath(m_mediaPath);
        std::string deploymentId;
        if (m_reader.LoadCampaign(evergreenFile, deploymentId)) {
            // The empty id goes with the code that says why the named campaign is not the one
            // playing.
            ReportCampaignPlaying("", code);
            LOG_INFO(kRetailMktgDriverCategory, "Loaded evergreen messages file from %s", evergreenFile.c_str());
        } else {
            LOG_WARNING(kRetailMktgDriverCategory, "No messages file could be loaded (including evergreen.)");
        }
    }

    std::string catalogId;
    // The catalog's result does not affect the campaign already chosen, and a campaign that fell
    // back to evergreen can still use the named catalog.
    if (!menuPath.empty() && m_reader.LoadProductCatalog(menuPath, catalogId)) {
        ReportCatalogPlaying(catalogId, kNoPath);
        LOG_INFO(kRetailMktgDriverCategory, "Loaded product catalog from %s", menuPath.c_str());
        return;
    }
    if (menuPath.empty()) {
        ReportCatalogPlaying("", kNoPath);
        LOG_INFO(kRetailMktgDriverCategory,
                 "No product catalog available. POS descriptions will be used and suggestive sell will be turned off.");
    } else {
        ReportCatalogPlaying("", kLoadFailed);
        LOG_WARNING(kRetailMktgDriverCategory,
                    "Product catalog at %s could not be loaded. POS descriptions will be used and suggestive sell will "
                    "be turned off.",
                    menuPath.c_str());
    }
    // Removes items that a failed read or an earlier catalog may have left, so
    // FillItemDescriptions finds none and the ticket keeps its own texts.
    GetTables().productCatalog.clear();
}

// ---- dayparts and publication ------------------------------------------------------------------------

namespace {

// A time of day as seconds in 0..86399, whatever count it holds.
int32_t DaySeconds(const CTimeOfDay& time)
{
    // The remainder of a negative count is negative or zero, hence the added day and the second
    // remainder: -3600 gives 82800, and 90000 gives 3600.
    return ((time.GetSeconds() % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
}

}  // namespace

// At 22:00:00 with the next start at 05:00:00 this is (18000 - 79200 + 86400) % 86400 = 25200
// seconds, or seven hours. The time and daypart name kept here are what later ticks compare
// against.
void CRetailMktgDriver::ArmDaypartTimer()
{
    const CTimeOfDay now = m_now();
    m_armedAt = now;
    m_armedDaypartName = GetDaypartAtTime(now).Name;
    m_nextDaypartStart = GetNextDaypartStart(now);
    // Forward from now to the next start, across midnight; never below zero.
    const int32_t seconds = (DaySeconds(m_nextDaypartStart) - DaySeconds(now) + kSecondsPerDay) % kSecondsPerDay;
    m_daypartTimer.SetTimeout(seconds);
    m_daypartTimer.Start();
}

bool CRetailMktgDriver::IsDaypartChangeDue() const
{
    // Strictly later than the start, measured forward across midnight: a start at 23:59:59 is passed at
    // midnight. Half a day bounds "later" so that a time just before the start does not count.
    const int32_t past = (DaySeconds(m_now()) - DaySeconds(m_nextDaypartStart) + kSecondsPerDay) % kSecondsPerDay;
    // For a start at 23:59:59, midnight gives 1 and is due. One second before a start wraps to
    // 86399, beyond the 43200 bound, and the start itself gives 0; neither is due.
    return past > 0 && past < kSecondsPerDay / 2;
}

bool CRetailMktgDriver::HasLocalTimeLeftArmedSpan() const
{
    // Forward from the arming to the next start, across midnight; a time before the arming has left it too.
    const int32_t span = (DaySeconds(m_nextDaypartStart) - DaySeconds(m_armedAt) + kSecondsPerDay) % kSecondsPerDay;
    const int32_t moved = (DaySeconds(m_now()) - DaySeconds(m_armedAt) + kSecondsPerDay) % kSecondsPerDay;
    // Armed at 10:00 for 11:00 the span is 3600: 10:30 gives 1800 and stays inside, as does
    // 11:00:00 itself, while a clock set back to 09:59 gives 86340 and has left it.
    return moved > span;
}

// Builds a new record from the tables on every call, for the daypart current at that moment. It
// leaves m_publishCount alone; the run ticks raise it after calling.
void CRetailMktgDriver::PublishMarketingData()
{
    const std::string name = GetCurrentDaypartName();
    auto definition = std::make_unique<CExperienceDefinition>();
    BuildExperienceDefinition(name, *definition);
    definition->CampaignName = GetTables().campaignName;
    definition->ExperienceName = GetTables().experienceName;
    // Kept before the record moves into the packet, after which the definition pointer here is
    // null.
    m_publishedExperience = definition->ExperienceName;
    definition->MediaPath = m_mediaPath;
    ReportDaypart(name);
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", "/marketing/data");
    packet->SetSource("Mktg Driver");
    packet->PushDestination("Retail");
    packet->PushDestination("UI Mgr");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(definition));
    SendUIPacket(std::move(packet));
}
