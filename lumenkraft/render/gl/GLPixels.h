#pragma once

#include <cstdint>

// GL texture helpers shared by surfaces and textures; they run with the compositor's context current.
namespace gl_pixels {

// The longest side a texture of the current context may have (GL_MAX_TEXTURE_SIZE).
int MaxTextureSide();
// A 2D texture of width x height premultiplied pixels, one level, linear filtering clamped at the edges.
// 0 when GL fails or a side is past MaxTextureSide (logged): some drivers crash on such a size.
unsigned CreateTexture(int width, int height);
void DeleteTexture(unsigned& texture);
// Writes width x height pixels at the texture's top left from B, G, R, A pixels (stride bytes between rows,
// top row first).
void Write(unsigned texture, int width, int height, const uint8_t* pixels, int stride);

}  // namespace gl_pixels
