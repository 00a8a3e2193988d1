#include "stall/ui/UIManager.h"

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "platform/system/SystemReader.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "utilities/configuration/Configuration.h"

#include "lumenkraft/support/RecordingCompositor.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "support/BuildPaths.h"

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// Counts what the UI manager asks of the device behind the window.
class CountingCompositor : public testing_support::RecordingCompositor {
public:
    void Shake() override { ++shakes; }
    void SetFullscreen(bool fullscreen) override { fullscreenCalls.push_back(fullscreen); }

    int shakes = 0;
    // Keeps the order of the calls, so a window that leaves fullscreen and enters it again can be
    // told from one that was not touched.
    std::vector<bool> fullscreenCalls;
};

// A mode that writes every step the UI manager takes on it as "<name> <step>".
class RecordingMode : public CBaseUIMode {
public:
    // All modes of one TestUI write to the same list, which is what makes the order of steps
    // across modes testable. The list is held by reference and has to outlive the modes.
    explicit RecordingMode(std::vector<std::string>& calls)
        : m_calls(calls)
    {}

    void ReloadConfig() override { Record("ReloadConfig"); }
    void Load() override { Record("Load"); }
    void Activate() override { Record("Activate"); }
    void Deactivate() override { Record("Deactivate"); }
    void Unload() override { Record("Unload"); }
    void Shutdown() override { Record("Shutdown"); }
    void Tick() override { Record("Tick"); }
    // Records the address as the mode sees it, which shows that the manager has removed its own
    // hop. The packet is owned here and freed on return.
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet) override
    {
        Record("HandlePacket " + packet->GetVerb() + " " + packet->GetResource() + " to " + packet->GetTo());
    }

private:
    // The name is read at each step and not at construction: the factory in TestUI drops the name
    // it is given, so the mode must have received it by its first recorded step, Load.
    void Record(const std::string& step) { m_calls.push_back(GetName() + " " + step); }

    std::vector<std::string>& m_calls;
};

// The address is a path of hops parted by "|". The default addresses the manager itself; a further
// hop, as in "UI Mgr|Admin", addresses a mode.
std::unique_ptr<CAppBusPacket> UIPacket(const std::string& verb, const std::string& resource,
                                        const std::string& text = "", const std::string& to = "UI Mgr")
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
    packet->SetTo(to);
    // An empty text means no payload at all, not a payload holding an empty string.
    if (!text.empty()) {
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(text));
    }
    return packet;
}

// Whether an item at or below the item shows the text in its "text" property.
bool ShowsText(const CLKBaseItem* item, const std::string& part)
{
    CTString text;
    // Matches any part of the text, so "Booting" finds "Booting App...". An item without a "text"
    // property is passed over and its children are still searched.
    if (item->GetProperty("text", text) && text.find(part) != std::string::npos) {
        return true;
    }
    for (int i = 0; i < item->GetChildCount(); ++i) {
        if (ShowsText(item->GetChildAt(i), part)) {
            return true;
        }
    }
    return false;
}

// The UI of a stall on a window without a device, with the stall's own packages and recording modes.
struct TestUI {
    TestUI()
    {
        auto counting = std::make_unique<CountingCompositor>();
        // The plain pointer has to be taken before the move on the next line, after which the
        // window owns the compositor. It stays valid as long as the window does.
        compositor = counting.get();
        window = std::make_unique<CLKWnd>(std::move(counting));
        manager.SetInQueue(&toUI);
        manager.SetOutQueue(&fromUI);
        // The factory captures this TestUI, so the object must stay where it was built; copying or
        // moving it would leave the modes writing to the old list.
        manager.SetModeFactory([this](const std::string&) { return std::make_unique<RecordingMode>(calls); });
        manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        // IsTippingEnabled() reaches the manager through this global, so the tests have to set it
        // as well as hold the manager.
        g_pUIManager = &manager;
    }
    ~TestUI()
    {
        g_pUIManager = nullptr;
        // Runs while the window, the queues and the call list still exist, since unloading the
        // modes records steps. A test may already have called Shutdown itself, so a second call
        // must do no harm.
        manager.Shutdown();
    }

