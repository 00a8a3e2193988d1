/*
 * Steps four state machines in turn on the component's thread and carries the download checker
 * through a whole download: it asks the file transfer manager and then the store what is being
 * downloaded, has a package fetched into its inbox folder, asks again for files that failed, and
 * tells the store once the package is whole. Packet handlers mostly leave what arrives in the
 * machines' fields for the next machine step to act on. Boot starts the checker first and each
 * further machine once the one before it runs; shutdown goes the opposite way. Initialize has to
 * run before a boot, since it builds the timers and clears the flags.
 */
#include "stall/core/software/SoftwareManager.h"

#include "data/report/shared/SoftwareStateStreams.h"
#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "data/volm4/VOLM4_SoftwareStatus.h"
#include "platform/process/Process.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"
#include "utilities/FileSystem.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/DesignWaits.h"

#include <strings.h>
#include <sys/file.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kSoftwareManagerCategory = "Software Mgr";
constexpr CStallComponent::Traits kTraits {
    .category = kSoftwareManagerCategory,
    .threadName = "SoftwareMgr",
    .periodMs = 30,
};

// A failed copy or delete of a package folder is tried again after this pause, not at the next step.
constexpr int64_t kFolderRetrySeconds = 10;
// An install or upgrade script that runs longer is ended with everything it started.
constexpr int kScriptTimeoutSeconds = 1800;
// Pause before a failed download is asked again: doubles from the first up to the longest.
constexpr int64_t kFirstRetrySeconds = 10;
constexpr int64_t kLongestRetrySeconds = 64;
// The file transfer manager has already fetched a failed file several times in each round: a file that fails
// this many rounds in a row is damaged at the source, and its download is given up.
constexpr int kFailedRoundsOfAFile = 2;
// A download check the store leaves unanswered is sent this often in all before the checker goes on as if the
// store knew of no download: new installs are refused while it waits.
constexpr int kDownloadCheckAsks = 3;

// The enum value is the index into the table, so the names must stand in the order of the enum,
// and a new state needs its name added here.
const char* CheckStateName(CSoftwareManager::SoftwareCheckState state)
{
    static const char* const kNames[] = { "IdleOffline", "IdleOnline", "CheckFileTransfer", "CheckQRN", "Downloading" };
    return kNames[static_cast<int>(state)];
}

// The id of a package by its destination folder: the folder's own name.
std::string PackageIdOfFolder(std::string folder)
{
    // Folders built by InboxFolder end in a slash, which would otherwise leave an empty name:
    // "/inbox/stall/software/p1/" first loses its last slash and then yields "p1".
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    // With no separator left, find_last_of gives npos, and npos + 1 wraps to 0, so a bare name
    // comes back whole.
    return folder.substr(folder.find_last_of("/\\") + 1);
}

}  // namespace

CSoftwareManager::CSoftwareManager()
    : CStallComponent(kTraits)
{
}

// Covers an object destroyed without Cleanup. Initialize and Cleanup release the locks too, so
// ReleaseAllLocks must bear being called when nothing is held.
CSoftwareManager::~CSoftwareManager() { ReleaseAllLocks(); }

// Puts the component and its machines back to the state before a boot. The timers are built anew
// from m_clock, so a clock given through SetClockForTest stays in use.
void CSoftwareManager::Initialize()
{
    SetMode(ComponentMode::Idle);
    m_rootFolder.clear();
    m_bootStep = 0;
    m_shutdownStep = 0;
    m_bootRequested = false;
    m_shutdownRequested = false;
    m_online = false;
    m_check = DownloadChecker();
    ReleaseAllLocks();
    m_mover.mode = ComponentMode::Idle;
    m_mover.boot = m_mover.shutdown = false;
    m_mover.state = InboxMoverState::Scan;
    m_mover.currentId.clear();
    m_mover.timer = CTimer(m_clock);
    m_mover.timer.SetTimeout(DesignWaitSeconds(DesignWait::SoftwareScan));
    m_mover.retryPause = CTimer(m_clock);
    m_install = InstallScheduler();
    m_install.retryPause = CTimer(m_clock);
    m_upgrade = UpgradeScheduler();
    m_upgrade.timer = CTimer(m_clock);
    m_upgrade.timer.SetTimeout(DesignWaitSeconds(DesignWait::SoftwareScan));
    // Only an unset limit gets the default; a value set earlier outlives a new Initialize. The
    // program folder below is treated the same way.
    if (m_scriptTimeoutSeconds == 0) {
        m_scriptTimeoutSeconds = kScriptTimeoutSeconds;
    }
    if (m_programFolder.empty()) {
        m_programFolder = GetModuleDirectory();
    }
}

// Frees the packages the checker holds and the locks, but leaves modes, states and ids as they
// are; Initialize resets those.
void CSoftwareManager::Cleanup()
{
    m_check.newInstall.reset();
    m_check.returned.reset();
    m_check.finishedPending.reset();
    m_check.qrnPackage.reset();
    m_check.pending.reset();
    m_check.retry.reset();
    ReleaseAllLocks();
}

// While the receiving queue is null, HandleModuleManagerPackets returns at once, so Step may run
// before the queues are set.
void CSoftwareManager::SetModuleManagerQueues(CAppBusQueue* toModuleManager, CAppBusQueue* fromModuleManager)
{
    m_toModuleManager = toModuleManager;
    m_fromModuleManager = fromModuleManager;
    WakeOnPush(fromModuleManager);
}

