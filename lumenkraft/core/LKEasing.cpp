/*
 * Computes eased values for a moment of an animation. Each curve first lets EndsAtOnce settle a
 * zero duration, then limits progress to the end, so that a late call writes begin + change and
 * not a value beyond it.
 */
#include "lumenkraft/core/LKEasing.h"

#include <algorithm>

namespace {

// A keyframe of no length has nothing to ease: elapsed / 0 would write NaN and never finish.
bool EndsAtOnce(float begin, float change, float duration, float& out)
{
    if (duration != 0) {
        return false;
    }
    out = begin + change;
    return true;
}

}  // namespace

bool EaseCubicInOut(float elapsed, float begin, float change, float duration, float& out)
{
    if (EndsAtOnce(begin, change, duration, out)) {
        return true;
    }
    // Progress counted in halves, from 0 to 2 over the duration. At a quarter of the time it is
    // 0.5 and f is 0.0625; at three quarters it is 1.5, v is -0.5 and f is 0.9375.
    const float half = elapsed / (duration * 0.5f);
    const float w = std::min(half, 2.0f);
    float f = 0;
    if (w < 1) {
        f = 0.5f * w * w * w;
    } else {
        const float v = w - 2;
        f = 0.5f * (v * v * v + 2);
    }
    out = begin + change * f;
    // Tests the unlimited progress, since w never exceeds 2. Exactly at the end the result is
    // still false, though out already holds the final value.
    return half > 2;
}

bool EaseLinear(float elapsed, float begin, float change, float duration, float& out)
{
    if (EndsAtOnce(begin, change, duration, out)) {
        return true;
    }
    const float u = std::min(elapsed / duration, 1.0f);
    out = begin + change * u;
    return elapsed / duration > 1;
}

bool EaseQuadIn(float elapsed, float begin, float change, float duration, float& out)
{
    if (EndsAtOnce(begin, change, duration, out)) {
        return true;
    }
    const float u = std::min(elapsed / duration, 1.0f);
    out = begin + change * u * u;
    return elapsed / duration > 1;
}

bool EaseQuadOut(float elapsed, float begin, float change, float duration, float& out)
{
    if (EndsAtOnce(begin, change, duration, out)) {
        return true;
    }
    const float u = std::min(elapsed / duration, 1.0f);
    out = begin + change * (-u * (u - 2));
    return elapsed / duration > 1;
}

bool EaseBackIn(float elapsed, float begin, float change, float duration, float& out)
{
    if (EndsAtOnce(begin, change, duration, out)) {
        return true;
    }
    const float u = std::min(elapsed / duration, 1.0f);
    // Dips below begin before rising: u = 0.5 gives about -0.088. At u = 1 the factor is 2.70158 -
    // 1.70158 = 1.
    out = begin + change * (u * u * (2.70158f * u - 1.70158f));
    return elapsed / duration > 1;
}
