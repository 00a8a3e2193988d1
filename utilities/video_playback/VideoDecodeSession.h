#pragma once

#include "utilities/video_playback/VideoFrame.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// One playing video on the UI thread: the frames that came back from the decoder thread, and the pacing
// that hands them to the video's receiver at about 24 frames per second through the frame callback.
// The manager owns the session; the receiver takes each frame with PopFrame inside its callback.
class CVideoDecodeSession {
public:
    using FrameCallback = std::function<void(CVideoDecodeSession&)>;

    static constexpr int32_t kDefaultPreRoll = 10;
    static constexpr uint64_t kFrameIntervalMs = 41;

    CVideoDecodeSession(int32_t decoderId, int32_t aheadCount);
    CVideoDecodeSession(const CVideoDecodeSession&) = delete;
    CVideoDecodeSession& operator=(const CVideoDecodeSession&) = delete;

    int32_t GetDecoderId() const { return m_decoderId; }

    // Frames that must have arrived before the first is shown. More than the ahead count could never
    // arrive while nothing is shown, so the ahead count is the most that is waited for.
    void SetPreRoll(int32_t count) { m_preRoll = count; }

    void SetFrameCallback(FrameCallback callback);
    template <class Receiver>
    void SetFrameCallback(Receiver* receiver, void (Receiver::*member)(CVideoDecodeSession&))
    {
        SetFrameCallback([receiver, member](CVideoDecodeSession& session) { (receiver->*member)(session); });
    }
    void ClearFrameCallback() { m_frameCallback = nullptr; }

    // Starts playing again from the pre-roll and calls the callback once.
    void Resume();
    void Pause() { m_playing = false; }
    // The playing flag alone, without Resume's restart.
    void SetPlaying(bool playing) { m_playing = playing; }
    bool IsPlaying() const { return m_playing; }

    // The oldest queued frame (ownership to the caller), null when none is queued.
    std::unique_ptr<CVideoFrame> PopFrame();
    // The decoder reported the end and every frame has been taken.
    bool IsFinished() const { return m_ended && m_frames.empty(); }
    bool IsEnded() const { return m_ended; }
    int32_t GetQueuedFrames() const { return static_cast<int32_t>(m_frames.size()); }
    int32_t GetOutstanding() const { return m_outstanding; }

private:
    friend class CVideoDecoderManager;

    // Frames to ask for so that queued plus outstanding reach the ahead target.
    int32_t GetFramesToRequest() const;
    void AddOutstanding(int32_t count) { m_outstanding += count; }
    void ReceiveFrame(std::unique_ptr<CVideoFrame> frame);
    void SetEnded() { m_ended = true; }
    // One pacing pass at the tick count now (milliseconds).
    void Pace(uint64_t now);
    bool IsPreRollReady() const;
    void CallFrameCallback();

    int32_t m_decoderId = 0;
    bool m_ended = false;
    int32_t m_outstanding = 0;
    int32_t m_aheadTarget = 0;
    int32_t m_framesShown = 0;
    int32_t m_framesReceived = 0;
    int32_t m_preRoll = kDefaultPreRoll;
    std::deque<std::unique_ptr<CVideoFrame>> m_frames;
    bool m_playing = false;
    uint64_t m_startTick = 0;
    uint64_t m_nextDueTick = 0;
    FrameCallback m_frameCallback;
    bool m_frameStarved = false;
};
