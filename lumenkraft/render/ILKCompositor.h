#pragma once

#include "lumenkraft/core/LKRect.h"

#include <string>

class ILKSurface;
class ILKTexture;
class LKImageRef;

// The framework's only link to the graphics device; the host window owns the one in use. Results of the
// device steps are platform result codes (0 = success).
class ILKCompositor {
public:
    virtual ~ILKCompositor() = default;
    virtual int Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual void Shake() = 0;
    virtual int Resize(int width, int height) = 0;
    virtual const LKPoint& GetFrameSize() = 0;
    virtual void ToggleFullscreen() = 0;
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual ILKSurface* CreateSurface(int width, int height, bool renderTarget) = 0;
    virtual void DestroySurface(ILKSurface* surface) = 0;
    virtual std::string DumpSurfaces() = 0;
    virtual ILKTexture* AcquireTexture(const LKImageRef& image) = 0;
    virtual void ReleaseTexture(ILKTexture* texture) = 0;
    virtual std::string DumpTextures() = 0;
    // In design units, y upwards.
    virtual void PushClipRect(const LKRect& rect) = 0;
    virtual void PopClipRect() = 0;
    virtual LKRect GetClipRect() = 0;
    virtual bool BeginFrame() = 0;
    virtual bool DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale, unsigned depthIndex,
                             float rotationX, float rotationY, float rotationZ, float opacity) = 0;
    virtual void Present() = 0;
};
