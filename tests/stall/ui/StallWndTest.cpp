/*
 * Tests how the stall window turns mouse and finger input into reports and pointer events, and how
 * its guard drops input while presses come too quickly. The tests call the window's handlers
 * directly and set the time through m_now, so no display and no waiting are needed. A press is
 * first recorded by the guard, and only while the sensor is good does it go on to the reports and
 * the root item. Both ends are recorded, in m_reports and in m_root, and most tests compare the
 * two.
 */
#include "stall/StallConfig.h"
#include "stall/ui/StallWnd.h"

#include "RecordingStallWndReports.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "platform/message_window/MessageWindow.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/Timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using PlatformWindow::Event;
using PlatformWindow::EventKind;
using ::testing::ElementsAre;

// A clock second starts at 0 ms.
constexpr int64_t kStart = 86400;

// AtMs(500) is 86400500, half a second into a clock second. The base has to lie on a whole second,
// because the guard compares whole seconds and the cases count on where the turn falls.
int64_t AtMs(int64_t ms) { return kStart * 1000 + ms; }

// `count` presses `stepMs` apart from `firstMs` on.
std::vector<int64_t> Burst(int count, int64_t firstMs, int64_t stepMs)
{
    // Burst(25, 0, 30) ends at 24 * 30 = 720 ms, inside one second; started at 500 it ends at 1220
    // ms, in the next one.
    std::vector<int64_t> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(firstMs + i * stepMs);
    }
    return times;
}

// The root item: keeps every pointer event it gets and handles it.
class PointerLog : public Core::CLKItem {
public:
    bool HandleEvent(const CLKInputEvent& event) override
    {
        if (event.type == CLKInputEvent::Pointer) {
            // Kept as a copy, so that a test can look at it after the event has been handled.
            events.push_back(*static_cast<const LKPointerData*>(event.data));
            if (onPointer) {
                // Called after the event is stored, so the callback can read it as the last entry.
                onPointer();
            }
        }
        return true;
    }
    std::vector<LKPointerData> events;
    std::function<void()> onPointer;
};

// The window's handlers, called as the window's event pump calls them.
class TestStallWnd : public CStallWnd {
public:
    using CStallWnd::CStallWnd;
    using CStallWnd::OnButtonDoubleClick;
    using CStallWnd::OnButtonDown;
    using CStallWnd::OnButtonUp;
    using CStallWnd::OnClose;
    using CStallWnd::OnDestroyed;
    using CStallWnd::OnSize;
    using CStallWnd::OnTouch;
};

// A window without a display: design 1920x1080 on a client area of 960x540, the Sensors defaults unless a
// case sets its own, a clock the test sets.
class StallWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        // Takes away a quit message left by something earlier, so that a test sees only the one it
        // causes.
        TakeQuitMessage();
    }
    void TearDown() override
    {
        // The window goes before the configuration is deleted, and m_root must not be used from
        // here on.
        m_window.reset();
        DeleteConfiguration();
        TakeQuitMessage();
    }

    // Call this before Window, which runs the sensor check's initialisation.
    void SetSensors(bool enabled, int eventLimit, int timeLimit, int badDelay)
    {
        g_pConfiguration->SetBool("Sensors", "ScreenBadSensorCheckEnabled", enabled, "Test");
        g_pConfiguration->SetInt("Sensors", "ScreenEventLimit", eventLimit, "Test");
        g_pConfiguration->SetInt("Sensors", "ScreenTimeLimitSeconds", timeLimit, "Test");
        g_pConfiguration->SetInt("Sensors", "ScreenBadTimeDelaySeconds", badDelay, "Test");
    }

    TestStallWnd& Window(bool touchMode = false)
    {
        // Each call replaces the window, so a reference or an m_root from an earlier call is no
        // longer valid. The reports are not replaced and keep their old entries.
        m_window = std::make_unique<TestStallWnd>(std::make_unique<testing_support::RecordingCompositor>());
        m_window->SetReports(m_reports);
        // Reads m_now at each call, so a test moves the time on by setting that member.
        m_window->SetClock([this] { return m_now; });
        m_window->InitScreenSensorCheck();
        m_window->SetTouchMode(touchMode);
        m_window->SetDesignSize(1920, 1080);
        // The client area is half the design in each direction, and the design's y axis runs
        // upwards. Client (480, 135) becomes x = 480 * 2 = 960 and y = 1080 - 135 * 2 = 810, the
        // position most tests expect.
        m_window->OnSize(960, 540);
        // Handed over to the window as a plain pointer; the fixture keeps it only to read the
        // events and does not delete it.
        m_root = new PointerLog;
        m_window->AddRootItem("screen", m_root);
        return *m_window;
    }

    // Mouse presses with their releases at client (480, 135), the k-th at times[k].
    void Clicks(const std::vector<int64_t>& times)
    {
        for (int64_t ms : times) {
            // Press and release share one time, and only presses count for the guard, so the list
            // holds one entry per click.
            m_now = AtMs(ms);
            m_window->OnButtonDown(1, 480, 135);
            m_window->OnButtonUp(0, 480, 135);
        }
    }

    int Count(const std::string& call) const
    {
        return static_cast<int>(std::count(m_reports.calls.begin(), m_reports.calls.end(), call));
    }

    testing_support::LogCapture m_log;
    RecordingStallWndReports m_reports;
    int64_t m_now = AtMs(0);
    std::unique_ptr<TestStallWnd> m_window;
    PointerLog* m_root = nullptr;
};

