// The DriveThru screen of a portrait stall in its window with the compositor: a slider, four tabs and a slideshow,
// each of 1080 x 640 pictures, turned once a simulated second until each has made 20 slides, fades and cuts,
// against the same screen drawn still for as many frames, in the same run. Prints the median and the slowest frame
// of both and their ratios (the aim: median at most 1.5 times, slowest at most 3 times the still screen's median). It
// needs an X server of portrait size:
//   VALKO_XVFB_SCREEN=1080x1920x24 cmake/run-with-xvfb.sh build/bench/bench_DriveThruControlsBench

#include "PictureFolder.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "RetailStage.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/DriveThru/Controls/CarouselControls.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kWidth = 1080;
constexpr int kHeight = 640;
constexpr int kPictures = 4;
constexpr int kTurns = 20;
// A turn every 0.8 s of animation time: each slide and fade (0.75 s) ends before the next begins.
constexpr int kFramesPerTurn = 48;

struct Stage : RetailStage {
    std::unique_ptr<ExpDriveThru::CSliderControl> slider;
    std::unique_ptr<ExpDriveThru::CTabbedControl> tabs;
    std::unique_ptr<ExpDriveThru::CSlideshowControl> slideshow;

    bool Open(const PictureFolder& pictures)
    {
        if (!OpenRetail(1080, 1920) || !ShowRetail(kFrame)) {
            return false;
        }
        CRetailUIMode* mode = RetailMode();
        if (!mode) {
            return false;
        }
        auto* package = new CExpDriveThruPackage;
        package->SetRootFolder(kStall + "LKResources/Experiences/DriveThru");
        GetPackageManager().LoadPackage("DriveThru", package);
        GetPackageManager().PushPackage("DriveThru");
        auto* picturePackage = new CLKGenericPackage;
        picturePackage->SetRootFolder(pictures.Folder());
        GetPackageManager().LoadPackage("Pictures", picturePackage);
        GetPackageManager().PushPackage("Pictures");
        CRetailUIMode::ContentTables tables;
        for (int picture = 0; picture < kPictures; ++picture) {
            tables.media["Slide" + std::to_string(picture)].Files["en"] = PictureFolder::Relative(picture);
        }
        mode->SetContentTables(std::move(tables));
        // Top to bottom: the slider, the tabs, the slideshow.
        slider = Make<ExpDriveThru::CSliderControl>("Menu", 1280);
        tabs = Make<ExpDriveThru::CTabbedControl>("Offers", 640);
        slideshow = Make<ExpDriveThru::CSlideshowControl>("Show", 0);
        return true;
    }

    template <typename Control>
    static std::unique_ptr<Control> Make(const std::string& name, float bottom)
    {
        std::vector<CExperiencePlaylistItem> playlist;
        for (int picture = 0; picture < kPictures; ++picture) {
            CExperiencePlaylistItem& entry = playlist.emplace_back();
            entry.MediaID = "Slide" + std::to_string(picture);
            entry.ThumbnailMediaID = entry.MediaID;
            entry.Duration = 1000;
        }
        auto control = std::make_unique<Control>();
        control->SetName(name);
        control->SetFrame(LKRect(0, bottom, kWidth, kHeight));
        control->SetPlaylist("Slides", playlist);
        control->Build();
        control->Show();
        return control;
    }

    void Close()
    {
        for (CBaseExperienceControl* control :
             { static_cast<CBaseExperienceControl*>(slider.get()), static_cast<CBaseExperienceControl*>(tabs.get()),
               static_cast<CBaseExperienceControl*>(slideshow.get()) }) {
            if (control) {
                control->Hide();
            }
        }
        slider.reset();
        tabs.reset();
        slideshow.reset();
        CLKAnimationManager::Get().RemoveAll();
        CloseRetail();
    }

    // A second of the screen's timer for each control: each picture has expired.
    void Turn()
    {
        slider->OnTimerElapsed();
        tabs->OnTimerElapsed();
        slideshow->OnTimerElapsed();
    }

    void Frame()
    {
        window->PumpMessages();
        CLKAnimationManager::Get().Tick(kFrame);
        manager->TickTimers(kFrame);
        window->Render();
    }
};

Stage* g_stage = nullptr;
std::vector<double> g_animated;
std::vector<double> g_still;

double Timed(Stage& stage)
{
    const auto start = std::chrono::steady_clock::now();
    stage.Frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TwentyTurns(benchmark::State& state)
{
    const int slidesBefore = g_stage->slider->GetCurrentIndex();
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            g_stage->Turn();
            for (int frame = 0; frame < kFramesPerTurn; ++frame) {
                g_animated.push_back(Timed(*g_stage));
            }
        }
    }
    // Twenty turns of four entries bring each control back to where it started.
    if (g_stage->slider->GetCurrentIndex() != slidesBefore || g_stage->tabs->GetSelectedIndex() != 0 ||
        g_stage->slideshow->GetCurrentIndex() != 0) {
        state.SkipWithError("the controls did not turn once a turn");
    }
}
BENCHMARK(BM_TwentyTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SameScreenStill(benchmark::State& state)
{
    for (auto _ : state) {
        for (int frame = 0; frame < kTurns * kFramesPerTurn; ++frame) {
            g_still.push_back(Timed(*g_stage));
        }
    }
}
BENCHMARK(BM_SameScreenStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double Median(std::vector<double> times)
{
    if (times.empty()) {
        return 0;
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

double Slowest(const std::vector<double>& times)
{
    return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PictureFolder pictures { "drivethru", kPictures, kWidth, kHeight };
    Stage stage;
    if (!stage.Open(pictures)) {
        std::fprintf(stderr, "no stall window or no DriveThru package\n");
        stage.Close();
        return 1;
    }
    g_stage = &stage;
    // The first frames load the pictures: both runs start on a drawn screen.
    for (int frame = 0; frame < 10; ++frame) {
        stage.Frame();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stage.Close();
    const double animatedMedian = Median(g_animated);
    const double stillMedian = Median(g_still);
    const double animatedSlowest = Slowest(g_animated);
    const double stillSlowest = Slowest(g_still);
    std::printf("%zu frames through %d slides, fades and cuts: median %.2f ms, slowest %.2f ms\n", g_animated.size(),
                kTurns, 1000 * animatedMedian, 1000 * animatedSlowest);
    std::printf("%zu frames of the same screen still: median %.2f ms, slowest %.2f ms\n", g_still.size(),
                1000 * stillMedian, 1000 * stillSlowest);
    if (stillMedian > 0 && stillSlowest > 0) {
        std::printf("ratios turning / still: median %.2f (aim: at most 1.50), slowest to still median %.2f (aim: at "
                    "most 3.00), slowest to still slowest %.2f\n",
                    animatedMedian / stillMedian, animatedSlowest / stillMedian, animatedSlowest / stillSlowest);
    }
    return 0;
}
