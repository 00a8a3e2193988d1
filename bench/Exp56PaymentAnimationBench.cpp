// The 5.6 payment screen in the stall's window with the program's fonts: frames while the payment menu's cards
// rise in and, after a card payment, the check mark bounces in (each replayed as it ends), against the finished
// approved screen redrawn every frame without animation. Prints ms per frame of both and their ratio (animated /
// still; the aim is at most 1.2). It needs an X server:
//   cmake/run-with-xvfb.sh build/bench/bench_Exp56PaymentAnimationBench

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "RetailStage.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/PaymentMenuControl.h"
#include "stall/ui/experiences/5.6/Controls/PaymentModeControl.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/Exp56Package.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Finds out how much the payment screen's animations add to the cost of a frame. Stage opens the
// retail window, registers a 5.6 driver and moves it between the unpaid menu and the approved
// result by sending payment events. Both benchmarks pass through Frames, which times a callback
// per iteration and stores the average in g_seconds; one callback restarts animations as they end,
// the other redraws a settled screen. main opens the stage before they run, closes it after them
// and prints the ratio.
constexpr float kFrame = 1.0f / 60;

// Makes a copy text of a single plain token with an English translation only.
CCopyItem Copy(const std::string& text)
{
    CCopyItem item;
    item.Translations["en"] = { CCopyToken { CopyTokenKind::Text, text } };
    return item;
}

// The total stays at 1234, the $12.34 of the copy texts, while the caller moves the amount from
// due to paid. Due and paid add up to the total in each call here.
std::unique_ptr<PaymentEventRecord> Event(PaymentEventCode code, int32_t amountDue, int32_t amountPaid)
{
    auto event = std::make_unique<PaymentEventRecord>();
    event->code = static_cast<int32_t>(code);
    event->total = 1234;
    event->amountDue = amountDue;
    event->amountPaid = amountPaid;
    return event;
}

struct Stage : RetailStage {
    std::unique_ptr<CExperienceDriver_56> driver;
    Exp56::CPaymentScreen* screen = nullptr;

    // Content tables and package are in place before the driver is registered and configured, and
    // the screen is looked up last. If there is no "Payment" screen or it has another type, the
    // cast gives null and Open fails.
    bool Open()
    {
        if (!OpenRetail(1920, 1080) || !ShowRetail(kFrame)) {
            return false;
        }
        CRetailUIMode* mode = RetailMode();
        if (!mode) {
            return false;
        }
        CRetailUIMode::ContentTables tables;
        tables.copy["PaymentMenu_BannerText"] = Copy("Total due: $12.34");
        tables.copy["PaymentMode_ApprovedResults"] = Copy("Paid $12.34. Thank you!");
        tables.copy["PaymentMode_ApprovedBanner"] = Copy("Approved");
        mode->SetContentTables(tables);
        auto* package = new CExp56Package;
        package->SetRootFolder(kStall + "LKResources/Experiences/5.6");
        GetPackageManager().LoadPackage("5.6", package);
        GetPackageManager().PushPackage("5.6");
        driver = std::make_unique<CExperienceDriver_56>();
        driver->Register(mode, window.get(), "5.6");
        StandardMarketingRecord record;
        // Ten minutes is far more than the 4 seconds of screen time that 240 frames take, so
        // neither timeout ends a screen in the middle of a run.
        record.PaymentSettings.IdleTimeoutSeconds = 600;
        record.PaymentSettings.ApprovedPaymentResultsTimeoutSeconds = 600;
        record.PaymentSettings.MobileEnabled = true;
        driver->Configure(&record);
        screen = dynamic_cast<Exp56::CPaymentScreen*>(driver->FindScreen("Payment"));
        return screen != nullptr;
    }

    // Also called after a failed Open, hence the check for a driver. The driver is stopped and
    // released before CloseRetail because it was registered with the retail mode and its window.
    void Close()
    {
        CLKAnimationManager::Get().RemoveAll();
        if (driver) {
            driver->Stop();
            driver->Teardown();
            driver.reset();
        }
        CloseRetail();
    }

