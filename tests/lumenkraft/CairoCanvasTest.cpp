// Drawings are compared with the PNG files in tests/lumenkraft/references. After an intended change of
// drawing, remake them with LK_REMAKE_REFERENCES=1 (see support/ReferenceImage.h) and look at them.
#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/CairoTexture.h"
#include "lumenkraft/render/ContentText.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "lumenkraft/support/TestImages.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

using namespace testing_support;

namespace {

using Drawing = std::function<void(CCairoCanvas&)>;

::testing::AssertionResult SameSurfaces(cairo_surface_t* a, cairo_surface_t* b, int width, int height)
{
    // Rows are walked from the top, and the first differing pixel ends the comparison, so a
    // failure names one position however many pixels differ.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (PixelAt(a, x, y) != PixelAt(b, x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// True when both drawings give the same pixels on canvases of the given size.
::testing::AssertionResult SamePixels(int width, int height, const Drawing& first, const Drawing& second)
{
    // Two separate canvases start from the same defaults, so state left by one drawing cannot
    // reach the other and hide a difference.
    CanvasImage a(width, height);
    CanvasImage b(width, height);
    first(a.Canvas());
    second(b.Canvas());
    return SameSurfaces(a.Surface(), b.Surface(), width, height);
}

// Sets colour and layout but no font: the text comes out in whatever font the canvas holds at that
// moment. Callers that need a special font set it first, and the others rely on the canvas's
// default.
void DrawSampleText(CCairoCanvas& canvas, const std::string& text, LKStringTrimModes::Value mode, const LKRect& box)
{
    canvas.SetTextColor(LKColor(0xFF000000));
    canvas.SetTextLayout(LKTextLayout { LKStringAlignments::Near, LKStringAlignments::Near, mode });
    canvas.DrawText(text, box, 0);
}

// Clip A is pushed first, then B with the row's mode; the fill shows where drawing still lands.
const LKRect kClipA(5, 5, 20, 20);
// Overlaps kClipA in the 10 x 10 square from (15, 15) to (25, 25). The clip rows need that
// overlap, because without it a union and an exclusive or would look the same.
const LKRect kClipB(15, 15, 20, 20);

// Covers the 40 x 40 area that holds both clip rectangles, so the red pixels left on the canvas
// are the shape of the clip in force.
void FillAll(CCairoCanvas& canvas)
{
    canvas.SetFillColor(LKColor(0xFFD02020));
    canvas.FillRectangle(LKRect(0, 0, 40, 40));
}

Drawing ClipThenFill(int mode)
{
    // Neither clip is popped, so a canvas that ran this drawing stays clipped. The mode is
    // captured by value because the lambda outlives the call that made it.
    return [mode](CCairoCanvas& canvas) {
        canvas.PushClip(kClipA, 0);
        canvas.PushClip(kClipB, mode);
        FillAll(canvas);
    };
}

Drawing FillRects(std::vector<LKRect> rects)
{
    // Takes its own copy of the list, since the Drawing is kept in a table and run after the
    // argument is gone.
    return [rects](CCairoCanvas& canvas) {
        canvas.SetFillColor(LKColor(0xFFD02020));
        for (const LKRect& rect : rects)
            canvas.FillRectangle(rect);
    };
}

Drawing Text(const std::string& text, LKStringTrimModes::Value mode, const LKRect& box)
{
    // Captures by copy: text and box are references that may point to temporaries of the table
    // row, gone by the time the drawing runs.
    return [=](CCairoCanvas& canvas) { DrawSampleText(canvas, text, mode, box); };
}

// The font's bytes as the one face of a collection: a collection header, then the font with its table offsets moved.
std::string AsCollection(std::string font)
{
    // Writes big-endian, the byte order of font files: i = 0 stores the top byte (shift 24) and i
    // = 3 the lowest (shift 0).
    const auto putU32 = [&font](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            font[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    // The explicit length of 16 is needed because the literal holds zero bytes, at which the plain
    // string constructor would stop. The last four bytes give the position of the font, 16, which
    // is the header's own size; changing one means changing the other.
    const std::string header("ttcf\0\1\0\0\0\0\0\1\0\0\0\x10", 16);
    // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and spoil the count.
    const size_t tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
    for (size_t i = 0; i < tables; ++i) {
        // The table directory starts after 12 bytes and has 16 bytes per table, with the table's
        // offset at byte 8 of its record: 20 for the first table, 36 for the second.
        const size_t at = 12 + 16 * i + 8;
        uint32_t offset = 0;
        for (int j = 0; j < 4; ++j)
            offset = offset << 8 | static_cast<uint8_t>(font[at + j]);
        // Table offsets count from the start of the file, not of the font, so putting 16 bytes in
        // front moves them by 16. Without this step a reader would look for each table 16 bytes
        // too early.
        putU32(at, offset + static_cast<uint32_t>(header.size()));
    }
    return header + font;
}

}  // namespace

// Every trim mode and every clip combine mode: the drawing must give the same pixels as the plain drawing
// of what it should show, and match its reference image.
TEST(CairoCanvasTest, TrimAndClipModes)
{
    const auto none = LKStringTrimModes::None;
    // Rectangles have their origin at the bottom left, so y = 34 with height 16 ends at 50, the
    // top edge of the canvas.
    const LKRect line(0, 34, 70, 16);  // one line of 12-pixel text at the top of the 50-pixel canvas
    const LKRect lines(0, 0, 70, 50);  // three lines
    const LKRect twoLines(0, 20, 70, 30);
    const LKRect wideLine(0, 34, 95, 16);
    // The drawing uses the mode under test, while showing gets the same picture from explicit line
    // breaks, cut strings or plain rectangles, with no trimming or clipping.
    struct Case {
        const char* name;
        Drawing drawing;
        Drawing showing;
    };
    // The expected rectangles follow from the two clips. The exclusive or has 400 + 400 - 2 * 100
    // = 600 pixels, given as strips of 200, 100, 100 and 200; exclude keeps A without the overlap,
    // 200 + 100 = 300. Values outside the known modes have rows too: trim mode 7 must wrap and
    // clip mode 9 must intersect.
    const Case cases[] = {
        // Trim modes: nothing wraps without trimming; both wrap modes break at words and split a word longer
        // than the line; the ellipsis modes cut the last line that fits at a character, without a sign.
        { "trim-none", Text("Hello wide world", none, lines), Text("Hello wide world", none, LKRect(0, 0, 200, 50)) },
        { "trim-wrap-char", Text("Hello wide world", LKStringTrimModes::WrapChar, lines),
          Text("Hello wide\nworld", none, lines) },
        { "trim-wrap-word", Text("Hello wide world", LKStringTrimModes::WrapWord, lines),
          Text("Hello wide\nworld", none, lines) },
        { "trim-wrap-long-word", Text("Abcdefghijklmnopqrstu", LKStringTrimModes::WrapWord, lines),
          Text("Abcdefghijkl\nmnopqrstu", none, lines) },
        { "trim-ellipsis-end", Text("Hello wide world", LKStringTrimModes::EllipsisEnd, line),
          Text("Hello wide w", none, line) },
        { "trim-ellipsis-end-second-line", Text("Hello wide world and more", LKStringTrimModes::EllipsisEnd, twoLines),
          Text("Hello wide\nworld and m", none, twoLines) },
        { "trim-ellipsis-middle", Text("C:\\Media\\Campaign\\menu.png", LKStringTrimModes::EllipsisMiddle, wideLine),
          Text("C:\\Me\\menu.png", none, wideLine) },
        { "trim-ellipsis-middle-no-delimiter", Text("Hello wide world", LKStringTrimModes::EllipsisMiddle, line),
          Text("Hello wide w", none, line) },
        { "trim-ellipsis-fits", Text("Hello", LKStringTrimModes::EllipsisEnd, line), Text("Hello", none, line) },
        { "trim-beyond-modes-wraps", Text("Hello wide world", static_cast<LKStringTrimModes::Value>(7), lines),
          Text("Hello wide\nworld", none, lines) },
        // Clip modes: a plain clip nests inside the outer one; a combined clip is the outer clip combined with
        // the rectangle, so a union shows both and an exclusive or both without their overlap.
        { "clip-set", ClipThenFill(0), FillRects({ LKRect(15, 15, 10, 10) }) },
        { "clip-intersect", ClipThenFill(1), FillRects({ LKRect(15, 15, 10, 10) }) },
        { "clip-union", ClipThenFill(2), FillRects({ kClipA, kClipB }) },
        { "clip-xor", ClipThenFill(3),
          FillRects({ LKRect(5, 5, 20, 10), LKRect(5, 15, 10, 10), LKRect(25, 15, 10, 10), LKRect(15, 25, 20, 10) }) },
        { "clip-exclude", ClipThenFill(4), FillRects({ LKRect(5, 5, 20, 10), LKRect(5, 15, 10, 10) }) },
        { "clip-beyond-modes-intersect", ClipThenFill(9), FillRects({ LKRect(15, 15, 10, 10) }) },
        { "clip-combine-without-clip",
          [](CCairoCanvas& canvas) {
              // With no outer clip there is nothing to combine with, and the expected result is
              // the whole filled square: the combining push must then limit nothing.
              canvas.PushClip(kClipB, 4);
              FillAll(canvas);
          },
          FillRects({ LKRect(0, 0, 40, 40) }) },
        { "clip-pop-back-to-outer",
          [](CCairoCanvas& canvas) {
              // The first pop drops B, so the fill lands in the whole of A again. Two pushes are
              // followed by three pops: the last one finds no clip left and must not disturb the
              // canvas.
              canvas.PushClip(kClipA, 0);
              canvas.PushClip(kClipB, 4);
              canvas.PopClip();
              FillAll(canvas);
              canvas.PopClip();
              canvas.PopClip();
          },
          FillRects({ kClipA }) },
        { "clip-combined-after-translate",
          [](CCairoCanvas& canvas) {
              canvas.PushClip(kClipA, 0);
              // A positive y moves drawing down the surface although rectangles count upwards, so
              // (10, -10) moves right and up. The rectangle at (5, 5) lands at (5 + 10, 5 + 10) =
              // (15, 15), which is kClipB.
              canvas.Translate(10, -10);
              canvas.PushClip(LKRect(5, 5, 20, 20), 2);
              // Moving back before the fill checks that a clip stays where it was pushed and does
              // not follow later translations.
              canvas.Translate(-10, 10);
              FillAll(canvas);
          },
          FillRects({ kClipA, kClipB }) },
        { "clip-after-translate",
          [](CCairoCanvas& canvas) {
              canvas.Translate(10, -10);
              canvas.PushClip(kClipA, 0);
              canvas.Translate(-10, 10);
              FillAll(canvas);
          },
          FillRects({ LKRect(15, 15, 20, 20) }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 100;
        // The prefix of the name picks the canvas height: 40 for clip rows, to match the filled
        // square, and 50 for text rows, whose boxes end at 50. A new row needs the right prefix,
        // or its picture is cut or shifted.
        const int height = std::strncmp(c.name, "clip", 4) == 0 ? 40 : 50;
        EXPECT_TRUE(SamePixels(width, height, c.drawing, c.showing));
        // SamePixels keeps its canvases to itself, so the drawing is run once more to have a
        // surface for the reference image. The row's name is part of the image's name, so renaming
        // a row also means renaming its reference.
        CanvasImage image(width, height);
        c.drawing(image.Canvas());
        EXPECT_TRUE(MatchesReference(image.Surface(), std::string("modes-") + c.name));
    }
}

// Canvas y counts upwards from the bottom while surface rows count downwards. On 100 rows a
// rectangle from y = 0 to 10 must fill rows 90 to 99; the samples are two corners inside it and
// the nearest pixel above and to the right.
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

// Draws overlapping items in one go and checks them only through the reference image, so changing
// the order or a value here means remaking it.
TEST(CairoCanvasTest, DrawsShapesGradientsAndText)
{
    CanvasImage image(160, 100);
    CCairoCanvas& canvas = image.Canvas();
    canvas.SetFillColor(LKColor(0xFF2040A0));
    canvas.FillRectangle(LKRect(0, 0, 160, 100));
    canvas.SetStrokeColor(LKColor(0xFFFFFF00));
    canvas.SetStrokeWidth(2);
    canvas.DrawRectangle(LKRect(4, 4, 152, 92));
    canvas.DrawLine(LKPoint(10, 10), LKPoint(150, 30));
    canvas.SetFillGradient(LKColor(0xFFFF8000), LKColor(0x8000FF80), 30);
    canvas.FillRoundedRectangle(LKRect(10, 40, 60, 30), 15, 8, 12);
    canvas.SetStrokeColor(LKColor(0xFFFFFFFF));
    canvas.DrawRoundedRectangle(LKRect(90, 40, 60, 30), 15, 10, 10);
    canvas.SetTextColor(LKColor(0xFFFFFFFF));
    canvas.SetFont(LKFont { "Tahoma", 16, 0, 700 });
    canvas.SetTextLayout(LKTextLayout { LKStringAlignments::Far, LKStringAlignments::Center, LKStringTrimModes::None });
    // The byte E9 alone is not valid UTF-8 and has to be read as Windows-1252. The space after it
    // also ends the hex escape, which would otherwise take in following hex digits.
    canvas.DrawText("Caf\xE9 Menu", LKRect(0, 70, 160, 26), 0);
    canvas.SetFont(LKFont { "Helvetica", 12, 2, 400 });
    canvas.SetTextLayout(LKTextLayout { LKStringAlignments::Center, LKStringAlignments::Far, LKStringTrimModes::None });
    canvas.DrawText("Helvetica italic", LKRect(90, 40, 60, 30), 1);
    canvas.SetFont(LKFont { "VALKO Sans Round Semi", 13, 0, 400 });
    canvas.SetTextLayout(LKTextLayout { LKStringAlignments::Near, LKStringAlignments::Near, LKStringTrimModes::None });
    canvas.DrawText("Round", LKRect(20, 12, 100, 20), 0);
    EXPECT_TRUE(MatchesReference(image.Surface(), "canvas-shapes-text"));
}

// Samples grey ramps at their ends and middle. As the colours run from black to white, one channel
// is enough, and the mask 0xFF takes the lowest.
TEST(CairoCanvasTest, GradientSpansTheFilledRectangleAtItsAngle)
{
    CanvasImage image(100, 100);
    CCairoCanvas& canvas = image.Canvas();
    canvas.SetFillGradient(LKColor(0xFF000000), LKColor(0xFFFFFFFF), 0);
    canvas.FillRectangle(LKRect(20, 50, 80, 50));
    // The gradient is set anew before this fill because an earlier fill has already scaled the
    // brush to its own rectangle.
    canvas.SetFillGradient(LKColor(0xFF000000), LKColor(0xFFFFFFFF), 90);
    canvas.FillRectangle(LKRect(0, 0, 50, 50));
    // Set once and used again: the brush is scaled once more, so it spans far beyond the second fill.
    canvas.FillRectangle(LKRect(50, 0, 50, 50));
    cairo_surface_t* surface = image.Surface();
    // The limits leave room because a pixel is sampled at its centre, not at the rectangle's edge:
    // column 20 lies 0.5 of 80 pixels into the ramp, about 2 of 255, and column 60 lies 40.5 of 80
    // in, about 129.
    EXPECT_LT(PixelAt(surface, 20, 10) & 0xFF, 8u);
    EXPECT_GT(PixelAt(surface, 99, 10) & 0xFF, 247u);
    EXPECT_NEAR(127, static_cast<int>(PixelAt(surface, 60, 10) & 0xFF), 6);
    // Angle 90 runs down the surface from the rectangle's top row.
    EXPECT_LT(PixelAt(surface, 10, 50) & 0xFF, 8u);
    EXPECT_NEAR(127, static_cast<int>(PixelAt(surface, 10, 75) & 0xFF), 6);
    EXPECT_GT(PixelAt(surface, 10, 99) & 0xFF, 247u);
    // Bottom row of the third fill. A freshly set gradient would be nearly white here, as at (10,
    // 99); staying below 16 shows that the reused brush was stretched far past the rectangle.
    EXPECT_LT(PixelAt(surface, 60, 99) & 0xFF, 16u);
    EXPECT_TRUE(MatchesReference(surface, "canvas-gradients"));
}

// Compares a drawing that never touches the saved state with one that saves, changes fill, font
// and translation, and restores. A value missing from the saved state would show as a differing
// pixel.
TEST(CairoCanvasTest, SavedStateBringsBackFontColoursGradientAndTranslation)
{
    const Drawing earlier = [](CCairoCanvas& canvas) {
        canvas.SetFillGradient(LKColor(0xFF0000FF), LKColor(0xFF00FF00), 0);
        canvas.FillRectangle(LKRect(0, 0, 60, 10));
        canvas.SetFont(LKFont { "Tahoma", 14, 0, 400 });
        canvas.DrawText("Ag", LKRect(0, 10, 60, 30), 0);
    };
    EXPECT_TRUE(SamePixels(60, 40, earlier, [](CCairoCanvas& canvas) {
        canvas.SetFillGradient(LKColor(0xFF0000FF), LKColor(0xFF00FF00), 0);
        canvas.SetFont(LKFont { "Tahoma", 14, 0, 400 });
        // Saved before anything is filled, because a fill scales the gradient brush. After an
        // earlier fill the restored gradient would no longer match the freshly set one of the
        // first drawing.
        LKCanvasState* state = canvas.SaveState();
        canvas.SetFillColor(LKColor(0xFFFF0000));
        canvas.SetFont(LKFont { "Helvetica", 20, 2, 700 });
        canvas.Translate(5, 5);
        canvas.RestoreState(state);
        canvas.FillRectangle(LKRect(0, 0, 60, 10));
        canvas.DrawText("Ag", LKRect(0, 10, 60, 30), 0);
    }));
}

// Compared with Tahoma 12, 0, 400, the three fonts change one value each: the last number, the
// third, and the size. A change that did not reach the second text would leave both drawings
// equal.
TEST(CairoCanvasTest, FontChangesReachTheNextText)
{
    const auto twoTexts = [](const LKFont& second) {
        return [second](CCairoCanvas& canvas) {
            // This text comes before SetFont on purpose: the canvas has already drawn with its
            // first font, so a font kept from that call would be noticed in the second text.
            canvas.DrawText("Ag", LKRect(0, 0, 60, 20), 0);
            canvas.SetFont(second);
            canvas.DrawText("Ag", LKRect(0, 20, 60, 20), 0);
        };
    };
    EXPECT_FALSE(SamePixels(60, 40, twoTexts(LKFont { "Tahoma", 12, 0, 700 }), twoTexts(LKFont {})));
    EXPECT_FALSE(SamePixels(60, 40, twoTexts(LKFont { "Tahoma", 12, 2, 400 }), twoTexts(LKFont {})));
    EXPECT_FALSE(SamePixels(60, 40, twoTexts(LKFont { "Tahoma", 14, 0, 400 }), twoTexts(LKFont {})));
}

TEST(CairoCanvasTest, TextIsClippedToItsRectangleOnlyWhenAsked)
{
    const auto text = [](int clip) {
        return [clip](CCairoCanvas& canvas) {
            // Size 20 in a box 30 wide and 10 high makes the text run over the box both sideways
            // and in height.
            canvas.SetFont(LKFont { "Tahoma", 20, 0, 400 });
            canvas.DrawText("Wide text", LKRect(0, 0, 30, 10), clip);
        };
    };
    CanvasImage clipped(100, 30);
    text(1)(clipped.Canvas());
    CanvasImage unclipped(100, 30);
    text(0)(unclipped.Canvas());
    int outsideClipped = 0;
    int outsideUnclipped = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The box covers columns 0 to 29 and, on 30 rows, y = 0 to 10 is rows 20 to 29 from
            // the top. The other pixels count as outside.
            const bool outside = x >= 30 || y < 20;
            outsideClipped += outside && PixelAt(clipped.Surface(), x, y) != 0;
            outsideUnclipped += outside && PixelAt(unclipped.Surface(), x, y) != 0;
        }
    }
    EXPECT_EQ(0, outsideClipped);
    // Guards the zero above: if the text fitted its box, the clipped count would be zero without
    // clipping having done anything.
    EXPECT_GT(outsideUnclipped, 0);
}

TEST(CairoCanvasTest, MeasuresTextAsItIsDrawn)
{
    // One pixel is enough, as the measured size depends on the font, the layout and the size
    // passed in, not on the surface.
    CanvasImage image(1, 1);
    CCairoCanvas& canvas = image.Canvas();
    const LKPoint whole = canvas.MeasureText("Hello wide world", LKPoint(1000, 100));
    EXPECT_GT(whole.x, 60);
    EXPECT_GT(whole.y, 10);
    EXPECT_LT(whole.y, 20);
    canvas.SetTextLayout(
        LKTextLayout { LKStringAlignments::Near, LKStringAlignments::Near, LKStringTrimModes::WrapWord });
    // At 70 pixels the text breaks into two lines, as in the wrapping rows of TrimAndClipModes, so
    // the height must be twice that of one line, give or take a pixel.
    const LKPoint wrapped = canvas.MeasureText("Hello wide world", LKPoint(70, 100));
    EXPECT_LE(wrapped.x, 70);
    EXPECT_NEAR(2 * whole.y, wrapped.y, 1);
    canvas.SetTextLayout(
        LKTextLayout { LKStringAlignments::Near, LKStringAlignments::Near, LKStringTrimModes::EllipsisEnd });
    // A height of 16 leaves room for one line, so the text is cut instead of wrapped and the
    // height equals that of the untrimmed line exactly.
    const LKPoint trimmed = canvas.MeasureText("Hello wide world", LKPoint(70, 16));
    EXPECT_LE(trimmed.x, 70);
    EXPECT_EQ(whole.y, trimmed.y);
}

// The canvas is split into four 20 x 20 areas, each with its own mapping of the same small
// picture. The checks sample inside the quadrants, away from the edges where scaling may blend
// colours.
TEST(CairoCanvasTest, DrawsTexturesScaledWithOpacityAndMasks)
{
    // Quadrants of 2 x 2 pixels: red, green (top), blue, white (bottom).
    TestPicture picture(4, 4, [](int x, int y) {
        // Integer division turns a pixel into its quadrant: x = 3, y = 0 gives 0 * 2 + 1 = 1,
        // green; x = 0, y = 3 gives 1 * 2 + 0 = 2, blue.
        static const uint32_t colours[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
        return colours[(y / 2) * 2 + x / 2];
    });
    // Opaque at the top left and the bottom right.
    TestPicture maskPicture(4, 4, [](int x, int y) { return (x < 2) == (y < 2) ? 0xFF000000u : 0u; });
    CCairoTexture texture(picture.image);
    CCairoTexture mask(maskPicture.image);
    // A texture that is not a CCairoTexture, used to check that the canvas passes over one it
    // cannot draw.
    RecordingTexture foreign(4, 4);

    CanvasImage image(40, 40);
    CCairoCanvas& canvas = image.Canvas();
    // Flat mappings draw nothing and leave the canvas usable.
    const LKRect flat(0, 0, 0, 4);
    // An empty destination, then an empty mask area under a normal destination. Both come before
    // the real drawings, so a canvas left broken by either would fail the checks of those
    // drawings.
    canvas.DrawTextureAll(&texture, LKRect(0, 0, 0, 10), 1.0f, nullptr, nullptr);
    canvas.DrawTextureAll(&texture, LKRect(0, 0, 10, 10), 1.0f, &mask, &flat);
    canvas.DrawTextureAll(&texture, LKRect(0, 20, 20, 20), 1.0f, nullptr, nullptr);
    canvas.DrawTextureAll(&texture, LKRect(20, 20, 20, 20), 0.5f, nullptr, nullptr);
    canvas.DrawTextureAll(&texture, LKRect(0, 0, 20, 20), 1.0f, &mask, nullptr);
    // The source's right half through the mask's upper half: mask rectangles count rows upwards.
    const LKRect upperHalf(0, 2, 4, 2);
    // The source's right half is green over white, and the mask's upper half is opaque on the left
    // only. So columns 20 to 29 show green above white, and columns 30 to 39 stay empty.
    canvas.DrawTexture(&texture, LKRect(20, 0, 20, 20), LKRect(2, 0, 2, 4), 1.0f, &mask, &upperHalf);
    // This and the null texture are drawn last and over the whole canvas, so paint from either
    // would show in the masked areas expected to be empty.
    canvas.DrawTextureAll(&foreign, LKRect(0, 0, 40, 40), 1.0f, nullptr, nullptr);
    canvas.DrawTextureAll(nullptr, LKRect(0, 0, 40, 40), 1.0f, nullptr, nullptr);
    cairo_surface_t* surface = image.Surface();
    EXPECT_EQ(0xFFFF0000u, PixelAt(surface, 5, 5));
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(surface, 15, 15));
    // Checks alpha and red only. Half opacity gives alpha 0x80, and the expected red of 0xFF shows
    // that PixelAt returns colours not multiplied by alpha, unlike the bytes Cairo stores.
    EXPECT_EQ(0x80FF0000u, PixelAt(surface, 25, 5) & 0xFFFF0000u);
    EXPECT_EQ(0xFFFF0000u, PixelAt(surface, 5, 25));
    EXPECT_EQ(0u, PixelAt(surface, 15, 25));
    EXPECT_EQ(0u, PixelAt(surface, 5, 35));
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(surface, 15, 35));
    EXPECT_EQ(0xFF00FF00u, PixelAt(surface, 25, 25));
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(surface, 25, 33));
    EXPECT_EQ(0u, PixelAt(surface, 35, 25));
    EXPECT_TRUE(MatchesReference(surface, "canvas-textures"));
}

// A fill, a picture and a text drawn after a bad drawing on the same canvas; the pixels each inks in its own area.
struct OthersInk {
    int fill = 0;
    int picture = 0;
    int text = 0;
    // Needed by EXPECT_EQ, which compares the three counts as one value.
    bool operator==(const OthersInk&) const = default;
};

// Lets a failed EXPECT_EQ print the three counts by name. It stands in the same namespace as
// OthersInk, where googletest's printer finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const OthersInk& ink)
{
    return out << "fill " << ink.fill << ", picture " << ink.picture << ", text " << ink.text;
}

// Takes its area in surface rows counted from the top, unlike canvas rectangles. A pixel counts as
// inked unless it is fully transparent and zero.
int InkIn(cairo_surface_t* surface, int left, int top, int width, int height)
{
    int inked = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x)
            inked += PixelAt(surface, x, y) != 0;
    }
    return inked;
}

