/*
 * Makes test media with FFmpeg and by hand. The WriteClip overloads for a bare spec and for a list
 * of pictures both wrap their input as a picture source, and the third runs one ClipEncoder for
 * one clip. There each RGB24 picture is converted by the scaler, encoded, and its packets
 * interleaved into the file; the header must come first, the encoder's drain and the trailer last.
 * Failures travel back as text, with an empty string for success. The WAV writer needs no FFmpeg
 * and builds the whole file in a string.
 */
#include "ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <fstream>

namespace video_test {

namespace {

// Everything one write needs, freed in one place.
class ClipEncoder {
public:
    // Write may return at any step, so each pointer can still be null here; the FFmpeg free calls
    // accept that. The file must be closed before its context goes, because avformat_free_context
    // does not close pb.
    ~ClipEncoder()
    {
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        if (m_output) {
            if (m_output->pb) {
                avio_closep(&m_output->pb);
            }
            avformat_free_context(m_output);
        }
    }

    // Call once per object: a second call would overwrite the pointers the destructor frees. A
    // failure after the file was opened leaves a partial file on disk.
    std::string Write(const std::string& path, const ClipSpec& spec, const PictureSource& pictures)
    {
        if (avformat_alloc_output_context2(&m_output, nullptr, spec.container.c_str(), path.c_str()) < 0) {
            return "no muxer " + spec.container;
        }
        const AVCodec* encoder = avcodec_find_encoder_by_name(spec.codec.c_str());
        if (!encoder) {
            return "no encoder " + spec.codec;
        }
        AVStream* stream = avformat_new_stream(m_output, nullptr);
        m_codec = avcodec_alloc_context3(encoder);
        m_codec->width = spec.width;
        m_codec->height = spec.height;
        // One tick is one frame, so a frame's index serves as its timestamp: at 24 frames per
        // second index 12 is 0.5 s.
        m_codec->time_base = AVRational { 1, spec.framesPerSecond };
        m_codec->framerate = AVRational { spec.framesPerSecond, 1 };
        m_codec->pix_fmt = spec.codec == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        // An explicit interval wins. Otherwise 2 B-frames give a group of 12, since reordering
        // needs predicted frames, and no B-frames give 1, every frame a key frame.
        m_codec->gop_size = spec.keyFrameInterval > 0 ? spec.keyFrameInterval : spec.maxBFrames > 0 ? 12 : 1;
        m_codec->max_b_frames = spec.maxBFrames;
        // Solid colours at a fine quantiser, so a decoded pixel is close to the source.
        m_codec->flags |= AV_CODEC_FLAG_QSCALE;
        m_codec->global_quality = FF_QP2LAMBDA * 2;
        // Such containers keep the codec headers once, outside the packets. The flag must be set
        // before avcodec_open2, which prepares those headers.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(m_codec, encoder, nullptr) < 0) {
            return "encoder did not open";
        }
        avcodec_parameters_from_context(stream->codecpar, m_codec);
        // Only a wish: avformat_write_header may choose another time base, which is why Encode
        // rescales each packet.
        stream->time_base = m_codec->time_base;
        if (avio_open(&m_output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(m_output, nullptr) < 0) {
            return "cannot write " + path;
        }

        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        m_frame->format = m_codec->pix_fmt;
        m_frame->width = spec.width;
        m_frame->height = spec.height;
        av_frame_get_buffer(m_frame, 0);
        m_scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height, m_codec->pix_fmt,
                                  SWS_POINT, nullptr, nullptr, nullptr);
        const size_t size = static_cast<size_t>(spec.width * spec.height * 3);
        std::vector<uint8_t> rgb(size);
        int64_t index = 0;
        for (const Rgb& colour : spec.frames) {
            for (size_t p = 0; p < rgb.size(); p += 3) {
                rgb[p] = colour.red;
                rgb[p + 1] = colour.green;
                rgb[p + 2] = colour.blue;
            }
            if (!Put(rgb, spec, index++, stream)) {
                return "encoding failed";
            }
        }
        std::string error;
        // An empty source skips the loop. The index runs on from the solid frames, so timestamps
        // keep rising without a gap.
        while (pictures && pictures(rgb, error)) {
            // Put hands the scaler a bare pointer, so a short picture would be read past its end.
            if (rgb.size() != size) {
                return "a picture is not width x height";
            }
            if (!Put(rgb, spec, index++, stream)) {
                return "encoding failed";
            }
        }
        if (!error.empty()) {
            return error;
        }
        // The null frame makes the encoder release the packets it held back for reordering; they
        // must be written before the trailer.
        if (!Encode(nullptr, stream) || av_write_trailer(m_output) < 0) {
            return "finishing failed";
        }
        return "";
    }

private:
    bool Put(const std::vector<uint8_t>& rgb, const ClipSpec& spec, int64_t index, AVStream* stream)
    {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame its own buffer before it is overwritten.
        av_frame_make_writable(m_frame);
        const uint8_t* source[1] = { rgb.data() };
        const int sourceStride[1] = { spec.width * 3 };
        sws_scale(m_scaler, source, sourceStride, 0, spec.height, m_frame->data, m_frame->linesize);
        m_frame->pts = index;
        return Encode(m_frame, stream);
    }

