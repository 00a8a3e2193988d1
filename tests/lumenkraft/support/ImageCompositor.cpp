/*
 * Paints surfaces into one in-memory Cairo image, so that a test can look at the pixels of a
 * finished frame. A surface gets its content through its canvas, Upload or Clear; BeginFrame wipes
 * the frame, DrawSurface blends surfaces onto it in call order, and Frame hands it out. Surfaces
 * and textures belong to the compositor, and the plain pointers it returns end with
 * DestroySurface, ReleaseTexture or the compositor itself.
 */
#include "lumenkraft/support/ImageCompositor.h"

#include "lumenkraft/render/LKImageRef.h"

#include <cairo.h>

#include <algorithm>

namespace testing_support {

class ImageCompositor::Surface : public ILKSurface {
public:
    Surface(int width, int height, bool renderTarget)
        : m_size(static_cast<float>(width), static_cast<float>(height))
        , m_pixels(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    {
        if (renderTarget) {
            m_canvas = std::make_unique<CCairoCanvas>(m_pixels);
            m_canvas->CreateResources();
        }
    }
    ~Surface() override
    {
        // The canvas was built on m_pixels, so it goes first; left to member destruction it would
        // outlive this reference to the image.
        m_canvas.reset();
        cairo_surface_destroy(m_pixels);
    }

    cairo_surface_t* Pixels() const { return m_pixels; }
    bool IsDirty() override { return m_dirty; }
    void MarkDirty() override { m_dirty = true; }
    const LKPoint& GetSize() override { return m_size; }
    ILKCanvas* GetCanvas() override
    {
        if (!m_canvas)
            return nullptr;
        // Each call opens a drawing pass, which the caller closes with EndDraw.
        m_canvas->BeginDraw();
        return m_canvas.get();
    }
    void EndDraw() override
    {
        if (!m_canvas)
            return;
        m_canvas->EndDraw();
        m_dirty = false;
    }
    void Upload(const LKImageRef& image) override
    {
        CCairoTexture copy(image);
        // SOURCE replaces pixels instead of blending, so an image smaller than the surface leaves
        // the rest transparent.
        Paint(copy.GetSurface(), CAIRO_OPERATOR_SOURCE);
        m_dirty = false;
    }
    void Clear(LKColor color) override
    {
        cairo_t* cairo = cairo_create(m_pixels);
        // With the default OVER operator a translucent colour would mix with the old pixels, and a
        // fully transparent one would change nothing.
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cairo, color.GetRed() / 255.0, color.GetGreen() / 255.0, color.GetBlue() / 255.0,
                              color.GetAlpha() / 255.0);
        cairo_paint(cairo);
        cairo_destroy(cairo);
        m_dirty = false;
    }

private:
    void Paint(cairo_surface_t* source, cairo_operator_t op)
    {
        if (!source)
            return;
        cairo_t* cairo = cairo_create(m_pixels);
        cairo_set_operator(cairo, op);
        cairo_set_source_surface(cairo, source, 0, 0);
        cairo_paint(cairo);
        cairo_destroy(cairo);
    }

    LKPoint m_size;
    cairo_surface_t* m_pixels;
    std::unique_ptr<CCairoCanvas> m_canvas;
    bool m_dirty = false;
};

ImageCompositor::ImageCompositor(int width, int height)
    : DevicelessCompositor(LKPoint(static_cast<float>(width), static_cast<float>(height)))
    , m_frame(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
{}

ImageCompositor::~ImageCompositor()
{
    m_surfaces.clear();
    cairo_surface_destroy(m_frame);
}

cairo_surface_t* ImageCompositor::Frame()
{
    cairo_surface_flush(m_frame);
    return m_frame;
}

ILKSurface* ImageCompositor::CreateSurface(int width, int height, bool renderTarget)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    m_surfaces.push_back(std::make_unique<Surface>(width, height, renderTarget));
    // A new surface starts dirty, since nothing has been drawn on it yet.
    m_surfaces.back()->MarkDirty();
    return m_surfaces.back().get();
}

void ImageCompositor::DestroySurface(ILKSurface* surface)
{
    // A null or unknown pointer matches no entry and is ignored.
    std::erase_if(m_surfaces, [surface](const std::unique_ptr<Surface>& s) { return s.get() == surface; });
}

ILKTexture* ImageCompositor::AcquireTexture(const LKImageRef& image)
{
    m_textures.push_back(std::make_unique<CCairoTexture>(image));
    return m_textures.back().get();
}

void ImageCompositor::ReleaseTexture(ILKTexture* texture)
{
    std::erase_if(m_textures, [texture](const std::unique_ptr<CCairoTexture>& t) { return t.get() == texture; });
}

bool ImageCompositor::BeginFrame()
{
    cairo_t* cairo = cairo_create(m_frame);
    cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    return true;
}

bool ImageCompositor::DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale, unsigned, float,
                                  float, float, float opacity)
{
    // Null and surfaces of another compositor type fail the cast and are refused.
    auto* own = dynamic_cast<Surface*>(surface);
    if (!own)
        return false;
    const LKPoint size = own->GetSize();
    cairo_t* cairo = cairo_create(m_frame);
    // Scissors: the top one only, as the device's scissor rectangle.
    if (!m_clips.empty()) {
        const LKRect& clip = m_clips.back();
        // Clip rectangles count y upwards from the frame's bottom, Cairo downwards from its top:
        // in a frame 300 high, y 10 with height 50 starts at 240. This must precede the translate
        // and scale below, which would otherwise move the clip too.
        cairo_rectangle(cairo, clip.x, m_frameSize.y - clip.y - clip.height, clip.width, clip.height);
        cairo_clip(cairo);
    }
    // The same flip for the scaled surface: 50 high at scale 2 and y 20, its top lands at 300 - 20
    // - 100 = 180.
    cairo_translate(cairo, position.x, m_frameSize.y - position.y - size.y * scale.y);
    cairo_scale(cairo, scale.x, scale.y);
    // Bounds the paint to the surface, because the PAD extend below would smear its edge pixels
    // over the whole frame.
    cairo_rectangle(cairo, 0, 0, size.x, size.y);
    cairo_clip(cairo);
    // Linear sampling clamped at the edges, as the device's sampler.
    cairo_set_source_surface(cairo, own->Pixels(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cairo, opacity);
    cairo_destroy(cairo);
    return true;
}

}  // namespace testing_support
