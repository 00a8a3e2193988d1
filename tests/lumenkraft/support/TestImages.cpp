/*
 * Builds PNG, JPEG and cursor files in memory, so that tests need no picture files. Pixels come
 * from a colour or a function of x and y and are encoded by libpng, by TurboJPEG or, for bitmap
 * cursor entries, by hand. MakeCursor encodes its images first, since the directory in front of
 * them needs their lengths. PNG failures throw, while JPEG failures give an empty string.
 */
#include "lumenkraft/support/TestImages.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace testing_support {

namespace {

// Writes the low byte first, whatever the machine's own order: 0x1234 becomes 34 12. The string
// must already reach past the bytes written.
void PutU16(std::string& out, size_t at, uint16_t value)
{
    out[at] = static_cast<char>(value & 0xff);
    out[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// Lays out one cursor image as a 40-byte header, a palette for one-bit images, the colour rows and
// then the mask rows. The bit count must be 32 or 1; MakeCursor sends 0 to MakePng instead.
std::string MakeBitmapEntry(const CursorEntry& entry, Rgba colour, const std::function<bool(int, int)>& transparent)
{
    const int size = entry.size;
    const int bitCount = entry.bitCount;
    // Rows are padded to whole groups of four bytes: 33 one-bit pixels need (33 + 31) / 32 = 2
    // groups, so 8 bytes.
    const size_t colorRow = ((static_cast<size_t>(size) * bitCount + 31) / 32) * 4;
    const size_t maskRow = ((static_cast<size_t>(size) + 31) / 32) * 4;
    const size_t palette = bitCount == 1 ? 2 * 4 : 0;
    // A 32-pixel entry takes 40 + (128 + 4) * 32 = 4264 bytes at 32 bits and 40 + 8 + (4 + 4) * 32
    // = 304 at one bit. The zero fill supplies the header fields, padding and bits not set below.
    std::string out(40 + palette + (colorRow + maskRow) * size, '\0');
    PutU32(out, 0, 40);
    PutU32(out, 4, static_cast<uint32_t>(size));
    // Cursor images state twice their height, because the colour rows and the mask rows are
    // counted together.
    PutU32(out, 8, static_cast<uint32_t>(size * 2));
    PutU16(out, 12, 1);
    PutU16(out, 14, static_cast<uint16_t>(bitCount));
    if (bitCount == 1) {
        // Entry 0 black, entry 1 the colour.
        out[44] = static_cast<char>(colour.b);
        out[45] = static_cast<char>(colour.g);
        out[46] = static_cast<char>(colour.r);
    }
    const size_t colorStart = 40 + palette;
    const size_t maskStart = colorStart + colorRow * size;
    for (int y = 0; y < size; ++y) {
        // With size 32, the top line y = 0 lands in stored row 31.
        const int row = size - 1 - y;  // bottom-up
        for (int x = 0; x < size; ++x) {
            // An empty function means nothing is transparent; it is tested first because calling
            // it would throw.
            const bool clear = transparent && transparent(x, y);
            if (bitCount == 32) {
                char* p = &out[colorStart + row * colorRow + x * 4];
                p[0] = static_cast<char>(clear ? 0 : colour.b);
                p[1] = static_cast<char>(clear ? 0 : colour.g);
                p[2] = static_cast<char>(clear ? 0 : colour.r);
                p[3] = static_cast<char>(clear ? 0 : colour.a);
            } else if (!clear) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A clear pixel
                // keeps index 0, black, which together with its mask bit lets the background show.
                out[colorStart + row * colorRow + x / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
            if (clear) {
                out[maskStart + row * maskRow + x / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

}  // namespace

std::string MakePng(int width, int height, const PixelFunction& pixel)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    png_image image;
    // libpng wants the structure zeroed before use, with its internal pointer null.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer this call only works out the size; the second call writes into a string of
    // that length.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        throw std::runtime_error("png size");
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        throw std::runtime_error("png write");
    }
    // The second call stores the number of bytes really written, so the string is cut to that.
    out.resize(size);
    return out;
}

std::string MakePng(int width, int height, Rgba colour)
{
    return MakePng(width, height, [colour](int, int) { return colour; });
}

// Full quality and 4:4:4 sampling keep the decoded colour close to the one given, though not
// always equal. Alpha is dropped, as JPEG has none.
std::string MakeJpeg(int width, int height, Rgba colour)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = colour.r;
        rgb[i + 1] = colour.g;
        rgb[i + 2] = colour.b;
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result =
        tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 100, 0);
    // Copied before the library's buffer is freed.
    std::string out = result == 0 ? std::string(reinterpret_cast<char*>(jpeg), size) : std::string();
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

std::string MakeProgressiveJpeg(int width, int height, int repeatLastScan, bool detailed)
{
    // A detailed pattern gives every scan coded data; a smooth one leaves the last scans a few bytes each.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            if (detailed) {
                // The casts keep the low eight bits, so the pattern wraps: x = 40, y = 10 gives
                // 310, stored as 54.
                pixel[0] = static_cast<uint8_t>(x * 7 + y * 3);
                pixel[1] = static_cast<uint8_t>((x ^ y) * 5);
                pixel[2] = static_cast<uint8_t>(x * y);
            } else {
                // Spreads the range over the width: 4 pixels give 0, 64, 128 and 192.
                pixel[0] = static_cast<uint8_t>(x * 256 / width);
                pixel[1] = static_cast<uint8_t>(y * 256 / height);
                pixel[2] = 128;
            }
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result =
        tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    std::string out = result == 0 ? std::string(reinterpret_cast<char*>(jpeg), size) : std::string();
    tjFree(jpeg);
    tjDestroy(handle);
    if (out.empty() || repeatLastScan == 0) {
        return out;
    }
    // The last scan runs from the last start-of-scan marker to the end-of-image marker that closes the file.
    const size_t lastScan = out.rfind("\xff\xda");
    // Coded data puts a zero after each 0xFF byte, so the search above cannot stop inside it. In a
    // file of 1000 bytes with its last scan at 900, end is 998 and the scan is 98 bytes long.
    const size_t end = out.size() - 2;
    const std::string scan = out.substr(lastScan, end - lastScan);
    std::string repeated;
    for (int i = 0; i < repeatLastScan; ++i) {
        repeated += scan;
    }
    // Goes in before the end marker, since a decoder stops there; three repeats of 98 bytes make
    // the 1000 bytes 1294.
    return out.insert(end, repeated);
}

std::string MakeCursor(const std::vector<CursorEntry>& entries, Rgba colour,
                       const std::function<bool(int x, int y)>& transparent)
{
    std::vector<std::string> images;
    for (const CursorEntry& entry : entries) {
        if (entry.bitCount == 0) {
            images.push_back(MakePng(entry.size, entry.size, [&](int x, int y) {
                return transparent && transparent(x, y) ? Rgba{0, 0, 0, 0} : colour;
            }));
        } else {
            images.push_back(MakeBitmapEntry(entry, colour, transparent));
        }
    }
    // Six bytes of header and 16 for each entry: with two entries the first image starts at 38.
    std::string out(6 + 16 * entries.size(), '\0');
    // Type 2 marks a cursor; an icon file has 1 here.
    PutU16(out, 2, 2);
    PutU16(out, 4, static_cast<uint16_t>(entries.size()));
    size_t offset = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 6 + 16 * i;
        // One byte holds the size, so 256 is stored as 0, which the format reads as 256.
        out[at] = static_cast<char>(entries[i].size & 0xff);
        out[at + 1] = static_cast<char>(entries[i].size & 0xff);
        // In a cursor these two fields hold the hot spot, where an icon has planes and bit count.
        PutU16(out, at + 4, static_cast<uint16_t>(entries[i].hotSpotX));
        PutU16(out, at + 6, static_cast<uint16_t>(entries[i].hotSpotY));
        PutU32(out, at + 8, static_cast<uint32_t>(images[i].size()));
        // Counted from the start of the file, so the images must be appended in entry order: after
        // a first image of 304 bytes at 38, the second starts at 342.
        PutU32(out, at + 12, static_cast<uint32_t>(offset));
        offset += images[i].size();
    }
    for (const std::string& image : images) {
        out += image;
    }
    return out;
}

}  // namespace testing_support
