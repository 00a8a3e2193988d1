#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The content of an "atlas.json" texture atlas, read from outside data.
struct LKAtlasFile {
    struct Frame {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // Index into textures; always names a texture that is a file name.
        size_t texture = 0;
    };

    // One entry per "Textures" entry (its index is the texture id); empty where the entry is no string.
    std::vector<std::optional<std::string>> textures;
    // The well-formed "Images" entries, in file order; the others are left out.
    std::vector<Frame> frames;
    // How many "Images" entries were left out.
    size_t skippedFrames = 0;
};

// False when the text is no JSON object whose "Images" and "Textures" are both arrays.
bool ReadAtlasText(const std::string& text, LKAtlasFile& out);