    void StartHost()
    {
        manager.SetHost(window.get());
        // Drops the three Load steps that SetHost causes, so a test's first TakeCalls holds just
        // what its own packets did.
        calls.clear();
    }

    // Queues the packet for the UI and runs one frame.
    void Deliver(std::unique_ptr<CAppBusPacket> packet)
    {
        // A failed assertion leaves this helper but not the calling test; the frame is then not
        // run.
        ASSERT_TRUE(toUI.Push(packet));
        manager.Update(0.016f);
    }

    // The steps taken on the modes since the last call, the frame ticks left out.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> taken;
        // The swap empties the shared list, so each call starts a new span of steps.
        taken.swap(calls);
        // The frame that delivers a packet also ticks the current mode. Switching to Carhop
        // records "Carhop Activate" and "Carhop Tick", and the test gets just the first. Tests
        // that care about ticks read calls directly.
        std::erase_if(taken, [](const std::string& call) { return call.ends_with(" Tick"); });
        return taken;
    }

    // "verb resource to from" of the packet the UI sent, empty when none.
    std::string TakeSent()
    {
        // Takes one packet from the queue; a second one sent in the same frame would wait for the
        // next call.
        std::unique_ptr<CAppBusPacket> sent = fromUI.Pop();
        return sent ? sent->GetVerb() + " " + sent->GetResource() + " " + sent->GetTo() + " " + sent->GetFrom()
                    : std::string();
    }

    CAppBusQueue toUI;
    CAppBusQueue fromUI;
    CountingCompositor* compositor = nullptr;
    std::unique_ptr<CLKWnd> window;
    std::vector<std::string> calls;
    // Declared last so that it is destroyed first, while the queues, window and call list it was
    // given pointers or references to are still alive.
    CUIManager manager;
};

// The configuration, the log and a display of a fake machine.
class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        // Puts the application's root below the temporary folder, which is where DryRun() finds
        // the file of display commands. The defaults are registered first, so this value replaces
        // the default.
        g_pConfiguration->SetString("App", "RootFolder", m_root.Str() + "root", "Test");
        Display(R"({ "display": { "output": "HDMI-1", "rotation": "normal" } })");
        SetSystemReader(&m_display);
    }

    void TearDown() override
    {
        // The reader is a member of the fixture, so the global pointer to it is cleared before the
        // fixture goes away.
        SetSystemReader(nullptr);
        DeleteConfiguration();
    }

    void Display(const std::string& json) { ASSERT_TRUE(m_display.LoadText(json)); }
    // Returns everything written so far in the test. Commands add up, so a later check compares
    // against the earlier text plus the new line.
    std::string DryRun() const { return m_root.Read("root/data/system/dry-run.txt"); }

    LogCapture m_log;
    TempDir m_root;
    CJsonSystemReader m_display;
};

TEST_F(UIManagerTest, TheHostGetsTheBootScreenAndTheThreeModesNoneOfThemCurrent)
{
    // The host is set by hand here because StartHost would discard the Load steps this test
    // checks.
    TestUI ui;
    ui.manager.SetHost(ui.window.get());
    // Loading runs in the order Retail, Carhop, Admin, unlike reload, shutdown and unload, which
    // go by name.
    EXPECT_EQ(ui.calls, (std::vector<std::string> { "Retail Load", "Carhop Load", "Admin Load" }));
    ASSERT_NE(ui.manager.GetRootItem(), nullptr);
    EXPECT_EQ(ui.manager.GetRootItem(), ui.window->GetItemGraph().FindChild("HostId"));
    ASSERT_NE(ui.manager.GetBootLayer(), nullptr);
    EXPECT_EQ(ui.manager.FindItem("BootId"), ui.manager.GetBootLayer());
    EXPECT_EQ(ui.manager.FindItem("MainId"), nullptr);
    EXPECT_FALSE(ui.manager.IsMainShown());
    EXPECT_EQ(ui.manager.GetCurrentMode(), nullptr);
    EXPECT_NE(ui.manager.FindMode("Carhop"), nullptr);
    // Mode names are matched with their case.
    EXPECT_EQ(ui.manager.FindMode("carhop"), nullptr);
}

