#pragma once

#include "platform/system/SystemCommand.h"
#include "stall/device/VOLM4ConnectionClient.h"
#include "utilities/Mutex.h"
#include "utilities/Stopwatch.h"
#include "utilities/Thread.h"
#include "utilities/TimeUtil.h"
#include "utilities/Timer.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseServiceChannel;
class CVOLM4_DeviceCommand;
class CVOLM4_ServicePacket;
namespace Json {
class Value;
}

// What a component or thread asks of the device mode machine: a shutdown of every component and an action
// afterwards. The values are those of the stall's reports.
enum class ShutdownAction : int32_t {
    Boot = 0,
    OsShutdown = 1,
    OsReboot = 2,
    LogOff = 3,
    CloseApp = 4,
};

struct BootShutdownProposals {
    bool shutdownRequested = false;
    bool actionPending = false;
    ShutdownAction action = ShutdownAction::Boot;
};

// The stall towards the store and towards the other components: it conducts the boot and the shutdown of
// every component over the bus, one group at a time, waiting for each group's answers, and at the end of a
// shutdown carries out the requested action (closing the program sets the application's stop event). In
// its run mode it keeps the store link up: it connects, logs the stall in, and reconnects after every
// failure. Everything runs on its own worker thread but ProposeShutdown.
//
// Besides its periodic step the device steps at once when a component or a channel pushes a packet to it, when
// the store's socket receives data, and when a shutdown is proposed; a step that moved one of its machines on, or
// left the store link work for the next step, is followed at once by another. The upkeep of the run mode (memory
// and file checks) stays with the periodic step. While it only waits for the set-up wizard it sleeps until a
// packet comes.
class CStallDevice {
public:
    static constexpr uint32_t kPeriodMs = 30;

    // The components the device has a queue pair with, in the order their in-queues are drained.
    enum class Peer : int32_t {
        ModuleManager,
        AdminModule,
        MarketingManager,
        SoftwareManager,
        FileTransferManager,
        ReportManager,
        SupportCore,
        PaymentService,
        CarDetectionService,
        RedButtonService,
    };
    static constexpr int kPeerCount = 10;

    enum class ConnectionState : int32_t {
        Idle,
        WaitReconnect,
        Connecting,
        WaitDeviceType,
        WaitStallLogin,
        Online,
    };

    // The clock of every timer of the device and its store connection; tests replace it.
    explicit CStallDevice(CTimer::Clock clock = &MonotonicSeconds);
    ~CStallDevice();
    CStallDevice(const CStallDevice&) = delete;
    CStallDevice& operator=(const CStallDevice&) = delete;

    // Configuration, link and mode state back to the start; the service channels are made.
    void Initialize();
    // (queue towards the component, queue from it); only stored.
    void SetPeerQueues(Peer peer, CAppBusQueue* toPeer, CAppBusQueue* fromPeer);
    // (channel name, queue from the channel to its module or manager, queue back to the channel).
    void SetChannelQueues(const std::string& channel, CAppBusQueue* toComponent, CAppBusQueue* fromComponent);

    bool Start();
    // False when the worker was left running.
    bool Stop();
    bool IsLeftRunning() const { return m_leftRunning; }
    // After the thread has stopped: the service channels are deleted.
    void Cleanup();

    // Any thread: a shutdown of every component, then the action; the reason goes into the report.
    void ProposeShutdown(ShutdownAction action, int32_t reason);
    // Any thread: true while booting, when proposed shutdowns wait for the boot to end.
    bool IsBooting() const { return m_mode == DeviceMode::Boot; }

    // Steps completed so far, for tests that must see the device run before they check that nothing happened.
    uint64_t GetStepCount() const { return m_stepCount; }
    // What the queues the device and its channels take from signal, so that it steps as soon as a packet comes.
    const std::shared_ptr<CWorkerWake>& GetWake() const { return m_worker.GetWake(); }
    // Bytes received from the store so far; any thread may read it (the file transfer manager's measure of a
    // slow link).
    std::shared_ptr<const CVOLM4ReceivedBytes> GetStoreReceivedBytes() const { return m_client.GetReceivedBytes(); }

    // Tests, before Start: the period of the periodic step (kPeriodMs unless set).
    void SetPeriodForTest(uint32_t periodMs) { m_periodMs = periodMs; }

