/*
 * Keeps the stall going between its components and the store. One worker repeats a step that ticks
 * the store link, works off store commands and then moves the boot, run and shutdown machine on by
 * one state. ProposeShutdown only records a proposal: the run mode takes its shutdown half, and
 * the idle mode carries out its action once the components have answered or their waits have run
 * out. Component packets come in over queues and pass through a routing table whose handlers set
 * flags, propose shutdowns, reload the configuration or forward the packet. Initialize comes
 * before Start, and Cleanup after Stop.
 */
#include "stall/device/StallDevice.h"

#include "data/volm4/FileTransferPackage.h"
#include "platform/system/SystemCommand.h"
#include "platform/system/SystemReader.h"
#include "stall/Application.h"
#include "stall/BusPost.h"
#include "stall/StallComponent.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/device/channels/BaseServiceChannel.h"
#include "stall/utility/EnvironmentUtil.h"
#include "utilities/TString.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/transport/volm_4.0/VOLM4_DeviceCommand.h"
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"
#include "utilities/DesignWaits.h"

#include <fstream>

namespace {

constexpr const char* kStallDeviceCategory = "STALL DEVICE";
// Longest wait for the proposals mutex. When it runs out, GetProposals and SetProposals return
// false instead of holding up the caller.
constexpr uint32_t kProposalsLockMs = 1000;
constexpr int32_t kSelfHealReason = 22;
constexpr int32_t kStallVersion = 2;
// Store messages read in one step, unreadable ones included: a flood is worked off over several steps
// instead of holding up the step (and the boot and shutdown machine behind it).
constexpr int kMaxStoreMessagesPerStep = 500;
// The PC image's version file, under the root folder here.

using Peer = CStallDevice::Peer;

// The enum value doubles as the index into m_peers, the answer flags and the name tables, so a
// peer added or moved in the enum needs the same change in those tables.
constexpr int Index(Peer peer)
{
    return static_cast<int>(peer);
}

constexpr uint32_t Bit(Peer peer)
{
    return 1u << Index(peer);
}

// One bit set per peer: with ten peers (1 << 10) - 1 = 1023, bits 0 to 9. The routing table takes
// the admin module's bit out of it for the boot and shutdown answers.
constexpr uint32_t kEveryPeer = (1u << CStallDevice::kPeerCount) - 1;

// The Trace lines of the components' answers; the admin module answers neither.
struct AnswerTexts {
    const char* booted;
    const char* shutDown;
};

// Rows follow the order of the Peer enum, since the answer handlers index them by the packet's
// source. The null row belongs to the admin module and is not read, because the "/boot" and
// "/shutdown" routes leave that source out.
constexpr std::array<AnswerTexts, CStallDevice::kPeerCount> kAnswerTexts { {
    { "Module manager is booted", "Module manager is shutdown" },
    { nullptr, nullptr },
    { "Marketing core is booted", "Marketing core is shutdown" },
    { "Software core is booted", "Software core is shutdown" },
    { "File Transfer core is booted", "File Transfer core is shutdown" },
    { "Report core is booted", "Report core is shutdown" },
    { "Support core is booted", "Support core is shutdown" },
    { "Payment service is booted", "Payment service is shutdown" },
    { "Car detection service is booted", "Car detection service is shutdown" },
    { "Red button service is booted", "Red button service is shutdown" },
} };

// The names a progress text lists while an answer is missing, in the order they are listed.
struct MissingName {
    Peer peer;
    const char* text;
};

// Lists the same four peers that the core steps wait for. A peer added to those waits but not here
// would hold the step without being named in the progress text.
constexpr MissingName kCoreNames[] = {
    { Peer::SoftwareManager, "Software... " },
    { Peer::MarketingManager, "Marketing... " },
    { Peer::FileTransferManager, "File Transfer... " },
    { Peer::SupportCore, "Support... " },
};

// The red button service is listed although it boots in a step of its own; both service steps of
// the boot build their text from this one table.
constexpr MissingName kServiceNames[] = {
    { Peer::CarDetectionService, "Car Detection... " },
    { Peer::PaymentService, "Payment... " },
    { Peer::RedButtonService, "Red Button... " },
};

// The progress text: the prefix, then the name of each listed peer whose flag is not yet set.
template <size_t N>
std::string MissingNames(const char* prefix, const MissingName (&names)[N],
                         const std::array<bool, CStallDevice::kPeerCount>& flags)
{
    // With only Payment answered, the prefix "Booting Services... " gives "Booting Services... Car
    // Detection... Red Button... ". With every listed flag set, the prefix stands alone.
    std::string text = prefix;
    for (const MissingName& name : names) {
        if (!flags[Index(name.peer)]) {
            text += name.text;
        }
    }
    return text;
}

// Who gets "/reload/config", and "/stall/online" and "/stall/local", in sending order.
constexpr Peer kReloadReceivers[] = {
    Peer::ModuleManager,  Peer::ReportManager,       Peer::SupportCore,    Peer::MarketingManager,
    Peer::SoftwareManager, Peer::FileTransferManager, Peer::PaymentService, Peer::CarDetectionService,
};

// Differs from the reload list by the red button service, which is told of the link but not of new
// configuration. The admin module is in neither list.
constexpr Peer kLinkStateReceivers[] = {
    Peer::ModuleManager,       Peer::ReportManager,  Peer::SupportCore,         Peer::MarketingManager,
    Peer::SoftwareManager,     Peer::FileTransferManager, Peer::PaymentService, Peer::CarDetectionService,
    Peer::RedButtonService,
};

// Both parts must match: a CMD that carries the name of an awaited answer is not taken for the
// answer.
bool IsDeviceAnswer(const CVOLM4_DeviceCommand& message, const char* name)
{
    return message.GetType() == "RESP" && message.GetFor() == name;
}

}  // namespace

// The client and the timers listed here share the clock passed in, so one clock drives the
// reconnect, handshake, self-heal and answer waits together. Only the memory log interval is fixed
// here; the other timeouts are set during the boot or when their wait begins.
CStallDevice::CStallDevice(CTimer::Clock clock)
    : m_client(clock)
    , m_reconnectTimer(clock)
    , m_handshakeTimer(clock)
    , m_timeResyncTimer(clock)
    , m_selfHealTimer(clock)
    , m_fileCheckTimer(clock)
    , m_answerWaitTimer(clock)
    , m_pcActionTimer(clock)
    , m_memoryStatusLogTimer(clock)
{
    m_memoryStatusLogTimer.SetTimeout(kMemoryStatusLogSeconds);
    m_worker.SetName("StallDevice");
}

CStallDevice::~CStallDevice() = default;

// Configuration is read before the state is reset and the channels are created. ResetState leaves
// a boot proposal behind, so the worker begins to boot as soon as it is started.
void CStallDevice::Initialize()
{
    ReadSetupConfig();
    ReadDeviceConfig();
    m_connectNow = false;
    m_linkEnabled = false;
    m_connectionState = ConnectionState::Idle;
    ResetState();
    DeleteChannels();
    CreateChannels();
}

// The first queue is the one this device posts to, the second the one it drains. The wake on the
// second lets a packet from the peer start a step without waiting for the period. A missing
// incoming queue is allowed: it gets no wake, and DrainComponentQueues skips it.
void CStallDevice::SetPeerQueues(Peer peer, CAppBusQueue* toPeer, CAppBusQueue* fromPeer)
{
    m_peers[Index(peer)] = QueuePair { toPeer, fromPeer };
    if (fromPeer) {
        fromPeer->SetTakerWake(m_worker.GetWake());
    }
}

void CStallDevice::SetChannelQueues(const std::string& channel, CAppBusQueue* toComponent,
                                    CAppBusQueue* fromComponent)
{
    // A name that is not in m_channels gets no queues, yet the wake below is still set. The
    // channel therefore has to exist before this call, which puts it after Initialize.
    const auto entry = m_channels.find(channel);
    if (entry != m_channels.end()) {
        entry->second->SetQueues(toComponent, fromComponent);
    }
    if (fromComponent) {
        fromComponent->SetTakerWake(m_worker.GetWake());
    }
}