// What each UI packet does to the modes, the outgoing queue and the window, from the boot screen.
TEST_F(UIManagerTest, EachPacketReachesTheModesAndQueuesAsTheTableSays)
{
    struct Case {
        const char* name;
        // A function and not a packet, because the initializer list copies its rows and a
        // unique_ptr cannot be copied.
        std::function<std::unique_ptr<CAppBusPacket>()> packet;
        std::vector<std::string> calls;
        std::string sent;
        int shakes;
        // Null when the row expects no particular log text.
        const char* logged;
    };
    // In the sent column, "SHOW /shutdown Module Mgr|AdminModule Admin Mode" reads as verb SHOW,
    // resource /shutdown, to "Module Mgr|AdminModule", from "Admin Mode". While booting, that
    // packet goes out without any mode being shut down; the same command from the main layer does
    // reach the modes.
    const std::vector<Case> cases = {
        { "mode switch", [] { return UIPacket("PUT", "/ui/mode", "Carhop"); }, { "Carhop Activate" }, "", 0, nullptr },
        { "to a mode, current or not",
          [] { return UIPacket("GET", "/carhop/x", "", "UI Mgr|Admin|More"); },
          { "Admin HandlePacket GET /carhop/x to Admin|More" },
          "",
          0,
          nullptr },
        { "to no mode",
          [] { return UIPacket("GET", "/x", "", "UI Mgr|Kitchen"); },
          {},
          "",
          0,
          "Ignoring module pkt for unregistered UI mode: \"Kitchen\"" },
        { "reload",
          [] { return UIPacket("POST", "/reload/config"); },
          { "Admin ReloadConfig", "Carhop ReloadConfig", "Retail ReloadConfig" },
          "",
          0,
          nullptr },
        { "shake", [] { return UIPacket("SHAKE", "/ui"); }, {}, "", 1, nullptr },
        { "boot while booting", [] { return UIPacket("SHOW", "/boot"); }, {}, "", 0, nullptr },
        { "shutdown while booting",
          [] { return UIPacket("SHOW", "/shutdown", "", "UI Mgr"); },
          {},
          "SHOW /shutdown Module Mgr|AdminModule Admin Mode",
          0,
          nullptr },
        { "unknown", [] { return UIPacket("POST", "/nothing"); }, {}, "", 0, nullptr },
        // A hop of its own makes it a mode's, even with a command the manager knows.
        { "own command for a mode",
          [] { return UIPacket("PUT", "/ui/mode", "Admin", "UI Mgr|Retail"); },
          { "Retail HandlePacket PUT /ui/mode to Retail" },
          "",
          0,
          nullptr },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new UI for each row, so every case starts from the boot screen with empty queues and
        // no shakes counted.
        TestUI ui;
        ui.StartHost();
        ui.Deliver(test.packet());
        EXPECT_EQ(ui.TakeCalls(), test.calls);
        EXPECT_EQ(ui.TakeSent(), test.sent);
        EXPECT_EQ(ui.compositor->shakes, test.shakes);
        if (test.logged) {
            // The log belongs to the fixture and collects over all rows, so the text must be one
            // that no earlier row can produce.
            EXPECT_TRUE(m_log.Has(test.logged));
        }
    }
}

TEST_F(UIManagerTest, TheFirstModeSwitchReplacesTheBootScreenAndLaterOnesOnlySwitchModes)
{
    TestUI ui;
    ui.StartHost();
    ui.Deliver(UIPacket("PUT", "/ui/mode", "Retail"));
    EXPECT_EQ(ui.TakeCalls(), (std::vector<std::string> { "Retail Activate" }));
    EXPECT_TRUE(ui.manager.IsMainShown());
    EXPECT_EQ(ui.manager.FindItem("BootId"), nullptr);
    EXPECT_EQ(ui.manager.GetBootLayer(), nullptr);
    // Kept to compare after the next switch: the same pointer shows that the main layer was reused
    // and not rebuilt.
    CLKBaseItem* main = ui.manager.FindItem("MainId");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(ui.manager.IsCurrentMode("Retail"));
    EXPECT_TRUE(ui.manager.FindMode("Retail")->IsActive());

    ui.Deliver(UIPacket("PUT", "/ui/mode", "Admin"));
    // The old mode is deactivated before the new one is activated, so two modes are not active at
    // once.
    EXPECT_EQ(ui.TakeCalls(), (std::vector<std::string> { "Retail Deactivate", "Admin Activate" }));
    EXPECT_EQ(ui.manager.FindItem("MainId"), main);
    EXPECT_FALSE(ui.manager.FindMode("Retail")->IsActive());

    // A name no mode has leaves none current until the next switch.
    ui.Deliver(UIPacket("PUT", "/ui/mode", "Kitchen"));
    EXPECT_EQ(ui.TakeCalls(), (std::vector<std::string> { "Admin Deactivate" }));
    EXPECT_EQ(ui.manager.GetCurrentMode(), nullptr);
    ui.manager.Update(0.016f);
    // Reads the list directly, because TakeCalls would hide a tick. With no current mode, the
    // frame must tick nothing.
    EXPECT_TRUE(ui.calls.empty());

    ui.Deliver(UIPacket("PUT", "/ui/mode", "Carhop"));
    ui.manager.Update(0.016f);
    // One tick comes from the frame that delivered the switch, after the activation, and one from
    // the extra Update.
    EXPECT_EQ(ui.calls, (std::vector<std::string> { "Carhop Activate", "Carhop Tick", "Carhop Tick" }));
}

