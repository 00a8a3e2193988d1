/*
 * Puts a tree of items into a native window. PumpMessages drains the platform's events,
 * HandleEvent and the On... handlers turn them into pointer and keyboard events for m_graph, and
 * what the tree asks of its host comes back through the sink's delegates, either queued in
 * m_posted or served at once by Serve. Render draws the tree, the caret and an open menu through
 * the compositor. Client pixels run y down and the tree's design units y up, so the client and
 * design sizes behind the conversions must be current before anything is framed or dispatched.
 * Teardown lets go of items, surfaces and compositor while the window still exists.
 */
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/core/LKVirtualKeys.h"

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/core/LKPropertyMemento.h"
#include "lumenkraft/host/LKCaret.h"
#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/host/LKPopupMenu.h"
#include "lumenkraft/package/LKCursorFile.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/render/gl/GLCompositor.h"
#include "platform/message_window/MessageWindow.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <chrono>

namespace Commands = LKHostCommands;
using PlatformWindow::EventKind;

namespace {

// Besides tagging the log, this text is the key of the destroy observer on the cursor item, so
// SetCursorItem and ForgetCursorItem must go on using the same one.
const char* const kCategory = "CLKWnd";

// The font the host draws its menus in, as the system's menu font.
const LKFont kMenuFont { "Tahoma", 9.0f, 0, 400 };

// While a menu is open the loop draws it at about the display's rate.
constexpr int kMenuFrameMs = 16;

// The monotonic clock has an arbitrary start, so only differences between two results mean
// anything; a change of the system time does not disturb them.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A character as an ANSI window receives it: Windows-1252, "?" for what the code page cannot hold.
int ToAnsiCharacter(char16_t character)
{
    // In these two ranges the code page and Unicode agree, so the value passes through unchanged.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return character;
    }
    // Entry i is the Unicode value of byte 0x80 + i, and 0 marks a byte without a character.
    // 0x2019 stands at index 18 and so gives 0x92.
    static const char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    for (int i = 0; i < 32; ++i) {
        // The values 0x80 to 0x9F themselves equal no entry and therefore end as "?".
        if (kHigh[i] != 0 && kHigh[i] == character) {
            return 0x80 + i;
        }
    }
    return '?';
}

// Whatever has no case of its own, None included, becomes the arrow. CursorFor takes None as the
// sign of a picture cursor and does not come here with it.
PlatformWindow::SystemCursor ToPlatformCursor(LKSystemCursor cursor)
{
    using PlatformWindow::SystemCursor;
    switch (cursor) {
    case LKSystemCursor::AppStarting:
        return SystemCursor::WaitArrow;
    case LKSystemCursor::Cross:
        return SystemCursor::Crosshair;
    case LKSystemCursor::Hand:
        return SystemCursor::Hand;
    case LKSystemCursor::IBeam:
        return SystemCursor::IBeam;
    case LKSystemCursor::No:
        return SystemCursor::No;
    case LKSystemCursor::Size:
    case LKSystemCursor::SizeAll:
        return SystemCursor::SizeAll;
    case LKSystemCursor::SizeNESW:
        return SystemCursor::SizeNESW;
    case LKSystemCursor::SizeNS:
        return SystemCursor::SizeNS;
    case LKSystemCursor::SizeNWSE:
        return SystemCursor::SizeNWSE;
    case LKSystemCursor::SizeWE:
        return SystemCursor::SizeWE;
    case LKSystemCursor::Wait:
        return SystemCursor::Wait;
    default:
        return SystemCursor::Arrow;
    }
}

}  // namespace

// The typed pointer has to be taken before the move, which leaves the local one empty.
// m_compositor owns the object; m_glCompositor only points at it for the calls the interface
// lacks.
CLKWnd::CLKWnd()
{
    auto compositor = std::make_unique<CGLCompositor>();
    m_glCompositor = compositor.get();
    m_compositor = std::move(compositor);
    Construct();
}

// With another kind of compositor, or none, the cast gives null. That null is what later skips the
// OpenGL window option, SetWindow, ReleaseDevice and the render pass choice, and lets Render run
// without a window.
CLKWnd::CLKWnd(std::unique_ptr<ILKCompositor> compositor)
    : m_compositor(std::move(compositor))
{
    m_glCompositor = dynamic_cast<CGLCompositor*>(m_compositor.get());
    Construct();
}

void CLKWnd::Construct()
{
    // The graph initialises itself.
    m_graph.SetCompositor(m_compositor.get());
    // Posted notifications wait in m_posted until a pass serves them, while sent ones are served
    // before the call returns. The delegates hold this object's address, so the destructor has to
    // clear them.
    CLKNotificationSink* sink = m_graph.GetNotificationSink();
    sink->postDelegate = LKNotificationDelegate { this, &CLKWnd::OnHostPost };
    sink->sendDelegate = LKNotificationDelegate { this, &CLKWnd::OnHostSend };
    sink->parentPostDelegate = LKNotificationDelegate { this, &CLKWnd::OnParentPost };
    sink->parentSendDelegate = LKNotificationDelegate { this, &CLKWnd::OnParentSend };
    m_caret = std::make_unique<CLKCaret>();
}

// The order matters: the cursor observer comes off while its item exists, the items go before the
// queue is emptied, and the compositor shuts down before the window it may draw on is destroyed.
CLKWnd::~CLKWnd()
{
    ForgetCursorItem();
    // The delegates are still connected here, so anything the items post while they are deleted
    // lands in m_posted and is released by the loop below.
    m_graph.DeleteAllChildren();
    // Items are gone: what they posted is released unserved.
    while (!m_posted.empty()) {
        CLKNotification* notification = m_posted.front();
        m_posted.pop_front();
        Release(notification);
    }
    CLKNotificationSink* sink = m_graph.GetNotificationSink();
    if (sink) {
        sink->postDelegate = LKNotificationDelegate();
        sink->sendDelegate = LKNotificationDelegate();
        sink->parentPostDelegate = LKNotificationDelegate();
        sink->parentSendDelegate = LKNotificationDelegate();
    }
    // A surface goes back to the compositor that made it, so this must come before Shutdown.
    m_caret->ReleaseSurface();
    if (m_compositor) {
        m_compositor->Shutdown();
        // The graph drops its plain pointer before the object behind it is deleted.
        m_graph.SetCompositor(nullptr);
        m_compositor.reset();
    }
    m_timers.clear();
    m_timerIds.clear();
    // Only cursors built by CursorFor are in this map; system cursors are returned without being
    // stored, so they are not destroyed here.
    for (auto& entry : m_cursors) {
        PlatformWindow::CPlatformWindow::DestroyCursor(entry.second);
    }
    m_window.Destroy();
}

