/*
 * Holds one link to the store and moves message bodies over it, as a state machine that Tick
 * advances. Idle resolves the server and tries its addresses in turn; a connected socket goes to
 * the transport, which must get through the "hi" and "capabilities" exchanges before the state
 * becomes Up. Only then do bodies pass between the transport and the two queues, m_toStore and
 * m_fromStore. Connect, Disconnect and SendToStore just leave a flag or a queued body for a later
 * step. Connect errors are counted by code and reported when a connection succeeds.
 */
#include "stall/device/VOLM4ConnectionClient.h"
#include "stall/core/reporting/ReportFacade.h"

#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/DesignWaits.h"

#include <cerrno>

namespace {

constexpr const char* kVOLM4ConnectionClientCategory = "VOLM4ConnectionClient";

bool IsAnswer(const CVOLM4_Message& message, const char* resource)
{
    return message.GetVerb() == "RESP" && message.GetResource() == resource;
}

std::unique_ptr<CVOLM4_Message> JsonMessage(const char* verb, const char* resource,
                                            std::unique_ptr<CMemoryBuffer2> body)
{
    auto message = std::make_unique<CVOLM4_Message>(verb, resource);
    message->SetHeader("Content-Type", "text/json");
    // Has to come before the body is moved away in the next statement.
    message->SetHeaderInt("Content-Length", static_cast<int32_t>(body->GetSize()));
    message->SetBody(std::move(body));
    return message;
}

std::unique_ptr<CVOLM4_Message> CapabilitiesMessage()
{
    Json::Value capabilities(Json::objectValue);
    capabilities["ProtocolVersion"] = 4;
    return JsonMessage("CMD", "capabilities", MakeEnvelopePayload(WriteCompactJson(capabilities)));
}

int WaitMs(DesignWait wait) { return static_cast<int>(DesignWaitTime(wait).count()); }

// Valid JSON is not enough: an array such as [4] parses but is refused.
bool IsJsonObjectText(const CMemoryBuffer2& body)
{
    Json::Value json;
    return ParseJsonText(EnvelopePayloadText(&body), json) && json.isObject();
}

}  // namespace

CVOLM4ConnectionClient::CVOLM4ConnectionClient(CTimer::Clock clock, AddressResolver resolver)
    : m_handshakeTimer(clock)
    , m_resolver(resolver)
{
    // One timer serves the connect and both handshake answers; it is restarted for each, so each
    // gets the full wait.
    m_handshakeTimer.SetTimeout(DesignWaitSeconds(DesignWait::StoreHandshake));
}

CVOLM4ConnectionClient::~CVOLM4ConnectionClient()
{
    // A connect may still be pending here. A socket that did connect has been handed to
    // m_transport.
    if (m_connectingSocket != kInvalidSocket) {
        CloseTcpIpSocket(m_connectingSocket);
    }
    FreeAddresses();
}

// Read when StepIdle resolves the address, so a link that is already open stays with its old
// server.
void CVOLM4ConnectionClient::SetServer(const std::string& host, int32_t port)
{
    m_host = host;
    m_port = port;
}

void CVOLM4ConnectionClient::Connect()
{
    // Acted on only in Idle. Asked for while a link is up, it stays set and opens a new connection
    // once that link has ended.
    m_connectRequested = true;
}

void CVOLM4ConnectionClient::Disconnect()
{
    // Not looked at while connecting or shaking hands. The flag waits for Up, where StepUp closes
    // the link before it sends anything, or is cleared if the attempt fails.
    m_disconnectRequested = true;
}

void CVOLM4ConnectionClient::Tick()
{
    switch (m_state) {
    case ClientState::Idle:
        StepIdle();
        break;
    case ClientState::Connecting:
        StepConnecting();
        break;
    case ClientState::WaitHi:
        StepWaitHi();
        break;
    case ClientState::WaitCapabilities:
        StepWaitCapabilities();
        break;
    case ClientState::Up:
        StepUp();
        break;
    }
    // What the handler queued is written now; what arrives now is handled in the next step.
    m_transport.Tick();
}

// Bodies waiting in m_toStore count only in Up. During the handshake no step can send them, so a
// caller that ticks again whenever this is true would spin until the store answered.
bool CVOLM4ConnectionClient::HasWorkForNextTick() const
{
    switch (m_state) {
    case ClientState::WaitHi:
    case ClientState::WaitCapabilities:
        return m_transport.HasReceived();
    case ClientState::Up:
        return m_transport.HasReceived() || m_toStore.HasItems();
    case ClientState::Idle:
    case ClientState::Connecting:
        break;
    }
    return false;
}