TEST_F(UIManagerTest, BootAndShutdownBringTheBootScreenBackAndShutdownReachesEveryMode)
{
    TestUI ui;
    ui.StartHost();
    ui.Deliver(UIPacket("PUT", "/ui/mode", "Carhop"));
    ui.TakeCalls();
    ui.Deliver(UIPacket("SHOW", "/boot"));
    EXPECT_EQ(ui.TakeCalls(), (std::vector<std::string> { "Carhop Deactivate" }));
    EXPECT_FALSE(ui.manager.IsMainShown());
    EXPECT_NE(ui.manager.FindItem("BootId"), nullptr);
    EXPECT_EQ(ui.manager.FindItem("MainId"), nullptr);
    EXPECT_EQ(ui.TakeSent(), "");

    ui.Deliver(UIPacket("PUT", "/ui/mode", "Admin"));
    ui.TakeCalls();
    ui.Deliver(UIPacket("SHOW", "/shutdown"));
    // The current mode is deactivated first; then every mode gets Shutdown in name order,
    // including the two that were not current.
    EXPECT_EQ(ui.TakeCalls(), (std::vector<std::string> { "Admin Deactivate", "Admin Shutdown", "Carhop Shutdown",
                                                          "Retail Shutdown" }));
    EXPECT_NE(ui.manager.FindItem("BootId"), nullptr);
    EXPECT_EQ(ui.manager.FindItem("MainId"), nullptr);
    EXPECT_EQ(ui.TakeSent(), "SHOW /shutdown Module Mgr|AdminModule Admin Mode");
}

TEST_F(UIManagerTest, TheBootScreenListsBootAndShutdownMessagesUntilTheMainLayerShows)
{
    TestUI ui;
    ui.StartHost();
    ui.Deliver(UIPacket("POST", "/boot/message", "Booting App..."));
    ui.Deliver(UIPacket("POST", "/shutdown/message", "Shutting Down App..."));
    const CLKBaseItem* boot = ui.manager.GetBootLayer();
    ASSERT_NE(boot, nullptr);
    EXPECT_TRUE(ShowsText(boot, "Booting App..."));
    EXPECT_TRUE(ShowsText(boot, "Shutting Down App..."));

    ui.Deliver(UIPacket("PUT", "/ui/mode", "Retail"));
    ui.Deliver(UIPacket("POST", "/boot/message", "Booting Core... "));
    ui.Deliver(UIPacket("SHOW", "/boot"));
    // The boot screen shown again is a new one: its list starts empty, and the text sent meanwhile is gone.
    ASSERT_NE(ui.manager.GetBootLayer(), nullptr);
    // "Booting" is part of both "Booting App..." and "Booting Core... ", so this one check covers
    // the old list and the message sent while the main layer showed.
    EXPECT_FALSE(ShowsText(ui.manager.GetBootLayer(), "Booting"));
}

