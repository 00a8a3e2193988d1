#include "utilities/video_playback/StreamInput.h"

#include "utilities/video_playback/VideoLibraries.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <climits>
#include <cstdio>

namespace {

constexpr int kReadBufferSize = 64 * 1024;
constexpr size_t kMaxErrorText = 256;
// The name the input is opened under; there is no file behind it.
constexpr const char* kInputName = "fakefile";

}  // namespace

CStreamInput::CStreamInput(CStream& stream)
    : m_stream(stream)
{
}

CStreamInput::~CStreamInput()
{
    if (m_format) {
        VideoLib().avformat_close_input(&m_format);
    }
    if (m_io) {
        // FFmpeg may have replaced the buffer it was given; free the one it holds now.
        VideoLib().av_freep(&m_io->buffer);
        VideoLib().avio_context_free(&m_io);
    }
}

int CStreamInput::Open()
{
    const VideoLibraries* av = LoadVideoLibraries();
    if (!av) {
        return AVERROR(ELIBACC);
    }
    auto* buffer = static_cast<unsigned char*>(av->av_malloc(kReadBufferSize));
    if (!buffer) {
        return AVERROR(ENOMEM);
    }
    m_io = av->avio_alloc_context(buffer, kReadBufferSize, 0, &m_stream, &CStreamInput::ReadPacket, nullptr,
                                  &CStreamInput::SeekStream);
    if (!m_io) {
        av->av_free(buffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* format = av->avformat_alloc_context();
    if (!format) {
        return AVERROR(ENOMEM);
    }
    format->pb = m_io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the format context is freed and the pointer cleared; the I/O context stays ours.
    const int result = av->avformat_open_input(&format, kInputName, nullptr, nullptr);
    m_format = format;
    return result;
}

std::string CStreamInput::ErrorText(int code)
{
    char text[kMaxErrorText] = {};
    const VideoLibraries* av = LoadVideoLibraries();
    if (!av || av->av_strerror(code, text, sizeof(text)) < 0) {
        std::snprintf(text, sizeof(text), "Error number %d occurred", code);
    }
    return text;
}

int CStreamInput::ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    const int count = static_cast<CStream*>(opaque)->Read(buffer, size);
    // FFmpeg takes 0 for "try again", not for the end.
    return count > 0 ? count : AVERROR_EOF;
}

int64_t CStreamInput::SeekStream(void* opaque, int64_t offset, int whence)
{
    auto* stream = static_cast<CStream*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return stream->GetLength();
    }
    if (offset < INT_MIN || offset > INT_MAX) {
        return AVERROR(EINVAL);
    }
    int origin = CStream::kFromBeginning;
    if (whence == SEEK_CUR) {
        origin = CStream::kFromCurrent;
    } else if (whence == SEEK_END) {
        origin = CStream::kFromEnd;
    }
    stream->Seek(static_cast<int>(offset), origin);
    const int position = stream->GetPosition();
    // FFmpeg takes an absolute seek as done without looking at the position it gets back.
    if (whence == SEEK_SET && position != offset) {
        return AVERROR(EIO);
    }
    return position;
}
