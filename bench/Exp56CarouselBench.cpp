// Advances a 5.6 slideshow and a 5.6 slider of five 1920 x 1080 pictures 100 times each (slot change and reload,
// nothing drawn) against decoding the same pictures with libpng 200 times, in the same run. Prints both times and
// their ratio (advancing / decoding; the aim is at most 1.5).
// Run: build/bench/bench_Exp56CarouselBench

#include "PictureFolder.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "stall/BusPost.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/Exp56Package.h"
#include "support/BuildPaths.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares the cost of moving two carousels on with the cost of decoding as many pictures.
// BM_AdvanceCarousels sets up a StallUI, builds both controls with MakeCarousel and drives them by
// hand through timer, message queue and animation manager. BM_DecodeWithLibpng reads the same kind
// of picture folder with nothing of the UI involved. Each leaves the seconds of its whole loop in
// a global, and main divides one by the other; the totals are comparable because 100 advances of
// two controls face 200 decodes.
constexpr int kAdvances = 100;
constexpr int kPictures = 5;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double g_advanceSeconds = 0;
double g_decodeSeconds = 0;

// The stall's UI with a real retail mode whose campaign names the five pictures, their package stacked.
class StallUI {
public:
    // Brings the UI up in the order its parts depend on each other: queues and factory first, then
    // the mode switch, then packages and content tables, and the driver last, since it is
    // registered with the mode.
    explicit StallUI(const PictureFolder& pictures)
        : m_window(std::make_unique<testing_support::RecordingCompositor>())
    {
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        m_manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name != "Retail") {
                return std::make_unique<CBaseUIMode>();
            }
            // The real mode gets a list of experiences that is empty, so the driver set at the end
            // of this constructor is the one it works with.
            return std::make_unique<CRetailUIMode>(testing_support::BuildFolder() + "/stall/",
                                                   [] { return std::vector<CRetailUIMode::Experience>(); });
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(&m_window);
        // The mode is switched as it would be from outside, by a packet on the UI's queue. The
        // Update that follows serves it, and the calls to Mode() further down rely on that.
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("Retail"));
        (void)m_toUI.Push(packet);
        m_manager.Update(0.016f);
        for (const auto& [name, folder] :
             { std::pair<const char*, std::string> { "Experience", testing_support::BuildFolder() +
                                                                       "/stall/LKResources/Experiences/5.6" },
               std::pair<const char*, std::string> { "Pictures", pictures.Folder() } }) {
            // The packages are handed over as raw pointers and not deleted here. Pictures is
            // pushed second and so lies on top of the experience's package.
            CLKPackage* package =
                std::string(name) == "Experience" ? static_cast<CLKPackage*>(new CExp56Package) : new CLKGenericPackage;
            package->SetRootFolder(folder);
            GetPackageManager().LoadPackage(name, package);
            GetPackageManager().PushPackage(name);
        }
        CRetailUIMode::ContentTables tables;
        for (int picture = 0; picture < kPictures; ++picture) {
            CMediaItem& media = tables.media["Slide" + std::to_string(picture)];
            media.Files["en"] = PictureFolder::Relative(picture);
        }
        Mode()->SetContentTables(std::move(tables));
        m_driver.Register(Mode(), &m_window, "5.6");
        Mode()->SetCurrentDriverForTest(&m_driver);
    }
    // The mode holds a pointer to m_driver, so it is cleared first, while both exist. Running
    // animations are dropped before the manager shuts down, and the global pointer is reset so
    // that it doesn't outlive the manager.
    ~StallUI()
    {
        Mode()->SetCurrentDriverForTest(nullptr);
        CLKAnimationManager::Get().RemoveAll();
        g_pUIManager = nullptr;
        m_manager.Shutdown();
    }
    StallUI(const StallUI&) = delete;
    StallUI& operator=(const StallUI&) = delete;

    // The unchecked cast holds because the factory makes a CRetailUIMode for exactly this name.
    CRetailUIMode* Mode() const { return static_cast<CRetailUIMode*>(m_manager.GetMode("Retail")); }
    CLKWnd& Window() { return m_window; }

