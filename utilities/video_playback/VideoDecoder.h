#pragma once

#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/video_playback/StreamInput.h"
#include "utilities/video_playback/VideoPacket.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

struct VideoSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The output size of a video of the given size in the wanted box: a wanted side below 0 is the video's
// own, and the picture keeps its aspect ratio inside the box (each side at least 1 pixel). {0, 0} when
// the video has no size.
VideoSize FitVideoSize(int32_t videoWidth, int32_t videoHeight, int32_t wantedWidth, int32_t wantedHeight);

// One decode on the decoder thread, from its start request until it ends or is stopped. Deleting it
// closes the decode and deletes its stream.
class CVideoDecoder {
public:
    // Takes the request's id, count, size, preview, start time, name and stream.
    explicit CVideoDecoder(CVideoPacket& startRequest);
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // A video that cannot be decoded (no input, no video stream, no codec) is ended at once.
    void Open();
    // Sends at most one frame, and "RSP DECODE DONE" once the video has ended.
    void Step(CCircularBuffer<CVideoPacket>& responses);

    void AddWanted(int32_t count) { m_framesWanted += count; }
    bool IsEnded() const { return m_ended; }
    int32_t GetId() const { return m_id; }

private:
    bool OpenCodec();
    // One picture into the frame buffer; false (and ended) when the video has no more.
    bool DecodeFrame();
    std::unique_ptr<CVideoFrame> ConvertFrame();
    // To the first frame at or after the time, key frame or not.
    void SeekTo(double seconds);
    void Push(CCircularBuffer<CVideoPacket>& responses, std::unique_ptr<CVideoPacket> packet);
    void PushDone(CCircularBuffer<CVideoPacket>& responses);

    int32_t m_id = 0;
    int32_t m_framesWanted = 0;
    bool m_ended = false;
    std::string m_name;
    std::unique_ptr<CStream> m_stream;
    bool m_preview = false;
    float m_startTime = 0.0f;
    int32_t m_width = -1;
    int32_t m_height = -1;
    uint64_t m_framesSent = 0;

    std::unique_ptr<CStreamInput> m_input;
    AVCodecContext* m_codec = nullptr;
    int m_videoStream = -1;
    const AVCodec* m_decoder = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    // The end of the input was reached and the decoder told to give up the frames it holds back.
    bool m_draining = false;
};
