#pragma once

#include <chrono>
#include <cstdint>

// Whole seconds of the monotonic clock: the stall sets its own wall clock, and a timer on it would
// fire early or freeze across a resync.
inline int64_t MonotonicSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds of the same monotonic clock.
inline int64_t MonotonicMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A whole-second timer with a time-out. Each timer belongs to one thread.
class CTimer {
public:
    using Clock = int64_t (*)();

    // The clock is replaceable for tests.
    explicit CTimer(Clock clock = &MonotonicSeconds)
        : m_clock(clock)
    {
    }

    void Start()
    {
        m_running = true;
        m_start = m_clock();
    }
    void Restart() { Start(); }
    void Stop()
    {
        m_stop = m_clock();
        m_running = false;
    }
    // Keeps the time-out.
    void Clear()
    {
        m_running = false;
        m_start = 0;
        m_stop = 0;
    }

    int64_t GetElapsed() const { return (m_running ? m_clock() : m_stop) - m_start; }
    void SetTimeout(int64_t seconds) { m_timeout = seconds; }
    int64_t GetTimeout() const { return m_timeout; }
    // A timer never started is expired only with time-out 0.
    bool IsExpired() const { return GetElapsed() >= m_timeout; }
    bool IsRunning() const { return m_running; }

private:
    Clock m_clock = &MonotonicSeconds;
    bool m_running = false;
    int64_t m_start = 0;
    int64_t m_stop = 0;
    int64_t m_timeout = 0;
};
