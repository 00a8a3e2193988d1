/*
 * Wraps one SDL window and turns SDL's events into Event values that the caller takes one at a
 * time. Create starts the video subsystem through InitVideo and opens the window; from then on
 * PollEvent gives queued events first, then translated SDL events, then due timers, and
 * WaitForEvent sleeps until SDL or a timer may have something. Translate does the conversion;
 * where one SDL event stands for several events, the rest wait in m_pending. Timers are entries in
 * m_timers that are checked during polling, so without polling nothing fires. Clipboard and cursor
 * creation start video themselves and need no window.
 */
#include "platform/window/PlatformWindow.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace PlatformWindow {

namespace {

// Shared by all windows of the process: EnableTestInput sets it, HasTouchDevice and PushTestFinger
// read it. Atomic, so a test thread may switch it while another reads.
std::atomic<bool> g_testInput { false };

// The touch device the test hook's fingers come from; real devices have ids SDL gives them.
constexpr SDL_TouchID kTestTouchId = 0x7e57;

// Second try of Translate for a key whose layout symbol VirtualKeyFromSdl does not know. On a
// Russian layout the key at the place of A sends a Cyrillic keycode; its scancode still gives 'A'.
// The result 0 means no virtual key, and Translate then drops the event.
int VirtualKeyFromScancode(SDL_Scancode scancode)
{
    // Letters and digits keep their place on the keyboard, whatever the layout gives.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return 'A' + (scancode - SDL_SCANCODE_A);
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return '1' + (scancode - SDL_SCANCODE_1);
    }
    // SDL's scancodes run 1 to 9 and then 0, so zero cannot be part of the range above.
    if (scancode == SDL_SCANCODE_0) {
        return '0';
    }
    return 0;
}

// SDL's event timestamps have 32 bits: the value wraps after about 49.7 days.
Uint32 ToMs(uint64_t ms) { return static_cast<Uint32>(ms); }

}  // namespace

