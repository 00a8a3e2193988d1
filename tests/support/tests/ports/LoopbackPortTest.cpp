#include "support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <set>

using testing_support::FreeLoopbackPort;

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket with SO_REUSEADDR, as the store simulator and the programs under test open theirs.
int ReusingSocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    return fd;
}

int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int error = result == 0 ? 0 : errno;
    close(fd);
    return error;
}

// A store simulator started beside the test binds "any port": were a taken port handed to it, a stall aimed at
// that port would log in to another test's store and each would throw the other's stall off.
TEST(LoopbackPortTest, ATakenPortIsNeverHandedToAProgramAskingForAnyPort)
{
    std::set<int> taken;
    for (int i = 0; i < 16; ++i) {
        const int port = FreeLoopbackPort();
        ASSERT_GT(port, 0);
        taken.insert(port);
    }
    // The system picks among a few thousand ports, favouring some: a port given back comes round within this many.
    for (int i = 0; i < 20000; ++i) {
        const int fd = ReusingSocket();
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof(address);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        close(fd);
        ASSERT_EQ(taken.count(ntohs(address.sin_port)), 0u) << "handed out: " << ntohs(address.sin_port);
    }
}

// The tested programs still listen on it (with SO_REUSEADDR); until one does, a client is refused.
TEST(LoopbackPortTest, ATakenPortRefusesUntilAProgramListensOnIt)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(Connect(port), ECONNREFUSED);

    const int listener = ReusingSocket();
    const sockaddr_in address = Loopback(port);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(Connect(port), 0);
    close(listener);
    EXPECT_EQ(Connect(port), ECONNREFUSED);
}

}  // namespace