// Sets the fill colour, font and text colour itself, so what a bad drawing leaves in those does
// not change the counts. It does not reset translation or clip: a drawing that leaves either
// changed is noticed here.
OthersInk DrawOthers(CanvasImage& image, CCairoTexture& picture)
{
    CCairoCanvas& canvas = image.Canvas();
    canvas.SetFillColor(LKColor(0xFFD02020));
    canvas.FillRectangle(LKRect(200, 200, 60, 60));
    canvas.DrawTexture(&picture, LKRect(200, 20, 60, 60), LKRect(0, 0, 20, 20), 1.0f, nullptr, nullptr);
    canvas.SetFont(LKFont { "Tahoma", 24, 0, 700 });
    canvas.SetTextColor(LKColor(0xFF000000));
    canvas.DrawText("Menu", LKRect(20, 200, 120, 60), 0);
    cairo_surface_t* surface = image.Surface();
    // Assumes a canvas 300 high. The fill at y = 200 to 260 is at rows 40 to 99, the picture at y
    // = 20 to 80 at rows 220 to 279, and the text shares the rows of the fill.
    return OthersInk { InkIn(surface, 200, 40, 60, 60), InkIn(surface, 200, 220, 60, 60),
                       InkIn(surface, 20, 40, 120, 60) };
}

