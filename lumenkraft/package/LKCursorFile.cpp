/*
 * Turns the bytes of a cursor or icon file into one picture with a hot spot, and hands out cursor
 * handles that live as long as the process. ReadCursorFile picks a directory entry, checks its
 * range and passes its bytes to DecodeImage, then to ReadBitmap if that fails. Results are built
 * in locals and moved to the caller's object only on success. Handles for file cursors are shared
 * through a table behind a mutex, those for system cursors through a fixed array.
 */
#include "lumenkraft/package/LKCursorFile.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;
constexpr size_t kBitmapHeaderSize = 40;

// Building the value byte by byte works at any alignment and host byte order: 0x20, 0x01 gives
// 0x0120.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct CursorDirectoryEntry {
    int width = 0;
    int height = 0;
    int hotSpotX = 0;
    int hotSpotY = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// Rows of a device-independent bitmap are padded to whole 32-bit words.
size_t RowBytes(int width, int bitCount) { return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4; }

// Checks the header and the full data range before the pixel loops, which then test only palette
// indices.
bool ReadBitmap(const uint8_t* data, size_t size, LKDecodedImage& out)
{
    if (size < kBitmapHeaderSize || ReadU32(data) < kBitmapHeaderSize) {
        return false;
    }
    const uint32_t headerSize = ReadU32(data);
    const auto width = static_cast<int32_t>(ReadU32(data + 4));
    // The height counts the colour rows and the mask rows together.
    const auto doubledHeight = static_cast<int32_t>(ReadU32(data + 8));
    const int bitCount = ReadU16(data + 14);
    const uint32_t compression = ReadU32(data + 16);
    const uint32_t colorsUsed = ReadU32(data + 32);
    // Zero and negative sizes end here, and so does a doubled height of 1, which halves to no
    // rows.
    if (width <= 0 || doubledHeight <= 0 || compression != 0 || width > kLKMaxImageSide ||
        doubledHeight / 2 > kLKMaxImageSide || doubledHeight / 2 == 0) {
        return false;
    }
    const int height = doubledHeight / 2;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        return false;
    }
    size_t paletteCount = 0;
    if (bitCount <= 8) {
        // No stated count means a full palette, 16 entries at 4 bits; a count beyond what the bits
        // can index is refused.
        paletteCount = colorsUsed ? colorsUsed : (size_t{1} << bitCount);
        if (paletteCount > (size_t{1} << bitCount)) {
            return false;
        }
    }
    const size_t paletteOffset = headerSize;
    // For 32 by 32 pixels at 4 bits with a 40-byte header, the colours start at 40 + 64 = 104,
    // their rows take 16 bytes and the mask starts at 616.
    const size_t colorOffset = paletteOffset + paletteCount * 4;
    const size_t colorRow = RowBytes(width, bitCount);
    const size_t maskOffset = colorOffset + colorRow * height;
    const size_t maskRow = RowBytes(width, 1);
    // Testing maskOffset first keeps the subtraction from wrapping. The mask must be present even
    // when the picture's own alpha will be used.
    if (headerSize > size || maskOffset > size || maskRow * height > size - maskOffset) {
        return false;
    }

    LKDecodedImage decoded;
    decoded.width = width;
    decoded.height = height;
    decoded.stride = width * 4;
    decoded.pixels.resize(static_cast<size_t>(decoded.stride) * height);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Bitmap rows run bottom-up.
        const uint8_t* colors = data + colorOffset + colorRow * (height - 1 - y);
        uint8_t* target = decoded.pixels.data() + static_cast<size_t>(decoded.stride) * y;
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = target + x * 4;
            if (bitCount == 32) {
                std::memcpy(pixel, colors + x * 4, 4);
                // A single non-zero alpha byte makes the picture keep its own alpha; if all are
                // zero, the mask decides instead.
                anyAlpha = anyAlpha || pixel[3] != 0;
            } else if (bitCount == 24) {
                std::memcpy(pixel, colors + x * 3, 3);
            } else {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - bitCount * (x % perByte + 1);
                const size_t index = (colors[x / perByte] >> shift) & ((1u << bitCount) - 1);
                // A short palette can leave an index without a colour: with 10 entries, index 12
                // fails the whole picture.
                if (index >= paletteCount) {
                    return false;
                }
                std::memcpy(pixel, data + paletteOffset + index * 4, 3);
            }
        }
    }
    // Pictures without their own alpha take it from the mask: a set bit is transparent.
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* mask = data + maskOffset + maskRow * (height - 1 - y);
            uint8_t* target = decoded.pixels.data() + static_cast<size_t>(decoded.stride) * y;
            for (int x = 0; x < width; ++x) {
                const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
                target[x * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    // Has to follow the mask pass, since it scales the colours by the final alpha.
    PremultiplyAlpha(decoded.pixels.data(), static_cast<size_t>(width) * height);
    out = std::move(decoded);
    return true;
}

}  // namespace

