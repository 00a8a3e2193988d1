// The host window on a real SDL window of the test's own X server: input is pushed into SDL's queue and
// comes through the pump; the output goes to a recording compositor.

#include "lumenkraft/controllers/LKTextInputController.h"
#include "lumenkraft/controllers/LKTextInputItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/host/LKCaret.h"
#include "lumenkraft/host/LKPopupMenu.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/render/gl/GLCompositor.h"
#include "platform/message_window/MessageWindow.h"
#include "support/LogCapture.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/RecordingItem.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using testing_support::RecordingCompositor;

namespace {

// A root item that keeps every pointer and key event it is given.
class EventLog : public Core::CLKItem {
public:
    // Both records are copied by value, since the caller may reuse its own: the click helper
    // further down sends one LKPointerData twice and changes its flags in between. The cast trusts
    // the event's type to match what data points at.
    bool HandleEvent(const CLKInputEvent& event) override
    {
        if (event.type == CLKInputEvent::Pointer) {
            pointers.push_back(*static_cast<const LKPointerData*>(event.data));
        } else if (event.type == CLKInputEvent::Keyboard) {
            keys.push_back(*static_cast<const LKKeyData*>(event.data));
        }
        // The answer is the same for every event, also for types that are not recorded.
        return handles;
    }

    std::vector<LKPointerData> pointers;
    std::vector<LKKeyData> keys;
    // True makes the item claim whatever it is given. Tests that set it to false do so before any
    // input arrives, so all their events get the same answer.
    bool handles = true;
};

// A render node that notes its pass and order.
class NoteRenderable : public LKRenderable {
public:
    // The string belongs to the test and is touched only in Render. It may go before the node
    // does, as a test's local does when the tree lives until TearDown, provided no frame is drawn
    // in between.
    NoteRenderable(std::string* out, char name)
        : m_out(out)
        , m_name(name)
    {}
    // Appends name, phase and order with a trailing space, so node 'a' drawn in phase 1 with order
    // 1 adds "a11 ". The notes of one frame thus read as a sequence that can be compared as a
    // whole.
    void Render(int phase, unsigned order) override
    {
        *m_out += m_name;
        *m_out += std::to_string(phase) + std::to_string(order) + " ";
    }

private:
    std::string* m_out;
    char m_name;
};

class NodeItem : public Core::CLKItem {
public:
    NodeItem(std::string* out, char name)
        : m_node(out, name)
    {}
    // Being a layer and adding its own node to the render list is what puts the item in the
    // drawing order under test.
    bool IsLayer() const override { return true; }
    // The list gets a pointer to a member, so the item must live for as long as the list is used.
    void AddRenderables(LKRenderList& list) override { list.push_back(&m_node); }

private:
    NoteRenderable m_node;
};

// Holds one window over a recording compositor. The constructor opens nothing: a test first sets
// what has to be known beforehand (design size, touch mode, cursor), then calls Open, pushes input
// and pumps. Tests that need real drawing replace m_window.
class HostWindowTest : public ::testing::Test {
protected:
    // The package is loaded and pushed before any item is asked for, because tests create types
    // such as "TextInput" and "MouseArea" by name through the package manager.
    void SetUp() override
    {
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        m_compositor = new RecordingCompositor;
        // The window takes ownership of the compositor here; m_compositor stays as a plain pointer
        // for looking into it.
        m_window = std::make_unique<CLKWnd>(std::unique_ptr<ILKCompositor>(m_compositor));
    }
    // The window goes first and takes its item tree with it, while the packages that some of those
    // items came from are still loaded.
    void TearDown() override
    {
        m_window.reset();
        GetPackageManager().UnloadAll();
        // The quit message is the process's: the next case starts without one.
        TakeQuitMessage();
    }

    // Makes the window visible with a fresh EventLog as root. Calling it again after m_window was
    // replaced gives m_log a new item; the old one went with the old window.
    void Open(int width, int height)
    {
        const int rect[4] = { 0, 0, width, height };
        ASSERT_TRUE(m_window->Create(0, rect, true, "host window test"));
        m_log = new EventLog;
        m_window->AddRootItem("screen", m_log);
        // Creating and showing a window puts events of its own into the queue. They are pumped out
        // and the log is emptied, so a test can count records from zero.
        Pump();
        m_log->pointers.clear();
        m_log->keys.clear();
    }
    // Stamped on each pushed event, as SDL does with real ones, to say which window it is meant
    // for.
    uint32_t WindowId() { return SDL_GetWindowID(m_window->GetPlatformWindow().GetSdlWindow()); }
    bool Pump() { return m_window->PumpMessages(); }

