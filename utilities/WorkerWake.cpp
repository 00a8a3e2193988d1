#include "utilities/WorkerWake.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

CWorkerWake::CWorkerWake()
    : m_eventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    , m_epollFd(epoll_create1(EPOLL_CLOEXEC))
{
    if (m_eventFd >= 0 && m_epollFd >= 0) {
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = m_eventFd;
        epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_eventFd, &event);
    }
}

CWorkerWake::~CWorkerWake()
{
    if (m_epollFd >= 0) {
        close(m_epollFd);
    }
    if (m_eventFd >= 0) {
        close(m_eventFd);
    }
}

void CWorkerWake::Signal()
{
    const uint64_t one = 1;
    // Fails only when the counter is about to overflow: the waiter has wakes enough.
    [[maybe_unused]] const ssize_t written = write(m_eventFd, &one, sizeof(one));
}

void CWorkerWake::WatchOnly(const std::vector<int>& sockets)
{
    for (const int fd : m_watched) {
        if (std::find(sockets.begin(), sockets.end(), fd) == sockets.end()) {
            // A closed socket has left the set by itself: the error is expected then.
            epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
        }
    }
    // Added every time: a socket closed and replaced under the same number has to be watched anew, and one
    // still watched answers EEXIST.
    for (const int fd : sockets) {
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        event.data.fd = fd;
        epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event);
    }
    m_watched = sockets;
}

CWorkerWake::Woken CWorkerWake::Wait(int timeoutMs, const std::vector<int>& sockets)
{
    Woken woken;
    if (m_epollFd < 0) {
        return woken;
    }
    WatchOnly(sockets);
    std::array<epoll_event, 8> events {};
    int count = epoll_wait(m_epollFd, events.data(), static_cast<int>(events.size()), timeoutMs);
    if (count < 0 && errno == EINTR) {
        count = 0;
    }
    for (int i = 0; i < count; ++i) {
        if (events[static_cast<size_t>(i)].data.fd != m_eventFd) {
            woken.socketData = true;
        }
    }
    uint64_t signals = 0;
    if (read(m_eventFd, &signals, sizeof(signals)) == static_cast<ssize_t>(sizeof(signals))) {
        woken.signals = signals;
    }
    return woken;
}
