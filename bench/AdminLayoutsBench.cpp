// The admin screens' layout switch: each frame resets every admin screen for the next of the eleven layouts
// and draws the window into an image, against the same eleven frames drawn again without switching (the
// screen's layer redrawn whole, as a switch redraws it). Both costs and their ratio (switching / drawing; the
// aim is at most 1.5) are printed after the table.
// Run: build/bench/bench_AdminLayoutsBench

#include "ModeWindow.h"
#include "stall/ui/admin/AdminUIMode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The layouts in number order; the hardware step's second layout has no path: the stall type sets it.
constexpr const char* kLayouts[] = {
    "/layout/admin/enterlogincredentials",
    "/layout/admin/diagnosticinfo",
    "/layout/admin/sonaranalysis",
    "/layout/setup/orientation",
    "/layout/setup/hardware",
    nullptr,
    "/layout/setup/identity",
    "/layout/setup/timezone",
    "/layout/setup/redbtn/auto",
    "/layout/setup/redbtn/manual",
    "/layout/setup/summary",
};

std::map<std::string, double> g_secondsPerFrame;

// The admin mode's window, switched through its layouts.
class AdminWindow {
public:
    AdminWindow() { m_window.LayOut(); }

    // Resets the screens for the layout, as the admin module's layout packet does.
    void Switch(int layout)
    {
        if (kLayouts[layout]) {
            m_window.Deliver("UI Mgr|Admin", "PUT", "/ui/layout", { kLayouts[layout] });
        } else {
            m_window.GetMode()->SetStallType(0);
        }
        m_window.DropSent();
    }

    // The whole screen redrawn, as after a switch, without one.
    void Invalidate()
    {
        if (CLKBaseItem* root = m_window.GetMode()->GetRoot()) {
            root->Invalidate();
        }
    }

    void Draw() { m_window.Draw(); }

private:
    ModeWindow<CAdminUIMode> m_window { "Admin", kWidth, kHeight };
};

void Record(double seconds, const benchmark::State& state, const char* name)
{
    g_secondsPerFrame[name] = seconds / static_cast<double>(state.iterations()) / std::size(kLayouts);
}

void BM_SwitchThroughTheLayouts(benchmark::State& state)
{
    AdminWindow window;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int layout = 0; layout < static_cast<int>(std::size(kLayouts)); ++layout) {
            window.Switch(layout);
            window.Draw();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Record(seconds, state, "switch");
}
BENCHMARK(BM_SwitchThroughTheLayouts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameFramesWithoutSwitching(benchmark::State& state)
{
    AdminWindow window;
    double seconds = 0;
    for (auto _ : state) {
        for (int layout = 0; layout < static_cast<int>(std::size(kLayouts)); ++layout) {
            window.Switch(layout);
            window.Draw();
            const auto start = std::chrono::steady_clock::now();
            window.Invalidate();
            window.Draw();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    Record(seconds, state, "draw");
}
BENCHMARK(BM_SameFramesWithoutSwitching)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double switching = g_secondsPerFrame["switch"];
    const double drawing = g_secondsPerFrame["draw"];
    if (switching > 0 && drawing > 0) {
        std::printf("an admin layout switch and its frame: %.3f ms\nthe same frame drawn again:           %.3f ms\n",
                    switching * 1000, drawing * 1000);
        std::printf("cost ratio switching / drawing: %.2f (aim: at most 1.5)\n", switching / drawing);
    }
    return 0;
}
