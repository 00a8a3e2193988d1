#pragma once

#include <cstdint>

// A view of pixels that a producer (a package image, a video frame) lends to items and textures. The
// producer's pixels stay alive until the view is reset or given other pixels: then the release function
// is called once with the owner.
class LKImageRef {
public:
    using ReleaseFunction = void (*)(void* owner);

    LKImageRef() = default;
    ~LKImageRef() { Reset(); }
    LKImageRef(const LKImageRef&) = delete;
    LKImageRef& operator=(const LKImageRef&) = delete;

    void Assign(int width, int height, int pixelFormat, int stride, const uint8_t* pixels, uint8_t extraFlag,
                void* owner, ReleaseFunction release);
    void Reset();

    bool IsValid() const { return m_valid; }
    const uint8_t* GetPixels() const { return m_pixels; }
    uint8_t GetExtraFlag() const { return m_extraFlag; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStride() const { return m_stride; }
    // 1 = 32-bit B, G, R, A; 2 = 32-bit R, G, B, A.
    int GetPixelFormat() const { return m_pixelFormat; }
    void* GetOwner() const { return m_owner; }

private:
    bool m_valid = false;
    void* m_owner = nullptr;
    ReleaseFunction m_release = nullptr;
    const uint8_t* m_pixels = nullptr;
    uint8_t m_extraFlag = 0;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_pixelFormat = 0;
};