// Goes by the symbol the layout gives, not by the key's place: letters by arithmetic, the rest by
// a search through the table. Returns 0 for a key it does not know, so that the caller can try the
// scancode.
int VirtualKeyFromSdl(int32_t sdlKeycode)
{
    // The one table from SDL keys to Windows virtual-key codes.
    struct Entry {
        SDL_Keycode sdl;
        int virtualKey;
    };
    // Left and right modifiers share one code, and so do both Enter keys, so a caller cannot tell
    // them apart by the virtual key. The keypad digits keep codes of their own.
    static const Entry kTable[] = {
        { SDLK_BACKSPACE, 0x08 },
        { SDLK_TAB, 0x09 },
        { SDLK_CLEAR, 0x0C },
        { SDLK_RETURN, 0x0D },
        { SDLK_KP_ENTER, 0x0D },
        { SDLK_LSHIFT, 0x10 },
        { SDLK_RSHIFT, 0x10 },
        { SDLK_LCTRL, 0x11 },
        { SDLK_RCTRL, 0x11 },
        { SDLK_LALT, 0x12 },
        { SDLK_RALT, 0x12 },
        { SDLK_PAUSE, 0x13 },
        { SDLK_CAPSLOCK, 0x14 },
        { SDLK_ESCAPE, 0x1B },
        { SDLK_SPACE, 0x20 },
        { SDLK_PAGEUP, 0x21 },
        { SDLK_PAGEDOWN, 0x22 },
        { SDLK_END, 0x23 },
        { SDLK_HOME, 0x24 },
        { SDLK_LEFT, 0x25 },
        { SDLK_UP, 0x26 },
        { SDLK_RIGHT, 0x27 },
        { SDLK_DOWN, 0x28 },
        { SDLK_PRINTSCREEN, 0x2C },
        { SDLK_INSERT, 0x2D },
        { SDLK_DELETE, 0x2E },
        { SDLK_0, '0' },
        { SDLK_1, '1' },
        { SDLK_2, '2' },
        { SDLK_3, '3' },
        { SDLK_4, '4' },
        { SDLK_5, '5' },
        { SDLK_6, '6' },
        { SDLK_7, '7' },
        { SDLK_8, '8' },
        { SDLK_9, '9' },
        { SDLK_LGUI, 0x5B },
        { SDLK_RGUI, 0x5C },
        { SDLK_APPLICATION, 0x5D },
        { SDLK_KP_0, 0x60 },
        { SDLK_KP_1, 0x61 },
        { SDLK_KP_2, 0x62 },
        { SDLK_KP_3, 0x63 },
        { SDLK_KP_4, 0x64 },
        { SDLK_KP_5, 0x65 },
        { SDLK_KP_6, 0x66 },
        { SDLK_KP_7, 0x67 },
        { SDLK_KP_8, 0x68 },
        { SDLK_KP_9, 0x69 },
        { SDLK_KP_MULTIPLY, 0x6A },
        { SDLK_KP_PLUS, 0x6B },
        { SDLK_KP_MINUS, 0x6D },
        { SDLK_KP_PERIOD, 0x6E },
        { SDLK_KP_DIVIDE, 0x6F },
        { SDLK_F1, 0x70 },
        { SDLK_F2, 0x71 },
        { SDLK_F3, 0x72 },
        { SDLK_F4, 0x73 },
        { SDLK_F5, 0x74 },
        { SDLK_F6, 0x75 },
        { SDLK_F7, 0x76 },
        { SDLK_F8, 0x77 },
        { SDLK_F9, 0x78 },
        { SDLK_F10, 0x79 },
        { SDLK_F11, 0x7A },
        { SDLK_F12, 0x7B },
        { SDLK_NUMLOCKCLEAR, 0x90 },
        { SDLK_SCROLLLOCK, 0x91 },
        { SDLK_SEMICOLON, 0xBA },
        { SDLK_EQUALS, 0xBB },
        { SDLK_COMMA, 0xBC },
        { SDLK_MINUS, 0xBD },
        { SDLK_PERIOD, 0xBE },
        { SDLK_SLASH, 0xBF },
        { SDLK_BACKQUOTE, 0xC0 },
        { SDLK_LEFTBRACKET, 0xDB },
        { SDLK_BACKSLASH, 0xDC },
        { SDLK_RIGHTBRACKET, 0xDD },
        { SDLK_QUOTE, 0xDE },
    };
    // SDL's letter keycodes are the lower-case characters, with or without Shift, while virtual
    // keys are the upper-case ones: SDLK_c is 'a' + 2 and gives 'C'.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        return 'A' + (sdlKeycode - SDLK_a);
    }
    for (const Entry& entry : kTable) {
        if (entry.sdl == sdlKeycode) {
            return entry.virtualKey;
        }
    }
    return 0;
}

CPlatformWindow::~CPlatformWindow() { Destroy(); }

// May be called any number of times. The hints are set just before the start, so they are skipped
// when video is already running. After a failed start SDL_WasInit stays 0 and the next call tries
// again.
bool CPlatformWindow::InitVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    // X11 reads the class name when the window is made: the hint must be set before.
    SDL_SetHint(SDL_HINT_APP_NAME, kWindowClass);
    // The final 1 replaces a value that the environment already has.
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
    // Touches come only as finger events; SDL must not turn them into mouse events, nor the mouse into touches.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // A kiosk window keeps its mode when it loses the focus; the host decides.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without SDL's handlers SIGINT and SIGTERM keep the handling the process gave them instead of
    // arriving as SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Clicking into an inactive window clicks the item too, as on the stall's screen.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

// Lets SDL choose only among drivers that are not in the list of exclusions, so that starting
// without a display fails instead of running unseen. Drivers "x11", "wayland", "dummy" give the
// hint "x11,wayland". Call it before InitVideo: SDL reads the hint when video starts.
void CPlatformWindow::RequireDisplay()
{
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name != "offscreen" && name != "dummy" && name != "evdev") {
            drivers += (drivers.empty() ? "" : ",") + name;
        }
    }
    // At normal priority: the environment's SDL_VIDEODRIVER still wins.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// Asks display 0 for the desktop's mode. On failure width and height keep the caller's values.
