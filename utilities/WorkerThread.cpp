/*
 * Drives a component's step on its own thread until a stop is requested. Start fills the shared
 * Loop and hands it to Run, which either waits period by period on the stop event or, once a wake
 * step is set, goes through RunWithWakes, where signals, socket data and the period share one
 * wait.
 */
#include "utilities/WorkerThread.h"

#include <chrono>

CWorkerThread::CWorkerThread() = default;

CWorkerThread::~CWorkerThread()
{
    // A worker already told to stop (and perhaps left running) is not waited for again.
    if (!m_loop->stopEvent.IsSet()) {
        Stop();
    }
}

bool CWorkerThread::Start(uint32_t periodMs, std::function<void()> step, std::function<void()> finalAction)
{
    if (m_thread.IsRunning()) {
        return false;
    }
    m_loop->periodMs = periodMs;
    m_loop->step = std::move(step);
    m_loop->finalAction = std::move(finalAction);
    // Without this, a restart after Stop would find the event still set and leave the loop before
    // any step.
    m_loop->stopEvent.Reset();
    // The thread holds its own reference, so the Loop outlives this object if the thread does.
    std::shared_ptr<Loop> loop = m_loop;
    return m_thread.Start([loop] { return Run(loop); });
}

void CWorkerThread::SetWakeStep(std::function<void()> wakeStep, SocketList sockets, std::function<bool()> idle)
{
    if (m_thread.IsRunning()) {
        return;
    }
    m_loop->wakeStep = std::move(wakeStep);
    m_loop->sockets = std::move(sockets);
    m_loop->idle = std::move(idle);
}

void CWorkerThread::StepAgainIf(bool workLeft)
{
    if (!workLeft) {
        m_stepsInARow = 0;
        return;
    }
    // With a limit of 32, calls 1 to 31 signal and later ones do not, until a call with false
    // resets the count.
    if (++m_stepsInARow < kMostStepsInARow) {
        m_loop->wake->Signal();
    }
}

void CWorkerThread::RequestStop()
{
    // Event first, wake second: a loop woken before the event was set could go back to sleep
    // without limit when idle.
    m_loop->stopEvent.SetOne();
    m_loop->wake->Signal();
}

bool CWorkerThread::Stop(uint32_t timeoutMs)
{
    RequestStop();
    if (m_thread.Wait(timeoutMs)) {
        return true;
    }
    m_thread.Terminate();
    return false;
}

int CWorkerThread::Run(const std::shared_ptr<Loop>& loop)
{
    if (loop->wakeStep) {
        RunWithWakes(*loop);
    } else {
        while (!loop->stopEvent.Wait(loop->periodMs)) {
            if (loop->step) {
                loop->step();
            }
        }
    }
    if (loop->finalAction) {
        loop->finalAction();
    }
    return 0;
}

void CWorkerThread::RunWithWakes(Loop& loop)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(loop.periodMs);
    Clock::time_point due = Clock::now() + period;
    uint64_t wakes = 0;
    std::vector<int> sockets;
    while (true) {
        sockets.clear();
        if (loop.sockets) {
            loop.sockets(sockets);
        }
        const bool idle = wakes == 0 && loop.idle && loop.idle();
        // Rounded up: 0.4 ms left waits 1 ms instead of spinning on zero timeouts.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        const int timeoutMs = idle ? -1 : wakes > 0 || left <= 0 ? 0 : static_cast<int>(left);
        const CWorkerWake::Woken woken = loop.wake->Wait(timeoutMs, sockets);
        if (idle) {
            due = Clock::now() + period;
        }
        // Wait(0) copies the stop value out, as the periodic loop's wait does.
        if (loop.stopEvent.Wait(0)) {
            return;
        }
        // Wakes are owed one run each: 3 signals plus socket data add 4, worked off one per pass
        // with the stop event checked between.
        wakes += woken.signals + (woken.socketData ? 1 : 0);
        if (Clock::now() >= due) {
            if (loop.step) {
                loop.step();
            }
            // The periodic step took the queued work as well.
            if (wakes > 0) {
                --wakes;
            }
            due = Clock::now() + period;
        } else if (wakes > 0) {
            --wakes;
            loop.wakeStep();
        }
    }
}
