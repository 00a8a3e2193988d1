#pragma once

// The video libraries are opened on the first video, not at start: they and what they load are the larger
// part of the program's libraries, and a stall that shows no video never needs them.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

// Each entry: the library's short name and one function of it.
#define VALKO_VIDEO_FUNCTIONS(X)                                                                                       \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_freep)                                                                                                \
    X(avutil, av_log_set_callback)                                                                                     \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_rescale_q)                                                                                            \
    X(avutil, av_strerror)                                                                                             \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_flush_buffers)                                                                                  \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, av_seek_frame)                                                                                         \
    X(avformat, avformat_alloc_context)                                                                                \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)                                                                                     \
    X(swscale, sws_freeContext)                                                                                        \
    X(swscale, sws_getCachedContext)                                                                                   \
    X(swscale, sws_getContext)                                                                                         \
    X(swscale, sws_scale)

struct VideoLibraries {
#define VALKO_VIDEO_MEMBER(library, function) decltype(&::function) function = nullptr;
    VALKO_VIDEO_FUNCTIONS(VALKO_VIDEO_MEMBER)
#undef VALKO_VIDEO_MEMBER
};

// The libraries, opened on the first call (their messages then go to the log); null when one of them or one
// of its functions is missing, which is logged once.
const VideoLibraries* LoadVideoLibraries();

// The libraries once opened: only code that holds something they made calls this.
const VideoLibraries& VideoLib();
