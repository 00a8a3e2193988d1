#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A manual-reset event that carries an int value from the setting thread to the waiter.
// Components stop their worker with Set(1); the main loop polls its stop event with Wait(0).
class CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Stores the value, then signals; the event stays signalled until Reset.
    void Set(int value)
    {
        // Notified under the lock: a waiter that sees the signal may destroy the event at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = value;
        m_signalled = true;
        m_condition.notify_all();
    }
    void SetOne() { Set(1); }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = 0;
        m_signalled = false;
    }

    // True when the event is (or becomes) signalled within the time; the signal value is then copied
    // into the received value. On time-out the received value is left as it was. Wait(0) never blocks.
    bool Wait(uint32_t milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_signalled && milliseconds > 0) {
            m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; });
        }
        if (!m_signalled) {
            return false;
        }
        m_received.store(m_value, std::memory_order_relaxed);
        return true;
    }

    bool IsSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signalled;
    }

    // The value copied out by the last successful Wait; 0 until then.
    int GetReceivedValue() const { return m_received.load(std::memory_order_relaxed); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false;
    int m_value = 0;
    std::atomic<int> m_received{0};
};