// The rectangle holds left, top, right and bottom: { 100, 50, 900, 650 } makes a window of 800 by
// 600 at (100, 50). A second call while the window exists returns false and changes nothing.
bool CLKWnd::Create(uintptr_t parent, const int rect[4], bool borderless, const char* title)
{
    if (m_window.IsCreated() || !PlatformWindow::CPlatformWindow::InitVideo()) {
        return false;
    }
    // SDL reads the context attributes when it creates an OpenGL window, so they have to be
    // requested before m_window.Create.
    if (m_glCompositor) {
        CGLCompositor::RequestContextAttributes();
    }
    PlatformWindow::WindowOptions options;
    options.title = title ? title : "";
    options.x = rect[0];
    options.y = rect[1];
    options.width = rect[2] - rect[0];
    options.height = rect[3] - rect[1];
    options.borderless = borderless;
    options.opengl = m_glCompositor != nullptr;
    if (!m_window.Create(options)) {
        return false;
    }
    // Set only once the window exists. OnParentPost and OnParentSend take 0 to mean that there is
    // no parent to tell.
    m_parent = parent;
    OnCreated(options.width, options.height);
    return true;
}

// Resets the input state for a fresh window, then goes from size to compositor to layout.
void CLKWnd::OnCreated(int width, int height)
{
    m_modifierFlags = 0;
    ForgetCursorItem();
    m_cursor = nullptr;
    // Without a touch screen the window runs on the mouse; the test hook's fingers stand in for one.
    if (m_touchMode && !m_window.HasTouchDevice()) {
        m_touchMode = false;
    }
    if (!m_showCursor) {
        PlatformWindow::CPlatformWindow::ShowCursor(false);
    }
    // FrameGraph at the end divides by the client size, so the size has to be stored first.
    SetClientSize(width, height);
    if (m_glCompositor) {
        m_glCompositor->SetWindow(m_window.GetSdlWindow());
    }
    if (m_compositor) {
        m_compositor->Initialize();
    }
    FrameGraph();
}

// Gives the root the whole client area in design units and lays the tree out again. A client area
// of 1600 by 900 with a design fixed at 800 by 450 frames the tree at 800 by 450; without a fixed
// design size the frame equals the client area.
void CLKWnd::FrameGraph()
{
    m_graph.SetFrame(
        ClientRectToDesign(LKRect(0, 0, static_cast<float>(m_clientWidth), static_cast<float>(m_clientHeight))));
    m_graph.LayoutTree();
}

// Does nothing without a window, so it can be called again after a close.
void CLKWnd::Destroy()
{
    if (!m_window.IsCreated()) {
        return;
    }
    m_caret->Hide();
    // GL objects can only be freed while their window exists.
    if (m_glCompositor) {
        m_glCompositor->ReleaseDevice();
    }
    m_window.Destroy();
    LOG_TRACE(kCategory, "Handling Windows Message: WM_DESTROY");
    OnDestroyed();
}

// The quit message queued here is what TakeQuitMessage finds in PumpMessages, so the loss of the
// window ends the caller's loop. The modifiers are cleared because the release of a key still held
// will not reach this window.
bool CLKWnd::OnDestroyed()
{
    PostQuitMessage();
    m_modifierFlags = 0;
    return true;
}

// Runs one pass: platform events, then the posted notifications, then window messages. It returns
// false once a quit message was taken, with quitSignal handed on to TakeQuitMessage.
bool CLKWnd::PumpMessages(int* quitSignal)
{
    PlatformWindow::Event event;
    while (m_window.PollEvent(event)) {
        // Neighbouring finger events are collected into one batch. Any other event flushes the
        // batch first, which keeps fingers, keys and mouse in the order they arrived.
        if (event.kind == EventKind::FingerDown || event.kind == EventKind::FingerUp ||
            event.kind == EventKind::FingerMove) {
            m_touches.push_back(event);
            continue;
        }
        FlushTouches();
        HandleEvent(event);
    }
    // Hands over a batch that no other event followed.
    FlushTouches();
    RunPosted();
    PumpWindowMessages();
    // Checked last, so that a quit posted by a handler in this pass can end this pass and need not
    // wait for the next.
    if (TakeQuitMessage(quitSignal)) {
        return false;
    }
    return true;
}

void CLKWnd::FlushTouches()
{
    if (m_touches.empty()) {
        return;
    }
    std::vector<PlatformWindow::Event> touches;
    // Emptying the member before dispatch means a handler that pumps again neither gets these
    // touches twice nor changes the vector being walked.
    touches.swap(m_touches);
    OnTouch(touches);
}

// The queue's length is read once, as the argument. With three waiting notifications whose
// handlers post two more, three are served and two stay.
int CLKWnd::RunPosted()
{
    // Only what was posted before this pass: what the handlers post waits for the next one.
    return ServePosted(m_posted.size());
}

int CLKWnd::ServePostedBeforeInput()
{
    // The message queue takes posted messages before input: a tap's queued events, and the events those queue
    // in turn, have all run before the next tap reaches the tree, however many taps one pass brings. Bounded, so
    // that a notification which posts itself again cannot hold input back for ever: the rest waits for the pass end.
    constexpr size_t kMostBeforeInput = 1024;
    return ServePosted(kMostBeforeInput);
}

// Serves at most the given number, oldest first, and returns how many it served.
int CLKWnd::ServePosted(size_t most)
{
    int served = 0;
    while (static_cast<size_t>(served) < most && !m_posted.empty()) {
        CLKNotification* notification = m_posted.front();
        // Taken off before it is served, because the handler may post more or start a nested pass,
        // which must not meet the same notification again.
        m_posted.pop_front();
        ServeNotification(notification);
        ++served;
    }
    // The flag is only ever raised here; a pass that serves nothing leaves an earlier request
    // standing.
    m_redrawRequested = m_redrawRequested || served > 0;
    return served;
}

// Tells which events must wait until the posted queue has run. Timers, sizes and focus changes are
// not held back by it.
bool CLKWnd::IsInput(EventKind kind)
{
    switch (kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp:
    case EventKind::Character:
    case EventKind::MouseMove:
    case EventKind::ButtonDown:
    case EventKind::ButtonUp:
    case EventKind::Wheel:
    case EventKind::MouseLeave:
        return true;
    default:
        // Fingers wait in OnTouch, one by one: a pass hands them over together.
        return false;
    }
}

