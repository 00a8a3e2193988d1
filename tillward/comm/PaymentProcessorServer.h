#pragma once

#include "data/volm4/PaymentInfo.h"
#include "tillward/comm/PaymentLinkFrame.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/socket_transport/SocketTransport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The payment processor's end of the payment link. It listens on the local machine only (the stall runs on
// the same PC), serves one client at a time, turns every frame the client sends into a record posted to the
// manager, and writes every record the manager posts back to the client as a frame. It tells the manager
// when a client connects ("/connected") and when the connection ends ("/disconnected").
//
// All of its work runs on its own worker thread (or on the caller of Step in tests); it shares only the two
// queues of its bus.
class CPaymentProcessorServer : public CAppBusNode {
public:
    static constexpr const char* kBusName = "PaymentServiceManager";
    static constexpr uint32_t kPeriodMs = 100;
    static constexpr const char* kListenAddress = "127.0.0.1";
    static constexpr int kListenBacklog = 1;
    // A failed listen (the port still held by a program that is ending) is tried again after this many steps.
    static constexpr int kListenRetrySteps = 10;

    enum class LinkState : int32_t {
        Idle = 0,
        Listen = 1,
        Serve = 2,
    };

    CPaymentProcessorServer();
    ~CPaymentProcessorServer() override;

    // Adds the bus and its route, empties the receive buffer, prepares the process for sockets, keeps the port.
    void Init(int port);
    void SetInQueue(CAppBusQueue* queue);
    void SetOutQueue(CAppBusQueue* queue);

    // Resets the stop event and starts the worker (Step every 100 ms, and at once for a queued packet or data
    // from the client).
    bool StartThread();
    // Sets the stop event with 1; does not wait.
    void Stop();
    // Waits up to 3000 ms for the worker; false when it is still running (the server must then stay alive).
    bool WaitForStop();
    // Closes the client connection and the listen socket. Only once the worker has ended.
    void Shutdown();

    // One step of the link state machine.
    void Step();

    // For tests, between steps: the port listened on, -1 while not listening.
    int GetListenPort() const;
    LinkState GetLinkState() const { return m_linkState; }

private:
    // A periodic step, or one for work that woke the worker early.
    void StepLink(bool periodic);
    void WatchedSockets(std::vector<int>& sockets) const;
    void Listen();
    void ServiceClient();
    void AcceptWaitingClient();
    void RefuseWaitingClients();
    void TakeFrames();
    void OnSendPacket(const std::string& busName, std::unique_ptr<CAppBusPacket> packet);
    void SendPaymentInfo(std::unique_ptr<CPaymentInfo> record);
    void PostToManager(const char* resource, std::unique_ptr<CPaymentInfo> record = nullptr);

    CWorkerThread m_worker;
    LinkState m_linkState = LinkState::Idle;
    int m_port = 8013;
    SocketHandle m_listenSocket = kInvalidSocket;
    int m_stepsUntilListenRetry = 0;
    int m_lastListenError = 0;
    CSocketTransport m_transport;
    CPaymentLinkFrameReader m_reader;
};