bool CStallDevice::Start()
{
    LOG_INFO(kStallDeviceCategory, "Starting Stall Device...");
    // The worker gets three things: the step to run on a wake, the socket to watch while one is
    // open, and the test for whether packets alone can bring work. A woken step passes false, so
    // the checks bound to the period are left out of it.
    m_worker.SetWakeStep([this] { Pass(false); },
                         [this](std::vector<int>& sockets) {
                             if (m_client.GetSocket() != kInvalidSocket) {
                                 sockets.push_back(m_client.GetSocket());
                             }
                         },
                         [this] { return WaitsOnlyForPackets(); });
    // The boot proposed at the start is work for the first step already.
    m_worker.GetWake()->Signal();
    // The timed step passes true, which is what lets StepRun do its memory and file checks.
    return m_worker.Start(m_periodMs, [this] { Pass(true); });
}

bool CStallDevice::Stop()
{
    LOG_INFO(kStallDeviceCategory, "Stopping Stall Device...");
    // A worker that did not stop may still be using the script batch and the waiting commands. The
    // flag tells AbandonScripts to leave them alone.
    m_leftRunning = !StopComponentWorker(m_worker, kStallDeviceCategory, "StallDevice");
    return !m_leftRunning;
}

// Belongs after Stop, because it takes apart state that the worker uses while it runs.
void CStallDevice::Cleanup()
{
    AbandonScripts();
    DeleteChannels();
}

// Sets both halves of the proposal: the request that ends the run mode and the action that the
// idle mode carries out afterwards. During a boot both stay pending until the run mode is reached.
// A later proposal replaces an earlier one, reason included, so the last one wins.
void CStallDevice::ProposeShutdown(ShutdownAction action, int32_t reason)
{
    m_shutdownReason = reason;
    SetProposals(BootShutdownProposals { true, true, action });
    // The wake makes the worker look at the proposal now instead of at its next period.
    m_worker.GetWake()->Signal();
}

// ---- Step --------------------------------------------------------------------------------------------------

void CStallDevice::Pass(bool periodic)
{
    // The mark is taken before and after the step, so a state or flag the step changed shows as a
    // difference. A wait that merely repeated itself leaves the mark equal and does not ask for
    // another step.
    const uint64_t before = ProgressMark();
    Step(periodic);
    // Work left for the next step: an answer taken after the step looked for it, a boot step with nothing to
    // wait for, a message read or queued on the store link.
    m_worker.StepAgainIf(ProgressMark() != before || m_client.HasWorkForNextTick() ||
                         (m_client.HasReceived() && m_client.IsUp()));
}

// Each condition rules out something that needs steps even without a packet. A running script, for
// instance, is polled with a non-blocking waitpid, and its end puts nothing on a queue.
bool CStallDevice::WaitsOnlyForPackets() const
{
    // Waiting for the set-up wizard, with the store link never enabled, a step only drains the queues.
    return m_mode == DeviceMode::Boot && m_bootStep == BootStep::WaitSetup && !m_setupDone &&
           m_connectionState == ConnectionState::Idle && !m_linkEnabled && m_client.IsIdle() && !m_scriptBatch &&
           m_waitingCommands.empty();
}

// Packs the modes, steps and flags into one number so that Pass can compare two moments at once.
// The fields take 2 + 4 + 2 + 3 + 3 + 3 + 4 = 21 bits and each peer two more, so ten peers make 41
// of the 64. State that should bring on another step has to be added here.
uint64_t CStallDevice::ProgressMark() const
{
    uint64_t mark = 0;
    // Shifts what is there to the left and puts the new field below it: a mark of 2 with the value
    // 5 added in 4 bits becomes 2 * 16 + 5 = 37. A value too large for its width loses its upper
    // bits, so an enum that outgrows its field needs more bits here.
    const auto add = [&mark](uint64_t value, int bits) { mark = (mark << bits) | (value & ((1u << bits) - 1)); };
    add(static_cast<uint64_t>(m_mode.load()), 2);
    add(static_cast<uint64_t>(m_bootStep), 4);
    // The nine boot steps need 4 bits; 3 bits would hold only eight.
    add(static_cast<uint64_t>(m_runState), 2);
    add(static_cast<uint64_t>(m_shutdownStep), 3);
    add(static_cast<uint64_t>(m_connectionState), 3);
    add(static_cast<uint64_t>(m_client.GetState()), 3);
    add((m_connectNow ? 1u : 0u) | (m_linkEnabled ? 2u : 0u) | (m_setupDone ? 4u : 0u) | (m_uiShutDown ? 8u : 0u), 4);
    for (int index = 0; index < kPeerCount; ++index) {
        // Booted and shut-down share two bits per peer, so an answer drained after its step had
        // looked for it changes the mark and brings the next step at once.
        add((m_booted[index] ? 1u : 0u) | (m_shutDown[index] ? 2u : 0u), 2);
    }
    return mark;
}

// The order matters: the link is read first, so that commands find the current link state, and the
// mode comes last, so that a shutdown proposed by a store command can be taken in the same step.
void CStallDevice::Step(bool periodic)
{
    // One allowance for the whole step, used up by PopDeviceMessage whether the link is logging in
    // or online.
    m_storeMessagesLeft = kMaxStoreMessagesPerStep;
    StepConnection();
    StepStallCommands();
    StepDeviceMode(periodic);
    // What the components gave the channels in this step goes to the store now, not at the next step.
    m_client.FlushToStore();
    ++m_stepCount;
}

void CStallDevice::StepConnection()
{
    // Ticked before the switch, so the state handlers see the client as it is now. Only one
    // handler runs per step; a state it moves to is handled at the next step, which Pass asks for
    // because the connection state is part of the mark.
    m_client.Tick();
    switch (m_connectionState) {
    case ConnectionState::Idle:
        ConnectionIdle();
        break;
    case ConnectionState::WaitReconnect:
        ConnectionWaitReconnect();
        break;
    case ConnectionState::Connecting:
        ConnectionConnecting();
        break;
    case ConnectionState::WaitDeviceType:
        ConnectionWaitDeviceType();
        break;
    case ConnectionState::WaitStallLogin:
        ConnectionWaitStallLogin();
        break;
    case ConnectionState::Online:
        ConnectionOnline();
        break;
    }
}

// Runs one handler per step, as the connection machine does. A mode or step change takes effect at
// the next step.
void CStallDevice::StepDeviceMode(bool periodic)
{
    switch (m_mode) {
    case DeviceMode::Idle:
        StepIdle();
        break;
    case DeviceMode::Boot:
        StepBoot();
        break;
    case DeviceMode::Run:
        StepRun(periodic);
        break;
    case DeviceMode::Shutdown:
        StepShutdown();
        break;
    }
}

// ---- IDLE --------------------------------------------------------------------------------------------------

void CStallDevice::StepIdle()
{
    BootShutdownProposals proposals;
    // A lock that could not be had counts as nothing pending, and the proposal is looked at again
    // at the next step. Only with nothing to do is an accepted PC action checked for being
    // overdue.
    if (!GetProposals(proposals) || !proposals.actionPending) {
        CloseWhenPcActionOverdue();
        return;
    }
    // A new action replaces the wait for the previous one, which would otherwise run out later and
    // propose to close the app.
    m_awaitedPcAction = nullptr;
    // Cleared before the action is carried out. CarryOutPcAction may propose something new, such
    // as a boot after a refusal, and clearing afterwards would wipe that out.
    proposals.actionPending = false;
    SetProposals(proposals);
    switch (proposals.action) {
    case ShutdownAction::Boot:
        LOG_INFO(kStallDeviceCategory, "**** Boot Started.");
        m_mode = DeviceMode::Boot;
        m_bootStep = BootStep::CheckSetup;
        break;
    case ShutdownAction::OsShutdown:
        LOG_INFO(kStallDeviceCategory, "**** Wait for OS shutdown.");
        CarryOutPcAction(proposals.action);
        break;
    case ShutdownAction::OsReboot:
        LOG_INFO(kStallDeviceCategory, "**** Wait for OS reboot.");
        CarryOutPcAction(proposals.action);
        break;
    case ShutdownAction::LogOff:
        LOG_INFO(kStallDeviceCategory, "**** Wait for user logoff.");
        CarryOutPcAction(proposals.action);
        break;
    case ShutdownAction::CloseApp:
        LOG_INFO(kStallDeviceCategory, "**** Closing app.");
        if (g_pApplication) {
            g_pApplication->SetStopEvent(1);
        }
        break;
    }
}