// One run of presses, in milliseconds from kStart, with the settings it is judged by.
struct SensorCase {
    const char* name;
    bool enabled;
    int eventLimit;
    int timeLimit;
    std::vector<int64_t> pressMs;
    bool goodAfter;
};

TEST_F(StallWndTest, ScreenSensorGoesBadWhenPressesComeTooQuickly)
{
    // A press turns the sensor bad when it and the presses before it reach the event limit within
    // a span of fewer whole clock seconds than the time limit. With limits 3 and 5, presses at 0,
    // 2000 and 4900 ms span 4 seconds and are bad; with the last at 5000 ms the span is 5 and the
    // sensor stays good. A limit of 1 or less switches the judgement off.
    const SensorCase cases[] = {
        { "25 presses in one clock second", true, 25, 1, Burst(25, 0, 30), false },
        { "24 presses in one clock second", true, 25, 1, Burst(24, 0, 30), true },
        // Whole seconds of the clock are compared: 0.72 s across a second's turn is a span of 1.
        { "25 presses across a clock second", true, 25, 1, Burst(25, 500, 30), true },
        { "50 presses in one clock second", true, 25, 1, Burst(50, 0, 10), false },
        { "3 presses within 5 seconds", true, 3, 5, { 0, 2000, 4900 }, false },
        { "3 presses 5 seconds apart", true, 3, 5, { 0, 2000, 5000 }, true },
        { "check disabled", false, 25, 1, Burst(30, 0, 10), true },
        { "event limit 0", true, 0, 1, Burst(30, 0, 10), true },
        { "negative event limit", true, -5, 1, Burst(30, 0, 10), true },
        // One press has no span: judged, every press would turn the sensor bad.
        { "event limit 1", true, 1, 1, { 0, 10000, 20000 }, true },
    };
    for (const SensorCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSensors(c.enabled, c.eventLimit, c.timeLimit, 1);
        Window();
        // The reports outlive the window of the case before, so its entries have to go.
        m_reports.calls.clear();
        m_log.Messages();
        for (int64_t ms : c.pressMs) {
            m_now = AtMs(ms);
            m_window->RecordScreenEvent();
        }
        EXPECT_EQ(m_window->IsScreenSensorGood(), c.goodAfter);
        const std::string bad = "BadSensor " + std::to_string(c.eventLimit) + " " + std::to_string(c.timeLimit);
        // Exactly one report, even for the 50 presses that go on for another 25 after the sensor
        // turned bad.
        EXPECT_EQ(Count(bad), c.goodAfter ? 0 : 1);
        const std::vector<std::string> warning { "Warning | Screen events coming too quickly, sensor is bad" };
        EXPECT_EQ(m_log.Messages(), c.goodAfter ? std::vector<std::string>() : warning);
    }
}

// A store's update of the limit to 1, read as the next start reads it: single clicks seconds apart are touches.
TEST_F(StallWndTest, AfterAnUpdateOfTheEventLimitToOneEachClickIsATouch)
{
    testing_support::TempDir dir;
    dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + dir.Str() + R"(root" } })");
    LoadAppConfig(dir.Str() + "prog/");
    Json::Value update;
    update["Sensors"]["ScreenEventLimit"] = 1;
    ASSERT_TRUE(ReplaceConfigFile(update, "TUNING", dir.Str() + "prog/"));
    // From here on the steps are those of a new start: defaults, application file, tuning file.
    // The 1 was given only to ReplaceConfigFile, so finding it below proves that it went through
    // the file.
    RegisterConfigDefaults();
    LoadAppConfig(dir.Str() + "prog/");
    LoadTuningConfig();
    ASSERT_EQ(g_pConfiguration->GetInt("Sensors", "ScreenEventLimit"), 1);

    Window();
    Clicks({ 0, 10000, 20000 });
    EXPECT_TRUE(m_window->IsScreenSensorGood());
    // Three clicks give a press and a release each.
    EXPECT_EQ(m_root->events.size(), 6u);
    EXPECT_EQ(Count("BadSensor 1 1"), 0);
}