    // Tests: stands in for the OS when the IDLE step reboots, shuts down or logs off; returns whether the OS
    // accepted. Off (the OS itself) by default.
    void ReplacePcActionsForTest(std::function<bool(ShutdownAction)> action) { m_pcActionForTest = std::move(action); }

private:
    enum class DeviceMode : int32_t { Idle = 0, Boot = 1, Run = 2, Shutdown = 3 };
    enum class BootStep : int32_t {
        CheckSetup = 0,
        WaitSetup = 1,
        Orientation = 2,
        Network = 3,
        WaitReporting = 4,
        WaitCore = 5,
        WaitRedButton = 6,
        WaitServices = 7,
        WaitApp = 8,
    };
    enum class RunState : int32_t { Entering = 0, Local = 1, Online = 2 };
    enum class ShutdownStep : int32_t {
        Start = 0,
        WaitUI = 1,
        WaitApp = 2,
        WaitServices = 3,
        WaitCore = 4,
        WaitReporting = 5,
    };

    struct QueuePair {
        CAppBusQueue* out = nullptr;
        CAppBusQueue* in = nullptr;
    };
    using PeerFlags = std::array<bool, kPeerCount>;
    using PacketHandler = void (CStallDevice::*)(Peer source, std::unique_ptr<CAppBusPacket> packet);

    // periodic: the step of the period, which also does the run mode's upkeep.
    void Step(bool periodic = true);
    // A step, then another at once when it left work for one (see ProgressMark and HasWorkForNextTick).
    void Pass(bool periodic);
    // Changes whenever a step moves one of the machines on or takes an answer.
    uint64_t ProgressMark() const;
    // True while a step could do nothing but take the components' packets: the worker then sleeps until one comes.
    bool WaitsOnlyForPackets() const;
    void StepConnection();
    void StepDeviceMode(bool periodic);

    void ConnectionIdle();
    void ConnectionWaitReconnect();
    void ConnectionConnecting();
    void ConnectionWaitDeviceType();
    void ConnectionWaitStallLogin();
    // One step of waiting for the store's answer to a login message: true once it has come; losses,
    // time-outs and other messages are handled here.
    bool LoginAnswerArrived(const char* answer, const char* timeoutText, int timeoutReason);
    void ConnectionOnline();
    // The link was disabled while connecting or logging in.
    void StopTryingToConnect();
    // The connection ended while logging in.
    void LoginConnectionLost();
    void DisconnectClient();

    // The store's device messages. Pop gives null when there is none or the step's share has been read;
    // unreadable ones on the way are logged and dropped.
    std::unique_ptr<CVOLM4_DeviceCommand> PopDeviceMessage();
    void SendDeviceMessage(std::unique_ptr<CVOLM4_DeviceCommand> message);
    void SendDeviceType();
    void SendStallLogin();
    void HandleDeviceMessages();
    void HandleStallCommand(std::unique_ptr<CVOLM4_DeviceCommand> message);
    void HandleDataMessage(std::unique_ptr<CVOLM4_DeviceCommand> message);

    // Store traffic of the service channels.
    void CreateChannels();
    void RegisterChannel(const std::string& name, std::unique_ptr<CBaseServiceChannel> channel);
    void DeleteChannels();
    void RouteServicePacket(const std::string& serviceId, std::unique_ptr<CVOLM4_ServicePacket> packet);
    void SendServicePacket(std::unique_ptr<CVOLM4_ServicePacket> packet);
    // Every channel ticked and its packets sent while online; otherwise those worth keeping wait and the others
    // are lost.
    void PumpChannels();
    // After the store link is lost: each channel hands on what the link brought and forgets its conversation.
    void TellChannelsLinkLost();

    void StepIdle();
    void StepBoot();
    void StepRun(bool periodic);
    void StepShutdown();

    void BootCheckSetup();
    void BootWaitSetup();
    void BootOrientation();
    void BootNetwork();
    void BootWaitReporting();
    void BootWaitCore();
    void BootWaitRedButton();
    void BootWaitServices();
    void BootWaitApp();

    void RunEntering();
    void RunLocal();
    void RunOnline();
    bool TakeShutdownRequest();

    void ShutdownStart();
    void ShutdownWaitUI();
    void ShutdownWaitApp();
    void ShutdownWaitServices();
    void ShutdownWaitCore();
    void ShutdownWaitReporting();

    // True when every listed flag is set or the wait for them has run out; otherwise drains the queues and
    // shows the progress text.
    bool AllAnswered(const PeerFlags& flags, std::initializer_list<Peer> peers, const std::string& progress,
                     bool booting);
    static void ClearFlags(PeerFlags& flags, std::initializer_list<Peer> peers);

