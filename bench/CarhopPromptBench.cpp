// The carhop payment prompt's redraw cycle: each frame takes a new payment prompt (every carhop screen reset
// and the payment screen refreshed, the disconnected pop-up made anew) and draws the window into an image,
// against the same frames drawn again unchanged. Both costs and their ratio (new prompt / drawing; the aim is
// at most 2) are printed after the table.
// Run: build/bench/bench_CarhopPromptBench

#include "data/volm4/PaymentPrompt.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/carhop/CarhopUIMode.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A card payment's prompts in their usual order.
constexpr int kPrompts[] = { 2, 6, 12, 6, 24, 6, 21 };

std::map<std::string, double> g_secondsPerFrame;

int64_t Now() { return 1000; }

// The stall's UI without a device, on the carhop payment screen under the disconnected pop-up, drawing into an
// image.
class CarhopWindow {
public:
    CarhopWindow()
    {
        RegisterConfigDefaults();
        auto compositor = std::make_unique<testing_support::ImageCompositor>(kWidth, kHeight);
        m_compositor = compositor.get();
        m_window = std::make_unique<CLKWnd>(std::move(compositor));
        m_window->SetDesignSize(kWidth, kHeight);
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        m_manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Carhop") {
                return std::make_unique<CCarhopAssistUIMode>(testing_support::BuildFolder() + "/stall/", &Now);
            }
            return std::make_unique<CBaseUIMode>();
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        m_window->GetItemGraph().SetFrame(LKRect(0, 0, kWidth, kHeight));
        m_window->GetItemGraph().SetCompositor(m_compositor);
        m_mode = dynamic_cast<CCarhopAssistUIMode*>(m_manager.FindMode("Carhop"));
        Deliver("UI Mgr", "PUT", "/ui/mode", { "Carhop" });
        Deliver("UI Mgr|Carhop", "POST", "/ticket/selectiondata", { "Kim P." });
        Deliver("UI Mgr|Carhop", "POST", "/payment/selectiondata", { "Kim P.", "1234", "2" });
        Deliver("UI Mgr|Carhop", "PUT", "/ui/layout", { "/layout/carhopassist/payment" });
        Deliver("UI Mgr|Carhop", "SHOW", "/popup/carhopassist/disconnected", {});
        m_window->GetItemGraph().LayoutTree();
    }

    ~CarhopWindow()
    {
        g_pUIManager = nullptr;
        m_manager.Shutdown();
        DeleteConfiguration();
    }

    // A new prompt, as the payment driver posts it.
    void Prompt(int type)
    {
        auto prompt = std::make_unique<CPaymentPrompt>();
        prompt->SetType(type);
        prompt->SetSubtotal("11.00");
        prompt->SetTax("1.34");
        prompt->SetAmountDue("12.34");
        prompt->SetCardBalance("5.00");
        prompt->SetAmountPaid("7.50");
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/payment/prompt");
        packet->SetTo("UI Mgr|Carhop");
        packet->SetPayload(Slot::First, std::move(prompt));
        Push(std::move(packet));
        while (m_fromUI.Pop()) {
        }
    }

    // The whole screen redrawn, as after a new prompt, without one.
    void Invalidate()
    {
        if (CLKBaseItem* root = m_mode->GetRoot()) {
            root->Invalidate();
        }
        if (CLKBaseItem* modal = m_window->GetItemGraph().FindChild("Disconnected")) {
            modal->Invalidate();
        }
    }

    void Draw()
    {
        m_window->Render();
        benchmark::DoNotOptimize(m_compositor->Frame());
    }

private:
    void Deliver(const std::string& to, const std::string& verb, const std::string& resource,
                 const std::vector<std::string>& texts)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
        packet->SetTo(to);
        for (size_t i = 0; i < texts.size(); ++i) {
            packet->SetPayload(static_cast<Slot>(i), std::make_unique<std::string>(texts[i]));
        }
        Push(std::move(packet));
    }

    void Push(std::unique_ptr<CAppBusPacket> packet)
    {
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
    CCarhopAssistUIMode* m_mode = nullptr;
};

void Record(double seconds, const benchmark::State& state, const char* name)
{
    g_secondsPerFrame[name] = seconds / static_cast<double>(state.iterations()) / std::size(kPrompts);
}

void BM_NewPromptEachFrame(benchmark::State& state)
{
    CarhopWindow window;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const int type : kPrompts) {
            window.Prompt(type);
            window.Draw();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Record(seconds, state, "prompt");
}
BENCHMARK(BM_NewPromptEachFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameFramesUnchanged(benchmark::State& state)
{
    CarhopWindow window;
    double seconds = 0;
    for (auto _ : state) {
        for (const int type : kPrompts) {
            window.Prompt(type);
            window.Draw();
            const auto start = std::chrono::steady_clock::now();
            window.Invalidate();
            window.Draw();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    Record(seconds, state, "draw");
}
BENCHMARK(BM_SameFramesUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double prompt = g_secondsPerFrame["prompt"];
    const double drawing = g_secondsPerFrame["draw"];
    if (prompt > 0 && drawing > 0) {
        std::printf("a new carhop prompt and its frame: %.3f ms\nthe same frame drawn unchanged:    %.3f ms\n",
                    prompt * 1000, drawing * 1000);
        std::printf("cost ratio new prompt / drawing: %.2f (aim: at most 2)\n", prompt / drawing);
    }
    return 0;
}