// Accepts bodies in any state; without a link they wait in the queue until the state is Up. A null
// body is ignored. When the queue is full it is the new body that is lost, not an older one.
void CVOLM4ConnectionClient::SendToStore(std::unique_ptr<CMemoryBuffer2> body)
{
    if (body && !m_toStore.Push(body)) {
        LOG_ERROR(kVOLM4ConnectionClientCategory, "Queue to the store is full, dropping a body of %d bytes.",
                  static_cast<int>(body->GetSize()));
    }
}

// Sends what is queued without waiting for the next Tick. Outside Up it does nothing, since a DATA
// message would land in the middle of the handshake.
void CVOLM4ConnectionClient::FlushToStore()
{
    if (m_state != ClientState::Up || m_disconnectRequested) {
        return;
    }
    SendBodies();
    m_transport.Flush();
}

// Null means either an empty queue or a message without content, so a loop that reads until null
// can stop with entries left for the next call.
std::unique_ptr<CMemoryBuffer2> CVOLM4ConnectionClient::ReceiveFromStore()
{
    std::unique_ptr<CMemoryBuffer2> body = m_fromStore.Pop();
    if (body && body->GetSize() == 0) {
        return nullptr;
    }
    return body;
}

// Replaces the code but adds to the counts already in the map: 2 from the caller and 3 from here
// for the same error give 5.
void CVOLM4ConnectionClient::GetDisconnectCode(int32_t& code, std::map<int32_t, int32_t>& counts) const
{
    code = m_lastDisconnectError;
    for (const auto& [error, count] : m_connectErrorCounts) {
        counts[error] += count;
    }
}

// ---- Idle and Connecting -------------------------------------------------------------------------------------

void CVOLM4ConnectionClient::StepIdle()
{
    if (!m_connectRequested) {
        return;
    }
    // Cleared before the lookup, so a server that cannot be resolved is not tried again until
    // Connect is called again.
    m_connectRequested = false;
    LOG_TRACE(kVOLM4ConnectionClientCategory, "Connect requested for %s:%d.", m_host.c_str(), m_port);
    addrinfo* list = nullptr;
    const int code = m_resolver(m_host, m_port, list);
    if (code != 0) {
        LOG_ERROR(kVOLM4ConnectionClientCategory, "Could not find the address information for %s:%d. Error code: %d.",
                  m_host.c_str(), m_port, code);
        ++m_connectErrorCounts[code];
        FreeAddressInfo(list);
        return;
    }
    // m_addresses keeps the head, which is needed to free the list, while m_address walks along
    // it.
    m_addresses = list;
    m_address = list;
    TryAddresses();
}

// Goes on from m_address, so StepConnecting can call it again for the rest of the list. With three
// addresses, if the first is refused and the second is pending, it returns with m_address on the
// second; should that fail, the third is next.
void CVOLM4ConnectionClient::TryAddresses()
{
    while (m_address) {
        SocketHandle socket = CreateTcpIpClientSocket(m_address);
        if (socket == kInvalidSocket) {
            const int32_t error = GetSocketError();
            LOG_ERROR(kVOLM4ConnectionClientCategory, "Failed to create a socket for %s:%d. Error code: %d.",
                      m_host.c_str(), m_port, error);
            ++m_connectErrorCounts[error];
        } else if (ConnectTcpIpClientSocket(socket, m_address) == 0) {
            Connected(socket);
            return;
        } else if (IsConnectInProgress()) {
            m_connectingSocket = socket;
            // Restarted for each address, so two that never answer take two full waits.
            m_handshakeTimer.Restart();
            m_state = ClientState::Connecting;
            return;
        } else {
            // Read before the close, which may overwrite the system's last error.
            const int32_t error = GetSocketError();
            CloseTcpIpSocket(socket);
            ConnectFailed(error);
        }
        if (!NextAddress()) {
            break;
        }
    }
    FreeAddresses();
    EnterIdle();
}

