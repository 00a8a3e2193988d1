#pragma once

#include "lumenkraft/render/LKImageRef.h"

#include <memory>

// An image found by name: a view of the pixels (none when nothing was found) and the part of them that is
// the image (the whole picture, or an atlas frame within its texture), in pixels.
struct LKImageSlice {
    std::unique_ptr<LKImageRef> image;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
