// The showcase package in the real host window (SDL2, OpenGL on the X server of the test): what the window
// shows, and real input reaching the items. The program prints "event PATH EVENT" for the watched events.

#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/host/LKPopupMenu.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "platform/window/PlatformWindow.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/X11Screenshot.h"
#include "support/XdoTool.h"

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

using namespace testing_support;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Client pixels (y downwards) of the showcase's items.
constexpr int kButtonX = 450;
constexpr int kButtonY = 350;
constexpr int kFieldY = 348;

constexpr char kClick[] = "event screen.button.area onPrimaryClick";
constexpr char kTextChanged[] = "event screen.field onTextChanged";

}  // namespace

class ShowcaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fifo = m_dir.Str() + "input";
        ASSERT_EQ(0, mkfifo(m_fifo.c_str(), 0600));
        // Held open for writing before the program opens it for reading, so neither waits for the other.
        m_input = open(m_fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_input, 0);
        m_output = m_dir.Str() + "output.txt";
        // The image tests' pinned fonts (support/fonts.conf) reach the program through the environment.
        ASSERT_TRUE(m_program.Start(BuildFolder() + "/tools/lk_showcase/lk_showcase",
                                    { "--package", (testing_support::SourceFolder() + "/tests/lumenkraft") + "/data/showcase", "--type",
                                      "Showcase", "--size", "640x480", "--test-input", "--watch",
                                      "screen.button.area:onPrimaryClick", "--watch", "screen.field:onTextChanged" },
                                    m_output, "", m_fifo));
        ASSERT_TRUE(m_program.WaitUntil([this] { return Count("ready") == 1; }, "the first frame"));
        ASSERT_TRUE(m_xdo.WaitForWindow());
    }
    void TearDown() override
    {
        if (m_input >= 0) {
            Send("quit");
            const std::optional<int> status = m_program.WaitForEnd(std::chrono::seconds(20));
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Output();
            close(m_input);
        }
    }

    std::string Output() const
    {
        std::ifstream file(m_output);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Lines of the program's output that are exactly this.
    int Count(const std::string& line) const
    {
        std::istringstream lines(Output());
        int count = 0;
        for (std::string read; std::getline(lines, read);) {
            count += read == line;
        }
        return count;
    }

    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(m_input, text.data(), text.size()));
    }

    X11Image Capture()
    {
        std::optional<X11Image> image = CaptureX11Window();
        EXPECT_TRUE(image);
        return image ? *image : X11Image {};
    }

    bool WaitForLines(const std::string& line, int count, const char* what)
    {
        return m_program.WaitUntil([&] { return Count(line) >= count; }, what, std::chrono::seconds(20));
    }

    bool WaitForClipboard(const std::string& text)
    {
        return m_program.WaitUntil([&] { return PlatformWindow::CPlatformWindow::GetClipboardText() == text; },
                                   "the clipboard holding \"" + text + "\"", std::chrono::seconds(20));
    }

    // xdotool's synchronous move waits long for a move that never comes when the pointer is already
    // there; the pointer stays where the last case left it on the shared server.
    bool Click(int x, int y, int button = 1)
    {
        static std::pair<int, int> last { -1, -1 };
        if (last == std::make_pair(x, y)) {
            ++x;
        }
        last = { x, y };
        return m_xdo.Click(x, y, button);
    }

    // Whether a host-drawn menu opened at the client point (downwards or, near the bottom, upwards) shows.
    bool MenuShownAt(int x, int y)
    {
        const X11Image image = Capture();
        if (image.width != kWidth) {
            return false;
        }
        constexpr uint32_t kMenuBackground = 0xFFF0F0F0;
        return image.At(x + 3, y + 3) == kMenuBackground || image.At(x + 3, y - 4) == kMenuBackground;
    }

    // Copies the whole field text to the clipboard and waits for it.
    bool FieldTextIs(const std::string& text)
    {
        return m_xdo.Key("ctrl+a") && m_xdo.Key("ctrl+c") && WaitForClipboard(text);
    }

    TempDir m_dir;
    std::string m_fifo;
    std::string m_output;
    int m_input = -1;
    ProgramRun m_program;
    XdoTool m_xdo;
};

TEST_F(ShowcaseTest, WindowShowsThePackageAsItsReference)
{
    const X11Image image = Capture();
    ASSERT_EQ(kWidth, image.width);
    ASSERT_EQ(kHeight, image.height);
    cairo_surface_t* surface = ToSurface(image, 0, 0, kWidth, kHeight);
    // The field has the focus: its caret blinks, so its place is covered.
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 1, 0, 1);
    cairo_rectangle(cairo, 26, 336, 8, 24);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    EXPECT_TRUE(MatchesReference(surface, "showcase-window"));
    cairo_surface_destroy(surface);
}

TEST_F(ShowcaseTest, ClicksReachTheMouseArea)
{
    ASSERT_TRUE(Click(kButtonX, kButtonY));
    ASSERT_TRUE(WaitForLines(kClick, 1, "the first click"));
    // Outside the area: nothing; the next click on it counts once more.
    ASSERT_TRUE(Click(100, 450));
    ASSERT_TRUE(Click(kButtonX + 60, kButtonY + 20));
    ASSERT_TRUE(WaitForLines(kClick, 2, "the second click"));
    EXPECT_EQ(2, Count(kClick));
}