bool CPlatformWindow::GetDesktopSize(int& width, int& height)
{
    SDL_DisplayMode mode;
    if (!InitVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

std::string CPlatformWindow::DisplayName()
{
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

// SDL keeps the last error text, and later successes do not clear it, so it tells something only
// right after a failed SDL call. Create on a window that is already open returns false without
// setting it.
std::string CPlatformWindow::LastError() { return SDL_GetError(); }

// One object holds one window at a time: a second Create fails until Destroy has run.
bool CPlatformWindow::Create(const WindowOptions& options)
{
    if (m_window || !InitVideo()) {
        return false;
    }
    Uint32 flags = 0;
    if (options.opengl) {
        flags |= SDL_WINDOW_OPENGL;
    }
    if (options.borderless) {
        flags |= SDL_WINDOW_BORDERLESS;
    } else {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    // Takes the size of the desktop and leaves the display's mode alone, so the requested width
    // and height do not decide the size while it is fullscreen.
    if (options.fullscreenDesktop) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    m_window = SDL_CreateWindow(options.title.c_str(), options.x, options.y, options.width, options.height, flags);
    if (!m_window) {
        return false;
    }
    // SDL's events carry this id, not the pointer; Translate compares it to leave out events of
    // other windows.
    m_windowId = SDL_GetWindowID(m_window);
    // A button still held when an earlier window went away never sent its release here; without
    // the reset it would stay pressed in every keyState.
    m_buttons = 0;
    m_pending.clear();
    // Characters come only while text input runs; the window always takes them.
    SDL_StartTextInput();
    return true;
}

// Does nothing without a window, so the destructor may follow an explicit call. Timers and queued
// events go too, so that none of them reaches a window created later by the same object. The video
// subsystem stays up.
void CPlatformWindow::Destroy()
{
    if (!m_window) {
        return;
    }
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_windowId = 0;
    m_timers.clear();
    m_pending.clear();
}

// Joins the buttons that Translate tracks with Shift and Ctrl as SDL knows them at the moment of
// the call. The modifiers are therefore those at translation time, not ones stored with the event.
int CPlatformWindow::CurrentKeyState() const
{
    int state = m_buttons;
    const SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT) {
        state |= kKeyShift;
    }
    if (mods & KMOD_CTRL) {
        state |= kKeyControl;
    }
    return state;
}

// Gives at most one due timer a call; others that are due come with the next calls.
bool CPlatformWindow::TakeDueTimer(Event& event)
{
    const uint64_t now = SDL_GetTicks64();
    for (auto& [id, timer] : m_timers) {
        if (now >= timer.dueMs) {
            // Counted from now, not from the missed time, so a late poll makes one event and no
            // burst. With an interval of 100, due at 1000 and polled at 1350, the next is due at
            // 1450.
            timer.dueMs = now + timer.intervalMs;
            event = Event();
            event.kind = EventKind::Timer;
            event.timerId = id;
            return true;
        }
    }
    return false;
}

// Timers come last, so steady input holds them back. False means nothing is ready now; event may
// have been reset by an SDL event that was rejected on the way.
bool CPlatformWindow::PollEvent(Event& event)
{
    // The remaining characters of a text must come before any later SDL event, or the typing order
    // would be lost.
    if (!m_pending.empty()) {
        event = m_pending.front();
        m_pending.erase(m_pending.begin());
        return true;
    }
    SDL_Event sdlEvent;
    // A rejected event does not mean an empty queue, so the loop goes on to the next one.
    while (SDL_PollEvent(&sdlEvent)) {
        if (Translate(sdlEvent, event)) {
            return true;
        }
    }
    return m_window && TakeDueTimer(event);
}

// Hands out no event: call PollEvent afterwards. Call it once PollEvent has returned false, since
// m_pending is not looked at here. A negative timeout counts as 0 and returns at once.
void CPlatformWindow::WaitForEvent(int timeoutMs)
{
    uint64_t wait = static_cast<uint64_t>(std::max(timeoutMs, 0));
    const uint64_t now = SDL_GetTicks64();
    for (const auto& entry : m_timers) {
        // The nearest timer shortens the wait: a timeout of 50 with a timer due in 20 waits 20. An
        // overdue timer gives 0; the unsigned subtraction would otherwise wrap to a huge number.
        wait = std::min(wait, entry.second.dueMs > now ? entry.second.dueMs - now : 0);
    }
    // Not SDL's blocking wait: it wakes itself by sending an event, over a second connection, to a window it
    // noted earlier, which may be gone by the time the server reads it; the server's error ends the process.
    if (wait == 0) {
        return;
    }
    const uint64_t until = now + wait;
    for (;;) {
        // Pumping moves the system's events into SDL's queue, and the check only looks, so the
        // event is still there for PollEvent.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || SDL_GetTicks64() >= until) {
            return;
        }
        // Keeps the loop from using a whole core, at the cost of noticing input about a
        // millisecond late.
        SDL_Delay(1);
    }
}

// Returns true when event holds something for the caller. On false it may be reset or partly
// filled and must not be used. Also keeps m_buttons current and appends follow-up characters to
// m_pending, so each SDL event must pass through once.
bool CPlatformWindow::Translate(const SDL_Event& sdlEvent, Event& event)
{
    event = Event();
    switch (sdlEvent.type) {
    case SDL_QUIT:
        event.kind = EventKind::Quit;
        return true;
    case SDL_WINDOWEVENT:
        if (sdlEvent.window.windowID != m_windowId) {
            return false;
        }
        switch (sdlEvent.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event.kind = EventKind::Size;
            event.width = sdlEvent.window.data1;
            event.height = sdlEvent.window.data2;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = EventKind::Minimized;
            // SDL sends no size with minimising or restoring, so the window is asked.
            GetClientSize(event.width, event.height);
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = EventKind::Restored;
            GetClientSize(event.width, event.height);
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event.kind = EventKind::FocusGained;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event.kind = EventKind::FocusLost;
            return true;
        case SDL_WINDOWEVENT_LEAVE:
            event.kind = EventKind::MouseLeave;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = EventKind::Close;
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            event.kind = EventKind::Exposed;
            return true;
        default:
            return false;
        }
    // Display events name a display and no window, so there is no id to compare; all their kinds
    // become the same change.
    case SDL_DISPLAYEVENT:
        event.kind = EventKind::DisplayChange;
        return true;
    case SDL_MOUSEMOTION:
        // Drops mouse events that SDL made from touches: the finger events report those already,
        // and a touch would otherwise act twice.
        if (sdlEvent.motion.windowID != m_windowId || sdlEvent.motion.which == SDL_TOUCH_MOUSEID) {
            return false;
        }
        event.kind = EventKind::MouseMove;
        event.x = sdlEvent.motion.x;
        event.y = sdlEvent.motion.y;
        event.keyState = CurrentKeyState();
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& button = sdlEvent.button;
        if (button.windowID != m_windowId || button.which == SDL_TOUCH_MOUSEID) {
            return false;
        }
        const bool down = sdlEvent.type == SDL_MOUSEBUTTONDOWN;
        const int bit = button.button == SDL_BUTTON_LEFT    ? kKeyLeftButton
                        : button.button == SDL_BUTTON_RIGHT ? kKeyRightButton
                                                            : 0;
        // Updated before CurrentKeyState is asked, so the keyState of a press contains its own
        // button and that of a release no longer does. Buttons other than left and right have bit
        // 0 and leave the state as it is.
        m_buttons = down ? (m_buttons | bit) : (m_buttons & ~bit);
        event.kind = down ? EventKind::ButtonDown : EventKind::ButtonUp;
        event.button = button.button == SDL_BUTTON_LEFT    ? kLeftButton
                       : button.button == SDL_BUTTON_RIGHT ? kRightButton
                                                           : kMiddleButton;
        // SDL counts every press of a run; a window message tells only the second.
        event.clicks = down && button.clicks >= 2 && button.clicks % 2 == 0 ? 2 : 1;
        event.x = button.x;
        event.y = button.y;
        event.keyState = CurrentKeyState();
        return true;
    }
    case SDL_MOUSEWHEEL:
        if (sdlEvent.wheel.windowID != m_windowId || sdlEvent.wheel.which == SDL_TOUCH_MOUSEID) {
            return false;
        }
        event.kind = EventKind::Wheel;
        // With flipped (natural) scrolling SDL reports the opposite sign; the factor turns it
        // back. Two steps away from the user give 240 either way.
        event.wheelDelta = (sdlEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1) * sdlEvent.wheel.y * 120;
        GetMousePosition(event.x, event.y);
        event.keyState = CurrentKeyState();
        // A purely horizontal scroll has y 0 and is dropped.
        return event.wheelDelta != 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_KeyboardEvent& key = sdlEvent.key;
        // SDL gives the id 0 when no window has the keyboard focus; such keys are taken as this
        // window's.
        if (key.windowID != m_windowId && key.windowID != 0) {
            return false;
        }
        event.kind = sdlEvent.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        event.virtualKey = VirtualKeyFromSdl(key.keysym.sym);
        if (event.virtualKey == 0) {
            event.virtualKey = VirtualKeyFromScancode(key.keysym.scancode);
        }
        event.repeat = key.repeat != 0;
        event.keyState = CurrentKeyState();
        if (event.kind == EventKind::KeyDown &&
            (event.virtualKey == 0x08 || event.virtualKey == 0x09 || event.virtualKey == 0x0D)) {
            // These keys make characters too, after their key, but no text input event.
            Event character;
            character.kind = EventKind::Character;
            character.character = static_cast<char16_t>(event.virtualKey);
            character.keyState = event.keyState;
            // This KeyDown is returned first and PollEvent gives the character next, before it
            // asks SDL again. A held Backspace thus gives a KeyDown and a Character for every
            // repeat.
            m_pending.push_back(character);
        }
        return event.virtualKey != 0;
    }
    case SDL_TEXTINPUT: {
        if (sdlEvent.text.windowID != m_windowId && sdlEvent.text.windowID != 0) {
            return false;
        }
        // UTF-8 to UTF-16 units, one event each.
        const auto* text = reinterpret_cast<const unsigned char*>(sdlEvent.text.text);
        std::vector<Event> characters;
        for (size_t i = 0; text[i] != 0;) {
            char32_t code = text[i];
            // The lead byte tells how many bytes follow, and the mask below leaves its payload
            // bits. "é" is C3 A9: one byte follows, C3 leaves 3, and 3 shifted by 6 with 0x29
            // added gives U+00E9.
            int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
            code &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
            ++i;
            // Stops at the first byte that does not continue the character. The closing zero is
            // such a byte, so a sequence cut short does not read past the end.
            for (; extra > 0 && (text[i] & 0xC0) == 0x80; --extra, ++i) {
                code = (code << 6) | (text[i] & 0x3F);
            }
            Event character;
            character.kind = EventKind::Character;
            character.keyState = CurrentKeyState();
            // Codes beyond 16 bits need two units. U+1F600 leaves 0xF600: the upper bits give
            // 0xD83D, pushed here, and the lower ten give 0xDE00, pushed by the common line below.
            if (code >= 0x10000) {
                code -= 0x10000;
                character.character = static_cast<char16_t>(0xD800 + (code >> 10));
                characters.push_back(character);
                character.character = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else {
                character.character = static_cast<char16_t>(code);
            }
            characters.push_back(character);
        }
        if (characters.empty()) {
            return false;
        }
        event = characters.front();
        // The first character is returned now; the others go ahead of anything queued, in typing
        // order.
        m_pending.insert(m_pending.begin(), characters.begin() + 1, characters.end());
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        const SDL_TouchFingerEvent& finger = sdlEvent.tfinger;
        if (finger.windowID != 0 && finger.windowID != m_windowId) {
            return false;
        }
        event.kind = sdlEvent.type == SDL_FINGERDOWN ? EventKind::FingerDown
                     : sdlEvent.type == SDL_FINGERUP ? EventKind::FingerUp
                                                     : EventKind::FingerMove;
        event.fingerId = finger.fingerId;
        // Fingers are normalised to the window for direct touch screens.
        int width = 0;
        int height = 0;
        GetClientSize(width, height);
        // Back from a fraction to client pixels, the fraction cut off: 0.25 in a window 1920 wide
        // gives 480.
        event.x = static_cast<int>(finger.x * static_cast<float>(width));
        event.y = static_cast<int>(finger.y * static_cast<float>(height));
        return true;
    }
    default:
        return false;
    }
}

// Without a window both are 0, which PushTestFinger uses to refuse the event.
void CPlatformWindow::GetClientSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (m_window) {
        SDL_GetWindowSize(m_window, &width, &height);
    }
}

