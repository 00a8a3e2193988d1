#include "utilities/WorkerThread.h"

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
    m_loop->stopEvent.Reset();
    std::shared_ptr<Loop> loop = m_loop;
    return m_thread.Start([loop] { return Run(loop); });
}

bool CWorkerThread::Stop(uint32_t timeoutMs)
{
    m_loop->stopEvent.SetOne();
    if (m_thread.Wait(timeoutMs)) {
        return true;
    }
    m_thread.Terminate();
    return false;
}

int CWorkerThread::Run(const std::shared_ptr<Loop>& loop)
{
    while (!loop->stopEvent.Wait(loop->periodMs)) {
        if (loop->step) {
            loop->step();
        }
    }
    if (loop->finalAction) {
        loop->finalAction();
    }
    return 0;
}
