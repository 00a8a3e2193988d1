#pragma once

#include "utilities/Stream.h"
#include "utilities/video_playback/VideoFrame.h"

#include <cstdint>
#include <memory>
#include <string>

// Every request and response between the video client and the decoder thread.
//
// Ownership: the packet owns its stream and its frame; setting one deletes the one held before, a Take
// hands it to the caller, and a packet deleted with either still in it deletes them.
class CVideoPacket {
public:
    // Client -> decoder.
    static constexpr const char* kStartDecode = "RQST START DECODE";
    static constexpr const char* kDecodeFrame = "RQST DECODE FRAME";
    static constexpr const char* kStopDecode = "RQST STOP DECODE";
    // Decoder -> client.
    static constexpr const char* kFrameDecoded = "RSP FRAME DECODED";
    static constexpr const char* kDecodeDone = "RSP DECODE DONE";
    static constexpr const char* kDecodeDestroy = "RSP DECODE DESTROY";

    CVideoPacket() = default;
    CVideoPacket(const std::string& type, int32_t id);
    virtual ~CVideoPacket();
    CVideoPacket(const CVideoPacket&) = delete;
    CVideoPacket& operator=(const CVideoPacket&) = delete;

    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    // Exact text equality.
    bool IsType(const char* type) const { return m_type == type; }

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t TakeId();

    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }
    int32_t TakeCount();

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    // -1 means the video's own size.
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    void SetSize(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
    }

    bool GetPreview() const { return m_preview; }
    void SetPreview(bool preview) { m_preview = preview; }
    // Seconds.
    float GetStartTime() const { return m_startTime; }
    void SetStartTime(float seconds) { m_startTime = seconds; }

    CStream* GetStream() const { return m_stream.get(); }
    void SetStream(std::unique_ptr<CStream> stream) { m_stream = std::move(stream); }
    std::unique_ptr<CStream> TakeStream() { return std::move(m_stream); }

    CVideoFrame* GetFrame() const { return m_frame.get(); }
    void SetFrame(std::unique_ptr<CVideoFrame> frame) { m_frame = std::move(frame); }
    std::unique_ptr<CVideoFrame> TakeFrame() { return std::move(m_frame); }

private:
    std::string m_type;
    int32_t m_id = 0;
    int32_t m_count = 0;
    std::string m_name;
    int32_t m_width = -1;
    int32_t m_height = -1;
    bool m_preview = false;
    float m_startTime = 0.0f;
    std::unique_ptr<CStream> m_stream;
    std::unique_ptr<CVideoFrame> m_frame;
};
