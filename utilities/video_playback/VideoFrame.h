#pragma once

#include <cstdint>
#include <memory>

// A decoded picture: packed 32-bit BGRA (blue, green, red, alpha per pixel), rows from the top, no padding
// between rows.
class CVideoFrame {
public:
    // A negative size counts as 0. The pixels start zeroed.
    CVideoFrame(int32_t width, int32_t height);
    CVideoFrame(const CVideoFrame&) = delete;
    CVideoFrame& operator=(const CVideoFrame&) = delete;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // Bytes per row: width x 4.
    int32_t GetStride() const { return m_stride; }
    uint8_t* GetPixels() { return m_pixels.get(); }
    const uint8_t* GetPixels() const { return m_pixels.get(); }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    std::unique_ptr<uint8_t[]> m_pixels;
};
