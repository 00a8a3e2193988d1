/*
 * Stands between the stall's modules and the payment processor program: it keeps the link to the
 * program, starts or kills it where needed, and passes payment records both ways. Step advances
 * the component's mode, and in Run each step handles one link state, from Disconnected through
 * Connecting, AwaitingEcho and AwaitingStatus to Online, with two timed waits after a kill and a
 * launch. All traffic with the program goes through the client's queues. Its answers go to the
 * module that last announced itself active, and only while the link is Online.
 */
#include "stall/services/payment/PaymentService.h"

#include "platform/process/Process.h"
#include "stall/BusPost.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/DesignWaits.h"

#include <filesystem>
#include <vector>

namespace {

constexpr const char* kCategory = "PMNT SERVICE";
using Slot = CAppBusPacket::PayloadIndex;

// The fixed wait after a kill or a start.
float ProcessWaitSeconds()
{
    // The count is divided as milliseconds, since the stopwatch it is compared with gives seconds:
    // 2500 would become 2.5.
    return static_cast<float>(DesignWaitTime(DesignWait::PaymentProcessorStartWait).count()) / 1000.0f;
}

// Its answers to "/boot" and "/shutdown" keep the packet's default type.
constexpr CStallComponent::Traits kTraits {
    .category = kCategory,
    .threadName = "PaymentService",
    .periodMs = 25,
    .startText = "Starting Payment Service...",
    .stopText = "Stopping Payment Service...",
    .bootAnswerType = "-",
    .shutdownAnswerType = "-",
    // A payment record passes through at once, not a period later.
    .stepOnPackets = true,
};

// Run states in which the processor program is there but takes no payments yet (or no longer).
constexpr const char* kNotRunningStates[] = { "Inactive", "Bootup", "Shutdown" };

// Gives an empty string for a packet without a record. A match with "ECHO" or "QUERY_STATUS"
// therefore proves that the record is there, and callers dereference it on that ground.
std::string OperationOf(const CAppBusPacket& packet)
{
    const CPaymentInfo* record = packet.GetPayload<CPaymentInfo>(Slot::First);
    return record ? record->GetOperation() : std::string();
}

}  // namespace

CPaymentService::CPaymentService()
    : CStallComponent(kTraits)
{
}

void CPaymentService::Initialize()
{
    // Brings modes, link and flags back to their start. Queues, reports and settings are left
    // alone.
    SetMode(ComponentMode::Idle);
    m_linkState = PaymentLinkState::Disconnected;
    m_activeUser = PaymentUser::None;
    m_bootRequested = false;
    m_shutdownRequested = false;
    m_processorConnected = false;
    m_connectPending = false;
    m_connectAfterStart = false;
    m_acceptingPayment = false;
}

void CPaymentService::SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin)
{
    m_toAdmin = toAdmin;
    m_fromAdmin = fromAdmin;
    // A payment record passes through at once, not a period later.
    WakeOnPush(fromAdmin);
}

void CPaymentService::SetCarhopAssistModuleQueues(CAppBusQueue* toCarhop, CAppBusQueue* fromCarhop)
{
    m_toCarhop = toCarhop;
    m_fromCarhop = fromCarhop;
    WakeOnPush(fromCarhop);
}

void CPaymentService::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
    WakeOnPush(fromRetail);
}

void CPaymentService::SetProcessorClientQueues(CAppBusQueue* toClient, CAppBusQueue* fromClient)
{
    m_toClient = toClient;
    m_fromClient = fromClient;
    WakeOnPush(fromClient);
}

void CPaymentService::SetReports(CPaymentReports* reports)
{
    m_reports = reports ? reports : &m_noReports;
}

bool CPaymentService::IsOnline() const
{
    // The mode has to be asked as well, because TickShutdown goes to Idle without changing the
    // link state, which may still say Online.
    return GetMode() == ComponentMode::Run && m_linkState == PaymentLinkState::Online;
}

bool CPaymentService::IsProcessorRunning(const CPaymentInfo& record)
{
    // Judged by exclusion: a successful record in any state outside the list counts as running.
    // "SUCCESS" with "PaymentActive" is running, "SUCCESS" with "Bootup" is not.
    if (record.GetErrorCode() != "SUCCESS") {
        return false;
    }
    for (const char* state : kNotRunningStates) {
        if (record.GetState() == state) {
            return false;
        }
    }
    return true;
}

// ---- Modes -------------------------------------------------------------------------------------------------

void CPaymentService::Step() { TickMode(); }

void CPaymentService::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/reload/config")) {
        // Only the times are read again. Address, port and program path stay as they were at boot,
        // and new keep-alive times reach the client with the next connect request.
        ReadTimeouts();
        ApplyTimeouts();
    }
}