// Sends one event to its handler. PumpMessages uses it for everything but fingers, and RunMenu for
// the events an open menu does not take.
void CLKWnd::HandleEvent(const PlatformWindow::Event& event)
{
    if (IsInput(event.kind)) {
        ServePostedBeforeInput();
    }
    // Input, exposure, sizes and timers may all change what is shown.
    m_redrawRequested = true;
    switch (event.kind) {
    case EventKind::Size:
    case EventKind::Restored:
        LOG_TRACE(kCategory,
                  "Handling Windows Message: WM_SIZE with width = %d and height = %d. Setting Minimized False",
                  event.width, event.height);
        SetMinimized(false);
        OnSize(event.width, event.height);
        break;
    case EventKind::Minimized:
        // A minimized window reports a client area of nothing.
        LOG_TRACE(kCategory,
                  "Handling Windows Message: WM_SIZE with width = %d and height = %d. Setting Minimized True", 0, 0);
        // While this is set, Render returns before it begins a frame.
        SetMinimized(true);
        OnSize(0, 0);
        break;
    case EventKind::FocusGained:
        LOG_TRACE(kCategory, "Handling Windows Message: WM_ACTIVATE");
        if (m_compositor) {
            // Losing the focus switches the display to windowed but leaves m_fullscreen alone, so
            // the wanted state can be put back here.
            m_compositor->SetFullscreen(m_fullscreen);
        }
        LOG_TRACE(kCategory, "Handling Windows Message: WM_SETFOCUS");
        m_graph.FocusFirst();
        break;
    case EventKind::FocusLost:
        LOG_TRACE(kCategory, "Handling Windows Message: WM_ACTIVATE");
        if (m_compositor) {
            m_compositor->SetFullscreen(false);
        }
        LOG_TRACE(kCategory, "Handling Windows Message: WM_KILLFOCUS");
        m_graph.ClearKeyFocus();
        break;
    case EventKind::Exposed:
        LOG_TRACE(kCategory, "Handling Windows Message: WM_ERASEBKGND");
        break;
    case EventKind::DisplayChange:
        LOG_TRACE(kCategory, "Handling Windows Message: WM_DISPLAYCHANGE");
        break;
    case EventKind::Close:
        LOG_TRACE(kCategory, "Handling Windows Message: WM_CLOSE");
        // A true result from OnClose means the close was dealt with and the window stays.
        if (!OnClose()) {
            Destroy();
        }
        break;
    case EventKind::KeyDown:
        OnKeyDown(event.virtualKey);
        break;
    case EventKind::KeyUp:
        OnKeyUp(event.virtualKey);
        break;
    case EventKind::Character:
        OnCharacter(event.character);
        break;
    case EventKind::Timer: {
        // An event may already be queued when its timer is killed. Its id is then missing from the
        // map and the event is dropped.
        const auto found = m_timers.find(event.timerId);
        if (found != m_timers.end()) {
            // The callback may kill or replace its own timer.
            const LKTimerCallback callback = found->second;
            callback.Call();
        }
        break;
    }
    case EventKind::MouseMove:
        OnMouseMove(event.keyState, event.x, event.y);
        break;
    case EventKind::ButtonDown:
        if (event.button == PlatformWindow::kLeftButton) {
            // Only a count of exactly 2 is a double click; the third press of a quick series goes
            // in as an ordinary press.
            if (event.clicks == 2) {
                OnButtonDoubleClick(event.keyState, event.x, event.y);
            } else {
                OnButtonDown(event.keyState, event.x, event.y);
            }
        } else if (event.button == PlatformWindow::kRightButton && !m_touchMode) {
            // The right button carries the platform's click count and does not capture the mouse.
            DispatchPointer(LKPointerData::SecondaryButton, event.x, event.y, event.keyState, event.clicks);
        }
        break;
    case EventKind::ButtonUp:
        // The right button's release goes unhandled, as the window always had it.
        if (event.button == PlatformWindow::kLeftButton) {
            OnButtonUp(event.keyState, event.x, event.y);
        }
        break;
    case EventKind::Wheel:
        OnWheel(event.keyState, event.x, event.y, event.wheelDelta);
        break;
    case EventKind::MouseLeave:
        OnMouseLeave();
        break;
    case EventKind::FingerDown:
    case EventKind::FingerUp:
    case EventKind::FingerMove:
        // PumpMessages collects fingers before it gets here, so this serves a finger event passed
        // in directly, as a batch of one.
        OnTouch({ event });
        break;
    default:
        break;
    }
}

// The left and right button bits keep their values, while Control and Shift are translated to the
// tree's own flags. The tracked modifiers are added with OR, so a modifier counts as held when
// either source says so.
int CLKWnd::MakeInputFlags(int keyState, int modifierFlags)
{
    int flags = keyState & (PlatformWindow::kKeyLeftButton | PlatformWindow::kKeyRightButton);
    if (keyState & PlatformWindow::kKeyControl) {
        flags |= kControlFlag;
    }
    if (keyState & PlatformWindow::kKeyShift) {
        flags |= kShiftFlag;
    }
    return flags | modifierFlags;
}

// Turns y over first and scales afterwards. In a client area 600 high with a design height of 300,
// a y of 100 becomes 500 from the bottom and then 250 in design units.
LKPoint CLKWnd::ClientPointToDesign(float x, float y) const
{
    // y upwards from the bottom of the client area.
    return ClientToDesign(LKPoint(x, static_cast<float>(m_clientHeight) - y));
}

// Fills the shared m_pointer and returns whether the tree handled the event. Fields not set here
// keep what an earlier event left in them.
bool CLKWnd::DispatchPointer(int kind, int x, int y, int keyState, int clickCount)
{
    m_pointer.kind = kind;
    m_pointer.position = ClientPointToDesign(static_cast<float>(x), static_cast<float>(y));
    m_pointer.flags = MakeInputFlags(keyState, m_modifierFlags);
    // A move passes 0 and so leaves the count of the last press in place.
    if (clickCount > 0) {
        m_pointer.clickCount = clickCount;
    }
    return m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &m_pointer));
}

void CLKWnd::OnButtonDown(int keyState, int x, int y)
{
    if (m_touchMode) {
        return;
    }
    // Once the tree has taken the press, capture keeps the moves and the release coming even when
    // the pointer leaves the window.
    if (DispatchPointer(LKPointerData::PrimaryButton, x, y, keyState, 1)) {
        m_window.CaptureMouse(true);
    }
}

// Press and release share the PrimaryButton kind. What tells them apart is the left-button bit in
// the flags, which is why OnTouch passes a key state of 0 for a lifted finger.
void CLKWnd::OnButtonUp(int keyState, int x, int y)
{
    if (m_touchMode) {
        return;
    }
    if (DispatchPointer(LKPointerData::PrimaryButton, x, y, keyState, 1)) {
        m_window.CaptureMouse(false);
    }
}

// Arrives in place of the second press, with a click count of 2.
void CLKWnd::OnButtonDoubleClick(int keyState, int x, int y)
{
    if (m_touchMode) {
        return;
    }
    DispatchPointer(LKPointerData::PrimaryButton, x, y, keyState, 2);
}

void CLKWnd::OnMouseMove(int keyState, int x, int y)
{
    if (m_touchMode) {
        return;
    }
    // Runs before the tree sees the move. A cursor chosen in answer to this move is stored by
    // SetCursorItem and shown at the next call of HandleSetCursor.
    HandleSetCursor();
    // SDL reports the leave by itself; the flag says one is due.
    m_mouseTracking = true;
    DispatchPointer(LKPointerData::Move, x, y, keyState, 0);
}

