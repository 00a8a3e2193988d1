// The 5.6 order confirmation list in the stall's window, 120 lines in 3 sub-tickets, with the program's fonts.
// (a) A receipt that adds one line and reprices one, against the same receipt rebuilding every row (the aim is
//     at most 0.1 of it).
// (b) Frames while the list scrolls with two rows rising, against the same screen redrawn still (the aim is at
//     most 1.5 times).
// Both pairs run in the same process, and the ratios are printed after the table. It needs an X server:
//   cmake/run-with-xvfb.sh build/bench/bench_OrderListBench

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "RetailStage.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/experiences/OrderConfirmationList/FreshReceipt.h"
#include "stall/ui/packages/Exp56Package.h"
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

CCopyItem Copy(const std::string& text)
{
    CCopyItem item;
    item.Translations["en"] = { CCopyToken { CopyTokenKind::Text, text } };
    return item;
}

// Everything but the price follows from n, so equal numbers give equal lines. Line(5, ...) has Id
// 1005, quantity 3 and two modifiers, "No onion" without a price and "Extra cheese" at 0.50. Ids
// repeat every seven lines (0 and 7 both get 1000), so an Id alone does not tell lines apart; the
// description does.
CReceiptItem Line(int n, const std::string& price)
{
    CReceiptItem item;
    item.Id = std::to_string(1000 + n % 7);
    item.Description = "Item " + std::to_string(n);
    item.Price = price;
    item.Quantity = 1 + n % 3;
    for (int k = 0; k < n % 3; ++k) {
        CReceiptModifier modifier;
        modifier.Description = k ? "Extra cheese" : "No onion";
        modifier.Price = k ? "0.50" : "";
        modifier.Quantity = 1;
        item.AddModifier(modifier);
    }
    return item;
}

// As the order driver builds it: every line Added at its position, stamped anew.
std::unique_ptr<CReceipt> Receipt(const std::vector<std::vector<CReceiptItem>>& sections)
{
    auto receipt = std::make_unique<CReceipt>();
    for (const auto& lines : sections) {
        CReceiptSection section = order_list_test::FreshSection(lines);
        // A fixed total, whatever the lines cost, so the totals do not differ between the two
        // receipts compared.
        section.SetTotal("10.00");
        receipt->AddSection(section);
    }
    receipt->Stamp();
    return receipt;
}

struct Stage : RetailStage {
    Exp56::COrderConfirmationList* list = nullptr;
    std::vector<std::vector<CReceiptItem>> order;
    std::vector<std::vector<CReceiptItem>> changed;

    // Stops with false at the first part that is missing. What was opened by then stays open, so
    // the caller must call Close after a failure too.
    bool Open()
    {
        if (!OpenRetail(1920, 1080)) {
            return false;
        }
        CRetailUIMode* mode = RetailMode();
        if (!mode) {
            return false;
        }
        CRetailUIMode::ContentTables tables;
        tables.copy["OrderConfirmationSubticketTitle"] = Copy("Order");
        tables.copy["OrderConfirmationSubticketTotal"] = Copy("Total");
        mode->SetContentTables(tables);
        auto* package = new CExp56Package;
        package->SetRootFolder(kStall + "LKResources/Experiences/5.6");
        GetPackageManager().LoadPackage("5.6", package);
        GetPackageManager().PushPackage("5.6");
        list = dynamic_cast<Exp56::COrderConfirmationList*>(GetPackageManager().CreateItem("OrderConfirmationList"));
        if (!list || !manager->GetRootItem()) {
            return false;
        }
        list->SetProperty("vertical-spacing", 10.0f);
        list->SetProperty("top-spacing", 30.0f);
        list->SetVisible(true);
        list->SetFrame(LKRect(300, 0, 1320, 1080));
        manager->GetRootItem()->AddChild("OrderList", list);
        // n runs on across the sub-tickets: the first holds items 0 to 39, the second 40 to 79,
        // the third 80 to 119.
        for (int s = 0, n = 0; s < 3; ++s) {
            order.emplace_back();
            for (int i = 0; i < 40; ++i, ++n) {
                order.back().push_back(Line(n, "2.49"));
            }
        }
        // Against the order, the second sub-ticket grows to 41 lines, with item 500 between items
        // 59 and 60, and item 85 in the third goes from 2.49 to 3.99. The first sub-ticket stays
        // as it was.
        changed = order;
        changed[1].insert(changed[1].begin() + 20, Line(500, "1.99"));
        changed[2][5].Price = "3.99";
        return true;
    }

    void Close()
    {
        // Either pointer may still be null after a failed Open. The animations are removed first,
        // so that none is left to act on the list's items once the list is deleted.
        if (manager) {
            CLKAnimationManager::Get().RemoveAll();
            if (list) {
                manager->GetRootItem()->DeleteChild(list);
            }
        }
        CloseRetail();
    }

    void Settle()
    {
        // Runs the pending animations out without drawing. The limit of 200 ticks, 10 seconds of
        // animation time, ends the loop even if some animation never finishes.
        for (int i = 0; i < 200 && CLKAnimationManager::Get().GetCount() > 0; ++i) {
            CLKAnimationManager::Get().Tick(0.05f);
        }
    }

