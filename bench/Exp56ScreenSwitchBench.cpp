// Switches between two built 5.6 screens through the driver's ShowScreen, against building, laying out and
// deleting the same item trees for every switch, in the same run. Prints the time of 1,000 switches of both and
// their ratio (switching / rebuilding; the aim is at most 1.2).
// Run: build/bench/bench_Exp56ScreenSwitchBench

#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "stall/BusPost.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two benchmarks set up the same window, UI manager and driver, then time a loop that alternates
// between the "PreOrder" and "Empty" screens. One asks the driver to show each in turn; the other
// reads the driver's two screens as patterns and makes, shows, hides and destroys a copy on every
// pass. Each leaves its seconds in a global, and main forms the ratio only after the library has
// run both. The UI object must exist before the driver, which registers with its window.
constexpr int kSwitches = 1000;

// Both stay 0 until their benchmark has run. If a filter leaves the rebuild benchmark out, main
// sees 0 there and prints a ratio of 0 instead of dividing by it.
double g_switchSeconds = 0;
double g_rebuildSeconds = 0;

// Two phases with the controls a campaign gives them; the driver adds the tray and the hotspots.
StandardMarketingRecord Campaign()
{
    StandardMarketingRecord record;
    for (int phase : { 0, 1 }) {
        CPhaseDefinition& definition = record.Phases[phase];
        definition.Phase = phase;
        definition.BackgroundColor = phase == 0 ? "#ff20303c" : "#ff1c4a6e";
        for (int i = 0; i < 4; ++i) {
            CControlDefinition control;
            control.Control = 1;
            control.ControlID = "Control" + std::to_string(i);
            // Four controls of 480 stand side by side: the last starts at 1440 and ends at 1920.
            // Vertically they reach from 160 to 160 + 920 = 1080.
            control.Left = 480 * i;
            control.Bottom = 160;
            control.Width = 480;
            control.Height = 920;
            definition.Controls.push_back(control);
        }
    }
    return record;
}

// The UI manager with its main layer up, as the stall has it when an experience runs.
class StallUI {
public:
    StallUI()
        : m_window(std::make_unique<testing_support::RecordingCompositor>())
    {
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        m_manager.SetModeFactory([](const std::string&) { return std::make_unique<CBaseUIMode>(); });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(&m_window);
        // The mode is requested by a packet on the incoming queue, which has to be pushed before
        // the single Update below so that this call can find it.
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("Retail"));
        (void)m_toUI.Push(packet);
        m_manager.Update(0.016f);
    }
    ~StallUI()
    {
        // The global points at a member of this object, so it is reset before the members go. The
        // next benchmark's StallUI sets it again.
        g_pUIManager = nullptr;
        m_manager.Shutdown();
    }
    StallUI(const StallUI&) = delete;
    StallUI& operator=(const StallUI&) = delete;

    CLKWnd& Window() { return m_window; }

private:
    // Members are destroyed in reverse order, so the manager goes first while the window and the
    // queues, whose addresses it was given, still exist.
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    CLKWnd m_window;
    CUIManager m_manager;
};

// The screen of a phase as the driver lays it out, built from nothing.
std::unique_ptr<CBaseExperienceScreen> BuildLike(const CBaseExperienceScreen& built)
{
    auto screen = std::make_unique<CBaseExperienceScreen>();
    screen->SetName(built.GetName());
    CPhaseDefinition background;
    background.BackgroundColor = built.GetBackgroundColor();
    background.BackgroundMediaID = built.GetBackgroundImage();
    screen->SetBackground(background);
    // Only name, type and frame are taken from the built control; the content is a new package
    // item for each copy, so its cost is part of every rebuild.
    for (const auto& control : built.GetActiveControls()) {
        screen->AddControl(control->GetName(), control->GetTypeName(), control->GetFrame(),
                           std::make_unique<CPackageItemControl>("Item", true));
    }
    screen->Build();
    return screen;
}

void BM_SwitchBuiltScreens(benchmark::State& state)
{
    StallUI ui;
    CExperienceDriver_56 driver;
    driver.Register(nullptr, &ui.Window(), "5.6");
    const StandardMarketingRecord record = Campaign();
    driver.Configure(&record);
    // Starting on "Empty" makes the first switch, to "PreOrder", a real change. kSwitches is even,
    // so the loop ends on "Empty" and the next iteration starts with a change as well.
    driver.ShowScreen("Empty");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSwitches; ++i) {
            driver.ShowScreen(i % 2 == 0 ? "PreOrder" : "Empty");
        }
        // Assigned, not added: the global ends up with the time of the last iteration alone.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_switchSeconds = seconds;
    driver.Stop();
}

void BM_RebuildScreens(benchmark::State& state)
{
    StallUI ui;
    CExperienceDriver_56 driver;
    driver.Register(nullptr, &ui.Window(), "5.6");
    const StandardMarketingRecord record = Campaign();
    driver.Configure(&record);
    // Borrowed from the driver and read until the loop ends, which is before Stop. Even passes
    // copy "PreOrder" and odd ones "Empty", the same order as in the switching benchmark.
    const CBaseExperienceScreen* layouts[] = { driver.FindScreen("PreOrder"), driver.FindScreen("Empty") };
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSwitches; ++i) {
            // The screen is destroyed at the end of each pass, so its deletion falls inside the
            // measured time.
            std::unique_ptr<CBaseExperienceScreen> screen = BuildLike(*layouts[i % 2]);
            screen->Show();
            screen->Hide();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_rebuildSeconds = seconds;
    driver.Stop();
}

}  // namespace

BENCHMARK(BM_SwitchBuiltScreens)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RebuildScreens)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("1000 switches of built screens: %.2f ms, building, laying out and deleting them: %.2f ms, "
                "switching costs %.2fx rebuilding (aim: at most 1.2x)\n",
                g_switchSeconds * 1000, g_rebuildSeconds * 1000,
                g_rebuildSeconds > 0 ? g_switchSeconds / g_rebuildSeconds : 0.0);
    return 0;
}
