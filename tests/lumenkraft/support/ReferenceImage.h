#pragma once

#include "lumenkraft/render/CairoCanvas.h"
#include "support/X11Screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace testing_support {

// A transparent image surface with a Cairo canvas on it, ready to draw. The test binary's fonts are pinned
// (support/fonts.conf), so text comes out the same on every machine.
class CanvasImage {
public:
    CanvasImage(int width, int height);
    ~CanvasImage();
    CanvasImage(const CanvasImage&) = delete;
    CanvasImage& operator=(const CanvasImage&) = delete;

    CCairoCanvas& Canvas() { return *m_canvas; }
    // Flushed, ready to read or compare.
    cairo_surface_t* Surface();

private:
    cairo_surface_t* m_surface;
    std::unique_ptr<CCairoCanvas> m_canvas;
};

// Compares image with the reference tests/lumenkraft/references/<name>.png: each channel may differ by a
// few levels, and a few pixels (antialiased edges) by more. On failure the image is written into the build
// folder as actual-images/<suite>.<test>.<name>.actual.png; the failure message prints its full path.
// To remake references after an intended change of drawing, run the tests with LK_REMAKE_REFERENCES=1:
// every compared image is then written as its reference, and the new files are committed after a look.
::testing::AssertionResult MatchesReference(cairo_surface_t* image, const std::string& name);
// The same against <folder>/<name>.png, for references kept beside other tests.
::testing::AssertionResult MatchesReference(cairo_surface_t* image, const std::filesystem::path& folder,
                                            const std::string& name);

// Compares two images of the same size with the tolerance of MatchesReference.
::testing::AssertionResult SameImage(cairo_surface_t* image, cairo_surface_t* expected);

// A part of a window capture (or all of it) as a new image surface, for MatchesReference.
cairo_surface_t* ToSurface(const X11Image& image, int left, int top, int width, int height);
cairo_surface_t* ToSurface(const X11Image& image);

// Straight-alpha colour of one pixel, 0xAARRGGBB (y counts rows from the top).
uint32_t PixelAt(cairo_surface_t* image, int x, int y);

}  // namespace testing_support
