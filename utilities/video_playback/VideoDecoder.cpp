/*
 * Decodes one video from a stream into scaled BGRA frames and answers through a response ring.
 * Open must come first: it finds the video stream, opens the codec and fixes the output size.
 * After that each Step decodes, converts and sends at most one wanted frame. Every failure and the
 * end of the video meet in m_ended, which makes Step send a done packet instead of a frame. In
 * preview mode the first frame comes from the start time, and decoding then restarts at the
 * beginning.
 */
#include "utilities/video_playback/VideoDecoder.h"

#include "utilities/log_manager/Log_Manager.h"

#include "utilities/video_playback/VideoLibraries.h"

#include <algorithm>

namespace {

constexpr const char* kCategory = "VideoDecoder";
// Each frame is allocated whole on the decoder thread, and a few wait in the queue: 64 MiB of BGRA at most,
// above any screen the stall drives, so a declared or asked size beyond it is refused.
constexpr int64_t kMaxFramePixels = 4096 * 4096;

}  // namespace

// Fits the picture into the wanted box and keeps its proportions; a negative wanted side means the
// video's own. A 1920x1080 video wanted at 960 by -1 gets the box 960x1080, the scale min(0.5,
// 1.0) = 0.5, and so 960x540.
VideoSize FitVideoSize(int32_t videoWidth, int32_t videoHeight, int32_t wantedWidth, int32_t wantedHeight)
{
    if (videoWidth <= 0 || videoHeight <= 0) {
        return {};
    }
    if (wantedWidth < 0) {
        wantedWidth = videoWidth;
    }
    if (wantedHeight < 0) {
        wantedHeight = videoHeight;
    }
    const double scale = std::min(static_cast<double>(wantedWidth) / videoWidth,
                                  static_cast<double>(wantedHeight) / videoHeight);
    VideoSize size;
    // Truncation can reach 0 for a thin picture: 2000x2 in a 500x500 box scales by 0.25, giving a
    // height of 0.5, which is cut to 0 and raised to 1 here.
    size.width = std::max(1, static_cast<int32_t>(videoWidth * scale));
    size.height = std::max(1, static_cast<int32_t>(videoHeight * scale));
    return size;
}

// Takes the stream out of the request, so the decoder owns it from here. Width and height hold the
// wanted size until Open replaces them with the fitted one.
CVideoDecoder::CVideoDecoder(CVideoPacket& startRequest)
    : m_id(startRequest.GetId())
    , m_framesWanted(startRequest.GetCount())
    , m_name(startRequest.GetName())
    , m_stream(startRequest.TakeStream())
    , m_preview(startRequest.GetPreview())
    , m_startTime(startRequest.GetStartTime())
    , m_width(startRequest.GetWidth())
    , m_height(startRequest.GetHeight())
{
}

CVideoDecoder::~CVideoDecoder()
{
    // Only an opened decoder holds what the video libraries made.
    if (m_scaler) {
        VideoLib().sws_freeContext(m_scaler);
    }
    if (m_packet) {
        VideoLib().av_packet_free(&m_packet);
    }
    if (m_frame) {
        VideoLib().av_frame_free(&m_frame);
    }
    if (m_codec) {
        VideoLib().avcodec_free_context(&m_codec);
    }
    // The input reads from the stream, so it goes first.
    m_input.reset();
    m_stream.reset();
}

// Reports no result: a failure sets m_ended, and the next Step turns that into a done packet.
void CVideoDecoder::Open()
{
    if (!m_stream) {
        m_ended = true;
        return;
    }
    m_input = std::make_unique<CStreamInput>(*m_stream);
    const int result = m_input->Open();
    if (result < 0) {
        LOG_ERROR(kCategory, "Corrupted video: %s", m_name.c_str());
        LOG_ERROR(kCategory, "FFmpeg error string: %s", CStreamInput::ErrorText(result).c_str());
        m_ended = true;
        return;
    }
    AVFormatContext* format = m_input->GetFormatContext();
    VideoLib().avformat_find_stream_info(format, nullptr);
    // The first video stream wins; DecodeFrame later drops packets of every other stream by this
    // index.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m_videoStream = static_cast<int>(i);
            break;
        }
    }
    if (m_videoStream < 0) {
        LOG_ERROR(kCategory, "No video stream in video %s", m_name.c_str());
        m_ended = true;
        return;
    }
    if (!OpenCodec()) {
        m_ended = true;
        return;
    }

    const VideoSize size = FitVideoSize(m_codec->width, m_codec->height, m_width, m_height);
    if (size.width <= 0) {
        LOG_ERROR(kCategory, "Video %s has no picture size", m_name.c_str());
        m_ended = true;
        return;
    }
    // Widened before multiplying, since 50000 x 50000 is 2,500,000,000 and does not fit in 32
    // bits.
    if (static_cast<int64_t>(size.width) * size.height > kMaxFramePixels) {
        LOG_ERROR(kCategory, "Video %s picture size %dx%d is too large", m_name.c_str(), size.width, size.height);
        m_ended = true;
        return;
    }
    m_width = size.width;
    m_height = size.height;
    if (m_codec->pix_fmt != AV_PIX_FMT_NONE) {
        // Made again in ConvertFrame should a picture come in another size or format.
        m_scaler = VideoLib().sws_getContext(m_codec->width, m_codec->height, m_codec->pix_fmt, m_width, m_height,
                                             AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    }
    if (m_preview) {
        SeekTo(m_startTime);
    }
}