// ---- BOOT --------------------------------------------------------------------------------------------------

void CStallDevice::StepBoot()
{
    // Reporting boots first, then the core, the red button service, the other two services and
    // last the module manager. Each stage gets its "/boot" only when the stage before it has
    // answered or its wait has run out.
    switch (m_bootStep) {
    case BootStep::CheckSetup:
        BootCheckSetup();
        break;
    case BootStep::WaitSetup:
        BootWaitSetup();
        break;
    case BootStep::Orientation:
        BootOrientation();
        break;
    case BootStep::Network:
        BootNetwork();
        break;
    case BootStep::WaitReporting:
        BootWaitReporting();
        break;
    case BootStep::WaitCore:
        BootWaitCore();
        break;
    case BootStep::WaitRedButton:
        BootWaitRedButton();
        break;
    case BootStep::WaitServices:
        BootWaitServices();
        break;
    case BootStep::WaitApp:
        BootWaitApp();
        break;
    }
}

// Entered at the start of a boot and again after the set-up wizard, so set-up data that is still
// incomplete leads straight back to the wizard.
void CStallDevice::BootCheckSetup()
{
    if (!IsSetUp()) {
        LOG_INFO(kStallDeviceCategory, "**** Boot: Stall setup.");
        SendStartupMessage("Entering stall setup");
        SendToPeer(Peer::AdminModule, MakePacket("POST", "/startup/cfg/request"));
        m_bootStep = BootStep::WaitSetup;
        return;
    }
    // From here on the values read from the configuration are handed to the log manager, the
    // timers and the client. Reading them alone changes only the members.
    m_selfHealTimer.SetTimeout(m_selfHealTimeoutSeconds);
    if (g_pLogManager) {
        g_pLogManager->SetGlobalLevel(m_logLevel);
        g_pLogManager->SetDailyFiles(m_logDays);
    }
    ConfigureTimeServer();
    m_reconnectTimer.SetTimeout(m_reconnectTimeoutSeconds);
    m_timeResyncTimer.SetTimeout(m_timeResyncTimeoutSeconds);
    m_fileCheckTimer.SetTimeout(m_fileCheckPollSeconds);
    m_fileCheckTimer.Restart();
    m_reconnectTimer.Start();
    m_handshakeTimer.SetTimeout(DesignWaitSeconds(DesignWait::StoreHandshake));
    m_handshakeTimer.Start();
    // The client has to know its server before the first connect. On the first boot the link is
    // still disabled here, and RunEntering enables it once the boot is over.
    m_client.SetServer(m_storeAddress, m_storePort);
    LOG_INFO(kStallDeviceCategory, "**** Boot: Orientation settings.");
    SendStartupMessage("Configuring Orientation settings");
    m_bootStep = BootStep::Orientation;
}

void CStallDevice::BootWaitSetup()
{
    if (!m_setupDone) {
        // Draining is what brings the wizard's "/stall/setup/done" to OnSetupDone. The flag is
        // then seen at the next step.
        DrainComponentQueues();
        return;
    }
    // Left set, the flag would be read again by StepRun as a set-up completed while running, and
    // the app would close right after its boot.
    m_setupDone = false;
    // The set-up is loaded again before the two reads, which take their values from the shared
    // configuration. CheckSetup then judges the new values.
    LoadSetupConfig();
    ReadSetupConfig();
    ReadDeviceConfig();
    LOG_INFO(kStallDeviceCategory, "**** Boot: Stall setup done.");
    SendStartupMessage("Stall setup done");
    m_bootStep = BootStep::CheckSetup;
}

void CStallDevice::BootOrientation()
{
    SendOrientation();
    LOG_INFO(kStallDeviceCategory, "**** Boot: Network settings.");
    SendStartupMessage("Configuring Network settings");
    m_bootStep = BootStep::Network;
}

void CStallDevice::BootNetwork()
{
    CheckNetworkSettings();
    ConfigureTimeServer();
    LOG_INFO(kStallDeviceCategory, "**** Boot: ReportManager.");
    // The report manager boots alone and first, so that the running and configuration reports of
    // the next step find it up.
    SendControl(Peer::ReportManager, "/boot");
    m_bootStep = BootStep::WaitReporting;
}

void CStallDevice::BootWaitReporting()
{
    if (!AllAnswered(m_booted, { Peer::ReportManager }, "Booting Reporting...", true)) {
        return;
    }
    // Flags are cleared once used. A refused PC action boots the stall again without going through
    // ResetState, and that boot has to wait for fresh answers.
    ClearFlags(m_booted, { Peer::ReportManager });
    ReportStallRunning(kStallSoftwareVersion, ReadImageVersion(m_rootFolder));
    ReportCurrentConfig(ReadConfigFiles());
    LOG_INFO(kStallDeviceCategory, "**** Boot: Core.");
    SendStartupMessage("Reporting is booted");
    for (Peer peer : { Peer::MarketingManager, Peer::SoftwareManager, Peer::FileTransferManager, Peer::SupportCore }) {
        SendControl(peer, "/boot");
    }
    m_bootStep = BootStep::WaitCore;
}

void CStallDevice::BootWaitCore()
{
    const std::initializer_list<Peer> core { Peer::MarketingManager, Peer::SoftwareManager,
                                             Peer::FileTransferManager, Peer::SupportCore };
    // The text is built from the flags as they stood before this step's drain, so an answer
    // arriving now drops out of the list one step later.
    if (!AllAnswered(m_booted, core, MissingNames("Booting Core... ", kCoreNames, m_booted), true)) {
        return;
    }
    ClearFlags(m_booted, core);
    LOG_INFO(kStallDeviceCategory, "**** Boot: Services.");
    SendStartupMessage("Core is booted");
    SendControl(Peer::RedButtonService, "/boot");
    m_bootStep = BootStep::WaitRedButton;
}

void CStallDevice::BootWaitRedButton()
{
    // Waits for the red button service alone, yet the text names all three services, since the
    // other two have not been asked to boot.
    if (!AllAnswered(m_booted, { Peer::RedButtonService }, MissingNames("Booting Services... ", kServiceNames, m_booted),
                     true)) {
        return;
    }
    // The red-button flag stays set until the other two services have answered too.
    SendControl(Peer::PaymentService, "/boot");
    SendControl(Peer::CarDetectionService, "/boot");
    m_bootStep = BootStep::WaitServices;
}

void CStallDevice::BootWaitServices()
{
    if (!AllAnswered(m_booted, { Peer::PaymentService, Peer::CarDetectionService },
                     MissingNames("Booting Services... ", kServiceNames, m_booted), true)) {
        return;
    }
    // Clears the red button flag as well, which was kept so that the progress text of this step
    // would no longer name that service.
    ClearFlags(m_booted, { Peer::PaymentService, Peer::CarDetectionService, Peer::RedButtonService });
    LOG_INFO(kStallDeviceCategory, "**** Boot: App.");
    SendStartupMessage("Services are booted");
    SendControl(Peer::ModuleManager, "/boot");
    m_bootStep = BootStep::WaitApp;
}

// Last stage of the boot. The retail screens are activated only after the module manager has
// answered or its wait has run out; the store link is enabled one step later, in RunEntering.
void CStallDevice::BootWaitApp()
{
    if (!AllAnswered(m_booted, { Peer::ModuleManager }, "Booting App...", true)) {
        return;
    }
    ClearFlags(m_booted, { Peer::ModuleManager });
    LOG_INFO(kStallDeviceCategory, "**** Boot complete.");
    SendStartupMessage("App is booted");
    SendToModuleManager("/activate/retail");
    m_mode = DeviceMode::Run;
    m_runState = RunState::Entering;
}

