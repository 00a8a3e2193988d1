/*
 * Allocates, fills and deletes the GL textures that hold pixels, acting on whichever context is
 * current. CreateTexture reserves storage without contents and Write fills it from memory later. A
 * texture name of 0 means no texture throughout, so the result of a failed creation makes Write
 * and DeleteTexture do nothing.
 */
#include "lumenkraft/render/gl/GLPixels.h"

#include "utilities/log_manager/Log_Manager.h"

#include <epoxy/gl.h>

namespace gl_pixels {

int MaxTextureSide()
{
    // Stays 0 if the query fails, and CreateTexture then refuses every size.
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side;
}

unsigned CreateTexture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int maxSide = MaxTextureSide();
    if (width > maxSide || height > maxSide) {
        LOG_ERROR("D3D10Compositor", "Texture sized %dx%d is past the renderer's limit of %d pixels a side", width,
                  height, maxSide);
        return 0;
    }
    // Drains errors left by earlier calls, so the check after glTexImage2D does not blame this
    // texture for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // One level only: a mipmapped minification filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

void DeleteTexture(unsigned& texture)
{
    if (texture != 0) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    // Zeroed through the reference, so a second call deletes nothing.
    texture = 0;
}

void Write(unsigned texture, int width, int height, const uint8_t* pixels, int stride)
{
    if (texture == 0 || !pixels || width <= 0 || height <= 0 || stride < width * 4)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_UNPACK_ROW_LENGTH counts whole pixels: for width 3, a stride of 16 becomes 4, but 14
    // cannot be expressed and goes row by row.
    if (stride % 4 == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (int y = 0; y < height; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels + static_cast<size_t>(y) * stride);
    }
    // Unpack settings belong to the context, so the defaults return before another upload reads
    // with this stride.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace gl_pixels
