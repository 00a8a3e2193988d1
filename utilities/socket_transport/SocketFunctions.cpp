/*
 * Wraps the Linux TCP socket calls for both ends of a connection. A client walks the list from
 * GetAddressInfo, creates a socket for an entry, starts a non-blocking connect and waits for its
 * outcome in PollConnect; a server creates, binds and listens, then accepts. The reason for a
 * failed socket call stays in errno, which IsConnectInProgress, IsWouldBlock and GetSocketError
 * read, so they must run before another call changes it. Two functions differ: GetAddressInfo
 * returns the resolver's own code and PollConnect hands its error out through a parameter.
 */
#include "utilities/socket_transport/SocketFunctions.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

// ShutdownSocket passes its argument on untranslated, so the constant must equal the system's.
static_assert(kShutdownBoth == SHUT_RDWR);

namespace {

// The probe count the stall's design relied on: a dead peer is declared after ten unanswered probes.
constexpr int kKeepAliveProbeCount = 10;
// The kernel's upper bound for the idle time and the probe interval.
constexpr int kMaxKeepAliveSeconds = 32767;

// Rounds up, so 1500 ms gives (1500 + 999) / 1000 = 2 s and 2000 ms stays 2 s. Zero and negative
// values give 1, because the kernel refuses a keep-alive time of 0.
int MillisecondsToWholeSeconds(int ms)
{
    if (ms <= 1000)
        return 1;
    const long seconds = (static_cast<long>(ms) + 999) / 1000;
    return seconds > kMaxKeepAliveSeconds ? kMaxKeepAliveSeconds : static_cast<int>(seconds);
}

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

}  // namespace

int InitializeSockets()
{
    // Applies to the whole process: a write to a connection the peer has closed then fails with
    // EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

int CleanupSockets() { return 0; }

// Returns 0 or an EAI_ code, which SocketErrorText can't translate. On success the caller owns the
// list and releases it with FreeAddressInfo.
int GetAddressInfo(const std::string& host, int port, addrinfo*& list)
{
    list = nullptr;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);
    return getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
}

addrinfo* GetNextAddressInfo(const addrinfo* entry) { return entry ? entry->ai_next : nullptr; }

void FreeAddressInfo(addrinfo* list)
{
    if (list)
        freeaddrinfo(list);
}

SocketHandle CreateTcpIpClientSocket(const addrinfo* entry)
{
    if (!entry) {
        errno = EINVAL;
        return kInvalidSocket;
    }
    const int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    return fd < 0 ? kInvalidSocket : fd;
}

// Returns 0 when connected at once. After -1, IsConnectInProgress tells a connect still under way
// from a real failure. The socket stays non-blocking and, even on failure, open.
int ConnectTcpIpClientSocket(SocketHandle socket, const addrinfo* entry)
{
    if (socket < 0 || !entry) {
        errno = EINVAL;
        return -1;
    }
    if (SetSocketBlocking(socket, false) != 0)
        return -1;
    const int result = connect(socket, entry->ai_addr, entry->ai_addrlen);
    // An interrupted connect goes on in the background, like one in progress.
    if (result != 0 && errno == EINTR)
        errno = EINPROGRESS;
    return result;
}

bool IsConnectInProgress() { return errno == EINPROGRESS; }

ConnectStatus PollConnect(SocketHandle socket, int waitMs, int& error)
{
    error = 0;
    if (socket < 0) {
        error = EBADF;
        return ConnectStatus::Failed;
    }
    // The deadline is fixed once, so signals can't stretch the wait: with waitMs 500 and an
    // interruption after 200 ms, the next poll gets at most 300 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    pollfd entry { socket, POLLOUT, 0 };
    int ready = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ready = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready >= 0 || errno != EINTR)
            break;
    }
    if (ready < 0) {
        error = errno;
        return ConnectStatus::Failed;
    }
    if (ready == 0)
        return ConnectStatus::InProgress;
    // A failed connect also wakes the poll, so only SO_ERROR tells success from failure. Reading
    // it clears it, so the caller must keep the error from this call.
    int socketError = 0;
    socklen_t length = sizeof(socketError);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &socketError, &length) != 0) {
        error = errno;
        return ConnectStatus::Failed;
    }
    if (socketError != 0) {
        error = socketError;
        return ConnectStatus::Failed;
    }
    return ConnectStatus::Connected;
}

SocketHandle CreateListenSocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return kInvalidSocket;
    // Lets a restarted server bind its port while old connections linger in TIME_WAIT. A failure
    // here is ignored and the socket still returned.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    return fd;
}

int BindAddress(SocketHandle socket, const std::string& ipv4Address, int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The range check keeps a port such as 65536, which the cast above turned into 0, from
    // reaching bind. Port 0 itself passes: the kernel picks one and GetLocalPort tells which. Host
    // names are refused.
    if (port < 0 || port > 65535 || inet_pton(AF_INET, ipv4Address.c_str(), &address.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

int ListenSocket(SocketHandle socket, int backlog) { return listen(socket, backlog); }

int GetLocalPort(SocketHandle socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

// Linux doesn't pass the listener's non-blocking mode on to accepted sockets, so the flags set it
// here. The call itself waits for a client unless the listener was made non-blocking.
SocketHandle AcceptClient(SocketHandle listenSocket)
{
    const int fd =
        RetryOnInterrupt([&] { return accept4(listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
    return fd < 0 ? kInvalidSocket : fd;
}

int SetSocketBlocking(SocketHandle socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0)
        return -1;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags ? 0 : fcntl(socket, F_SETFL, wanted);
}

bool IsWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

int GetSocketError() { return errno; }

std::string SocketErrorText(int code) { return std::strerror(code); }

// For a non-zero length, 0 means the peer has finished sending; -1 with IsWouldBlock means no data
// yet.
long SocketReceive(SocketHandle socket, void* buffer, long length, int flags)
{
    return RetryOnInterrupt([&] { return recv(socket, buffer, static_cast<size_t>(length), flags); });
}

// May take fewer bytes than asked, so the caller must send the rest.
long SocketSend(SocketHandle socket, const void* buffer, long length, int flags)
{
    return RetryOnInterrupt([&] { return send(socket, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL); });
}

int ShutdownSocket(SocketHandle socket, int how) { return shutdown(socket, how); }

int CloseTcpIpSocket(SocketHandle& socket)
{
    if (socket < 0) {
        errno = EBADF;
        return -1;
    }
    // Not retried on EINTR: Linux has already released the descriptor.
    const int result = close(socket);
    // Cleared even when close fails, so a second call gets EBADF instead of closing a descriptor
    // number since reused. Other copies of the handle are not cleared.
    socket = kInvalidSocket;
    return result;
}

// With idleMs 30000 and intervalMs 5000, a silent peer is given up after about 30 + 10 * 5 = 80 s.
// A failure part way leaves the options already set in force.
int SetKeepAlive(SocketHandle socket, int idleMs, int intervalMs)
{
    const int on = 1;
    const int idle = MillisecondsToWholeSeconds(idleMs);
    const int interval = MillisecondsToWholeSeconds(intervalMs);
    const int count = kKeepAliveProbeCount;
    if (setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0 ||
        setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0 ||
        setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0 ||
        setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count)) != 0)
        return -1;
    return 0;
}

int SetUserTimeout(SocketHandle socket, int timeoutMs)
{
    // Zero or less restores the system default. A positive value, in milliseconds, limits how long
    // sent data may stay unacknowledged and overrides the probe count from SetKeepAlive.
    const unsigned int timeout = timeoutMs > 0 ? static_cast<unsigned int>(timeoutMs) : 0;
    return setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof(timeout));
}