// ---- RUN ---------------------------------------------------------------------------------------------------

void CStallDevice::StepRun(bool periodic)
{
    // Steps also come from wakes, in any number, so the checks meant for the period are kept to
    // the timed steps.
    if (periodic) {
        CheckLowMemory();
        FileCheckTick();
    }
    if (m_setupDone) {
        // The set-up was completed again from the admin mode: the program restarts with it.
        m_setupDone = false;
        // Proposed before the switch, so RunLocal or RunOnline takes the request within this same
        // step.
        ProposeShutdown(ShutdownAction::CloseApp, 2);
    }
    switch (m_runState) {
    case RunState::Entering:
        RunEntering();
        break;
    case RunState::Local:
        RunLocal();
        break;
    case RunState::Online:
        RunOnline();
        break;
    }
}

// Passes through once per boot. Enabling the link also asks for a connect at once, so the first
// try does not wait for the reconnect timer.
void CStallDevice::RunEntering()
{
    EnableConnection();
    LOG_INFO(kStallDeviceCategory, "**** Run: Local.");
    m_runState = RunState::Local;
}

// A shutdown request is looked at first and ends the step's work here. When the link has come
// online, the step only announces it; packets still in the queues are drained by RunOnline from
// the next step on.
void CStallDevice::RunLocal()
{
    if (TakeShutdownRequest()) {
        return;
    }
    if (IsOnline()) {
        LOG_INFO(kStallDeviceCategory, "**** Run: Online.");
        BroadcastLinkState("/stall/online");
        if (m_timeResyncEnabled) {
            StartTimeResync();
        }
        m_runState = RunState::Online;
        return;
    }
    DrainComponentQueues();
    PumpChannels();
}

// Follows the same order as RunLocal. On a lost link the components, the channels and the time
// resync are all told before the state changes, so none of them goes on as if online.
void CStallDevice::RunOnline()
{
    if (TakeShutdownRequest()) {
        return;
    }
    if (IsOffline()) {
        LOG_INFO(kStallDeviceCategory, "**** Run: Local.");
        BroadcastLinkState("/stall/local");
        TellChannelsLinkLost();
        StopTimeResyncWatch();
        m_runState = RunState::Local;
        return;
    }
    DrainComponentQueues();
    PumpChannels();
    TimeResyncTick();
}

// Takes only the request half and leaves the action pending. StepIdle finds that action when the
// shutdown sequence is over, which is how one proposal first shuts the components down and then
// restarts the PC or closes the app.
bool CStallDevice::TakeShutdownRequest()
{
    BootShutdownProposals proposals;
    if (!GetProposals(proposals) || !proposals.shutdownRequested) {
        return false;
    }
    proposals.shutdownRequested = false;
    SetProposals(proposals);
    LOG_INFO(kStallDeviceCategory, "**** Shutdown started.");
    m_mode = DeviceMode::Shutdown;
    m_shutdownStep = ShutdownStep::Start;
    return true;
}

// ---- SHUTDOWN ----------------------------------------------------------------------------------------------

void CStallDevice::StepShutdown()
{
    // Runs the stages in the reverse of the boot order: screens, module manager, services, core
    // and last the report manager, which is still up for the final report.
    switch (m_shutdownStep) {
    case ShutdownStep::Start:
        ShutdownStart();
        break;
    case ShutdownStep::WaitUI:
        ShutdownWaitUI();
        break;
    case ShutdownStep::WaitApp:
        ShutdownWaitApp();
        break;
    case ShutdownStep::WaitServices:
        ShutdownWaitServices();
        break;
    case ShutdownStep::WaitCore:
        ShutdownWaitCore();
        break;
    case ShutdownStep::WaitReporting:
        ShutdownWaitReporting();
        break;
    }
}

void CStallDevice::ShutdownStart()
{
    LOG_INFO(kStallDeviceCategory, "**** Shutdown: UI.");
    SendToModuleManager("/activate/admin");
    SendToPeer(Peer::AdminModule, MakePacket("POST", "/shutdown/ui"));
    // RunOnline no longer runs in this mode, so the "/stall/local" message it would send is sent
    // here. DisableConnection only lowers flags; ConnectionOnline does the disconnecting at the
    // next step.
    if (IsOnline()) {
        DisableConnection();
        BroadcastLinkState("/stall/local");
    }
    m_shutdownStep = ShutdownStep::WaitUI;
}

void CStallDevice::ShutdownWaitUI()
{
    // The admin module's answer is kept in m_uiShutDown and not in m_shutDown. It is put into a
    // set of flags of its own so that MayGoOn can bound this wait like the others.
    PeerFlags ui {};
    ui[Index(Peer::AdminModule)] = m_uiShutDown;
    if (!MayGoOn(ui, { Peer::AdminModule }, false)) {
        DrainComponentQueues();
        SendShutdownMessage("Shutting Down UI...");
        return;
    }
    m_uiShutDown = false;
    LOG_INFO(kStallDeviceCategory, "**** Shutdown: App.");
    SendShutdownMessage("UI Shut Down.");
    SendControl(Peer::ModuleManager, "/shutdown");
    m_shutdownStep = ShutdownStep::WaitApp;
}

// The module manager goes down alone, before the services are told to stop.
void CStallDevice::ShutdownWaitApp()
{
    if (!AllAnswered(m_shutDown, { Peer::ModuleManager }, "Shutting Down App...", false)) {
        return;
    }
    ClearFlags(m_shutDown, { Peer::ModuleManager });
    LOG_INFO(kStallDeviceCategory, "**** Shutdown: Services.");
    SendShutdownMessage("App Shut Down.");
    for (Peer peer : { Peer::PaymentService, Peer::CarDetectionService, Peer::RedButtonService }) {
        SendControl(peer, "/shutdown");
    }
    m_shutdownStep = ShutdownStep::WaitServices;
}

// The three services are told together here, whereas at boot the red button service goes ahead of
// the other two.
void CStallDevice::ShutdownWaitServices()
{
    const std::initializer_list<Peer> services { Peer::PaymentService, Peer::CarDetectionService,
                                                 Peer::RedButtonService };
    if (!AllAnswered(m_shutDown, services, MissingNames("Shutting Down Services... ", kServiceNames, m_shutDown),
                     false)) {
        return;
    }
    ClearFlags(m_shutDown, services);
    LOG_INFO(kStallDeviceCategory, "**** Shutdown: Core.");
    SendShutdownMessage("Services Shut Down.");
    for (Peer peer : { Peer::MarketingManager, Peer::SoftwareManager, Peer::FileTransferManager, Peer::SupportCore }) {
        SendControl(peer, "/shutdown");
    }
    m_shutdownStep = ShutdownStep::WaitCore;
}

void CStallDevice::ShutdownWaitCore()
{
    const std::initializer_list<Peer> core { Peer::MarketingManager, Peer::SoftwareManager,
                                             Peer::FileTransferManager, Peer::SupportCore };
    if (!AllAnswered(m_shutDown, core, MissingNames("Shutting Down Core... ", kCoreNames, m_shutDown), false)) {
        return;
    }
    ClearFlags(m_shutDown, core);
    LOG_INFO(kStallDeviceCategory, "**** Shutdown: ReportManager.");
    SendShutdownMessage("Core Shut Down.");
    // Sent ahead of the report manager's own "/shutdown", while it can still take the report. The
    // reason is that of the latest proposal.
    ReportStallShutdown(m_shutdownReason);
    SendControl(Peer::ReportManager, "/shutdown");
    m_shutdownStep = ShutdownStep::WaitReporting;
}

// Once this wait ends no component is left running, so the pending action no longer cuts off
// anyone's shutdown.
void CStallDevice::ShutdownWaitReporting()
{
    if (!AllAnswered(m_shutDown, { Peer::ReportManager }, "Shutting Down Reporting... ", false)) {
        return;
    }
    ClearFlags(m_shutDown, { Peer::ReportManager });
    LOG_INFO(kStallDeviceCategory, "**** Shutdown complete.");
    SendShutdownMessage("Shutdown Complete");
    // The proposed action runs at the next step: its proposal is still pending.
    m_mode = DeviceMode::Idle;
}

