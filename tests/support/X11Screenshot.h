#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// What a window shows on its X server, pixel by pixel.
struct X11Image {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB (BGRA bytes in memory, as Cairo's ARGB32), rows from the top, alpha always opaque.
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest visible window whose WM_CLASS (instance or class name) is `windowClass`, on the display
// named (empty: $DISPLAY); nothing when there is none.
std::optional<unsigned long> FindX11Window(const std::string& windowClass, const std::string& display = "");

// The on-screen contents of that window (the part inside the screen); nothing when no window matches or
// the server refuses the read.
std::optional<X11Image> CaptureX11Window(const std::string& windowClass = "StallWnd", const std::string& display = "");

bool SavePng(const X11Image& image, const std::string& path);

// Asks that window to close as a window manager's close button does (WM_DELETE_WINDOW); false when no
// window matches.
bool RequestX11WindowClose(const std::string& windowClass = "StallWnd", const std::string& display = "");

}  // namespace testing_support
