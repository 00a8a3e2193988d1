/*
 * Listens for one payment client and passes records between its socket and the manager's bus.
 * StepLink goes from Idle through Listen to Serve, one state a step; in Serve, bus packets first
 * queue their frames, then ServiceClient accepts a client or exchanges data with the current one.
 * Periodic steps and early wakes share this path. Init comes before StartThread, and Shutdown
 * after WaitForStop has returned true, since the steps use the sockets and the reader without a
 * lock.
 */
#include "tillward/comm/PaymentProcessorServer.h"

#include "utilities/MemoryBuffer2.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/socket_transport/SocketFunctions.h"

namespace {

constexpr const char* kPaymentProcessorServerCategory = "ClientConnectionManager";
using Slot = CAppBusPacket::PayloadIndex;

}  // namespace

CPaymentProcessorServer::CPaymentProcessorServer()
    : m_reader(kPaymentProcessorServerCategory)
{
    m_worker.SetName("PaymentServer");
    SetWorkerWake(m_worker.GetWake());
}

CPaymentProcessorServer::~CPaymentProcessorServer()
{
    // The worker steps this object: it must be gone before the members it uses.
    m_worker.Stop();
    if (m_listenSocket != kInvalidSocket) {
        CloseTcpIpSocket(m_listenSocket);
    }
}

void CPaymentProcessorServer::Init(int port)
{
    AddBus(kBusName);
    AddRoute(kBusName, "POST", "/send/packet", this, &CPaymentProcessorServer::OnSendPacket);
    m_linkState = LinkState::Idle;
    m_reader.Clear();
    InitializeSockets();
    // Just stored: the port is bound later, by Listen on the worker, so a port in use shows up
    // there and not as a failure of Init.
    m_port = port;
}

void CPaymentProcessorServer::SetInQueue(CAppBusQueue* queue)
{
    CAppBusNode::SetInQueue(kBusName, queue);
}

void CPaymentProcessorServer::SetOutQueue(CAppBusQueue* queue)
{
    CAppBusNode::SetOutQueue(kBusName, queue);
}

bool CPaymentProcessorServer::StartThread()
{
    // Early wakes pass false and the timer's Step passes true; StepLink needs the difference to
    // time the listen retry.
    m_worker.SetWakeStep([this] { StepLink(false); }, [this](std::vector<int>& sockets) { WatchedSockets(sockets); });
    return m_worker.Start(kPeriodMs, [this] { Step(); });
}

void CPaymentProcessorServer::Stop() { m_worker.RequestStop(); }

bool CPaymentProcessorServer::WaitForStop()
{
    return m_worker.Stop();
}

// A client still connected is dropped without a "/disconnected" packet to the manager.
void CPaymentProcessorServer::Shutdown()
{
    m_transport.Close();
    if (m_listenSocket != kInvalidSocket) {
        CloseTcpIpSocket(m_listenSocket);
    }
    CleanupSockets();
}

int CPaymentProcessorServer::GetListenPort() const
{
    // Asks the socket rather than returning m_port: with port 0 the system picks the port, and
    // this gives the one picked.
    return m_listenSocket == kInvalidSocket ? -1 : GetLocalPort(m_listenSocket);
}

void CPaymentProcessorServer::Step() { StepLink(true); }

// The listen socket is watched even while a client is served, so that a second client wakes the
// worker and is refused promptly.
void CPaymentProcessorServer::WatchedSockets(std::vector<int>& sockets) const
{
    if (m_linkState != LinkState::Serve) {
        return;
    }
    if (m_listenSocket != kInvalidSocket) {
        sockets.push_back(m_listenSocket);
    }
    if (m_transport.GetSocket() != kInvalidSocket) {
        sockets.push_back(m_transport.GetSocket());
    }
}

void CPaymentProcessorServer::StepLink(bool periodic)
{
    switch (m_linkState) {
    case LinkState::Idle:
        m_linkState = LinkState::Listen;
        break;
    case LinkState::Listen:
        Listen();
        // Entered even if Listen failed: Serve makes the retries, and the manager's packets are
        // taken meanwhile.
        m_linkState = LinkState::Serve;
        break;
    case LinkState::Serve:
        // The retry counts periodic steps only: a wake for queued work does not bring it closer.
        if (periodic && m_listenSocket == kInvalidSocket && --m_stepsUntilListenRetry <= 0) {
            Listen();
        }
        // Before ServiceClient, so that records the manager has posted go out in this same step.
        ProcessPackets(kBusName);
        ServiceClient();
        break;
    }
}