TEST_F(StallWndTest, TwentyFifthQuickPressIsNeitherReportedNorDispatched)
{
    Window();
    Clicks(Burst(24, 0, 30));
    ASSERT_TRUE(m_window->IsScreenSensorGood());
    // 24 clicks with two events each: one press short of the limit.
    ASSERT_EQ(m_root->events.size(), 48u);
    m_reports.calls.clear();

    // 900 ms is still in the clock second of the first press, so this 25th press completes the
    // limit. Its release and the double-click after it are dropped as well.
    m_now = AtMs(900);
    m_window->OnButtonDown(1, 480, 135);
    m_window->OnButtonUp(0, 480, 135);
    m_window->OnButtonDoubleClick(1, 480, 135);
    EXPECT_FALSE(m_window->IsScreenSensorGood());
    EXPECT_THAT(m_reports.calls, ElementsAre("BadSensor 25 1"));
    EXPECT_EQ(m_root->events.size(), 48u);
}

TEST_F(StallWndTest, SensorRecoversOnlyAfterAQuietDelay)
{
    Window();
    Clicks(Burst(25, 0, 30));
    ASSERT_FALSE(m_window->IsScreenSensorGood());
    m_log.Messages();
    m_reports.calls.clear();

    // A press every 0.5 s keeps it bad: each one moves the end of the quiet second on.
    for (int64_t ms = 1000; ms <= 3000; ms += 500) {
        // Each press is followed by a check 499 ms later, well inside the quiet second that the
        // press started anew.
        m_now = AtMs(ms);
        m_window->OnButtonDown(1, 480, 135);
        m_now = AtMs(ms + 499);
        m_window->CheckScreenSensorRecovery();
        EXPECT_FALSE(m_window->IsScreenSensorGood()) << ms;
    }
    // The last press was at 3000 ms, so one millisecond short of 4000 the sensor must still be
    // bad.
    m_now = AtMs(3999);
    m_window->CheckScreenSensorRecovery();
    EXPECT_FALSE(m_window->IsScreenSensorGood());
    m_now = AtMs(4000);
    m_window->CheckScreenSensorRecovery();
    // A second check right after the recovery must not report or log it again.
    m_window->CheckScreenSensorRecovery();
    EXPECT_TRUE(m_window->IsScreenSensorGood());
    EXPECT_THAT(m_reports.calls, ElementsAre("SensorOk"));
    EXPECT_THAT(m_log.Messages(), ElementsAre("Info | Screen time delay elapsed, sensor is good again"));

    // The first press after the recovery goes through normally: the burst from before is not held
    // against it.
    m_window->OnButtonDown(1, 480, 135);
    EXPECT_THAT(m_reports.calls, ElementsAre("SensorOk", "Down 960 810"));
}

// The stall sets its own wall clock: a guard counting on it would keep input dropped while the clock was
// set back. Unless a test replaces it, the guard reads the monotonic clock.
TEST_F(StallWndTest, TheSensorGuardCountsOnTheMonotonicClock)
{
    // Built directly, because the fixture's Window would replace the clock that is looked at here.
    CStallWnd window(std::make_unique<testing_support::RecordingCompositor>());
    // target gives a pointer only if the stored callable has exactly this type. A lambda wrapped
    // around the same function would give null and fail the next line.
    const auto* clock = window.GetClock().target<int64_t (*)()>();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(*clock, &MonotonicMilliseconds);
}

