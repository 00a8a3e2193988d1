#pragma once

#include "utilities/MemoryBuffer2.h"
#include "utilities/Timer.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/socket_transport/SocketFunctions.h"
#include "utilities/transport/volm_4.0/VOLM4Transport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The stall's end of the store connection. On request it connects to the store server, trying each address
// the name resolves to in turn, runs the "hi" / "capabilities" handshake, and from then on carries opaque
// bodies both ways as "DATA" messages with an empty resource. It has no thread: the stall device calls Tick
// once per step and every other operation from the same thread. It never reconnects by itself.
//
// Ownership: a body given to SendToStore belongs to the client; one from ReceiveFromStore to the caller.
// Bodies not yet sent outlive a connection; bodies received and not yet taken do not: a new connection
// starts with nothing the last one brought.
class CVOLM4ConnectionClient {
public:
    enum class ClientState : int32_t {
        Idle = 0,
        WaitHi = 1,
        WaitCapabilities = 2,
        Up = 3,
        // A connect under way: it never holds the thread, and gives up after the handshake time-out.
        Connecting = 4,
    };
    // getaddrinfo's shape, so that a test can hand in an address list of its own.
    using AddressResolver = int (*)(const std::string& host, int port, addrinfo*& list);

    static constexpr int kRingCapacity = 10000;

    explicit CVOLM4ConnectionClient(CTimer::Clock clock = &MonotonicSeconds,
                                    AddressResolver resolver = &GetAddressInfo);
    ~CVOLM4ConnectionClient();
    CVOLM4ConnectionClient(const CVOLM4ConnectionClient&) = delete;
    CVOLM4ConnectionClient& operator=(const CVOLM4ConnectionClient&) = delete;

    // Used by the next connect.
    void SetServer(const std::string& host, int32_t port);
    // Served once, by the next step in Idle.
    void Connect();
    // Served by the first step in Up; pending through the connect and the handshake. A connection that
    // ends before Up drops it: there is nothing left to disconnect.
    void Disconnect();

    bool IsUp() const { return m_state == ClientState::Up; }
    bool IsIdle() const { return m_state == ClientState::Idle; }
    ClientState GetState() const { return m_state; }

    // One step: the current state's handler, then the transport's own step.
    void Tick();

    // Sent while Up, in order.
    void SendToStore(std::unique_ptr<CMemoryBuffer2> body);
    // While Up, writes what SendToStore queued now instead of at the next Tick; reads nothing.
    void FlushToStore();
    // The oldest body received, or null. A "DATA" message without a body (or with an empty one) gives null
    // in its turn; HasReceived tells that turn from the end of what was received.
    std::unique_ptr<CMemoryBuffer2> ReceiveFromStore();
    // True while a body (or the empty turn of one without) waits to be taken.
    bool HasReceived() const { return m_fromStore.HasItems(); }

    // The connected socket, for the owner's wait on it; kInvalidSocket when none.
    SocketHandle GetSocket() const { return m_transport.GetSocket(); }
    // Bytes received from the store so far, over every connection; readable from any thread.
    std::shared_ptr<const CVOLM4ReceivedBytes> GetReceivedBytes() const { return m_transport.GetReceivedBytes(); }
    // True when the next Tick has work already: a message the transport has read and the handshake or the link
    // has not yet taken, or a body to send on a link that is up.
    bool HasWorkForNextTick() const;

    // The socket error that ended the last connection in Up (0 when it ended by request), and the count of
    // every resolve, socket or connect error since then added to `counts`.
    void GetDisconnectCode(int32_t& code, std::map<int32_t, int32_t>& counts) const;

private:
    void StepIdle();
    void StepConnecting();
    void StepWaitHi();
    void StepWaitCapabilities();
    void StepUp();

    // Starts a connect on the current address and, while they fail at once, on the ones after it.
    void TryAddresses();
    // The next address of the list; false at its end.
    bool NextAddress();
    void ConnectFailed(int32_t error);
    void Connected(SocketHandle socket);
    void FreeAddresses();
    // The connection (if any) ends before Up.
    void EndHandshake();
    void EnterIdle();

    void SendBodies();
    void TakeMessages();

    ClientState m_state = ClientState::Idle;
    bool m_connectRequested = false;
    bool m_disconnectRequested = false;
    std::string m_host;
    int32_t m_port = -1;
    CCircularBuffer<CMemoryBuffer2> m_toStore { kRingCapacity };
    CCircularBuffer<CMemoryBuffer2> m_fromStore { kRingCapacity };
    CVOLM4Transport m_transport;
    // Also bounds each connect attempt.
    CTimer m_handshakeTimer;
    int32_t m_lastDisconnectError = 0;
    // Counted by code, not listed: a store that stays unreachable for days must not grow the list.
    std::map<int32_t, int32_t> m_connectErrorCounts;

    AddressResolver m_resolver = &GetAddressInfo;
    addrinfo* m_addresses = nullptr;
    const addrinfo* m_address = nullptr;
    SocketHandle m_connectingSocket = kInvalidSocket;
};
