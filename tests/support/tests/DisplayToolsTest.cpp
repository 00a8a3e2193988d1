#include "support/OwnNetwork.h"
#include "support/WaitFor.h"
#include "support/X11Screenshot.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (Bool, None) that its names would meet.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <future>
#include <random>

using namespace testing_support;

namespace {

// A plain X window of class "StallWnd", filled with one colour, that keeps its button presses.
class PlainWindow {
public:
    PlainWindow(int width, int height, unsigned long colour)
    {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            return;
        }
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 40, 30, width, height, 0, 0, colour);
        XClassHint hint { const_cast<char*>("StallWnd"), const_cast<char*>("StallWnd") };
        XSetClassHint(m_display, m_window, &hint);
        XSelectInput(m_display, m_window, ButtonPressMask | KeyPressMask | ExposureMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~PlainWindow()
    {
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    bool Open() const { return m_display != nullptr; }

    // The next button press, within the time given.
    bool NextPress(XButtonEvent& press)
    {
        return WaitFor([&] {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ButtonPress) {
                    press = event.xbutton;
                    return true;
                }
            }
            return false;
        });
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

// The text of a string property of the root window; empty when it is missing.
std::string RootText(Display* display, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 256, False,
                           XA_STRING, &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

}  // namespace

TEST(DisplayToolsTest, RunsOnAServerOfItsOwnWithACookie)
{
    const char* display = std::getenv("DISPLAY");
    const char* authority = std::getenv("XAUTHORITY");
    ASSERT_NE(display, nullptr);
    ASSERT_NE(authority, nullptr);
    EXPECT_NE(std::string(authority).find("valko-xvfb."), std::string::npos);
}

TEST(DisplayToolsTest, CapturesTheWindowOfTheClassAndClicksReachIt)
{
    PlainWindow window(320, 200, 0x3366CC);
    ASSERT_TRUE(window.Open());
    XdoTool xdo;
    ASSERT_TRUE(xdo.WaitForWindow("StallWnd"));

    std::optional<X11Image> shot;
    ASSERT_TRUE(WaitFor([&] {
        shot = CaptureX11Window("StallWnd");
        return shot && shot->At(160, 100) == 0xFF3366CCu;
    }));
    EXPECT_EQ(shot->width, 320);
    EXPECT_EQ(shot->height, 200);
    EXPECT_FALSE(CaptureX11Window("NoSuchClass"));

    ASSERT_TRUE(xdo.Click(25, 70, 3));
    XButtonEvent press {};
    ASSERT_TRUE(window.NextPress(press));
    EXPECT_EQ(press.x, 25);
    EXPECT_EQ(press.y, 70);
    EXPECT_EQ(press.button, 3u);

    // Another tap where the pointer already rests waits for no motion: its press comes while the tap is still
    // under way, within the usual wait for a sign.
    std::future<bool> clicked = std::async(std::launch::async, [&xdo] { return xdo.Click(25, 70); });
    ASSERT_TRUE(window.NextPress(press));
    EXPECT_TRUE(clicked.get());
    EXPECT_EQ(press.x, 25);
    EXPECT_EQ(press.y, 70);
}

// A test's programs in a network of their own (the stall, xdotool) connect through the server's socket file, not
// the network's abstract socket: they must reach this run's server, whatever X servers of other networks run on
// the machine with the same display number. The mark is written where the server can only be ours.
TEST(DisplayToolsTest, ANetworkOfItsOwnReachesTheRunsOwnServer)
{
    const std::string mark = std::to_string(getpid()) + "-" + std::to_string(std::random_device {}());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "VALKO_RUN", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(mark.data()),
                    static_cast<int>(mark.size()));
    XSync(display, False);

    // Open until the end: the server resets, and forgets the mark, when its last client leaves.
    RunInOwnNetwork([&] {
        Display* reached = XOpenDisplay(nullptr);
        ASSERT_NE(reached, nullptr) << "no display " << std::getenv("DISPLAY") << " in a network of its own";
        EXPECT_EQ(RootText(reached, "VALKO_RUN"), mark);
        XCloseDisplay(reached);
    });
    XCloseDisplay(display);
}