// ---- Answers and progress ----------------------------------------------------------------------------------

bool CStallDevice::AllAnswered(const PeerFlags& flags, std::initializer_list<Peer> peers, const std::string& progress,
                               bool booting)
{
    // True can also mean that the wait ran out, 300 seconds at boot and 120 at shutdown, so
    // callers must not take it as proof that every peer answered. The flags are checked before the
    // drain: an answer drained below counts at the next step.
    if (MayGoOn(flags, peers, booting)) {
        return true;
    }
    DrainComponentQueues();
    if (booting) {
        SendStartupMessage(progress);
    } else {
        SendShutdownMessage(progress);
    }
    return false;
}

// Callers clear the peers they have just waited for, including one that never answered and was
// passed over.
void CStallDevice::ClearFlags(PeerFlags& flags, std::initializer_list<Peer> peers)
{
    for (Peer peer : peers) {
        flags[Index(peer)] = false;
    }
}

// ---- Component packets -------------------------------------------------------------------------------------

void CStallDevice::DrainComponentQueues()
{
    // Empties one peer's queue before going on to the next, so packets of one peer keep their
    // order while those of different peers may not. The waiting steps depend on this call, because
    // the answers they look for become flags only here.
    for (int index = 0; index < kPeerCount; ++index) {
        CAppBusQueue* in = m_peers[index].in;
        if (!in) {
            continue;
        }
        // Pop hands over ownership, and an empty queue ends the loop with a null packet.
        while (std::unique_ptr<CAppBusPacket> packet = in->Pop()) {
            DispatchComponentPacket(static_cast<Peer>(index), std::move(packet));
        }
    }
}

void CStallDevice::DispatchComponentPacket(Peer source, std::unique_ptr<CAppBusPacket> packet)
{
    struct Route {
        // A set of Bit values, so one row can serve several senders. The reload row joins software
        // and support: indexes 3 and 6 give 8 + 64 = 72.
        uint32_t sources;
        const char* verb;
        const char* resource;
        PacketHandler handler;
    };
    // The first row that matches the source, verb and resource wins; a packet no row takes is deleted.
    constexpr uint32_t kAdmin = Bit(Peer::AdminModule);
    constexpr uint32_t kSoftware = Bit(Peer::SoftwareManager);
    // The same verb and resource can mean opposite directions, which is why the source is part of
    // the match. "GET /package" from the software or marketing manager goes on to file transfer;
    // the same pair from file transfer is brought back to the requester.
    static const Route kRoutes[] = {
        { kEveryPeer & ~kAdmin, "POST", "/boot", &CStallDevice::OnBootAnswer },
        { kEveryPeer & ~kAdmin, "POST", "/shutdown", &CStallDevice::OnShutdownAnswer },
        { kAdmin, "POST", "/stall/application/shutdown", &CStallDevice::OnAdminCloseApp },
        { kAdmin, "POST", "/stall/os/reboot/soft", &CStallDevice::OnAdminOsRebootSoft },
        { kAdmin, "POST", "/stall/os/reboot/hard", &CStallDevice::OnRebootNow },
        { kAdmin, "POST", "/stall/os/shutdown/soft", &CStallDevice::OnAdminOsShutdownSoft },
        { kAdmin, "POST", "/stall/os/shutdown/hard", &CStallDevice::OnShutdownNow },
        { kAdmin, "POST", "/stall/logoff", &CStallDevice::OnAdminLogOff },
        { kAdmin, "POST", "/stall/setup/done", &CStallDevice::OnSetupDone },
        { kAdmin, "POST", "/shutdown/ui", &CStallDevice::OnUIShutDown },
        { kSoftware, "POST", "/stall/application/shutdown", &CStallDevice::OnSoftwareCloseApp },
        { kSoftware, "POST", "/stall/os/reboot/soft", &CStallDevice::OnSoftwareOsReboot },
        { kSoftware, "POST", "/stall/os/reboot/hard", &CStallDevice::OnRebootNow },
        { kSoftware, "POST", "/stall/os/shutdown/soft", &CStallDevice::OnSoftwareOsShutdown },
        { kSoftware, "POST", "/stall/os/shutdown/hard", &CStallDevice::OnShutdownNow },
        { kSoftware, "GET", "/package", &CStallDevice::ForwardToFileTransfer },
        { kSoftware, "GET", "/pending/package", &CStallDevice::ForwardToFileTransfer },
        { kSoftware | Bit(Peer::SupportCore), "POST", "/reload/config", &CStallDevice::OnReloadConfig },
        { Bit(Peer::MarketingManager), "GET", "/package", &CStallDevice::ForwardToFileTransfer },
        { Bit(Peer::MarketingManager), "CANCEL", "/package", &CStallDevice::ForwardToFileTransfer },
        { Bit(Peer::FileTransferManager), "GET", "/package", &CStallDevice::ForwardPackageToRequester },
        { Bit(Peer::FileTransferManager), "GET", "/pending/package", &CStallDevice::ForwardPendingPackage },
    };
    for (const Route& route : kRoutes) {
        if ((route.sources & Bit(source)) && packet->Matches(route.verb, route.resource)) {
            (this->*route.handler)(source, std::move(packet));
            return;
        }
    }
}

// Only the flag is set here; the boot step that waits for this peer reads it at its next check and
// clears it.
void CStallDevice::OnBootAnswer(Peer source, std::unique_ptr<CAppBusPacket>)
{
    LOG_TRACE(kStallDeviceCategory, "%s", kAnswerTexts[Index(source)].booted);
    m_booted[Index(source)] = true;
}

void CStallDevice::OnShutdownAnswer(Peer source, std::unique_ptr<CAppBusPacket>)
{
    LOG_TRACE(kStallDeviceCategory, "%s", kAnswerTexts[Index(source)].shutDown);
    m_shutDown[Index(source)] = true;
}

// Takes the orderly way: the components shut down first, and the app closes from the idle mode.
void CStallDevice::OnAdminCloseApp(Peer, std::unique_ptr<CAppBusPacket>)
{
    LOG_INFO(kStallDeviceCategory, "Shutting down application in response to AdminModule request");
    ProposeShutdown(ShutdownAction::CloseApp, 2);
}

void CStallDevice::OnAdminOsRebootSoft(Peer, std::unique_ptr<CAppBusPacket>)
{
    ProposeShutdown(ShutdownAction::OsReboot, 3);
}

void CStallDevice::OnAdminOsShutdownSoft(Peer, std::unique_ptr<CAppBusPacket>)
{
    ProposeShutdown(ShutdownAction::OsShutdown, 4);
}

void CStallDevice::OnAdminLogOff(Peer, std::unique_ptr<CAppBusPacket>)
{
    ProposeShutdown(ShutdownAction::LogOff, 23);
}

// Goes straight to the system call, with no proposal and no shutdown of the components. The soft
// variants are the ones that pass through ProposeShutdown.
void CStallDevice::OnRebootNow(Peer, std::unique_ptr<CAppBusPacket>)
{
    RebootNow();
}

void CStallDevice::OnShutdownNow(Peer, std::unique_ptr<CAppBusPacket>)
{
    ShutdownNow();
}

// What follows depends on the mode: BootWaitSetup reads the set-up again and goes on booting,
// while StepRun proposes to close the app.
void CStallDevice::OnSetupDone(Peer, std::unique_ptr<CAppBusPacket>)
{
    m_setupDone = true;
}

// Read and cleared by ShutdownWaitUI. It is separate from m_shutDown because the admin module's
// answer has its own resource, "/shutdown/ui".
void CStallDevice::OnUIShutDown(Peer, std::unique_ptr<CAppBusPacket>)
{
    LOG_TRACE(kStallDeviceCategory, "UI is shutdown");
    m_uiShutDown = true;
}

void CStallDevice::OnSoftwareCloseApp(Peer, std::unique_ptr<CAppBusPacket> packet)
{
    // The three numbers are the reasons for an install, an upgrade and anything else, in that
    // order. A packet whose text is "Upgrade" therefore closes the app with reason 8.
    ProposeSoftwareShutdown(*packet, ShutdownAction::CloseApp, 5, 8, 15);
}