void CVOLM4ConnectionClient::StepConnecting()
{
    int error = 0;
    // The zero wait keeps Tick from blocking while the connect is pending.
    switch (PollConnect(m_connectingSocket, 0, error)) {
    case ConnectStatus::Connected: {
        const SocketHandle socket = m_connectingSocket;
        // Given up before the hand-over, so the destructor does not close a socket that the
        // transport is using.
        m_connectingSocket = kInvalidSocket;
        Connected(socket);
        return;
    }
    case ConnectStatus::InProgress:
        // An unroutable address would hold a blocking connect for minutes.
        if (!m_handshakeTimer.IsExpired()) {
            return;
        }
        error = ETIMEDOUT;
        break;
    case ConnectStatus::Failed:
        break;
    }
    CloseTcpIpSocket(m_connectingSocket);
    ConnectFailed(error);
    // The remaining addresses are tried within the same step; with none left, a new attempt needs
    // another Connect.
    if (NextAddress()) {
        TryAddresses();
        return;
    }
    FreeAddresses();
    EnterIdle();
}

bool CVOLM4ConnectionClient::NextAddress()
{
    m_address = GetNextAddressInfo(m_address);
    if (!m_address) {
        return false;
    }
    LOG_INFO(kVOLM4ConnectionClientCategory, "Trying a different address...");
    return true;
}

void CVOLM4ConnectionClient::ConnectFailed(int32_t error)
{
    LOG_ERROR(kVOLM4ConnectionClientCategory, "Failed to connect to %s:%d. Error code: %d.", m_host.c_str(), m_port,
              error);
    ++m_connectErrorCounts[error];
}

void CVOLM4ConnectionClient::Connected(SocketHandle socket)
{
    LOG_INFO(kVOLM4ConnectionClientCategory, "Connected to %s:%d.", m_host.c_str(), m_port);
    int32_t code = 0;
    std::map<int32_t, int32_t> counts;
    // Only the counts are reported; the code is fetched because the call returns both. The counts
    // are not cleared here but when a link that was Up ends, so failures add up over attempts
    // whose handshake fails.
    GetDisconnectCode(code, counts);
    ReportStallReconnected(counts);
    // The other addresses are dropped once one connects: a handshake that fails later leads to
    // Idle and not to the next address.
    FreeAddresses();
    // Whatever the last link left unread, a flood of old commands or an old login answer among them, would be
    // taken as this link's.
    m_fromStore.Clear();
    m_transport.Attach(socket);
    // Left to the system, a link whose packets are lost on the way (a router that forgot it, a Wi-Fi gone) would
    // count as up for a quarter of an hour. An idle link that still answers its probes stays, heartbeat or not.
    m_transport.EnableKeepAlive(WaitMs(DesignWait::StoreKeepAliveIdle), WaitMs(DesignWait::StoreKeepAliveInterval),
                                WaitMs(DesignWait::StoreLinkSilence));
    m_transport.Send(std::make_unique<CVOLM4_Message>("CMD", "hi"));
    m_state = ClientState::WaitHi;
    m_handshakeTimer.Restart();
}

void CVOLM4ConnectionClient::FreeAddresses()
{
    FreeAddressInfo(m_addresses);
    m_addresses = nullptr;
    m_address = nullptr;
}

// ---- Handshake -----------------------------------------------------------------------------------------------

void CVOLM4ConnectionClient::StepWaitHi()
{
    // Messages are taken before the link is checked, so an answer that arrived just before the
    // store closed still counts. One message is handled per step, and an unexpected one does not
    // restart the timer.
    if (std::unique_ptr<CVOLM4_Message> message = m_transport.Receive()) {
        if (IsAnswer(*message, "hi")) {
            m_transport.Send(CapabilitiesMessage());
            m_state = ClientState::WaitCapabilities;
            m_handshakeTimer.Restart();
        } else {
            LOG_WARNING(kVOLM4ConnectionClientCategory,
                        "Unexpected msg from transport (%s %s) while waiting for \"RESP hi\". Still waiting for hi.",
                        EscapeForLog(message->GetVerb()).c_str(), EscapeForLog(message->GetResource()).c_str());
        }
        return;
    }
    if (!m_transport.IsConnected()) {
        // The reasons used in the handshake are 1 for a lost link, 2 for no answer to "hi" and 3
        // for no valid capabilities in time.
        ReportStallDisconnectReason(1);
        EndHandshake();
    } else if (m_handshakeTimer.IsExpired()) {
        ReportStallDisconnectReason(2);
        LOG_WARNING(kVOLM4ConnectionClientCategory, "Waiting for hi RESP timed out. Terminating connection.");
        EndHandshake();
    }
}

