#include "utilities/BackgroundFileSync.h"

#include "utilities/FileSystem.h"

#include <chrono>
#include <cstdlib>

namespace {

// Test hook, off unless VALKO_BACKGROUND_SYNC_DELAY_MS is set: each batch waits that long before its syncs, as on
// a busy or slow disk. Read once.
std::chrono::milliseconds SyncDelayForTest()
{
    static const std::chrono::milliseconds delay = [] {
        const char* text = std::getenv("VALKO_BACKGROUND_SYNC_DELAY_MS");
        const long milliseconds = text ? std::strtol(text, nullptr, 10) : 0;
        return std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
    }();
    return delay;
}

}  // namespace

CBackgroundFileSync::CBackgroundFileSync()
    : m_thread([this] { Run(); })
{}

CBackgroundFileSync::~CBackgroundFileSync()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CBackgroundFileSync::Request(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.insert(path);
        ++m_requested;
    }
    m_changed.notify_all();
}

void CBackgroundFileSync::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t wanted = m_requested;
    m_changed.wait(lock, [&] { return m_served >= wanted; });
}

uint64_t CBackgroundFileSync::SyncsDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_syncs;
}

void CBackgroundFileSync::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || !m_pending.empty(); });
        if (m_pending.empty())
            return;
        // Everything requested so far is in the batch: a path asked for twice is synced once, after both.
        const std::set<std::string> batch = std::move(m_pending);
        m_pending.clear();
        const uint64_t covered = m_requested;
        lock.unlock();
        if (SyncDelayForTest().count() > 0)
            std::this_thread::sleep_for(SyncDelayForTest());
        for (const std::string& path : batch)
            SyncFile(path);
        lock.lock();
        m_syncs += batch.size();
        m_served = covered;
        m_changed.notify_all();
    }
}