// Unlike the button handlers this also works in touch mode. The integer division drops parts of a
// notch: a delta of -240 gives 2, 120 gives -1 and -60 gives 0.
void CLKWnd::OnWheel(int keyState, int x, int y, int delta)
{
    m_pointer.kind = LKPointerData::Wheel;
    m_pointer.position = ClientPointToDesign(static_cast<float>(x), static_cast<float>(y));
    m_pointer.flags = MakeInputFlags(keyState, m_modifierFlags);
    // One notch towards the user gives 1.
    m_pointer.wheelDelta = static_cast<int16_t>(delta) / -120;
    m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &m_pointer));
}

// The event has no position of its own; m_pointer still holds the position and flags of the event
// before it.
void CLKWnd::OnMouseLeave()
{
    if (m_touchMode) {
        return;
    }
    m_mouseTracking = false;
    m_pointer.kind = LKPointerData::Leave;
    m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &m_pointer));
}

// Takes the touches one by one and lets the posted queue run before each, so the second tap of a
// batch meets the tree as the first one left it.
void CLKWnd::OnTouch(const std::vector<PlatformWindow::Event>& touches)
{
    for (const PlatformWindow::Event& touch : touches) {
        ServePostedBeforeInput();
        // Has to run for every touch, also those skipped below, or the set of fingers that are
        // down would go wrong.
        const bool primary = TrackFinger(touch);
        if (!primary) {
            continue;
        }
        if (!m_touchMode) {
            // As the system does for a window that takes no touches: the primary touch acts as the mouse.
            if (touch.kind == EventKind::FingerDown) {
                OnButtonDown(PlatformWindow::kKeyLeftButton, touch.x, touch.y);
            } else if (touch.kind == EventKind::FingerUp) {
                OnButtonUp(0, touch.x, touch.y);
            } else {
                OnMouseMove(PlatformWindow::kKeyLeftButton, touch.x, touch.y);
            }
            continue;
        }
        // In touch mode the tree gets only the press and the lift of the primary finger, not its
        // moves.
        if (touch.kind == EventKind::FingerMove) {
            continue;
        }
        m_pointer.position = ClientPointToDesign(static_cast<float>(touch.x), static_cast<float>(touch.y));
        // Only the held bit is changed; the other flags stay as the last pointer event set them.
        if (touch.kind == EventKind::FingerDown) {
            m_pointer.flags |= LKPrimaryHeld;
        } else {
            m_pointer.flags &= ~LKPrimaryHeld;
        }
        m_pointer.kind = LKPointerData::PrimaryButton;
        m_pointer.clickCount = 1;
        m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &m_pointer));
    }
}

// Returns whether the event belongs to the primary finger. If A goes down, then B, and A lifts, B
// does not take over, and a third finger C is not primary either because the set is not empty.
// Only after all have lifted does the next finger down become primary.
bool CLKWnd::TrackFinger(const PlatformWindow::Event& touch)
{
    // The first finger down while none is down is the primary touch until it lifts.
    if (touch.kind == EventKind::FingerDown) {
        if (m_fingersDown.empty()) {
            m_primaryFinger = touch.fingerId;
        }
        m_fingersDown.insert(touch.fingerId);
        return m_primaryFinger == touch.fingerId;
    }
    // Worked out before the finger is erased, so the lift of the primary finger itself still
    // returns true. A lift without a known press returns false.
    const bool primary = m_primaryFinger == touch.fingerId && m_fingersDown.count(touch.fingerId) != 0;
    if (touch.kind == EventKind::FingerUp) {
        m_fingersDown.erase(touch.fingerId);
        if (primary) {
            m_primaryFinger = -1;
        }
    }
    return primary;
}

// The modifier is recorded before the event is built, so the press of Shift or Control already
// carries its own flag.
void CLKWnd::OnKeyDown(int virtualKey)
{
    if (virtualKey == LKVirtualKey::kShift) {
        m_modifierFlags |= kShiftFlag;
    } else if (virtualKey == LKVirtualKey::kControl) {
        m_modifierFlags |= kControlFlag;
    }
    if ((m_modifierFlags & kControlFlag) && m_compositor) {
        // Switches the display only; the wanted state stays.
        if (virtualKey == LKVirtualKey::kLeft) {
            m_compositor->SetFullscreen(false);
        } else if (virtualKey == LKVirtualKey::kRight) {
            m_compositor->SetFullscreen(true);
        }
    }
    // Keys 1 to 5 choose modes 0 to 4 for the switch in Render. The key still goes on to the tree.
    if (virtualKey >= '1' && virtualKey <= '5') {
        m_renderMode = virtualKey - '1';
    }
    LKKeyData key;
    key.kind = LKKeyData::KeyDown;
    key.flags = m_modifierFlags;
    // The tree knows one Windows key only, so the right one is reported as the left.
    key.virtualKey = virtualKey == LKVirtualKey::kRightWindows ? LKVirtualKey::kLeftWindows : virtualKey;
    const bool handled = m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &key));
    // Tab gives the focus to the first item only when the tree left the key unhandled and no item
    // has the focus, which lets the keyboard enter the tree.
    if (!handled && virtualKey == LKVirtualKey::kTab && !m_graph.HasKeyFocusItem()) {
        m_graph.FocusFirst();
    }
}

// The flag is dropped before the event is built, so the release of Shift does not carry Shift.
void CLKWnd::OnKeyUp(int virtualKey)
{
    if (virtualKey == LKVirtualKey::kShift) {
        m_modifierFlags &= ~kShiftFlag;
    } else if (virtualKey == LKVirtualKey::kControl) {
        m_modifierFlags &= ~kControlFlag;
    }
    LKKeyData key;
    key.kind = LKKeyData::KeyUp;
    key.flags = m_modifierFlags;
    key.virtualKey = virtualKey == LKVirtualKey::kRightWindows ? LKVirtualKey::kLeftWindows : virtualKey;
    m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &key));
}

// A code unit from 0xD800 to 0xDBFF is dropped, and its partner from 0xDC00 to 0xDFFF becomes "?"
// in ToAnsiCharacter. A character made of such a pair thus reaches the tree as one "?" and not
// two.
void CLKWnd::OnCharacter(char16_t character)
{
    // The second half of a pair makes no character of its own.
    if (character >= 0xD800 && character <= 0xDBFF) {
        return;
    }
    LKKeyData key;
    key.kind = LKKeyData::Character;
    key.flags = m_modifierFlags;
    key.character = ToAnsiCharacter(character);
    m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &key));
}

// Until SetDesignSize fixes it, the design size follows the client size and the scale stays at 1.
void CLKWnd::SetClientSize(int width, int height)
{
    m_clientWidth = width;
    m_clientHeight = height;
    if (!m_designSizeFixed) {
        m_designWidth = width;
        m_designHeight = height;
    }
}

