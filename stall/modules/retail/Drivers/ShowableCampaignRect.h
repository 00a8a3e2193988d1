#pragma once

#include <cstdint>

// The largest side, in pixels, of a control, text overlay or button a campaign can have shown: the texture side every
// GPU able to run the stall's renderer takes (Direct3D 10 class; Mesa's llvmpipe takes 16384). Controls are placed on
// the 1920 by 1080 layout (1080 by 1920 upright), overlays and buttons on their media picture, which must itself fit
// in one texture, so a sound campaign stays well inside it.
inline constexpr int32_t kMaxCampaignRectPixels = 8192;

// A rectangle of a campaign that the screen can draw: a size from 0 to the largest side, a corner no further than
// that from the origin either way, so that no edge is computed past 32 bits.
constexpr bool IsShowableCampaignRect(int32_t left, int32_t bottom, int32_t width, int32_t height)
{
    const auto within = [](int32_t value, int32_t least) { return value >= least && value <= kMaxCampaignRectPixels; };
    return within(left, -kMaxCampaignRectPixels) && within(bottom, -kMaxCampaignRectPixels) && within(width, 0) &&
           within(height, 0);
}
