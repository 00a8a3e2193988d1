/*
 * Each pump step moves bytes between a non-blocking socket and two queues, keeping a partly
 * written buffer in m_pending so that the byte stream stays in order. SendQueued finishes
 * m_pending before it pops m_toSend, and Receive fills m_received until the socket or the queue
 * stops it. When either finds the connection ended, Disconnect drops the outgoing side and resets
 * its counters, while m_received survives until taken or until Close. m_toSendBytes counts what
 * sits in m_toSend, not m_pending.
 */
#include "utilities/socket_transport/SocketTransport.h"

#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>

namespace {

constexpr const char* kLogCategory = "SocketTransport";

}  // namespace

CSocketTransport::~CSocketTransport() { Close(); }

void CSocketTransport::Attach(SocketHandle socket)
{
    // A socket still attached would otherwise be leaked, and the rest of a buffer begun on it would reach
    // the new peer without its start.
    if (m_socket != kInvalidSocket && m_socket != socket) {
        // A buffer with no byte written yet stays in m_pending and goes first to the new peer.
        if (m_pendingSent > 0) {
            m_pending.reset();
            m_pendingSent = 0;
        }
        CloseSocket();
    }
    m_socket = socket;
    m_connected = true;
    m_lastError = 0;
}

bool CSocketTransport::QueueSend(std::unique_ptr<CMemoryBuffer2> buffer)
{
    if (!buffer)
        return false;
    // With 30 MiB waiting, 2 MiB are left, so a 3 MiB buffer is refused. The min keeps the
    // unsigned subtraction from wrapping when one oversized buffer already exceeds the bound.
    const size_t size = buffer->GetSize();
    // One buffer larger than the bound still goes when nothing else waits.
    if ((m_toSendBytes > 0 && size > kMaxQueuedSendBytes - std::min(m_toSendBytes, kMaxQueuedSendBytes)) ||
        !m_toSend.Push(buffer)) {
        LOG_ERROR(kLogCategory, "Send queue of socket %d is full, dropping %zu bytes", m_socket, size);
        return false;
    }
    m_toSendBytes += size;
    return true;
}

bool CSocketTransport::SendQueued()
{
    // False means the tail is still unsent or the connection ended; popping more would put later
    // bytes in front of that tail.
    if (m_pending && !SendBuffer(std::move(m_pending)))
        return IsConnected();
    while (m_connected) {
        std::unique_ptr<CMemoryBuffer2> next = m_toSend.Pop();
        if (next)
            m_toSendBytes -= std::min(m_toSendBytes, next->GetSize());
        if (!next || !SendBuffer(std::move(next)))
            break;
    }
    return IsConnected();
}

// True means the buffer is finished and the next may go; false leaves the rest in m_pending, or
// nothing after Disconnect. If the socket takes 6000 of 10000 bytes, m_pendingSent becomes 6000
// and the next call sends 4000 from that offset.
bool CSocketTransport::SendBuffer(std::unique_ptr<CMemoryBuffer2> buffer)
{
    const long size = static_cast<long>(buffer->GetSize());
    const long left = size - m_pendingSent;
    // Nothing to write: a send of 0 bytes would read as a closed peer.
    if (left <= 0) {
        m_pendingSent = 0;
        return true;
    }
    m_pending = std::move(buffer);
    const long sent = SocketSend(m_socket, m_pending->GetPointer(static_cast<size_t>(m_pendingSent)), left, 0);
    if (sent == left) {
        LOG_TRACE(kLogCategory, "Send bytes=%d", static_cast<int>(sent));
        m_pending.reset();
        m_pendingSent = 0;
        return true;
    }
    if (sent > 0) {
        LOG_TRACE(kLogCategory, "Send %d bytes", static_cast<int>(sent));
        m_pendingSent += static_cast<int32_t>(sent);
        return false;
    }
    if (sent == 0) {
        LOG_DEBUG(kLogCategory, "Socket %d closed gracefully", m_socket);
        Disconnect();
        return false;
    }
    // m_pending and m_pendingSent are unchanged, so the next pump retries the same bytes.
    if (IsWouldBlock())
        return false;
    // Copied before logging and closing, whose own system calls may overwrite errno.
    const int error = GetSocketError();
    LOG_WARNING(kLogCategory, "Error writing data to socket, assuming socket has been closed.  Error Code: %d (%s)",
                error, SocketErrorText(error).c_str());
    m_lastError = error;
    Disconnect();
    return false;
}