void CSoftwareManager::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
    WakeOnPush(fromChannel);
}

// Each timer gets its clock when it is built, so all of them are built again here. The checker's
// retryAt and qrnAskedAt are plain readings of m_clock and are not converted: change the clock
// before the checker has taken any.
void CSoftwareManager::SetClockForTest(CTimer::Clock clock)
{
    m_clock = clock;
    m_mover.timer = CTimer(clock);
    m_mover.timer.SetTimeout(DesignWaitSeconds(DesignWait::SoftwareScan));
    m_upgrade.timer = CTimer(clock);
    m_upgrade.timer.SetTimeout(DesignWaitSeconds(DesignWait::SoftwareScan));
    m_mover.retryPause = CTimer(clock);
    m_install.retryPause = CTimer(clock);
}

// ---- Frame ---------------------------------------------------------------------------------------------------

void CSoftwareManager::Step()
{
    // The order matters: packets are taken in first so that the machines act on them in this same
    // step, and TickMode comes last so that it sees the modes the machines have just reached.
    DrainStallDevice();
    HandleModuleManagerPackets();
    HandleChannelPackets();
    StepDownloadChecker();
    StepInboxMover();
    StepInstallScheduler();
    StepUpgradeScheduler();
    TickMode();
}

// Packs the state of the component and its machines into one number that changes as they move on.
// The machines take 16 bits and the boot and shutdown steps the lowest 8, so the base class's mark
// moves up by 24 bits and loses its top 24.
uint64_t CSoftwareManager::ProgressMark() const
{
    uint64_t mark = CStallComponent::ProgressMark();
    for (const Machine* machine :
         { static_cast<const Machine*>(&m_check), static_cast<const Machine*>(&m_mover),
           static_cast<const Machine*>(&m_install), static_cast<const Machine*>(&m_upgrade) }) {
        // Each machine has four bits of its own; a Mark above 15 would run into the bits of the
        // machine before it.
        mark = (mark << 4) | machine->Mark();
    }
    // Boot step in the low four bits, shutdown step in the next four: boot step 2 with shutdown
    // step 1 gives 0x12.
    return (mark << 8) | static_cast<uint64_t>(m_bootStep & 0xf) | (static_cast<uint64_t>(m_shutdownStep & 0xf) << 4);
}

// One machine that is not at rest is enough to make this false, since its work goes on without a
// packet arriving.
bool CSoftwareManager::WaitsOnlyForPackets() const
{
    return CStallComponent::WaitsOnlyForPackets() && m_check.IsAtRest() && m_mover.IsAtRest() && m_install.IsAtRest() &&
           m_upgrade.IsAtRest();
}

void CSoftwareManager::TickIdle()
{
    if (!m_bootRequested) {
        return;
    }
    m_bootRequested = false;
    LOG_INFO(kSoftwareManagerCategory, "**** Boot started.");
    m_rootFolder = g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string();
    // RootPath appends paths that begin with a slash, so "/srv/stall/" becomes "/srv/stall". A
    // lone "/" is kept, and without a configuration the root stays empty.
    while (m_rootFolder.size() > 1 && m_rootFolder.back() == '/') {
        m_rootFolder.pop_back();
    }
    SetMode(ComponentMode::Boot);
    m_bootStep = 0;
    // Starts only the first machine; TickBoot passes the boot on from there.
    m_check.boot = true;
}

// Starts each machine only when the one before it has reached Run, in the order checker, mover,
// install, upgrade. StepMachine needs one step from Idle to Boot and another to Run, so the chain
// takes several steps. "/boot" is answered when the last machine runs.
void CSoftwareManager::TickBoot()
{
    switch (m_bootStep) {
    case 0:
        if (m_check.mode == ComponentMode::Run) {
            m_mover.boot = true;
            m_bootStep = 1;
        }
        break;
    case 1:
        if (m_mover.mode == ComponentMode::Run) {
            m_install.boot = true;
            m_bootStep = 2;
        }
        break;
    case 2:
        if (m_install.mode == ComponentMode::Run) {
            m_upgrade.boot = true;
            m_bootStep = 3;
        }
        break;
    default:
        if (m_upgrade.mode == ComponentMode::Run) {
            LOG_INFO(kSoftwareManagerCategory, "**** Boot complete.");
            SetMode(ComponentMode::Run);
            AnswerStallDevice("/boot", "RESP");
        }
        break;
    }
}

// A shutdown request that arrives earlier, during boot, stays in its flag and is taken up here
// once the component runs.
void CSoftwareManager::TickRun()
{
    if (!m_shutdownRequested) {
        return;
    }
    m_shutdownRequested = false;
    LOG_INFO(kSoftwareManagerCategory, "**** Shutdown started.");
    SetMode(ComponentMode::Shutdown);
    m_shutdownStep = 0;
    m_upgrade.shutdown = true;
}