    // Coordinates are client pixels with y downwards, as SDL reports them. SDL_PushEvent copies
    // the event into the queue, so a local is enough, and nothing is handled before the next pump.
    void PushButton(bool down, uint8_t button, int x, int y, uint8_t clicks = 1)
    {
        SDL_Event event {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = WindowId();
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    // Sends the key alone. A pushed event neither makes text nor changes SDL's own modifier state,
    // so tests that type also call PushText, and a held Ctrl can be known only from the key events
    // themselves.
    void PushKey(bool down, SDL_Keycode key)
    {
        SDL_Event event {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&event);
    }
    void PushText(const char* text)
    {
        SDL_Event event {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = WindowId();
        // The event holds a small fixed array, so longer text is cut to fit with its terminator.
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }
    // Only the event is sent; the X window itself is not resized or minimized by it. For a size
    // change data1 is the new width and data2 the new height.
    void PushWindowEvent(uint8_t kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event event {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId();
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        SDL_PushEvent(&event);
    }
    // Fingers go through the platform window's test entry rather than SDL's queue call. The tests
    // switch EnableTestInput on before using it and off again afterwards. The coordinates are
    // client pixels, y downwards.
    void PushFinger(PlatformWindow::EventKind kind, int64_t finger, int x, int y)
    {
        ASSERT_TRUE(m_window->GetPlatformWindow().PushTestFinger(kind, finger, x, y));
    }
    // Sends a notification as an item does.
    void Send(const char* command, void* data, CLKBaseItem* sender = nullptr)
    {
        // Served inside the call, without waiting for the pump, so a record on the caller's stack
        // is enough and any answer is in it on return. The type behind data must be the one that
        // the command expects.
        CLKNotification notification;
        notification.command = command;
        notification.sender = sender ? sender : m_log;
        notification.data = data;
        m_window->ServeNotification(&notification);
    }

    // Borrowed from the window that owns it and gone with that window; a test that makes a new
    // window must set it again or leave it alone.
    RecordingCompositor* m_compositor = nullptr;
    std::unique_ptr<CLKWnd> m_window;
    // Owned by the window's tree once added as a root item. It stays null in tests that build
    // their own root, which then have to name a sender to Send.
    EventLog* m_log = nullptr;
};

TEST_F(HostWindowTest, ClicksAreScaledToTheFixedDesignSizeWithYUpwards)
{
    // Set before Open so that the window starts with it. The client area is half the design size
    // in both directions, so positions double: x is 480 * 2 = 960, and y is (540 - 135) * 2 = 810
    // after turning it upwards.
    m_window->SetDesignSize(1920, 1080);
    Open(960, 540);
    PushButton(true, SDL_BUTTON_LEFT, 480, 135);
    PushButton(false, SDL_BUTTON_LEFT, 480, 135);
    PushButton(true, SDL_BUTTON_LEFT, 480, 135, 2);
    PushButton(false, SDL_BUTTON_LEFT, 480, 135, 2);
    Pump();

    ASSERT_EQ(m_log->pointers.size(), 4u);
    for (const LKPointerData& pointer : m_log->pointers) {
        EXPECT_EQ(pointer.kind, LKPointerData::PrimaryButton);
        EXPECT_FLOAT_EQ(pointer.position.x, 960);
        EXPECT_FLOAT_EQ(pointer.position.y, 810);
    }
    // Press and release tell themselves apart by the primary flag; the second press is the double-click.
    EXPECT_EQ(m_log->pointers[0].flags, LKPrimaryHeld);
    EXPECT_EQ(m_log->pointers[0].clickCount, 1);
    EXPECT_EQ(m_log->pointers[1].flags, 0);
    EXPECT_EQ(m_log->pointers[1].clickCount, 1);
    EXPECT_EQ(m_log->pointers[2].flags, LKPrimaryHeld);
    EXPECT_EQ(m_log->pointers[2].clickCount, 2);
    // The release of the double-click reports one click, although SDL's event carried two.
    EXPECT_EQ(m_log->pointers[3].clickCount, 1);
}

TEST_F(HostWindowTest, RightButtonWheelAndModifiersMakeTheirPointerEvents)
{
    // The design size is left free here, so design units and client pixels are the same.
    Open(400, 300);
    PushKey(true, SDLK_LCTRL);
    PushButton(true, SDL_BUTTON_RIGHT, 100, 100);
    // The release of the right button goes unhandled.
    PushButton(false, SDL_BUTTON_RIGHT, 100, 100);
    // Ctrl is let go before the wheel turns, so only the right press may carry the Ctrl flag.
    PushKey(false, SDLK_LCTRL);
    SDL_Event wheel {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = WindowId();
    // SDL counts a turn towards the user as negative; the window hands it on with the sign
    // reversed.
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    Pump();

    // Three mouse events went in and two come out: the right press and the wheel.
    ASSERT_EQ(m_log->pointers.size(), 2u);
    EXPECT_EQ(m_log->pointers[0].kind, LKPointerData::SecondaryButton);
    EXPECT_EQ(m_log->pointers[0].flags, LKSecondaryHeld | LKCtrlHeld);
    EXPECT_EQ(m_log->pointers[1].kind, LKPointerData::Wheel);
    EXPECT_EQ(m_log->pointers[1].wheelDelta, 1) << "a notch towards the user";
    ASSERT_EQ(m_log->keys.size(), 2u);
    // Left Ctrl arrives under the general Windows code for Ctrl. Its own press already carries the
    // control flag and its release no longer does, so the modifier state is updated before the
    // event is passed on.
    EXPECT_EQ(m_log->keys[0].virtualKey, 17);
    EXPECT_EQ(m_log->keys[0].flags, CLKWnd::kControlFlag);
    EXPECT_EQ(m_log->keys[1].kind, LKKeyData::KeyUp);
    EXPECT_EQ(m_log->keys[1].flags, 0);
}

TEST_F(HostWindowTest, ResizeFollowsWithAFreeDesignSizeAndOnlyScalesAFixedOne)
{
    Open(400, 300);
    // Without a fixed design size the new client size becomes the design size, and the root item
    // is laid out again to fill it.
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    Pump();
    EXPECT_EQ(m_window->GetDesignWidth(), 800);
    EXPECT_EQ(m_window->GetDesignHeight(), 600);
    EXPECT_EQ(m_log->GetFrame().width, 800);

    // The first window is destroyed before the second is made, and its compositor and m_log go
    // with it. Both pointers are set anew, the latter inside Open.
    m_window.reset();
    m_compositor = new RecordingCompositor;
    m_window = std::make_unique<CLKWnd>(std::unique_ptr<ILKCompositor>(m_compositor));
    m_window->SetDesignSize(1920, 1080);
    Open(960, 540);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 480, 270);
    Pump();
    EXPECT_EQ(m_window->GetClientWidth(), 480);
    EXPECT_EQ(m_window->GetDesignWidth(), 1920);
    EXPECT_EQ(m_log->GetFrame().width, 1920) << "the tree keeps its layout";
    // The scale runs from design to client: 480 / 1920 = 0.25.
    EXPECT_FLOAT_EQ(m_window->GetDesignScale().x, 0.25f);
}

TEST_F(HostWindowTest, MinimizingSkipsRenderingAndTracesTheChange)
{
    // Capturing starts before Open, so nothing the window writes from its creation on is missed.
    testing_support::LogCapture log;
    Open(400, 300);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Pump();
    EXPECT_TRUE(m_window->IsMinimized());
    // Taking the calls also empties the record, so the next look shows only what Render did while
    // minimized.
    m_compositor->TakeCalls();
    m_window->Render();
    EXPECT_TRUE(m_compositor->TakeCalls().empty());
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    Pump();
    EXPECT_FALSE(m_window->IsMinimized());

    // A minimize is traced as a size change to 0 by 0, and each change of state is written in both
    // directions.
    const std::string text = log.Text();
    EXPECT_NE(text.find("Handling Windows Message: WM_SIZE with width = 0 and height = 0. Setting Minimized True"),
              std::string::npos);
    EXPECT_NE(text.find("CHANGING FROM WINDOWED TO MINIMIZED"), std::string::npos);
    EXPECT_NE(text.find("Setting Minimized False"), std::string::npos);
    EXPECT_NE(text.find("CHANGING FROM MINIMIZED TO WINDOWED"), std::string::npos);
}

TEST_F(HostWindowTest, RenderModesDrawTheNodesInTheirOrders)
{
    Open(400, 300);
    std::string drawn;
    auto* first = new NodeItem(&drawn, 'a');
    auto* second = new NodeItem(&drawn, 'b');
    // Items made with new are initialized by hand here, unlike those that tests take from
    // CreateItem.
    first->Initialize();
    second->Initialize();
    m_log->AddChild("a", first);
    m_log->AddChild("b", second);
    const struct {
        SDL_Keycode key;
        // Reads as name, phase, order. Keys 1 and 2 draw phase 1 alone in the order of adding; 3
        // and 4 draw phase 0 alone in reverse, so "b02 a01 " is the later child first; 5 runs the
        // reversed phase 0 and then phase 1. Orders count from 1.
        const char* order;
    } kModes[] = {
        { SDLK_1, "a11 b12 " }, { SDLK_2, "a11 b12 " },         { SDLK_3, "b02 a01 " },
        { SDLK_4, "b02 a01 " }, { SDLK_5, "b02 a01 a11 b12 " },
    };
    for (const auto& mode : kModes) {
        PushKey(true, mode.key);
        Pump();
        // Emptied just before the frame, so that notes from the previous mode don't run into this
        // one.
        drawn.clear();
        m_window->Render();
        EXPECT_EQ(drawn, mode.order) << "mode " << m_window->GetRenderMode();
    }
}

TEST_F(HostWindowTest, ADigitKeySwitchesTheRenderModeAndStillReachesAFocusedTextInput)
{
    Open(400, 300);
    auto* field = dynamic_cast<Core::CLKTextInputItem*>(GetPackageManager().CreateItem("TextInput"));
    ASSERT_TRUE(field);
    field->SetFrame(LKRect(10, 10, 200, 30));
    m_log->AddChild("field", field);
    // The text has to reach the field rather than the root, so it gets the focus before any input
    // is pushed.
    field->SetKeyFocus();
    // Key down, text, key up is the sequence a real keyboard makes. One digit has to do two things
    // here: select mode 2, one less than the digit, and arrive in the field as text.
    PushKey(true, SDLK_3);
    PushText("3");
    PushKey(false, SDLK_3);
    Pump();
    EXPECT_EQ(m_window->GetRenderMode(), 2);
    auto* input = dynamic_cast<Core::CLKTextInputController*>(field->GetController());
    ASSERT_TRUE(input);
    EXPECT_EQ(input->GetText(), "3");
}

TEST_F(HostWindowTest, BackspaceTabAndEnterArriveAsCharactersAfterTheirKeys)
{
    Open(400, 300);
    // The log declines every event, so nothing is held back from the window on the log's account.
    m_log->handles = false;
    PushKey(true, SDLK_BACKSPACE);
    PushKey(true, SDLK_RGUI);
    // Three characters in UTF-8: an e with an acute accent, the euro sign and a Chinese character.
    // In the Western Windows code page the first is 0xE9 and the second 0x80; the third has no
    // place there and becomes a question mark.
    PushText("\xc3\xa9\xe2\x82\xac\xe4\xb8\x80");
    Pump();
    std::vector<std::pair<int, int>> keys;
    for (const LKKeyData& key : m_log->keys) {
        // A character record is read by its character, the others by their virtual key, so one
        // list checks codes and order together. Backspace shows up twice, as key 8 and then as
        // character 8, although no text event was pushed for it.
        keys.emplace_back(key.kind, key.kind == LKKeyData::Character ? key.character : key.virtualKey);
    }
    // The right Windows key is given as the left one; characters as an ANSI window gets them.
    const std::vector<std::pair<int, int>> expected = {
        { LKKeyData::KeyDown, 8 },      { LKKeyData::Character, 8 },    { LKKeyData::KeyDown, 91 },
        { LKKeyData::Character, 0xE9 }, { LKKeyData::Character, 0x80 }, { LKKeyData::Character, '?' },
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(HostWindowTest, TouchModeTakesOnlyThePrimaryFingerAndNoMouse)
{
    // Switched on before the window is made, so that touch mode holds even where the X server has
    // no touch screen.
    PlatformWindow::CPlatformWindow::EnableTestInput(true);
    m_window->SetTouchMode(true);
    m_window->SetDesignSize(800, 600);
    Open(400, 300);
    ASSERT_TRUE(m_window->IsTouchMode());
    PushButton(true, SDL_BUTTON_LEFT, 10, 10);
    PushButton(false, SDL_BUTTON_LEFT, 10, 10);
    // Finger 1 comes down first and is the primary one until it lifts. Finger 2 comes and goes in
    // between and must leave no trace.
    PushFinger(PlatformWindow::EventKind::FingerDown, 1, 100, 200);
    PushFinger(PlatformWindow::EventKind::FingerDown, 2, 300, 50);
    PushFinger(PlatformWindow::EventKind::FingerMove, 1, 110, 200);
    PushFinger(PlatformWindow::EventKind::FingerUp, 2, 300, 50);
    PushFinger(PlatformWindow::EventKind::FingerUp, 1, 120, 200);
    Pump();
    // The switch is static and so outlives the test. It is turned off before the assertions,
    // because a failing ASSERT leaves the body at once.
    PlatformWindow::CPlatformWindow::EnableTestInput(false);

    // Only finger 1's press and release are kept; its move adds no record and the mouse press is
    // dropped. Client (100, 200) becomes 100 * 2 = 200 and (300 - 200) * 2 = 200, and the release
    // at 120 becomes 240.
    ASSERT_EQ(m_log->pointers.size(), 2u);
    EXPECT_EQ(m_log->pointers[0].kind, LKPointerData::PrimaryButton);
    EXPECT_EQ(m_log->pointers[0].flags, LKPrimaryHeld);
    EXPECT_FLOAT_EQ(m_log->pointers[0].position.x, 200);
    EXPECT_FLOAT_EQ(m_log->pointers[0].position.y, 200);
    EXPECT_EQ(m_log->pointers[1].flags, 0);
    EXPECT_FLOAT_EQ(m_log->pointers[1].position.x, 240);
}

TEST_F(HostWindowTest, TouchModeFallsBackToTheMouseWithoutATouchScreen)
{
    // Test input stays off, so the request depends on the devices that are really there. Without
    // one the window drops touch mode when it opens, and the mouse works again.
    m_window->SetTouchMode(true);
    Open(400, 300);
    if (SDL_GetNumTouchDevices() > 0) {
        GTEST_SKIP() << "this X server has a touch device";
    }
    EXPECT_FALSE(m_window->IsTouchMode());
    PushButton(true, SDL_BUTTON_LEFT, 10, 10);
    Pump();
    EXPECT_EQ(m_log->pointers.size(), 1u);
}

TEST_F(HostWindowTest, AHiddenCursorStaysHiddenWhateverTheItemsAsk)
{
    m_window->SetShowCursor(false);
    Open(400, 300);
    static const LKCursor* hand = GetSystemCursor(LKSystemCursor::Hand);
    // The cast only suits the type of the resource's field; the system cursor itself is shared and
    // not written to.
    CLKCursor resource { "HCURSOR", const_cast<LKCursor*>(hand) };
    Send("SETCURSOR", &resource);
    // A move after the request gives the window a second occasion to set a cursor, and it must
    // stay hidden then too.
    SDL_Event move {};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = WindowId();
    move.motion.x = 50;
    move.motion.y = 50;
    SDL_PushEvent(&move);
    Pump();
    EXPECT_FALSE(PlatformWindow::CPlatformWindow::IsCursorShown());
}

TEST_F(HostWindowTest, SetCursorWithoutDataClearsTheItemsCursorName)
{
    Open(400, 300);
    m_log->SetCursor("hand");
    CLKCursor resource { "HCURSOR", const_cast<LKCursor*>(GetSystemCursor(LKSystemCursor::Hand)) };
    Send("SETCURSOR", &resource);
    // Setting a cursor resource leaves the name alone; only the request without data clears it.
    EXPECT_EQ(m_log->GetCursorName(), "hand");
    Send("SETCURSOR", nullptr);
    EXPECT_EQ(m_log->GetCursorName(), "");
}

TEST_F(HostWindowTest, AnItemThatSetACursorAndWentAwayIsNotAskedAgain)
{
    // Counts what the window asks of the item, in a counter that outlives it; wherever the pointer is, it
    // is over the item.
    class CursorProbe : public Core::CLKItem {
    public:
        explicit CursorProbe(int* asked)
            : m_asked(asked)
        {}
        // Counts through the pointer, which a const method may do, and says yes to every point, so
        // the search for the item under the pointer ends up here.
        bool HitTestLocal(const LKPoint&) const override
        {
            ++*m_asked;
            return true;
        }
        void ClearCursorName() override
        {
            ++*m_asked;
            CLKItem::ClearCursorName();
        }

    private:
        int* m_asked;
    };
    Open(400, 300);
    int asked = 0;
    auto* item = new CursorProbe(&asked);
    item->Initialize();
    item->SetFrame(LKRect(0, 0, 100, 100));
    m_log->AddChild("pointer", item);
    CLKCursor resource { "HCURSOR", const_cast<LKCursor*>(GetSystemCursor(LKSystemCursor::Hand)) };
    // The item itself is the sender, which makes it the one whose cursor the window has to keep
    // track of.
    Send("SETCURSOR", &resource, item);
    const auto moveTo = [this](int x, int y) {
        SDL_Event move {};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = WindowId();
        move.motion.x = x;
        move.motion.y = y;
        SDL_PushEvent(&move);
        Pump();
    };
    // Client y 250 in a window 300 high is 50 upwards, which lies inside the item's frame of 100
    // by 100 at the origin.
    moveTo(50, 250);
    // Shows that the probe is asked while it lives; without this the zero further down would prove
    // nothing.
    EXPECT_GT(asked, 0);

    m_log->DeleteChild(item);
    // Reset after the deletion, so that whatever was counted on the way out does not matter.
    asked = 0;
    moveTo(50, 250);
    // Sent from m_log this time. Both the move and this request would touch the deleted item if
    // the window still held on to it.
    Send("SETCURSOR", nullptr);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(SDL_GetCursor(), PlatformWindow::CPlatformWindow::GetSystemCursor(PlatformWindow::SystemCursor::Arrow));
}

// Under the address sanitizer: three taps in one pump, the first of whose handlers deletes the screen that the
// later ones were aimed at.
TEST_F(HostWindowTest, TapsInOnePumpAfterOneThatDeletedItsScreenReachNothingThatWentAway)
{
    // As the stall runs in a kiosk: on a touch screen.
    PlatformWindow::CPlatformWindow::EnableTestInput(true);
    m_window->SetTouchMode(true);
    Open(400, 300);
    auto* screen = new Core::CLKItem;
    screen->Initialize();
    screen->SetFrame(LKRect(0, 0, 400, 300));
    m_log->AddChild("screen", screen);
    std::vector<std::string> clicks;
    for (const char* id : { "first", "second", "third" }) {
        CLKBaseItem* area = GetPackageManager().CreateItem("MouseArea");
        ASSERT_TRUE(area);
        // The child count is read before the area is added, so the three stand at 0, 130 and 260,
        // with a gap of 30 between them.
        area->SetFrame(LKRect(static_cast<float>(screen->GetChildCount()) * 130, 0, 100, 100));
        screen->AddChild(id, area);
        LKEventDelegate handler;
        handler.method = [this, &clicks, name = std::string(id)](CLKBaseItem*, const LKEventArgument&) {
            clicks.push_back(name);
            // The handler deletes the screen together with the area it was called for, so the
            // window may not touch either of them once it returns.
            if (name == "first") {
                m_log->DeleteChildById("screen");
            }
        };
        area->SetEventHandler("onPrimaryClick", handler);
    }
    for (int tap = 0; tap < 3; ++tap) {
        // Each tap hits the middle of its area: x is 50, 180 and 310, and client y 250 is 50
        // upwards.
        PushFinger(PlatformWindow::EventKind::FingerDown, 1, 50 + tap * 130, 250);
        PushFinger(PlatformWindow::EventKind::FingerUp, 1, 50 + tap * 130, 250);
    }
    // All six finger events are handled in this one call, so the second and third taps are already
    // waiting when the first handler runs.
    Pump();
    PlatformWindow::CPlatformWindow::EnableTestInput(false);
    EXPECT_EQ(clicks, std::vector<std::string>({ "first" }));
    EXPECT_EQ(m_log->FindChild("screen"), nullptr);
}

TEST_F(HostWindowTest, WithoutAWindowThePumpServesWhatItemsPostedUnlessTheirSenderWentAway)
{
    // Open is not called, so no window exists that could give the tree its size; frame and layout
    // are set by hand.
    m_log = new EventLog;
    m_log->handles = false;
    m_window->AddRootItem("screen", m_log);
    m_window->GetItemGraph().SetFrame(LKRect(0, 0, 400, 300));
    m_window->GetItemGraph().LayoutTree();
    std::vector<std::string> clicks;
    for (const char* id : { "kept", "gone" }) {
        CLKBaseItem* area = GetPackageManager().CreateItem("MouseArea");
        ASSERT_TRUE(area);
        // The first area stands at 0 and the second at 200, so that clicks at 50 and 250 each hit
        // one.
        area->SetFrame(LKRect(m_log->GetChildCount() * 200.0f, 0, 100, 100));
        m_log->AddChild(id, area);
        LKEventDelegate handler;
        handler.method = [&clicks, name = std::string(id)](CLKBaseItem*, const LKEventArgument&) {
            clicks.push_back(name);
        };
        area->SetEventHandler("onPrimaryClick", handler);
    }
    // Goes straight to the item graph with design coordinates, y upwards, past SDL. A press and a
    // release on the same spot make up one click.
    const auto click = [this](float x) {
        LKPointerData pointer;
        pointer.kind = LKPointerData::PrimaryButton;
        pointer.position = LKPoint(x, 50);
        pointer.clickCount = 1;
        pointer.flags = LKPrimaryHeld;
        m_window->GetItemGraph().DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &pointer));
        pointer.flags = 0;
        m_window->GetItemGraph().DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &pointer));
    };
    click(50);
    click(250);
    // The clicks have been recognized but are still waiting as posted notifications. That gives
    // the test room to delete one sender before the pump serves them.
    EXPECT_TRUE(clicks.empty());
    m_log->DeleteChildById("gone");
    // Having no window is no reason to end the loop: the pump serves what was posted and returns
    // true. The click from the deleted area is dropped.
    EXPECT_TRUE(Pump());
    EXPECT_EQ(clicks, std::vector<std::string>({ "kept" }));
}

TEST_F(HostWindowTest, ATimerStartedAfterAnotherWasKilledLeavesTheRunningOnesAlone)
{
    Open(400, 300);
    struct Counter {
        void Tick() { ++ticks; }
        int ticks = 0;
    } first, second, third;
    const auto start = [this](const char* name, Counter& counter, float interval) {
        LKTimerRecord timer;
        timer.name = name;
        timer.interval = interval;
        timer.callback = LKTimerCallback::Bind(&counter, &Counter::Tick);
        Send("STARTTIMER", &timer);
    };
    // An interval of 60000 cannot run out during the test, while 1 is soon due. Starting the third
    // after the first was killed checks that it does not take the place of the second, which would
    // then stop ticking.
    start("first", first, 60000);
    start("second", second, 1);
    LKTimerRecord kill;
    kill.name = "first";
    Send("KILLTIMER", &kill);
    start("third", third, 60000);
    // The deadline turns a timer that never fires into a failed expectation instead of an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (second.ticks < 1 && std::chrono::steady_clock::now() < deadline) {
        m_window->WaitForMessages(5);
        Pump();
    }
    EXPECT_GE(second.ticks, 1) << "the second timer still runs";
    EXPECT_EQ(third.ticks, 0);
}

TEST_F(HostWindowTest, LandscapeOnAPortraitDesignWhenAlreadyPortraitDoesNothing)
{
    m_window->SetDesignSize(1080, 1920);
    Open(270, 480);
    // Design and client are both upright already, so the request finds nothing to turn and the
    // sizes stay.
    m_window->SetLandscape(false);
    Pump();
    EXPECT_EQ(m_window->GetDesignWidth(), 1080);
    EXPECT_EQ(m_window->GetClientWidth(), 270);

    // Read without a pump in between: the two sides of the design size are swapped inside the
    // call.
    m_window->SetLandscape(true);
    EXPECT_EQ(m_window->GetDesignWidth(), 1920) << "a fixed design size turns at once";
    EXPECT_EQ(m_window->GetDesignHeight(), 1080);
}

TEST_F(HostWindowTest, CloseDestroysThePlainWindowAndEndsTheLoop)
{
    testing_support::LogCapture log;
    Open(400, 300);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // False is the sign for a loop to stop. Closing and destroying both happen within this one
    // pump, as the two traces show.
    EXPECT_FALSE(Pump());
    EXPECT_FALSE(m_window->HasWindow());
    const std::string text = log.Text();
    EXPECT_NE(text.find("Handling Windows Message: WM_CLOSE"), std::string::npos);
    EXPECT_NE(text.find("Handling Windows Message: WM_DESTROY"), std::string::npos);
}

TEST_F(HostWindowTest, PostedNotificationsWaitForThePumpAndRedrawIsReleasedAtOnce)
{
    Open(400, 300);
    int released = 0;
    const auto post = [this, &released](const char* command) {
        // The release only counts. The token is static so that its address is still good when the
        // pump releases the data after this lambda has returned.
        LKReleaseDelegate release { &released, [](void* count, void*) { ++*static_cast<int*>(count); } };
        static int token = 0;
        m_log->PostNotification(command, "", &token, release);
    };
    LKEventDelegate handler;
    int fired = 0;
    handler.method = [&fired](CLKBaseItem*, const LKEventArgument&) { ++fired; };
    m_log->DeclareEvent("onTick");
    m_log->SetEventHandler("onTick", handler);
    // The release delegate owns this allocation: it deletes the data once the notification is done
    // with, and it does not add to the counter.
    auto* invoke = new InvokeNotificationData { "onTick", nullptr, nullptr };
    m_log->PostNotification(
        "INVOKE", "InvokeNotificationData", invoke,
        LKReleaseDelegate { nullptr, [](void*, void* data) { delete static_cast<InvokeNotificationData*>(data); } });
    // A redraw is finished within the post, so its data is released before the pump runs. The
    // unknown command waits in the queue like the others.
    post("REDRAW");
    EXPECT_EQ(released, 1);
    post("NOSUCHCOMMAND");
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(released, 1);
    Pump();
    EXPECT_EQ(fired, 1);
    // One release comes from the redraw and one from the unknown command, so data is not leaked
    // when nobody knows what to do with it.
    EXPECT_EQ(released, 2) << "an unknown command is released without effect";
}

TEST_F(HostWindowTest, ControllersAreShownAndPropertiesAppliedToTheSender)
{
    Open(400, 300);
    Journal journal;
    RecordingController controller(&journal);
    Send("CONTROLLERCREATEANDSHOW", &controller);
    // The order counts: the controller is connected and attached before it is shown.
    EXPECT_EQ(journal, (Journal { "Connect(1)", "C.OnAttached", "OnShow" }));

    // The memento holds a value for "visible" and changes nothing by itself; the command applies
    // it to the sender, m_log here. The test keeps ownership.
    std::unique_ptr<CLKPropertyMemento> hidden(m_log->CreateMemento<bool>("visible", false));
    ASSERT_TRUE(hidden);
    LKMementoList mementos { hidden.get(), nullptr };
    Send("APPLYPROPERTIES", &mementos);
    EXPECT_FALSE(m_log->IsVisible());
}

TEST_F(HostWindowTest, ClipboardCommandsGoThroughTheSystemClipboard)
{
    Open(400, 300);
    LKClipboardRecord record;
    record.type = LKClipboardRecord::kText;
    record.text = "caf\xc3\xa9";
    Send("SETCLIPBOARD", &record);
    LKClipboardRecord read;
    Send("GETCLIPBOARDTYPE", &read);
    EXPECT_EQ(read.type, LKClipboardRecord::kText);
    // Emptied first, so that the text compared below can only come from this read.
    read.text.clear();
    Send("GETCLIPBOARD", &read);
    EXPECT_EQ(read.text, "caf\xc3\xa9");

    // Setting a record of type kNone leaves nothing on the clipboard to read.
    LKClipboardRecord empty;
    empty.type = LKClipboardRecord::kNone;
    Send("SETCLIPBOARD", &empty);
    LKClipboardRecord after;
    // Filled with values that differ from the expected answer: the type must be overwritten with
    // kNone, while the text must be left as it was.
    after.type = LKClipboardRecord::kText;
    after.text = "kept";
    Send("GETCLIPBOARD", &after);
    EXPECT_EQ(after.type, LKClipboardRecord::kNone);
    EXPECT_EQ(after.text, "kept");
}

TEST_F(HostWindowTest, TimersRunFromThePumpUntilKilled)
{
    Open(400, 300);
    struct Counter {
        void Tick() { ++ticks; }
        int ticks = 0;
    } counter;
    LKTimerRecord timer;
    timer.name = "blink";
    timer.interval = 1;
    timer.callback = LKTimerCallback::Bind(&counter, &Counter::Tick);
    // Killing a name that was never started must have no effect, on the timers started later
    // either.
    LKTimerRecord never;
    never.name = "never started";
    Send("KILLTIMER", &never);
    Send("STARTTIMER", &timer);
    // Two ticks rather than one, because they show that the timer repeats.
    const auto pumpUntilTwoTicks = [this](const Counter& waited) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waited.ticks < 2 && std::chrono::steady_clock::now() < deadline) {
            m_window->WaitForMessages(5);
            Pump();
        }
        EXPECT_GE(waited.ticks, 2);
    };
    pumpUntilTwoTicks(counter);
    Send("KILLTIMER", &timer);
    // Taken right after the kill; the count must still be the same at the end.
    const int ticks = counter.ticks;

