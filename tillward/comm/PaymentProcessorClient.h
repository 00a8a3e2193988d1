#pragma once

#include "stall/ComponentMode.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <memory>
#include <string>

// The stall's end of the payment link to the payment processor program. It has one bus, "PaymentService",
// wired to the payment service: requests and outgoing records come in on it, connection replies and
// received records go back on it. It never decides when to connect, disconnect or send.
class CPaymentProcessorClient : public CAppBusNode {
public:
    static constexpr const char* kBusName = "PaymentService";
    static constexpr uint32_t kPeriodMs = 100;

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

private:
    void Step();
    void OnSendPacket(const std::string& bus, std::unique_ptr<CAppBusPacket> packet);
    void OnConnectRequest(const std::string& bus, std::unique_ptr<CAppBusPacket> packet);
    void OnDisconnectRequest(const std::string& bus, std::unique_ptr<CAppBusPacket> packet);

    ComponentMode m_mode = ComponentMode::Idle;
    CWorkerThread m_worker;
    bool m_leftRunning = false;
    std::string m_processorAddress;
    int m_processorPort = 0;
    bool m_connectRequested = false;
    bool m_disconnectRequested = false;
    int m_keepAliveIdleMs = 5000;
    int m_keepAliveRetryMs = 100;
};