// Values from packages and campaigns past what Cairo and pixman hold used to put the canvas's target in error
// for good: every later item of that frame and of every later frame drew nothing. One bad value now costs its
// own picture at most.
TEST(CairoCanvasTest, AnExtremeDrawingCostsItsOwnPictureAtMost)
{
    TestPicture pixels(20, 20, [](int x, int) { return x < 10 ? 0xFF2060E0u : 0xFFFFFFFFu; });
    CCairoTexture picture(pixels.image);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto texture = [&](LKRect destination, LKRect source, float opacity = 1.0f) {
        // The rectangles and opacity are copied because they are parameters of a call that has
        // returned when the drawing runs. Only the picture is held by reference, and it lives as
        // long as the test.
        return [=, &picture](CCairoCanvas& canvas) {
            canvas.DrawTexture(&picture, destination, source, opacity, nullptr, nullptr);
        };
    };
    const LKRect item20(10, 10, 20, 20);
    // Covers the whole canvas, including the three measured areas. Paint that wrongly lands across
    // the text area raises its count, so the comparison catches stray drawing as well as lost
    // drawing.
    const LKRect item300(0, 0, 300, 300);
    const LKRect whole(0, 0, 20, 20);
    struct Case {
        const char* name;
        Drawing drawing;
    };
    const Case cases[] = {
        { "source 1e6 in 20 x 20", texture(item20, LKRect(0, 0, 1e6f, 1e6f)) },
        { "source width 1e6", texture(item20, LKRect(0, 0, 1e6f, 20)) },
        { "source 1e7 in 300 x 300", texture(item300, LKRect(0, 0, 1e7f, 1e7f)) },
        { "source 1e8 in 300 x 300", texture(item300, LKRect(0, 0, 1e8f, 1e8f)) },
        { "offset 1e5", texture(item300, LKRect(1e5f, 0, 20, 20)) },
        { "offset -1e5", texture(item300, LKRect(-1e5f, -1e5f, 20, 20)) },
        { "destination 1e9", texture(LKRect(0, 0, 1e9f, 1e9f), whole) },
        { "destination 1e-30", texture(LKRect(10, 10, 1e-30f, 1e-30f), whole) },
        { "source 1e-30", texture(item20, LKRect(0, 0, 1e-30f, 1e-30f)) },
        { "source not a number", texture(item20, LKRect(nan, 0, 20, 20)) },
        { "infinite destination", texture(LKRect(0, 0, inf, 20), whole) },
        { "opacity not a number", texture(item20, whole, nan) },
        { "mask area 1e6",
          [&](CCairoCanvas& canvas) {
              const LKRect area(0, 0, 1e6f, 1e6f);
              canvas.DrawTexture(&picture, item20, whole, 1.0f, &picture, &area);
          } },
        { "translation not a number",
          [&](CCairoCanvas& canvas) {
              // Adding the opposite cannot undo this, since NaN plus a number is still NaN. The
              // items drawn next in the same frame keep their place only if the canvas keeps such
              // values out of its translation.
              canvas.Translate(nan, -nan);
              canvas.FillRectangle(LKRect(0, 0, 5, 5));
              canvas.Translate(-nan, nan);
          } },
        { "clip not a number",
          [&](CCairoCanvas& canvas) {
              canvas.PushClip(LKRect(nan, 0, 10, 10), 0);
              // The fill covers the canvas, so if the bad clip let it through, the text area would
              // count 120 * 60 = 7200 inked pixels.
              canvas.FillRectangle(item300);
              canvas.PopClip();
          } },
        { "stroke width not a number",
          [&](CCairoCanvas& canvas) {
              canvas.SetStrokeWidth(nan);
              canvas.DrawRectangle(item20);
              // The canvas is shared by the later rows, and DrawOthers does not set a stroke
              // width, so the row puts back a usable one itself.
              canvas.SetStrokeWidth(1);
          } },
        { "radius not a number", [&](CCairoCanvas& canvas) { canvas.FillRoundedRectangle(item20, 15, nan, 3); } },
        { "rounded rectangle of 1e38",
          [&](CCairoCanvas& canvas) {
              canvas.SetStrokeColor(LKColor(0xFF00A000));
              // 1e38 is still a finite float, the limit being about 3.4e38, but the product of two
              // such floats overflows to infinity. A check of the arguments alone would therefore
              // let these pass.
              canvas.FillRoundedRectangle(LKRect(0, 0, 1e38f, 1e38f), 15, 1e38f, 1e38f);
              canvas.DrawRoundedRectangle(LKRect(0, 0, 1e38f, 1e38f), 15, 1e38f, 1e38f);
          } },
    };
    CanvasImage alone(300, 300);
    const OthersInk expected = DrawOthers(alone, picture);
    // These floors keep the comparison meaningful: with empty areas a canvas that draws nothing
    // would match. The fill and the picture can reach 60 * 60 = 3600 pixels each.
    ASSERT_GT(expected.fill, 3000);
    ASSERT_GT(expected.picture, 3000);
    ASSERT_GT(expected.text, 200);
    // One canvas for every case, as a layer keeps its canvas for its life.
    CanvasImage image(300, 300);
    for (const Case& c : cases) {
        image.Canvas().BeginDraw();
        c.drawing(image.Canvas());
        // Checked in the same frame as the bad drawing and again after the next BeginDraw, since
        // damage may hit the rest of one frame or stay with the canvas.
        EXPECT_EQ(expected, DrawOthers(image, picture)) << c.name;
        image.Canvas().BeginDraw();
        EXPECT_EQ(expected, DrawOthers(image, picture)) << c.name << ", next frame";
    }
}

