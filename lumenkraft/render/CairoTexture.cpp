/*
 * Copies an image's pixels into a Cairo image surface that the texture owns, replacing the whole
 * surface on each update.
 */
#include "lumenkraft/render/CairoTexture.h"

#include "lumenkraft/render/LKImageRef.h"

#include <cairo.h>

#include <cstring>
#include <utility>

CCairoTexture::CCairoTexture(const LKImageRef& image) { Update(image); }

CCairoTexture::~CCairoTexture()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

void CCairoTexture::Update(const LKImageRef& image)
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
    // Cleared before the early returns below, so the destructor and the next update never release
    // the old surface twice.
    m_surface = nullptr;
    m_width = image.IsValid() ? image.GetWidth() : 0;
    m_height = image.IsValid() ? image.GetHeight() : 0;
    // An image with a size but no pixels still reports that size, while its surface stays null.
    if (m_width <= 0 || m_height <= 0 || !image.GetPixels())
        return;
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    // Past Cairo's limits (or memory) the surface has no pixels: the picture is not drawn.
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
        return;
    }
    cairo_surface_flush(m_surface);
    unsigned char* target = cairo_image_surface_get_data(m_surface);
    const int targetStride = cairo_image_surface_get_stride(m_surface);
    // Images are premultiplied; format 1 (B, G, R, A bytes) is Cairo's own layout on this machine.
    const bool swapRedBlue = image.GetPixelFormat() == 2;
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* from = image.GetPixels() + static_cast<size_t>(y) * image.GetStride();
        unsigned char* to = target + static_cast<size_t>(y) * targetStride;
        // Rows are copied one by one because the two strides may differ; only the width times 4
        // bytes are pixels.
        std::memcpy(to, from, static_cast<size_t>(m_width) * 4);
        if (swapRedBlue) {
            // Bytes 10, 20, 30, 255 become 30, 20, 10, 255.
            for (int x = 0; x < m_width; ++x)
                std::swap(to[x * 4], to[x * 4 + 2]);
        }
    }
    // Cairo must be told of pixels written directly, or it may draw from stale cached data.
    cairo_surface_mark_dirty(m_surface);
}
