#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// One thread with a "done" event. The done event starts signalled, so Wait on a thread that was never
// started succeeds at once.
//
// A running thread cannot be killed safely here: Terminate leaves a thread that is still running
// detached instead. The record it runs on is shared with it and freed only when it ends, so nothing
// of this object that the thread touches is ever freed under it; whatever its entry touches must be
// kept alive by the owner in the same way.
class CThread {
public:
    // Exit code of a thread that has not finished (the value callers know from the platform).
    static constexpr uint32_t kStillActive = 259;

    CThread();
    // Joins a finished thread; a thread that is still running is left detached.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the entry on a new thread. False when the thread could not be created, or when the
    // previous thread of this object is still running (it is never replaced while it runs).
    bool Start(std::function<int()> entry);
    // The usual entry: a routine of the owning component.
    template <typename Owner>
    bool Start(Owner* owner, int (Owner::*routine)())
    {
        return Start([owner, routine] { return (owner->*routine)(); });
    }

    // Waits for the done event; on success joins the thread and returns true.
    bool Wait(uint32_t milliseconds);

    // Ends the hold on the thread: a finished thread is joined; one still running is detached and
    // keeps running. True when the thread had finished (or none was held), false when it was left running.
    bool Terminate();

    // Names the thread (truncated to the platform's 15 characters); a name set before Start applies at start.
    void SetName(const char* name);

    bool IsRunning() const;

    // Runs at the start of every thread started from then on, on that thread (the crash handler gives each
    // thread its own signal stack through it). Set once at start-up, before threads start.
    static void SetThreadStartHook(void (*hook)());
    // The kernel thread id of the last started thread once it runs; 0 before.
    int GetThreadId() const;
    // The entry's result, or kStillActive while the thread runs.
    uint32_t GetExitCode() const;

private:
    struct Record;
    static void EntryRoutine(std::shared_ptr<Record> record);

    std::shared_ptr<Record> m_record;
    std::thread m_thread;
};
