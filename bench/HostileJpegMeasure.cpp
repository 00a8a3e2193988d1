// What a small hostile JPEG costs the picture decoder: a progressive 8192 x 8192 picture with its last scan repeated
// 200 times. "make FILE [repeats [side]]" writes the picture; "decode FILE" decodes it in a process of its own, so
// that the peak resident memory (VmHWM) it prints is the decode's, with the decode's outcome and wall time.

#include "lumenkraft/package/LKImageDecoder.h"
#include "lumenkraft/support/TestImages.h"

#include "PeakMemory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s make FILE [repeats [side]] | decode FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "make") {
        const int repeats = argc > 3 ? std::atoi(argv[3]) : 200;
        const int side = argc > 4 ? std::atoi(argv[4]) : 8192;
        // A smooth picture: the repeated scan is a few hundred bytes, as in a file made to stall a decoder.
        const std::string jpeg = testing_support::MakeProgressiveJpeg(side, side, repeats, false);
        std::ofstream(argv[2], std::ios::binary) << jpeg;
        return 0;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const uint8_t*>(jpeg.data());
    const auto start = std::chrono::steady_clock::now();
    LKDecodedImage image;
    const bool decoded = DecodeImage(bytes, jpeg.size(), image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu KB, %d scans: %s in %.2f s, VmHWM %s\n", jpeg.size() >> 10, CountJpegScans(bytes, jpeg.size()),
                decoded ? "decoded" : "refused", seconds, PeakMemory().c_str());
    return 0;
}
