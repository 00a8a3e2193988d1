/*
 * Runs the client side of the payment link as a small state machine on one worker thread. Route
 * handlers store connect and disconnect requests as flags and queue outgoing records as frames;
 * PumpLink, called after them in the same pass, then opens, polls, closes or serves the socket.
 * Received bytes collect in m_receiveBuffer until they form records, which go back on the bus
 * together with connect replies and loss notices. RegisterRoutes has to run before Start, because
 * the worker uses the members it sets without a lock.
 */
#include "tillward/comm/PaymentProcessorClient.h"

#include "utilities/MemoryBuffer2.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/socket_transport/SocketFunctions.h"

#include <cerrno>

namespace {

constexpr const char* kCategory = "PaymentProcessorClient";
using Slot = CAppBusPacket::PayloadIndex;

std::unique_ptr<CAppBusPacket> NewPacket(const char* resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    return packet;
}

}  // namespace

CPaymentProcessorClient::CPaymentProcessorClient()
{
    m_worker.SetName("PaymentClient");
    SetWorkerWake(m_worker.GetWake());
}

CPaymentProcessorClient::~CPaymentProcessorClient()
{
    // The worker steps this object: it must be gone before the members it uses.
    if (!m_leftRunning) {
        m_worker.Stop();
    }
    CloseTcpIpSocket(m_connectingSocket);
}

void CPaymentProcessorClient::SetServiceInQueue(CAppBusQueue* queue)
{
    SetInQueue(kBusName, queue);
}

void CPaymentProcessorClient::SetServiceOutQueue(CAppBusQueue* queue)
{
    SetOutQueue(kBusName, queue);
}

// Address, port, request flags and buffered bytes are reset here, but the keep-alive times are
// not: they keep their last values until a connect request brings new ones.
void CPaymentProcessorClient::RegisterRoutes()
{
    AddBus(kBusName);
    AddRoute(kBusName, "POST", "/send/packet", this, &CPaymentProcessorClient::OnSendPacket);
    AddRoute(kBusName, "POST", "/payment/service/connect", this, &CPaymentProcessorClient::OnConnectRequest);
    AddRoute(kBusName, "POST", "/payment/service/disconnect", this, &CPaymentProcessorClient::OnDisconnectRequest);
    m_mode = ComponentMode::Idle;
    m_receiveBuffer.Clear();
    m_processorAddress.clear();
    m_processorPort = 0;
    m_connectRequested = false;
    m_disconnectRequested = false;
}

bool CPaymentProcessorClient::Start()
{
    m_worker.SetWakeStep([this] { Step(); },
                         [this](std::vector<int>& sockets) {
                             // A connect still under way has its socket in m_connectingSocket, not
                             // in the transport, so it is not watched here; the periodic passes
                             // poll it.
                             if (m_transport.GetSocket() != kInvalidSocket) {
                                 sockets.push_back(m_transport.GetSocket());
                             }
                         });
    return m_worker.Start(kPeriodMs, [this] { Step(); });
}

bool CPaymentProcessorClient::Stop()
{
    if (m_worker.Stop()) {
        return true;
    }
    LOG_ERROR(kCategory, "PaymentClient thread did not stop within %u ms; it is left running",
              CWorkerThread::kStopTimeoutMs);
    m_leftRunning = true;
    return false;
}

void CPaymentProcessorClient::CleanupWinsock()
{
    CleanupSockets();
}

// The first two passes just move Idle to Boot and Boot to Run, so bus packets are handled from the
// third pass on.
void CPaymentProcessorClient::Step()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        m_mode = ComponentMode::Boot;
        break;
    case ComponentMode::Boot:
        m_mode = ComponentMode::Run;
        break;
    case ComponentMode::Run:
        // Routes run before the link is pumped, so a connect request or a record taken in this
        // pass is acted on in this pass too.
        ProcessPackets(kBusName);
        PumpLink();
        break;
    case ComponentMode::Shutdown:
        break;
    }
    // Counted last, so that a pass is included in GetPassCount after its work is done.
    m_passes.fetch_add(1);
}