void CPaymentProcessorServer::Listen()
{
    // Counted down by periodic steps while there is no listen socket: set to 10, it reaches 0 on
    // the tenth step of 100 ms, about one second later.
    m_stepsUntilListenRetry = kListenRetrySteps;
    SocketHandle socket = CreateListenSocket();
    // Holds the log format of the first setup call that failed; null means all succeeded. The
    // socket is made non-blocking because AcceptClient is called in steps where no client may be
    // waiting, and the worker must not stop there.
    const char* failure = nullptr;
    if (socket == kInvalidSocket) {
        failure = "Could not create listen socket: error %d";
    } else if (SetSocketBlocking(socket, false) != 0 || BindAddress(socket, kListenAddress, m_port) != 0) {
        failure = "Could not bind listen socket: error %d";
    } else if (ListenSocket(socket, kListenBacklog) != 0) {
        failure = "Error starting listen socket: error %d";
    }
    if (!failure) {
        m_listenSocket = socket;
        m_lastListenError = 0;
        LOG_INFO(kPaymentProcessorServerCategory, "Listening for payment client on port %d",
                 GetLocalPort(m_listenSocket));
        return;
    }
    // Read before the socket is closed, as closing could replace the error that is to be logged
    // and compared.
    const int error = GetSocketError();
    if (socket != kInvalidSocket) {
        CloseTcpIpSocket(socket);
    }
    // Retried every second: only a new reason is worth an Error line.
    if (error != m_lastListenError) {
        LOG_ERROR(kPaymentProcessorServerCategory, failure, error);
    } else {
        LOG_DEBUG(kPaymentProcessorServerCategory, failure, error);
    }
    m_lastListenError = error;
}

void CPaymentProcessorServer::ServiceClient()
{
    // A client accepted now is served from the next step on.
    if (!m_transport.IsConnected()) {
        AcceptWaitingClient();
        return;
    }
    // A failed send skips the receive; either failure ends the connection.
    const bool connected = m_transport.SendQueued() && m_transport.Receive();
    // Done before the loss is handled: complete records that came in before the end reach the
    // manager ahead of "/disconnected", and the Clear below then discards just what is left over.
    TakeFrames();
    if (!connected) {
        LOG_INFO(kPaymentProcessorServerCategory, "Disconnected");
        // Half a frame of this client must not run into the first frame of the next one.
        m_reader.Clear();
        PostToManager("/disconnected");
        return;
    }
    RefuseWaitingClients();
}

void CPaymentProcessorServer::AcceptWaitingClient()
{
    if (m_listenSocket == kInvalidSocket) {
        return;
    }
    const SocketHandle client = AcceptClient(m_listenSocket);
    if (client == kInvalidSocket) {
        // Would-block simply means that no client is waiting, the usual case, and is not logged.
        if (!IsWouldBlock()) {
            LOG_ERROR(kPaymentProcessorServerCategory, "Socket error on Accept: %d", GetSocketError());
        }
        return;
    }
    LOG_INFO(kPaymentProcessorServerCategory, "Connected");
    m_reader.Clear();
    m_transport.Attach(client);
    PostToManager("/connected");
}

void CPaymentProcessorServer::RefuseWaitingClients()
{
    if (m_listenSocket == kInvalidSocket) {
        return;
    }
    // Closed at once rather than left waiting in the backlog, where the kernel would take its requests and
    // hand them over, stale, once the current client leaves.
    for (SocketHandle waiting = AcceptClient(m_listenSocket); waiting != kInvalidSocket;
         waiting = AcceptClient(m_listenSocket)) {
        LOG_WARNING(kPaymentProcessorServerCategory, "Refused a second payment client: one is already served");
        ShutdownSocket(waiting, kShutdownBoth);
        CloseTcpIpSocket(waiting);
    }
}

// Chunks need not match frames: one may hold several frames or part of one. An incomplete frame
// stays in m_reader until a later step brings the rest.
void CPaymentProcessorServer::TakeFrames()
{
    while (std::unique_ptr<CMemoryBuffer2> chunk = m_transport.TakeReceived()) {
        m_reader.Append(chunk->GetData(), chunk->GetSize());
    }
    for (std::unique_ptr<CPaymentInfo>& record : m_reader.TakeRecords()) {
        LOG_TRACE(kPaymentProcessorServerCategory, "Received packet for %s", record->GetOperation().c_str());
        PostToManager("/receive/packet", std::move(record));
    }
}

void CPaymentProcessorServer::OnSendPacket(const std::string&, std::unique_ptr<CAppBusPacket> packet)
{
    std::unique_ptr<CPaymentInfo> record = packet->TakePayload<CPaymentInfo>(Slot::First);
    // SendPaymentInfo dereferences the record, so a packet without one has to stop here.
    if (!record) {
        LOG_ERROR(kPaymentProcessorServerCategory, "Packet to send without a payment record");
        return;
    }
    SendPaymentInfo(std::move(record));
}

void CPaymentProcessorServer::SendPaymentInfo(std::unique_ptr<CPaymentInfo> record)
{
    // Queued whether or not a client is connected: a record posted between clients goes to the next one.
    std::unique_ptr<CMemoryBuffer2> frame = payment_link::EncodeFrameBuffer(*record);
    if (!frame) {
        LOG_ERROR(kPaymentProcessorServerCategory, "Payment record for %s too large for a frame; not sent",
                  record->GetOperation().c_str());
        return;
    }
    m_transport.QueueSend(std::move(frame));
}

// Without a record the first slot stays unset, as for "/connected" and "/disconnected"; the
// manager checks for the payload on "/receive/packet".
void CPaymentProcessorServer::PostToManager(const char* resource, std::unique_ptr<CPaymentInfo> record)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    if (record) {
        packet->SetPayload(Slot::First, std::move(record));
    }
    SendPacket(kBusName, std::move(packet));
}
