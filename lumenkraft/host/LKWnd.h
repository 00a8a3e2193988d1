#pragma once

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/ILKHostCommands.h"
#include "platform/window/PlatformWindow.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CLKNotification;
class ILKCompositor;
class CGLCompositor;
class CLKCaret;
class CLKPopupMenu;
struct LKCursor;

// The window that shows an item tree: owns the window, the item graph and the compositor, turns window
// events into item events in design coordinates (y upwards), serves the host commands items send and
// renders the tree once per pass of the main loop.
class CLKWnd : public ILKHostCommands {
public:
    // Modifier bits of the key and pointer flags.
    enum { kControlFlag = 0x10000, kShiftFlag = 0x20000 };
    // Message of a posted notification, served from the pump; message to the parent window.
    enum { kNotificationMessage = 1724, kParentNotificationMessage = 1824 };

    // The compositor used is a GL compositor.
    CLKWnd();
    // Takes the compositor (any ILKCompositor: tests record or draw on the CPU).
    explicit CLKWnd(std::unique_ptr<ILKCompositor> compositor);
    ~CLKWnd() override;
    CLKWnd(const CLKWnd&) = delete;
    CLKWnd& operator=(const CLKWnd&) = delete;

    // Rectangle in screen pixels {left, top, right, bottom}; parent is a message target (0 for none).
    bool Create(uintptr_t parent, const int rect[4], bool borderless, const char* title);
    // Window made by SDL: ends the window (the close path's default).
    void Destroy();
    bool HasWindow() const { return m_window.IsCreated(); }

    // One pass of the message loop: every queued window event, the notifications posted before it and the
    // process's message targets; false once the quit message was taken (quitSignal: the signal that posted
    // it, 0 for none).
    bool PumpMessages(int* quitSignal = nullptr);
    // Serves the notifications posted so far; answers how many ran.
    int RunPosted();
    // Waits for input up to the time given (for loops without vsync).
    void WaitForMessages(int timeoutMs) { m_window.WaitForEvent(timeoutMs); }

    void Render();
    // Whether an item asked for a redraw or the window had events or notifications since the last call.
    bool TakeRedrawRequest()
    {
        const bool requested = m_redrawRequested;
        m_redrawRequested = false;
        return requested;
    }
    // Whether a redraw is due (without taking the request) or posted notifications wait for the pump.
    bool HasRedrawRequest() const { return m_redrawRequested; }
    int GetPendingPosts() const { return static_cast<int>(m_posted.size()); }
    // Frames handed to the compositor's Present so far.
    int GetPresentedFrames() const { return m_presentedFrames; }
    void CreateRootItem(const CTString& id, const CTString& typeName);
    void AddRootItem(const CTString& id, CLKBaseItem* item);
    void RemoveRootItem(const CTString& id);

    void SetDesignSize(int width, int height);
    void SetShowCursor(bool show) { m_showCursor = show; }
    void SetTouchMode(bool touchMode) { m_touchMode = touchMode; }
    bool IsTouchMode() const { return m_touchMode; }
    void SetFullscreen(bool fullscreen);
    bool IsFullscreen() const { return m_fullscreen; }
    void SetLandscape(bool landscape);
    void Shake();
    void SetRenderMode(int mode) { m_renderMode = mode; }
    int GetRenderMode() const { return m_renderMode; }
    bool IsMinimized() const { return m_minimized; }
    void SetTitle(const std::string& title) { m_window.SetTitle(title); }

    LKPoint ClientToDesign(const LKPoint& point) const;
    LKRect ClientRectToDesign(const LKRect& rect) const;
    LKPoint DesignToClient(const LKPoint& point) const;
    LKRect DesignRectToClient(const LKRect& rect) const;

    void ServeNotification(CLKNotification* notification) override;

    // Measuring commands; the window measures with the canvas until one is set (not owned).
    void SetTextMeasurer(ILKTextMeasurer* measurer);