// A picture wider than Cairo's largest image (a video frame or a picture of another source may be) has no copy
// to draw: it is not drawn, and copying it used to write through a null pointer.
TEST(CairoCanvasTest, APictureWiderThanCairoHoldsIsNotDrawn)
{
    // Cairo's image surfaces hold at most 32767 pixels in a direction, so this width is the first
    // one that does not fit. One row keeps the picture small.
    TestPicture pixels(32768, 1, [](int, int) { return 0xFF2060E0u; });
    CCairoTexture picture(pixels.image);
    EXPECT_EQ(nullptr, picture.GetSurface());
    // The texture still reports the picture's real width although it has no surface, so a width
    // above zero does not mean that there is something to draw.
    EXPECT_EQ(32768, picture.GetWidth());
    CanvasImage image(20, 20);
    image.Canvas().DrawTextureAll(&picture, LKRect(0, 0, 20, 20), 1.0f, nullptr, nullptr);
    EXPECT_EQ(0, InkIn(image.Surface(), 0, 0, 20, 20));
}

// Cairo holds coordinates in fixed point: geometry far past the surface used to wrap and land anywhere.
// What shows of it is drawn.
TEST(CairoCanvasTest, GeometryFarPastTheSurfaceDrawsWhatShowsOfIt)
{
    struct Case {
        const char* name;
        Drawing drawing;
        int inked;
    };
    // Far beyond the range of Cairo's 24.8 fixed-point coordinates, about 8.4 million. Doubling is
    // exact in float, so a rectangle from -far of width 2 * far ends exactly at far and surrounds
    // the canvas.
    const float far = 1e9f;
    // The last value of a row is the number of inked pixels out of 100 * 100. The line lies at y =
    // 50.5 so that a one-pixel stroke fills a single row, 100 pixels; at y = 50 it would straddle
    // two. The outline has its edges far outside, so none of it shows.
    const Case cases[] = {
        { "fill from the corner", [&](CCairoCanvas& c) { c.FillRectangle(LKRect(0, 0, far, far)); }, 100 * 100 },
        { "fill around", [&](CCairoCanvas& c) { c.FillRectangle(LKRect(-far, -far, 2 * far, 2 * far)); }, 100 * 100 },
        { "fill past the corner", [&](CCairoCanvas& c) { c.FillRectangle(LKRect(far, far, far, far)); }, 0 },
        { "rounded fill around",
          [&](CCairoCanvas& c) { c.FillRoundedRectangle(LKRect(-far, -far, 2 * far, 2 * far), 15, 12, 12); },
          100 * 100 },
        { "gradient fill around",
          [&](CCairoCanvas& c) {
              c.SetFillGradient(LKColor(0xFF0000FF), LKColor(0xFF00FF00), 30);
              c.FillRectangle(LKRect(-far, -far, 2 * far, 2 * far));
          },
          100 * 100 },
        { "outline around", [&](CCairoCanvas& c) { c.DrawRectangle(LKRect(-far, -far, 2 * far, 2 * far)); }, 0 },
        { "line across", [&](CCairoCanvas& c) { c.DrawLine(LKPoint(-far, 50.5f), LKPoint(far, 50.5f)); }, 100 },
        { "translated far and back",
          [&](CCairoCanvas& c) {
              c.Translate(far, 0);
              // This fill lies far to the right and adds nothing. The same fill after moving back
              // must give 10 * 10 pixels at the corner, so the far translation has to cancel out
              // exactly.
              c.FillRectangle(LKRect(0, 0, 10, 10));
              c.Translate(-far, 0);
              c.FillRectangle(LKRect(0, 0, 10, 10));
          },
          10 * 10 },
    };
    for (const Case& c : cases) {
        // A fresh canvas for each row, because ink from an earlier row would add to the count.
        CanvasImage image(100, 100);
        image.Canvas().SetFillColor(LKColor(0xFFD02020));
        image.Canvas().SetStrokeColor(LKColor(0xFFD02020));
        c.drawing(image.Canvas());
        EXPECT_EQ(c.inked, InkIn(image.Surface(), 0, 0, 100, 100)) << c.name;
    }
}

