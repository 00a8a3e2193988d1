#include "lumenkraft/render/LKImageRef.h"

void LKImageRef::Assign(int width, int height, int pixelFormat, int stride, const uint8_t* pixels,
                        uint8_t extraFlag, void* owner, ReleaseFunction release)
{
    Reset();
    m_width = width;
    m_height = height;
    m_pixelFormat = pixelFormat;
    m_stride = stride;
    m_pixels = pixels;
    m_extraFlag = extraFlag;
    m_owner = owner;
    m_release = release;
    m_valid = true;
}

void LKImageRef::Reset()
{
    // Cleared before the call, so a release that reaches this view again finds nothing to release.
    const ReleaseFunction release = m_release;
    void* const owner = m_owner;
    m_valid = false;
    m_owner = nullptr;
    m_release = nullptr;
    m_pixels = nullptr;
    m_extraFlag = 0;
    m_width = 0;
    m_height = 0;
    m_stride = 0;
    m_pixelFormat = 0;
    if (release) {
        release(owner);
    }
}
