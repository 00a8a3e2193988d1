#pragma once

// Easings of the framework's form (elapsed, begin, change, duration, out) -> finished, shaped by a
// one-dimensional cubic Bezier over four fixed values. The curve is taken as it stands: it starts at its
// first value (0.215 of the change for EaseBezierOutCubic) and may run backwards for a while
// (EaseBezierStandard dips below its start).

// The curve with the four control values at u, by de Casteljau's construction in single precision.
float CubicBezierValue(float p0, float p1, float p2, float p3, float u);

bool EaseBezierOutCubic(float elapsed, float begin, float change, float duration, float& out);
bool EaseBezierStandard(float elapsed, float begin, float change, float duration, float& out);
bool EaseBezierOut(float elapsed, float begin, float change, float duration, float& out);