void CPaymentProcessorClient::SendPaymentInfo(std::unique_ptr<CPaymentInfo> record)
{
    // A "/send/packet" without a record in its first slot ends up here as null and is ignored.
    if (!record) {
        return;
    }
    std::unique_ptr<CMemoryBuffer2> frame = payment_link::EncodeFrameBuffer(*record);
    if (!frame) {
        LOG_ERROR(kCategory, "Unable to frame packet for %s, dropping it.", record->GetOperation().c_str());
        return;
    }
    m_transport.QueueSend(std::move(frame));
}

// ---- Bus routes --------------------------------------------------------------------------------------------

void CPaymentProcessorClient::OnSendPacket(const std::string&, std::unique_ptr<CAppBusPacket> packet)
{
    // Without a link the record is dropped, not kept for the next connection; the processor's
    // server does the opposite and queues it.
    if (!m_transport.IsConnected()) {
        LOG_TRACE(kCategory, "No connection, unable to send packet.");
        return;
    }
    SendPaymentInfo(packet->TakePayload<CPaymentInfo>(Slot::First));
}

// Slots one to four are address, port, keep-alive idle and keep-alive retry in milliseconds. An
// absent slot leaves the earlier value: a request with just an address reuses the last port.
// Nothing is opened here; PumpLink does that, and while a link is up or an attempt is pending the
// request stays parked until that has ended.
void CPaymentProcessorClient::OnConnectRequest(const std::string&, std::unique_ptr<CAppBusPacket> packet)
{
    if (const std::string* address = packet->GetPayload<std::string>(Slot::First)) {
        m_processorAddress = *address;
    }
    if (const int32_t* port = packet->GetPayload<int32_t>(Slot::Second)) {
        m_processorPort = *port;
    }
    if (const int32_t* idle = packet->GetPayload<int32_t>(Slot::Third)) {
        m_keepAliveIdleMs = *idle;
    }
    if (const int32_t* retry = packet->GetPayload<int32_t>(Slot::Fourth)) {
        m_keepAliveRetryMs = *retry;
    }
    // The later request wins: a disconnect asked for before this connect must not close the link it makes.
    m_connectRequested = true;
    m_disconnectRequested = false;
}

// With an attempt under way the flag waits for its outcome: if it succeeds, the success reply goes
// out first and the next pass closes the link.
void CPaymentProcessorClient::OnDisconnectRequest(const std::string&, std::unique_ptr<CAppBusPacket>)
{
    // A connect parked behind the live link is given up with it.
    m_disconnectRequested = true;
    m_connectRequested = false;
}

// ---- The link ----------------------------------------------------------------------------------------------

void CPaymentProcessorClient::PumpLink()
{
    if (!m_transport.IsConnected()) {
        if (m_connectingSocket != kInvalidSocket) {
            PollPendingConnect();
        } else if (m_connectRequested) {
            // Cleared before the attempt, so a failed connect is not repeated until the service
            // asks again.
            m_connectRequested = false;
            Connect();
        }
        return;
    }
    if (m_disconnectRequested) {
        m_disconnectRequested = false;
        // A close that was asked for posts no "/payment/service/disconnected"; that notice is for
        // a link lost while sending or receiving.
        m_transport.Close();
        return;
    }
    FlushOutgoing();
    ReadIncoming();
}

// An attempt ends in one connect reply, sent from here, from Connected or from PollPendingConnect.
// Two requests taken before the same PumpLink share one attempt and so one reply.
void CPaymentProcessorClient::Connect()
{
    LOG_TRACE(kCategory, "Attempting to connect to %s:%d", m_processorAddress.c_str(), m_processorPort);
    addrinfo* addresses = nullptr;
    const int resolved = GetAddressInfo(m_processorAddress, m_processorPort, addresses);
    if (resolved != 0 || addresses == nullptr) {
        LOG_ERROR(kCategory, "GetAddressInfo failed with error %d", resolved);
        FreeAddressInfo(addresses);
        PostConnectReply(false);
        return;
    }
    SocketHandle socket = CreateTcpIpClientSocket(addresses);
    if (socket == kInvalidSocket) {
        LOG_ERROR(kCategory, "CreateTcpIpClientSocket returned INVALID_SOCKET");
        FreeAddressInfo(addresses);
        PostConnectReply(false);
        return;
    }
    const int connected = ConnectTcpIpClientSocket(socket, addresses);
    // Both results are read before FreeAddressInfo, since a further library call could overwrite
    // the socket error they depend on.
    const bool inProgress = connected != 0 && IsConnectInProgress();
    const int error = GetSocketError();
    FreeAddressInfo(addresses);

    if (connected == 0) {
        Connected(socket);
    } else if (inProgress) {
        m_connectingSocket = socket;
        m_connectWatch.Restart();
        // Polled at once, so a connect that has completed by now does not wait for the next pass.
        PollPendingConnect();
    } else {
        LOG_WARNING(kCategory, "ConnectTcpIpClientSocket failed with error %d", error);
        CloseTcpIpSocket(socket);
        PostConnectReply(false);
    }
}

