/*
 * Relays TCP connections between a loopback listener and a target port, holding each direction to
 * a byte rate. The constructor opens the stop pipe and the listener, then starts one thread on
 * Run, which owns the relays and sleeps in poll. Each pass refills the allowances, polls, pumps
 * both directions of every relay, drops the ended ones and only then accepts a new client. The
 * destructor writes to the stop pipe and joins the thread before it closes the descriptors. The
 * byte counters are atomic because other threads read them during the relaying.
 */
#include "support/LoopbackProxy.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <list>
#include <string>
#include <vector>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunkBytes = 16384;

// One direction of a relayed connection: what was read and is not written yet, and the bytes it may still
// read now at its rate.
struct Direction {
    int from = -1;
    int to = -1;
    size_t rate = 0;
    std::atomic<uint64_t>* counter = nullptr;
    std::string pending;
    // Fractional, so slow rates add up over short passes: at 100 bytes per second, 5 ms earns half
    // a byte.
    double allowance = 0;
    Clock::time_point refilled = Clock::now();

    void Refill()
    {
        const Clock::time_point now = Clock::now();
        // The floor of 1 lets very slow rates move at all: at 5 bytes per second a tenth is 0.5,
        // which would never reach a whole byte.
        if (rate > 0) {
            // A tenth of a second's worth at most: the rate holds over any stretch longer than that.
            const double burst = std::max(1.0, static_cast<double>(rate) / 10);
            allowance = std::min(burst, allowance + std::chrono::duration<double>(now - refilled).count() *
                                                        static_cast<double>(rate));
        }
        refilled = now;
    }

    size_t Readable() const
    {
        // Nothing more is read until the last chunk is fully written, so a slow receiver holds
        // back the sender and pending never exceeds one chunk.
        if (!pending.empty()) {
            return 0;
        }
        return rate == 0 ? kChunkBytes : std::min(kChunkBytes, static_cast<size_t>(allowance));
    }
};

struct Relay {
    Direction toTarget;
    Direction toClient;
    bool closed = false;
};

int ConnectToLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    // Non-blocking only after the connect, so that connect itself reports success or failure.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Moves what it can of one direction; false when a side has ended.
bool Pump(Direction& direction, short fromEvents, short toEvents)
{
    // An end is noticed only by a read, so only once this direction's earlier bytes are written
    // and its rate allows a read.
    if ((fromEvents & (POLLIN | POLLHUP | POLLERR)) != 0 && direction.Readable() > 0) {
        char buffer[kChunkBytes];
        const ssize_t count = recv(direction.from, buffer, direction.Readable(), 0);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        if (count > 0) {
            direction.pending.append(buffer, static_cast<size_t>(count));
            direction.allowance -= static_cast<double>(count);
        }
    }
    if (!direction.pending.empty() && (toEvents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the whole process.
        const ssize_t count = send(direction.to, direction.pending.data(), direction.pending.size(), MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (count > 0) {
            // A partial send keeps the rest for a later pass.
            direction.pending.erase(0, static_cast<size_t>(count));
            *direction.counter += static_cast<uint64_t>(count);
        }
    }
    return true;
}

}  // namespace

LoopbackProxy::LoopbackProxy(const Options& options)
    : m_options(options)
{
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        return;
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 8) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    // Started last, since Run uses the listener and the pipe; after an early return there is no
    // thread and the port stays -1.
    m_thread = std::thread([this] { Run(); });
}

LoopbackProxy::~LoopbackProxy()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        (void)!write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : { m_listener, m_stopPipe[0], m_stopPipe[1] }) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void LoopbackProxy::Run()
{
    std::list<Relay> relays;
    for (;;) {
        std::vector<pollfd> polls { { m_stopPipe[0], POLLIN, 0 }, { m_listener, POLLIN, 0 } };
        bool waitingForAllowance = false;
        for (Relay& relay : relays) {
            for (Direction* direction : { &relay.toTarget, &relay.toClient }) {
                direction->Refill();
                const bool canRead = direction->Readable() > 0;
                // Idle only for want of allowance: no descriptor event will signal its return, so
                // poll wakes after 5 ms instead of 100. At 20000 bytes per second that earns 100
                // bytes.
                waitingForAllowance = waitingForAllowance || (direction->pending.empty() && !canRead);
                polls.push_back({ direction->from, static_cast<short>(canRead ? POLLIN : 0), 0 });
                // POLLOUT is asked for only with bytes to write; an idle socket is nearly always
                // writable and would make poll return at once.
                polls.push_back({ direction->to, static_cast<short>(direction->pending.empty() ? 0 : POLLOUT), 0 });
            }
        }
        if (poll(polls.data(), polls.size(), waitingForAllowance ? 5 : 100) < 0 && errno != EINTR) {
            break;
        }
        if (polls[0].revents != 0) {
            break;
        }
        // Entries 0 and 1 are the pipe and the listener; each relay then has four, in the order
        // they were pushed. The list must not change before this walk ends.
        size_t index = 2;
        for (Relay& relay : relays) {
            for (Direction* direction : { &relay.toTarget, &relay.toClient }) {
                if (!Pump(*direction, polls[index].revents, polls[index + 1].revents)) {
                    relay.closed = true;
                }
                index += 2;
            }
        }
        for (auto relay = relays.begin(); relay != relays.end();) {
            if (relay->closed) {
                // Both directions share the same two sockets, so closing those of one direction
                // closes the relay.
                close(relay->toTarget.from);
                close(relay->toTarget.to);
                relay = relays.erase(relay);
            } else {
                ++relay;
            }
        }
        if ((polls[1].revents & POLLIN) != 0) {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) {
                continue;
            }
            const int target = ConnectToLoopback(m_options.targetPort);
            if (target < 0) {
                close(client);
                continue;
            }
            Relay& relay = relays.emplace_back();
            // Each socket is the source of one direction and the destination of the other.
            relay.toTarget.from = relay.toClient.to = client;
            relay.toTarget.to = relay.toClient.from = target;
            relay.toTarget.rate = m_options.toTargetBytesPerSecond;
            relay.toClient.rate = m_options.toClientBytesPerSecond;
            // Pump uses the counter unchecked, so it is set before the relay's first pass.
            relay.toTarget.counter = &m_bytesToTarget;
            relay.toClient.counter = &m_bytesToClient;
        }
    }
    for (Relay& relay : relays) {
        close(relay.toTarget.from);
        close(relay.toTarget.to);
    }
}

}  // namespace testing_support