TEST(CairoCanvasTest, ContentTextBecomesValidUtf8)
{
    // A valid UTF-8 sequence passes, and a byte that starts none is converted alone from
    // Windows-1252. In the mixed row C3 A9 stays and the single E9 becomes C3 A9; in the row cut
    // short E2 becomes C3 A2 and 82 becomes E2 80 9A.
    const std::pair<std::string, std::string> cases[] = {
        { "plain", "plain" },
        { "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC" },          // valid UTF-8 passes
        { "Caf\xE9 \x80", "Caf\xC3\xA9 \xE2\x82\xAC" },                      // Windows-1252
        { "\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9" },                              // both in one text
        { "\x81", "\xC2\x81" },                                              // undefined in 1252
        { "\xC0\xAF", "\xC3\x80\xC2\xAF" },                                  // overlong form
        { "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC" },                  // surrogate
        { "\xE2\x82", "\xC3\xA2\xE2\x80\x9A" },                              // cut short
        { "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC" },  // above U+10FFFF
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, ContentTextToUtf8(text)) << text;
    // Repeats the conversion through the canvas: the Windows-1252 and the UTF-8 spelling of the
    // same word must be drawn alike.
    EXPECT_TRUE(SamePixels(60, 20, Text("Caf\xE9", LKStringTrimModes::None, LKRect(0, 0, 60, 20)),
                           Text("Caf\xC3\xA9", LKStringTrimModes::None, LKRect(0, 0, 60, 20))));
}

