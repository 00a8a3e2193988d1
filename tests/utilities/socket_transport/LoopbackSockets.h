#pragma once

// Real TCP connections on 127.0.0.1 for transport tests, and the process-wide log captured for them.

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/socket_transport/SocketFunctions.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace loopback {

constexpr const char* kLoopback = "127.0.0.1";
constexpr auto kPatience = std::chrono::seconds(10);

// Polls the condition until it holds or kPatience has passed.
inline bool WaitUntil(const std::function<bool()>& condition) { return testing_support::WaitFor(condition, kPatience); }

// Bytes waiting to be read on the socket.
inline int Available(SocketHandle socket)
{
    int count = 0;
    return ioctl(socket, FIONREAD, &count) == 0 ? count : -1;
}

inline bool WaitAvailable(SocketHandle socket, int bytes)
{
    return WaitUntil([&] { return Available(socket) >= bytes; });
}

// A listening socket on 127.0.0.1 with a port of the system's choosing.
class Listener {
public:
    explicit Listener(int backlog = 4)
    {
        InitializeSockets();
        m_socket = CreateListenSocket();
        if (m_socket == kInvalidSocket || BindAddress(m_socket, kLoopback, 0) != 0 ||
            ListenSocket(m_socket, backlog) != 0 || SetSocketBlocking(m_socket, false) != 0)
            ADD_FAILURE() << "listen socket: " << SocketErrorText(GetSocketError());
        m_port = GetLocalPort(m_socket);
    }
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return m_port; }
    SocketHandle Handle() const { return m_socket; }
    // Waits for the next client; kInvalidSocket when none came.
    SocketHandle Accept()
    {
        SocketHandle client = kInvalidSocket;
        WaitUntil([&] { return (client = AcceptClient(m_socket)) != kInvalidSocket; });
        return client;
    }
    void Close()
    {
        if (m_socket != kInvalidSocket)
            CloseTcpIpSocket(m_socket);
    }

private:
    SocketHandle m_socket = kInvalidSocket;
    int m_port = -1;
};

// Starts a non-blocking connect to 127.0.0.1:port through the layer's own calls; the socket, or
// kInvalidSocket when even the start failed.
inline SocketHandle StartConnect(int port)
{
    addrinfo* list = nullptr;
    if (GetAddressInfo(kLoopback, port, list) != 0)
        return kInvalidSocket;
    SocketHandle socket = CreateTcpIpClientSocket(list);
    if (socket != kInvalidSocket && ConnectTcpIpClientSocket(socket, list) != 0 && !IsConnectInProgress())
        CloseTcpIpSocket(socket);
    FreeAddressInfo(list);
    return socket;
}

// Both ends of one loopback connection; each end is closed with the pair unless taken.
class ConnectedPair {
public:
    ConnectedPair()
    {
        client = StartConnect(listener.Port());
        int error = 0;
        if (client == kInvalidSocket || PollConnect(client, 10000, error) != ConnectStatus::Connected)
            ADD_FAILURE() << "connect: " << SocketErrorText(error);
        peer = listener.Accept();
        if (peer == kInvalidSocket)
            ADD_FAILURE() << "accept: nobody came";
    }
    ~ConnectedPair()
    {
        if (client != kInvalidSocket)
            CloseTcpIpSocket(client);
        if (peer != kInvalidSocket)
            CloseTcpIpSocket(peer);
    }
    ConnectedPair(const ConnectedPair&) = delete;
    ConnectedPair& operator=(const ConnectedPair&) = delete;

    // Hands the client end over to a transport, which closes it from then on.
    SocketHandle TakeClient()
    {
        SocketHandle socket = client;
        client = kInvalidSocket;
        return socket;
    }

    // Writes all of the text from the peer end, waiting while its buffer is full.
    bool PeerWrite(const std::string& text)
    {
        size_t done = 0;
        return WaitUntil([&] {
            const long sent = SocketSend(peer, text.data() + done, static_cast<long>(text.size() - done), 0);
            if (sent > 0)
                done += static_cast<size_t>(sent);
            return done == text.size();
        });
    }
    // Reads from the peer end until `bytes` bytes came or kPatience passed.
    std::string PeerRead(size_t bytes)
    {
        std::string text;
        char chunk[65536];
        WaitUntil([&] {
            const long count = SocketReceive(peer, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (count > 0)
                text.append(chunk, static_cast<size_t>(count));
            return text.size() >= bytes;
        });
        return text;
    }
    // Closes the peer end so that the other end reads a reset instead of an orderly end.
    void PeerReset()
    {
        linger option { 1, 0 };
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
        CloseTcpIpSocket(peer);
    }

    Listener listener;
    SocketHandle client = kInvalidSocket;
    SocketHandle peer = kInvalidSocket;
};

}  // namespace loopback
