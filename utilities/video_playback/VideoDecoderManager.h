#pragma once

#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/video_playback/VideoDecodeSession.h"
#include "utilities/video_playback/VideoPacket.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The video client on the UI thread: starts and stops decodes on the decoder thread, keeps one session
// per playing video, asks for frames so that a few are always waiting and paces them out. It talks to
// the decoder thread only through the two video queues.
class CVideoDecoderManager {
public:
    // Milliseconds of a monotonic tick count.
    using Clock = std::function<uint64_t()>;

    CVideoDecoderManager() = default;
    // Deletes the sessions and every response still queued.
    ~CVideoDecoderManager();
    CVideoDecoderManager(const CVideoDecoderManager&) = delete;
    CVideoDecoderManager& operator=(const CVideoDecoderManager&) = delete;

    // Pushes requests onto the first queue and takes responses from the second.
    void SetQueues(CCircularBuffer<CVideoPacket>* requests, CCircularBuffer<CVideoPacket>* responses);

    // Starts decoding the open stream (ownership passes on); width and height -1 mean the video's own.
    // The session stays the manager's. A request that cannot be queued gives a session that has ended.
    CVideoDecodeSession* StartDecode(std::unique_ptr<CStream> stream, const std::string& name, int32_t width,
                                     int32_t height, bool preview, float startTime, int32_t aheadCount);
    // Stops the decode and deletes the session (at the end of the pass when called from its callback).
    void StopDecode(CVideoDecodeSession* session);
    // Once per main-loop pass: takes the responses, asks for frames and paces every session.
    void Update();
    void DeleteSessions();

    // Size and duration (milliseconds) of a video; false, with all three 0, when the stream is not a
    // video. The stream stays the caller's. Any thread.
    static bool Probe(CStream& stream, float& width, float& height, int64_t& durationMs);

    // Tests drive the pacing with their own clock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    size_t GetSessionCount() const { return m_sessions.size(); }
    // Whether a session is playing and has frames still to show (a finished or paused one is still).
    bool HasRunningSession() const;

private:
    void HandleResponse(CVideoPacket& response);
    void RequestFrames(CVideoDecodeSession& session);
    bool PushRequest(std::unique_ptr<CVideoPacket>& request);
    static uint64_t TickCount();

    CCircularBuffer<CVideoPacket>* m_responses = nullptr;
    CCircularBuffer<CVideoPacket>* m_requests = nullptr;
    int32_t m_nextId = 1;
    std::map<int32_t, std::unique_ptr<CVideoDecodeSession>> m_sessions;
    // Sessions stopped while Update runs their callbacks live until the pass ends.
    std::vector<std::unique_ptr<CVideoDecodeSession>> m_stoppedInPass;
    bool m_updating = false;
    Clock m_clock = &CVideoDecoderManager::TickCount;
};

// The process-wide video client; null while there is none.
extern CVideoDecoderManager* g_pVideoDecoderManager;