void CStallDevice::OnSoftwareOsReboot(Peer, std::unique_ptr<CAppBusPacket> packet)
{
    ProposeSoftwareShutdown(*packet, ShutdownAction::OsReboot, 6, 9, 16);
}

void CStallDevice::OnSoftwareOsShutdown(Peer, std::unique_ptr<CAppBusPacket> packet)
{
    ProposeSoftwareShutdown(*packet, ShutdownAction::OsShutdown, 7, 10, 17);
}

// The packet's first payload picks only the reason. A type that is neither "Install" nor "Upgrade"
// is logged, and the shutdown goes ahead with the third reason.
void CStallDevice::ProposeSoftwareShutdown(const CAppBusPacket& packet, ShutdownAction action, int32_t installReason,
                                           int32_t upgradeReason, int32_t otherReason)
{
    LOG_INFO(kStallDeviceCategory, "Shutting down application in response to SoftwareCore request");
    const std::string type = PayloadText(packet, CAppBusPacket::PayloadIndex::First);
    int32_t reason = otherReason;
    if (type == "Install") {
        reason = installReason;
    } else if (type == "Upgrade") {
        reason = upgradeReason;
    } else {
        LOG_ERROR(kStallDeviceCategory, "Incorrect shutdown type (%s) sent to stall device",
                  EscapeForLog(type).c_str());
    }
    ProposeShutdown(action, reason);
}

void CStallDevice::OnReloadConfig(Peer, std::unique_ptr<CAppBusPacket>)
{
    ReloadConfig();
}

// Hands the packet on as it came. Ownership moves to the file transfer queue, so nothing here may
// use the packet afterwards.
void CStallDevice::ForwardToFileTransfer(Peer, std::unique_ptr<CAppBusPacket> packet)
{
    SendToPeer(Peer::FileTransferManager, std::move(packet));
}

void CStallDevice::ForwardPackageToRequester(Peer, std::unique_ptr<CAppBusPacket> packet)
{
    const auto* package = packet->GetPayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First);
    // Copied into a string of its own because the package belongs to the packet that is moved away
    // below. Without a package the name is empty, neither branch matches, and the packet is
    // deleted on return.
    const std::string requester = package ? package->GetPkgRequestSource() : std::string();
    if (requester == "marketing") {
        SendToPeer(Peer::MarketingManager, std::move(packet));
    } else if (requester == "software") {
        SendToPeer(Peer::SoftwareManager, std::move(packet));
    }
}

// Only packets addressed to "software" go on; others are deleted when this handler returns.
void CStallDevice::ForwardPendingPackage(Peer, std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->IsDestination("software")) {
        SendToPeer(Peer::SoftwareManager, std::move(packet));
    }
}

// ---- Configuration -----------------------------------------------------------------------------------------

void CStallDevice::ReadSetupConfig()
{
    // Without a configuration the members keep the values they have. Initialize and the end of the
    // set-up wizard call this; ReloadConfig does not, so the store address and the stall number
    // stay as they are across a reload.
    if (!g_pConfiguration) {
        return;
    }
    const CConfiguration& config = *g_pConfiguration;
    m_rootFolder = config.GetString("App", "RootFolder");
    m_stallNumber = config.GetInt("Setup", "StallNumber");
    m_stallOrientation = config.GetInt("App", "StallOrientation");
    m_storeNumber = config.GetInt("Setup", "StoreNumber");
    m_storeAddress = config.GetString("Setup", "StoreIP");
    m_storePort = config.GetInt("Setup", "StorePort");
    m_networkType = config.GetString("Setup", "NetworkType");
    m_dnsServers = config.GetString("App", "DnsServers");
}

// Copies values only. The timers and the log manager get them through BootCheckSetup or
// ApplyDynamicConfig, so one of the two has to follow for a change to take effect there.
void CStallDevice::ReadDeviceConfig()
{
    if (!g_pConfiguration) {
        return;
    }
    const CConfiguration& config = *g_pConfiguration;
    m_reconnectTimeoutSeconds = GetIntInRange(config, "App", "StallReconnectTimeoutSeconds");
    m_scriptTimeoutSeconds = GetIntInRange(config, "App", "StoreScriptTimeoutSeconds");
    m_timeResyncEnabled = config.GetBool("App", "EnableWindowsTimeResync");
    m_timeResyncTimeoutSeconds = GetIntInRange(config, "App", "WindowsTimeResyncTimerSeconds");
    m_stallType = config.GetString("App", "StallType");
    m_logLevel = config.GetInt("App", "GlobalLogLevel");
    m_logDays = config.GetInt("App", "NumDaysLogsToKeep");
    m_mayChangeComputerSettings = config.GetBool("App", "AbleToChangeComputerSettings");
    m_selfHealTimeoutSeconds = config.GetInt("App", "SelfHealWaitTimeoutSeconds");
    m_lowMemoryThresholdBytes = config.GetInt("App", "LowMemoryThresholdBytes");
    m_fileCheckPollSeconds = config.GetInt("FileCheck", "PollTimeSeconds");
    m_fileCheckThresholdSeconds = config.GetInt("FileCheck", "ThresholdTimeSeconds");
    m_networkRestartTries = config.GetInt("App", "NetworkSettingsRestartTries");
}

// Puts all four state machines of the device mode back to their first state and leaves a single
// pending action, the boot. No shutdown is requested with it, since nothing is running yet.
void CStallDevice::ResetState()
{
    m_mode = DeviceMode::Idle;
    m_bootStep = BootStep::CheckSetup;
    m_runState = RunState::Entering;
    m_shutdownStep = ShutdownStep::Start;
    // The first IDLE step starts the boot.
    SetProposals(BootShutdownProposals { false, true, ShutdownAction::Boot });
    m_setupDone = false;
    // SendProgressText skips a text equal to the last one, so without this the first text of a new
    // start could be swallowed.
    m_lastStartupMessage.clear();
    m_lastShutdownMessage.clear();
    m_booted.fill(false);
    m_shutDown.fill(false);
    m_uiShutDown = false;
    m_timeResyncState = 0;
    m_resyncProcess.reset();
    m_lowMemory = false;
    m_fileCheckRunning = false;
    m_fileCheck->state = 0;
}

// A negative stall number or port counts as not set, while 0 is accepted. Stall 0 with a store
// address and port 0 is set up; the same without an address sends the boot to the wizard.
bool CStallDevice::IsSetUp() const
{
    return m_stallNumber >= 0 && !m_storeAddress.empty() && m_storePort >= 0;
}

// The order is load, read into the members, apply, tell the components, report. The components are
// told only after the shared configuration has been loaded again, so they do not read old values.
void CStallDevice::ReloadConfig()
{
    LOG_INFO(kStallDeviceCategory, "Reloading config values");
    LoadAppConfig();
    LoadPaymentConfig();
    LoadTuningConfig();
    LoadFeaturesConfig();
    LoadSetupConfig();
    ReadDeviceConfig();
    ApplyDynamicConfig();
    for (Peer peer : kReloadReceivers) {
        SendControl(peer, "/reload/config");
    }
    ReportCurrentConfig(ReadConfigFiles());
}

// The counterpart for a running stall of the settings BootCheckSetup makes at boot. Only the file
// check timer is restarted; the other three are given their new timeout and nothing more.
void CStallDevice::ApplyDynamicConfig()
{
    LOG_INFO(kStallDeviceCategory, "Applying dynamic configuration values");
    if (g_pLogManager) {
        g_pLogManager->SetGlobalLevel(m_logLevel);
        g_pLogManager->SetDailyFiles(m_logDays);
    }
    ConfigureTimeServer();
    m_reconnectTimer.SetTimeout(m_reconnectTimeoutSeconds);
    m_selfHealTimer.SetTimeout(m_selfHealTimeoutSeconds);
    m_timeResyncTimer.SetTimeout(m_timeResyncTimeoutSeconds);
    m_fileCheckTimer.SetTimeout(m_fileCheckPollSeconds);
    m_fileCheckTimer.Restart();
}

