#pragma once

#include <cstdint>
#include <vector>

// What wakes a worker thread before its next periodic step: the queues it takes from signal it on every push,
// and the sockets it reads wake it when new data arrives. Signal is for any thread; Wait for the one thread
// that waits on it.
class CWorkerWake {
public:
    struct Woken {
        // Signals since the last Wait.
        uint64_t signals = 0;
        bool socketData = false;
    };

    CWorkerWake();
    ~CWorkerWake();
    CWorkerWake(const CWorkerWake&) = delete;
    CWorkerWake& operator=(const CWorkerWake&) = delete;

    void Signal();

    // Waits up to timeoutMs (0: only looks; -1: no limit) for a signal or for data on one of the sockets. A socket wakes the
    // waiter when data arrives, not while unread data sits in it, so a reader that leaves some never spins.
    Woken Wait(int timeoutMs, const std::vector<int>& sockets);

private:
    void WatchOnly(const std::vector<int>& sockets);

    int m_eventFd = -1;
    int m_epollFd = -1;
    std::vector<int> m_watched;
};
