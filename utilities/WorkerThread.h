#pragma once

#include "utilities/Event.h"
#include "utilities/Thread.h"
#include "utilities/WorkerWake.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The worker thread every long-lived component runs: wait on the stop event for one period, run one
// step when the wait times out, leave the loop when the event is signalled, then run the optional
// final action. The first step runs only after the first full period.
//
// A worker given a wake step also runs it as soon as work arrives: once for each signal of its wake (the queues
// it takes from signal it on every push) and once when one of its sockets receives data. The periodic step
// keeps its period, counted from its own last run, however many wakes come between.
//
// Stop sets the stop event with 1 and waits up to 3000 ms. A thread that has not ended by then cannot
// be killed safely: it is left running detached and Stop returns false, for the caller to log. The stop
// event and the step functions stay alive with the thread; whatever the step itself touches (usually
// the component) must then be kept alive by the owner as well, never freed.
class CWorkerThread {
public:
    static constexpr uint32_t kStopTimeoutMs = 3000;

    CWorkerThread();
    // Stops a running worker (see Stop).
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Resets the stop event and starts the loop. False when the thread could not be started or the
    // previous one still runs.
    bool Start(uint32_t periodMs, std::function<void()> step, std::function<void()> finalAction = {});

    // Before Start. sockets, when given, lists on the worker's thread before each wait the sockets to watch.
    // idle, when given, is asked on the worker's thread before each wait: while it holds, nothing is timed
    // and the worker sleeps until a wake, the periodic step counting its period afresh from then.
    using SocketList = std::function<void(std::vector<int>& sockets)>;
    void SetWakeStep(std::function<void()> wakeStep, SocketList sockets = {}, std::function<bool()> idle = {});
    // What the queues this worker takes from signal (see CCircularBuffer::SetTakerWake).
    const std::shared_ptr<CWorkerWake>& GetWake() const { return m_loop->wake; }
    // On the worker's thread, after a step: when it left work for the next step (a machine that moved on, an
    // answer taken after the step looked for it), the next comes at once instead of a whole period later, at most
    // kMostStepsInARow in a row, so that a machine that kept moving without end does not take the core.
    void StepAgainIf(bool workLeft);
    static constexpr int kMostStepsInARow = 32;

    // Sets the stop event with 1 and wakes the loop; does not wait.
    void RequestStop();
    // True when the thread ended within the time (or none was running); false when it was left running.
    bool Stop(uint32_t timeoutMs = kStopTimeoutMs);

    // Names the thread; call before Start or while it runs.
    void SetName(const char* name) { m_thread.SetName(name); }

    bool IsRunning() const { return m_thread.IsRunning(); }
    // Kernel id of the worker, for log lines about it.
    int GetThreadId() const { return m_thread.GetThreadId(); }
    CEvent& GetStopEvent() { return m_loop->stopEvent; }

private:
    struct Loop {
        CEvent stopEvent;
        uint32_t periodMs = 0;
        std::function<void()> step;
        std::function<void()> finalAction;
        std::function<void()> wakeStep;
        SocketList sockets;
        std::function<bool()> idle;
        std::shared_ptr<CWorkerWake> wake = std::make_shared<CWorkerWake>();
    };
    static int Run(const std::shared_ptr<Loop>& loop);
    static void RunWithWakes(Loop& loop);

    std::shared_ptr<Loop> m_loop = std::make_shared<Loop>();
    // Steps asked for at once since the last one that left no work; the worker's thread only.
    int m_stepsInARow = 0;
    CThread m_thread;
};