// Stops the machines in the reverse of the boot order, each only after the one booted behind it is
// Idle. The checker goes last, and "/shutdown" is answered when it is Idle.
void CSoftwareManager::TickShutdown()
{
    switch (m_shutdownStep) {
    case 0:
        if (m_upgrade.mode == ComponentMode::Idle) {
            m_install.shutdown = true;
            m_shutdownStep = 1;
        }
        break;
    case 1:
        if (m_install.mode == ComponentMode::Idle) {
            m_mover.shutdown = true;
            m_shutdownStep = 2;
        }
        break;
    case 2:
        if (m_mover.mode == ComponentMode::Idle) {
            m_check.shutdown = true;
            m_shutdownStep = 3;
        }
        break;
    default:
        if (m_check.mode == ComponentMode::Idle) {
            LOG_INFO(kSoftwareManagerCategory, "**** Shutdown complete.");
            SetMode(ComponentMode::Idle);
            AnswerStallDevice("/shutdown", "RESP");
        }
        break;
    }
}

// The life cycle shared by the machines, at most one change of mode per call. It does not look at
// the shutdown flag: the run function has to call TakeShutdown itself, or the machine stays in Run
// and TickShutdown waits for it without end. A boot flag set in another mode is kept until the
// machine is Idle.
void CSoftwareManager::StepMachine(Machine& machine, const std::function<void()>& bootWork,
                                   const std::function<void()>& run, const std::function<void()>& shutdownWork)
{
    switch (machine.mode) {
    case ComponentMode::Idle:
        if (machine.boot) {
            machine.boot = false;
            machine.mode = ComponentMode::Boot;
        }
        break;
    case ComponentMode::Boot:
        bootWork();
        machine.mode = ComponentMode::Run;
        break;
    case ComponentMode::Run:
        run();
        break;
    case ComponentMode::Shutdown:
        shutdownWork();
        machine.mode = ComponentMode::Idle;
        break;
    }
}

// Called from within a machine's run function, which must return at once on true. The shutdown
// work itself runs at the next StepMachine call.
bool CSoftwareManager::TakeShutdown(Machine& machine)
{
    if (!machine.shutdown) {
        return false;
    }
    machine.shutdown = false;
    machine.mode = ComponentMode::Shutdown;
    return true;
}

// ---- Bus -----------------------------------------------------------------------------------------------------

void CSoftwareManager::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    using Slot = CAppBusPacket::PayloadIndex;
    if (packet->Matches("POST", "/reload/config")) {
        SendSoftwareStatus();
    } else if (packet->Matches("POST", "/stall/online")) {
        // Only the flag changes here; the checker sees it at its own step and then starts its
        // questions from IdleOffline.
        m_online = true;
        SendSoftwareStatus();
    } else if (packet->Matches("POST", "/stall/local")) {
        m_online = false;
    } else if (packet->Matches("GET", "/package")) {
        m_check.returned = packet->TakePayload<CFileTransferPackage>(Slot::First);
    } else if (packet->Matches("GET", "/pending/package")) {
        // Set for a refusal as well: a failed answer leaves pending null, which TakePendingAnswer
        // reads as no download under way. Without the flag the checker could not tell that from an
        // answer still to come.
        m_check.pendingReceived = true;
        m_check.pending.reset();
        if (packet->GetSuccess()) {
            m_check.pending = packet->TakePayload<CFileTransferPackage>(Slot::Second);
        }
    } else {
        LOG_WARNING(kSoftwareManagerCategory, "Unhandled packet from StallDevice for %s %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CSoftwareManager::HandleModuleManagerPackets()
{
    if (!m_fromModuleManager) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_fromModuleManager->Pop()) {
        if (packet->Matches("POST", "/propose/upgrade")) {
            // Both schedulers get the same answer, as nothing in the packet is checked for which
            // of them asked.
            m_install.answerReceived = m_upgrade.answerReceived = true;
            m_install.allowed = m_upgrade.allowed = packet->GetSuccess();
        } else {
            LOG_WARNING(kSoftwareManagerCategory, "Unhandled packet from ModuleManager for %s %s",
                        packet->GetVerb().c_str(), packet->GetResource().c_str());
        }
    }
}

void CSoftwareManager::HandleChannelPackets()
{
    if (!m_fromChannel) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
        const std::string verb = packet->GetVerb();
        const std::string resource = packet->GetResource();
        auto message = packet->TakePayload<CVOLM4_SoftwareMessage>(CAppBusPacket::PayloadIndex::First);
        // The packet is freed once its payload is out, which is why verb and resource were copied
        // for the log lines below.
        packet.reset();
        if (!message) {
            LOG_WARNING(kSoftwareManagerCategory, "Unhandled packet from channel: %s %s", verb.c_str(),
                        resource.c_str());
            continue;
        }
        // References into the message: once a handler below has taken it over they dangle, so
        // nothing after such a call may use them.
        const std::string& type = message->GetType();
        const std::string& what = message->GetFor();
        if (type == "POST" && what == "/installs") {
            HandleNewInstalls(std::move(message));
        } else if (type == "GET" && what == "/downloading/packages") {
            HandleQrnAnswer(std::move(message));
        } else if (type == "POST" && what == "/stall/version/switch") {
            HandleVersionSwitch(std::move(message));
        } else {
            LOG_WARNING(kSoftwareManagerCategory, "Unhandled packet from channel: %s %s", verb.c_str(),
                        resource.c_str());
        }
    }
}

