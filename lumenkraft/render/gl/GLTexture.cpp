/*
 * Keeps a GL texture in step with the Cairo copy of an image. The base class holds the pixels;
 * once a texture has been created from them, an update rewrites it in place, or rebuilds it when
 * the size has changed.
 */
#include "lumenkraft/render/gl/GLTexture.h"

#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/render/gl/GLCompositor.h"
#include "lumenkraft/render/gl/GLPixels.h"

#include <cairo.h>

CGLTexture::CGLTexture(CGLCompositor& owner, const LKImageRef& image)
    : CCairoTexture(image)
    , m_owner(owner)
    , m_pixelFormat(image.IsValid() ? image.GetPixelFormat() : 0)
    , m_byteSize(static_cast<uint64_t>(GetWidth()) * GetHeight() * 4)
{}

CGLTexture::~CGLTexture() { ReleaseDeviceTexture(); }

void CGLTexture::Update(const LKImageRef& image)
{
    CCairoTexture::Update(image);
    // Widened to 64 bits before multiplying: 40000 by 30000 pixels at 4 bytes give 4,800,000,000,
    // which 32 bits cannot hold.
    m_byteSize = static_cast<uint64_t>(GetWidth()) * GetHeight() * 4;
    if (m_texture == 0)
        return;
    m_owner.MakeCurrent();
    if (GetWidth() != m_textureWidth || GetHeight() != m_textureHeight) {
        ReleaseDeviceTexture();
        CreateDeviceTexture();
        return;
    }
    UploadCopy();
}

bool CGLTexture::CreateDeviceTexture()
{
    // This makes the context current only if a texture already exists, so a caller creating the
    // first one must have done so itself.
    ReleaseDeviceTexture();
    if (m_pixelFormat != 1 && m_pixelFormat != 2)
        return false;
    m_texture = gl_pixels::CreateTexture(GetWidth(), GetHeight());
    if (m_texture == 0)
        return false;
    m_textureWidth = GetWidth();
    m_textureHeight = GetHeight();
    UploadCopy();
    return true;
}

void CGLTexture::ReleaseDeviceTexture()
{
    if (m_texture != 0)
        m_owner.MakeCurrent();
    gl_pixels::DeleteTexture(m_texture);
    m_textureWidth = 0;
    m_textureHeight = 0;
}

// The canvas copy is already premultiplied B, G, R, A whatever the image's format, and it outlives the
// image, so a recreated context uploads it again.
void CGLTexture::UploadCopy()
{
    cairo_surface_t* copy = GetSurface();
    if (!copy)
        return;
    cairo_surface_flush(copy);
    gl_pixels::Write(m_texture, GetWidth(), GetHeight(), cairo_image_surface_get_data(copy),
                     cairo_image_surface_get_stride(copy));
}
