#pragma once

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

// Encoded pictures made by the tests themselves.
std::string MakePng(int width, int height, const PixelFunction& pixel);
std::string MakePng(int width, int height, Rgba colour);
std::string MakeJpeg(int width, int height, Rgba colour);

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