void CSoftwareManager::SendToChannel(std::unique_ptr<CVOLM4_SoftwareMessage> message)
{
    // Verb and resource stay empty because the message's own type and "for" say what it is;
    // HandleChannelPackets sorts incoming ones by the same two fields.
    auto packet = MakePacket("", "", "DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    PostPacket(m_toChannel, std::move(packet), kSoftwareManagerCategory);
}

// The package comes back later as a "GET /package" packet, with a status on each file, and
// HandleStallDevicePacket puts it in m_check.returned.
void CSoftwareManager::SendPackageRequest(std::unique_ptr<CFileTransferPackage> package)
{
    auto packet = MakePacket("GET", "/package", "RQST");
    packet->SetSource("software");
    packet->SetDestination("FileTransferMgr");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(package));
    PostToStallDevice(std::move(packet));
}

// The answer arrives in a later packet, through the answerReceived and allowed fields of the two
// schedulers.
void CSoftwareManager::ProposeUpgrade()
{
    PostPacket(m_toModuleManager, MakePacket("POST", "/propose/upgrade", "RQST"), kSoftwareManagerCategory);
}

void CSoftwareManager::SendStallCommand(const std::string& resource, const std::string& reason)
{
    auto packet = MakePacket("POST", resource);
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(reason));
    PostToStallDevice(std::move(packet));
}

void CSoftwareManager::RequestConfigReload() { PostToStallDevice(MakePacket("POST", "/reload/config")); }

void CSoftwareManager::SendSoftwareStatus()
{
    if (g_pReportManager) {
        g_pReportManager->SetSoftwareInfo(BuildSoftwareStatus());
    }
}

// Gathers the report from live state and from the configuration files, which are read again at
// each call. The schedules are kept in local time and converted to UTC for the report.
std::unique_ptr<CVOLM4_SoftwareStatus> CSoftwareManager::BuildSoftwareStatus()
{
    auto status = std::make_unique<CVOLM4_SoftwareStatus>();
    for (const ScheduleEntry& entry : m_upgrade.versions.Entries()) {
        status->versionSchedule.push_back({ entry.first, LocalToUtc(entry.second) });
    }
    for (const ScheduleEntry& entry : m_install.pending.Entries()) {
        status->installSchedule.push_back({ entry.first, LocalToUtc(entry.second) });
    }
    status->activeVersion = kStallSoftwareVersion;
    status->installedManifest = m_install.manifest;
    // The configuration goes to the store with its secret settings masked.
    const CConfigReport config = ReadConfigFiles(m_programFolder);
    status->currentConfig = config.CurrentConfig;
    status->setupConfig = config.SetupConfig;
    status->tuningConfig = config.TuningConfig;
    status->featuresConfig = config.FeaturesConfig;
    status->paymentConfig = config.PaymentConfig;
    return status;
}

// ---- Scripts, files and paths --------------------------------------------------------------------------------

bool CSoftwareManager::RunScript(const std::string& script, const std::string& log,
                                 const std::vector<std::pair<std::string, std::string>>& environment, int& exitCode)
{
    // The variables go to the script alone: the program's own environment is shared by every thread.
    bool timedOut = false;
    // Waits for the script to end or be ended, so the whole component stands still meanwhile: no
    // packet is handled and no other machine steps.
    const int error = RunBatchScript(script, log, environment, exitCode, m_scriptTimeoutSeconds, &timedOut);
    if (error != 0) {
        LOG_DEBUG(kSoftwareManagerCategory, "Script %s failed to start", script.c_str());
        // A script that never started also leaves exit code 0, so callers must check the returned
        // bool before they trust the code.
        exitCode = 0;
        return false;
    }
    // A script ended for running too long still returns true: true means that it was started, not
    // that it did its work.
    if (timedOut) {
        LOG_WARNING(kSoftwareManagerCategory, "Script %s still running after %d seconds; ended it", script.c_str(),
                    m_scriptTimeoutSeconds);
    }
    LOG_DEBUG(kSoftwareManagerCategory, "Executing script %s", script.c_str());
    LOG_DEBUG(kSoftwareManagerCategory, "Finished executing script %s (exit code %d)", script.c_str(), exitCode);
    return true;
}

// A pause that was never started does not hold anything back, so the first try goes ahead at once.
bool CSoftwareManager::MayRetry(const CTimer& pause) { return !pause.IsRunning() || pause.IsExpired(); }

void CSoftwareManager::StartRetryPause(CTimer& pause)
{
    pause.SetTimeout(kFolderRetrySeconds);
    pause.Start();
}

// Reads the log once and removes it, so its text has to be kept by the caller; a later call for
// the same path will not find it.
std::string CSoftwareManager::TakeScriptLog(const std::string& log)
{
    std::string text;
    ReadFileToString(log, text);
    RemoveFile(log);
    return text;
}

// Joins without adding a separator, so the relative path must begin with a slash.
std::string CSoftwareManager::RootPath(const std::string& relative) const { return m_rootFolder + relative; }

// The closing slash is part of the contract: file names are appended directly, and
// DropStrayPackage compares a package's folder with this exact string.
std::string CSoftwareManager::InboxFolder(const std::string& id) const
{
    return RootPath("/inbox/stall/software/" + id + "/");
}

std::string CSoftwareManager::InstallFolder(const std::string& id) const
{
    return RootPath("/data/stall/software/" + id + "/");
}

