#pragma once

#include "lumenkraft/host/ILKHostCommands.h"

#include <memory>

class CCairoCanvas;
typedef struct _cairo_surface cairo_surface_t;

// Measures text as the Cairo canvas lays it out: one unwrapped line in the font asked for.
class CLKCanvasTextMeasurer : public ILKTextMeasurer {
public:
    CLKCanvasTextMeasurer();
    ~CLKCanvasTextMeasurer() override;
    CLKCanvasTextMeasurer(const CLKCanvasTextMeasurer&) = delete;
    CLKCanvasTextMeasurer& operator=(const CLKCanvasTextMeasurer&) = delete;

    // Only the line height is known to the canvas; the other answers stay 0.
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override;
    LKPoint MeasureText(const LKFont& font, const std::string& text) override;

private:
    cairo_surface_t* m_surface;
    std::unique_ptr<CCairoCanvas> m_canvas;
};
