#pragma once

#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/CairoTexture.h"
#include "lumenkraft/render/ILKSurface.h"
#include "lumenkraft/support/DevicelessCompositor.h"

#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace testing_support {

// A compositor without a device for image tests: render-target surfaces draw with the Cairo canvas,
// textures are Cairo textures, and DrawSurface paints a surface into one frame image of the frame size
// (design units are pixels; rotations are not drawn). Compare Frame() with MatchesReference.
class ImageCompositor : public DevicelessCompositor {
public:
    ImageCompositor(int width, int height);
    ~ImageCompositor() override;

    // The frame as drawn since the last BeginFrame, flushed.
    cairo_surface_t* Frame();

    ILKSurface* CreateSurface(int width, int height, bool renderTarget) override;
    void DestroySurface(ILKSurface* surface) override;
    ILKTexture* AcquireTexture(const LKImageRef& image) override;
    void ReleaseTexture(ILKTexture* texture) override;
    bool BeginFrame() override;
    bool DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale, unsigned depthIndex,
                     float rotationX, float rotationY, float rotationZ, float opacity) override;

private:
    class Surface;

    cairo_surface_t* m_frame = nullptr;
    std::vector<std::unique_ptr<Surface>> m_surfaces;
    std::vector<std::unique_ptr<CCairoTexture>> m_textures;
};

}  // namespace testing_support