std::string CSoftwareManager::VersionsFolder() const { return RootPath("/bin/stall/versions/"); }

// The folder must end with a slash, since the name is appended to it as it stands.
std::string CSoftwareManager::FindNoCase(const std::string& folder, const std::string& name)
{
    return ResolveFileNameNoCase(folder + name);
}

// ---- Download checker ----------------------------------------------------------------------------------------

void CSoftwareManager::StepDownloadChecker()
{
    // Each boot begins again at IdleOffline, so the file transfer manager and the store are both
    // asked anew what is under way before new installs are accepted.
    StepMachine(
        m_check, [this] { m_check.state = SoftwareCheckState::IdleOffline; }, [this] { RunDownloadChecker(); }, [] {});
}

// Accepts a new package only when the checker is idle online or merely waiting to retry. The
// package is just stored here; the download starts in the checker's IdleOnline state.
void CSoftwareManager::HandleNewInstalls(std::unique_ptr<CVOLM4_SoftwareMessage> message)
{
    const std::set<std::string> ids = message->GetPkgIds();
    // The ids come as a sorted set, and only the first one is used.
    const std::string id = ids.empty() ? std::string() : *ids.begin();
    // A download that only waits to be asked again holds nothing at the file transfer manager: the store's
    // newer package takes its place.
    const bool retrying = m_check.state == SoftwareCheckState::Downloading && m_check.retry;
    if (m_check.state != SoftwareCheckState::IdleOnline && !retrying) {
        LOG_WARNING(kSoftwareManagerCategory, "Received new installs packet for %s in invalid state %d", id.c_str(),
                    static_cast<int>(m_check.state));
        return;
    }
    // The id names the package's inbox folder: anything but one plain folder name could lead elsewhere.
    if (!IsPlainFolderName(id)) {
        LOG_ERROR(kSoftwareManagerCategory, "Refusing new install package with invalid id (%s)", id.c_str());
        return;
    }
    if (retrying) {
        LOG_INFO(kSoftwareManagerCategory, "New install package %s replaces the failed download of %s", id.c_str(),
                 m_check.currentId.c_str());
        // Must come before EndDownload, which clears the very id passed here. EndDownload also
        // moves the state to IdleOnline, where the held package is picked up.
        DeleteCancelledDownload(m_check.currentId);
        EndDownload();
    }
    // The flag, not the pointer, says that an install is waiting: the package may be null, and
    // StartDownload then makes an empty one for the id.
    m_check.newInstallHeld = true;
    m_check.newInstallId = id;
    m_check.newInstall = message->TakePackage();
}

void CSoftwareManager::HandleQrnAnswer(std::unique_ptr<CVOLM4_SoftwareMessage> message)
{
    const std::set<std::string> ids = message->GetPkgIds();
    if (ids.size() > 1) {
        // qrnReceived stays unset, so the check counts as unanswered and is sent again when the
        // wait runs out.
        LOG_ERROR(kSoftwareManagerCategory, "Received multiple packages at once in QRN check response");
        return;
    }
    m_check.qrnReceived = true;
    m_check.qrnId = ids.empty() ? std::string() : *ids.begin();
    m_check.qrnPackage = ids.empty() ? nullptr : message->TakePackage();
}

// Sets the destination whatever the store's package says, so that PackageIdOfFolder finds the id
// again when the package comes back.
void CSoftwareManager::PreparePackage(CFileTransferPackage& package, const std::string& id) const
{
    package.SetDestinationFolder(InboxFolder(id));
    package.SetPkgPersistence(0);
    package.SetPkgRequestSource("software");
}

// A package counts as downloaded at any of three stages: marked done in the inbox, staged, or
// present in the install folder. The id is tested first, so no path is built from one that is not
// a plain folder name.
bool CSoftwareManager::HoldsDownloaded(const std::string& id) const
{
    return IsPlainFolderName(id) && (PathExists(FindNoCase(InboxFolder(id), kDoneMarker)) ||
                                     PathExists(StagedMarker(id)) || PathExists(InstallFolder(id)));
}

void CSoftwareManager::SendDownloaded(const std::string& id)
{
    auto downloaded = std::make_unique<CVOLM4_SoftwareMessage>();
    downloaded->SetType("POST");
    downloaded->SetFor("/downloaded");
    downloaded->AddPkgId(id);
    SendToChannel(std::move(downloaded));
}

// Takes over as the one current download, with all failure counts back at zero so that an earlier
// package's trouble does not shorten this one's tries.
void CSoftwareManager::StartDownload(const std::string& id, std::unique_ptr<CFileTransferPackage> package)
{
    if (HoldsDownloaded(id)) {
        // Downloaded whole before a stop that came before the store heard of it: fetched again into the same
        // inbox, its files would be cut short under the mover's feet.
        LOG_WARNING(kSoftwareManagerCategory,
                    "Package %s was downloaded before a stop; telling the store instead of downloading it again",
                    id.c_str());
        SendDownloaded(id);
        EndDownload();
        return;
    }
    m_check.currentId = id;
    m_check.failures = 0;
    m_check.refusalsForRoom = 0;
    m_check.fileFailures.clear();
    m_check.retry.reset();
    if (!package) {
        package = std::make_unique<CFileTransferPackage>();
    }
    PreparePackage(*package, id);
    ReportSoftwarePackageTransferStarted(id);
    SendPackageRequest(std::move(package));
    m_check.state = SoftwareCheckState::Downloading;
}

