#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pictures decoded for the compositor: 32-bit pixels in B, G, R, A byte order with premultiplied alpha,
// rows top-down without padding.
struct LKDecodedImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
};

// Package content comes from downloaded campaigns: a picture larger than this on either side is refused
// before any pixel memory is taken.
constexpr int kLKMaxImageSide = 8192;

// PNG or JPEG bytes (told by their signature). False, out untouched, for anything else, a damaged file or
// a picture over the size limit.
bool DecodeImage(const uint8_t* data, size_t size, LKDecodedImage& out);

// Turns straight alpha into premultiplied alpha in place (B, G, R, A pixels).
void PremultiplyAlpha(uint8_t* pixels, size_t pixelCount);