TEST_F(StallWndTest, MousePressReleaseAndDoubleClickAreReportedAtTheDesignPosition)
{
    Window();
    m_window->OnButtonDown(1, 480, 135);
    m_window->OnButtonUp(0, 480, 135);
    m_window->OnButtonDoubleClick(1, 480, 135);
    EXPECT_THAT(m_reports.calls, ElementsAre("Down 960 810", "Up 960 810", "Down 960 810"));
    ASSERT_EQ(m_root->events.size(), 3u);
    // A double-click counts as a press with click count 2, and the button is held again; a release
    // keeps the count 1 but has the held flag cleared.
    const int clicks[] = { 1, 1, 2 };
    const int held[] = { 1, 0, 1 };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_root->events[i].kind, LKPointerData::PrimaryButton);
        EXPECT_EQ(m_root->events[i].position, LKPoint(960, 810));
        EXPECT_EQ(m_root->events[i].clickCount, clicks[i]);
        EXPECT_EQ(m_root->events[i].flags & LKPrimaryHeld, held[i]);
    }

    // Double-clicks are not presses: 24 presses and any number of double-clicks keep the sensor good.
    Clicks(Burst(23, 0, 10));
    // One press above and 23 here make 24 in the same clock second. If double-clicks counted, the
    // first of these would reach the limit of 25.
    for (int i = 0; i < 5; ++i) {
        m_window->OnButtonDoubleClick(1, 480, 135);
    }
    EXPECT_TRUE(m_window->IsScreenSensorGood());
}

TEST_F(StallWndTest, TouchModeIgnoresTheMouse)
{
    Window(true);
    // 30 presses within 290 ms would turn the sensor bad if the mouse were still recorded in this
    // mode.
    Clicks(Burst(30, 0, 10));
    m_window->OnButtonDoubleClick(1, 480, 135);
    EXPECT_TRUE(m_reports.calls.empty());
    EXPECT_TRUE(m_root->events.empty());
    EXPECT_TRUE(m_window->IsScreenSensorGood());
}

Event Finger(EventKind kind, int64_t finger, int x, int y)
{
    Event event;
    event.kind = kind;
    event.fingerId = finger;
    event.x = x;
    event.y = y;
    return event;
}

TEST_F(StallWndTest, PrimaryFingerIsDispatchedAndOtherFingersAreCountedTogether)
{
    Window(true);
    // Finger 7 comes down first and is the primary touch until it lifts. Its move is neither
    // reported nor dispatched, but its release carries the new position: client (240, 270) is
    // design (480, 540). Finger 8 reaches the reports only as a total of downs and ups, given once
    // at the end of the pass, although it lifted before finger 7.
    m_window->OnTouch({
        Finger(EventKind::FingerDown, 7, 480, 135),
        Finger(EventKind::FingerDown, 8, 100, 100),
        Finger(EventKind::FingerMove, 7, 240, 270),
        Finger(EventKind::FingerMove, 8, 110, 100),
        Finger(EventKind::FingerUp, 8, 110, 100),
        Finger(EventKind::FingerUp, 7, 240, 270),
    });
    EXPECT_THAT(m_reports.calls, ElementsAre("Down 960 810", "Up 480 540", "Secondary 1 1"));
    ASSERT_EQ(m_root->events.size(), 2u);
    EXPECT_EQ(m_root->events[0].position, LKPoint(960, 810));
    EXPECT_EQ(m_root->events[0].flags & LKPrimaryHeld, LKPrimaryHeld);
    EXPECT_EQ(m_root->events[0].clickCount, 1);
    EXPECT_EQ(m_root->events[1].position, LKPoint(480, 540));
    EXPECT_EQ(m_root->events[1].flags & LKPrimaryHeld, 0);

    // The next finger down, alone on the screen, is the primary touch.
    m_reports.calls.clear();
    // Client y 540 is the bottom edge, which is 0 in the design.
    m_window->OnTouch({ Finger(EventKind::FingerDown, 9, 0, 540), Finger(EventKind::FingerUp, 9, 0, 540) });
    EXPECT_THAT(m_reports.calls, ElementsAre("Down 0 0", "Up 0 0"));
}

TEST_F(StallWndTest, TouchesWhileTheSensorIsBadAreRecordedButDropped)
{
    Window(true);
    // The first 24 taps give 48 events; the 25th, at 240 ms, is the one that turns the sensor bad
    // and goes no further.
    for (int i = 0; i < 25; ++i) {
        m_now = AtMs(i * 10);
        m_window->OnTouch({ Finger(EventKind::FingerDown, 1, 480, 135), Finger(EventKind::FingerUp, 1, 480, 135) });
    }
    EXPECT_FALSE(m_window->IsScreenSensorGood());
    EXPECT_EQ(Count("Down 960 810"), 24);
    EXPECT_EQ(Count("BadSensor 25 1"), 1);
    EXPECT_EQ(m_root->events.size(), 48u);

    // Still recorded: the quiet second counts from the last touch.
    m_now = AtMs(1500);
    m_window->OnTouch({ Finger(EventKind::FingerDown, 2, 480, 135), Finger(EventKind::FingerUp, 2, 480, 135) });
    // Recovery counts milliseconds, not clock seconds: from 1500 to 2400 ms only 900 have passed,
    // although the second has turned.
    m_now = AtMs(2400);
    m_window->CheckScreenSensorRecovery();
    EXPECT_FALSE(m_window->IsScreenSensorGood());
    EXPECT_EQ(m_root->events.size(), 48u);
}