void CPaymentService::TickIdle()
{
    if (m_bootRequested) {
        m_bootRequested = false;
        SetMode(ComponentMode::Boot);
        LOG_INFO(kCategory, "**** Boot started.");
    } else {
        // In Idle only the stall device is listened to; packets from the other modules wait in
        // their queues until Run.
        DrainStallDevice();
    }
}

void CPaymentService::TickBoot()
{
    // Settings come first, since the folder and every timer below are set from them.
    ReadConfig();
    ReadTimeouts();
    // Without a root folder the path would begin at the root of the file system.
    if (!m_rootFolder.empty()) {
        CreateDirectoryTree(m_rootFolder + "/data/stall/payment/");
    }
    m_echoTimeout.SetTimeout(m_heartbeatTimeoutSeconds);
    // No ECHO is outstanding yet; SendEcho is what sets this time-out going.
    m_echoTimeout.Clear();
    m_heartbeatTimer.SetTimeout(m_heartbeatIntervalSeconds);
    m_heartbeatTimer.Start();
    m_reconnectTimer.SetTimeout(m_reconnectIntervalSeconds);
    m_reconnectTimer.Start();
    // A carhop or a customer may pay as soon as the stall shows its screens: the processor is looked for (and
    // started) at once, not a reconnect interval later.
    m_connectPending = true;
    m_statusRecheckTimer.SetTimeout(DesignWaitSeconds(DesignWait::PaymentStatusRecheck));
    m_statusRecheckTimer.Start();
    SetMode(ComponentMode::Run);
    SetLinkState(PaymentLinkState::Disconnected);
    // The modules start from a known state: offline until StepAwaitingStatus has seen the
    // processor running.
    PostToSalesModules("/payment/processor/offline");
    AnswerStallDevice("/boot", "-");
    LOG_INFO(kCategory, "**** Boot complete.");
}

void CPaymentService::TickRun()
{
    // Looked at before the link, so no further link step is made once a shutdown has been asked
    // for.
    if (m_shutdownRequested) {
        m_shutdownRequested = false;
        SetMode(ComponentMode::Shutdown);
        LOG_INFO(kCategory, "**** Shutdown started.");
        return;
    }
    StepProcessorLink();
}

void CPaymentService::TickShutdown()
{
    if (m_processorConnected) {
        m_acceptingPayment = false;
        m_reports->ReportPaymentProcessorDisconnected();
    }
    // The client is asked to drop the link before the program is killed. KillProcessor is used
    // directly here, because KillAndWait would lead on to a new launch.
    SendDisconnectRequest();
    if (KillProcessor()) {
        m_reports->ReportPaymentProcessorKilled(CPaymentReports::KILLED_ON_SHUTDOWN);
        LOG_INFO(kCategory, "Processor instance killed on shutdown");
    }
    SetMode(ComponentMode::Idle);
    AnswerStallDevice("/shutdown", "-");
    LOG_INFO(kCategory, "**** Shutdown complete.");
}

void CPaymentService::ReadConfig()
{
    const CConfiguration* config = g_pConfiguration;
    // Without a configuration the members keep the values they have.
    if (!config) {
        return;
    }
    m_rootFolder = config->GetString("App", "RootFolder");
    m_processorAddress = config->GetString("Payment", "ConnectPaymentProcessorIP");
    m_processorPort = config->GetInt("Payment", "ConnectPaymentProcessorPort");
    m_executableFolder = config->GetString("Payment", "PaymentProcessorExeDir");
    m_executableName = config->GetString("Payment", "PaymentProcessorExeName");
}

void CPaymentService::ReadTimeouts()
{
    const CConfiguration* config = g_pConfiguration;
    if (!config) {
        return;
    }
    // The keep-alive times in milliseconds stay whole numbers within the range.
    m_heartbeatTimeoutSeconds = GetIntInRange(*config, "Payment", "PaymentProcessorHeartbeatTimeoutSeconds");
    m_heartbeatIntervalSeconds = GetIntInRange(*config, "Payment", "PaymentProcessorHeartbeatTimerSeconds");
    m_reconnectIntervalSeconds = GetIntInRange(*config, "Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds");
    m_keepAliveIdleMs = GetIntInRange(*config, "Payment", "PaymentProcessorTcpKeepaliveIdleTimeSeconds") * 1000;
    m_keepAliveRetryMs = GetIntInRange(*config, "Payment", "PaymentProcessorTcpKeepaliveRetryTimeSeconds") * 1000;
}

