/*
 * Checks the socket layer's connect and accept calls over real loopback connections. A connect is
 * started without waiting and PollConnect then tells how it stands; the tests bring it to
 * connected, failed and still in progress. Address lists and client sockets belong to the test
 * that made them, while a Listener closes itself.
 */
#include "utilities/socket_transport/SocketFunctions.h"

#include "LoopbackSockets.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

using namespace loopback;

TEST(SocketFunctionsTest, ConnectToALoopbackListenerCompletesWithoutBlocking)
{
    Listener listener;
    addrinfo* list = nullptr;
    ASSERT_EQ(0, GetAddressInfo(kLoopback, listener.Port(), list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(nullptr, GetNextAddressInfo(list));
    SocketHandle socket = CreateTcpIpClientSocket(list);
    ASSERT_NE(kInvalidSocket, socket);

    // Loopback may finish the connect at once or leave it under way; PollConnect settles both.
    const int result = ConnectTcpIpClientSocket(socket, list);
    EXPECT_TRUE(result == 0 || IsConnectInProgress());
    FreeAddressInfo(list);
    // Starting at -1 makes the 0 expected below prove that PollConnect stored it.
    int error = -1;
    EXPECT_EQ(ConnectStatus::Connected, PollConnect(socket, 10000, error));
    EXPECT_EQ(0, error);
    EXPECT_NE(kInvalidSocket, listener.Accept());

    // The owner's pumps rely on a socket that never blocks.
    char byte = 0;
    EXPECT_EQ(-1, SocketReceive(socket, &byte, 1, 0));
    EXPECT_TRUE(IsWouldBlock());
    EXPECT_EQ(0, CloseTcpIpSocket(socket));
    EXPECT_EQ(kInvalidSocket, socket);
}

TEST(SocketFunctionsTest, ConnectToAPortNobodyListensOnIsRefused)
{
    // Bound but not listening: the port stays ours, and a connect to it is answered with a reset.
    SocketHandle bound = CreateListenSocket();
    ASSERT_EQ(0, BindAddress(bound, kLoopback, 0));
    SocketHandle socket = StartConnect(GetLocalPort(bound));
    int error = 0;
    // The refusal may come while the connect starts, leaving no socket to poll, or later through
    // PollConnect.
    if (socket != kInvalidSocket)
        EXPECT_EQ(ConnectStatus::Failed, PollConnect(socket, 10000, error));
    else
        error = GetSocketError();
    EXPECT_EQ(ECONNREFUSED, error);
    if (socket != kInvalidSocket)
        CloseTcpIpSocket(socket);
    CloseTcpIpSocket(bound);
}

TEST(SocketFunctionsTest, ConnectThatGetsNoAnswerStaysInProgressForTheCallerToBound)
{
    // A listener whose backlog is full drops every further SYN, like an unreachable server, without a
    // packet leaving the machine.
    Listener listener(0);
    std::vector<SocketHandle> waiting;
    SocketHandle stuck = kInvalidSocket;
    int error = 0;
    // The kernel decides how many connects a backlog of 0 still takes, so up to eight are tried.
    // Nobody accepts the completed ones, so they go on filling the queue.
    for (int attempt = 0; attempt < 8 && stuck == kInvalidSocket; ++attempt) {
        SocketHandle socket = StartConnect(listener.Port());
        ASSERT_NE(kInvalidSocket, socket);
        if (PollConnect(socket, 300, error) == ConnectStatus::InProgress)
            stuck = socket;
        else
            waiting.push_back(socket);
    }
    ASSERT_NE(kInvalidSocket, stuck) << "the backlog never filled";

    // The two polls should wait about 50 ms together; five seconds spares a slow machine yet
    // catches a poll that ignores its timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectStatus::InProgress, PollConnect(stuck, 0, error));
    EXPECT_EQ(ConnectStatus::InProgress, PollConnect(stuck, 50, error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    CloseTcpIpSocket(stuck);
    for (SocketHandle& socket : waiting)
        CloseTcpIpSocket(socket);
}

TEST(SocketFunctionsTest, ConnectWithoutSocketOrAddressFailsWithoutASystemCall)
{
    Listener listener;
    addrinfo* list = nullptr;
    ASSERT_EQ(0, GetAddressInfo(kLoopback, listener.Port(), list));
    EXPECT_EQ(-1, ConnectTcpIpClientSocket(-1, list));
    // 0 is a possible descriptor, so the null address alone must cause this failure.
    EXPECT_EQ(-1, ConnectTcpIpClientSocket(0, nullptr));
    EXPECT_FALSE(IsConnectInProgress());
    FreeAddressInfo(list);
    EXPECT_EQ(nullptr, GetNextAddressInfo(nullptr));
}

TEST(SocketFunctionsTest, AcceptWithNobodyWaitingWouldBlock)
{
    Listener listener;
    // The Listener made its socket non-blocking; otherwise this accept would wait forever.
    EXPECT_EQ(kInvalidSocket, AcceptClient(listener.Handle()));
    EXPECT_TRUE(IsWouldBlock());
}

}  // namespace