    void DrainComponentQueues();
    void DispatchComponentPacket(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnBootAnswer(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnShutdownAnswer(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnAdminCloseApp(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnAdminOsRebootSoft(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnAdminOsShutdownSoft(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnAdminLogOff(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnRebootNow(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnShutdownNow(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnSetupDone(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnUIShutDown(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnSoftwareCloseApp(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnSoftwareOsReboot(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnSoftwareOsShutdown(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void OnReloadConfig(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void ForwardToFileTransfer(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void ForwardPackageToRequester(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void ForwardPendingPackage(Peer source, std::unique_ptr<CAppBusPacket> packet);
    void ProposeSoftwareShutdown(const CAppBusPacket& packet, ShutdownAction action, int32_t installReason,
                                 int32_t upgradeReason, int32_t otherReason);

    void ReadSetupConfig();
    void ReadDeviceConfig();
    void ResetState();
    void ReloadConfig();
    void ApplyDynamicConfig();
    bool IsSetUp() const;

    bool GetProposals(BootShutdownProposals& proposals);
    bool SetProposals(const BootShutdownProposals& proposals);

    void EnableConnection();
    void DisableConnection();
    bool IsOnline() const { return m_connectionState == ConnectionState::Online; }
    bool IsOffline() const;

    void SendToPeer(Peer peer, std::unique_ptr<CAppBusPacket> packet);
    void SendControl(Peer peer, const char* resource);
    void BroadcastLinkState(const char* resource);
    void SendStartupMessage(const std::string& text);
    void SendShutdownMessage(const std::string& text);
    void SendProgressText(const char* resource, std::string& lastText, const std::string& text);
    void SendOrientation();
    void SendToModuleManager(const char* resource);

    CWorkerThread m_worker;
    uint32_t m_periodMs = kPeriodMs;
    std::atomic<uint64_t> m_stepCount { 0 };
    bool m_leftRunning = false;
    std::array<QueuePair, kPeerCount> m_peers {};
    // The service channels by name, in name order.
    std::map<std::string, std::unique_ptr<CBaseServiceChannel>> m_channels;

    ConnectionState m_connectionState = ConnectionState::Idle;
    CVOLM4ConnectionClient m_client;
    // What is left of the step's share of store messages.
    int m_storeMessagesLeft = 0;
    std::string m_rootFolder;
    int32_t m_stallOrientation = 0;
    int32_t m_stallNumber = -1;
    int32_t m_storeNumber = -1;
    std::string m_storeAddress;
    int32_t m_storePort = 0;
    std::string m_networkType;
    std::string m_dnsServers;
    CTimer m_reconnectTimer;
    int32_t m_reconnectTimeoutSeconds = 0;
    int32_t m_scriptTimeoutSeconds = 600;
    CTimer m_handshakeTimer;
    bool m_timeResyncEnabled = false;
    CTimer m_timeResyncTimer;
    int32_t m_timeResyncTimeoutSeconds = 0;
    std::string m_stallType;
    int32_t m_logLevel = 3;
    int32_t m_logDays = 30;
    bool m_mayChangeComputerSettings = false;
    bool m_connectNow = false;
    bool m_linkEnabled = false;
    // Written by ProposeShutdown from any thread.
    std::atomic<int32_t> m_shutdownReason { 0 };

    std::atomic<DeviceMode> m_mode { DeviceMode::Idle };
    BootStep m_bootStep = BootStep::CheckSetup;
    RunState m_runState = RunState::Entering;
    ShutdownStep m_shutdownStep = ShutdownStep::Start;
    BootShutdownProposals m_proposals;
    CMutex m_proposalsMutex;
    bool m_setupDone = false;
    std::string m_lastStartupMessage;
    std::string m_lastShutdownMessage;

    int32_t m_selfHealTimeoutSeconds = 0;
    int32_t m_networkRestartTries = 0;
    CTimer m_selfHealTimer;
    int32_t m_lowMemoryThresholdBytes = 0;
    int32_t m_fileCheckPollSeconds = 0;
    int32_t m_fileCheckThresholdSeconds = 0;
    CTimer m_fileCheckTimer;

    PeerFlags m_booted {};
    PeerFlags m_shutDown {};
    bool m_uiShutDown = false;

    // ---- Store commands, and the bounds of the boot and shutdown waits (StallCommands.cpp) ----
    // A batch of store scripts runs one script after another while the device keeps stepping; commands that
    // arrive meanwhile wait behind it, so that the answers leave in the order the commands came.
    struct ScriptBatch {
        std::unique_ptr<CVOLM4_DeviceCommand> command;
        std::vector<std::string> scripts;
        size_t next = 0;
        int pid = -1;
        std::string file;
        // Runs from the start of each script: one that outlives the limit is ended with its process group.
        CTimer limit;
        // The link it came on went down: its answer has nowhere to go.
        bool linkLost = false;
    };
    // An effect may keep the command to answer it later; the command it leaves is answered at once.
    using CommandEffect = void (CStallDevice::*)(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    // The effect of a command that is answered; null for one consumed without an answer.
    static CommandEffect FindCommand(const std::string& resource);
    void ExecuteStallCommand(std::unique_ptr<CVOLM4_DeviceCommand> command);
    void StepStallCommands();
    void CommandHardRestart(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandSoftRestart(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandOsRebootSoft(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandOsRebootHard(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandOsShutdownSoft(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandOsShutdownHard(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandScript(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandGetFiles(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    void CommandSonarRecord(std::unique_ptr<CVOLM4_DeviceCommand>& command);
    // Starts the batch's next script; false when none is left.
    bool StartNextScript();
    void PollScript();
    // Ends the running script with its process group when it has outlived the limit.
    void EndOverdueScript();
    // False when the whole text could not be written.
    bool WriteScriptFile(const std::string& text, const std::string& fileName);
    // The pid of the started script, -1 when it could not be started.
    int RunScript(const std::string& fileName);
    void AbandonScripts();
    // Ends a script still running when the device stops, with everything it started, and reaps it.
    void EndScriptAtStop(ScriptBatch& batch);
    // The IDLE step's reboot, shutdown or log-off; a refused one boots the components again. Under the dry run
    // the program closes, as the machine going down would close it.
    void CarryOutPcAction(ShutdownAction action);
    // In IDLE after an accepted reboot, shutdown or log-off: once the machine has stayed up for longer than it
    // may, the program closes (its supervisor starts it again).
    void CloseWhenPcActionOverdue();
    // True when every listed flag is set, or once the current step has waited longer than it may for them:
    // then the missing ones are logged.
    bool MayGoOn(const PeerFlags& flags, std::initializer_list<Peer> peers, bool booting);

    std::unique_ptr<ScriptBatch> m_scriptBatch;
    std::deque<std::unique_ptr<CVOLM4_DeviceCommand>> m_waitingCommands;
    std::function<bool(ShutdownAction)> m_pcActionForTest;
    CTimer m_answerWaitTimer;
    // The step the answer wait timer runs for; -1 when none.
    int m_answerWaitStep = -1;
    // The accepted PC action the program waits in IDLE to be ended by ("OS reboot"); null when none.
    const char* m_awaitedPcAction = nullptr;
    CTimer m_pcActionTimer;
    // ---- Upkeep of the stall PC and the network settings check (StallDeviceUpkeep.cpp,
    // NetworkSettingsCheck.cpp) ----
    // The PC actions: true when the system took the request.
    bool RebootNow();
    bool ShutdownNow();
    bool LogOffCurrentUser();
    void CheckLowMemory();
    void FileCheckTick();
    void ConfigureTimeServer();
    void StartTimeResync();
    void TimeResyncTick();
    // Going local: the resync is no longer watched (it runs on).
    void StopTimeResyncWatch();
    void CheckNetworkSettings();
    int32_t ReadNetworkRestartCount();
    bool WriteNetworkRestartCount();
    void RemoveNetworkRestartCountFile();
    std::string NetworkRestartCountPath() const;

    // What the file check thread keeps from pass to pass; shared with it, so it never touches the device.
    struct FileCheckRecord {
        int32_t state = 0;
        CSystemTime firstSeenTooLarge;  // UTC
    };
    static int FileCheckThread(FileCheckRecord& record);

    bool m_lowMemory = false;
    bool m_memoryStatusFailing = false;
    // Paces the log line of a memory status that keeps failing.
    static constexpr int64_t kMemoryStatusLogSeconds = 60;
    CTimer m_memoryStatusLogTimer;
    bool m_fileCheckRunning = false;
    std::shared_ptr<FileCheckRecord> m_fileCheck = std::make_shared<FileCheckRecord>();
    CThread m_fileCheckThread;
    int32_t m_timeResyncState = 0;
    std::shared_ptr<CSystemCommandRun> m_resyncProcess;
    CSystemTime m_resyncStart;
    CSystemTime m_resyncEnd;
    CStopwatch m_resyncStopwatch;
    int32_t m_networkRestartCount = 0;
};