void CPlatformWindow::GetPosition(int& x, int& y) const
{
    x = 0;
    y = 0;
    if (m_window) {
        SDL_GetWindowPosition(m_window, &x, &y);
    }
}

void CPlatformWindow::SetClientSize(int width, int height)
{
    if (m_window) {
        SDL_SetWindowSize(m_window, width, height);
    }
}

// The position SDL gives is that of the client area, so adding it is enough: with the window at
// 100,50 the point 10,20 becomes 110,70.
void CPlatformWindow::ClientToScreen(int& x, int& y) const
{
    int left = 0;
    int top = 0;
    GetPosition(left, top);
    x += left;
    y += top;
}

void CPlatformWindow::GetMousePosition(int& x, int& y) const
{
    SDL_GetMouseState(&x, &y);
    // SDL_GetMouseState counts from the window under the pointer, so its values mean nothing here
    // when that is another one. The result may be negative: window at 100, pointer at 40 gives
    // -60.
    if (SDL_GetMouseFocus() != m_window) {
        // Outside the window: from the screen position.
        int screenX = 0;
        int screenY = 0;
        SDL_GetGlobalMouseState(&screenX, &screenY);
        int left = 0;
        int top = 0;
        GetPosition(left, top);
        x = screenX - left;
        y = screenY - top;
    }
}