void CSoftwareManager::RunDownloadChecker()
{
    // Leaves before any state is handled. A finished package still waiting for the store's answer
    // is given up, but its files stay in the inbox.
    if (TakeShutdown(m_check)) {
        m_check.finishedPending.reset();
        return;
    }
    // Kept for the log line below, as TakePendingAnswer may change the state before it is written.
    const SoftwareCheckState receivedIn = m_check.state;
    if (m_check.returned && m_check.state == SoftwareCheckState::CheckFileTransfer && m_check.pendingReceived) {
        // Handed back right behind the transfer manager's answer, which says whether it is the package named there.
        TakePendingAnswer();
    }
    // An empty currentId means the transfer manager named no package, so a returned one cannot
    // belong to this check and is dropped further down.
    if (m_check.returned && m_check.state == SoftwareCheckState::CheckQRN && !m_check.currentId.empty() &&
        PackageIdOfFolder(m_check.returned->GetDestinationFolder()) == m_check.currentId) {
        // The package the transfer manager named finished while the store is asked: it is not handed back again,
        // so it waits for the store's answer here.
        LOG_INFO(kSoftwareManagerCategory,
                 "Pending package %s finished while the store is asked; keeping it until the store answers",
                 m_check.currentId.c_str());
        m_check.finishedPending = std::move(m_check.returned);
        return;
    }
    if (m_check.returned && m_check.state != SoftwareCheckState::Downloading) {
        LOG_ERROR(kSoftwareManagerCategory, "Out-of-band file transfer package (%s) received in %s, dropping it",
                  m_check.returned->GetDestinationFolder().c_str(), CheckStateName(receivedIn));
        m_check.returned.reset();
        return;
    }
    switch (m_check.state) {
    case SoftwareCheckState::IdleOffline:
        if (m_online) {
            auto version = std::make_unique<CVOLM4_SoftwareMessage>();
            version->SetType("POST");
            version->SetFor("/stall/version");
            version->SetStallVersion(kStallSoftwareVersion);
            version->SetBackupStallVersions(ListActivatedVersions());
            SendToChannel(std::move(version));
            auto request = MakePacket("GET", "/pending/package", "RQST");
            request->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("software"));
            request->SetSource("software");
            request->SetDestination("FileTransferMgr");
            PostToStallDevice(std::move(request));
            m_check.state = SoftwareCheckState::CheckFileTransfer;
        }
        break;
    case SoftwareCheckState::IdleOnline:
        // Looked at before the connection: an install already held is started even if the stall
        // has just gone offline.
        if (m_check.newInstallHeld) {
            m_check.newInstallHeld = false;
            const std::string id = m_check.newInstallId;
            LOG_INFO(kSoftwareManagerCategory, "Requesting new install package (%s) to download", id.c_str());
            StartDownload(id, std::move(m_check.newInstall));
        } else if (!m_online) {
            m_check.state = SoftwareCheckState::IdleOffline;
        }
        break;
    case SoftwareCheckState::CheckFileTransfer:
        if (m_check.pendingReceived) {
            TakePendingAnswer();
        }
        break;
    case SoftwareCheckState::CheckQRN:
        if (m_check.qrnReceived) {
            m_check.qrnReceived = false;
            std::unique_ptr<CFileTransferPackage> package = std::move(m_check.qrnPackage);
            const std::string id = m_check.qrnId;
            // Dropping the pending package also clears currentId, so the tests below no longer
            // match it and the store's package goes on to StartDownload.
            if (m_check.finishedPending && package && id != m_check.currentId && IsPlainFolderName(id)) {
                // The store wants another package: the pending one's transfer is over, not taken.
                DropFinishedPending();
            }
            // Both sides name the same package, so no new request is sent: the transfer manager
            // already has it, and the checker only waits for it to come back.
            if (package && id == m_check.currentId) {
                LOG_INFO(kSoftwareManagerCategory, "FileTransfer and QRN checks complete, downloading %s", id.c_str());
                m_check.state = SoftwareCheckState::Downloading;
            } else if (package && !IsPlainFolderName(id)) {
                LOG_ERROR(kSoftwareManagerCategory, "Refusing QRN package with invalid id (%s)", id.c_str());
                // A refused id does not stop a download the transfer manager already has; only
                // without one does the checker go idle.
                m_check.state =
                    m_check.currentId.empty() ? SoftwareCheckState::IdleOnline : SoftwareCheckState::Downloading;
            } else if (package) {
                LOG_WARNING(kSoftwareManagerCategory,
                            "FileTransfer and QRN check mismatch. Starting download of unknown QRN package %s",
                            id.c_str());
                StartDownload(id, std::move(package));
            } else if (m_check.currentId.empty()) {
                LOG_INFO(kSoftwareManagerCategory, "FileTransfer and QRN checks complete, no packages downloading");
                m_check.state = SoftwareCheckState::IdleOnline;
            } else {
                // The store naming no package does not cancel the transfer either; it is carried
                // to its end and reported as usual.
                LOG_ERROR(kSoftwareManagerCategory, "Currently downloading package %s that QRN doesn't know about",
                          m_check.currentId.c_str());
                m_check.state = SoftwareCheckState::Downloading;
            }
            // Kept for the download the store's answer goes on with, as it would be had it come a step later.
            if (m_check.finishedPending && m_check.state == SoftwareCheckState::Downloading) {
                FinishDownload(std::move(m_check.finishedPending));
            }
        } else if (m_online && m_clock() - m_check.qrnAskedAt >= DesignWaitSeconds(DesignWait::SoftwareCheckAnswer)) {
            // qrnAsks is 1 after the first check, so the waits that run out at 1 and 2 send it
            // again, and the one that runs out at 3 gives up: three checks and three full waits.
            if (m_check.qrnAsks < kDownloadCheckAsks) {
                LOG_WARNING(kSoftwareManagerCategory,
                            "No answer from QRN to the download check within %lld s; asking again",
                            static_cast<long long>(DesignWaitSeconds(DesignWait::SoftwareCheckAnswer)));
                SendDownloadCheck();
            } else {
                LOG_ERROR(kSoftwareManagerCategory,
                          "No answer from QRN to %d download checks; going on as if it knew of no download",
                          kDownloadCheckAsks);
                // Taken on the next step as the answer that names no package.
                m_check.qrnReceived = true;
                m_check.qrnId.clear();
                m_check.qrnPackage.reset();
            }
        } else if (!m_online) {
            LOG_WARNING(kSoftwareManagerCategory, "Lost connection while waiting for QRN check, returning to Idle");
            if (m_check.finishedPending) {
                DropFinishedPending();
            }
            // The transfer manager is asked again once the stall is back online, so the id it
            // named is not kept.
            m_check.currentId.clear();
            m_check.state = SoftwareCheckState::IdleOffline;
        }
        break;
    case SoftwareCheckState::Downloading:
        // This state does not look at m_online, so a lost connection does not end a download or
        // its retries here.
        if (m_check.returned && PackageIdOfFolder(m_check.returned->GetDestinationFolder()) != m_check.currentId) {
            DropStrayPackage(std::move(m_check.returned));
        } else if (m_check.returned) {
            FinishDownload(std::move(m_check.returned));
        } else if (m_check.retry && m_clock() >= m_check.retryAt) {
            ReportSoftwarePackageTransferStarted(m_check.currentId);
            // Moving the package out empties retry. From then on HandleNewInstalls no longer sees
            // a waiting retry and refuses a newer package until this round has ended.
            SendPackageRequest(std::move(m_check.retry));
        }
        break;
    }
}