TEST_F(UIManagerTest, TheFrameRateOverlaySitsOnTheMainLayerAndOutlivesIt)
{
    {
        // The inner block ends this UI before the next one is built. Both use g_pUIManager, and
        // the destructor of one would clear the pointer set by the other.
        TestUI ui;
        ui.StartHost();
        ui.manager.CreateFrameRateOverlay(false);
        EXPECT_EQ(ui.manager.GetFrameRateOverlay(), nullptr);
        ui.Deliver(UIPacket("PUT", "/ui/mode", "Retail"));
        EXPECT_EQ(ui.manager.FindItem("MainId.__FPSOverlay"), nullptr);
    }
    TestUI ui;
    ui.StartHost();
    ui.manager.CreateFrameRateOverlay(true);
    CLKBaseItem* overlay = ui.manager.GetFrameRateOverlay();
    ASSERT_NE(overlay, nullptr);
    // There is no main layer yet, so the manager holds the overlay without a parent until the
    // first mode switch attaches it.
    EXPECT_EQ(overlay->GetParent(), nullptr);
    EXPECT_EQ(overlay->GetSize(), LKPoint(100, 20));
    CTString text;
    ASSERT_NE(overlay->FindItem("fps"), nullptr);
    EXPECT_TRUE(overlay->FindItem("fps")->GetProperty("text", text));
    EXPECT_EQ(text, "FPS --.-");
    ASSERT_NE(overlay->FindItem("background"), nullptr);

    ui.Deliver(UIPacket("PUT", "/ui/mode", "Retail"));
    EXPECT_EQ(ui.manager.FindItem("MainId.__FPSOverlay"), overlay);
    ui.manager.SetFrameRateText("FPS 59.8");
    EXPECT_TRUE(ui.manager.FindItem("MainId.__FPSOverlay.fps")->GetProperty("text", text));
    EXPECT_EQ(text, "FPS 59.8");

    ui.Deliver(UIPacket("SHOW", "/boot"));
    EXPECT_EQ(ui.manager.GetFrameRateOverlay(), overlay);
    // The overlay must be detached before the main layer is deleted, or it would be deleted with
    // it and this pointer would dangle.
    EXPECT_EQ(overlay->GetParent(), nullptr);
    ui.Deliver(UIPacket("PUT", "/ui/mode", "Admin"));
    EXPECT_EQ(ui.manager.FindItem("MainId.__FPSOverlay"), overlay);
    // Made while the main layer shows, it goes straight onto it; the boot screen shown last leaves it unparented
    // for the teardown to free.
    ui.Deliver(UIPacket("SHOW", "/boot"));
}

TEST_F(UIManagerTest, OrientationTurnsTheDisplayAndTheWindowAndKeepsFullscreen)
{
    TestUI ui;
    ui.StartHost();
    ui.window->SetDesignSize(1920, 1080);
    ui.window->SetFullscreen(true);
    // Forgets the call made by the setup above, leaving just those the orientation change causes.
    ui.compositor->fullscreenCalls.clear();

    // Carries no orientation and must change nothing: the dry run below holds a single command,
    // the one from the packet after it.
    ui.Deliver(UIPacket("POST", "/set/orientation"));
    std::unique_ptr<CAppBusPacket> portrait = UIPacket("POST", "/set/orientation");
    portrait->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<int>(1));
    ui.Deliver(std::move(portrait));
    // Orientation 1 stands upright, so the 1920x1080 design becomes 1080x1920. Values 1 and 3 give
    // the portrait design, 2 the landscape one.
    EXPECT_EQ(ui.window->GetDesignWidth(), 1080);
    EXPECT_EQ(ui.window->GetDesignHeight(), 1920);
    EXPECT_TRUE(ui.window->IsFullscreen());
    // Fullscreen is left before the window changes and entered again afterwards, so the window
    // ends as it began.
    EXPECT_EQ(ui.compositor->fullscreenCalls, (std::vector<bool> { false, true }));
    EXPECT_EQ(DryRun(), "xrandr --output HDMI-1 --rotate left\n");
    EXPECT_TRUE(m_log.Has("Successfully changed screen orientation to 1"));

    ui.manager.SetOrientation(2);
    EXPECT_EQ(ui.window->GetDesignWidth(), 1920);
    EXPECT_EQ(DryRun(), "xrandr --output HDMI-1 --rotate left\nxrandr --output HDMI-1 --rotate inverted\n");

    // Another value leaves the window as it is; the display refuses it.
    ui.manager.SetOrientation(7);
    EXPECT_EQ(ui.window->GetDesignWidth(), 1920);
    EXPECT_TRUE(m_log.Has("Failed to change screen orientation to 7 (error -2)"));
    // A display that names no output (no xrandr, an X server without outputs) is turned as the X screen: the
    // dry run records it and nothing failed.
    Display("{}");
    // Taken before the turn, so the checks below name just the command added since.
    const std::string before = DryRun();
    ui.manager.SetOrientation(3);
    EXPECT_EQ(ui.window->GetDesignWidth(), 1080);
    EXPECT_EQ(DryRun(), before + "xrandr -o right\n");
    EXPECT_TRUE(m_log.Has("Successfully changed screen orientation to 3"));
    // A display already turned that way is left alone, and nothing failed.
    Display(R"({ "display": { "output": "HDMI-1", "rotation": "left" } })");
    ui.manager.SetOrientation(1);
    // The display now reports "left", which is what orientation 1 asks for, so no command is
    // added.
    EXPECT_EQ(DryRun(), before + "xrandr -o right\n");
    EXPECT_TRUE(m_log.Has("Successfully changed screen orientation to 1"));
    EXPECT_FALSE(m_log.Has("Failed to change screen orientation to 3"));
    EXPECT_FALSE(m_log.Has("Failed to change screen orientation to 1"));
}