void CPaymentService::ApplyTimeouts()
{
    // The echo time-out keeps running only while an ECHO is outstanding.
    m_echoTimeout.SetTimeout(m_heartbeatTimeoutSeconds);
    // The timers are restarted so that a changed interval counts in full from now.
    m_heartbeatTimer.SetTimeout(m_heartbeatIntervalSeconds);
    m_heartbeatTimer.Restart();
    m_reconnectTimer.SetTimeout(m_reconnectIntervalSeconds);
    m_reconnectTimer.Restart();
}

// ---- The link ----------------------------------------------------------------------------------------------

void CPaymentService::StepProcessorLink()
{
    // One state is handled per step, and a change takes effect at the next one. Some calls inside
    // a handler can change the link state themselves, through an echo time-out or a refresh, so a
    // handler must not assume afterwards that it is still in its own state.
    switch (m_linkState) {
    case PaymentLinkState::Disconnected:
        StepDisconnected();
        break;
    case PaymentLinkState::Connecting:
        StepConnecting();
        break;
    case PaymentLinkState::AwaitingEcho:
        StepAwaitingEcho();
        break;
    case PaymentLinkState::KilledWaiting:
        StepKilledWaiting();
        break;
    case PaymentLinkState::LaunchedWaiting:
        StepLaunchedWaiting();
        break;
    case PaymentLinkState::AwaitingStatus:
        StepAwaitingStatus();
        break;
    case PaymentLinkState::Online:
        StepOnline();
        break;
    }
}

void CPaymentService::StepDisconnected()
{
    // The flag asks for a connect at once, at boot and after a launch; otherwise the reconnect
    // timer sets it, and the request goes out one step later.
    if (m_connectPending) {
        m_connectPending = false;
        SendConnectRequest();
        SetLinkState(PaymentLinkState::Connecting);
        LOG_INFO(kCategory, "Attempting to connect to payment service");
    } else if (m_reconnectTimer.IsExpired()) {
        m_connectPending = true;
        m_reconnectTimer.Restart();
    } else {
        // The modules are served while disconnected too, so their activations and an admin refresh
        // still count.
        ProcessPeerPackets();
        // No answer is expected without a link. One stray packet is taken and logged per step, so
        // it cannot be read later as belonging to a new link.
        if (std::unique_ptr<CAppBusPacket> packet = TakeClientPacket()) {
            LogUnexpectedPacket(*packet);
        }
    }
}

void CPaymentService::StepConnecting()
{
    std::unique_ptr<CAppBusPacket> packet = TakeClientPacket();
    // The queue was looked at first, so an answer that comes in just as the timer runs out is
    // still taken. The reconnect timer doubles here as the limit for the client's answer.
    if (!packet && m_reconnectTimer.IsExpired()) {
        OnConnectNotAnswered();
    } else if (!packet) {
        ProcessPeerPackets();
    } else if (packet->Matches("POST", "/payment/service/connect") && packet->GetSuccess()) {
        m_connectAfterStart = false;
        LOG_INFO(kCategory, "Connected to processor.");
        // Lets StepAwaitingStatus ask for the status at its first chance, without waiting for the
        // recheck timer.
        m_recheckNow = true;
        m_processorConnected = true;
        // A connection alone does not show that the program answers, so the link goes on only
        // after an ECHO has come back.
        SendEcho();
        SetLinkState(PaymentLinkState::AwaitingEcho);
    } else if (packet->Matches("POST", "/payment/service/connect") && m_connectAfterStart) {
        // A program just started may need longer to listen: it is not killed for that before the next attempt.
        m_connectAfterStart = false;
        LOG_INFO(kCategory, "Processor instance not listening yet. Wait for reconnect");
        SetLinkState(PaymentLinkState::Disconnected);
    } else if (packet->Matches("POST", "/payment/service/connect")) {
        // Reached only by a failed connect that did not follow a launch of ours.
        OnConnectFailed();
    } else {
        LogUnexpectedPacket(*packet);
    }
}

void CPaymentService::StepAwaitingEcho()
{
    // The heartbeat timer is not looked at in this state, so no second ECHO is sent while the
    // first is awaited. The modules' packets stay queued meanwhile.
    if (m_echoTimeout.IsExpired()) {
        OnEchoTimeout();
        return;
    }
    std::unique_ptr<CAppBusPacket> packet = TakeClientPacket();
    if (!packet) {
        return;
    }
    if (packet->Matches("POST", "/payment/service/disconnected")) {
        LOG_INFO(kCategory, "Processor connection lost before echo received.");
        m_processorConnected = false;
        // The program went away by itself: the next attempt comes a full reconnect interval later.
        m_reconnectTimer.Restart();
        SetLinkState(PaymentLinkState::Disconnected);
    } else if (packet->Matches("POST", "/receive/packet") && OperationOf(*packet) == "ECHO") {
        OnEchoReceived();
        m_recheckNow = true;
        m_processorConnected = true;
        SetLinkState(PaymentLinkState::AwaitingStatus);
    } else if (packet->Matches("POST", "/receive/packet")) {
        LOG_ERROR(kCategory, "Unexpected paymentinfo packet from payment processor %s.", OperationOf(*packet).c_str());
    } else {
        LogUnexpectedPacket(*packet);
    }
}