    // A second timer ticking twice shows the pump ran timers meanwhile.
    Counter other;
    LKTimerRecord second;
    second.name = "other";
    second.interval = 1;
    second.callback = LKTimerCallback::Bind(&other, &Counter::Tick);
    Send("STARTTIMER", &second);
    pumpUntilTwoTicks(other);
    // Stopped before its counter goes out of scope, since the callback holds the counter's
    // address.
    Send("KILLTIMER", &second);
    EXPECT_EQ(counter.ticks, ticks);
}

TEST_F(HostWindowTest, RestartingATimerByNameReplacesTheRunningOne)
{
    Open(400, 300);
    struct Counter {
        void Tick() { ++ticks; }
        int ticks = 0;
    } replaced, restarted, witness;
    const auto start = [this](const char* name, Counter& counter) {
        LKTimerRecord timer;
        timer.name = name;
        timer.interval = 1;
        timer.callback = LKTimerCallback::Bind(&counter, &Counter::Tick);
        Send("STARTTIMER", &timer);
    };
    // Both starts come before any pump, so neither timer has had a chance to tick. A single kill
    // by name must then be enough to silence both.
    start("blink", replaced);
    start("blink", restarted);
    LKTimerRecord kill;
    kill.name = "blink";
    Send("KILLTIMER", &kill);
    // A timer started after them ticking twice shows the pump ran every due timer meanwhile.
    start("witness", witness);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (witness.ticks < 2 && std::chrono::steady_clock::now() < deadline) {
        m_window->WaitForMessages(5);
        Pump();
    }
    kill.name = "witness";
    Send("KILLTIMER", &kill);
    // An ASSERT, because zero ticks in the other two mean something only if the pump did run
    // timers.
    ASSERT_GE(witness.ticks, 2);
    EXPECT_EQ(replaced.ticks, 0) << "the timer replaced by the restart still ran";
    EXPECT_EQ(restarted.ticks, 0);
}

