#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

// A process-local mutex, recursive for the thread that holds it.
class CMutex {
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Waits without time-out; always true.
    bool Lock()
    {
        m_mutex.lock();
        return true;
    }

    // True only when the lock was had within the time; TryLock(0) never blocks.
    bool TryLock(uint32_t milliseconds)
    {
        if (milliseconds == 0) {
            return m_mutex.try_lock();
        }
        return m_mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
    }

    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

// Holds a CMutex for the scope.
class CMutexLock {
public:
    explicit CMutexLock(CMutex& mutex)
        : m_mutex(mutex)
    {
        m_mutex.Lock();
    }
    ~CMutexLock() { m_mutex.Unlock(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    CMutex& m_mutex;
};
