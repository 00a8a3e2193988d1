// The SDL window layer on the test's own X server.

#include "platform/window/PlatformWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace PlatformWindow;

namespace {

class PlatformWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowOptions options;
        options.title = "layer test";
        options.width = 200;
        options.height = 100;
        options.opengl = false;
        ASSERT_TRUE(m_window.Create(options));
        // Events left over from creating the window are thrown away here, so that a later Drain
        // holds what the test itself caused.
        Drain();
    }

    uint32_t Id() { return SDL_GetWindowID(m_window.GetSdlWindow()); }
    // The events the test pushed; what the X server reports of the window itself (size, focus, exposure,
    // pointer crossing) comes at its own time and is left out.
    std::vector<Event> Drain()
    {
        std::vector<Event> events;
        Event event;
        // Polls until the layer has nothing more to give, so two Drain calls in a row never return
        // the same event. MouseMove and MouseLeave are among the kinds dropped below, so a test
        // about them has to poll the window itself.
        while (m_window.PollEvent(event)) {
            switch (event.kind) {
            case EventKind::Size:
            case EventKind::Minimized:
            case EventKind::Restored:
            case EventKind::FocusGained:
            case EventKind::FocusLost:
            case EventKind::Exposed:
            case EventKind::DisplayChange:
            case EventKind::MouseMove:
            case EventKind::MouseLeave:
                break;
            default:
                events.push_back(event);
            }
        }
        return events;
    }
    void PushKey(SDL_Keycode key)
    {
        // The zeroed event leaves the modifiers and repeat count at 0. Only a key press is queued,
        // with no release after it, and SDL_PushEvent copies the event, so the local may go out of
        // scope.
        SDL_Event event {};
        event.type = SDL_KEYDOWN;
        event.key.windowID = Id();
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    CPlatformWindow m_window;
};

TEST(VirtualKeyTable, MapsSdlKeysToWindowsCodes)
{
    // Several keys share one code: both Enter keys give 13, and left and right Shift both give 16,
    // while the two GUI keys stay apart as 91 and 92. The last row holds the rule for a key
    // without a code, which is 0.
    const struct {
        SDL_Keycode sdl;
        int virtualKey;
    } kCases[] = {
        { SDLK_a, 'A' },       { SDLK_z, 'Z' },      { SDLK_0, '0' },       { SDLK_5, '5' },     { SDLK_BACKSPACE, 8 },
        { SDLK_TAB, 9 },       { SDLK_RETURN, 13 },  { SDLK_KP_ENTER, 13 }, { SDLK_LSHIFT, 16 }, { SDLK_RSHIFT, 16 },
        { SDLK_LCTRL, 17 },    { SDLK_RCTRL, 17 },   { SDLK_ESCAPE, 27 },   { SDLK_LEFT, 37 },   { SDLK_UP, 38 },
        { SDLK_RIGHT, 39 },    { SDLK_DOWN, 40 },    { SDLK_DELETE, 46 },   { SDLK_HOME, 36 },   { SDLK_END, 35 },
        { SDLK_LGUI, 91 },     { SDLK_RGUI, 92 },    { SDLK_F1, 0x70 },     { SDLK_KP_3, 0x63 }, { SDLK_COMMA, 0xBC },
        { SDLK_PERIOD, 0xBE }, { SDLK_VOLUMEUP, 0 },
    };
    for (const auto& entry : kCases) {
        EXPECT_EQ(VirtualKeyFromSdl(entry.sdl), entry.virtualKey) << SDL_GetKeyName(entry.sdl);
    }
}