// On failure, whatever was already allocated stays in the members for the destructor to free.
bool CVideoDecoder::OpenCodec()
{
    const AVCodecParameters* parameters = m_input->GetFormatContext()->streams[m_videoStream]->codecpar;
    m_decoder = VideoLib().avcodec_find_decoder(parameters->codec_id);
    m_codec = VideoLib().avcodec_alloc_context3(m_decoder);
    // Starting from an error lets a missing decoder or context take the same failure path as a
    // codec that does not open.
    int result = AVERROR_DECODER_NOT_FOUND;
    if (m_decoder && m_codec) {
        result = VideoLib().avcodec_parameters_to_context(m_codec, parameters);
        if (result >= 0) {
            result = VideoLib().avcodec_open2(m_codec, m_decoder, nullptr);
        }
    }
    if (result < 0) {
        // Decoding with a codec that did not open is not safe: the decode ends like a corrupted video.
        LOG_ERROR(kCategory, "Video Decoder codec failed to open video %s, returned %d", m_name.c_str(), result);
        return false;
    }
    m_frame = VideoLib().av_frame_alloc();
    m_packet = VideoLib().av_packet_alloc();
    return m_frame && m_packet;
}

void CVideoDecoder::Step(CCircularBuffer<CVideoPacket>& responses)
{
    if (m_framesWanted > 0) {
        if (!m_ended) {
            DecodeFrame();
        }
        // DecodeFrame may have just set m_ended; ConvertFrame runs only when m_frame holds a fresh
        // picture.
        std::unique_ptr<CVideoFrame> frame = m_ended ? nullptr : ConvertFrame();
        if (!frame) {
            m_ended = true;
            PushDone(responses);
            return;
        }
        auto packet = std::make_unique<CVideoPacket>(CVideoPacket::kFrameDecoded, m_id);
        packet->SetCount(1);
        packet->SetFrame(std::move(frame));
        Push(responses, std::move(packet));
        --m_framesWanted;
        ++m_framesSent;
        if (m_preview && m_framesSent == 1) {
            // The preview frame is out: playback starts from the beginning.
            SeekTo(0.0);
            // The decoder may still hold pictures from around the preview position; without the
            // flush they would appear in the playback.
            VideoLib().avcodec_flush_buffers(m_codec);
            // A preview close to the end may have started draining. Left set, it would end the
            // video the first time the decoder asked for input.
            m_draining = false;
        }
    }
    if (m_ended) {
        PushDone(responses);
    }
}

// Asks for a picture before feeding a packet, because one packet may give no picture or several.
// Loops until a picture is in m_frame (true) or the video has ended (false, with m_ended set).
bool CVideoDecoder::DecodeFrame()
{
    AVFormatContext* format = m_input->GetFormatContext();
    for (;;) {
        const int received = VideoLib().avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            return true;
        }
        if (m_draining || received == AVERROR_EOF) {
            m_ended = true;
            return false;
        }
        // Not drained yet: a picture that failed to decode is skipped like one that needs more input.
        if (VideoLib().av_read_frame(format, m_packet) < 0) {
            // The end of the video (or a read error): the decoder gives up what it holds back.
            VideoLib().avcodec_send_packet(m_codec, nullptr);
            // From now on nothing more is read: the loop only collects the held pictures, and the
            // first call that gives none ends the video.
            m_draining = true;
            continue;
        }
        if (m_packet->stream_index == m_videoStream) {
            // A packet the decoder refuses is dropped.
            VideoLib().avcodec_send_packet(m_codec, m_packet);
        }
        // Needed for skipped streams too, since each successful read hands over a reference to the
        // packet's data.
        VideoLib().av_packet_unref(m_packet);
    }
}

std::unique_ptr<CVideoFrame> CVideoDecoder::ConvertFrame()
{
    // Reuses the scaler while size and format stay the same, otherwise frees it and makes another.
    // The output size is fixed, so a change inside the video does not change the size of the
    // frames sent.
    m_scaler = VideoLib().sws_getCachedContext(m_scaler, m_frame->width, m_frame->height,
                                               static_cast<AVPixelFormat>(m_frame->format), m_width, m_height,
                                               AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        LOG_ERROR(kCategory, "Video %s cannot be scaled from %dx%d", m_name.c_str(), m_frame->width,
                  m_frame->height);
        return nullptr;
    }
    auto frame = std::make_unique<CVideoFrame>(m_width, m_height);
    // BGRA is packed into a single plane, so only the first pointer and stride are used.
    uint8_t* planes[4] = {frame->GetPixels(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame->GetStride(), 0, 0, 0};
    VideoLib().sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides);
    return frame;
}

// Converts seconds to the stream's own time units: with a time base of 1/90000, 2.5 s becomes
// 2,500,000 microseconds and then 225,000. The flag allows landing on a frame that is not a key
// frame.
void CVideoDecoder::SeekTo(double seconds)
{
    AVFormatContext* format = m_input->GetFormatContext();
    const int64_t microseconds = static_cast<int64_t>(seconds * 1000000.0);
    const int64_t timestamp =
        VideoLib().av_rescale_q(microseconds, AV_TIME_BASE_Q, format->streams[m_videoStream]->time_base);
    VideoLib().av_seek_frame(format, m_videoStream, timestamp, AVSEEK_FLAG_ANY);
}

void CVideoDecoder::Push(CCircularBuffer<CVideoPacket>& responses, std::unique_ptr<CVideoPacket> packet)
{
    // The packet is still read for the log after a failed Push, then freed on return.
    if (!responses.Push(packet)) {
        LOG_ERROR(kCategory, "Video response queue full, %s for video %s dropped", packet->GetType().c_str(),
                  m_name.c_str());
    }
}

void CVideoDecoder::PushDone(CCircularBuffer<CVideoPacket>& responses)
{
    Push(responses, std::make_unique<CVideoPacket>(CVideoPacket::kDecodeDone, m_id));
}