// The size is stored first because FrameGraph lays the tree out from it.
void CLKWnd::OnSize(int width, int height)
{
    SetClientSize(width, height);
    FrameGraph();
    m_graph.Invalidate();
    if (m_compositor) {
        m_compositor->Resize(width, height);
    }
}

// Every size event calls this with false, so the early return keeps the log to real changes.
void CLKWnd::SetMinimized(bool minimized)
{
    if (minimized == m_minimized) {
        return;
    }
    const char* mode = m_fullscreen ? "FULLSCREEN" : "WINDOWED";
    if (minimized) {
        LOG_TRACE(kCategory, "CHANGING FROM %s TO MINIMIZED", mode);
    } else {
        LOG_TRACE(kCategory, "CHANGING FROM MINIMIZED TO %s", mode);
    }
    m_minimized = minimized;
}

// Draws one frame. BeginFrame stands last in the condition, so no frame is begun when there is
// nothing to draw on, and a frame that cannot begin is neither drawn nor counted.
void CLKWnd::Render()
{
    // A GL compositor has nothing to draw on once the window is gone.
    if (m_minimized || !m_compositor || (m_glCompositor && !m_window.IsCreated()) || !m_compositor->BeginFrame()) {
        return;
    }
    LKRenderList list;
    m_graph.CollectRenderables(list);
    const LKPoint scale = GetDesignScale();
    m_compositor->SetScale(scale.x, scale.y);
    const unsigned count = static_cast<unsigned>(list.size());
    // Both walks pass the item's position counted from 1. For three items, forward calls Render
    // with (1, 1), (1, 2), (1, 3) and backward with (0, 3), (0, 2), (0, 1).
    const auto forward = [&list, count]() {
        for (unsigned i = 0; i < count; ++i) {
            list[i]->Render(1, i + 1);
        }
    };
    const auto backward = [&list, count]() {
        for (unsigned i = count; i > 0; --i) {
            list[i - 1]->Render(0, i);
        }
    };
    // Mode 0 walks forward after choosing pass 0 on a GL compositor, mode 1 only forward, mode 4
    // backward and then forward, and the remaining modes only backward.
    switch (m_renderMode) {
    case 0:
        if (m_glCompositor) {
            m_glCompositor->SelectRenderPass(0);
        }
        forward();
        break;
    case 1:
        forward();
        break;
    case 4:
        backward();
        forward();
        break;
    default:
        backward();
        break;
    }
    // The host's own drawing goes over the tree.
    const double now = SteadySeconds();
    m_caret->Draw(*m_compositor, now, scale);
    // Non-null only while ServeMenu runs its loop, which draws its frames through this same
    // method.
    if (m_menu) {
        m_menu->Render(*m_compositor, scale);
    }
    m_compositor->Present();
    ++m_presentedFrames;
}

// Pixels per design unit for each axis: 1600 by 900 over a design of 800 by 600 gives (2, 1.5).
// Without a usable design size the scale is 1.
LKPoint CLKWnd::GetDesignScale() const
{
    if (m_designWidth <= 0 || m_designHeight <= 0) {
        return LKPoint(1, 1);
    }
    return LKPoint(static_cast<float>(m_clientWidth) / static_cast<float>(m_designWidth),
                   static_cast<float>(m_clientHeight) / static_cast<float>(m_designHeight));
}

// When no item can be made for the type name, nothing is added.
void CLKWnd::CreateRootItem(const CTString& id, const CTString& typeName)
{
    CLKBaseItem* item = GetPackageManager().CreateItem(typeName);
    if (item) {
        AddRootItem(id, item);
    }
}

// The item is initialised before its property is set and before it joins the graph.
void CLKWnd::AddRootItem(const CTString& id, CLKBaseItem* item)
{
    if (!item) {
        return;
    }
    // Only items of this class get the fill anchors; other items keep their own way of being
    // framed.
    if (auto* plain = dynamic_cast<Core::CLKItem*>(item)) {
        plain->SetAnchors(LKAnchors::Fill);
    }
    item->Initialize();
    item->SetProperty("double-buffer", true);
    m_graph.AddRoot(id, item);
    m_graph.Invalidate();
    // Without a window there is no client size to lay out from; OnCreated frames the tree later.
    if (m_window.IsCreated()) {
        FrameGraph();
    }
}

void CLKWnd::RemoveRootItem(const CTString& id)
{
    m_graph.RemoveRoot(id);
    if (m_window.IsCreated()) {
        FrameGraph();
    }
}

// Cuts the design size loose from the client size. Nothing is laid out here: the new size shows
// with the next FrameGraph, for example after a size event.
void CLKWnd::SetDesignSize(int width, int height)
{
    m_designWidth = width;
    m_designHeight = height;
    m_designSizeFixed = true;
}

// m_fullscreen is the wanted state. The focus events and the Control shortcuts change only what
// the compositor shows.
void CLKWnd::SetFullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen) {
        return;
    }
    m_fullscreen = fullscreen;
    if (m_compositor) {
        m_compositor->SetFullscreen(fullscreen);
    }
}

// Turns the window by swapping its sides, unless it already lies the wanted way. A design of 480
// by 800 asked for landscape becomes 800 by 480; a square one counts as neither and is left alone.
void CLKWnd::SetLandscape(bool landscape)
{
    const bool portrait = m_designWidth < m_designHeight;
    const bool isLandscape = m_designWidth > m_designHeight;
    if ((landscape && !portrait) || (!landscape && !isLandscape)) {
        return;
    }
    // A design size that is not fixed needs no swap, because SetClientSize copies the new client
    // size into it.
    if (m_designSizeFixed) {
        std::swap(m_designWidth, m_designHeight);
    }
    // The size event that follows updates the client size.
    m_window.SetClientSize(m_clientHeight, m_clientWidth);
}

void CLKWnd::Shake()
{
    if (m_compositor) {
        m_compositor->Shake();
    }
}

// Scales only. It does not turn y over, so a caller with a y-down point has to flip it first, as
// ClientPointToDesign does.
LKPoint CLKWnd::ClientToDesign(const LKPoint& point) const
{
    return LKPoint(point.x / static_cast<float>(m_clientWidth) * static_cast<float>(m_designWidth),
                   point.y / static_cast<float>(m_clientHeight) * static_cast<float>(m_designHeight));
}

// Since the conversion has no offset and no flip, a size can be scaled with the same call as a
// point.
LKRect CLKWnd::ClientRectToDesign(const LKRect& rect) const
{
    const LKPoint origin = ClientToDesign(rect.GetOrigin());
    const LKPoint size = ClientToDesign(rect.GetSize());
    return LKRect(origin.x, origin.y, size.x, size.y);
}

// The inverse of ClientToDesign, again without a flip: the result still counts y upwards when the
// input did.
LKPoint CLKWnd::DesignToClient(const LKPoint& point) const
{
    return LKPoint(point.x / static_cast<float>(m_designWidth) * static_cast<float>(m_clientWidth),
                   point.y / static_cast<float>(m_designHeight) * static_cast<float>(m_clientHeight));
}