TEST(CairoCanvasTest, FontFilesMakeOneCollectionPerKey)
{
    TempDir folder;
    // Stored as Campaign.TTF but asked for as campaign.ttf below, so the loader has to find the
    // file whatever the case of its name, even on a case-sensitive file system.
    std::filesystem::copy_file("/usr/share/wine/fonts/courier.ttf", folder.Path() / "Campaign.TTF");
    const std::string notAFont = folder.Write("readme.ttf", "not a font");
    FileFontCollectionLoader loader({ notAFont });
    EXPECT_EQ(1u, loader.GetCollectionKey());
    loader.SetFontFiles({ folder.Str() + "campaign.ttf" });
    // The key moves on with each new set of files, here from 1 to 2, so a canvas can tell that the
    // set it knows is out of date.
    EXPECT_EQ(2u, loader.GetCollectionKey());
    // The files set later come before those given to the constructor, and the unreadable one stays
    // in the list: being listed does not mean that a file could be loaded.
    EXPECT_EQ((std::vector<std::string> { folder.Str() + "campaign.ttf", notAFont }), loader.GetCombinedFiles());

    const Drawing courier = Text("Menu", LKStringTrimModes::None, LKRect(0, 0, 60, 20));
    const auto withFont = [&](const Drawing& drawing) {
        // Holds the drawing by reference, so it must outlive the returned lambda. That is so here,
        // as the results are called at once and courier lives to the end of the test.
        return [&drawing](CCairoCanvas& canvas) {
            canvas.SetFont(LKFont { "Courier", 14, 0, 400 });
            drawing(canvas);
        };
    };
    // Without a loader the family is not there and the fallback draws.
    CanvasImage system(60, 20);
    EXPECT_FALSE(system.Canvas().HasFontCollection());
    withFont(courier)(system.Canvas());
    // The instance is a plain pointer to a local loader. It is set back to null at the end, before
    // the loader is destroyed, so that later tests do not reach a dead object.
    FileFontCollectionLoader::SetInstance(&loader);
    CanvasImage campaign(60, 20);
    EXPECT_TRUE(campaign.Canvas().HasFontCollection());
    withFont(courier)(campaign.Canvas());

    int differing = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x)
            differing += PixelAt(campaign.Surface(), x, y) != PixelAt(system.Surface(), x, y);
    }
    EXPECT_GT(differing, 0);

    // A missing file leaves the system fonts, for canvases made afterwards and for those made before.
    loader.SetFontFiles({ folder.Str() + "missing.ttf" });
    // The key rises even though the named file does not exist. It counts sets of files, not
    // successful loads, so canvases also notice the change back to the system fonts.
    EXPECT_EQ(3u, loader.GetCollectionKey());
    CanvasImage later(60, 20);
    EXPECT_FALSE(later.Canvas().HasFontCollection());
    // Starts a new frame on the older canvas, which clears the earlier text. Without it the new
    // text would be drawn over the old one and the comparison with the system drawing would fail.
    campaign.Canvas().BeginDraw();
    withFont(courier)(campaign.Canvas());
    withFont(courier)(later.Canvas());
    EXPECT_FALSE(campaign.Canvas().HasFontCollection());
    EXPECT_TRUE(SameSurfaces(campaign.Surface(), system.Surface(), 60, 20));
    EXPECT_TRUE(SameSurfaces(later.Surface(), system.Surface(), 60, 20));
    FileFontCollectionLoader::SetInstance(nullptr);
}

