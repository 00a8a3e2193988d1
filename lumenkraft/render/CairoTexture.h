#pragma once

#include "lumenkraft/render/ILKTexture.h"

typedef struct _cairo_surface cairo_surface_t;

// A texture the Cairo canvas draws: a premultiplied copy of the image's pixels.
class CCairoTexture : public ILKTexture {
public:
    explicit CCairoTexture(const LKImageRef& image);
    ~CCairoTexture() override;
    CCairoTexture(const CCairoTexture&) = delete;
    CCairoTexture& operator=(const CCairoTexture&) = delete;

    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    void Update(const LKImageRef& image) override;

    // Null for an image without pixels or one larger than Cairo holds.
    cairo_surface_t* GetSurface() const { return m_surface; }

private:
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0;
    int m_height = 0;
};