    // Animations advance by the given time, not by the time that passed, so a slow machine draws
    // the same sequence of frames. The tick comes before the render so that the frame shows its
    // result.
    void Frame(float seconds)
    {
        window->PumpMessages();
        CLKAnimationManager::Get().Tick(seconds);
        window->Render();
    }
};

// Set by main before the benchmarks run, since the registered functions receive nothing but their
// state.
Stage* g_stage = nullptr;
// Mean seconds per iteration under each benchmark's name; main looks them up by the same strings.
// When the library calls a benchmark again with more iterations, the later mean replaces the
// earlier one.
std::map<std::string, double> g_seconds;

// Times only the receipt; the list is brought to its starting state outside the clock.
template <typename Prepare, typename Measure>
void Receipts(benchmark::State& state, const char* name, Prepare prepare, Measure measure)
{
    double seconds = 0;
    for (auto _ : state) {
        // The library's timer is running when an iteration begins, so it is paused for the
        // preparation. The seconds are also summed by hand, because main needs the mean after the
        // run for its ratio.
        state.PauseTiming();
        prepare();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        measure();
        state.PauseTiming();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
}

// SetReceipt takes a plain pointer, so the receipt under measurement is owned here and outlives
// the timed call. Building it and freeing the one before both fall into the untimed preparation.
std::unique_ptr<CReceipt> g_held;

void BM_RebuildAllRows(benchmark::State& state)
{
    Receipts(
        state, "all rows",
        [] {
            // The list is emptied and its animations run out, so the timed call starts without
            // rows from the iteration before.
            g_stage->list->Reset();
            g_stage->Settle();
            g_held = Receipt(g_stage->order);
        },
        [] { g_stage->list->SetReceipt(g_held.get()); });
}
BENCHMARK(BM_RebuildAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneAddedOneRepriced(benchmark::State& state)
{
    // Held apart from g_held, so that the receipt on show is still alive while the timed call
    // replaces it with the changed one.
    std::unique_ptr<CReceipt> first;
    Receipts(
        state, "one added, one repriced",
        [&first] {
            g_stage->list->Reset();
            first = Receipt(g_stage->order);
            g_stage->list->SetReceipt(first.get());
            g_stage->Settle();
            g_held = Receipt(g_stage->changed);
        },
        [] { g_stage->list->SetReceipt(g_held.get()); });
}
BENCHMARK(BM_OneAddedOneRepriced)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename EachFrame>
void Frames(benchmark::State& state, const char* name, EachFrame eachFrame)
{
    // Unlike in Receipts, nothing is paused here: whatever eachFrame does counts, including the
    // new receipts of the scrolling run.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        eachFrame();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
    state.counters["ms/frame"] = 1000 * seconds / static_cast<double>(state.iterations());
}

// The first two sub-tickets at the end of the list, settled.
void ShowShortOrder()
{
    g_stage->list->Reset();
    g_held = Receipt({ g_stage->order[0], g_stage->order[1] });
    g_stage->list->SetReceipt(g_held.get());
    g_stage->Settle();
}

void BM_StillFrames(benchmark::State& state)
{
    ShowShortOrder();
    // Composed and shown every frame, nothing in it changing.
    Frames(state, "still", [] { g_stage->Frame(1.0f / 60); });
}
BENCHMARK(BM_StillFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollingWithRowsRising(benchmark::State& state)
{
    ShowShortOrder();
    int frame = 0;
    bool down = true;
    Frames(state, "scrolling", [&] {
        // Every half second: two new rows rise at the end, and the list scrolls a row.
        if (frame++ % 30 == 0) {
            std::vector<std::vector<CReceiptItem>> next = { g_stage->order[0], g_stage->order[1] };
            next[1].push_back(Line(600 + frame, "1.00"));
            next[1].push_back(Line(601 + frame, "1.00"));
            g_held = Receipt(next);
            g_stage->list->SetReceipt(g_held.get());
            // The calls alternate, starting with ScrollUp, so the list swings around its end
            // however many frames are run.
            down ? g_stage->list->ScrollUp() : g_stage->list->ScrollDown();
            down = !down;
        }
        g_stage->Frame(1.0f / 60);
    });
}
BENCHMARK(BM_ScrollingWithRowsRising)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Stage stage;
    if (!stage.Open()) {
        std::fprintf(stderr, "no stall window or no 5.6 package\n");
        stage.Close();
        return 1;
    }
    g_stage = &stage;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_held.reset();
    stage.Close();
    const double all = g_seconds["all rows"];
    const double diff = g_seconds["one added, one repriced"];
    // A benchmark left out by a filter has no entry and reads as 0; its ratio is then skipped,
    // which also avoids a division by zero.
    if (all > 0 && diff > 0) {
        std::printf("all rows: %.2f ms, one added and one repriced: %.2f ms\n", 1000 * all, 1000 * diff);
        std::printf("ratio changed / all rows: %.3f (aim: at most 0.10)\n", diff / all);
    }
    const double still = g_seconds["still"];
    const double scrolling = g_seconds["scrolling"];
    if (still > 0 && scrolling > 0) {
        std::printf("still: %.2f ms per frame, scrolling with rows rising: %.2f ms per frame\n", 1000 * still,
                    1000 * scrolling);
        std::printf("ratio scrolling / still: %.2f (aim: at most 1.50)\n", scrolling / still);
    }
    return 0;
}
