#pragma once

#include "lumenkraft/package/LKImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The picture of a cursor file (".cur": an icon directory whose entries carry hot spots), as premultiplied
// B, G, R, A pixels top-down, with the hot spot in pixels from the top-left corner.
struct LKCursorImage {
    LKDecodedImage image;
    int hotSpotX = 0;
    int hotSpotY = 0;
};

// The cursors every system has; the host window shows them by kind.
enum class LKSystemCursor {
    None,
    AppStarting,
    Arrow,
    Cross,
    Hand,
    Help,
    IBeam,
    No,
    Size,
    SizeAll,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    UpArrow,
    Wait,
};

// What a cursor record's handle points at: a system cursor, or (None) the picture of a cursor file.
// Handles are shared and live as long as the process.
struct LKCursor {
    LKSystemCursor system = LKSystemCursor::None;
    LKCursorImage picture;
};

// The shared handle of a system cursor.
const LKCursor* GetSystemCursor(LKSystemCursor cursor);
// The shared handle of a cursor file's picture: equal files share one.
const LKCursor* InternCursorFile(const std::string& bytes, LKCursorImage&& picture);

// The size a cursor is shown at when none is asked for; the directory entry nearest to it is taken.
constexpr int kLKDefaultCursorSize = 32;

// False for bytes that hold no icon or cursor directory with a readable picture (uncompressed bitmaps of
// 1, 4, 8, 24 or 32 bits, or PNG).
bool ReadCursorFile(const uint8_t* data, size_t size, LKCursorImage& out);