TEST_F(ShowcaseTest, TypingCopyAndPasteReachTheFocusedField)
{
    ASSERT_TRUE(Click(170, kFieldY));
    ASSERT_TRUE(m_xdo.Type("Hello"));
    ASSERT_TRUE(WaitForLines(kTextChanged, 5, "five characters typed"));
    ASSERT_TRUE(FieldTextIs("Hello"));
    // The caret goes to the end and the copied text is pasted there.
    ASSERT_TRUE(m_xdo.Key("End"));
    ASSERT_TRUE(m_xdo.Key("ctrl+v"));
    ASSERT_TRUE(WaitForLines(kTextChanged, 6, "the paste"));
    EXPECT_TRUE(FieldTextIs("HelloHello"));
    // Backspace arrives as a character too and deletes the selection.
    ASSERT_TRUE(m_xdo.Key("BackSpace"));
    ASSERT_TRUE(m_xdo.Type("Bye"));
    EXPECT_TRUE(FieldTextIs("Bye"));
}

TEST_F(ShowcaseTest, ContextMenuChoicesActOnTheField)
{
    ASSERT_TRUE(Click(170, kFieldY));
    ASSERT_TRUE(m_xdo.Type("Hi there"));
    ASSERT_TRUE(WaitForLines(kTextChanged, 8, "the text typed"));
    ASSERT_TRUE(m_xdo.Key("End"));

    // Right of the text, so the caret stays at its end. Up from nothing highlights the last command,
    // "Select All".
    const int menuX = 300;
    ASSERT_TRUE(Click(menuX, kFieldY, 3));
    ASSERT_TRUE(m_program.WaitUntil([&] { return MenuShownAt(menuX, kFieldY); }, "the menu", std::chrono::seconds(20)));
    ASSERT_TRUE(m_xdo.Key("Up"));
    ASSERT_TRUE(m_xdo.Key("Return"));
    ASSERT_TRUE(m_program.WaitUntil([&] { return !MenuShownAt(menuX, kFieldY); }, "the menu closing",
                                    std::chrono::seconds(20)));
    ASSERT_TRUE(m_xdo.Key("ctrl+c"));
    ASSERT_TRUE(WaitForClipboard("Hi there"));

    // The same menu as the field's, laid out as the window lays it out, gives the row of "Paste".
    ASSERT_TRUE(m_xdo.Key("End"));
    ASSERT_TRUE(m_xdo.Type("!"));
    ASSERT_TRUE(WaitForLines(kTextChanged, 9, "the mark typed"));
    LKMenuRecord record;
    for (const char* label : { "Undo", "Copy", "Cut", "Paste", "Delete", "", "Select All" }) {
        LKMenuEntry entry;
        entry.kind = *label ? LKMenuEntry::kCommand : LKMenuEntry::kSeparator;
        entry.label = label;
        record.entries.push_back(entry);
    }
    CLKPangoTextMeasurer measurer;
    CLKPopupMenu menu(record, LKFont { "Tahoma", 9.0f, 0, 400 });
    menu.Layout(measurer);
    menu.Place(LKPoint(menuX, kFieldY + 1), LKPoint(kWidth, kHeight));
    int pasteY = -1;
    for (int y = 0; y < kHeight && pasteY < 0; ++y) {
        pasteY = menu.HitTest(LKPoint(menuX + 40, static_cast<float>(y))) == 3 ? y + 5 : -1;
    }
    ASSERT_GT(pasteY, 0);
    ASSERT_TRUE(Click(menuX, kFieldY + 1, 3));
    ASSERT_TRUE(m_program.WaitUntil([&] { return MenuShownAt(menuX, kFieldY + 1); }, "the menu again",
                                    std::chrono::seconds(20)));
    ASSERT_TRUE(Click(menuX + 40, pasteY));
    ASSERT_TRUE(WaitForLines(kTextChanged, 10, "the paste from the menu"));
    EXPECT_TRUE(FieldTextIs("Hi there!Hi there"));
}

TEST_F(ShowcaseTest, PrimaryTouchActsAsThePointerAndOtherFingersAreSkipped)
{
    Send("finger down 450 350 1");
    Send("finger up 450 350 1");
    ASSERT_TRUE(WaitForLines(kClick, 1, "a tap on the area"));
    // A second finger tapping the area while the first rests elsewhere is not the primary touch.
    Send("finger down 100 450 2");
    Send("finger down 450 350 3");
    Send("finger up 450 350 3");
    Send("finger up 100 450 2");
    // The next tap is the primary touch again: its click shows the earlier fingers were handled.
    Send("finger down 460 360 4");
    Send("finger up 460 360 4");
    ASSERT_TRUE(WaitForLines(kClick, 2, "the next primary tap"));
    EXPECT_EQ(2, Count(kClick));
}