void CPaymentService::StepKilledWaiting()
{
    if (m_processWait.GetElapsedSeconds() < ProcessWaitSeconds()) {
        // A refresh among these packets may move the link to another state or start the wait
        // again; returning leaves that decision standing.
        ProcessPeerPackets();
        return;
    }
    LOG_INFO(kCategory, "Launching processor instance.");
    // LaunchAndWait sets the next state itself when it succeeds, so only the failure is handled
    // here. The reconnect timer then brings the next attempt.
    if (!LaunchAndWait()) {
        LOG_INFO(kCategory, "No processor instance launched. Wait for reconnect");
        SetLinkState(PaymentLinkState::Disconnected);
    }
}

void CPaymentService::StepLaunchedWaiting()
{
    if (m_processWait.GetElapsedSeconds() < ProcessWaitSeconds()) {
        // The modules' activations are taken in the order they come: left queued for the wait, they would be taken
        // queue by queue and could give the processor's answers to a module that is no longer active. Their records
        // go nowhere meanwhile, as while disconnected.
        ProcessPeerPackets();
        return;
    }
    LOG_INFO(kCategory, "Processor instance launched.");
    // Connected to as soon as it had its time to come up; should it not listen yet, the reconnect interval holds.
    m_connectPending = true;
    // Spares the new program one failed connect. If that is refused, StepConnecting clears the
    // flag and waits for the reconnect timer; a second refusal goes to OnConnectFailed, which
    // kills or launches.
    m_connectAfterStart = true;
    SetLinkState(PaymentLinkState::Disconnected);
}

void CPaymentService::StepAwaitingStatus()
{
    // The ECHO exchange goes on in this state, so a program that never reports itself running is
    // still watched.
    CheckTimers();
    // An echo time-out has just torn the link down: nothing of the old link is read any more.
    if (m_linkState != PaymentLinkState::AwaitingStatus) {
        return;
    }
    std::unique_ptr<CAppBusPacket> packet = TakeClientPacket();
    if (!packet) {
        // Asking takes two steps after the first time: the expired timer raises the flag, and the
        // next step without a packet sends the query. Steps with neither serve the modules. This
        // repeats until a status shows the processor running.
        if (m_recheckNow) {
            LOG_INFO(kCategory, "Processor recheck status.");
            m_recheckNow = false;
            SendQueryStatus();
            m_statusRecheckTimer.Restart();
        } else if (m_statusRecheckTimer.IsExpired()) {
            m_recheckNow = true;
            m_statusRecheckTimer.Restart();
        } else {
            ProcessPeerPackets();
        }
        return;
    }
    if (packet->Matches("POST", "/payment/service/disconnected")) {
        LOG_INFO(kCategory, "Processor connection lost before handshake completed.");
        m_processorConnected = false;
        m_reconnectTimer.Restart();
        SetLinkState(PaymentLinkState::Disconnected);
        return;
    }
    if (!packet->Matches("POST", "/receive/packet")) {
        LogUnexpectedPacket(*packet, true);
        return;
    }
    // May be null at this point. The branches that use it are entered only for an operation that
    // OperationOf has read from it.
    const CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First);
    const std::string operation = OperationOf(*packet);
    if (operation == "QUERY_STATUS") {
        // The state is reported even if the processor is not running yet, so its start-up can be
        // followed.
        UpdateStatesFromProcessor(record);
        if (IsProcessorRunning(*record)) {
            LOG_INFO(kCategory, "Processor now running online.");
            m_reports->ReportPaymentProcessorConnected(record->GetVersion(), record->GetGateway(),
                                                       record->GetProcessorInfo());
            // Followed by the Online state in the same step, so a module that reacts to this finds
            // its records passed on and the answers routed.
            PostToSalesModules("/payment/processor/online");
            SetLinkState(PaymentLinkState::Online);
        } else {
            LOG_INFO(kCategory, "Processor not yet running. Currently in state %s.", record->GetState().c_str());
        }
    } else if (operation == "ECHO") {
        OnEchoReceived();
        m_reports->ReportPaymentProcessorInfo(record->GetVersion(), record->GetGateway(), record->GetProcessorInfo());
    } else {
        LOG_ERROR(kCategory, "Unexpected paymentinfo packet from payment processor %s.", operation.c_str());
    }
}

