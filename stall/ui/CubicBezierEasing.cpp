/*
 * Computes eased values by using elapsed / duration directly as the parameter of a one-dimensional
 * Bezier curve. The public easings differ only in their control values and share EaseOnCurve,
 * which scales the curve by change and adds begin.
 */
#include "stall/ui/CubicBezierEasing.h"

namespace {

float Lerp(float from, float to, float u) { return (to - from) * u + from; }

bool EaseOnCurve(float p0, float p1, float p2, float p3, float elapsed, float begin, float change, float duration,
                 float& out)
{
    // A keyframe of no length has nothing to ease: elapsed / 0 would write NaN and never finish.
    if (duration == 0) {
        out = begin + change;
        return true;
    }
    const float curve = CubicBezierValue(p0, p1, p2, p3, elapsed / duration);
    // The curve's value, not the elapsed time, decides the finish; the result is then set to the
    // exact end, so no overshoot is written.
    if (curve >= 1) {
        out = begin + change;
        return true;
    }
    out = curve * change + begin;
    return false;
}

}  // namespace

float CubicBezierValue(float p0, float p1, float p2, float p3, float u)
{
    // Three rounds of interpolation. For 0, 0, 0.58, 1 at u = 0.5: a, b, c are 0, 0.29, 0.79; d
    // and e are 0.145 and 0.54; the result is 0.3425.
    const float a = Lerp(p0, p1, u);
    const float b = Lerp(p1, p2, u);
    const float c = Lerp(p2, p3, u);
    const float d = Lerp(a, b, u);
    const float e = Lerp(b, c, u);
    return Lerp(d, e, u);
}

bool EaseBezierOutCubic(float elapsed, float begin, float change, float duration, float& out)
{
    return EaseOnCurve(0.215f, 0.61f, 0.355f, 1.0f, elapsed, begin, change, duration, out);
}

bool EaseBezierStandard(float elapsed, float begin, float change, float duration, float& out)
{
    return EaseOnCurve(0.25f, 0.1f, 0.25f, 1.0f, elapsed, begin, change, duration, out);
}

bool EaseBezierOut(float elapsed, float begin, float change, float duration, float& out)
{
    return EaseOnCurve(0.0f, 0.0f, 0.58f, 1.0f, elapsed, begin, change, duration, out);
}