// ---- Proposals ---------------------------------------------------------------------------------------------

bool CStallDevice::GetProposals(BootShutdownProposals& proposals)
{
    // On failure the caller's copy is left untouched, and StepIdle and TakeShutdownRequest treat
    // that as no proposal. On success the caller works on a copy, so a change counts only after
    // SetProposals.
    if (!m_proposalsMutex.TryLock(kProposalsLockMs)) {
        LOG_ERROR(kStallDeviceCategory, "Failed to lock mutex in SetBootShutdownProposals");
        return false;
    }
    proposals = m_proposals;
    m_proposalsMutex.Unlock();
    return true;
}

bool CStallDevice::SetProposals(const BootShutdownProposals& proposals)
{
    if (!m_proposalsMutex.TryLock(kProposalsLockMs)) {
        LOG_ERROR(kStallDeviceCategory, "Failed to lock mutex in SetBootShutdownProposals");
        return false;
    }
    m_proposals = proposals;
    m_proposalsMutex.Unlock();
    return true;
}

// ---- Store link --------------------------------------------------------------------------------------------

void CStallDevice::EnableConnection()
{
    // m_linkEnabled permits the link, while m_connectNow asks for a try without waiting for the
    // reconnect timer. The connection machine acts on both at its next tick.
    m_connectNow = true;
    m_linkEnabled = true;
}

// Only lowers the flags. Each connection state checks m_linkEnabled first and does its own closing
// and reporting on the way back to Idle.
void CStallDevice::DisableConnection()
{
    m_connectNow = false;
    m_linkEnabled = false;
}

// Connecting and the two login states do not count as offline. RunOnline still cannot miss a loss:
// from Online the link goes to Idle or WaitReconnect, and the mode is stepped right after the
// connection, before the link can move on.
bool CStallDevice::IsOffline() const
{
    return m_connectionState == ConnectionState::Idle || m_connectionState == ConnectionState::WaitReconnect;
}

void CStallDevice::ConnectionIdle()
{
    if (!m_linkEnabled) {
        return;
    }
    LOG_INFO(kStallDeviceCategory, "Conn: Now trying to connect.");
    // The self-heal time runs from the moment the link is wanted, not from the program start, so a
    // stall waiting in set-up is not rebooted for lack of a login.
    m_selfHealTimer.Restart();
    m_connectionState = ConnectionState::WaitReconnect;
}

// An expired reconnect timer does not connect by itself; it raises m_connectNow, and the next step
// makes the try. The self-heal wait is looked at only when no try is due.
void CStallDevice::ConnectionWaitReconnect()
{
    if (!m_linkEnabled) {
        LOG_INFO(kStallDeviceCategory, "Conn: No longer trying to connect.");
        m_connectionState = ConnectionState::Idle;
    } else if (m_connectNow) {
        // Cleared with the try it asked for, so that a failed connect waits for the reconnect
        // timer instead of trying again at once.
        m_connectNow = false;
        LOG_DEBUG(kStallDeviceCategory, "Conn: Connecting (%s:%d).", m_storeAddress.c_str(), m_storePort);
        m_client.Connect();
        m_connectionState = ConnectionState::Connecting;
    } else if (m_reconnectTimer.IsExpired()) {
        m_connectNow = true;
        m_reconnectTimer.Restart();
    } else if (m_selfHealTimer.IsExpired()) {
        // No login for that long: a restart of the PC may mend what keeps the stall from the store.
        ProposeShutdown(ShutdownAction::OsReboot, kSelfHealReason);
        // Restarted so that the reboot is proposed once per timeout and not at every step until
        // the shutdown begins.
        m_selfHealTimer.Restart();
    }
}

// Waits for the client to settle: up starts the login, idle means that the try failed. In any
// other client state nothing happens and the next step looks again.
void CStallDevice::ConnectionConnecting()
{
    if (!m_linkEnabled) {
        StopTryingToConnect();
    } else if (m_client.IsUp()) {
        SendDeviceType();
        m_handshakeTimer.Restart();
        LOG_DEBUG(kStallDeviceCategory, "Conn: Establish stall type.");
        m_connectionState = ConnectionState::WaitDeviceType;
    } else if (m_client.IsIdle()) {
        LOG_INFO(kStallDeviceCategory, "Conn: Connection lost.");
        // Gives a full reconnect wait after the failure, whatever the timer had already run.
        m_reconnectTimer.Restart();
        m_connectionState = ConnectionState::WaitReconnect;
    }
}

void CStallDevice::ConnectionWaitDeviceType()
{
    if (!LoginAnswerArrived("devicetype", "Conn: Waiting for devicetype RESP timed out. Disconnecting.", 4)) {
        return;
    }
    LOG_DEBUG(kStallDeviceCategory, "Conn: Stall type established.");
    LOG_DEBUG(kStallDeviceCategory, "Conn: Establish login with QRN.");
    SendStallLogin();
    // The second half of the login gets a whole handshake timeout of its own, not what the first
    // half left over.
    m_handshakeTimer.Restart();
    m_connectionState = ConnectionState::WaitStallLogin;
}

void CStallDevice::ConnectionWaitStallLogin()
{
    if (!LoginAnswerArrived("stalllogin", "Conn: Handshake timeout while establishing stall login", 5)) {
        return;
    }
    LOG_INFO(kStallDeviceCategory, "Conn: Stall login established.");
    // The login is what the self-heal waited for. ConnectionOnline starts the timer again when the
    // link is lost.
    m_selfHealTimer.Stop();
    m_connectionState = ConnectionState::Online;
}

// Shared by both login states. True means the awaited answer is here and the caller moves on.
// False means either that the wait goes on or that the state has already been changed here, so the
// caller must return without setting one.
bool CStallDevice::LoginAnswerArrived(const char* answer, const char* timeoutText, int timeoutReason)
{
    if (!m_linkEnabled) {
        StopTryingToConnect();
        return false;
    }
    if (!m_client.IsUp()) {
        LoginConnectionLost();
        return false;
    }
    std::unique_ptr<CVOLM4_DeviceCommand> message = PopDeviceMessage();
    if (!message) {
        // The timeout is looked at only when no message could be read, so an answer that is
        // already waiting is accepted even if the timer has just run out.
        if (m_handshakeTimer.IsExpired()) {
            ReportStallDisconnectReason(timeoutReason);
            LOG_WARNING(kStallDeviceCategory, "%s", timeoutText);
            DisconnectClient();
            m_connectionState = ConnectionState::WaitReconnect;
        }
        return false;
    }
    // Any other message is used up and the wait continues with the handshake timer still running,
    // so stray messages cannot prolong the login.
    if (!IsDeviceAnswer(*message, answer)) {
        LOG_WARNING(kStallDeviceCategory, "Conn: Unexpected device packet (%s %s). Still waiting for %s.",
                    EscapeForLog(message->GetType()).c_str(), EscapeForLog(message->GetFor()).c_str(), answer);
        return false;
    }
    return true;
}

// Tells a wanted end from a lost link. Switching the link off reports code 0 and goes to Idle; a
// loss reports the client's own code and goes to WaitReconnect for another try.
void CStallDevice::ConnectionOnline()
{
    if (!m_linkEnabled) {
        LOG_INFO(kStallDeviceCategory, "Conn: No longer trying to connect.");
        DisconnectClient();
        ReportStallDisconnected(0);
        m_connectionState = ConnectionState::Idle;
        return;
    }
    if (m_client.IsUp()) {
        HandleDeviceMessages();
        return;
    }
    LOG_INFO(kStallDeviceCategory, "Conn: Connection lost.");
    int32_t code = 0;
    std::map<int32_t, int32_t> counts;
    m_client.GetDisconnectCode(code, counts);
    ReportStallDisconnected(code);
    m_selfHealTimer.Restart();
    m_connectionState = ConnectionState::WaitReconnect;
}