private:
    // Members are destroyed in reverse order: the driver goes first, then the manager, and only
    // then the window and the queues that the manager was given pointers to.
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    CLKWnd m_window;
    CUIManager m_manager;
    CExperienceDriver_56 m_driver;
};

// Works for both control types because they share the calls used here. Name, frame and playlist
// are set before Build. A duration of 1000 makes an entry last one second, so a single timer call
// is enough to expire it.
template <typename Control>
std::unique_ptr<Control> MakeCarousel(const std::string& name)
{
    std::vector<CExperiencePlaylistItem> playlist;
    for (int picture = 0; picture < kPictures; ++picture) {
        CExperiencePlaylistItem& entry = playlist.emplace_back();
        entry.MediaID = "Slide" + std::to_string(picture);
        entry.Duration = 1000;
    }
    auto control = std::make_unique<Control>();
    control->SetName(name);
    control->SetFrame(LKRect(0, 0, kWidth, kHeight));
    control->SetPlaylist("Slides", playlist);
    control->Build();
    control->Show();
    return control;
}

void BM_AdvanceCarousels(benchmark::State& state)
{
    PictureFolder pictures { "carousel", kPictures, kWidth, kHeight };
    // Declared before the controls, so that they are destroyed while the UI still exists. Writing
    // the pictures and building the screen happen outside the measured time.
    StallUI ui(pictures);
    auto slideshow = MakeCarousel<Exp56::CSlideshowControl>("Show");
    auto slider = MakeCarousel<Exp56::CSliderControl>("Menu");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kAdvances; ++i) {
            // A second of each: the picture expires, its event is served, the slideshow cuts and the slider
            // slides to its end.
            slideshow->OnTimerElapsed();
            slider->OnTimerElapsed();
            // Pumping must come between the timer and the tick: it serves the events just posted,
            // and the tick of a full second then finishes the slide they started, so the next
            // round begins at rest.
            ui.Window().PumpMessages();
            CLKAnimationManager::Get().Tick(1.0f);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_advanceSeconds = seconds;
    // 100 advances over 5 entries are 20 full rounds, so both indexes are expected at 100 % 5 = 0.
    // The cast is there because the slideshow's index is unsigned and the slider's is not.
    if (slideshow->GetCurrentIndex() != static_cast<unsigned>(kAdvances % kPictures) ||
        slider->GetCurrentIndex() != kAdvances % kPictures) {
        state.SkipWithError("the carousels did not advance once a second");
    }
    slideshow->Hide();
    slider->Hide();
}

void BM_DecodeWithLibpng(benchmark::State& state)
{
    PictureFolder pictures { "carousel", kPictures, kWidth, kHeight };
    // One buffer of 1920 * 1080 * 4 = 8,294,400 bytes is reused, so allocating it isn't counted as
    // decoding.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // 200 reads over 5 files decode each picture 40 times.
        for (int i = 0; i < 2 * kAdvances; ++i) {
            png_image image {};
            image.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_file(&image, pictures.Path(i % kPictures).c_str())) {
                image.format = PNG_FORMAT_BGRA;
                // A row stride of 0 lets libpng use tightly packed rows, which is what the buffer
                // is sized for.
                png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
            }
            png_image_free(&image);
            // Nothing reads the pixels afterwards; this keeps the compiler from treating them as
            // unused.
            benchmark::DoNotOptimize(pixels.data());
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_decodeSeconds = seconds;
}

}  // namespace

// One iteration only, as the loop inside already repeats the work and the globals are meant to
// hold a single pass.
BENCHMARK(BM_AdvanceCarousels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeWithLibpng)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("100 advances of a slideshow and of a slider of five 1920 x 1080 pictures: %.2f ms, 200 decodes of "
                "them with libpng: %.2f ms, advancing costs %.4fx decoding (aim: at most 1.5x)\n",
                g_advanceSeconds * 1000, g_decodeSeconds * 1000,
                g_decodeSeconds > 0 ? g_advanceSeconds / g_decodeSeconds : 0.0);
    return 0;
}