TEST_F(StallWndTest, OutsideTouchModeThePrimaryFingerActsAsTheMouse)
{
    Window(false);
    // The second finger leaves no trace here, not even in a "Secondary" report as it would in
    // touch mode.
    m_window->OnTouch({
        Finger(EventKind::FingerDown, 1, 480, 135),
        Finger(EventKind::FingerDown, 2, 10, 10),
        Finger(EventKind::FingerUp, 2, 10, 10),
        Finger(EventKind::FingerUp, 1, 480, 135),
    });
    EXPECT_THAT(m_reports.calls, ElementsAre("Down 960 810", "Up 960 810"));
    EXPECT_EQ(m_root->events.size(), 2u);
}

// The fingers of one pass: each reaches the tree only after what the ones before it queued has run, as
// between two touch messages.
TEST_F(StallWndTest, EachFingerOfAPassWaitsForWhatTheFingersBeforeItQueued)
{
    for (const bool touchMode : { true, false }) {
        Window(touchMode);
        // Made anew for each mode and captured by reference, so whatever was queued has to run
        // before this round ends.
        std::vector<std::string> seen;
        LKEventDelegate queued;
        queued.method = [&seen](CLKBaseItem*, const LKEventArgument&) { seen.push_back("queued"); };
        m_root->DeclareEvent("onQueued");
        m_root->SetEventHandler("onQueued", queued);
        m_root->onPointer = [this, &seen] {
            seen.push_back(m_root->events.back().flags & LKPrimaryHeld ? "down" : "up");
            // Posted and not called, so "queued" appears only when the window runs its
            // notifications. That makes the order in the list show whether a finger waited.
            m_root->PostNotification("INVOKE", "InvokeNotificationData",
                                     new InvokeNotificationData { "onQueued", nullptr, nullptr },
                                     LKReleaseDelegate { nullptr, [](void*, void* data) {
                                                            // The data was made with new and comes back without
                                                            // its type, so it must be cast to that type before
                                                            // it is deleted.
                                                            delete static_cast<InvokeNotificationData*>(data);
                                                        } });
        };
        m_window->OnTouch({ Finger(EventKind::FingerDown, 1, 480, 135), Finger(EventKind::FingerUp, 1, 480, 135),
                            Finger(EventKind::FingerDown, 2, 100, 100), Finger(EventKind::FingerUp, 2, 100, 100) });
        // No finger follows the last release, so what it queued has to be run by hand.
        m_window->RunPosted();
        EXPECT_THAT(seen, ElementsAre("down", "queued", "up", "queued", "down", "queued", "up", "queued"))
            << (touchMode ? "in touch mode" : "as the mouse");
    }
}

// A notification that posts itself again holds a finger back only so long: the finger still reaches the tree.
TEST_F(StallWndTest, ANotificationThatPostsItselfAgainDoesNotHoldAFingerForEver)
{
    Window(true);
    int served = 0;
    // Declared before the handler that calls it and filled in after the handler is registered,
    // because the two refer to each other.
    std::function<void()> post;
    LKEventDelegate again;
    again.method = [&served, &post](CLKBaseItem*, const LKEventArgument&) {
        ++served;
        post();
    };
    m_root->DeclareEvent("onAgain");
    m_root->SetEventHandler("onAgain", again);
    post = [this] {
        m_root->PostNotification("INVOKE", "InvokeNotificationData",
                                 new InvokeNotificationData { "onAgain", nullptr, nullptr },
                                 LKReleaseDelegate { nullptr, [](void*, void* data) {
                                                        delete static_cast<InvokeNotificationData*>(data);
                                                    } });
    };
    // Starts the chain: each run of the handler posts the next, so waiting for an empty queue
    // would not end.
    post();
    // That this call returns at all is part of the test.
    m_window->OnTouch({ Finger(EventKind::FingerDown, 1, 480, 135) });
    EXPECT_EQ(m_root->events.size(), 1u);
    EXPECT_GT(served, 0);
}

TEST_F(StallWndTest, CloseAsksForTheQuitAndDestroyedDoesNot)
{
    Window();
    EXPECT_TRUE(m_window->OnClose());
    // Taking the message also removes it, so the check after OnDestroyed sees only what that call
    // asked for.
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_TRUE(m_window->OnDestroyed());
    EXPECT_FALSE(TakeQuitMessage());
}

}  // namespace
