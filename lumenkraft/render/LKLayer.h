/*
 * Declares the render list entry that pairs an off-screen surface with its placement: position,
 * scale, opacity and three rotations. Create must succeed before GetCanvas gives anything to draw
 * on. The placement setters only store values, which Render reads later, so moving or fading a
 * layer needs no redraw of its surface.
 */
#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/LKRenderable.h"
#include "utilities/TString.h"

class ILKCanvas;
class ILKCompositor;
class ILKSurface;

// An off-screen surface into which a layer item draws its plain descendants, placed on screen as one quad.
class CLKLayer : public LKRenderable {
public:
    CLKLayer() = default;
    // Release calls into the compositor, so the compositor must still exist when a layer that
    // holds a surface is destroyed.
    ~CLKLayer() override { Release(); }
    // A copy would hold the same surface pointer, and both layers would hand it back for
    // destruction.
    CLKLayer(const CLKLayer&) = delete;
    CLKLayer& operator=(const CLKLayer&) = delete;

    // Keeps a surface of the same size; otherwise replaces it (none for a zero side). True with a surface.
    bool Create(ILKCompositor* compositor, int width, int height, bool renderTarget);
    void Release();

    bool HasSurface() const { return m_surface != nullptr; }
    bool IsSurfaceDirty() const;
    void MarkSurfaceDirty();
    ILKCanvas* GetCanvas();
    void EndDraw();
    ILKSurface* GetSurface() const { return m_surface; }

    void SetId(const CTString& id) { m_id = id; }
    const CTString& GetId() const { return m_id; }
    void SetPosition(const LKPoint& position) { m_position = position; }
    const LKPoint& GetPosition() const { return m_position; }
    void SetScale(const LKPoint& scale) { m_scale = scale; }
    const LKPoint& GetScale() const { return m_scale; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    // Radians.
    void SetRotationX(float radians) { m_rotationX = radians; }
    float GetRotationX() const { return m_rotationX; }
    void SetRotationY(float radians) { m_rotationY = radians; }
    float GetRotationY() const { return m_rotationY; }
    void SetRotationZ(float radians) { m_rotationZ = radians; }
    float GetRotationZ() const { return m_rotationZ; }

    void Render(int phase, unsigned order) override;

private:
    CTString m_id;
    ILKCompositor* m_compositor = nullptr;
    // Made by m_compositor and returned through its DestroySurface, not deleted here. It is set
    // only while m_compositor is set as well.
    ILKSurface* m_surface = nullptr;
    int m_askedWidth = 0;
    int m_askedHeight = 0;
    LKPoint m_position;
    LKPoint m_scale = LKPoint(1, 1);
    float m_opacity = 1.0f;
    float m_rotationX = 0;
    float m_rotationY = 0;
    float m_rotationZ = 0;
};