// Works like StepWaitHi, except that the answer must also carry a JSON object. A bad answer does
// not end the link; the wait goes on until a valid one comes, the link drops or the timer expires.
void CVOLM4ConnectionClient::StepWaitCapabilities()
{
    if (std::unique_ptr<CVOLM4_Message> message = m_transport.Receive()) {
        if (!IsAnswer(*message, "capabilities")) {
            LOG_WARNING(kVOLM4ConnectionClientCategory,
                        "Unexpected msg from transport (%s %s). Still waiting for RESP capabilities.",
                        EscapeForLog(message->GetVerb()).c_str(), EscapeForLog(message->GetResource()).c_str());
        } else if (!message->GetBody()) {
            LOG_WARNING(kVOLM4ConnectionClientCategory,
                        "Received RESP capabilities message with no content. Still waiting for valid capabilities.");
        } else if (IsJsonObjectText(*message->GetBody())) {
            // What the store can do is not looked at.
            m_state = ClientState::Up;
        } else {
            LOG_WARNING(kVOLM4ConnectionClientCategory,
                        "Unable to parse JSON capabilities message. Still waiting for RESP capabilities.");
        }
        return;
    }
    if (!m_transport.IsConnected()) {
        ReportStallDisconnectReason(1);
        EndHandshake();
    } else if (m_handshakeTimer.IsExpired()) {
        ReportStallDisconnectReason(3);
        LOG_WARNING(kVOLM4ConnectionClientCategory, "Waiting for capabilities RESP timed out. Terminating connection.");
        EndHandshake();
    }
}

// Leaves m_lastDisconnectError and the error counts alone, so GetDisconnectCode goes on describing
// the last link that was Up.
void CVOLM4ConnectionClient::EndHandshake()
{
    m_transport.Close();
    EnterIdle();
}

void CVOLM4ConnectionClient::EnterIdle()
{
    m_state = ClientState::Idle;
    // A disconnect asked for during a connection that never came up would otherwise end the next one.
    m_disconnectRequested = false;
}

// ---- Up ------------------------------------------------------------------------------------------------------

void CVOLM4ConnectionClient::StepUp()
{
    if (m_disconnectRequested) {
        LOG_TRACE(kVOLM4ConnectionClientCategory, "Disconnect requested.");
        // A requested end starts with a clean slate: no old counts and error 0. Bodies still in
        // m_toStore stay there for the next link.
        m_connectErrorCounts.clear();
        m_lastDisconnectError = 0;
        m_transport.Close();
        EnterIdle();
        return;
    }
    SendBodies();
    // Comes before the connection check so that messages received just before the link broke still
    // reach m_fromStore.
    TakeMessages();
    if (m_transport.IsConnected()) {
        return;
    }
    m_connectErrorCounts.clear();
    // Read before Close so that it is the error of the link that broke.
    m_lastDisconnectError = m_transport.GetLastError();
    m_transport.Close();
    EnterIdle();
}

void CVOLM4ConnectionClient::SendBodies()
{
    while (std::unique_ptr<CMemoryBuffer2> body = m_toStore.Pop()) {
        // DATA with an empty resource marks an application body; TakeMessages accepts only the
        // same form from the store.
        m_transport.Send(JsonMessage("DATA", "", std::move(body)));
    }
}

void CVOLM4ConnectionClient::TakeMessages()
{
    while (std::unique_ptr<CVOLM4_Message> message = m_transport.Receive()) {
        if (message->GetVerb() != "DATA" || !message->GetResource().empty()) {
            LOG_WARNING(kVOLM4ConnectionClientCategory,
                        "Ignoring unexpected msg from transport (%s %s) while processing transport -> app msgs",
                        EscapeForLog(message->GetVerb()).c_str(), EscapeForLog(message->GetResource()).c_str());
            continue;
        }
        // No body still takes its turn: an empty entry, which ReceiveFromStore gives as null.
        std::unique_ptr<CMemoryBuffer2> body = message->TakeBody();
        if (!body) {
            body = std::make_unique<CMemoryBuffer2>(0);
        }
        // A full queue costs only this body; the loop goes on emptying the transport.
        if (!m_fromStore.Push(body)) {
            LOG_ERROR(kVOLM4ConnectionClientCategory, "Queue from the store is full, dropping a body of %d bytes.",
                      static_cast<int>(body->GetSize()));
        }
    }
}
