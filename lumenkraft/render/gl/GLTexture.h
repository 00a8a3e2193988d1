#pragma once

#include "lumenkraft/render/CairoTexture.h"

#include <cstdint>

class CGLCompositor;

// A shared texture: the premultiplied copy the canvases draw (a Cairo texture) and, while the compositor's
// context exists, a GL texture made from that copy. The compositor counts its users.
class CGLTexture : public CCairoTexture {
public:
    CGLTexture(CGLCompositor& owner, const LKImageRef& image);
    ~CGLTexture() override;

    void Update(const LKImageRef& image) override;

    // Pixel formats 1 and 2 only; false for others or when GL fails.
    bool CreateDeviceTexture();
    void ReleaseDeviceTexture();
    bool HasDeviceTexture() const { return m_texture != 0; }
    unsigned GetDeviceTexture() const { return m_texture; }
    int GetPixelFormat() const { return m_pixelFormat; }
    uint64_t GetByteSize() const { return m_byteSize; }
    int AddReference() { return ++m_references; }
    int RemoveReference() { return --m_references; }
    int GetReferences() const { return m_references; }

private:
    void UploadCopy();

    CGLCompositor& m_owner;
    unsigned m_texture = 0;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    int m_pixelFormat = 0;
    int m_references = 0;
    uint64_t m_byteSize = 0;
};