void CPaymentService::StepOnline()
{
    // An echo time-out in here leaves Online and may already have launched the program; the check
    // after it keeps the lines below from overwriting the new state.
    CheckTimers();
    if (m_linkState != PaymentLinkState::Online) {
        return;
    }
    // ProcessClientPackets only lowers this flag when the link is gone. The step after that one
    // finds it down and does the leaving below, once.
    if (m_processorConnected) {
        ProcessPeerPackets();
        ProcessClientPackets();
        return;
    }
    // A full interval passes before the next attempt, even if the timer had run out while the link
    // was online.
    m_reconnectTimer.Restart();
    LeaveOnline();
    SetLinkState(PaymentLinkState::Disconnected);
}

// ---- Starting and killing the processor --------------------------------------------------------------------

void CPaymentService::OnConnectFailed()
{
    // A running program that refuses the connect is killed first and started again by
    // StepKilledWaiting. Only when nothing was killed is it launched straight away.
    if (KillAndWait(CPaymentReports::KILLED_CONNECT_FAILED, "Connect failed. Processor instance killed.")) {
        return;
    }
    LOG_INFO(kCategory, "Connect failed. Launching processor instance.");
    if (!LaunchAndWait()) {
        LOG_INFO(kCategory, "No processor instance launched. Wait for reconnect");
        SetLinkState(PaymentLinkState::Disconnected);
    }
}

void CPaymentService::OnConnectNotAnswered()
{
    // The client answers a connect only once it has no link; one still held by a silent peer parks the request.
    // The disconnect request ends that link and drops the parked connect; a new attempt follows as usual.
    LOG_WARNING(kCategory, "No answer to the connect request. Wait for reconnect");
    m_connectAfterStart = false;
    SendDisconnectRequest();
    // Without this the expired timer would set off the next attempt at the very next step.
    m_reconnectTimer.Restart();
    SetLinkState(PaymentLinkState::Disconnected);
}

void CPaymentService::OnEchoTimeout()
{
    LOG_DEBUG(kCategory, "Echo timeout. Killing Payment Processor.");
    // Only an online link was announced to the sales modules, so only that one is taken back. In
    // the earlier states they still hold it for offline.
    if (m_linkState == PaymentLinkState::Online) {
        LeaveOnline();
    }
    // The silent link goes in every case: left up, it would park the client's next connect.
    SendDisconnectRequest();
    // A kill leads to a launch after the wait; if there was nothing to kill, the program is
    // launched now. Both helpers set the link state, so Disconnected is set only when neither
    // worked.
    if (!KillAndWait(CPaymentReports::KILLED_ECHO_TIMEOUT, "Payment processor killed due to echo timeout")) {
        LOG_WARNING(kCategory, "Payment processor could not be killed due to echo timeout");
        if (LaunchAndWait()) {
            LOG_INFO(kCategory, "Payment processor (re)launched after echo timeout");
        } else {
            LOG_WARNING(kCategory, "No processor instance launched after echo timeout. Wait for reconnect");
            SetLinkState(PaymentLinkState::Disconnected);
        }
    }
    m_echoTimeout.Restart();
    m_echoTimeout.Stop();
    // With the flag down, an ECHO that arrives after all is logged by OnEchoReceived and touches
    // no timer.
    m_echoOutstanding = false;
}

void CPaymentService::OnRefresh()
{
    // Called from ProcessAdminPackets, in whatever link state the modules are being served, so
    // that state may change in the middle of a step.
    if (m_linkState == PaymentLinkState::Online) {
        LeaveOnline();
    }
    if (KillAndWait(CPaymentReports::KILLED_ON_REFRESH, "Refresh. Processor instance killed.")) {
        return;
    }
    LOG_INFO(kCategory, "Refresh. Launching processor instance.");
    if (!LaunchAndWait()) {
        LOG_INFO(kCategory, "No processor instance launched. Wait for reconnect");
        SetLinkState(PaymentLinkState::Disconnected);
    }
}

void CPaymentService::LeaveOnline()
{
    // Does not set the link state: the callers differ in where they go next, a wait or
    // Disconnected. Each must move on, or StepOnline would run again.
    m_acceptingPayment = false;
    m_reports->ReportPaymentProcessorDisconnected();
    PostToSalesModules("/payment/processor/offline");
}

bool CPaymentService::KillAndWait(int32_t reason, const char* killedText)
{
    // True means that the link is now in KilledWaiting and the caller must leave it there. On
    // false nothing has changed, and the caller chooses another way.
    if (!KillProcessor()) {
        return false;
    }
    m_reports->ReportPaymentProcessorKilled(reason);
    LOG_INFO(kCategory, "%s", killedText);
    m_processWait.Restart();
    SetLinkState(PaymentLinkState::KilledWaiting);
    return true;
}

