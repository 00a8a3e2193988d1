/*
 * Measures elapsed time as the difference of two steady-clock tick counts. While the watch runs,
 * the end count is the present moment; after Stop it is the stored one. Ticks become seconds only
 * when asked for.
 */
#pragma once

#include <chrono>
#include <cstdint>

// A high-resolution stopwatch on the monotonic clock, giving single-precision seconds. Each stopwatch
// belongs to one thread.
class CStopwatch {
public:
    CStopwatch() = default;

    void Start()
    {
        m_running = true;
        m_startCount = Now();
    }
    void Restart()
    {
        Start();
        m_stopCount = 0;
    }
    void Stop()
    {
        m_stopCount = Now();
        m_running = false;
    }

    float GetElapsedSeconds() const
    {
        const uint64_t ticks = static_cast<uint64_t>((m_running ? Now() : m_stopCount) - m_startCount);
        return static_cast<float>(ticks) / m_frequency;
    }

    bool IsRunning() const { return m_running; }

private:
    using Clock = std::chrono::steady_clock;
    static int64_t Now() { return Clock::now().time_since_epoch().count(); }

    bool m_running = false;
    // Ticks per second, the inverse of the clock's period: a period of 1/1000000000 second gives
    // 1e9.
    float m_frequency = static_cast<float>(Clock::period::den) / static_cast<float>(Clock::period::num);
    int64_t m_startCount = 0;
    int64_t m_stopCount = 0;
};
