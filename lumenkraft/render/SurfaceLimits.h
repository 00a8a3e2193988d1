#pragma once

#include <cstdint>

// What one pixel buffer of the renderer may hold. Sizes come from scripts and campaigns, so a surface is fitted
// to these before any memory or device object is asked for.
namespace surface_limits {

// Cairo's own limit for an image surface's side.
constexpr int kMaxImageSide = 32767;
// A square of a 4K screen's width: a larger buffer would cost memory a stall PC has not, and seconds a redraw.
constexpr int kSquareSide = 4096;
constexpr int64_t kMaxPixels = int64_t { kSquareSide } * kSquareSide;

// Fits width and height to maxSide a side and to kMaxPixels, keeping the part at the origin; sides of 0 or less
// stay as they are. True when a side was cut.
bool Fit(int& width, int& height, int maxSide);

}  // namespace surface_limits
