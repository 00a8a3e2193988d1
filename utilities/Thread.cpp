/*
 * Runs an entry on a std::thread and reports its state through a heap record held by both the
 * object and the thread. Start clears the done event and launches EntryRoutine, which stores the
 * result and then signals done; Wait, Terminate and IsRunning go by that event. Either side may
 * let go first, because the record lives until its last holder releases it.
 */
#include "utilities/Thread.h"

#include "utilities/Event.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>

namespace {

constexpr size_t kMaxThreadNameLength = 15;

void ApplyThreadName(pthread_t handle, const std::string& name)
{
    if (!name.empty()) {
        // A longer name would be refused by the call, so it is cut to 15 bytes, leaving room for
        // the terminating zero in the kernel's 16.
        pthread_setname_np(handle, name.substr(0, kMaxThreadNameLength).c_str());
    }
}

}  // namespace

// What the thread receives; shared so that a thread left running never outlives it.
struct CThread::Record {
    Record() { done.Set(0); }

    std::function<int()> entry;
    CEvent done;
    std::atomic<int> threadId{0};
    std::atomic<uint32_t> exitCode{0};
    std::mutex nameMutex;
    std::string name;
};

CThread::CThread()
    : m_record(std::make_shared<Record>())
{
}

CThread::~CThread()
{
    Terminate();
}

bool CThread::Start(std::function<int()> entry)
{
    // Never replaced while it runs, nor while a thread left running by Terminate still uses the record.
    if (!m_record->done.IsSet()) {
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_record->entry = std::move(entry);
    m_record->threadId = 0;
    m_record->exitCode = kStillActive;
    // Cleared before the thread is created: a short entry can finish at once, and a later Reset
    // would wipe out its signal.
    m_record->done.Reset();
    try {
        m_thread = std::thread(&CThread::EntryRoutine, m_record);
    } catch (const std::system_error&) {
        m_record->exitCode = 0;
        m_record->done.Set(0);
        return false;
    }
    return true;
}

namespace {
std::atomic<void (*)()> g_threadStartHook{nullptr};
}

void CThread::SetThreadStartHook(void (*hook)())
{
    g_threadStartHook.store(hook);
}

void CThread::EntryRoutine(std::shared_ptr<Record> record)
{
    if (void (*hook)() = g_threadStartHook.load()) {
        hook();
    }
    record->threadId = static_cast<int>(gettid());
    {
        std::lock_guard<std::mutex> lock(record->nameMutex);
        ApplyThreadName(pthread_self(), record->name);
    }
    const int result = record->entry ? record->entry() : 0;
    // Stored before done is signalled, so a caller woken by Wait reads the result and not
    // kStillActive.
    record->exitCode = static_cast<uint32_t>(result);
    record->done.Set(0);
}

bool CThread::Wait(uint32_t milliseconds)
{
    if (!m_record->done.Wait(milliseconds)) {
        return false;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

bool CThread::Terminate()
{
    if (!m_thread.joinable()) {
        return true;
    }
    if (m_record->done.IsSet()) {
        m_thread.join();
        return true;
    }
    // Once detached, m_thread is no longer joinable, but done stays unset until the entry returns,
    // so Start keeps refusing until then.
    m_thread.detach();
    return false;
}

void CThread::SetName(const char* name)
{
    std::lock_guard<std::mutex> lock(m_record->nameMutex);
    m_record->name = name ? name : "";
    if (m_thread.joinable()) {
        ApplyThreadName(m_thread.native_handle(), m_record->name);
    }
}

bool CThread::IsRunning() const
{
    return !m_record->done.IsSet();
}

int CThread::GetThreadId() const
{
    return m_record->threadId;
}

uint32_t CThread::GetExitCode() const
{
    return m_record->exitCode;
}
