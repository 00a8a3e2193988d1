#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

// A thin window layer on SDL2 for the host window: one top-level window, its events as plain records in
// window pixels (y downwards), the clipboard, cursors, mouse capture and window timers run from the pump.
namespace PlatformWindow {

// The X11 WM_CLASS of every window, so tools find it.
inline constexpr const char* kWindowClass = "StallWnd";

enum class EventKind {
    None,
    MouseMove,
    ButtonDown,
    ButtonUp,
    Wheel,
    MouseLeave,
    KeyDown,
    KeyUp,
    Character,
    FingerDown,
    FingerUp,
    FingerMove,
    Size,
    Minimized,
    Restored,
    FocusGained,
    FocusLost,
    Close,
    Timer,
    // Part of the window must be drawn again.
    Exposed,
    // A display was added, removed or turned.
    DisplayChange,
    // The process was asked to end (SDL_QUIT).
    Quit,
};

enum Button { kLeftButton = 1, kMiddleButton = 2, kRightButton = 3 };

// The key state bits of a pointer event, as a Windows mouse message carries them.
enum KeyState { kKeyLeftButton = 0x1, kKeyRightButton = 0x2, kKeyShift = 0x4, kKeyControl = 0x8 };

struct Event {
    EventKind kind = EventKind::None;
    // Client pixels, y downwards: pointer and finger positions.
    int x = 0;
    int y = 0;
    int button = 0;
    // 1 single press or release, 2 double-click.
    int clicks = 0;
    // KeyState bits after the event.
    int keyState = 0;
    // Wheel in Windows units: 120 per notch, positive away from the user.
    int wheelDelta = 0;
    // Windows virtual-key code of KeyDown and KeyUp.
    int virtualKey = 0;
    bool repeat = false;
    // One UTF-16 unit of a Character event.
    char16_t character = 0;
    int64_t fingerId = 0;
    // Size events: the new client size.
    int width = 0;
    int height = 0;
    int timerId = 0;
};

// The Windows virtual-key code for an SDL key code, 0 when there is none.
int VirtualKeyFromSdl(int32_t sdlKeycode);

enum class SystemCursor {
    Arrow,
    IBeam,
    Wait,
    WaitArrow,
    Crosshair,
    Hand,
    SizeAll,
    SizeNS,
    SizeWE,
    SizeNESW,
    SizeNWSE,
    No
};
using CursorHandle = SDL_Cursor*;

struct WindowOptions {
    std::string title;
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 480;
    bool borderless = false;
    bool fullscreenDesktop = false;
    bool opengl = true;
    // Not mapped on screen (tests that need no display output).
    bool hidden = false;
};

class CPlatformWindow {
public:
    CPlatformWindow() = default;
    ~CPlatformWindow();
    CPlatformWindow(const CPlatformWindow&) = delete;
    CPlatformWindow& operator=(const CPlatformWindow&) = delete;

    // Starts SDL's video once per process with the window class and touch hints set before it; a start that
    // failed (no display answered) is tried again by the next call.
    static bool InitVideo();
    // Windows of this process are for a screen: SDL's drivers that draw nowhere (offscreen, dummy) are not chosen
    // when no display answers, unless SDL_VIDEODRIVER names them. Before the first InitVideo.
    static void RequireDisplay();
    // The desktop's size in pixels; false without video.
    static bool GetDesktopSize(int& width, int& height);
    // The X display windows are made on ($DISPLAY), empty when none is named.
    static std::string DisplayName();
    // Why the last video or window call failed, in SDL's words.
    static std::string LastError();

    bool Create(const WindowOptions& options);
    void Destroy();
    bool IsCreated() const { return m_window != nullptr; }
    SDL_Window* GetSdlWindow() const { return m_window; }

    // The next event of this window (timers due included); false when none is queued.
    bool PollEvent(Event& event);
    // Drops the characters still waiting behind the keys that made them (a menu took the key).
    void DropPendingCharacters() { m_pending.clear(); }
    // Blocks until an SDL event is queued or a timer is due, at most timeoutMs.
    void WaitForEvent(int timeoutMs);

    void GetClientSize(int& width, int& height) const;
    void GetPosition(int& x, int& y) const;
    // Keeps the position.
    void SetClientSize(int width, int height);
    // Screen position of a client point.
    void ClientToScreen(int& x, int& y) const;
    void GetMousePosition(int& x, int& y) const;
    bool IsMinimized() const;
    // The title bar's text; nothing without a window.
    void SetTitle(const std::string& title);
    std::string GetTitle() const;
    // A touch screen is there, or the test hook is on (its fingers stand in for one).
    bool HasTouchDevice() const;

    static bool SetClipboardText(const std::string& text);
    static bool HasClipboardText();
    static std::string GetClipboardText();
    static void ClearClipboard();

    static CursorHandle GetSystemCursor(SystemCursor cursor);
    // Straight BGRA pixels, row after row; the caller frees it with DestroyCursor.
    static CursorHandle CreateCursor(const uint32_t* bgra, int width, int height, int hotX, int hotY);
    static void DestroyCursor(CursorHandle cursor);
    static void SetCursor(CursorHandle cursor);
    static void ShowCursor(bool show);
    static bool IsCursorShown();

    void CaptureMouse(bool capture);

    // A timer of this window: Timer events every intervalMs (at least 1), checked in PollEvent.
    void StartTimer(int id, unsigned intervalMs);
    void KillTimer(int id);
    bool HasTimer(int id) const { return m_timers.count(id) != 0; }

    // Test hook, off by default: pushes a finger event of this window into SDL's queue at client pixels.
    static void EnableTestInput(bool enable);
    bool PushTestFinger(EventKind kind, int64_t fingerId, int x, int y);

private:
    struct Timer {
        unsigned intervalMs = 0;
        uint64_t dueMs = 0;
    };

    bool Translate(const SDL_Event& sdlEvent, Event& event);
    bool TakeDueTimer(Event& event);
    int CurrentKeyState() const;

    SDL_Window* m_window = nullptr;
    uint32_t m_windowId = 0;
    int m_buttons = 0;
    std::map<int, Timer> m_timers;
    // Characters that come after the key that made them (Backspace, Tab, Enter).
    std::vector<Event> m_pending;
};

}  // namespace PlatformWindow