TEST_F(HostWindowTest, CaretIsPlacedInClientPixelsFromTheSendersPoint)
{
    // Design units are twice the client pixels, so the caret's point (100, 200) and its size of 4
    // by 40 are halved. The log fills the design, so its own coordinates need no offset.
    m_window->SetDesignSize(800, 600);
    Open(400, 300);
    LKCaretRecord caret;
    caret.position = LKPoint(100, 200);
    caret.width = 4;
    caret.height = 40;
    Send("SHOWCARET", &caret);
    EXPECT_TRUE(m_window->IsCaretShown());
    EXPECT_TRUE(m_window->GetCaret().IsShown());
    // (50, 100) in client units y up; its top-left y downwards is 300 - 100 - 20.
    EXPECT_FLOAT_EQ(m_window->GetCaret().GetPosition().x, 50);
    EXPECT_FLOAT_EQ(m_window->GetCaret().GetPosition().y, 180);
    EXPECT_FLOAT_EQ(m_window->GetCaret().GetSize().y, 20);
    Send("HIDECARET", nullptr);
    EXPECT_FALSE(m_window->GetCaret().IsShown());
}

TEST_F(HostWindowTest, TheDefaultCompositorDrawsTheTreeWithGLOverBlack)
{
    // Replaces the fixture's window with one that makes its own compositor. m_compositor belonged
    // to the replaced window and is not used from here on.
    m_window = std::make_unique<CLKWnd>();
    auto* gl = dynamic_cast<CGLCompositor*>(m_window->GetCompositor());
    ASSERT_TRUE(gl);
    // Keeps the finished picture, so that ReadPixels can fetch it after the frame was presented.
    gl->KeepPresentedFrames(true);
    m_window->SetDesignSize(400, 200);
    const int rect[4] = { 0, 0, 200, 100 };
    ASSERT_TRUE(m_window->Create(0, rect, true, "gl window test"));
    CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
    CLKBaseItem* red = GetPackageManager().CreateItem("Rectangle");
    ASSERT_TRUE(layer && red);
    // The left half of the design, red; the rest is the cleared back buffer.
    red->SetFrame(LKRect(0, 0, 200, 200));
    red->SetProperty("color", "#ffff0000");
    layer->AddChild("red", red);
    m_window->AddRootItem("screen", layer);
    m_window->PumpMessages();
    m_window->Render();
    // The pump presented nothing by itself; the one frame comes from Render.
    ASSERT_EQ(m_window->GetPresentedFrames(), 1);
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(gl->ReadPixels(pixels, width, height));
    ASSERT_EQ(width, 200);
    ASSERT_EQ(height, 100);
    // The index is row * width + column and the mask drops the alpha byte. The red rectangle
    // covers design x 0 to 200 of 400, which is pixels 0 to 100 of 200: column 50 is red and
    // column 150 is black.
    EXPECT_EQ(pixels[50 * 200 + 50] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(pixels[50 * 200 + 150] & 0xFFFFFFu, 0u);
}

// Sizes from a campaign or a script past what the renderer can hold: layers, items, a text input's caret and a
// caret asked for outright. The window keeps drawing every other item, frame after frame.
TEST_F(HostWindowTest, SizesPastTheRenderersLimitsLeaveTheOtherItemsDrawn)
{
    testing_support::LogCapture log;
    m_window = std::make_unique<CLKWnd>();
    auto* gl = dynamic_cast<CGLCompositor*>(m_window->GetCompositor());
    ASSERT_TRUE(gl);
    gl->KeepPresentedFrames(true);
    m_window->SetDesignSize(400, 300);
    const int rect[4] = { 0, 0, 400, 300 };
    ASSERT_TRUE(m_window->Create(0, rect, true, "gl window test"));
    CLKPackageManager& manager = GetPackageManager();
    // Returns the new item, so that calls can be nested: the inner one makes a layer and the outer
    // one puts a rectangle into it. Without a color the item keeps its own.
    auto add = [&manager](CLKBaseItem* parent, const char* type, const LKRect& frame, const char* color = nullptr) {
        CLKBaseItem* item = manager.CreateItem(type);
        item->SetFrame(frame);
        if (color) {
            item->SetProperty("color", color);
        }
        parent->AddChild("", item);
        return item;
    };
    CLKBaseItem* screen = manager.CreateItem("Item");
    screen->SetFrame(LKRect(0, 0, 400, 300));
    add(add(screen, "Layer", LKRect(0, 0, 100, 100)), "Rectangle", LKRect(0, 0, 100, 100), "#ffff0000");
    // Each huge layer shows the part at its origin.
    add(add(screen, "Layer", LKRect(100, 0, 1e8f, 100)), "Rectangle", LKRect(0, 0, 50, 50), "#ff00ff00");
    // As a float this number is rounded up to 2147483648, one more than the largest 32-bit int, so
    // it also tests the conversion to whole pixels.
    add(add(screen, "Layer", LKRect(150, 0, 50, 2147483647.0f)), "Rectangle", LKRect(0, 0, 50, 50), "#ff0000ff");
    // Huge items in a layer of a sane size: a rectangle, a text as the campaign's text overlays make it, then a
    // rectangle drawn after them.
    CLKBaseItem* items = add(screen, "Layer", LKRect(200, 0, 100, 100));
    add(items, "Rectangle", LKRect(0, 0, 1e8f, 20), "#ffffff00");
    CLKBaseItem* overlay = add(items, "Text", LKRect(0, 0, 2147483647.0f, 100));
    overlay->SetProperty("text", CTString("Today only"));
    add(items, "Rectangle", LKRect(0, 50, 100, 50), "#ffff00ff");
    auto* field = dynamic_cast<Core::CLKTextInputItem*>(add(screen, "TextInput", LKRect(10, 120, 380, 170)));
    ASSERT_TRUE(field);
    // A huge font makes for a huge caret, which reaches the renderer by way of the focused field
    // rather than by a direct request.
    field->SetProperty<float>("font-size", 15000);
    m_window->AddRootItem("screen", screen);
    field->SetKeyFocus();
    m_window->PumpMessages();
    ASSERT_TRUE(m_window->IsCaretShown());
    m_window->Render();
    // A caret asked for outright over the red square, its foot at 20: cut to the renderer's limit, it keeps its
    // foot. The first frame after it is shown draws it lit.
    LKCaretRecord caret;
    // Relative to the field, whose corner is at (10, 120): the foot lands on (50, 20) in the
    // design, inside the red square.
    caret.position = LKPoint(40, -100);
    caret.width = 2;
    caret.height = 100000;
    // The field is named as the sender because m_log is null in this test.
    Send("SHOWCARET", &caret, field);
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    // The rows run from the top downwards, so y is turned round: yUp 50 in a picture 300 high is
    // row 249. The captures are by reference because each frame fills the pixels anew.
    const auto at = [&](int x, int yUp) {
        return pixels[static_cast<size_t>(height - 1 - yUp) * width + x] & 0xFFFFFFu;
    };
    for (int frame = 0; frame < 3; ++frame) {
        m_window->Render();
        ASSERT_TRUE(gl->ReadPixels(pixels, width, height));
        ASSERT_EQ(width, 400);
        // One point from each of the items of ordinary size and from each of the huge ones, in
        // every frame, so that a failure in one layer or item cannot quietly take its neighbours
        // along.
        EXPECT_EQ(at(20, 50), 0xFF0000u);
        EXPECT_EQ(at(125, 25), 0x00FF00u);
        EXPECT_EQ(at(175, 25), 0x0000FFu);
        EXPECT_EQ(at(250, 10), 0xFFFF00u);
        EXPECT_EQ(at(250, 75), 0xFF00FFu);
        // The caret blinks, so only the first frame is sure to show it: dark at 50 upwards, with
        // the red still visible at 15, below its foot.
        if (frame == 0) {
            EXPECT_EQ(at(50, 50), 0u);
            EXPECT_EQ(at(50, 15), 0xFF0000u);
        }
        m_window->PumpMessages();
    }
    // One frame before the caret was asked for and three in the loop.
    EXPECT_EQ(m_window->GetPresentedFrames(), 4);
    GLint maxSide = 0;
    // The limit depends on the driver, so it is asked for rather than written down. Only the side
    // that is too long is cut to it; the other keeps its length.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const std::string side = std::to_string(maxSide);
    EXPECT_TRUE(log.Has("Surface sized 100000000x100 is past what the renderer can hold, made " + side + "x100"));
    EXPECT_TRUE(log.Has("Surface sized 2x100000 is past what the renderer can hold, made 2x" + side));
    EXPECT_FALSE(log.Has("Failed to create D3D resources"));
}

class MenuTest : public HostWindowTest {
protected:
    // Every command entry is bound to this method, so the number passed in is all that tells them
    // apart.
    void OnChoice(int number) { chosen.push_back(number); }

    LKMenuRecord Menu()
    {
        LKMenuRecord menu;
        menu.position = LKPoint(20, 280);
        // Kinds 0 and 1 alternate, and only kind 1 gets a label. An entry's position in the list
        // therefore differs from its number among the commands.
        for (int kind : { 0, 1, 0, 1 }) {
            LKMenuEntry entry;
            entry.kind = kind;
            entry.label = kind ? "Command" : "";
            entry.action = LKMenuAction::Bind(this, &MenuTest::OnChoice);
            menu.entries.push_back(entry);
        }
        return menu;
    }

    std::vector<int> chosen;
};

TEST_F(MenuTest, ChoosingTheSecondCommandCallsItsActionWithOne)
{
    Open(400, 300);
    LKMenuRecord menu = Menu();
    // The keys are pushed before the menu is shown because the command returns only when the menu
    // has closed; it takes its input from the queue in the meantime.
    PushKey(true, SDLK_DOWN);
    PushKey(true, SDLK_DOWN);
    PushKey(true, SDLK_RETURN);
    Send("SHOWMENU", &menu);
    // Two steps down pass over the entries of kind 0 and reach the second command, the fourth
    // entry. The action gets 1, its number among the commands counted from 0, and not 3.
    EXPECT_EQ(chosen, std::vector<int> { 1 });
    EXPECT_EQ(m_window->GetOpenMenu(), nullptr);
}

TEST_F(MenuTest, ADismissedMenuCallsNoAction)
{
    Open(400, 300);
    LKMenuRecord menu = Menu();
    // A command is highlighted before Escape, so the test shows that a highlight alone does not
    // count as a choice.
    PushKey(true, SDLK_DOWN);
    PushKey(true, SDLK_ESCAPE);
    Send("SHOWMENU", &menu);
    // A press outside the menu dismisses it too.
    PushButton(true, SDL_BUTTON_LEFT, 390, 290);
    Send("SHOWMENU", &menu);
    EXPECT_TRUE(chosen.empty());
}

}  // namespace