    // The menu entering with the screen, a payment due.
    void ShowMenu()
    {
        // Going through another screen makes showing "Payment" a real change even when it is
        // already up, so the entry can play again. The event in between puts the full amount back
        // to due after an earlier approval.
        driver->ShowScreen("Tip");
        driver->OnPaymentEvent(Event(PaymentEventCode::AmountChanged, 1234, 0));
        driver->ShowScreen("Payment");
    }

    // A card payment that pays everything: the check mark bounces in.
    void ShowApproved()
    {
        // The swipe arrives while 1234 is still due; the second event then brings the due amount
        // to 0, which completes the payment.
        driver->OnPaymentEvent(Event(PaymentEventCode::CardSwipe, 1234, 0));
        driver->OnPaymentEvent(Event(PaymentEventCode::AmountChanged, 0, 1234));
    }

    // Runs animations to their end without drawing. An entry of 2.25 s takes about 45 steps of
    // 0.05 s; the limit of 400 steps, or 20 s, stops the loop should an animation never finish.
    void Settle()
    {
        for (int i = 0; i < 400 && CLKAnimationManager::Get().GetCount() > 0; ++i) {
            CLKAnimationManager::Get().Tick(0.05f);
        }
    }

    // Messages, animations and timers move on before the render, so the drawn frame shows their
    // latest state. The step is fixed at 1/60 s however long the frame really took, which gives
    // each run the same sequence.
    void Frame()
    {
        window->PumpMessages();
        CLKAnimationManager::Get().Tick(kFrame);
        manager->TickTimers(kFrame);
        window->Render();
    }
};

Stage* g_stage = nullptr;
std::map<std::string, double> g_seconds;

// The callback runs entirely inside the timed loop, so switching screens counts towards the
// animated average as well.
template <typename EachFrame>
void Frames(benchmark::State& state, const char* name, EachFrame eachFrame)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        eachFrame();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_seconds[name] = seconds / static_cast<double>(state.iterations());
    state.counters["ms/frame"] = 1000 * seconds / static_cast<double>(state.iterations());
}

void BM_EntryAndCheckMark(benchmark::State& state)
{
    bool menu = true;
    int switches = 0;
    g_stage->ShowMenu();
    Frames(state, "animated", [&menu, &switches] {
        // Each animation is played to its end, then the other one starts.
        if (CLKAnimationManager::Get().FindAnimation(menu ? "PaymentMenuEntry" : "PaymentModePaymentCheckbox") ==
            nullptr) {
            menu = !menu;
            ++switches;
            menu ? g_stage->ShowMenu() : g_stage->ShowApproved();
        }
        g_stage->Frame();
    });
    state.counters["switches"] = switches;
}
// Enough frames for the entry (2.25 s) and the check mark (1.25 s) at 60 frames a second.
constexpr int kFrames = 240;
BENCHMARK(BM_EntryAndCheckMark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFrames);

void BM_FinishedScreenStill(benchmark::State& state)
{
    // Builds the approved screen from the beginning, so the result doesn't depend on where the
    // animated run stopped or whether it ran at all.
    g_stage->ShowMenu();
    g_stage->ShowApproved();
    g_stage->Settle();
    Frames(state, "still", [] { g_stage->Frame(); });
}
BENCHMARK(BM_FinishedScreenStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFrames);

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
    stage.Close();
    const double animated = g_seconds["animated"];
    const double still = g_seconds["still"];
    // Both averages are needed; a benchmark that was filtered out reads as 0 and suppresses the
    // output. For example, 3.3 ms animated against 3.0 ms still gives 1.10.
    if (animated > 0 && still > 0) {
        std::printf("entry and check mark: %.2f ms per frame, finished screen still: %.2f ms per frame\n",
                    1000 * animated, 1000 * still);
        std::printf("ratio animated / still: %.2f (aim: at most 1.20)\n", animated / still);
    }
    return 0;
}