bool ReadCursorFile(const uint8_t* data, size_t size, LKCursorImage& out)
{
    if (!data || size < kDirectoryHeaderSize) {
        return false;
    }
    const uint16_t type = ReadU16(data + 2);
    const uint16_t count = ReadU16(data + 4);
    if (ReadU16(data) != 0 || (type != 1 && type != 2) || count == 0 ||
        size < kDirectoryHeaderSize + count * kDirectoryEntrySize) {
        return false;
    }
    // The entry nearest the default cursor size; the first of equals.
    CursorDirectoryEntry best;
    int bestDistance = std::numeric_limits<int>::max();
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kDirectoryHeaderSize + i * kDirectoryEntrySize;
        CursorDirectoryEntry entry;
        // A stored 0 means 256, which one byte cannot hold.
        entry.width = p[0] ? p[0] : 256;
        entry.height = p[1] ? p[1] : 256;
        // Icon directories carry planes and bit count here; only cursors have hot spots.
        entry.hotSpotX = type == 2 ? ReadU16(p + 4) : 0;
        entry.hotSpotY = type == 2 ? ReadU16(p + 6) : 0;
        entry.size = ReadU32(p + 8);
        entry.offset = ReadU32(p + 12);
        const int distance =
            std::abs(entry.width - kLKDefaultCursorSize) + std::abs(entry.height - kLKDefaultCursorSize);
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    // Only the chosen entry's range matters, so a bad range in another entry does not fail the
    // file.
    if (best.offset > size || best.size > size - best.offset) {
        return false;
    }
    const uint8_t* picture = data + best.offset;
    LKCursorImage cursor;
    if (!DecodeImage(picture, best.size, cursor.image) && !ReadBitmap(picture, best.size, cursor.image)) {
        return false;
    }
    cursor.hotSpotX = best.hotSpotX;
    cursor.hotSpotY = best.hotSpotY;
    out = std::move(cursor);
    return true;
}

// The table is built on first use and indexed by the enum's value, so Wait has to remain the last
// enumerator. Repeated calls for one cursor return the same pointer.
const LKCursor* GetSystemCursor(LKSystemCursor cursor)
{
    static const auto* const cursors = [] {
        auto* table = new LKCursor[static_cast<int>(LKSystemCursor::Wait) + 1];
        for (int i = 0; i <= static_cast<int>(LKSystemCursor::Wait); ++i) {
            table[i].system = static_cast<LKSystemCursor>(i);
        }
        return table;
    }();
    return &cursors[static_cast<int>(cursor)];
}

const LKCursor* InternCursorFile(const std::string& bytes, LKCursorImage&& picture)
{
    // Handles are never destroyed, as the window system's shared cursors are not; keeping one per distinct
    // file keeps that bounded however often a cursor is asked for.
    static std::mutex lock;
    static auto* const cursors = new std::map<std::string, std::unique_ptr<LKCursor>>;
    std::lock_guard<std::mutex> guard(lock);
    // The file's whole content is the key, so equal bytes share one handle whatever their source.
    // For known bytes the first picture stays and the one passed in is not moved from.
    std::unique_ptr<LKCursor>& cursor = (*cursors)[bytes];
    if (!cursor) {
        cursor = std::make_unique<LKCursor>();
        cursor->picture = std::move(picture);
    }
    return cursor.get();
}
