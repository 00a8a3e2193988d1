#pragma once

#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/SurfaceLimits.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct SDL_Window;
class CGLSurface;
class CGLTexture;

// The compositor on OpenGL 3.3 core through an SDL window: surfaces and shared textures become GL textures,
// each drawn as one textured unit quad with its own world matrix and opacity. Main (UI) thread only.
class CGLCompositor : public ILKCompositor {
public:
    CGLCompositor();
    ~CGLCompositor() override;
    CGLCompositor(const CGLCompositor&) = delete;
    CGLCompositor& operator=(const CGLCompositor&) = delete;

    // The context attributes the compositor needs (3.3 core, double buffered, no depth buffer); the window
    // layer calls this before it creates the window with SDL_WINDOW_OPENGL.
    static void RequestContextAttributes();
    // The output window; the host calls it once, before Initialize, and calls Shutdown (or deletes the
    // compositor) before the window goes.
    void SetWindow(SDL_Window* window);
    // Makes the compositor's context the current one (when it exists); surfaces and textures call it.
    void MakeCurrent();
    // The window is about to go: the device and its objects go first, while their context can still be made
    // current; surfaces and textures keep their pixels.
    void ReleaseDevice() { ReleaseDeviceObjects(); }

    int Initialize() override;
    void Shutdown() override;
    void Shake() override;
    int Resize(int width, int height) override;
    const LKPoint& GetFrameSize() override;
    void ToggleFullscreen() override;
    void SetFullscreen(bool fullscreen) override;
    void SetScale(float x, float y) override;
    ILKSurface* CreateSurface(int width, int height, bool renderTarget) override;
    void DestroySurface(ILKSurface* surface) override;
    std::string DumpSurfaces() override;
    ILKTexture* AcquireTexture(const LKImageRef& image) override;
    void ReleaseTexture(ILKTexture* texture) override;
    std::string DumpTextures() override;
    void PushClipRect(const LKRect& rect) override;
    void PopClipRect() override;
    LKRect GetClipRect() override;
    bool BeginFrame() override;
    bool DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale, unsigned depthIndex,
                     float rotationX, float rotationY, float rotationZ, float opacity) override;
    void Present() override;

    // Cuts a surface size down to what the device and the canvas can hold, logging the cut.
    void FitSurfaceSize(int& width, int& height) const;
    // Binds the window's frame buffer, clears it to opaque black and applies the drawing state (index 0).
    void SelectRenderPass(int index);
    bool IsFullscreen() const { return m_fullscreen; }

    // Test hooks, off by default. While kept, Present copies each frame before it is shown, and ReadPixels
    // hands out the last copy: B, G, R, A bytes per pixel, rows from the top. False without a kept frame.
    void KeepPresentedFrames(bool keep);
    bool ReadPixels(std::vector<uint32_t>& bgra, int& width, int& height);
    // The next Present finds the context lost, as a reset GPU would.
    void SimulateContextLoss() { m_simulateLoss = true; }
    const LKPoint& GetShakeOffset() const { return m_shakeOffset; }
    float GetShakeRotation() const { return m_shakeRotation; }
    int GetTextureReferences(ILKTexture* texture) const;

private:
    struct Device;

    int CreateDevice();
    int CreateEffect();
    int ResizeTargets(int width, int height);
    void ApplyScissor();
    void ApplyRenderState();
    void ReleaseDeviceObjects();
    void UpdateShake();
    bool IsContextLost();
    void KeepFrame();
    void LeaveFullscreen();
    void EnterFullscreen();

    SDL_Window* m_window = nullptr;
    std::unique_ptr<Device> m_device;
    bool m_frameBegun = false;
    LKRect m_frameRect;
    LKPoint m_frameSize;
    LKPoint m_scale = LKPoint(1, 1);
    std::deque<LKRect> m_clips;
    std::vector<std::unique_ptr<CGLSurface>> m_surfaces;
    std::map<const uint8_t*, std::unique_ptr<CGLTexture>> m_textures;
    // The longest side of a surface: the device's texture limit once known, the canvas's before.
    int m_maxSurfaceSide = surface_limits::kMaxImageSide;
    bool m_fullscreen = false;
    int m_renderPass = 0;
    // Double: in float, 0.2 less 50 steps of 0.004 stays above 0 and the shake would last a 51st frame.
    double m_shakeMagnitude = 0;
    double m_shakeDecay = 0;
    LKPoint m_shakeOffset;
    float m_shakeRotation = 0;
    std::minstd_rand m_random;
    // The window's last position and size (Resize): the size a windowed switch returns to.
    LKRect m_windowRect;
    bool m_keepFrames = false;
    std::vector<uint32_t> m_keptFrame;
    int m_keptWidth = 0;
    int m_keptHeight = 0;
    bool m_simulateLoss = false;
};
