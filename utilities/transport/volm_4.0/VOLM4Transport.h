#pragma once

#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/socket_transport/SocketTransport.h"
#include "utilities/transport/volm_4.0/VOLM4MessageReader.h"
#include "utilities/transport/volm_4.0/VOLM4_Message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// What a link has received so far. Any thread may read it, for as long as it keeps it.
struct CVOLM4ReceivedBytes {
    // Every byte read from the socket, over every connection.
    std::atomic<uint64_t> total { 0 };
    // The bytes of the message being received: read, not yet a whole message. Whose message it is cannot be told
    // before it is whole (a service message names its channel at its end).
    std::atomic<uint64_t> partial { 0 };
};

// Whole VOLM4 messages over a socket transport, for an owner that calls Tick once per step of its own
// thread: each Tick writes the messages queued with Send and cuts the bytes received into messages for
// Receive. Not thread-safe: one owner thread.
//
// Ownership: a message given to Send belongs to the transport until written; one from Receive belongs to
// the caller.
class CVOLM4Transport {
public:
    static constexpr int kQueueCapacity = 10000;
    // The socket is read only while less than this waits to be cut into messages: room for the largest
    // message the parser accepts, so reading never stops for good.
    static constexpr size_t kMaxReceiveTextBytes = 8 * 1024 * 1024;

    CVOLM4Transport() = default;
    ~CVOLM4Transport();
    CVOLM4Transport(const CVOLM4Transport&) = delete;
    CVOLM4Transport& operator=(const CVOLM4Transport&) = delete;

    // A new connection starts with empty rings and no received text.
    void Attach(SocketHandle socket);
    void Close();

    // False when the outbound ring is full: the message is logged and deleted.
    bool Send(std::unique_ptr<CVOLM4_Message> message);
    // The oldest complete message received, or null. Messages received before the connection ended stay
    // here until Close or Attach.
    std::unique_ptr<CVOLM4_Message> Receive();
    // True while a complete message waits for Receive.
    bool HasReceived() const { return m_inbound.HasItems(); }

    bool IsConnected() const { return m_socket.IsConnected(); }
    int32_t GetLastError() const { return m_socket.GetLastError(); }
    // The connected socket, for the owner's wait; kInvalidSocket when none.
    SocketHandle GetSocket() const { return m_socket.GetSocket(); }
    // Probes an idle connection after idleMs and every intervalMs after, and ends it (ETIMEDOUT) once the peer
    // has acknowledged nothing for userTimeoutMs; a failure to set either is logged by the socket transport.
    void EnableKeepAlive(int idleMs, int intervalMs, int userTimeoutMs)
    {
        m_socket.EnableKeepAlive(idleMs, intervalMs);
        m_socket.EnableUserTimeout(userTimeoutMs);
    }

    void Tick();
    // The sending half of Tick: writes what Send queued, reads nothing.
    void Flush();

    // What this transport has received so far: it tells a message still on its way over a slow link.
    std::shared_ptr<const CVOLM4ReceivedBytes> GetReceivedBytes() const { return m_receivedBytes; }

private:
    void WriteOutbound();
    void TakeReceivedBytes();
    void CutMessages();
    void Clear();

    CSocketTransport m_socket;
    CCircularBuffer<CVOLM4_Message> m_outbound { kQueueCapacity };
    CCircularBuffer<CVOLM4_Message> m_inbound { kQueueCapacity };
    CVOLM4MessageReader m_receiveText;
    std::shared_ptr<CVOLM4ReceivedBytes> m_receivedBytes = std::make_shared<CVOLM4ReceivedBytes>();
};
