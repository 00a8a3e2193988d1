// The admin screens' layout switch: each frame resets every admin screen for the next of the eleven layouts
// and draws the window into an image, against the same eleven frames drawn again without switching (the
// screen's layer redrawn whole, as a switch redraws it). Both costs and their ratio (switching / drawing; the
// aim is at most 1.5) are printed after the table.
// Run: build/bench/bench_AdminLayoutsBench

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/admin/AdminUIMode.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using Slot = CAppBusPacket::PayloadIndex;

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

int64_t Now() { return 1000; }

// The stall's UI without a device, showing the admin mode, drawing into an image.
class AdminWindow {
public:
    AdminWindow()
    {
        RegisterConfigDefaults();
        auto compositor = std::make_unique<testing_support::ImageCompositor>(kWidth, kHeight);
        m_compositor = compositor.get();
        m_window = std::make_unique<CLKWnd>(std::move(compositor));
        m_window->SetDesignSize(kWidth, kHeight);
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        m_manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Admin") {
                return std::make_unique<CAdminUIMode>(testing_support::BuildFolder() + "/stall/", &Now);
            }
            return std::make_unique<CBaseUIMode>();
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        m_window->GetItemGraph().SetFrame(LKRect(0, 0, kWidth, kHeight));
        m_window->GetItemGraph().SetCompositor(m_compositor);
        m_mode = dynamic_cast<CAdminUIMode*>(m_manager.FindMode("Admin"));
        Deliver("UI Mgr", "PUT", "/ui/mode", "Admin");
        m_window->GetItemGraph().LayoutTree();
    }

    ~AdminWindow()
    {
        g_pUIManager = nullptr;
        m_manager.Shutdown();
        DeleteConfiguration();
    }

    // Resets the screens for the layout, as the admin module's layout packet does.
    void Switch(int layout)
    {
        if (kLayouts[layout]) {
            Deliver("UI Mgr|Admin", "PUT", "/ui/layout", kLayouts[layout]);
        } else {
            m_mode->SetStallType(0);
        }
        while (m_fromUI.Pop()) {
        }
    }

    // The whole screen redrawn, as after a switch, without one.
    void Invalidate()
    {
        if (CLKBaseItem* root = m_mode->GetRoot()) {
            root->Invalidate();
        }
    }

    void Draw()
    {
        m_window->Render();
        benchmark::DoNotOptimize(m_compositor->Frame());
    }

private:
    void Deliver(const std::string& to, const std::string& verb, const std::string& resource, const std::string& text)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
        packet->SetTo(to);
        packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
        if (!m_toUI.Push(packet)) {
            std::fprintf(stderr, "the UI queue is full\n");
        }
        m_manager.Update(0.016f);
    }

    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    testing_support::ImageCompositor* m_compositor = nullptr;
    std::unique_ptr<CLKWnd> m_window;
    CUIManager m_manager;
    CAdminUIMode* m_mode = nullptr;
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