// Keeps only the id of the package the transfer manager named, or an empty one if it named none,
// and turns to the store with the count of checks back at zero.
void CSoftwareManager::TakePendingAnswer()
{
    m_check.pendingReceived = false;
    m_check.currentId.clear();
    if (m_check.pending) {
        m_check.currentId = PackageIdOfFolder(m_check.pending->GetDestinationFolder());
        m_check.pending.reset();
    }
    m_check.qrnAsks = 0;
    SendDownloadCheck();
    m_check.state = SoftwareCheckState::CheckQRN;
}

void CSoftwareManager::SendDownloadCheck()
{
    // An answer to an earlier check, come after its state, says nothing of this one.
    m_check.qrnReceived = false;
    m_check.qrnPackage.reset();
    auto check = std::make_unique<CVOLM4_SoftwareMessage>();
    check->SetType("GET");
    check->SetFor("/downloading/packages");
    SendToChannel(std::move(check));
    // The wait is measured from the latest check, so each repeat gets its full time.
    m_check.qrnAskedAt = m_clock();
    ++m_check.qrnAsks;
}

void CSoftwareManager::DropFinishedPending()
{
    // No longer the download: its files go as a stray's do.
    m_check.currentId.clear();
    // currentId has to be empty by now, because DropStrayPackage spares the folder of the current
    // download.
    DropStrayPackage(std::move(m_check.finishedPending));
}

// Common end of a download, good or bad. It goes to IdleOnline even when the stall is offline;
// that state then moves on to IdleOffline by itself.
void CSoftwareManager::EndDownload()
{
    m_check.currentId.clear();
    m_check.failures = 0;
    m_check.refusalsForRoom = 0;
    m_check.fileFailures.clear();
    m_check.retry.reset();
    m_check.state = SoftwareCheckState::IdleOnline;
}