bool CSocketTransport::Receive()
{
    if (!m_connected)
        return false;
    char chunk[kReadChunkBytes];
    for (;;) {
        // A full queue leaves the rest in the socket until the owner has taken what it has.
        if (m_received.IsFull())
            return true;
        const long count = SocketReceive(m_socket, chunk, kReadChunkBytes, 0);
        if (count > 0) {
            auto buffer = std::make_unique<CMemoryBuffer2>(static_cast<size_t>(count));
            buffer->Write(0, chunk, static_cast<size_t>(count));
            if (!m_received.Push(buffer))
                return true;
            LOG_TRACE(kLogCategory, "Received Bytes=%d", static_cast<int>(count));
            // With 20000 bytes waiting, the reads give 8192, 8192 and 3616, and the short one ends
            // the loop. A close behind those bytes is seen by the next Receive.
            if (count == kReadChunkBytes)
                continue;
            return true;
        }
        if (count == 0) {
            LOG_DEBUG(kLogCategory, "Socket %d closed gracefully", m_socket);
            Disconnect();
            return false;
        }
        if (IsWouldBlock())
            return true;
        const int error = GetSocketError();
        LOG_WARNING(kLogCategory,
                    "Error reading data from socket, assuming socket has been closed.  Error Code: %d (%s)", error,
                    SocketErrorText(error).c_str());
        m_lastError = error;
        Disconnect();
        return false;
    }
}

std::unique_ptr<CMemoryBuffer2> CSocketTransport::TakeReceived() { return m_received.Pop(); }

bool CSocketTransport::EnableKeepAlive(int idleMs, int intervalMs)
{
    if (SetKeepAlive(m_socket, idleMs, intervalMs) != 0) {
        const int error = GetSocketError();
        LOG_ERROR(kLogCategory, "Attempt to enable/configure KeepAlive for socket %d failed with error %d (%s).",
                  m_socket, error, SocketErrorText(error).c_str());
        return false;
    }
    LOG_DEBUG(kLogCategory,
              "Attempt to enable/configure KeepAlive for socket %d succeeded (idle ms: %d, retry ms: %d).", m_socket,
              idleMs, intervalMs);
    return true;
}

bool CSocketTransport::EnableUserTimeout(int timeoutMs)
{
    if (SetUserTimeout(m_socket, timeoutMs) != 0) {
        const int error = GetSocketError();
        LOG_ERROR(kLogCategory, "Attempt to configure the user timeout for socket %d failed with error %d (%s).",
                  m_socket, error, SocketErrorText(error).c_str());
        return false;
    }
    LOG_DEBUG(kLogCategory, "Attempt to configure the user timeout for socket %d succeeded (timeout ms: %d).", m_socket,
              timeoutMs);
    return true;
}

void CSocketTransport::Close()
{
    m_received.Clear();
    Disconnect();
}

void CSocketTransport::Disconnect()
{
    // A leftover m_pendingSent would make the next connection's first buffer start in its middle,
    // and a leftover m_toSendBytes could make QueueSend refuse buffers although the queue is
    // empty.
    m_pending.reset();
    m_pendingSent = 0;
    m_toSend.Clear();
    m_toSendBytes = 0;
    CloseSocket();
}

void CSocketTransport::CloseSocket()
{
    // After a first call this test fails, so the destructor can follow Close without closing a
    // descriptor twice.
    if (m_connected && m_socket != kInvalidSocket) {
        ShutdownSocket(m_socket, kShutdownBoth);
        CloseTcpIpSocket(m_socket);
    }
    m_connected = false;
    m_socket = kInvalidSocket;
}
