/*
 * Writes a set of opaque PNG images into a fresh temporary folder while it is constructed and
 * deletes the whole folder on destruction, so the files live exactly as long as the object. The
 * constructor saves through the same path function that callers use, so picture numbers from 0 to
 * count - 1 lead to existing files when writing succeeds.
 */
#pragma once

#include <png.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A folder of its own under /tmp with `count` pictures of a size, striped so that they compress like photographs
// do not: the decoder has real work. Removed with the object.
class PictureFolder {
public:
    PictureFolder(const std::string& name, int count, int width, int height)
    {
        std::string pattern = "/tmp/valko-" + name + "-bench.XXXXXX";
        // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real
        // folder name afterwards.
        m_folder = mkdtemp(pattern.data()) ? pattern : "";
        std::filesystem::create_directories(m_folder + "/Images");
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (int picture = 0; picture < count; ++picture) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint8_t* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                    // For picture 0 at x = 2, y = 1 the colours are 2 * 3 + 1 = 7, 5 ^ 2 = 7 and 3
                    // * 7 = 21.
                    pixel[0] = static_cast<uint8_t>((x * (picture + 3) + y) & 0xff);
                    pixel[1] = static_cast<uint8_t>((y * (picture + 5) ^ x) & 0xff);
                    pixel[2] = static_cast<uint8_t>(((x + y) * 7 + picture * 40) & 0xff);
                    pixel[3] = 0xff;
                }
            }
            png_image image {};
            image.version = PNG_IMAGE_VERSION;
            image.width = static_cast<png_uint_32>(width);
            image.height = static_cast<png_uint_32>(height);
            image.format = PNG_FORMAT_RGBA;
            png_image_write_to_file(&image, Path(picture).c_str(), 0, pixels.data(), 0, nullptr);
            png_image_free(&image);
        }
    }
    ~PictureFolder()
    {
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder);
        }
    }
    // A copy would delete the folder while the other object still uses it.
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    const std::string& Folder() const { return m_folder; }
    static std::string Relative(int picture) { return "Images/slide" + std::to_string(picture) + ".png"; }
    std::string Path(int picture) const { return m_folder + "/" + Relative(picture); }

private:
    std::string m_folder;
};