TEST_F(UIManagerTest, ATimerCarriesItsOvershootAsADeficit)
{
    TestUI ui;
    std::vector<int> fired;
    // Declared outside the loop because the callback reads it by reference to note the pass in
    // which it fired.
    int tick = 0;
    ui.manager.StartTimer("Blink", 1.0f, [&] { fired.push_back(tick); });
    for (tick = 1; tick <= 8; ++tick) {
        ui.manager.TickTimers(0.3f);
    }
    // Four ticks of 0.3 make 1.2 seconds, so the timer first fires on tick 4, 0.2 late. If that
    // 0.2 shortened the next period, it would fire on tick 7, at 2.1 seconds in all; firing on
    // tick 8 shows that it does not.
    EXPECT_EQ(fired, (std::vector<int> { 4, 8 }));
    // The count in the log is taken before the new timer is added, hence 0 for the first one.
    EXPECT_TRUE(m_log.Has("StartTimer: Blink(1) 1.00s (0 running timers)"));
}

TEST_F(UIManagerTest, TimerIdsAreNeverReusedAndAWrongNameStillKillsTheTimerOfThatId)
{
    TestUI ui;
    const int first = ui.manager.StartTimer("A", 1.0f, [] {});
    const int second = ui.manager.StartTimer("B", 1.0f, [] {});
    ui.manager.KillTimer("B", second);
    const int third = ui.manager.StartTimer("C", 1.0f, [] {});
    EXPECT_EQ(std::vector<int>({ first, second, third }), std::vector<int>({ 1, 2, 3 }));
    // B's id 2 is not handed out again after the kill, and A is the one timer running when C
    // starts.
    EXPECT_TRUE(m_log.Has("StartTimer: C(3) 1.00s (1 running timers)"));

    // The id decides which timer dies. The name "C" does not match timer 1, which is "A", so the
    // mismatch is logged and "A" is destroyed, leaving "C" running.
    ui.manager.KillTimer("C", first);
    EXPECT_EQ(ui.manager.GetTimerCount(), 1);
    EXPECT_TRUE(m_log.Has("KillTimer: C(1)"));
    EXPECT_TRUE(m_log.Has(
        "KillTimer: Destroying timer 1 that has instance id 'A' which does not match requested instance 'C'"));
    // An unknown id is logged like any other and leaves the timers alone.
    ui.manager.KillTimer("C", 99);
    EXPECT_EQ(ui.manager.GetTimerCount(), 1);
    EXPECT_TRUE(m_log.Has("KillTimer: C(99)"));
}