// For a link switched off before its login was complete. It reports a disconnect reason, whereas
// an established link reports a disconnect through ConnectionOnline.
void CStallDevice::StopTryingToConnect()
{
    ReportStallDisconnectReason(0);
    LOG_INFO(kStallDeviceCategory, "Conn: No longer trying to connect.");
    DisconnectClient();
    m_connectionState = ConnectionState::Idle;
}

// The client is already down here, so nothing is disconnected. Only the wait for the next try
// begins.
void CStallDevice::LoginConnectionLost()
{
    ReportStallDisconnectReason(1);
    LOG_INFO(kStallDeviceCategory, "Conn: Connection lost.");
    m_reconnectTimer.Restart();
    m_connectionState = ConnectionState::WaitReconnect;
}

void CStallDevice::DisconnectClient()
{
    // Spares an idle client the call, so callers need not know how far the connection had come.
    if (!m_client.IsIdle()) {
        m_client.Disconnect();
    }
}

// ---- Device messages ---------------------------------------------------------------------------------------

std::unique_ptr<CVOLM4_DeviceCommand> CStallDevice::PopDeviceMessage()
{
    // An unreadable message is dropped and the next one read at once: ending the step's reading there would
    // let each bad message cost a whole step while the rest waits.
    while (m_client.IsUp() && m_storeMessagesLeft > 0 && m_client.HasReceived()) {
        // Counted before the message is read, so one without a body or with unreadable text uses
        // up its share too. With 600 waiting, this step reads 500 and the rest follows at the next
        // step, which Pass asks for while the client still holds messages.
        --m_storeMessagesLeft;
        std::unique_ptr<CMemoryBuffer2> body = m_client.ReceiveFromStore();
        if (!body) {
            // A DATA message without a body: nothing to read.
            continue;
        }
        auto message = std::make_unique<CVOLM4_DeviceCommand>();
        std::string fault;
        if (message->FromText(EnvelopePayloadText(body.get()), fault)) {
            return message;
        }
        LOG_ERROR(kStallDeviceCategory, "Unable to deserialize stall device packet");
        LOG_DEBUG(kStallDeviceCategory, "Unreadable stall device packet: %s", EscapeForLog(fault).c_str());
    }
    return nullptr;
}

// Without a link the message is dropped and not kept for the next connection.
void CStallDevice::SendDeviceMessage(std::unique_ptr<CVOLM4_DeviceCommand> message)
{
    if (!m_client.IsUp()) {
        LOG_ERROR(kStallDeviceCategory, "Tried to send stall packet while disconnected.");
        return;
    }
    m_client.SendToStore(MakeEnvelopePayload(message->ToText()));
}

// First message of the login. The store's "devicetype" answer has to arrive before SendStallLogin
// is called.
void CStallDevice::SendDeviceType()
{
    Json::Value payload(Json::objectValue);
    payload["DeviceType"] = "stall";
    auto message = std::make_unique<CVOLM4_DeviceCommand>("CMD", "devicetype");
    message->SetPayload(MakeEnvelopePayload(WriteCompactJson(payload)));
    LOG_TRACE(kStallDeviceCategory, "Sending CMD devicetype pkt");
    SendDeviceMessage(std::move(message));
}

void CStallDevice::SendStallLogin()
{
    Json::Value payload(Json::objectValue);
    payload["StallNumber"] = m_stallNumber;
    payload["StallType"] = m_stallType;
    payload["StallVersion"] = kStallVersion;
    // Read from the root folder at each login, so a reconnect reports the version found at that
    // moment.
    payload["ImageVersion"] = ReadImageVersion(m_rootFolder);
    payload["SystemStart"] = static_cast<Json::Int64>(ReadSystemStartTime());
    payload["StallStart"] = static_cast<Json::Int64>(ReadProcessStartTime());
    // The argument is true only when the network type is exactly "Wireless"; any other text, an
    // empty one included, asks for the other adapter.
    payload["MAC"] = ReadAdapterMacAddress(m_networkType == "Wireless");
    auto message = std::make_unique<CVOLM4_DeviceCommand>("CMD", "stalllogin");
    message->SetPayload(MakeEnvelopePayload(WriteCompactJson(payload)));
    LOG_TRACE(kStallDeviceCategory, "Sending CMD stalllogin pkt");
    SendDeviceMessage(std::move(message));
}

// Ends when the link drops, nothing is left to read or the step's allowance is used up. A RESP has
// no place once the stall is online, so a late login answer ends in the error branch.
void CStallDevice::HandleDeviceMessages()
{
    while (std::unique_ptr<CVOLM4_DeviceCommand> message = PopDeviceMessage()) {
        if (message->GetType() == "CMD") {
            HandleStallCommand(std::move(message));
        } else if (message->GetType() == "DATA") {
            HandleDataMessage(std::move(message));
        } else {
            LOG_ERROR(kStallDeviceCategory, "Conn: Unknown stall device packet (%s, %s)",
                      EscapeForLog(message->GetType()).c_str(), EscapeForLog(message->GetFor()).c_str());
        }
    }
}

void CStallDevice::HandleDataMessage(std::unique_ptr<CVOLM4_DeviceCommand> message)
{
    // A data message holds a second packet: the text of the outer payload is parsed again as a
    // service packet, which must itself be of type DATA. The text is a string of its own, so the
    // outer message can be released before parsing.
    const std::string text = EnvelopePayloadText(message->GetPayload());
    message.reset();
    auto packet = std::make_unique<CVOLM4_ServicePacket>();
    std::string fault;
    if (!packet->FromText(text, fault)) {
        LOG_ERROR(kStallDeviceCategory, "Unable to parse stall data packet");
        LOG_DEBUG(kStallDeviceCategory, "Unreadable stall data packet: %s", EscapeForLog(fault).c_str());
        return;
    }
    if (packet->GetType() != "DATA") {
        LOG_ERROR(kStallDeviceCategory, "Unexpected service packet (%s, %s)", EscapeForLog(packet->GetType()).c_str(),
                  EscapeForLog(packet->GetFor()).c_str());
        return;
    }
    // Taken before the call because the packet is moved in it. Asking the packet for its id among
    // the arguments could read it after the move.
    const std::string serviceId = packet->GetServiceId();
    RouteServicePacket(serviceId, std::move(packet));
}

// ---- Sending -----------------------------------------------------------------------------------------------

void CStallDevice::SendToPeer(Peer peer, std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_peers[Index(peer)].out, std::move(packet), kStallDeviceCategory);
}

void CStallDevice::SendControl(Peer peer, const char* resource)
{
    SendToPeer(peer, MakePacket("POST", resource, "CMD"));
}

void CStallDevice::BroadcastLinkState(const char* resource)
{
    for (Peer peer : kLinkStateReceivers) {
        SendControl(peer, resource);
    }
}

// Start-up and shutdown texts keep separate last texts, so a text of one kind does not keep the
// same text of the other from being sent.
void CStallDevice::SendStartupMessage(const std::string& text)
{
    SendProgressText("/startup/message", m_lastStartupMessage, text);
}

void CStallDevice::SendShutdownMessage(const std::string& text)
{
    SendProgressText("/shutdown/message", m_lastShutdownMessage, text);
}

void CStallDevice::SendProgressText(const char* resource, std::string& lastText, const std::string& text)
{
    // Each text once: the waiting steps repeat theirs every step.
    if (text == lastText) {
        return;
    }
    // lastText refers to the caller's member, so this is what makes the next identical text stop
    // above.
    lastText = text;
    auto packet = MakePacket("POST", resource);
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(text));
    SendToPeer(Peer::AdminModule, std::move(packet));
}

// The payload is an int32_t, unlike the text payload of the progress messages, so a receiver has
// to ask for that type.
void CStallDevice::SendOrientation()
{
    auto packet = MakePacket("POST", "/set/orientation");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<int32_t>(m_stallOrientation));
    SendToPeer(Peer::AdminModule, std::move(packet));
}

// Names the module manager as the packet's destination, which the plain control messages do not
// do. The two "/activate" requests go out this way.
void CStallDevice::SendToModuleManager(const char* resource)
{
    auto packet = MakePacket("POST", resource);
    packet->SetTo("ModuleManager");
    SendToPeer(Peer::ModuleManager, std::move(packet));
}
