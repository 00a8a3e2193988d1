/*
 * Keeps a surface's GL texture in step with pixels made in memory. A render target is drawn
 * between GetCanvas and EndDraw, which uploads the finished Cairo pixels, while Upload and Clear
 * write the texture directly. CreateDeviceObjects must succeed before any of these has an effect,
 * and it can run again to replace the objects. The dirty flag is set there and cleared by each
 * completed write.
 */
#include "lumenkraft/render/gl/GLSurface.h"

#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/render/gl/GLCompositor.h"
#include "lumenkraft/render/gl/GLPixels.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

// Records the size only; no GL or Cairo object is made yet. Negative sides count as 0 bytes, and
// 1920x1080 gives 8294400.
CGLSurface::CGLSurface(CGLCompositor& owner, int width, int height, bool renderTarget)
    : m_owner(owner)
    , m_renderTarget(renderTarget)
    , m_size(static_cast<float>(width), static_cast<float>(height))
    , m_byteSize(static_cast<uint64_t>(std::max(width, 0)) * std::max(height, 0) * 4)
{}

CGLSurface::~CGLSurface() { ReleaseDeviceObjects(); }

ILKCanvas* CGLSurface::GetCanvas()
{
    // Cairo keeps a drawing error in the pixel buffer for good: a new one keeps it to the frame it happened in.
    if (m_pixels && cairo_surface_status(m_pixels) != CAIRO_STATUS_SUCCESS) {
        LOG_WARNING("D3D10Compositor", "Surface sized %dx%d lost its pixels in a drawing error, made again",
                    static_cast<int>(m_size.x), static_cast<int>(m_size.y));
        m_owner.MakeCurrent();
        CreateDeviceObjects();
    }
    // Null for a surface that is not a render target, or when the objects could not be made.
    if (!m_canvas)
        return nullptr;
    m_canvas->BeginDraw();
    return m_canvas.get();
}

void CGLSurface::EndDraw()
{
    if (!m_canvas)
        return;
    // Drawing must finish before the pixels are read for the upload.
    m_canvas->EndDraw();
    m_owner.MakeCurrent();
    gl_pixels::Write(m_texture, static_cast<int>(m_size.x), static_cast<int>(m_size.y),
                     cairo_image_surface_get_data(m_pixels), cairo_image_surface_get_stride(m_pixels));
    m_dirty = false;
}

void CGLSurface::Upload(const LKImageRef& image)
{
    if (m_texture == 0)
        return;
    // Only the part the image covers: a smaller image must not be read past its end.
    const int width = std::min(static_cast<int>(m_size.x), image.IsValid() ? image.GetWidth() : 0);
    // An invalid image gives 0x0, which Write ignores. A 100x100 image on a 256x256 surface
    // replaces only the top left and leaves the other texels as they were.
    const int height = std::min(static_cast<int>(m_size.y), image.IsValid() ? image.GetHeight() : 0);
    m_owner.MakeCurrent();
    gl_pixels::Write(m_texture, width, height, image.GetPixels(), image.GetStride());
    m_dirty = false;
}

void CGLSurface::Clear(LKColor color)
{
    if (m_texture == 0)
        return;
    const int width = static_cast<int>(m_size.x);
    const int height = static_cast<int>(m_size.y);
    const std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, color.value);
    m_owner.MakeCurrent();
    gl_pixels::Write(m_texture, width, height, reinterpret_cast<const uint8_t*>(pixels.data()), width * 4);
    m_dirty = false;
}

int CGLSurface::CreateDeviceObjects()
{
    // Set before anything can fail, since the old contents are lost either way.
    m_dirty = true;
    ReleaseDeviceObjects();
    int width = static_cast<int>(m_size.x);
    int height = static_cast<int>(m_size.y);
    // A device made after the surface may hold less than the one it was sized for.
    m_owner.FitSurfaceSize(width, height);
    // The reduced size is stored, so later writes match the texture; a surface once cut does not
    // grow back here.
    m_size = LKPoint(static_cast<float>(width), static_cast<float>(height));
    m_byteSize = static_cast<uint64_t>(std::max(width, 0)) * std::max(height, 0) * 4;
    m_texture = gl_pixels::CreateTexture(width, height);
    if (m_texture == 0)
        return -1;
    if (!m_renderTarget)
        return 0;
    m_pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(m_pixels) != CAIRO_STATUS_SUCCESS) {
        // Drops the texture too, so HasDeviceObjects does not report a render target without
        // pixels.
        ReleaseDeviceObjects();
        return -1;
    }
    m_canvas = std::make_unique<CCairoCanvas>(m_pixels);
    return m_canvas->CreateResources();
}

void CGLSurface::ReleaseDeviceObjects()
{
    // The canvas draws on m_pixels, so it goes first. Everything is nulled or zeroed, which lets
    // the destructor run this again.
    m_canvas.reset();
    if (m_pixels)
        cairo_surface_destroy(m_pixels);
    m_pixels = nullptr;
    if (m_texture != 0)
        m_owner.MakeCurrent();
    gl_pixels::DeleteTexture(m_texture);
}