bool CPlatformWindow::IsMinimized() const
{
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void CPlatformWindow::SetTitle(const std::string& title)
{
    if (m_window) {
        SDL_SetWindowTitle(m_window, title.c_str());
    }
}

std::string CPlatformWindow::GetTitle() const { return m_window ? SDL_GetWindowTitle(m_window) : std::string(); }

// Test input counts as a touch device, so touch handling can run on a machine that has none.
bool CPlatformWindow::HasTouchDevice() const { return g_testInput || SDL_GetNumTouchDevices() > 0; }

// SDL's clipboard belongs to the video subsystem, hence InitVideo here and in the calls below.
bool CPlatformWindow::SetClipboardText(const std::string& text)
{
    return InitVideo() && SDL_SetClipboardText(text.c_str()) == 0;
}

bool CPlatformWindow::HasClipboardText() { return InitVideo() && SDL_HasClipboardText() == SDL_TRUE; }

std::string CPlatformWindow::GetClipboardText()
{
    if (!InitVideo()) {
        return std::string();
    }
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    // SDL allocates the text and leaves it to the caller, so it is copied first and then given
    // back with SDL's own free.
    SDL_free(text);
    return result;
}

void CPlatformWindow::ClearClipboard()
{
    // SDL owns no empty clipboard: an empty text is none to SDL_HasClipboardText.
    if (InitVideo()) {
        SDL_SetClipboardText("");
    }
}

// Made on first use and kept for the life of the process, shared by all callers. Do not pass the
// handle to DestroyCursor: the cache would go on giving out the freed cursor. A failed creation
// leaves null, and the next call tries again.
CursorHandle CPlatformWindow::GetSystemCursor(SystemCursor cursor)
{
    static SDL_Cursor* cursors[static_cast<int>(SystemCursor::No) + 1] = {};
    const int index = static_cast<int>(cursor);
    if (!cursors[index] && InitVideo()) {
        // Indexed by the value of SystemCursor, so both must keep the same order, and No must stay
        // the last value because the cache takes its size from it.
        static const SDL_SystemCursor kIds[] = {
            SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_WAIT,
            SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,
            SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_SIZENS,    SDL_SYSTEM_CURSOR_SIZEWE,
            SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_NO,
        };
        cursors[index] = SDL_CreateSystemCursor(kIds[index]);
    }
    return cursors[index];
}

// The rows must follow each other without gaps, width * 4 bytes each: 128 for a width of 32. The
// caller owns the cursor and releases it with DestroyCursor. Null on bad input or failure.
CursorHandle CPlatformWindow::CreateCursor(const uint32_t* bgra, int width, int height, int hotX, int hotY)
{
    if (!bgra || width <= 0 || height <= 0 || !InitVideo()) {
        return nullptr;
    }
    // B, G, R, A bytes in memory are ARGB8888 words on a little-endian machine.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(bgra), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return nullptr;
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    // The surface only refers to the caller's pixels, so freeing it leaves them alone. The cursor
    // has its own copy by now, and bgra is not needed after the call.
    SDL_FreeSurface(surface);
    return cursor;
}

void CPlatformWindow::DestroyCursor(CursorHandle cursor)
{
    if (cursor) {
        SDL_FreeCursor(cursor);
    }
}

// Null, as a failed creation returns it, keeps the present cursor.
void CPlatformWindow::SetCursor(CursorHandle cursor)
{
    if (cursor) {
        SDL_SetCursor(cursor);
    }
}

// A plain switch, not a counter as in Windows: one call to hide undoes any number of calls to
// show.
void CPlatformWindow::ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

bool CPlatformWindow::IsCursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

// While captured, mouse events keep coming when the pointer leaves the window, so their positions
// may be negative or beyond its size.
void CPlatformWindow::CaptureMouse(bool capture) { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

// An id already in use starts anew with the new interval. An interval of 0 would be due at every
// look, and a caller that polls until nothing is left would never finish; hence at least 1.
void CPlatformWindow::StartTimer(int id, unsigned intervalMs)
{
    // Windows raises intervals below its minimum likewise.
    const unsigned interval = std::max(intervalMs, 1u);
    m_timers[id] = Timer { interval, SDL_GetTicks64() + interval };
}

// No tick of this timer can follow, since due timers are found while polling and never queued. An
// unknown id does nothing.
void CPlatformWindow::KillTimer(int id) { m_timers.erase(id); }

void CPlatformWindow::EnableTestInput(bool enable) { g_testInput = enable; }

// Sends the finger through SDL's queue, so it takes the same way through Translate as a real one
// and appears at a later PollEvent. Any kind other than down and up counts as a move.
bool CPlatformWindow::PushTestFinger(EventKind kind, int64_t fingerId, int x, int y)
{
    if (!g_testInput || !m_window) {
        return false;
    }
    int width = 0;
    int height = 0;
    GetClientSize(width, height);
    // The size is the divisor below.
    if (width <= 0 || height <= 0) {
        return false;
    }
    SDL_Event sdlEvent {};
    sdlEvent.type = kind == EventKind::FingerDown ? SDL_FINGERDOWN
                    : kind == EventKind::FingerUp ? SDL_FINGERUP
                                                  : SDL_FINGERMOTION;
    sdlEvent.tfinger.timestamp = ToMs(SDL_GetTicks64());
    sdlEvent.tfinger.touchId = kTestTouchId;
    sdlEvent.tfinger.fingerId = fingerId;
    sdlEvent.tfinger.x = static_cast<float>(x) / static_cast<float>(width);
    sdlEvent.tfinger.y = static_cast<float>(y) / static_cast<float>(height);
    sdlEvent.tfinger.pressure = kind == EventKind::FingerUp ? 0.0f : 1.0f;
    sdlEvent.tfinger.windowID = m_windowId;
    // SDL returns 1 when it queued the event, 0 when a filter dropped it and a negative number on
    // error; the last two both give false.
    return SDL_PushEvent(&sdlEvent) == 1;
}

}  // namespace PlatformWindow