TEST_F(PlatformWindowTest, EditingKeysAlsoMakeCharactersAndTextBecomesUtf16Units)
{
    // Backspace and Return are expected as a KeyDown followed by a Character of the same code, but
    // the letter only as a KeyDown, because its character arrives through text input.
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_a);
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = Id();
    // e-acute and a character outside the basic plane (a surrogate pair).
    SDL_strlcpy(text.text.text, "\xc3\xa9\xf0\x9f\x98\x80", sizeof(text.text.text));
    SDL_PushEvent(&text);
    PushKey(SDLK_RETURN);

    std::vector<std::pair<EventKind, int>> seen;
    for (const Event& event : Drain()) {
        seen.emplace_back(event.kind, event.kind == EventKind::Character ? event.character : event.virtualKey);
    }
    // The six UTF-8 bytes become three units: C3 A9 is U+00E9, and F0 9F 98 80 is U+1F600, which
    // splits into 0xD83D and 0xDE00.
    const std::vector<std::pair<EventKind, int>> expected = {
        { EventKind::KeyDown, 8 },      { EventKind::Character, 8 },      { EventKind::KeyDown, 'A' },
        { EventKind::Character, 0xE9 }, { EventKind::Character, 0xD83D }, { EventKind::Character, 0xDE00 },
        { EventKind::KeyDown, 13 },     { EventKind::Character, 13 },
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(PlatformWindowTest, FingersOnlyThroughTheTestHookAndInWindowPixels)
{
    // A refused push must queue nothing either: the drain below expects just the two fingers
    // accepted later.
    EXPECT_FALSE(m_window.PushTestFinger(EventKind::FingerDown, 1, 50, 50)) << "off by default";
    CPlatformWindow::EnableTestInput(true);
    EXPECT_TRUE(m_window.HasTouchDevice());
    EXPECT_TRUE(m_window.PushTestFinger(EventKind::FingerDown, 7, 50, 25));
    EXPECT_TRUE(m_window.PushTestFinger(EventKind::FingerUp, 7, 150, 75));
    // The switch is static and not tied to m_window, so it is turned off before the first ASSERT
    // that could leave the test early with it still on.
    CPlatformWindow::EnableTestInput(false);
    const std::vector<Event> events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::FingerDown);
    EXPECT_EQ(events[0].fingerId, 7);
    EXPECT_EQ(events[0].x, 50);
    EXPECT_EQ(events[0].y, 25);
    EXPECT_EQ(events[1].kind, EventKind::FingerUp);
    EXPECT_EQ(events[1].x, 150);
    EXPECT_EQ(events[1].y, 75);
}

TEST_F(PlatformWindowTest, ButtonsCarryTheirKeyStateAndADoubleClickCountsTwo)
{
    SDL_Event press {};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = Id();
    press.button.button = SDL_BUTTON_LEFT;
    press.button.clicks = 1;
    press.button.x = 10;
    press.button.y = 20;
    SDL_PushEvent(&press);
    // The release is a copy of the press with another type, so both name the same button, place
    // and window, and the left-button bit is what must differ in keyState.
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&release);
    press.button.clicks = 2;
    SDL_PushEvent(&press);
    // A third press of the run is a plain press again.
    press.button.clicks = 3;
    SDL_PushEvent(&press);
    const std::vector<Event> events = Drain();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].keyState & kKeyLeftButton, kKeyLeftButton);
    EXPECT_EQ(events[0].clicks, 1);
    EXPECT_EQ(events[1].keyState & kKeyLeftButton, 0);
    // Index 1 is the release, so the pushed click counts 1, 2 and 3 are found at indexes 0, 2 and
    // 3, as 1, 2 and 1.
    EXPECT_EQ(events[2].clicks, 2);
    EXPECT_EQ(events[3].clicks, 1);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, 20);
}

TEST_F(PlatformWindowTest, TimersComeDueFromThePollAndStopWhenKilled)
{
    // Counts the ticks of each timer until the other one has ticked twice; one poll may bring several ticks.
    const auto ticksUntil = [this](int waitedId, int countedId) {
        // The deadline keeps a timer that never fires from hanging the run: the loop ends after
        // five seconds and the EXPECT_GE below reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int waited = 0;
        int counted = 0;
        while (waited < 2 && std::chrono::steady_clock::now() < deadline) {
            m_window.WaitForEvent(10);
            for (const Event& event : Drain()) {
                if (event.kind == EventKind::Timer && event.timerId == waitedId) {
                    ++waited;
                }
                if (event.kind == EventKind::Timer && event.timerId == countedId) {
                    ++counted;
                }
            }
        }
        EXPECT_GE(waited, 2);
        return counted;
    };

    m_window.StartTimer(3, 1);
    // Timer 4 is not started yet, so the returned count is of no interest; the call proves that
    // timer 3 ticks before it is killed.
    ticksUntil(3, 4);
    m_window.KillTimer(3);
    EXPECT_FALSE(m_window.HasTimer(3));

    m_window.StartTimer(4, 1);
    // Timer 4 serves as the clock here: while it ticks twice, a single late tick of the killed
    // timer 3 would make the count nonzero.
    EXPECT_EQ(ticksUntil(4, 3), 0);
    m_window.KillTimer(4);
}

TEST_F(PlatformWindowTest, ClipboardHoldsTextUntilCleared)
{
    ASSERT_TRUE(CPlatformWindow::SetClipboardText("copied"));
    EXPECT_TRUE(CPlatformWindow::HasClipboardText());
    EXPECT_EQ(CPlatformWindow::GetClipboardText(), "copied");
    CPlatformWindow::ClearClipboard();
    EXPECT_FALSE(CPlatformWindow::HasClipboardText());
}

}  // namespace
