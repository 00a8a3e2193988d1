// Saves what a window shows as a PNG: x11_screenshot [--class NAME] [--display NAME] FILE.png
// (class "StallWnd" and $DISPLAY unless given). For people looking at a test server's window.
#include "tests/support/X11Screenshot.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

// Xlib's own handler ends the program on any error, as on a window that goes away while it is read (the window
// appearing or closing): such a read only finds no window.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv)
{
    std::string windowClass = "StallWnd";
    std::string display;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--class" && i + 1 < argc) {
            windowClass = argv[++i];
        } else if (argument == "--display" && i + 1 < argc) {
            display = argv[++i];
        } else if (file.empty() && argument.rfind("--", 0) != 0) {
            file = argument;
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: x11_screenshot [--class NAME] [--display NAME] FILE.png\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    const auto image = testing_support::CaptureX11Window(windowClass, display);
    if (!image) {
        std::fprintf(stderr, "no visible window of class %s\n", windowClass.c_str());
        return 1;
    }
    if (!testing_support::SavePng(*image, file)) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s: %dx%d\n", file.c_str(), image->width, image->height);
    return 0;
}
