#pragma once

#include "utilities/WorkerThread.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/video_playback/VideoPacket.h"

#include <cstdint>
#include <memory>

// The worker that decodes every playing video: every 10 ms it handles the queued requests, then makes
// one decoding step for each decode in id order. A request is handled as soon as it is queued; with no
// decode open the thread sleeps until one comes. It shares nothing with the client but the two queues.
class CVideoDecoderThread {
public:
    static constexpr uint32_t kPeriodMs = 10;

    // Sets FFmpeg's log level (errors only) and routes its messages to the log.
    CVideoDecoderThread();
    ~CVideoDecoderThread();
    CVideoDecoderThread(const CVideoDecoderThread&) = delete;
    CVideoDecoderThread& operator=(const CVideoDecoderThread&) = delete;

    // Takes requests from the first queue and pushes responses onto the second. The queues must outlive
    // the thread, and be kept alive when it is left running.
    void SetQueues(CCircularBuffer<CVideoPacket>* requests, CCircularBuffer<CVideoPacket>* responses);

    bool Start();
    // Sets the stop event and waits up to 3000 ms; false (logged) when the thread was left running.
    bool Stop(uint32_t timeoutMs = CWorkerThread::kStopTimeoutMs);
    // After the thread has stopped: clears the request queue and closes every decode. Skipped while a
    // thread left running may still use them.
    void Cleanup();

    bool IsRunning() const { return m_worker.IsRunning(); }

private:
    // Everything the thread touches, shared with it so that a thread left running never loses it.
    struct State;

    static void ThreadPass(State& state);
    static void HandleRequest(State& state, CVideoPacket& request);
    static void DecodeStep(State& state);
    static void CloseDecoders(State& state);

    std::shared_ptr<State> m_state;
    CWorkerThread m_worker;
};
