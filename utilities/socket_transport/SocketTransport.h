#pragma once

#include "utilities/MemoryBuffer2.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/socket_transport/SocketFunctions.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Moves bytes over one connected non-blocking TCP socket for an owner that pumps it from its own thread,
// once per step: QueueSend, then (while connected) SendQueued and Receive, then TakeReceived until null.
// It never waits and has no thread. Not thread-safe: one owner thread per transport.
//
// Ownership: a queued buffer belongs to the transport until written (then deleted) or discarded by Close;
// a chunk from TakeReceived belongs to the caller.
class CSocketTransport {
public:
    static constexpr int kQueueCapacity = 10000;
    static constexpr int kReadChunkBytes = 8192;
    // What waits to be written is bounded in bytes too: a slow reader must not make the sender hold without
    // end the answers it keeps asking for.
    static constexpr size_t kMaxQueuedSendBytes = 32 * 1024 * 1024;

    CSocketTransport() = default;
    ~CSocketTransport();
    CSocketTransport(const CSocketTransport&) = delete;
    CSocketTransport& operator=(const CSocketTransport&) = delete;

    // Adopts a connected non-blocking socket. Queued data stays (a server queues for its next client).
    void Attach(SocketHandle socket);
    bool IsConnected() const { return m_connected; }
    // The connected socket, for the owner's wait; kInvalidSocket when none.
    SocketHandle GetSocket() const { return m_connected ? m_socket : kInvalidSocket; }
    // errno of the failure that ended the last connection; 0 after Attach, kept by Close.
    int32_t GetLastError() const { return m_lastError; }

    // False when the send queue is full: the buffer is logged and deleted.
    bool QueueSend(std::unique_ptr<CMemoryBuffer2> buffer);
    // The send pump; returns IsConnected after it.
    bool SendQueued();
    // The read pump; false when the connection ended during it. Chunks read before the end stay for the
    // owner to take: the last bytes a peer sends before it closes are part of what it said.
    bool Receive();
    std::unique_ptr<CMemoryBuffer2> TakeReceived();

    bool EnableKeepAlive(int idleMs, int intervalMs);
    // A peer that acknowledges nothing for this long ends the connection as a failed read or write would.
    bool EnableUserTimeout(int timeoutMs);
    // Discards everything queued in both directions and closes the socket.
    void Close();

private:
    bool SendBuffer(std::unique_ptr<CMemoryBuffer2> buffer);
    // The connection ended by the peer or a failed call: what was to be sent is discarded, what was read is
    // kept for the owner.
    void Disconnect();
    void CloseSocket();

    bool m_connected = false;
    SocketHandle m_socket = kInvalidSocket;
    int32_t m_lastError = 0;
    CCircularBuffer<CMemoryBuffer2> m_received { kQueueCapacity };
    CCircularBuffer<CMemoryBuffer2> m_toSend { kQueueCapacity };
    size_t m_toSendBytes = 0;
    std::unique_ptr<CMemoryBuffer2> m_pending;
    int32_t m_pendingSent = 0;
};
