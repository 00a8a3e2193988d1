#pragma once

#include "data/volm4/PaymentInfo.h"
#include "utilities/app_bus/ComponentMode.h"
#include "tillward/comm/PaymentLinkFrame.h"
#include "utilities/Stopwatch.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/socket_transport/SocketTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The stall's end of the payment link to the payment processor program. It has one bus, "PaymentService",
// wired to the payment service: requests and outgoing records come in on it, connection replies and
// received records go back on it. It never decides when to connect, disconnect or send.
class CPaymentProcessorClient : public CAppBusNode {
public:
    static constexpr const char* kBusName = "PaymentService";
    static constexpr uint32_t kPeriodMs = 100;
    // The connect runs over several passes so that the thread never blocks; a peer that neither accepts nor
    // refuses within this time counts as a failed attempt.
    static constexpr float kConnectTimeoutSeconds = 5.0f;

    CPaymentProcessorClient();
    ~CPaymentProcessorClient() override;

    void SetServiceInQueue(CAppBusQueue* queue);
    void SetServiceOutQueue(CAppBusQueue* queue);

    // Adds the bus and its routes; the client back to its start state.
    void RegisterRoutes();

    // Resets the stop event and starts the worker.
    bool Start();
    // Sets the stop event with 1 and waits for the worker like every other component, so that the queues it
    // uses are never cleared under it. False when it was left running.
    bool Stop();
    bool IsLeftRunning() const { return m_leftRunning; }

    // The process's socket clean-up, at exit.
    void CleanupWinsock();

    // Frames the record and queues it on the transport.
    void SendPaymentInfo(std::unique_ptr<CPaymentInfo> record);

    // Passes the worker has finished: tests wait on it before they look for what must not have happened.
    uint64_t GetPassCount() const { return m_passes.load(); }

private:
    void Step();
    void OnSendPacket(const std::string& bus, std::unique_ptr<CAppBusPacket> packet);
    void OnConnectRequest(const std::string& bus, std::unique_ptr<CAppBusPacket> packet);
    void OnDisconnectRequest(const std::string& bus, std::unique_ptr<CAppBusPacket> packet);

    void PumpLink();
    void Connect();
    // Finishes a connect under way, or gives it up after kConnectTimeoutSeconds.
    void PollPendingConnect();
    void ConnectFailed();
    void Connected(SocketHandle socket);
    void FlushOutgoing();
    void ReadIncoming();
    void PostConnectReply(bool success);
    void PostDisconnected();

    ComponentMode m_mode = ComponentMode::Idle;
    CWorkerThread m_worker;
    bool m_leftRunning = false;
    std::string m_processorAddress;
    int m_processorPort = 0;
    bool m_connectRequested = false;
    bool m_disconnectRequested = false;
    CSocketTransport m_transport;
    CPaymentLinkFrameReader m_receiveBuffer { "PaymentProcessorClient" };
    int m_keepAliveIdleMs = 5000;
    int m_keepAliveRetryMs = 100;
    SocketHandle m_connectingSocket = kInvalidSocket;
    CStopwatch m_connectWatch;
    std::atomic<uint64_t> m_passes { 0 };
};
