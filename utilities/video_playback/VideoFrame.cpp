/*
 * Allocates a picture's pixels as one zeroed block: 640 x 480 takes 2560 x 480 = 1228800 bytes.
 */
#include "utilities/video_playback/VideoFrame.h"

#include <cstddef>

CVideoFrame::CVideoFrame(int32_t width, int32_t height)
    : m_width(width > 0 ? width : 0)
    , m_height(height > 0 ? height : 0)
    , m_stride(m_width * 4)
    , m_pixels(std::make_unique<uint8_t[]>(static_cast<size_t>(m_stride) * static_cast<size_t>(m_height)))
{
}
