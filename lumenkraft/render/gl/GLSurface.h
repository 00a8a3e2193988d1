#pragma once

#include "lumenkraft/render/ILKSurface.h"

#include <cstdint>
#include <memory>

class CCairoCanvas;
class CGLCompositor;
typedef struct _cairo_surface cairo_surface_t;

// A surface of the GL compositor. A render target is drawn by a Cairo canvas into memory and uploaded to its
// GL texture when the draw ends; the other surfaces are written from memory straight into the texture.
class CGLSurface : public ILKSurface {
public:
    CGLSurface(CGLCompositor& owner, int width, int height, bool renderTarget);
    ~CGLSurface() override;
    CGLSurface(const CGLSurface&) = delete;
    CGLSurface& operator=(const CGLSurface&) = delete;

    bool IsDirty() override { return m_dirty; }
    void MarkDirty() override { m_dirty = true; }
    const LKPoint& GetSize() override { return m_size; }
    ILKCanvas* GetCanvas() override;
    void EndDraw() override;
    void Upload(const LKImageRef& image) override;
    void Clear(LKColor color) override;

    // The GL texture and, for a render target, the canvas with its resources; marks the surface dirty.
    // 0 on success.
    int CreateDeviceObjects();
    void ReleaseDeviceObjects();
    bool HasDeviceObjects() const { return m_texture != 0; }
    unsigned GetDeviceTexture() const { return m_texture; }
    bool IsRenderTarget() const { return m_renderTarget; }
    uint64_t GetByteSize() const { return m_byteSize; }

private:
    CGLCompositor& m_owner;
    bool m_renderTarget = false;
    bool m_dirty = false;
    LKPoint m_size;
    uint64_t m_byteSize = 0;
    unsigned m_texture = 0;
    cairo_surface_t* m_pixels = nullptr;
    std::unique_ptr<CCairoCanvas> m_canvas;
};