void CPaymentProcessorClient::PollPendingConnect()
{
    int error = 0;
    switch (PollConnect(m_connectingSocket, 0, error)) {
    case ConnectStatus::Connected: {
        const SocketHandle socket = m_connectingSocket;
        // Given up before the hand-over: from here the transport holds the socket, and PumpLink
        // and the destructor must not treat it as a pending one.
        m_connectingSocket = kInvalidSocket;
        Connected(socket);
        return;
    }
    case ConnectStatus::InProgress:
        // Measured from the start of this attempt: at 4.9 s the pass returns and a later one polls
        // again, at 5.0 s the attempt fails with ETIMEDOUT.
        if (m_connectWatch.GetElapsedSeconds() < kConnectTimeoutSeconds) {
            return;
        }
        error = ETIMEDOUT;
        break;
    case ConnectStatus::Failed:
        break;
    }
    LOG_WARNING(kCategory, "ConnectTcpIpClientSocket failed with error %d", error);
    CloseTcpIpSocket(m_connectingSocket);
    PostConnectReply(false);
}

// Both ways to succeed, at once in Connect or later in PollPendingConnect, meet here. The reply is
// posted last, when the transport is ready to take records.
void CPaymentProcessorClient::Connected(SocketHandle socket)
{
    LOG_INFO(kCategory, "Successfully connected");
    // Bytes left from the last connection end mid-frame; kept, they would swallow the first frames of this one.
    m_receiveBuffer.Clear();
    m_transport.Attach(socket);
    m_transport.EnableKeepAlive(m_keepAliveIdleMs, m_keepAliveRetryMs);
    PostConnectReply(true);
}

void CPaymentProcessorClient::FlushOutgoing()
{
    if (!m_transport.SendQueued()) {
        LOG_INFO(kCategory, "Disconnected");
        PostDisconnected();
    }
}

void CPaymentProcessorClient::ReadIncoming()
{
    // The connection is tested again because FlushOutgoing may just have lost it; that loss has
    // been posted already.
    if (m_transport.IsConnected() && !m_transport.Receive()) {
        LOG_INFO(kCategory, "Disconnected");
        PostDisconnected();
    }
    // Runs after a loss as well, so records that arrived before the end are still delivered; they
    // follow the disconnect notice on the bus.
    while (std::unique_ptr<CMemoryBuffer2> chunk = m_transport.TakeReceived()) {
        m_receiveBuffer.Append(chunk->GetData(), chunk->GetSize());
    }
    for (std::unique_ptr<CPaymentInfo>& record : m_receiveBuffer.TakeRecords()) {
        LOG_TRACE(kCategory, "Received packet for %s", record->GetOperation().c_str());
        std::unique_ptr<CAppBusPacket> packet = NewPacket("/receive/packet");
        packet->SetPayload(Slot::First, std::move(record));
        SendPacket(kBusName, std::move(packet));
    }
}

// The reply has the same resource as the request; the type "RESP" tells the two apart.
void CPaymentProcessorClient::PostConnectReply(bool success)
{
    std::unique_ptr<CAppBusPacket> packet = NewPacket("/payment/service/connect");
    packet->SetType("RESP");
    packet->SetSuccess(success);
    SendPacket(kBusName, std::move(packet));
}

void CPaymentProcessorClient::PostDisconnected()
{
    SendPacket(kBusName, NewPacket("/payment/service/disconnected"));
}
