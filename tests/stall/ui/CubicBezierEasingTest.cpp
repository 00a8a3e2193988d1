// The cubic Bezier easings: their curve values, their start off zero, the backward dip and their end.

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/CubicBezierEasing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct EaseCase {
    const char* name;
    LKEasingFunction ease;
    float elapsed;
    float begin;
    float change;
    float duration;
    float value;
    bool finished;
};

const EaseCase kCases[] = {
    { "out, half", EaseBezierOut, 0.5f, 0, 100, 1, 34.25f, false },
    { "out, end", EaseBezierOut, 1, 0, 100, 1, 100, true },
    { "out, start", EaseBezierOut, 0, 20, 100, 1, 20, false },
    { "out cubic, start", EaseBezierOutCubic, 0, 10, 200, 2, 10 + 0.215f * 200, false },
    { "out cubic, half", EaseBezierOutCubic, 1, 0, 100, 2, 51.375f, false },
    { "out cubic, end", EaseBezierOutCubic, 2, 10, 200, 2, 210, true },
    { "standard, start", EaseBezierStandard, 0, 0, 100, 1, 25, false },
    { "standard, end", EaseBezierStandard, 0.4f, 5, -10, 0.4f, -5, true },
    // Toward a lower value the result is exactly the end too.
    { "out, end downwards", EaseBezierOut, 3, 50, -50, 3, 0, true },
};

TEST(CubicBezierEasingTest, EachCurveGivesItsValuesAndEndsExactlyOnItsEnd)
{
    for (const EaseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        float out = -1234;
        EXPECT_EQ(c.ease(c.elapsed, c.begin, c.change, c.duration, out), c.finished);
        if (c.finished) {
            EXPECT_EQ(out, c.value);
        } else {
            EXPECT_NEAR(out, c.value, 1e-3f);
        }
    }
}

TEST(CubicBezierEasingTest, TheStandardCurveDipsBelowItsStartBeforeItRises)
{
    EXPECT_FLOAT_EQ(CubicBezierValue(0.25f, 0.1f, 0.25f, 1, 0), 0.25f);
    float lowest = 1;
    float lowestAt = 0;
    for (int step = 0; step <= 100; ++step) {
        const float u = static_cast<float>(step) / 100;
        const float value = CubicBezierValue(0.25f, 0.1f, 0.25f, 1, u);
        if (value < lowest) {
            lowest = value;
            lowestAt = u;
        }
    }
    EXPECT_NEAR(lowest, 0.198f, 1e-3f);
    EXPECT_NEAR(lowestAt, 0.22f, 0.02f);
    // The animated value moves backwards meanwhile.
    float early = 0;
    float later = 0;
    EaseBezierStandard(0, 0, 100, 1, early);
    EaseBezierStandard(0.2f, 0, 100, 1, later);
    EXPECT_LT(later, early);
}

// A keyframe of no length would divide by zero: it ends at once on its end value.
TEST(CubicBezierEasingTest, AKeyframeOfNoLengthEndsAtOnceOnItsEndValue)
{
    for (LKEasingFunction ease : { EaseBezierOutCubic, EaseBezierStandard, EaseBezierOut }) {
        for (float elapsed : { 0.0f, 0.5f }) {
            float out = -1;
            EXPECT_TRUE(ease(elapsed, 3, 4, 0, out));
            EXPECT_EQ(out, 7);
        }
    }
}

// Driven by the framework's animation, a keyframe eased on a curve starts off its start value and ends on
// its target when the animation's time is up.
TEST(CubicBezierEasingTest, AnAnimationEasedOnACurveReachesItsTarget)
{
    CLKAnimationManager manager;
    Core::CLKItem item;
    item.Initialize();
    CLKAnimation* animation = manager.CreateAnimation("slide", 1);
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->AddTrack("x", &item, "x", false));
    ASSERT_TRUE(animation->AddFloatKeyframe("x", 100, 100, EaseBezierOutCubic));
    float x = 0;
    manager.Tick(0.001f);
    ASSERT_TRUE(item.GetProperty("x", x));
    EXPECT_GT(x, 21);
    for (int i = 0; i < 20; ++i) {
        manager.Tick(0.1f);
    }
    ASSERT_TRUE(item.GetProperty("x", x));
    EXPECT_EQ(x, 100);
}

}  // namespace