// A campaign font cut short, alone or in a collection, is left out with an Error naming it, as a file that holds no
// font is: its text draws in the fallback font instead of not at all.
TEST(CairoCanvasTest, AFontFileCutShortIsSkippedAndItsTextDrawsInTheFallback)
{
    TempDir folder;
    LogCapture log;
    const auto drawMenu = [](CanvasImage& image) {
        image.Canvas().SetFont(LKFont { "Courier", 16, 0, 400 });
        DrawSampleText(image.Canvas(), "Menu $4.99", LKStringTrimModes::None, LKRect(0, 0, 120, 30));
    };
    const auto inked = [](CanvasImage& image) {
        int count = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 120; ++x)
                count += PixelAt(image.Surface(), x, y) != 0;
        }
        return count;
    };
    FileFontCollectionLoader loader({});
    FileFontCollectionLoader::SetInstance(&loader);
    // Drawn with a loader that has no files, so this is the fallback font's picture, against which
    // the rows below are compared.
    CanvasImage fallback(120, 30);
    drawMenu(fallback);
    ASSERT_GT(inked(fallback), 0);

    const std::string courier = ReadFile("/usr/share/wine/fonts/courier.ttf");
    // AsCollection reads bytes at fixed places in the font, so an empty string must not get that
    // far.
    ASSERT_FALSE(courier.empty());
    const std::string collection = AsCollection(courier);
    // Multiplies before dividing: percent / 100 in whole numbers would be 0 for the values used
    // here and cut the font down to nothing.
    const auto cut = [](const std::string& font, size_t percent) {
        return font.substr(0, font.size() * percent / 100);
    };
    const std::string cutShort = "its tables reach past its end";
    struct Case {
        const char* name;
        std::string bytes;
        std::string fault;  // empty: the text draws in the file's own font
    };
    const Case cases[] = {
        { "whole.ttf", courier, "" },
        { "cut50.ttf", cut(courier, 50), cutShort },
        { "cut80.ttf", cut(courier, 80), cutShort },
        { "cut95.ttf", cut(courier, 95), cutShort },
        { "whole.ttc", collection, "" },
        { "cut80.ttc", cut(collection, 80), cutShort },
        { "readme.ttf", "not a font", "it holds no font" },
    };
    // Drops what was logged so far. The exact comparisons in the loop rely on a call returning
    // only the messages since the one before.
    log.Messages();
    for (const Case& row : cases) {
        const std::string file = folder.Write(row.name, row.bytes);
        loader.SetFontFiles({ file });
        CanvasImage image(120, 30);
        drawMenu(image);
        // Read after the drawing, so that an error is caught whether the file is opened when it is
        // set or only when text needs it.
        const std::vector<std::string> messages = log.Messages();
        if (row.fault.empty()) {
            EXPECT_GT(inked(image), 0) << row.name;
            // Ink alone would not prove much, since the fallback font also draws. Differing from
            // the fallback picture shows that the file's own font was used.
            EXPECT_FALSE(SameSurfaces(image.Surface(), fallback.Surface(), 120, 30)) << row.name;
            EXPECT_EQ(std::vector<std::string> {}, messages) << row.name;
        } else {
            EXPECT_TRUE(SameSurfaces(image.Surface(), fallback.Surface(), 120, 30)) << row.name;
            // The whole list is compared, so the fault must be logged exactly once per file set,
            // not again for each canvas or text.
            EXPECT_EQ(std::vector<std::string> { "Error | Font file " + file + " skipped: " + row.fault }, messages)
                << row.name;
        }
    }
    FileFontCollectionLoader::SetInstance(nullptr);
}

