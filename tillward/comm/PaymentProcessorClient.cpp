#include "tillward/comm/PaymentProcessorClient.h"

#include "utilities/log_manager/Log_Manager.h"
#include "utilities/socket_transport/SocketFunctions.h"

namespace {

constexpr const char* kCategory = "PaymentProcessorClient";

}  // namespace

CPaymentProcessorClient::CPaymentProcessorClient()
{
    m_worker.SetName("PaymentClient");
}

CPaymentProcessorClient::~CPaymentProcessorClient() = default;

void CPaymentProcessorClient::SetServiceInQueue(CAppBusQueue* queue)
{
    SetInQueue(kBusName, queue);
}

void CPaymentProcessorClient::SetServiceOutQueue(CAppBusQueue* queue)
{
    SetOutQueue(kBusName, queue);
}

void CPaymentProcessorClient::RegisterRoutes()
{
    AddBus(kBusName);
    AddRoute(kBusName, "POST", "/send/packet", this, &CPaymentProcessorClient::OnSendPacket);
    AddRoute(kBusName, "POST", "/payment/service/connect", this, &CPaymentProcessorClient::OnConnectRequest);
    AddRoute(kBusName, "POST", "/payment/service/disconnect", this, &CPaymentProcessorClient::OnDisconnectRequest);
    m_mode = ComponentMode::Idle;
    m_processorAddress.clear();
    m_processorPort = 0;
    m_connectRequested = false;
    m_disconnectRequested = false;
}

bool CPaymentProcessorClient::Start()
{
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

void CPaymentProcessorClient::Step()
{
    ProcessPackets(kBusName);
}

void CPaymentProcessorClient::OnSendPacket(const std::string&, std::unique_ptr<CAppBusPacket>)
{
    // No link is made yet, so every record goes with its packet.
    LOG_TRACE(kCategory, "No connection, unable to send packet.");
}

void CPaymentProcessorClient::OnConnectRequest(const std::string&, std::unique_ptr<CAppBusPacket> packet)
{
    using Slot = CAppBusPacket::PayloadIndex;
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
    m_connectRequested = true;
}

void CPaymentProcessorClient::OnDisconnectRequest(const std::string&, std::unique_ptr<CAppBusPacket>)
{
    m_disconnectRequested = true;
}