    // One frame in can give no packet or several. Taking packets until EAGAIN leaves the encoder
    // ready for the next frame; AVERROR_EOF ends the drain after a null frame.
    bool Encode(const AVFrame* frame, AVStream* stream)
    {
        if (avcodec_send_frame(m_codec, frame) < 0) {
            return false;
        }
        for (;;) {
            const int result = avcodec_receive_packet(m_codec, m_packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return true;
            }
            if (result < 0) {
                return false;
            }
            av_packet_rescale_ts(m_packet, m_codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            // Takes over the packet's reference and leaves it blank, so the same packet can be
            // filled again without an unref.
            if (av_interleaved_write_frame(m_output, m_packet) < 0) {
                return false;
            }
        }
    }

    AVFormatContext* m_output = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
};

// Lowest byte first: 8000 is 0x1F40, so 4 bytes give 40 1F 00 00.
void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::string WriteClip(const std::string& path, const ClipSpec& spec) { return WriteClip(path, spec, PictureSource {}); }

std::string WriteClip(const std::string& path, const ClipSpec& spec, const std::vector<std::vector<uint8_t>>& pictures)
{
    size_t next = 0;
    return WriteClip(path, spec, [&](std::vector<uint8_t>& picture, std::string&) {
        if (next == pictures.size()) {
            return false;
        }
        picture = pictures[next++];
        return true;
    });
}

std::string WriteClip(const std::string& path, const ClipSpec& spec, const PictureSource& pictures)
{
    // The encoders' notices are of no interest here.
    if (av_log_get_level() > AV_LOG_ERROR) {
        // The level is process-wide and stays lowered after the call; a quieter one already set is
        // kept.
        av_log_set_level(AV_LOG_ERROR);
    }
    ClipEncoder encoder;
    return encoder.Write(path, spec, pictures);
}

std::vector<Rgb> TwoColours(Rgb first, Rgb second, int count)
{
    std::vector<Rgb> frames(static_cast<size_t>(count), first);
    frames.insert(frames.end(), static_cast<size_t>(count), second);
    return frames;
}

void WriteSilentWav(const std::string& path, int milliseconds)
{
    const uint32_t sampleRate = 8000;
    // Two bytes a sample: 500 ms give 8000 * 2 * 500 / 1000 = 8000 bytes.
    const uint32_t dataBytes = sampleRate * 2 * static_cast<uint32_t>(milliseconds) / 1000;
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    PutLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);  // PCM
    PutLittleEndian(wav, 1, 2);  // mono
    PutLittleEndian(wav, sampleRate, 4);
    PutLittleEndian(wav, sampleRate * 2, 4);
    PutLittleEndian(wav, 2, 2);
    PutLittleEndian(wav, 16, 2);
    wav += "data";
    PutLittleEndian(wav, dataBytes, 4);
    wav.append(dataBytes, '\0');
    std::ofstream(path, std::ios::binary) << wav;
}

}  // namespace video_test
