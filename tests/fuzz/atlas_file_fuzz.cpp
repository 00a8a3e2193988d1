// Texture atlases ("atlas.json") arrive with downloaded content. The reader must take any bytes without
// crashing, and every frame it keeps must name a texture that is a file name.

#include "lumenkraft/package/LKAtlasFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LKAtlasFile atlas;
    if (!ReadAtlasText(std::string(reinterpret_cast<const char*>(data), size), atlas)) {
        if (!atlas.frames.empty() || !atlas.textures.empty()) {
            std::fprintf(stderr, "atlas_file_fuzz: a refused atlas left content behind\n");
            std::abort();
        }
        return 0;
    }
    for (const LKAtlasFile::Frame& frame : atlas.frames) {
        if (frame.texture >= atlas.textures.size() || !atlas.textures[frame.texture]) {
            std::fprintf(stderr, "atlas_file_fuzz: frame %s names no texture\n", frame.name.c_str());
            std::abort();
        }
    }
    return 0;
}
