#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video_test {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

inline constexpr Rgb kRed { 255, 0, 0 };
inline constexpr Rgb kGreen { 0, 255, 0 };
inline constexpr Rgb kBlue { 0, 0, 255 };

// A short clip made with FFmpeg's own encoders: one solid colour per frame.
struct ClipSpec {
    std::string container = "avi";  // a muxer name: "avi", "matroska", "mp4"
    std::string codec = "mjpeg";    // an encoder name: "mjpeg" (every frame a key frame), "mpeg4"
    int width = 64;
    int height = 48;
    int framesPerSecond = 24;
    // Frames the encoder may reorder (mpeg4 only): the decoder then holds frames back until the end.
    int maxBFrames = 0;
    std::vector<Rgb> frames;
    // A key frame every this many frames (mpeg4 only), the others predicted; 0: every frame (every 12th with
    // reordered frames).
    int keyFrameInterval = 0;
};

// Writes the clip; an empty text on success, else what failed.
std::string WriteClip(const std::string& path, const ClipSpec& spec);

// Writes the solid frames, then whole RGB24 pictures of the clip's width x height.
std::string WriteClip(const std::string& path, const ClipSpec& spec, const std::vector<std::vector<uint8_t>>& pictures);

// Gives the next picture (RGB24, the clip's width x height) into the vector; false when there is none left, with
// the error text set when it failed.
using PictureSource = std::function<bool(std::vector<uint8_t>& picture, std::string& error)>;

// Writes the solid frames, then the pictures the source gives one at a time, so that a long clip of large pictures
// is never held whole.
std::string WriteClip(const std::string& path, const ClipSpec& spec, const PictureSource& pictures);

// `count` frames of `first`, then `count` frames of `second`.
std::vector<Rgb> TwoColours(Rgb first, Rgb second, int count);

// A WAV file of silence: a real media file without a video stream.
void WriteSilentWav(const std::string& path, int milliseconds);

}  // namespace video_test