// A long-lived canvas draws text with the font set it is measured with: the current one.
TEST(CairoCanvasTest, ACanvasMadeBeforeANewFontSetDrawsAndMeasuresWithIt)
{
    TempDir folder;
    std::filesystem::copy_file("/usr/share/wine/fonts/courier.ttf", folder.Path() / "campaign.ttf");
    FileFontCollectionLoader loader({});
    FileFontCollectionLoader::SetInstance(&loader);
    // Draws and then measures with the same font and layout, so the returned size belongs to the
    // text just drawn and both can be compared between canvases.
    const auto draw = [](CCairoCanvas& canvas) {
        canvas.SetFont(LKFont { "Courier", 14, 0, 400 });
        DrawSampleText(canvas, "Menu", LKStringTrimModes::None, LKRect(0, 0, 60, 20));
        return canvas.MeasureText("Menu", LKPoint(60, 20));
    };
    CanvasImage before(60, 20);
    const LKPoint fallbackSize = draw(before.Canvas());
    loader.SetFontFiles({ folder.Str() + "campaign.ttf" });
    CanvasImage made(60, 20);
    const LKPoint campaignSize = draw(made.Canvas());
    // The canvas made under the old set starts a new frame here. That removes the fallback text
    // and lets the canvas go over to the loader's current files before it draws and measures.
    before.Canvas().BeginDraw();
    const LKPoint followedSize = draw(before.Canvas());
    FileFontCollectionLoader::SetInstance(nullptr);
    // A precondition for the two checks below: if both fonts gave the same width, a canvas that
    // kept the old one could pass the check of the measured width.
    EXPECT_NE(fallbackSize.x, campaignSize.x) << "the campaign's font must differ from the fallback";
    EXPECT_EQ(followedSize.x, campaignSize.x);
    EXPECT_TRUE(SameSurfaces(before.Surface(), made.Surface(), 60, 20));
}

TEST(CairoCanvasTest, ImageCompositorPlacesSurfacesInTheFrame)
{
    ImageCompositor compositor(40, 30);
    ILKSurface* surface = compositor.CreateSurface(10, 5, true);
    ASSERT_TRUE(surface);
    ILKCanvas* canvas = surface->GetCanvas();
    ASSERT_TRUE(canvas);
    canvas->SetFillColor(LKColor(0xFF00FF00));
    canvas->FillRectangle(LKRect(0, 0, 10, 5));
    // Drawing into the surface is ended before the compositor places it in the frame.
    surface->EndDraw();
    // A surface without width is refused with null. One created with false as the last argument
    // exists but has no canvas, so callers must check for both.
    EXPECT_FALSE(compositor.CreateSurface(0, 5, true));
    EXPECT_FALSE(compositor.CreateSurface(10, 5, false)->GetCanvas());
    ASSERT_TRUE(compositor.BeginFrame());
    EXPECT_TRUE(compositor.DrawSurface(surface, LKPoint(2, 3), LKPoint(2, 2), 1, 0, 0, 0, 1.0f));
    compositor.PushClipRect(LKRect(30, 0, 10, 30));
    // Unscaled at x = 25 the surface covers columns 25 to 34, and the clip lets through those from
    // 30 on. So on the bottom row column 29 stays empty and column 30 is green.
    compositor.DrawSurface(surface, LKPoint(25, 0), LKPoint(1, 1), 2, 0, 0, 0, 1.0f);
    compositor.PopClipRect();
    cairo_surface_t* frame = compositor.Frame();
    // 20 x 10 pixels with the bottom-left corner at (2, 3): rows 17 to 26 from the top.
    EXPECT_EQ(0xFF00FF00u, PixelAt(frame, 2, 17));
    // Columns run from 2 to 21 as the width of 10 is doubled, so this is the last pixel at the
    // bottom right. The next two checks look one column to the right and one row below the placed
    // surface.
    EXPECT_EQ(0xFF00FF00u, PixelAt(frame, 21, 26));
    EXPECT_EQ(0u, PixelAt(frame, 22, 26));
    EXPECT_EQ(0u, PixelAt(frame, 2, 27));
    EXPECT_EQ(0u, PixelAt(frame, 29, 29));
    EXPECT_EQ(0xFF00FF00u, PixelAt(frame, 30, 29));
}