TEST_F(UIManagerTest, ATimerCallbackMayKillItselfAndStartAnother)
{
    TestUI ui;
    std::vector<std::string> fired;
    // Declared before the timer so the callback can capture it by reference; the id is filled in
    // when StartTimer returns, before the first tick.
    int once = 0;
    once = ui.manager.StartTimer("Once", 0.1f, [&] {
        fired.push_back("Once");
        ui.manager.KillTimer("Once", once);
        // The callback still uses its captures after killing its own timer, so the manager has to
        // keep the function alive until it returns. Starting a timer here also changes the timer
        // list in the middle of a pass.
        ui.manager.StartTimer("Next", 0.1f, [&] { fired.push_back("Next"); });
    });
    ui.manager.StartTimer("Other", 0.1f, [&] { fired.push_back("Other"); });
    ui.manager.Update(0.1f);
    // "Other", moved into the killed timer's place, still ticks; "Next" ticks in the same pass.
    EXPECT_EQ(fired, (std::vector<std::string> { "Once", "Other", "Next" }));
    ui.manager.Update(0.2f);
    // A tick of 0.2 spans two periods of 0.1, yet each timer fires once: a pass does not make up
    // for missed periods.
    EXPECT_EQ(fired, (std::vector<std::string> { "Once", "Other", "Next", "Other", "Next" }));
}

TEST_F(UIManagerTest, ATimerKilledByAnotherLosesNoTimeForTheTimersAfterIt)
{
    TestUI ui;
    int late = 0;
    const int first = ui.manager.StartTimer("First", 5.0f, [] {});
    // Removes a timer that stands before the running one, which moves "Late" down into the place
    // being ticked.
    ui.manager.StartTimer("Killer", 0.5f, [&] { ui.manager.KillTimer("First", first); });
    ui.manager.StartTimer("Late", 1.0f, [&] { ++late; });
    ui.manager.TickTimers(0.5f);
    ui.manager.TickTimers(0.5f);
    // "Late" needs both ticks, 0.5 + 0.5 = 1.0. Had the first pass skipped it after the removal,
    // it would stand at 0.5 and not have fired. In the second pass "Killer" fires again for an id
    // that is already gone.
    EXPECT_EQ(late, 1);
}

TEST_F(UIManagerTest, TippingNeedsTheSettingAndTheRetailMode)
{
    TestUI ui;
    ui.StartHost();
    struct Case {
        bool setting;
        const char* mode;
        bool tipping;
    };
    // The rows share one UI, so each switches from the mode before. The last returns to Retail,
    // where the setting alone can turn tipping off.
    for (const Case& test : { Case { true, "Retail", true }, Case { true, "Carhop", false },
                              Case { true, "Admin", false }, Case { false, "Retail", false } }) {
        SCOPED_TRACE(test.mode);
        g_pConfiguration->SetBool("Experience", "TippingEnabled", test.setting, "Test");
        ui.Deliver(UIPacket("PUT", "/ui/mode", test.mode));
        EXPECT_EQ(IsTippingEnabled(), test.tipping);
    }
    // Without a manager there is no mode to ask, and the answer is no.
    g_pUIManager = nullptr;
    EXPECT_FALSE(IsTippingEnabled());
}

TEST_F(UIManagerTest, TeardownUnloadsAndDeletesEveryModeInNameOrder)
{
    TestUI ui;
    ui.StartHost();
    ui.manager.CreateFrameRateOverlay(true);
    ui.Deliver(UIPacket("PUT", "/ui/mode", "Carhop"));
    ui.manager.StartTimer("A", 1.0f, [] {});
    ui.TakeCalls();
    ui.manager.Shutdown();
    // Carhop is current, yet it gets no Deactivate: teardown goes straight to Unload.
    EXPECT_EQ(ui.calls, (std::vector<std::string> { "Admin Unload", "Carhop Unload", "Retail Unload" }));
    EXPECT_EQ(ui.manager.GetCurrentMode(), nullptr);
    EXPECT_EQ(ui.manager.FindMode("Admin"), nullptr);
    EXPECT_EQ(ui.manager.GetTimerCount(), 0);
    // The host item itself stays in the window, but the main layer and the overlay on it are gone.
    EXPECT_EQ(ui.manager.GetRootItem()->GetChildCount(), 0);
    // The package manager is shared by the whole process, so packages left loaded here would carry
    // over into later tests.
    EXPECT_FALSE(GetPackageManager().IsPackageLoaded("StallCommon"));
}

}  // namespace
