// The carhop payment prompt's redraw cycle: each frame takes a new payment prompt (every carhop screen reset
// and the payment screen refreshed, the disconnected pop-up made anew) and draws the window into an image,
// against the same frames drawn again unchanged. Both costs and their ratio (new prompt / drawing; the aim is
// at most 2) are printed after the table.
// Run: build/bench/bench_CarhopPromptBench

#include "ModeWindow.h"
#include "data/volm4/PaymentPrompt.h"
#include "stall/ui/carhop/CarhopUIMode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A card payment's prompts in their usual order.
constexpr int kPrompts[] = { 2, 6, 12, 6, 24, 6, 21 };

std::map<std::string, double> g_secondsPerFrame;

// The carhop mode's window, on the payment screen under the disconnected pop-up.
class CarhopWindow {
public:
    CarhopWindow()
    {
        m_window.Deliver("UI Mgr|Carhop", "POST", "/ticket/selectiondata", { "Kim P." });
        m_window.Deliver("UI Mgr|Carhop", "POST", "/payment/selectiondata", { "Kim P.", "1234", "2" });
        m_window.Deliver("UI Mgr|Carhop", "PUT", "/ui/layout", { "/layout/carhopassist/payment" });
        m_window.Deliver("UI Mgr|Carhop", "SHOW", "/popup/carhopassist/disconnected", {});
        m_window.LayOut();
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
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(prompt));
        m_window.Push(std::move(packet));
        m_window.DropSent();
    }

    // The whole screen redrawn, as after a new prompt, without one.
    void Invalidate()
    {
        if (CLKBaseItem* root = m_window.GetMode()->GetRoot()) {
            root->Invalidate();
        }
        if (CLKBaseItem* modal = m_window.GetWindow().GetItemGraph().FindChild("Disconnected")) {
            modal->Invalidate();
        }
    }

    void Draw() { m_window.Draw(); }

private:
    ModeWindow<CCarhopAssistUIMode> m_window { "Carhop", kWidth, kHeight };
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