bool CPaymentService::LaunchAndWait()
{
    // Follows the same rule as KillAndWait: the link state is set only on success, and after false
    // it is for the caller to set.
    if (!LaunchProcessor()) {
        return false;
    }
    m_reports->ReportPaymentProcessorStarted();
    m_processWait.Restart();
    SetLinkState(PaymentLinkState::LaunchedWaiting);
    return true;
}

bool CPaymentService::KillProcessor()
{
    if (m_executableName.empty()) {
        LOG_DEBUG(kCategory, "No processor name, nothing to kill.");
        return false;
    }
    // The file the stall starts, found by its own file name: the setting may name it within a folder ("bin/till"),
    // where a running program's name is "till".
    const std::string processorPath = ResolveExecutablePath(ProcessorPath());
    std::vector<ProcessEntry> processes;
    if (!ListProcessesByName(std::filesystem::path(processorPath).filename().string(), processes)) {
        LOG_ERROR(kCategory, "Unable to see running processes.");
        return false;
    }
    // Only our own payment processor: the listing has the user's processes of that name, of which only those
    // running the configured file are ours to kill.
    bool killed = false;
    for (const ProcessEntry& process : processes) {
        // The name alone is not enough; another program may be called the same, so the full path
        // must match.
        if (process.executablePath != processorPath) {
            continue;
        }
        CProcessHandle handle(process);
        // A process may have ended since the listing was made. It is passed over and does not
        // count as killed.
        if (!handle.IsOpen()) {
            continue;
        }
        LOG_DEBUG(kCategory, "Killing process %d \"%s\".", process.pid, process.executableName.c_str());
        // Terminate stands first so that it is called for every match. The other way round, the
        // first success would short-circuit the rest and leave further instances running.
        killed = handle.Terminate(9) || killed;
    }
    return killed;
}

bool CPaymentService::LaunchProcessor()
{
    if (m_executableName.empty()) {
        LOG_DEBUG(kCategory, "No processor name, nothing to start.");
        return false;
    }
    const std::string path = ProcessorPath();
    if (!PathExists(path)) {
        LOG_ERROR(kCategory, "Unable to find application at path \"%s\".", path.c_str());
        return false;
    }
    // Zero means only that the program was started, not that it listens yet; StepLaunchedWaiting
    // gives it time for that.
    const int error = StartProgram(path);
    if (error != 0) {
        LOG_ERROR(kCategory, "Unable to start application (error code %d) from path \"%s\"", error, path.c_str());
        return false;
    }
    LOG_INFO(kCategory, "Payment process started OK from path \"%s\".", path.c_str());
    return true;
}

std::string CPaymentService::ProcessorPath() const
{
    // Killing and launching both build on this path, so they mean the same file. It is relative to
    // the stall program's own directory, not to the current one.
    return (CPath(GetModuleDirectory()) + CPath(m_executableFolder) + CPath(m_executableName)).ToString();
}

// ---- Echo and status ---------------------------------------------------------------------------------------

void CPaymentService::CheckTimers()
{
    // The time-out comes first: when both timers have run out, the link is torn down rather than
    // given another ECHO. Callers have to look at the link state afterwards.
    if (m_echoTimeout.IsExpired()) {
        OnEchoTimeout();
    } else if (m_heartbeatTimer.IsExpired()) {
        SendEcho();
    }
}

void CPaymentService::SendEcho()
{
    LOG_TRACE(kCategory, "Sending echo packet");
    auto record = std::make_unique<CPaymentInfo>();
    record->SetType("RQST");
    record->SetOperation("ECHO");
    SendToProcessor(std::move(record));
    m_echoTimeout.Restart();
    // The next heartbeat counts from this ECHO, also when it was the one sent on connecting, so
    // two do not follow each other closely.
    m_heartbeatTimer.Restart();
    m_echoOutstanding = true;
}

void CPaymentService::OnEchoReceived()
{
    // An unasked ECHO, such as one arriving after the time-out has been dealt with, leaves the
    // timers alone.
    if (!m_echoOutstanding) {
        LOG_ERROR(kCategory, "Received echo packet while not expecting one");
        return;
    }
    LOG_TRACE(kCategory, "Echo received.");
    // Brings the time-out back to its start and leaves it stopped; the next SendEcho sets it going
    // again.
    m_echoTimeout.Restart();
    m_echoTimeout.Stop();
    m_echoOutstanding = false;
}

