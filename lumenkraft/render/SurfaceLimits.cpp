#include "lumenkraft/render/SurfaceLimits.h"

#include <algorithm>

namespace surface_limits {

bool Fit(int& width, int& height, int maxSide)
{
    if (width <= 0 || height <= 0)
        return false;
    const int side = std::clamp(maxSide, 1, kMaxImageSide);
    int fittedWidth = std::min(width, side);
    int fittedHeight = std::min(height, side);
    // Cut toward a square: each side keeps all it had or at least a 4K screen's width.
    if (int64_t { fittedWidth } * fittedHeight > kMaxPixels) {
        if (std::min(fittedWidth, fittedHeight) >= kSquareSide) {
            fittedWidth = kSquareSide;
            fittedHeight = kSquareSide;
        } else if (fittedWidth > fittedHeight) {
            fittedWidth = static_cast<int>(kMaxPixels / fittedHeight);
        } else {
            fittedHeight = static_cast<int>(kMaxPixels / fittedWidth);
        }
    }
    const bool cut = fittedWidth != width || fittedHeight != height;
    width = fittedWidth;
    height = fittedHeight;
    return cut;
}

}  // namespace surface_limits