LKRect CLKWnd::DesignRectToClient(const LKRect& rect) const
{
    const LKPoint origin = DesignToClient(rect.GetOrigin());
    const LKPoint size = DesignToClient(rect.GetSize());
    return LKRect(origin.x, origin.y, size.x, size.y);
}

// Returns true when the cursor is hidden or belongs to the current cursor item, and false when it
// falls back to the arrow.
bool CLKWnd::HandleSetCursor()
{
    if (!m_showCursor) {
        PlatformWindow::CPlatformWindow::ShowCursor(false);
        return true;
    }
    if (!m_cursorItem) {
        PlatformWindow::CPlatformWindow::SetCursor(
            PlatformWindow::CPlatformWindow::GetSystemCursor(PlatformWindow::SystemCursor::Arrow));
        return false;
    }
    int x = 0;
    int y = 0;
    // Uses the mouse position of the moment and not that of the event being handled.
    m_window.GetMousePosition(x, y);
    const LKPoint local =
        m_cursorItem->FromRootCoordinates(ClientPointToDesign(static_cast<float>(x), static_cast<float>(y)));
    if (m_cursorItem->HitTestLocal(local)) {
        PlatformWindow::CPlatformWindow::SetCursor(m_cursor);
        return true;
    }
    // The pointer has left the item. Its cursor name is cleared before ForgetCursorItem, which
    // sets m_cursorItem to null.
    m_cursorItem->ClearCursorName();
    ForgetCursorItem();
    PlatformWindow::CPlatformWindow::SetCursor(
        PlatformWindow::CPlatformWindow::GetSystemCursor(PlatformWindow::SystemCursor::Arrow));
    return false;
}

void CLKWnd::SetCursorItem(CLKBaseItem* item, PlatformWindow::CursorHandle cursor)
{
    // Takes the observer off the old item first, so at most one item is watched, also when the
    // same item is set again.
    ForgetCursorItem();
    m_cursorItem = item;
    m_cursor = cursor;
    if (item) {
        // An item that goes away must not be asked about the cursor again.
        item->AddDestroyObserver(kCategory, LKDestroyDelegate { this, &CLKWnd::OnCursorItemDestroyed });
    }
}

// Removes the observer through the item, so it may only run while the item still exists;
// OnCursorItemDestroyed covers the other case.
void CLKWnd::ForgetCursorItem()
{
    if (m_cursorItem) {
        m_cursorItem->RemoveDestroyObserver(kCategory);
    }
    m_cursorItem = nullptr;
    m_cursor = nullptr;
}

// The item is on its way out, so only the pointers are dropped and nothing is called on it. The
// comparison keeps a newer cursor item untouched.
void CLKWnd::OnCursorItemDestroyed(void* receiver, const CTString&, CLKBaseItem* item)
{
    auto* window = static_cast<CLKWnd*>(receiver);
    if (window->m_cursorItem == item) {
        window->m_cursorItem = nullptr;
        window->m_cursor = nullptr;
    }
}

// Returns null without a cursor, a system cursor when one is named, and otherwise a cursor built
// from the picture.
PlatformWindow::CursorHandle CLKWnd::CursorFor(const LKCursor* cursor)
{
    if (!cursor) {
        return nullptr;
    }
    if (cursor->system != LKSystemCursor::None) {
        return PlatformWindow::CPlatformWindow::GetSystemCursor(ToPlatformCursor(cursor->system));
    }
    // Cached by the record's address and not by its content, so each record's picture is converted
    // once.
    const auto found = m_cursors.find(cursor);
    if (found != m_cursors.end()) {
        return found->second;
    }
    // Cursor files hold premultiplied pixels; the system takes them straight.
    const LKDecodedImage& image = cursor->picture.image;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        // Rows are stepped by the stride, which may be larger than four bytes times the width.
        const uint8_t* source = image.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(image.stride);
        for (int column = 0; column < image.width; ++column) {
            const uint8_t* pixel = source + column * 4;
            const uint32_t alpha = pixel[3];
            uint32_t channel[3] = { pixel[0], pixel[1], pixel[2] };
            // Divides the alpha back out with rounding. A channel of 64 at alpha 128 gives (64 *
            // 255 + 64) / 128 = 128. Alpha 0 would divide by zero and gives 0, and a channel
            // larger than its alpha is capped at 255.
            for (uint32_t& value : channel) {
                value = alpha == 0 ? 0 : std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
            }
            // Packs the source's first byte lowest and alpha highest, with no padding between
            // rows.
            pixels[static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(column)] =
                channel[0] | (channel[1] << 8) | (channel[2] << 16) | (alpha << 24);
        }
    }
    PlatformWindow::CursorHandle handle = PlatformWindow::CPlatformWindow::CreateCursor(
        pixels.data(), image.width, image.height, cursor->picture.hotSpotX, cursor->picture.hotSpotY);
    // The map keeps the handle until the destructor destroys it.
    m_cursors[cursor] = handle;
    return handle;
}

// Notifications from the tree.

void CLKWnd::OnHostPost(void* receiver, CLKNotification* notification)
{
    auto* window = static_cast<CLKWnd*>(receiver);
    // A redraw is not queued: it raises the flag and is released at once, so many requests cost no
    // more than one.
    if (notification->command == Commands::kRedraw) {
        window->m_redrawRequested = true;
    }
    if (notification->command == Commands::kRedraw) {
        Release(notification);
        return;
    }
    // Also without a window: the pump serves them as a headless host does, so tests see the items' events.
    window->m_posted.push_back(notification);
}

// Served within the call, so a query such as the text extent has filled its record before the
// sender goes on.
void CLKWnd::OnHostSend(void* receiver, CLKNotification* notification)
{
    static_cast<CLKWnd*>(receiver)->ServeNotification(notification);
}

void CLKWnd::OnParentPost(void* receiver, CLKNotification* notification)
{
    auto* window = static_cast<CLKWnd*>(receiver);
    // The receiver owns what it was given.
    if (window->m_window.IsCreated() && window->m_parent != 0 &&
        PostWindowMessage(window->m_parent, kParentNotificationMessage, 0, reinterpret_cast<intptr_t>(notification))) {
        return;
    }
    // Reached without a window or parent, or when the message could not be posted. The
    // notification then still belongs to this side and has to be released here.
    Release(notification);
}

void CLKWnd::OnParentSend(void* receiver, CLKNotification* notification)
{
    auto* window = static_cast<CLKWnd*>(receiver);
    if (window->m_window.IsCreated() && window->m_parent != 0) {
        SendWindowMessage(window->m_parent, kParentNotificationMessage, 0, reinterpret_cast<intptr_t>(notification));
    }
    // Unlike a posted one, a sent notification stays with this side and is released whether or not
    // there was a parent to send it to.
    Release(notification);
}