// Judges one returned round. If every file is in, the package is marked and reported; otherwise
// only the unfinished files are asked for again, after a pause, unless one is missing on the
// server or has failed too often, which cancels the package.
void CSoftwareManager::FinishDownload(std::unique_ptr<CFileTransferPackage> returned)
{
    const std::string id = m_check.currentId;
    bool succeeded = true;
    for (int i = 0; i < returned->GetEntryCount(); ++i) {
        // One entry with another status fails the round, while a package without entries passes.
        succeeded = succeeded && returned->GetEntry(i)->status == 3;
    }
    if (succeeded) {
        // The store hears "/downloaded" only once the marker is on the disk: without it the package is never
        // moved, and the store would not send it again. The files it marks were synced as each one completed.
        if (!IsPlainFolderName(id) || !WriteFileAtomically(InboxFolder(id) + kDoneMarker, "", 0644, nullptr)) {
            LOG_ERROR(kSoftwareManagerCategory, "Failed to create done file in package %s", id.c_str());
            ReportSoftwarePackageTransferEnded(false);
            EndDownload();
            return;
        }
        SoftwareKillPointForTest("DoneMarked");
        ReportSoftwarePackageTransferEnded(true);
        LOG_INFO(kSoftwareManagerCategory, "File transfer for package %s succeeded.", id.c_str());
        SendDownloaded(id);
        EndDownload();
        return;
    }
    ReportSoftwarePackageTransferEnded(false);
    LOG_WARNING(kSoftwareManagerCategory, "File transfer for package %s failed.", id.c_str());
    auto again = std::make_unique<CFileTransferPackage>();
    again->SetDestinationFolder(returned->GetDestinationFolder());
    again->SetPkgPersistence(0);
    again->SetPkgRequestSource("software");
    bool missing = false;
    bool noRoom = false;
    std::string exhausted;
    for (int i = 0; i < returned->GetEntryCount(); ++i) {
        const CPackageFileEntry& entry = *returned->GetEntry(i);
        if (entry.status == CFileTransferPackage::kStatusMissing) {
            LOG_WARNING(kSoftwareManagerCategory, "File %s does not exist on the server.",
                        entry.remoteFilename.c_str());
            missing = true;
        } else if (entry.status != 3) {
            // Files that arrived are left out, so the next round fetches just the rest. A file in
            // that round is thus one that failed or found no room before, which lets fileFailures
            // count failures in a row.
            again->AddEntry(entry.localFilename, entry.remoteFilename, entry.size, entry.md5, 0);
            // A full disk says nothing of the file itself.
            if (entry.status == CFileTransferPackage::kStatusNoRoom) {
                noRoom = true;
            } else if (++m_check.fileFailures[entry.localFilename] >= kFailedRoundsOfAFile) {
                exhausted = entry.localFilename;
            }
        }
    }
    // A missing or worn-out file outweighs a full disk: waiting for room would not save the
    // package. With only room lacking, the failure count for the ordinary pause is not raised.
    if (!missing && exhausted.empty() && noRoom) {
        // Room comes back when someone or something frees it, which may take long: asked less and less often.
        const int64_t wait = NoRoomRetrySeconds(m_check.refusalsForRoom++);
        LOG_WARNING(kSoftwareManagerCategory, "No room on the disk for package %s; asking for it again in %lld s",
                    id.c_str(), static_cast<long long>(wait));
        m_check.retryAt = m_clock() + wait;
        // The state stays Downloading with retry set, and that pair is what allows
        // HandleNewInstalls to put a newer package in its place.
        m_check.retry = std::move(again);
        return;
    }
    // Any round that ends otherwise than for lack of room starts the room pauses from the shortest
    // again.
    m_check.refusalsForRoom = 0;
    if (!missing && exhausted.empty()) {
        // Not at once: a file that keeps failing would otherwise be fetched in a tight loop.
        const int shift = std::min(m_check.failures, 6);
        // With failures at 0, 1, 2 and 3 the pause is 10, 20, 40 and 64 seconds, as 80 is cut to
        // the longest. The shift stops at 6, which keeps the product small however high the count
        // goes.
        m_check.retryAt = m_clock() + std::min(kFirstRetrySeconds << shift, kLongestRetrySeconds);
        ++m_check.failures;
        m_check.retry = std::move(again);
        return;
    }
    if (missing) {
        LOG_ERROR(kSoftwareManagerCategory, "One or more files do not exist on the server. Cancelling transfer.");
    } else {
        LOG_ERROR(kSoftwareManagerCategory,
                  "File %s of package %s failed in %d downloads in a row. Cancelling transfer.", exhausted.c_str(),
                  id.c_str(), kFailedRoundsOfAFile);
    }
    // Files already fetched go with the folder, so a later download of the same id starts from
    // nothing.
    DeleteCancelledDownload(id);
    EndDownload();
}

void CSoftwareManager::DropStrayPackage(std::unique_ptr<CFileTransferPackage> stray)
{
    const std::string folder = stray->GetDestinationFolder();
    LOG_ERROR(kSoftwareManagerCategory, "Out-of-band file transfer package (%s) received in %s, dropping it",
              folder.c_str(), CheckStateName(m_check.state));
    // Its files would stay in the inbox for good, unmarked. Only a folder this manager names is touched, and
    // never one holding a package downloaded whole.
    const std::string id = PackageIdOfFolder(folder);
    // The folder must match to the last character: under root "/r", "/r/inbox/stall/software/p1/"
    // may be deleted, but the same path without its final slash is left alone.
    if (IsPlainFolderName(id) && id != m_check.currentId && folder == InboxFolder(id) && !HoldsDownloaded(id)) {
        DeleteCancelledDownload(id);
    }
}

void CSoftwareManager::DeleteCancelledDownload(const std::string& id)
{
    // An id that is not a plain folder name deletes nothing and counts as no error. A failed
    // delete is only logged and not tried again here, so the folder may remain.
    const int error = IsPlainFolderName(id) ? DeleteDirectory(RootPath("/inbox/stall/software/" + id), true) : 0;
    if (error != 0) {
        LOG_WARNING(kSoftwareManagerCategory, "Failed to delete cancelled software download %s (Error %d)", id.c_str(),
                    error);
    }
}
