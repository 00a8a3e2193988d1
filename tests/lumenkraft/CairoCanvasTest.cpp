// Drawings are compared with the PNG files in tests/lumenkraft/references. After an intended change of
// drawing, remake them with LK_REMAKE_REFERENCES=1 (see support/ReferenceImage.h) and look at them.
#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/support/ReferenceImage.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST(CairoCanvasTest, FlipsRectanglesToTheSurfaceRows)
{
    CanvasImage image(20, 100);
    image.Canvas().SetFillColor(LKColor(0xFFFF0000));
    image.Canvas().FillRectangle(LKRect(0, 0, 10, 10));
    cairo_surface_t* surface = image.Surface();
    EXPECT_EQ(0xFFFF0000u, PixelAt(surface, 0, 90));
    EXPECT_EQ(0xFFFF0000u, PixelAt(surface, 9, 99));
    EXPECT_EQ(0u, PixelAt(surface, 0, 89));
    EXPECT_EQ(0u, PixelAt(surface, 10, 99));
}

TEST(CairoCanvasTest, DrawsRectanglesAndText)
{
    CanvasImage image(160, 60);
    CCairoCanvas& canvas = image.Canvas();
    canvas.SetFillColor(LKColor(0xFF2040A0));
    canvas.FillRectangle(LKRect(0, 0, 160, 60));
    canvas.SetStrokeColor(LKColor(0xFFFFFF00));
    canvas.SetStrokeWidth(2);
    canvas.DrawRectangle(LKRect(4, 4, 152, 52));
    canvas.SetTextColor(LKColor(0xFFFFFFFF));
    canvas.SetFont(LKFont { "Tahoma", 16, 0, 700 });
    canvas.SetTextLayout(
        LKTextLayout { LKStringAlignments::Center, LKStringAlignments::Center, LKStringTrimModes::None });
    canvas.DrawText("Caf\xE9 Menu", LKRect(0, 0, 160, 60), 0);
    EXPECT_TRUE(MatchesReference(image.Surface(), "canvas-rectangles-text"));
}
