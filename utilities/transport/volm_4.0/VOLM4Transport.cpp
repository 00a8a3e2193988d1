/*
 * Carries whole messages between two bounded rings and a socket. Send fills the outbound ring;
 * Tick serializes it into socket buffers, reads the socket, and cuts the gathered text into the
 * inbound ring that Receive empties. Only the byte counters are shared with other threads, through
 * relaxed atomics. Attach and Close both go through Clear, so no queued message or half-read text
 * passes from one connection to the next.
 */
#include "utilities/transport/volm_4.0/VOLM4Transport.h"

#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4MessageParser.h"

namespace {

constexpr const char* kVOLM4TransportLogCategory = "VOLM4Transport";

}  // namespace

CVOLM4Transport::~CVOLM4Transport() { Close(); }

void CVOLM4Transport::Attach(SocketHandle socket)
{
    // Nothing of a previous connection, in either direction, may reach the new one.
    Close();
    m_socket.Attach(socket);
}

void CVOLM4Transport::Close()
{
    Clear();
    m_socket.Close();
}

void CVOLM4Transport::Clear()
{
    m_outbound.Clear();
    m_inbound.Clear();
    m_receiveText.Clear();
    m_receivedBytes->partial.store(0, std::memory_order_relaxed);
}

bool CVOLM4Transport::Send(std::unique_ptr<CVOLM4_Message> message)
{
    if (!message)
        return false;
    // The log below still reads the message after a failed Push, so a full ring must leave the
    // pointer filled.
    if (!m_outbound.Push(message)) {
        LOG_ERROR(kVOLM4TransportLogCategory, "Outbound message queue is full, dropping %s %s",
                  message->GetVerb().c_str(), message->GetResource().c_str());
        return false;
    }
    return true;
}

std::unique_ptr<CVOLM4_Message> CVOLM4Transport::Receive() { return m_inbound.Pop(); }

void CVOLM4Transport::Tick()
{
    WriteOutbound();
    if (m_socket.IsConnected()) {
        m_socket.SendQueued();
        // With kMaxReceiveTextBytes or more waiting, new bytes stay in the socket until
        // CutMessages has taken enough of the text.
        if (m_receiveText.GetPendingBytes() < kMaxReceiveTextBytes)
            m_socket.Receive();
    }
    // Outside the connection check on purpose: bytes taken in before the connection ended still
    // become messages.
    TakeReceivedBytes();
    CutMessages();
}

void CVOLM4Transport::Flush()
{
    WriteOutbound();
    if (m_socket.IsConnected())
        m_socket.SendQueued();
}

void CVOLM4Transport::WriteOutbound()
{
    CVOLM4MessageParser parser;
    while (std::unique_ptr<CVOLM4_Message> message = m_outbound.Pop()) {
        const std::string text = parser.Serialize(*message);
        auto buffer = std::make_unique<CMemoryBuffer2>(text.size());
        buffer->Write(0, text.data(), text.size());
        m_socket.QueueSend(std::move(buffer));
    }
}

void CVOLM4Transport::TakeReceivedBytes()
{
    while (std::unique_ptr<CMemoryBuffer2> chunk = m_socket.TakeReceived()) {
        m_receivedBytes->total.fetch_add(chunk->GetSize(), std::memory_order_relaxed);
        m_receiveText.Append(chunk->GetData(), chunk->GetSize());
    }
}

void CVOLM4Transport::CutMessages()
{
    // A full inbound ring leaves the rest of the text for a later step.
    while (!m_inbound.IsFull()) {
        std::unique_ptr<CVOLM4_Message> message = m_receiveText.Next();
        if (!message || !m_inbound.Push(message))
            break;
    }
    m_receivedBytes->partial.store(m_receiveText.GetPendingBytes(), std::memory_order_relaxed);
}
