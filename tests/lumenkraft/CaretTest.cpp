/*
 * Checks CLKCaret against a compositor that records its calls as strings, with time handed to Draw
 * as a plain number, so no test waits on a clock. The caret is shown, moved and drawn at chosen
 * times, and the recorded calls are then read back. Reading takes them out of the log, so each
 * comparison covers what was drawn since the previous read.
 */
#include "lumenkraft/host/LKCaret.h"
#include "lumenkraft/support/RecordingCompositor.h"

#include <gtest/gtest.h>

using testing_support::RecordingCompositor;

namespace {

constexpr double kHalf = CLKCaret::kBlinkSeconds;

// Surface creation is also logged on a first draw, so the answer looks for a DrawSurface call by
// its prefix.
bool Drew(RecordingCompositor& compositor, CLKCaret& caret, double time, const LKPoint& scale = LKPoint(1, 1))
{
    caret.Draw(compositor, time, scale);
    bool drew = false;
    for (const std::string& call : compositor.TakeCalls()) {
        drew |= call.rfind("DrawSurface", 0) == 0;
    }
    return drew;
}

}  // namespace

TEST(CaretTest, BlinksFromShowAndRestartsLitWhenMoved)
{
    RecordingCompositor compositor;
    CLKCaret caret;
    EXPECT_FALSE(Drew(compositor, caret, 0));
    caret.Show(2, 20);
    caret.Move(100, 50);
    // Show and Move get no time, so the blink counts from the first draw after them, here at 10.
    const double start = 10;
    const struct {
        double offset;
        bool lit;
    } blink[] = { { 0, true },
                  { kHalf - 0.01, true },
                  { kHalf + 0.01, false },
                  { 2 * kHalf - 0.01, false },
                  { 2 * kHalf + 0.01, true },
                  { 5 * kHalf + 0.01, false } };
    for (const auto& step : blink) {
        EXPECT_EQ(step.lit, Drew(compositor, caret, start + step.offset)) << step.offset;
    }
    // A move while dark shows the caret at once.
    caret.Move(120, 50);
    EXPECT_TRUE(Drew(compositor, caret, start + 5 * kHalf + 0.02));
    // Dark because the phase restarted at the draw 0.02 past the fifth half: this one comes kHalf
    // + 0.01 later. Counted from the old start it would fall in a lit phase.
    EXPECT_FALSE(Drew(compositor, caret, start + 6 * kHalf + 0.03));
}

TEST(CaretTest, DrawsASolidSurfaceAtItsClientPixels)
{
    RecordingCompositor compositor;
    CLKCaret caret;
    caret.Show(2, 20);
    caret.Move(100, 50);
    caret.Draw(compositor, 0, LKPoint(1, 1));
    std::vector<std::string> calls = compositor.TakeCalls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("CreateSurface 2x20 memory", calls[0]);
    EXPECT_EQ("MarkDirty #1", calls[1]);
    // Top-left (100, 50) of a 1920 pixel high frame, placed upwards from the bottom.
    EXPECT_EQ("DrawSurface #1 at 100,1850 scale 1,1 depth 0 rotation 0,0,0 opacity 1", calls[2]);
    // Half-size design units: the compositor scales them back to pixels.
    caret.Draw(compositor, 0.1, LKPoint(0.5f, 0.25f));
    // 1 / 0.5 = 2 and 1 / 0.25 = 4 are the scales, and the place grows with them: 100 * 2 = 200
    // and 1850 * 4 = 7400.
    EXPECT_EQ((std::vector<std::string> { "DrawSurface #1 at 200,7400 scale 2,4 depth 0 rotation 0,0,0 opacity 1" }),
              compositor.TakeCalls());
}

TEST(CaretTest, HideOrANewSizeGivesTheSurfaceBack)
{
    RecordingCompositor compositor;
    CLKCaret caret;
    caret.Show(2, 20);
    caret.Draw(compositor, 0);
    // The same size keeps the surface.
    caret.Show(2, 20);
    caret.Draw(compositor, 0.1);
    EXPECT_EQ(1, compositor.LiveSurfaces());
    caret.Show(3, 16);
    caret.Draw(compositor, 0.2);
    std::vector<std::string> calls = compositor.TakeCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "DestroySurface #1"));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "CreateSurface 3x16 memory"));
    caret.Hide();
    EXPECT_FALSE(caret.IsShown());
    EXPECT_EQ(0, compositor.LiveSurfaces());
    EXPECT_FALSE(Drew(compositor, caret, 0.3));
    // A device without surfaces draws nothing and keeps going.
    compositor.failSurfaces = true;
    caret.Show(2, 20);
    EXPECT_FALSE(Drew(compositor, caret, 0.4));
}