// The data goes first, because its release delegate lives in the notification. The notification
// itself is deleted only when marked as owned, so it must not be used after this call.
void CLKWnd::Release(CLKNotification* notification)
{
    if (!notification) {
        return;
    }
    if (notification->data) {
        notification->release.Call(notification->data);
    }
    if (notification->owned) {
        delete notification;
    }
}

// The measurer is borrowed and not deleted here. Null brings back the window's own.
void CLKWnd::SetTextMeasurer(ILKTextMeasurer* measurer) { m_measurer = measurer; }

// The window's own measurer is made at the first request, so a host that sets another before that
// does not create it.
ILKTextMeasurer& CLKWnd::Measurer()
{
    if (m_measurer) {
        return *m_measurer;
    }
    if (!m_ownMeasurer) {
        m_ownMeasurer = std::make_unique<CLKPangoTextMeasurer>();
    }
    return *m_ownMeasurer;
}

// A notification whose sender has gone is not served, as the commands may call into the sender,
// but it is released all the same.
void CLKWnd::ServeNotification(CLKNotification* notification)
{
    if (!notification) {
        return;
    }
    if (!notification->IsSenderGone()) {
        Serve(*notification);
    }
    Release(notification);
}

// Chooses by the command's text and writes answers into the sender's record. An unknown command
// does nothing, and a query without data is skipped.
void CLKWnd::Serve(CLKNotification& notification)
{
    const CTString& command = notification.command;
    void* data = notification.data;
    if (command == Commands::kGetFontMetrics) {
        if (data) {
            auto* record = static_cast<LKFontMetricsRecord*>(data);
            Measurer().MeasureFont(record->font, *record);
        }
    } else if (command == Commands::kGetTextExtent) {
        if (data) {
            auto* record = static_cast<LKTextExtentRecord*>(data);
            // A request for the extent also fills in the font's metrics, even for an empty text.
            Measurer().MeasureFont(record->font, record->metrics);
            // The text comes with a length and is cut by it; a null pointer or a length of 0
            // measures as empty.
            const std::string text =
                record->text && record->length > 0 ? std::string(record->text, record->length) : std::string();
            const LKPoint size = Measurer().MeasureText(record->font, text);
            record->width = size.x;
            record->height = size.y;
        }
    } else if (command == Commands::kGetCharABCWidths) {
        if (data) {
            Measurer().MeasureABCWidth(*static_cast<LKABCWidthsRecord*>(data));
        }
    } else if (command == Commands::kGetDirectWriteMetrics) {
        if (data) {
            Measurer().MeasureDirectWriteWidth(*static_cast<LKDirectWriteMetricsRecord*>(data));
        }
    } else if (command == Commands::kSetClipboard) {
        if (data) {
            const auto* record = static_cast<const LKClipboardRecord*>(data);
            // A record of any other type empties the clipboard.
            if (record->type == LKClipboardRecord::kText) {
                PlatformWindow::CPlatformWindow::SetClipboardText(record->text);
            } else {
                PlatformWindow::CPlatformWindow::ClearClipboard();
            }
        }
    } else if (command == Commands::kGetClipboard) {
        auto* record = static_cast<LKClipboardRecord*>(data);
        if (record && record->type == LKClipboardRecord::kText) {
            if (PlatformWindow::CPlatformWindow::HasClipboardText()) {
                record->text = PlatformWindow::CPlatformWindow::GetClipboardText();
            } else {
                // Changing the type tells the sender that there was no text; the text field stays
                // as it was.
                record->type = LKClipboardRecord::kNone;
            }
        }
    } else if (command == Commands::kGetClipboardType) {
        if (data) {
            static_cast<LKClipboardRecord*>(data)->type = PlatformWindow::CPlatformWindow::HasClipboardText()
                                                              ? LKClipboardRecord::kText
                                                              : LKClipboardRecord::kNone;
        }
    } else if (command == "SETCURSOR") {
        ServeCursor(notification);
    } else if (command == "INVOKE") {
        const auto* record = static_cast<const InvokeNotificationData*>(data);
        if (record && notification.sender) {
            notification.sender->FireEvent(record->eventName, LKEventArgument { record->data });
        }
    } else if (command == "CONTROLLERCREATEANDSHOW") {
        if (auto* controller = static_cast<Core::CLKItemController*>(data)) {
            // The controller is connected before it hears that it is attached and shown.
            controller->Connect(true);
            controller->OnAttached();
            controller->OnShow();
        }
    } else if (command == "APPLYPROPERTIES") {
        const auto* mementos = static_cast<const LKMementoList*>(data);
        if (mementos && notification.sender) {
            for (const CLKPropertyMemento* memento : *mementos) {
                if (memento) {
                    notification.sender->ApplyMemento(memento->GetName(), *memento);
                }
            }
        }
    } else if (command == Commands::kShowCaret || command == Commands::kSetCaretPos) {
        // Both commands place the caret, but only kShowCaret also sets its size and makes it
        // visible.
        ServeCaret(notification, command == Commands::kShowCaret);
    } else if (command == Commands::kHideCaret) {
        m_caretShown = false;
        m_caret->Hide();
    } else if (command == Commands::kShowMenu) {
        ServeMenu(notification);
    } else if (command == Commands::kStartTimer) {
        ServeTimer(notification, true);
    } else if (command == Commands::kKillTimer) {
        ServeTimer(notification, false);
    }
}

// A cursor resource makes the sender the cursor item. A notification without one gives the cursor
// up and clears the name on the item that held it.
void CLKWnd::ServeCursor(CLKNotification& notification)
{
    const auto* resource = static_cast<const CLKCursor*>(notification.data);
    if (resource) {
        SetCursorItem(notification.sender, CursorFor(static_cast<const LKCursor*>(resource->handle)));
        return;
    }
    if (m_cursorItem) {
        m_cursorItem->ClearCursorName();
    }
    ForgetCursorItem();
}

// Without a sender the point is taken as root coordinates already. The result is in pixels but
// still has y upwards, so callers turn it over.
LKPoint CLKWnd::SenderPointToClient(const CLKNotification& notification, const LKPoint& point) const
{
    const LKPoint root = notification.sender ? notification.sender->ToRootCoordinates(point) : point;
    return DesignToClient(root);
}