void CPaymentService::SendQueryStatus()
{
    // Unlike SendEcho this starts no time-out. An unanswered query is simply asked again when the
    // recheck timer runs out.
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("QUERY_STATUS");
    SendToProcessor(std::move(record));
}

void CPaymentService::SendToProcessor(std::unique_ptr<CPaymentInfo> record)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/send/packet", "RQST");
    packet->SetTo("PaymentProcessor");
    packet->SetFrom("PaymentService");
    // The record now belongs to the packet, and the packet to the client's queue, so neither may
    // be touched after this.
    packet->SetPayload(Slot::First, std::move(record));
    PostToClient(std::move(packet));
}

void CPaymentService::SendConnectRequest()
{
    LOG_INFO(kCategory, "Attempting connection for %s:%d", m_processorAddress.c_str(), m_processorPort);
    std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/payment/service/connect", "RQST");
    // The client tells the values apart by slot alone: address, port, keep-alive idle time and
    // retry time, both times in milliseconds. Port, idle and retry are all int32_t, so a swap
    // would go unnoticed by the compiler.
    packet->SetPayload(Slot::First, std::make_unique<std::string>(m_processorAddress));
    packet->SetPayload(Slot::Second, std::make_unique<int32_t>(m_processorPort));
    packet->SetPayload(Slot::Third, std::make_unique<int32_t>(m_keepAliveIdleMs));
    packet->SetPayload(Slot::Fourth, std::make_unique<int32_t>(m_keepAliveRetryMs));
    PostToClient(std::move(packet));
}

void CPaymentService::SendDisconnectRequest()
{
    PostToClient(MakePacket("POST", "/payment/service/disconnect", "RQST"));
}

void CPaymentService::PostToClient(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_toClient, std::move(packet), kCategory);
}

void CPaymentService::PostToSalesModules(const char* resource)
{
    // Each module needs a packet of its own, since posting gives it away. The admin module is not
    // told here; it can ask with "/payment/connection".
    PostPacket(m_toRetail, MakePacket("POST", resource), kCategory);
    PostPacket(m_toCarhop, MakePacket("POST", resource), kCategory);
}

// ---- Packets -----------------------------------------------------------------------------------------------

void CPaymentService::ProcessPeerPackets()
{
    // The order decides when several modules have announced themselves since the last round: the
    // last one read wins. With activations from admin and carhop both waiting, carhop ends up
    // active, whichever was sent first.
    DrainStallDevice();
    ProcessAdminPackets();
    ProcessRetailPackets();
    ProcessCarhopPackets();
}

void CPaymentService::ProcessAdminPackets()
{
    if (!m_fromAdmin) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_fromAdmin->Pop()) {
        if (packet->Matches("POST", "/payment/active")) {
            m_activeUser = PaymentUser::Admin;
            LOG_INFO(kCategory, "Admin active.");
        } else if (packet->Matches("POST", "/payment/connection")) {
            // True from the moment the client has connected, so earlier than IsOnline, which also
            // waits for the processor to report itself running.
            const bool connected = m_linkState == PaymentLinkState::AwaitingEcho
                || m_linkState == PaymentLinkState::AwaitingStatus || m_linkState == PaymentLinkState::Online;
            // The question itself goes back as the answer, with its first slot replaced.
            packet->SetPayload(Slot::First, std::make_unique<bool>(connected));
            PostPacket(m_toAdmin, std::move(packet), kCategory);
        } else if (packet->Matches("POST", "/payment/refresh")) {
            // The loop goes on afterwards: admin packets behind the refresh are handled in the
            // link state it left.
            OnRefresh();
        } else {
            // Anything else is passed to the client as it is. Unlike the sales modules' records,
            // it does not change the reported payment states.
            PostToClient(std::move(packet));
        }
    }
}

void CPaymentService::ProcessRetailPackets()
{
    ProcessModulePackets(m_fromRetail, PaymentUser::Retail, "Retail active.");
}

void CPaymentService::ProcessCarhopPackets()
{
    ProcessModulePackets(m_fromCarhop, PaymentUser::CarhopAssist, "Carhop active.");
}

void CPaymentService::ProcessModulePackets(CAppBusQueue* queue, PaymentUser user, const char* activeText)
{
    if (!queue) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = queue->Pop()) {
        // An activation is meant for this service and is not passed on.
        if (packet->Matches("POST", "/payment/active")) {
            m_activeUser = user;
            LOG_INFO(kCategory, "%s", activeText);
            continue;
        }
        // The record is read before the packet is moved away on the next line; after that it is no
        // longer ours. A packet without one is logged and still passed on.
        UpdateStatesFromApp(packet->GetPayload<CPaymentInfo>(Slot::First));
        PostToClient(std::move(packet));
    }
}

