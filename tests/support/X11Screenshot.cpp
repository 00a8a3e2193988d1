/*
 * Finds an application's window over a fresh connection to the X server, reads its pixels or asks
 * it to close, and writes a captured image as a PNG. The calls that talk to the server start
 * alike: they record X errors, open the display and walk the window tree of each screen for the
 * largest viewable window of the class. XSync then brings in outstanding errors before a capture
 * or a close request is judged. The error code and Xlib's handler belong to the whole process, so
 * these calls must not overlap in several threads.
 */
#include "support/X11Screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace testing_support {

namespace {

// A failed request (a window gone between the search and the read) must fail the read, not end the test
// binary through Xlib's default handler.
int g_lastXError = 0;

int RecordXError(Display*, XErrorEvent* event)
{
    g_lastXError = event->error_code;
    return 0;
}

// Records the errors while it lives; declared before the connection, it outlives its closing, whose last round trip
// may still bring an error of a window that went away.
class RecordedErrors {
public:
    RecordedErrors()
        : m_previous(XSetErrorHandler(RecordXError))
    {
        // Clears what an earlier call left behind, so that a nonzero code belongs to this call.
        g_lastXError = 0;
    }
    ~RecordedErrors() { XSetErrorHandler(m_previous); }
    RecordedErrors(const RecordedErrors&) = delete;
    RecordedErrors& operator=(const RecordedErrors&) = delete;

private:
    XErrorHandler m_previous;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr OpenDisplay(const std::string& name)
{
    return DisplayPtr(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

bool HasClass(Display* display, Window window, const std::string& windowClass)
{
    XClassHint hint {};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    // Xlib allocates both names for the caller, so they are compared before they are freed.
    const bool match = (hint.res_name != nullptr && windowClass == hint.res_name) ||
                       (hint.res_class != nullptr && windowClass == hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return match;
}

// Depth first below `window`: window managers put the application's window under a frame of their own.
void FindLargest(Display* display, Window window, const std::string& windowClass, Window& best, long& bestArea)
{
    XWindowAttributes attributes {};
    // A window is viewable only when its ancestors are mapped too, so nothing below this one could
    // qualify and the walk stops here.
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return;
    }
    const long area = static_cast<long>(attributes.width) * attributes.height;
    // Only a window of the class raises bestArea: a frame of 800x630 without it does not keep the
    // 800x600 window inside from winning. Of equal areas the first found stays. Testing the area
    // first saves asking the server for the class of smaller windows.
    if (area > bestArea && HasClass(display, window, windowClass)) {
        best = window;
        bestArea = area;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        FindLargest(display, children[i], windowClass, best, bestArea);
    }
    XFree(children);
}

std::optional<Window> FindOn(Display* display, const std::string& windowClass)
{
    // 0 is no valid window id, so it can stand for "none found". Both values carry over from
    // screen to screen, which makes the result the largest of all screens.
    Window best = 0;
    long bestArea = 0;
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        FindLargest(display, RootWindow(display, screen), windowClass, best, bestArea);
    }
    return best != 0 ? std::optional<Window>(best) : std::nullopt;
}

// One 8-bit channel out of a pixel by its mask (the visual's red, green or blue mask).
uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    // Without this an empty mask would shift by the full width of the type and then divide by
    // zero.
    if (mask == 0) {
        return 0;
    }
    // Scales a channel of any width to 0..255. With the mask 0xF800 the shift is 11 and the
    // maximum 31, so the pixel 0x8000 gives 16 * 255 / 31 = 131.
    const int shift = std::countr_zero(mask);
    const unsigned long maximum = mask >> shift;
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / maximum);
}

}  // namespace

std::optional<unsigned long> FindX11Window(const std::string& windowClass, const std::string& display)
{
    const RecordedErrors errors;
    DisplayPtr connection = OpenDisplay(display);
    if (!connection) {
        return std::nullopt;
    }
    std::optional<Window> window = FindOn(connection.get(), windowClass);
    XSync(connection.get(), False);
    return window;
}

std::optional<X11Image> CaptureX11Window(const std::string& windowClass, const std::string& display)
{
    const RecordedErrors errors;
    DisplayPtr connection = OpenDisplay(display);
    if (!connection) {
        return std::nullopt;
    }
    Display* x = connection.get();
    std::optional<X11Image> result;
    std::optional<Window> window = FindOn(x, windowClass);
    XWindowAttributes attributes {};
    if (window && XGetWindowAttributes(x, *window, &attributes) != 0) {
        // Only the part on the screen can be read.
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(x, *window, attributes.root, 0, 0, &rootX, &rootY, &child);
        // Clips in the window's own coordinates, since XGetImage fails for an area beyond the
        // screen. A window 800 wide at rootX -100 on a screen 1920 wide gives left 100 and right
        // min(800, 2020) = 800, so 700 columns are read. A window wholly outside leaves an empty
        // range and no image.
        const int left = std::max(0, -rootX);
        const int top = std::max(0, -rootY);
        const int right = std::min(attributes.width, WidthOfScreen(attributes.screen) - rootX);
        const int bottom = std::min(attributes.height, HeightOfScreen(attributes.screen) - rootY);
        XImage* image = nullptr;
        if (right > left && bottom > top) {
            image = XGetImage(x, *window, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        }
        XSync(x, False);
        // An error since the start of the call, even one from a window that vanished during the
        // search, discards the shot; a caller that polls simply tries again.
        if (image != nullptr && g_lastXError == 0) {
            X11Image shot;
            // The size is that of the clipped part, which can be smaller than the window.
            shot.width = image->width;
            shot.height = image->height;
            shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
            for (int y = 0; y < shot.height; ++y) {
                for (int px = 0; px < shot.width; ++px) {
                    // XGetPixel takes care of the image's depth and byte order; the masks then say
                    // where each colour lies. The alpha byte is set by hand, as the visual need
                    // not supply one.
                    const unsigned long pixel = XGetPixel(image, px, y);
                    shot.pixels[static_cast<size_t>(y) * shot.width + px] =
                        0xFF000000u | Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
                        Channel(pixel, image->blue_mask);
                }
            }
            result = std::move(shot);
        }
        if (image != nullptr) {
            XDestroyImage(image);
        }
    }
    return result;
}

bool RequestX11WindowClose(const std::string& windowClass, const std::string& display)
{
    const RecordedErrors errors;
    DisplayPtr connection = OpenDisplay(display);
    if (!connection) {
        return false;
    }
    Display* x = connection.get();
    const std::optional<Window> window = FindOn(x, windowClass);
    if (window) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = *window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        // Format 32 makes Xlib read the data as longs, which is why l[] is filled.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window.
        XSendEvent(x, *window, False, NoEventMask, &event);
    }
    // XSendEvent only queues the request. The sync sends it and waits for a possible error, so
    // true means the request went out, not that the window has closed.
    XSync(x, False);
    return window.has_value() && g_lastXError == 0;
}

bool SavePng(const X11Image& image, const std::string& path)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_BGRA;
    // The stride is counted in 8-bit components, four to a pixel: 1280 for a width of 320.
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(),
                                                 static_cast<png_int_32>(image.width * 4), nullptr) != 0;
    png_image_free(&png);
    return written;
}

}  // namespace testing_support