void CLKWnd::ServeCaret(CLKNotification& notification, bool show)
{
    const auto* record = static_cast<const LKCaretRecord*>(notification.data);
    if (!record) {
        return;
    }
    const LKPoint point = SenderPointToClient(notification, record->position);
    // Multiplies in 64 bits before dividing, which avoids overflow and keeps the fraction until
    // the end. A width of 2 on a client twice as wide as the design gives 4; a width of 1 on one
    // half as wide gives 0.
    const int width =
        m_designWidth > 0 ? static_cast<int>(static_cast<int64_t>(record->width) * m_clientWidth / m_designWidth) : 0;
    const int height = m_designHeight > 0
                           ? static_cast<int>(static_cast<int64_t>(record->height) * m_clientHeight / m_designHeight)
                           : 0;
    if (show) {
        m_caretShown = true;
        m_caret->Show(width, height);
    }
    // The position is the caret's lower edge counted from the bottom, while Move takes the top
    // edge counted down. In a client area 600 high, a y of 100 and a height of 20 give 600 - 100 -
    // 20 = 480.
    m_caret->Move(static_cast<int>(point.x),
                  static_cast<int>(static_cast<float>(m_clientHeight) - point.y - static_cast<float>(height)));
}

// Shows the menu and returns only after it has closed. The notification stays valid throughout,
// since ServeNotification releases it after Serve returns.
void CLKWnd::ServeMenu(CLKNotification& notification)
{
    const auto* record = static_cast<const LKMenuRecord*>(notification.data);
    // One menu at a time: a timer that asks for another while the loop runs finds m_menu set and
    // is ignored.
    if (!record || m_menu || !m_window.IsCreated()) {
        return;
    }
    const LKPoint anchor = SenderPointToClient(notification, record->position);
    auto menu = std::make_unique<CLKPopupMenu>(*record, kMenuFont);
    // Place moves the menu by its size to keep it inside the client area, so it has to be measured
    // first.
    menu->Layout(Measurer());
    menu->Place(LKPoint(anchor.x, static_cast<float>(m_clientHeight) - anchor.y),
                LKPoint(static_cast<float>(m_clientWidth), static_cast<float>(m_clientHeight)));
    // Lets Render draw the menu. The local pointer keeps the ownership, so the member is cleared
    // as soon as the loop ends.
    m_menu = menu.get();
    RunMenu(*menu);
    m_menu = nullptr;
    // The surface goes back while the compositor that made it is still there.
    menu->ReleaseSurface();
    // The loop ran the tree's timers and input meanwhile: the item behind the actions may be gone.
    if (notification.IsSenderGone()) {
        return;
    }
    if (menu->GetState() == CLKPopupMenu::State::Chosen && menu->GetChosenId() >= CLKPopupMenu::kFirstCommandId) {
        menu->RunChoice();
    }
}

// A nested event loop inside the serving of a notification. It does not run the posted queue
// itself, so what timers post meanwhile waits until the menu has closed.
void CLKWnd::RunMenu(CLKPopupMenu& menu)
{
    // The menu holds the window's input until it closes; timers and size changes go on meanwhile.
    bool closeRequested = false;
    while (menu.GetState() == CLKPopupMenu::State::Open && m_window.IsCreated()) {
        PlatformWindow::Event event;
        // The state is tested before each poll, so events behind the one that closed the menu stay
        // queued for the normal pump.
        while (menu.GetState() == CLKPopupMenu::State::Open && m_window.PollEvent(event)) {
            const LKPoint point(static_cast<float>(event.x), static_cast<float>(event.y));
            switch (event.kind) {
            case EventKind::MouseMove:
                menu.OnPointer(CLKPopupMenu::Pointer::Move, point);
                break;
            case EventKind::ButtonDown:
                // The button is not looked at, so a right press counts as well as a left one.
                menu.OnPointer(CLKPopupMenu::Pointer::Press, point);
                break;
            case EventKind::ButtonUp:
                menu.OnPointer(CLKPopupMenu::Pointer::Release, point);
                break;
            case EventKind::FingerDown:
            case EventKind::FingerUp:
                // Keeps the finger set right while the menu is open; only the primary finger
                // presses and releases.
                if (TrackFinger(event)) {
                    menu.OnPointer(event.kind == EventKind::FingerDown ? CLKPopupMenu::Pointer::Press
                                                                       : CLKPopupMenu::Pointer::Release,
                                   point);
                }
                break;
            case EventKind::MouseLeave:
                menu.OnPointer(CLKPopupMenu::Pointer::Leave, point);
                break;
            case EventKind::KeyDown:
                menu.OnKey(event.virtualKey);
                break;
            case EventKind::FocusLost:
            case EventKind::Minimized:
                menu.OnFocusLost();
                // The window still needs the event after the menu has closed, to clear the key
                // focus or to note that it is minimized.
                HandleEvent(event);
                break;
            case EventKind::Close:
                // The menu closes first; the window then handles the close.
                menu.OnFocusLost();
                // Only noted here, because handling the close may destroy the window this loop is
                // still polling.
                closeRequested = true;
                break;
            case EventKind::Size:
            case EventKind::Restored:
            case EventKind::Timer:
            case EventKind::Exposed:
            case EventKind::DisplayChange:
                HandleEvent(event);
                break;
            // Key releases, characters, the wheel and finger moves are swallowed and do not reach
            // the tree.
            default:
                break;
            }
        }
        if (menu.GetState() != CLKPopupMenu::State::Open) {
            break;
        }
        // Draws after the waiting events are drained, so one frame shows the result of them all.
        Render();
        if (!m_glCompositor) {
            // Without vsync pacing the loop would spin.
            m_window.WaitForEvent(kMenuFrameMs);
        }
    }
    // The key that closed the menu makes no character for the tree.
    m_window.DropPendingCharacters();
    if (closeRequested) {
        // The close held back above is replayed as a fresh event, so OnClose has its say as for
        // any other close.
        PlatformWindow::Event close;
        close.kind = EventKind::Close;
        HandleEvent(close);
    }
}

// Timers are known by name across the whole window and not per sender: two items that use the same
// name share one timer, and the later start wins.
void CLKWnd::ServeTimer(CLKNotification& notification, bool start)
{
    const auto* record = static_cast<const LKTimerRecord*>(notification.data);
    if (!record) {
        return;
    }
    if (start) {
        // A restart by name replaces the running timer: nothing else could stop the old one.
        KillTimerByName(record->name);
        // A fresh id each time: a timer killed meanwhile cannot hand its id to a running one.
        const int id = m_nextTimerId++;
        // Two maps work together: the name leads to the id, and the id to the callback. Both are
        // filled before the timer starts, so its first event finds its callback.
        m_timers[id] = record->callback;
        m_timerIds[record->name] = id;
        // A negative interval becomes 0 and a fraction is cut off, so 16.7 runs as 16.
        m_window.StartTimer(id, static_cast<unsigned>(std::max(record->interval, 0.0f)));
        return;
    }
    KillTimerByName(record->name);
}

// An unknown name is ignored, which lets a start call this without checking.
void CLKWnd::KillTimerByName(const CTString& name)
{
    const auto found = m_timerIds.find(name);
    if (found == m_timerIds.end()) {
        return;
    }
    m_window.KillTimer(found->second);
    // With the callback gone, an event of this timer that is still queued does nothing. The name's
    // entry is erased last because it supplies the id.
    m_timers.erase(found->second);
    m_timerIds.erase(found);
}
