/*
 * Measures text with a Cairo canvas on a 1 by 1 pixel surface, which is there only to give the
 * canvas something to work on.
 */
#include "lumenkraft/host/LKCanvasTextMeasurer.h"

#include "lumenkraft/render/CairoCanvas.h"

#include <cairo.h>

CLKCanvasTextMeasurer::CLKCanvasTextMeasurer()
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1))
    , m_canvas(std::make_unique<CCairoCanvas>(m_surface))
{
    LKTextLayout oneLine;
    oneLine.horizontalAlignment = LKStringAlignments::Near;
    oneLine.verticalAlignment = LKStringAlignments::Near;
    oneLine.trimMode = LKStringTrimModes::None;
    m_canvas->SetTextLayout(oneLine);
}

CLKCanvasTextMeasurer::~CLKCanvasTextMeasurer()
{
    // The canvas was built on the surface, so it goes first; left to member destruction, it would
    // outlive it.
    m_canvas.reset();
    cairo_surface_destroy(m_surface);
}

void CLKCanvasTextMeasurer::MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics)
{
    // A line with ascenders and descenders is as high as any line of the font.
    metrics.lineHeight = MeasureText(font, "Ag").y;
}

LKPoint CLKCanvasTextMeasurer::MeasureText(const LKFont& font, const std::string& text)
{
    // Set on each call, because one canvas serves all fonts.
    m_canvas->SetFont(font);
    return m_canvas->MeasureText(text, LKPoint(0, 0));
}
