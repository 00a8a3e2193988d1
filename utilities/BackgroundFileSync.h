#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Syncs files on a thread of its own (SyncFile), for a writer whose file must outlive a killed process at once
// and a lost machine soon after, without waiting on the disk itself. Requests for one path that queue up while
// the thread is busy are served by one sync, as a sync makes whatever the path holds by then durable.
class CBackgroundFileSync {
public:
    CBackgroundFileSync();
    // Syncs what was requested, then ends the thread.
    ~CBackgroundFileSync();
    CBackgroundFileSync(const CBackgroundFileSync&) = delete;
    CBackgroundFileSync& operator=(const CBackgroundFileSync&) = delete;

    void Request(const std::string& path);
    // Returns once every path requested before the call has been synced (or found missing).
    void Flush();
    // Syncs done so far; one for each path taken from the queue.
    uint64_t SyncsDone() const;

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_pending;
    // Requests made and requests served, counted so that Flush waits for its own and no later ones.
    uint64_t m_requested = 0;
    uint64_t m_served = 0;
    uint64_t m_syncs = 0;
    bool m_stop = false;
    std::thread m_thread;
};
