#pragma once

#include "lumenkraft/render/LKImageRef.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Straight-alpha colour of one pixel of a generated picture.
struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

using PixelFunction = std::function<Rgba(int x, int y)>;

// A premultiplied B, G, R, A picture (format 1) that keeps its pixels.
struct TestPicture {
    TestPicture(int width, int height, const std::function<uint32_t(int, int)>& argb)
        : pixels(static_cast<size_t>(width) * height)
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = argb(x, y);
        }
        image.Assign(width, height, 1, width * 4, reinterpret_cast<const uint8_t*>(pixels.data()), 0, nullptr, nullptr);
    }
    std::vector<uint32_t> pixels;
    LKImageRef image;
};

// Encoded pictures made by the tests themselves.
std::string MakePng(int width, int height, const PixelFunction& pixel);
std::string MakePng(int width, int height, Rgba colour);
std::string MakeJpeg(int width, int height, Rgba colour);
// A progressive JPEG of a detailed (or a smooth) pattern, its last scan repeated as many times again before the
// end.
std::string MakeProgressiveJpeg(int width, int height, int repeatLastScan = 0, bool detailed = true);

// A ".cur" file with one entry per size; bitCount 32 carries alpha, 1 a two-colour palette with a mask
// (pixels where transparent() is true are masked out), 0 embeds a PNG.
struct CursorEntry {
    int size = 32;
    int bitCount = 32;
    int hotSpotX = 0;
    int hotSpotY = 0;
};
std::string MakeCursor(const std::vector<CursorEntry>& entries, Rgba colour,
                       const std::function<bool(int x, int y)>& transparent = {});

}  // namespace testing_support
