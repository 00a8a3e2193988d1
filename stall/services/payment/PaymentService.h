#pragma once

#include "data/volm4/PaymentInfo.h"
#include "stall/StallComponent.h"
#include "stall/services/payment/PaymentReports.h"
#include "utilities/Stopwatch.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

enum class PaymentLinkState : int32_t {
    Disconnected = 0,
    Connecting = 1,
    AwaitingEcho = 2,
    KilledWaiting = 3,
    LaunchedWaiting = 4,
    AwaitingStatus = 5,
    Online = 6,
};

enum class PaymentUser : int32_t {
    None = -1,
    Retail = 0,
    CarhopAssist = 1,
    Admin = 2,
};

// Keeps the payment processor program running and carries payment records between it and the modules: it
// connects through the payment processor client, checks the program with a periodic ECHO, waits for its
// running state, and kills and restarts it when it does not connect or stops answering. It talks to the
// stall device, the three modules and the payment processor client over queue pairs; it has no clean-up step.
class CPaymentService : public CStallComponent {
public:
    CPaymentService();

    void Initialize();

    void SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin);
    void SetCarhopAssistModuleQueues(CAppBusQueue* toCarhop, CAppBusQueue* fromCarhop);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);
    void SetProcessorClientQueues(CAppBusQueue* toClient, CAppBusQueue* fromClient);
    // Before Start; null keeps the reports that do nothing.
    void SetReports(CPaymentReports* reports);

    // Mode Run and link state Online. On the service's thread, or before Start and after Stop.
    bool IsOnline() const;
    // ErrorCode "SUCCESS" and a State other than "Inactive", "Bootup" and "Shutdown".
    static bool IsProcessorRunning(const CPaymentInfo& record);

private:
    // The stall device's packets are taken only where the link allows (Idle, and ProcessPeerPackets in Run);
    // in the other states, Boot and Shutdown they stay queued.
    void Step() override;
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;

    void ReadConfig();
    void ReadTimeouts();
    void ApplyTimeouts();

    // The link, one small function per state.
    void StepProcessorLink();
    void StepDisconnected();
    void StepConnecting();
    void StepAwaitingEcho();
    void StepKilledWaiting();
    void StepLaunchedWaiting();
    void StepAwaitingStatus();
    void StepOnline();
    void SetLinkState(PaymentLinkState state) { m_linkState = state; }

    void OnConnectFailed();
    // No answer to a connect request within the reconnect interval.
    void OnConnectNotAnswered();
    void OnEchoTimeout();
    void OnRefresh();
    void OnEchoReceived();
    // The modules were told the processor is online; now it is not.
    void LeaveOnline();
    // Kills the processor program and waits (KilledWaiting); false when no process was terminated.
    bool KillAndWait(int32_t reason, const char* killedText);
    // Starts the processor program and waits (LaunchedWaiting); false when it could not be started.
    bool LaunchAndWait();
    bool KillProcessor();
    bool LaunchProcessor();
    std::string ProcessorPath() const;

    void CheckTimers();
    void SendEcho();
    void SendQueryStatus();
    // A record of the service's own, as POST "/send/packet" to the client.
    void SendToProcessor(std::unique_ptr<CPaymentInfo> record);
    void SendConnectRequest();
    void SendDisconnectRequest();
    void PostToClient(std::unique_ptr<CAppBusPacket> packet);
    void PostToSalesModules(const char* resource);

    void ProcessPeerPackets();
    void ProcessAdminPackets();
    void ProcessRetailPackets();
    void ProcessCarhopPackets();
    void ProcessModulePackets(CAppBusQueue* queue, PaymentUser user, const char* activeText);
    void ProcessClientPackets();
    std::unique_ptr<CAppBusPacket> TakeClientPacket();
    void LogUnexpectedPacket(const CAppBusPacket& packet, bool fullStop = false);
    void RouteProcessorPacket(std::unique_ptr<CAppBusPacket> packet);
    void UpdateStatesFromApp(const CPaymentInfo* record);
    void UpdateStatesFromProcessor(const CPaymentInfo* record);

    CAppBusQueue* m_toAdmin = nullptr;
    CAppBusQueue* m_fromAdmin = nullptr;
    CAppBusQueue* m_toCarhop = nullptr;
    CAppBusQueue* m_fromCarhop = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;
    CAppBusQueue* m_toClient = nullptr;
    CAppBusQueue* m_fromClient = nullptr;
    CPaymentReports m_noReports;
    CPaymentReports* m_reports = &m_noReports;

    PaymentLinkState m_linkState = PaymentLinkState::Disconnected;
    std::string m_rootFolder;
    std::string m_processorAddress = "127.0.0.1";
    int m_processorPort = 8013;
    std::string m_executableFolder;
    std::string m_executableName;
    int m_heartbeatTimeoutSeconds = 2;
    int m_heartbeatIntervalSeconds = 30;
    int m_reconnectIntervalSeconds = 15;
    int m_keepAliveIdleMs = 30000;
    int m_keepAliveRetryMs = 1000;
    bool m_processorConnected = false;
    CTimer m_reconnectTimer;
    bool m_connectPending = false;
    // The pending connect is the one made when a start's wait ended, ahead of the reconnect interval.
    bool m_connectAfterStart = false;
    CTimer m_statusRecheckTimer;
    bool m_recheckNow = false;
    CStopwatch m_processWait;
    CTimer m_heartbeatTimer;
    CTimer m_echoTimeout;
    bool m_echoOutstanding = false;
    bool m_acceptingPayment = false;
    PaymentUser m_activeUser = PaymentUser::None;
};