void CPaymentService::ProcessClientPackets()
{
    // Empties the queue in one step, so several answers do not wait a period each.
    while (std::unique_ptr<CAppBusPacket> packet = TakeClientPacket()) {
        if (packet->Matches("POST", "/payment/service/disconnected")) {
            // Only noted here. The packets already queued behind it are still handled, and
            // StepOnline takes the link down at its next step.
            m_processorConnected = false;
        } else if (packet->Matches("POST", "/receive/packet") && OperationOf(*packet) == "ECHO") {
            const CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First);
            OnEchoReceived();
            m_reports->ReportPaymentProcessorInfo(record->GetVersion(), record->GetGateway(),
                                                  record->GetProcessorInfo());
        } else if (packet->Matches("POST", "/receive/packet")) {
            // Has to come before the routing, which gives the packet and its record away.
            UpdateStatesFromProcessor(packet->GetPayload<CPaymentInfo>(Slot::First));
            RouteProcessorPacket(std::move(packet));
        } else {
            LogUnexpectedPacket(*packet);
        }
    }
}

std::unique_ptr<CAppBusPacket> CPaymentService::TakeClientPacket()
{
    // A queue that was never set looks like an empty one, so the link steps need no check of their
    // own.
    return m_fromClient ? m_fromClient->Pop() : nullptr;
}

void CPaymentService::LogUnexpectedPacket(const CAppBusPacket& packet, bool fullStop)
{
    LOG_ERROR(kCategory, fullStop ? "Unexpected packet from payment processor %s,%s." : "Unexpected packet from payment processor %s,%s",
              packet.GetVerb().c_str(), packet.GetResource().c_str());
}

void CPaymentService::RouteProcessorPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Can happen within StepOnline: an admin refresh read just before may have taken the link down
    // while answers were still queued.
    if (!IsOnline()) {
        LOG_ERROR(kCategory, "Payment processor not fully online, dropping packet.");
        return;
    }
    // Only the active module gets the answer. An activation holds until another module announces
    // itself, also across a reconnect.
    switch (m_activeUser) {
    case PaymentUser::Retail:
        PostPacket(m_toRetail, std::move(packet), kCategory);
        break;
    case PaymentUser::CarhopAssist:
        PostPacket(m_toCarhop, std::move(packet), kCategory);
        break;
    case PaymentUser::Admin:
        PostPacket(m_toAdmin, std::move(packet), kCategory);
        break;
    case PaymentUser::None:
        LOG_ERROR(kCategory, "No active driver, dropping packet.");
        break;
    }
}

void CPaymentService::UpdateStatesFromApp(const CPaymentInfo* record)
{
    if (!record) {
        LOG_WARNING(kCategory, "Null PaymentInfo received from app while updating states");
        return;
    }
    const std::string operation = record->GetOperation();
    if (operation == "RUN_PAYMENT_AUTO" || operation == "RUN_PAYMENT_MANUAL") {
        m_reports->ReportPaymentProcessorState("PaymentRunning");
        // The module's request already ends the time of accepting payment. With the flag lowered
        // here, the processor's next state does not report the end a second time.
        if (m_acceptingPayment) {
            m_acceptingPayment = false;
            m_reports->ReportAcceptingPaymentEnded();
        }
    } else if (operation == "RUN_VOID") {
        m_reports->ReportVoidStarted();
        m_reports->ReportPaymentProcessorState("VoidRunning");
    }
}

void CPaymentService::UpdateStatesFromProcessor(const CPaymentInfo* record)
{
    if (!record) {
        LOG_WARNING(kCategory, "Null PaymentInfo received from processor while updating states");
        return;
    }
    const std::string state = record->GetState();
    // An empty state is not reported, but it still counts below as not "PaymentActive" and so ends
    // an acceptance under way.
    if (state.empty()) {
        LOG_WARNING(kCategory, "Empty state received from processor while updating states");
    } else {
        m_reports->ReportPaymentProcessorState(state);
    }
    // Any record that comes back for a void closes the one UpdateStatesFromApp reported as
    // started, whatever its result.
    if (record->GetOperation() == "RUN_VOID") {
        m_reports->ReportVoidEnded();
    }
    // Only changes are reported: "PaymentActive" twice and then "Shutdown" gives one start and one
    // end. The flag holds the last reported side, and LeaveOnline lowers it when the link goes.
    if (m_acceptingPayment && state != "PaymentActive") {
        m_acceptingPayment = false;
        m_reports->ReportAcceptingPaymentEnded();
    } else if (!m_acceptingPayment && state == "PaymentActive") {
        m_acceptingPayment = true;
        m_reports->ReportAcceptingPaymentStarted();
    }
}
