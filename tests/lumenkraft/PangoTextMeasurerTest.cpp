#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "support/TempDir.h"

#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using testing_support::CanvasImage;
using testing_support::TempDir;

namespace {

// Pango's own figures for a font, in whole pixels.
struct PangoFigures {
    float ascent = 0;
    float descent = 0;
    float height = 0;
};

PangoFigures FiguresOf(const LKFont& font)
{
    PangoFontMap* fontMap = CreateSystemFontCollection();
    PangoContext* context = CreateCanvasTextContext(fontMap);
    PangoFontDescription* description = CreateCanvasFontDescription(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    PangoFigures figures { static_cast<float>(PANGO_PIXELS(pango_font_metrics_get_ascent(metrics))),
                           static_cast<float>(PANGO_PIXELS(pango_font_metrics_get_descent(metrics))),
                           static_cast<float>(PANGO_PIXELS(pango_font_metrics_get_height(metrics))) };
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(fontMap);
    return figures;
}

// The width the canvas gives one unwrapped line, as it draws it.
float CanvasWidth(const LKFont& font, const std::string& text)
{
    CanvasImage image(1, 1);
    image.Canvas().SetFont(font);
    return image.Canvas().MeasureText(text, LKPoint(0, 0)).x;
}

const LKFont kProgramFonts[] = {
    { "Tahoma", 12, 0, 400 },
    { "Tahoma", 16, 0, 700 },
    { "Helvetica", 14, 2, 400 },
    { "VALKO Sans Round Semi", 20, 0, 600 },
};

}  // namespace

class PangoTextMeasurerTest : public ::testing::Test {
protected:
    // The pinned fonts of the image tests, so the figures are the same on every machine.
    CanvasImage m_pinFonts { 1, 1 };
    CLKPangoTextMeasurer m_measurer;
};

TEST_F(PangoTextMeasurerTest, FontMetricsAreTheFontsWholePixelFigures)
{
    for (const LKFont& font : kProgramFonts) {
        SCOPED_TRACE(font.family + " " + std::to_string(font.size));
        LKFontMetricsRecord metrics;
        m_measurer.MeasureFont(font, metrics);
        const PangoFigures figures = FiguresOf(font);
        // Line height takes the line gap too, as the cell height plus the external leading; rounding never
        // makes it lower than the cell.
        EXPECT_EQ(std::max(figures.height, figures.ascent + figures.descent), metrics.lineHeight);
        EXPECT_EQ(figures.descent, metrics.descent);
        EXPECT_GT(metrics.descent, 0);
        EXPECT_EQ(0, metrics.overhang);
        // The cell less the em; a font whose cell is smaller than its em has none.
        EXPECT_EQ(std::max(0.0f, figures.ascent + figures.descent - font.size), metrics.internalLeading);
    }
}

TEST_F(PangoTextMeasurerTest, TextExtentIsTheDrawnLineInWholePixels)
{
    for (const LKFont& font : kProgramFonts) {
        SCOPED_TRACE(font.family);
        for (const std::string text : { "Menu", "Select All", "" }) {
            const LKPoint extent = m_measurer.MeasureText(font, text);
            const PangoFigures figures = FiguresOf(font);
            EXPECT_EQ(std::round(CanvasWidth(font, text)), extent.x) << text;
            // As high as the font's cell whatever the characters, also for no text.
            EXPECT_EQ(figures.ascent + figures.descent, extent.y) << text;
        }
    }
    EXPECT_GT(m_measurer.MeasureText(kProgramFonts[0], "Menu").x, 0);
}

TEST_F(PangoTextMeasurerTest, FractionalSizesMeasureAsWholePoints)
{
    LKFont fractional { "Tahoma", 12.8f, 0, 400 };
    LKFont whole { "Tahoma", 12, 0, 400 };
    LKFontMetricsRecord a;
    LKFontMetricsRecord b;
    m_measurer.MeasureFont(fractional, a);
    m_measurer.MeasureFont(whole, b);
    EXPECT_EQ(b.lineHeight, a.lineHeight);
    EXPECT_EQ(b.internalLeading, a.internalLeading);
    EXPECT_EQ(m_measurer.MeasureText(whole, "Wide text").x, m_measurer.MeasureText(fractional, "Wide text").x);
}

TEST_F(PangoTextMeasurerTest, AbcWidthTakesCharactersOneByOneByByteValue)
{
    const LKFont font { "Tahoma", 16, 0, 400 };
    auto abc = [this, &font](const std::string& text, int length) {
        LKABCWidthsRecord record;
        record.font = font;
        record.text = text.data();
        record.length = length;
        record.width = -7;
        m_measurer.MeasureABCWidth(record);
        return record.width;
    };
    // Length 0 writes nothing.
    EXPECT_EQ(-7, abc("Menu", 0));
    // Bytes above 127 are their Windows-1252 characters, not broken UTF-8.
    EXPECT_EQ(m_measurer.MeasureText(font, "\xE2\x82\xAC").x, abc("\x80", 1));
    EXPECT_EQ(m_measurer.MeasureText(font, "\xC3\x86").x, abc("\xC6", 1));
    EXPECT_NE(abc("A", 1), abc("\xC6", 1));
    // No pair kerning: the sum of the characters' own widths.
    EXPECT_EQ(m_measurer.MeasureText(font, "A").x + m_measurer.MeasureText(font, "V").x +
                  m_measurer.MeasureText(font, "o").x,
              abc("AVo", 3));
    // Only the given length counts.
    EXPECT_EQ(abc("AV", 2), abc("AVo", 2));
}

TEST_F(PangoTextMeasurerTest, AbcWidthAddsTheOverhangsOfTheFirstAndLastCharacter)
{
    // An italic f reaches past its advance on both sides.
    const LKFont italic { "Helvetica", 40, 2, 400 };
    LKABCWidthsRecord record;
    record.font = italic;
    record.text = "f";
    record.length = 1;
    m_measurer.MeasureABCWidth(record);
    EXPECT_GT(record.width, m_measurer.MeasureText(italic, "f").x);
}

TEST_F(PangoTextMeasurerTest, DirectWriteWidthNeedsTheProgramsFontCollection)
{
    LKDirectWriteMetricsRecord record;
    record.font = LKFont { "Liberation Sans", 16, 0, 400 };
    record.text = "ab cd";
    record.width = -7;
    m_measurer.MeasureDirectWriteWidth(record);
    EXPECT_EQ(-7, record.width);

    TempDir folder;
    FileFontCollectionLoader broken({ folder.Str() + "missing.ttf" });
    FileFontCollectionLoader::SetInstance(&broken);
    m_measurer.MeasureDirectWriteWidth(record);
    EXPECT_EQ(-7, record.width);
    FileFontCollectionLoader::SetInstance(nullptr);
}

TEST_F(PangoTextMeasurerTest, DirectWriteWidthFollowsTheTrimMode)
{
    FileFontCollectionLoader loader({ "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf" });
    FileFontCollectionLoader::SetInstance(&loader);
    const LKFont font { "Liberation Sans", 16, 0, 400 };
    auto width = [&](const char* text, LKStringTrimModes::Value mode) {
        LKDirectWriteMetricsRecord record;
        record.font = font;
        record.horizontalAlignment = LKStringAlignments::Center;
        record.trimMode = mode;
        record.text = text;
        m_measurer.MeasureDirectWriteWidth(record);
        return record.width;
    };
    // One line, trailing spaces included.
    const float line = width("mm ii", LKStringTrimModes::None);
    EXPECT_NEAR(CanvasWidth(font, "mm ii"), line, 0.01);
    EXPECT_GT(width("mm ii  ", LKStringTrimModes::None), line);
    // In a box of width 0 every character is a line of its own, without a hyphen: the widest counts.
    EXPECT_NEAR(CanvasWidth(font, "m"), width("mm ii", LKStringTrimModes::WrapWord), 0.01);
    EXPECT_NEAR(CanvasWidth(font, "m"), width("mm ii", LKStringTrimModes::WrapChar), 0.01);
    // Trimming keeps the first line only.
    EXPECT_NEAR(CanvasWidth(font, "i"), width("im", LKStringTrimModes::EllipsisEnd), 0.01);
    EXPECT_NEAR(CanvasWidth(font, "m"), width("mi", LKStringTrimModes::EllipsisMiddle), 0.01);
    FileFontCollectionLoader::SetInstance(nullptr);
}