    CLKItemGraph& GetItemGraph() { return m_graph; }
    ILKCompositor* GetCompositor() const { return m_compositor.get(); }
    PlatformWindow::CPlatformWindow& GetPlatformWindow() { return m_window; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    int GetDesignWidth() const { return m_designWidth; }
    int GetDesignHeight() const { return m_designHeight; }
    int GetModifierFlags() const { return m_modifierFlags; }
    bool IsCaretShown() const { return m_caretShown; }
    const CLKCaret& GetCaret() const { return *m_caret; }
    // The menu open now (while a "SHOWMENU" runs), or null.
    CLKPopupMenu* GetOpenMenu() const { return m_menu; }
    // Client size over design size, per axis.
    LKPoint GetDesignScale() const;

    // Handles one window event as the window procedure does (the pump calls it; tests may too).
    void HandleEvent(const PlatformWindow::Event& event);

    static int MakeInputFlags(int keyState, int modifierFlags);

protected:
    // True: the close is handled and the window stays.
    virtual bool OnClose() { return false; }
    // Posts the quit message, clears the modifier flags and the window.
    virtual bool OnDestroyed();
    // Client pixels, y downwards.
    virtual void OnButtonDown(int keyState, int x, int y);
    virtual void OnButtonUp(int keyState, int x, int y);
    // The finger events of one pump, in order.
    virtual void OnTouch(const std::vector<PlatformWindow::Event>& touches);
    virtual void OnButtonDoubleClick(int keyState, int x, int y);

    // The client area's size, which is the design size too unless one was set.
    void SetClientSize(int width, int height);
    void OnSize(int width, int height);
    void SetMinimized(bool minimized);
    bool DispatchPointer(int kind, int x, int y, int keyState, int clickCount);
    // Serves every posted notification, also those posted meanwhile, as input must wait for them; answers how
    // many ran.
    int ServePostedBeforeInput();
    // Serves posted notifications from the front, at most that many; answers how many ran.
    int ServePosted(size_t most);
    // Whether the finger event belongs to the primary touch; keeps the fingers that are down.
    bool TrackFinger(const PlatformWindow::Event& touch);
    // Client pixels (y downwards) to design units (y upwards).
    LKPoint ClientPointToDesign(float x, float y) const;

    LKPointerData m_pointer;

private:
    void Construct();
    void OnCreated(int width, int height);
    void FrameGraph();
    void FlushTouches();
    static bool IsInput(PlatformWindow::EventKind kind);
    void OnKeyDown(int virtualKey);
    void OnKeyUp(int virtualKey);
    void OnCharacter(char16_t character);
    void OnMouseMove(int keyState, int x, int y);
    void OnWheel(int keyState, int x, int y, int delta);
    void OnMouseLeave();
    LKPoint SenderPointToClient(const CLKNotification& notification, const LKPoint& point) const;
    bool HandleSetCursor();
    void SetCursorItem(CLKBaseItem* item, PlatformWindow::CursorHandle cursor);
    void ForgetCursorItem();
    static void OnCursorItemDestroyed(void* receiver, const CTString& key, CLKBaseItem* item);
    PlatformWindow::CursorHandle CursorFor(const LKCursor* cursor);

    static void OnHostPost(void* receiver, CLKNotification* notification);
    static void OnHostSend(void* receiver, CLKNotification* notification);
    static void OnParentPost(void* receiver, CLKNotification* notification);
    static void OnParentSend(void* receiver, CLKNotification* notification);
    static void Release(CLKNotification* notification);

    void Serve(CLKNotification& notification);
    void ServeCursor(CLKNotification& notification);
    void ServeCaret(CLKNotification& notification, bool show);
    void ServeMenu(CLKNotification& notification);
    void RunMenu(CLKPopupMenu& menu);
    void ServeTimer(CLKNotification& notification, bool start);
    void KillTimerByName(const CTString& name);
    ILKTextMeasurer& Measurer();

    PlatformWindow::CPlatformWindow m_window;
    uintptr_t m_parent = 0;
    CLKItemGraph m_graph;
    bool m_fullscreen = false;
    bool m_showCursor = true;
    bool m_touchMode = false;
    bool m_mouseTracking = false;
    bool m_minimized = false;
    int m_modifierFlags = 0;
    CLKBaseItem* m_cursorItem = nullptr;
    PlatformWindow::CursorHandle m_cursor = nullptr;
    // Cursors made from cursor files, by their shared handle.
    std::map<const LKCursor*, PlatformWindow::CursorHandle> m_cursors;
    bool m_caretShown = false;
    std::unique_ptr<CLKCaret> m_caret;
    CLKPopupMenu* m_menu = nullptr;
    std::map<int, LKTimerCallback> m_timers;
    std::map<CTString, int> m_timerIds;
    int m_nextTimerId = 1;
    bool m_designSizeFixed = false;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_designWidth = 1920;
    int m_designHeight = 1080;
    int m_renderMode = 0;
    std::unique_ptr<ILKCompositor> m_compositor;
    // The same compositor when it draws with GL: it needs the window before it starts.
    CGLCompositor* m_glCompositor = nullptr;
    ILKTextMeasurer* m_measurer = nullptr;
    std::unique_ptr<ILKTextMeasurer> m_ownMeasurer;
    // Posted notifications, served from the pump in order.
    std::deque<CLKNotification*> m_posted;
    std::set<int64_t> m_fingersDown;
    int64_t m_primaryFinger = -1;
    std::vector<PlatformWindow::Event> m_touches;
    int m_presentedFrames = 0;
    bool m_redrawRequested = true;
};
