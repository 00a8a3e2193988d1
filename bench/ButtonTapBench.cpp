// Taps on a headless image button: through the queued path (pointer input, the mouse area's posted events, the
// button's posted events, each served by the host) and, in the same run, the same handlers called directly.
// Prints taps per second of both and their ratio.

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/stall_common/StallCommonButtons.h"
#include "stall/ui/stall_common/StallCommonPackage.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

int g_clicks = 0;
double g_queuedRate = 0;
double g_directRate = 0;

// Taps per second of the run that just ended (the last run of a benchmark is the one kept).
double Rate(const benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
}

void CountClick(void*, CLKBaseItem*, const LKEventArgument&) { ++g_clicks; }
void Ignore(void*, CLKBaseItem*, const LKEventArgument&) {}

// A 400 x 300 screen with one button from the StallCommon script, its three events handled by the screen.
class ButtonScreen {
public:
    ButtonScreen()
    {
        CLKPackageManager& packages = GetPackageManager();
        packages.LoadPackage("Core", new CLKCorePackage());
        packages.PushPackage("Core");
        auto* common = new CStallCommonPackage();
        common->SetRootFolder(testing_support::BuildFolder() + "/stall/LKResources/StallCommon");
        packages.LoadPackage("StallCommon", common);
        packages.PushPackage("StallCommon");
        m_host.Connect(*m_graph.GetNotificationSink());
        m_graph.SetSize(LKPoint(400, 300));
        m_root = new Core::CLKItem;
        m_root->Initialize();
        m_root->SetFrame(LKRect(0, 0, 400, 300));
        m_graph.AddRoot("screen", m_root);
        m_button = dynamic_cast<Core::CLKItem*>(packages.CreateItem("Button"));
        m_button->SetProperty<std::string>("image-idle", "idle.png");
        m_button->SetProperty<std::string>("image-pressed", "pressed.png");
        m_button->SetFrame(LKRect(50, 50, 200, 100));
        m_root->AddChild("button", m_button);
        m_root->LayoutTree();
        m_button->SetEventHandler("onPressedDown", nullptr, &Ignore);
        m_button->SetEventHandler("onPressedUp", nullptr, &Ignore);
        m_button->SetEventHandler("onClicked", nullptr, &CountClick);
        m_controller = dynamic_cast<StallCommon::CButtonController*>(m_button->GetController());
    }
    ~ButtonScreen()
    {
        m_host.RunPosted();
        m_graph.RemoveRoot("screen");
        GetPackageManager().UnloadAll();
    }

    void QueuedTap()
    {
        Pointer(LKPrimaryHeld);
        Pointer(0);
        m_host.RunPosted();
        // The host's record of served commands is for tests; a run of a million taps would spend its time
        // growing it.
        m_host.ClearCommands();
    }

    // The handlers the queued tap ends in, called in its order without the queue.
    void DirectTap()
    {
        LKPointerData pointer;
        pointer.kind = LKPointerData::PrimaryButton;
        pointer.position = LKPoint(100, 50);
        const LKEventArgument argument { &pointer };
        m_controller->ApplyPressedState();
        Ignore(nullptr, m_button, argument);
        m_controller->ApplyNormalState();
        Ignore(nullptr, m_button, argument);
        CountClick(nullptr, m_button, argument);
    }

private:
    void Pointer(int flags)
    {
        LKPointerData data;
        data.kind = LKPointerData::PrimaryButton;
        data.position = LKPoint(150, 100);
        data.flags = flags;
        m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &data));
    }

    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    Core::CLKItem* m_root = nullptr;
    Core::CLKItem* m_button = nullptr;
    StallCommon::CButtonController* m_controller = nullptr;
};

void BM_QueuedTap(benchmark::State& state)
{
    ButtonScreen screen;
    g_clicks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        screen.QueuedTap();
    }
    g_queuedRate = Rate(state, start);
    if (g_clicks != static_cast<int>(state.iterations())) {
        state.SkipWithError("a tap did not click");
    }
    state.counters["taps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DirectTap(benchmark::State& state)
{
    ButtonScreen screen;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        screen.DirectTap();
    }
    g_directRate = Rate(state, start);
    state.counters["taps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_QueuedTap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectTap)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("queued taps/s: %.0f, direct taps/s: %.0f, queued costs %.2fx the direct calls (aim: at most 2x)\n",
                g_queuedRate, g_directRate, g_queuedRate > 0 ? g_directRate / g_queuedRate : 0.0);
    return 0;
}
