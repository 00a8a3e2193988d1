#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// A progressive JPEG is decoded once per scan over the whole picture, and a small file can repeat a scan
// hundreds of times: pictures whose scans times pixels pass this much work (sixteen scans of the largest picture
// allowed; a usual progressive picture has about ten) are refused before they are decoded.
constexpr int64_t kLKMaxJpegScanPixels = int64_t { 16 } * kLKMaxImageSide * kLKMaxImageSide;

// Why a picture was refused.
enum class LKImageRefusal {
    None,
    NotAPicture,   // no PNG or JPEG, or one whose header cannot be read
    TooLarge,      // a side over kLKMaxImageSide
    TooManyScans,  // scans times pixels over kLKMaxJpegScanPixels
    Damaged,       // the pixels could not all be read
};

// PNG or JPEG bytes (told by their signature). False, out untouched, for anything else, a damaged file or
// a picture over the size or work limit; refusal (when given) says which, detail (when given) what the
// decoder found (also a harmless warning of a picture it took).
bool DecodeImage(const uint8_t* data, size_t size, LKDecodedImage& out, LKImageRefusal* refusal = nullptr,
                 std::string* detail = nullptr);

// The scans of a JPEG stream, counted by walking its segments up to the end of the picture, or to where the
// bytes end or stop making sense.
int CountJpegScans(const uint8_t* data, size_t size);

// Turns straight alpha into premultiplied alpha in place (B, G, R, A pixels).
void PremultiplyAlpha(uint8_t* pixels, size_t pixelCount);
