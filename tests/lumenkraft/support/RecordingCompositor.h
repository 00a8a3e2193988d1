/*
 * Stands in for a drawing device in tests by turning drawing into lines of text that can be
 * compared. The compositor owns the list of calls, the surfaces and the textures, and hands out
 * plain pointers to the latter two. Surfaces and canvases hold the list they are given by
 * reference, so those that share one write into a single sequence, in the order the calls are
 * made. A test drives the code under test, then takes the lines and compares them.
 */
#pragma once

#include "lumenkraft/render/ILKCanvas.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/ILKSurface.h"
#include "lumenkraft/render/ILKTexture.h"
#include "lumenkraft/support/DevicelessCompositor.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A compositor without a device: every call is written as one line of text into calls, surfaces are
// numbered from 1 in creation order, and canvases record what is drawn into them.
class RecordingCompositor;

class RecordingCanvas : public ILKCanvas {
public:
    // Keeps a reference to the list, not a copy, so the list must outlive the canvas.
    explicit RecordingCanvas(std::vector<std::string>& calls, int surface)
        : m_calls(calls)
        , m_surface(surface)
    {}

    LKCanvasState* SaveState() override;
    void RestoreState(LKCanvasState* state) override;
    void Translate(float dx, float dy) override;
    void PushClip(const LKRect& rect, int type) override;
    void PopClip() override;
    void SetStrokeColor(LKColor color) override;
    void SetStrokeWidth(float width) override;
    void DrawLine(const LKPoint& from, const LKPoint& to) override;
    void DrawRectangle(const LKRect& rect) override;
    void DrawRoundedRectangle(const LKRect& rect, int corners, float radiusX, float radiusY) override;
    void SetFillColor(LKColor color) override;
    void SetFillGradient(LKColor from, LKColor to, float angle) override;
    void FillRectangle(const LKRect& rect) override;
    void FillRoundedRectangle(const LKRect& rect, int corners, float radiusX, float radiusY) override;
    void DrawTexture(ILKTexture* texture, const LKRect& destination, const LKRect& source, float opacity,
                     ILKTexture* mask, const LKRect* maskRect) override;
    void DrawTextureAll(ILKTexture* texture, const LKRect& destination, float opacity, ILKTexture* mask,
                        const LKRect* maskRect) override;
    void SetFont(const LKFont& font) override;
    void SetTextLayout(const LKTextLayout& layout) override;
    void SetTextColor(LKColor color) override;
    void DrawText(const std::string& text, const LKRect& rect, int clip) override;

private:
    void Record(const std::string& call);

    // Shared with whoever passed it in; lines from other writers may stand between two lines of
    // this canvas.
    std::vector<std::string>& m_calls;
    int m_surface;
};

class RecordingSurface : public ILKSurface {
public:
    RecordingSurface(std::vector<std::string>& calls, int number, int width, int height, bool renderTarget);

    int Number() const { return m_number; }
    bool IsDirty() override { return m_dirty; }
    void MarkDirty() override;
    const LKPoint& GetSize() override { return m_size; }
    ILKCanvas* GetCanvas() override;
    void EndDraw() override;
    void Upload(const LKImageRef& image) override;
    void Clear(LKColor color) override;

private:
    std::vector<std::string>& m_calls;
    int m_number;
    LKPoint m_size;
    bool m_renderTarget;
    // A new surface reports itself clean through IsDirty until this is set.
    bool m_dirty = false;
    // Held by value, so the canvas ends with its surface, and a pointer to it must not be kept
    // longer.
    RecordingCanvas m_canvas;
};

class RecordingTexture : public ILKTexture {
public:
    RecordingTexture(int width, int height)
        : m_width(width)
        , m_height(height)
    {}
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    // Ignores the new picture: width and height stay those given to the constructor, even for an
    // image of another size.
    void Update(const LKImageRef&) override {}
    int references = 0;

private:
    int m_width;
    int m_height;
};

class RecordingCompositor : public DevicelessCompositor {
public:
    // The size passed to the base is fixed, so expected positions do not depend on the machine's
    // display.
    RecordingCompositor()
        : DevicelessCompositor(LKPoint(1080, 1920))
    {}

    ILKSurface* CreateSurface(int width, int height, bool renderTarget) override;
    void DestroySurface(ILKSurface* surface) override;
    ILKTexture* AcquireTexture(const LKImageRef& image) override;
    void ReleaseTexture(ILKTexture* texture) override;
    void PushClipRect(const LKRect& rect) override;
    void PopClipRect() override;
    // Answers true each time and adds no line, so a test finds no trace of the frame's start in
    // the calls.
    bool BeginFrame() override { return true; }
    bool DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale, unsigned depthIndex,
                     float rotationX, float rotationY, float rotationZ, float opacity) override;

    // Every call so far, taken away.
    std::vector<std::string> TakeCalls();
    // Counts what the compositor still owns, which lets a test see whether the surfaces it caused
    // to be made were given back.
    int LiveSurfaces() const { return static_cast<int>(m_surfaces.size()); }
    int LiveTextures() const { return static_cast<int>(m_textures.size()); }
    // Calls make it return null, as a device that cannot make one.
    bool failSurfaces = false;

private:
    // Declared before the surfaces, so it is destroyed after them and their references to it stay
    // valid to the end.
    std::vector<std::string> m_calls;
    std::vector<std::unique_ptr<RecordingSurface>> m_surfaces;
    std::vector<std::unique_ptr<RecordingTexture>> m_textures;
    // Counts up from 1 apart from the size of m_surfaces, which shrinks when a surface goes.
    int m_nextSurface = 1;
};

// "x,y,w,h" with the shortest text of each number.
std::string RectText(const LKRect& rect);

}  // namespace testing_support
