#pragma once

// Easing functions: out = begin + change x f(elapsed / duration); the result tells whether elapsed has passed
// the end. Elapsed and duration are in the same unit.
using LKEasingFunction = bool (*)(float elapsed, float begin, float change, float duration, float& out);

bool EaseCubicInOut(float elapsed, float begin, float change, float duration, float& out);
bool EaseLinear(float elapsed, float begin, float change, float duration, float& out);
bool EaseQuadIn(float elapsed, float begin, float change, float duration, float& out);
bool EaseQuadOut(float elapsed, float begin, float change, float duration, float& out);
bool EaseBackIn(float elapsed, float begin, float change, float duration, float& out);
