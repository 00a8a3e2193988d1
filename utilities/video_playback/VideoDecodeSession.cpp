#include "utilities/video_playback/VideoDecodeSession.h"

#include <algorithm>

CVideoDecodeSession::CVideoDecodeSession(int32_t decoderId, int32_t aheadCount)
    : m_decoderId(decoderId)
    , m_outstanding(aheadCount)
    , m_aheadTarget(aheadCount)
{
}

void CVideoDecodeSession::SetFrameCallback(FrameCallback callback)
{
    m_frameCallback = std::move(callback);
    m_frameStarved = m_frames.empty();
}

void CVideoDecodeSession::Resume()
{
    m_playing = true;
    m_framesShown = 0;
    m_framesReceived = 0;
    m_frameStarved = m_frames.empty();
    CallFrameCallback();
}

std::unique_ptr<CVideoFrame> CVideoDecodeSession::PopFrame()
{
    if (m_frames.empty()) {
        return nullptr;
    }
    std::unique_ptr<CVideoFrame> frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

int32_t CVideoDecodeSession::GetFramesToRequest() const
{
    return std::max(0, m_aheadTarget - (GetQueuedFrames() + m_outstanding));
}

void CVideoDecodeSession::ReceiveFrame(std::unique_ptr<CVideoFrame> frame)
{
    m_frames.push_back(std::move(frame));
    --m_outstanding;
    ++m_framesReceived;
    if (m_frameStarved) {
        m_frameStarved = false;
        CallFrameCallback();
    }
}

void CVideoDecodeSession::Pace(uint64_t now)
{
    if (!m_playing) {
        return;
    }
    bool due = true;
    if (m_framesShown == 0) {
        if (IsPreRollReady()) {
            m_startTick = now;
            m_nextDueTick = now;
        } else {
            due = false;
        }
    }
    if (due && now >= m_nextDueTick) {
        m_frameStarved = m_frames.empty();
        m_nextDueTick += kFrameIntervalMs;
        if (now >= m_nextDueTick) {
            // No catching up after a stall: the next frame is one interval from now.
            m_nextDueTick = now + kFrameIntervalMs;
        }
        ++m_framesShown;
        CallFrameCallback();
    }
    if (m_ended && m_frames.empty()) {
        m_playing = false;
        m_frameStarved = false;
        CallFrameCallback();
    }
}

bool CVideoDecodeSession::IsPreRollReady() const
{
    // Frames already queued count too (after a Resume they arrive only as frames are taken), and a video
    // shorter than the pre-roll plays what it has.
    const int32_t needed = std::min(m_preRoll, m_aheadTarget);
    return m_framesReceived >= needed || GetQueuedFrames() >= needed || m_ended;
}

void CVideoDecodeSession::CallFrameCallback()
{
    // A copy: the receiver may clear or replace the callback from inside it.
    FrameCallback callback = m_frameCallback;
    if (callback) {
        callback(*this);
    }
}
