// The first frame of 100 of the experiences' "Text" items (parse, two host measures per run, layout, draw)
// against the same runs of text measured and drawn with Pango alone, in the program's own fonts. Both costs
// and their ratio (items / Pango; the aim is at most 3) are printed after the table.
// Run: build/bench/bench_RichTextItemBench

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/ContentText.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kItems = 100;
// With the 20-unit gaps of ItemFrame, two columns fill the width exactly: 20 + 520 + 20 + 520 =
// 1080.
constexpr float kItemWidth = 520;
constexpr float kItemHeight = 70;

// Both benchmarks load this one list, so the ratio does not mix in a difference of fonts.
const std::vector<std::string> kFontFiles = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
};

// Filled by Record under "items" and "pango" and read by main after the benchmarks have run.
std::map<std::string, double> g_secondsPerFrame;

// Copy as the experiences show it: a name, a note and a price in three styles over two lines.
std::string Markup(int index)
{
    // The price runs from $3.49 to $9.49: index 9 gives 3 + 9 % 7 = 5, so $5.49.
    return "[style weight=\"bold\" size=24]Double Cheeseburger " + std::to_string(index) +
           "[/style]\n[style size=16 color=\"#ff606060\"]Two patties, cheese and pickles[/style] "
           "[style weight=\"bold\" size=18 color=\"#ffc02020\"]$" +
           std::to_string(3 + index % 7) + ".49[/style]";
}

LKRect ItemFrame(int index)
{
    // Even numbers go in the left column and odd ones in the right, with a new row every two
    // items. Item 3 has column 1 and row 3 / 2 = 1, so x = 20 + 540 = 560 and y = 20 + 75 = 95.
    return LKRect(20 + (index % 2) * (kItemWidth + 20), 20 + (index / 2) * (kItemHeight + 5), kItemWidth, kItemHeight);
}

// One run of text as an item laid it out: where and in what font, in the frame's y-up units.
struct Run {
    LKFont font;
    // Packed with alpha in the top byte, then red, green and blue, as the shifts in
    // BM_SameRunsWithPango unpack it.
    uint32_t color;
    std::string text;
    double x;
    // Distance of the run's upper edge down from the top of the surface; LaidOutRuns has already
    // turned it to Cairo's direction.
    double top;
};

void Record(double seconds, const benchmark::State& state, const char* name)
{
    // The library may call a benchmark several times while it settles the number of iterations.
    // Each call overwrites the entry, so main sees the last one.
    g_secondsPerFrame[name] = seconds / static_cast<double>(state.iterations());
}

// Each frame makes new items, as a screen does when it is built: every item parses, measures and draws.
void BM_FirstFrameOfItems(benchmark::State& state)
{
    FileFontCollectionLoader fonts(kFontFiles);
    // The shared instance points at a local object, so it is set back to null before this function
    // returns.
    FileFontCollectionLoader::SetInstance(&fonts);
    testing_support::ImageCompositor compositor(kWidth, kHeight);
    CLKHeadlessHost host;
    CLKPangoTextMeasurer measurer;
    host.SetTextMeasurer(&measurer);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // Taken after the fonts, host and surface are made, so that Record gets the cost of the frames
    // and not of the setup.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The graph lives for one pass, so taking it down is part of the measured time.
        CLKItemGraph graph;
        // Every pass has a new graph, so the host must be connected to its sink again.
        host.Connect(*graph.GetNotificationSink());
        graph.SetCompositor(&compositor);
        graph.SetSize(LKPoint(kWidth, kHeight));
        std::vector<RichText::CRichTextItem*> items;
        for (int i = 0; i < kItems; ++i) {
            auto* item = new RichText::CRichTextItem;
            item->Initialize();
            item->SetFrame(ItemFrame(i));
            // LaidOutRuns sets the same two properties; change them together, or the Pango side
            // draws its runs at other places than the items do.
            item->SetProperty("vertical-alignment", "near");
            item->SetProperty("horizontal-alignment", "near");
            item->SetText(Markup(i));
            // All the items are in the graph at once, so each gets a name of its own, "text0" to
            // "text99".
            graph.AddRoot("text" + std::to_string(i), item);
            items.push_back(item);
        }
        CCairoCanvas canvas(surface);
        canvas.CreateResources();
        canvas.BeginDraw();
        for (RichText::CRichTextItem* item : items) {
            // The item draws from its own origin, so the canvas is moved to its place and back
            // again. Without the move back the offsets would add up from item to item.
            canvas.Translate(item->GetX(), item->GetY());
            item->Draw(&canvas);
            canvas.Translate(-item->GetX(), -item->GetY());
        }
        canvas.EndDraw();
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    Record(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state, "items");
    cairo_surface_destroy(surface);
    FileFontCollectionLoader::SetInstance(nullptr);
}
// Wall-clock time in the table, to agree with the steady clock that Record's figures come from.
BENCHMARK(BM_FirstFrameOfItems)->Unit(benchmark::kMillisecond)->UseRealTime();

// The runs of the same 100 texts, each measured and drawn with Pango: its layout made, its extents read and
// shown at the place the item gave it.
std::vector<Run> LaidOutRuns()
{
    FileFontCollectionLoader fonts(kFontFiles);
    FileFontCollectionLoader::SetInstance(&fonts);
    CLKItemGraph graph;
    CLKHeadlessHost host;
    CLKPangoTextMeasurer measurer;
    host.SetTextMeasurer(&measurer);
    host.Connect(*graph.GetNotificationSink());
    // One pixel is enough, since this surface is there only to let the items draw and its pixels
    // are not read.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    std::vector<Run> runs;
    {
        // The inner scope ends the canvas before the surface under it is destroyed.
        CCairoCanvas canvas(surface);
        canvas.CreateResources();
        canvas.BeginDraw();
        for (int i = 0; i < kItems; ++i) {
            auto* item = new RichText::CRichTextItem;
            item->Initialize();
            const LKRect frame = ItemFrame(i);
            item->SetFrame(frame);
            item->SetProperty("vertical-alignment", "near");
            item->SetProperty("horizontal-alignment", "near");
            item->SetText(Markup(i));
            graph.AddRoot("text", item);
            // Draw comes before GetLines, so the lines read below are those of an item that has
            // been drawn.
            item->Draw(&canvas);
            for (const auto& line : *item->GetLines()) {
                for (const auto& block : line->GetBlocks()) {
                    // The cast is unchecked and relies on Markup making nothing but text. Markup
                    // that yields another kind of block would need a test here.
                    const auto& text = static_cast<const RichText::CTextBlock&>(*block);
                    const LKRect& place = text.GetFrame();
                    // The frames nest, block in line in item, so their offsets are added. Here y
                    // grows upwards, so y + height is the upper edge, and taking it from kHeight
                    // gives the distance from the top: an upper edge at 89 becomes 1920 - 89 =
                    // 1831.
                    runs.push_back({ text.GetFont(), text.GetColor().value, text.GetText(),
                                     frame.x + line->GetFrame().x + place.x,
                                     kHeight - (frame.y + line->GetFrame().y + place.y + place.height) });
                }
            }
            // Frees the name "text" for the next item. The runs keep their own copies of the
            // strings, so they outlast it.
            graph.RemoveRoot("text");
        }
        canvas.EndDraw();
    }
    cairo_surface_destroy(surface);
    FileFontCollectionLoader::SetInstance(nullptr);
    return runs;
}

void BM_SameRunsWithPango(benchmark::State& state)
{
    // Laid out before the clock starts, so the Pango side pays nothing for parsing markup or
    // placing runs.
    const std::vector<Run> runs = LaidOutRuns();
    FileFontCollectionLoader fonts(kFontFiles);
    PangoFontMap* fontMap = fonts.CreateFontCollection();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_t* cairo = cairo_create(surface);
        PangoContext* context = pango_font_map_create_context(fontMap);
        // Brings the context in line with the surface's transformation and font options, and so
        // comes before any layout is made from it.
        pango_cairo_update_context(cairo, context);
        for (const Run& run : runs) {
            // A fresh layout for each run in each frame, because the items also start from nothing
            // in each frame.
            PangoLayout* layout = pango_layout_new(context);
            PangoFontDescription* description = pango_font_description_new();
            pango_font_description_set_family(description, run.font.family.c_str());
            // An absolute size is in device units times PANGO_SCALE (1024) and is not scaled by
            // the font resolution: 24 becomes 24576.
            pango_font_description_set_absolute_size(description, run.font.size * PANGO_SCALE);
            // The number passes through unchanged, so it has to be on Pango's scale, where 400 is
            // normal and 700 is bold.
            pango_font_description_set_weight(description, static_cast<PangoWeight>(run.font.weight));
            pango_layout_set_font_description(layout, description);
            // The layout has taken its own copy, so the description can be freed at once.
            pango_font_description_free(description);
            pango_layout_set_text(layout, run.text.c_str(), static_cast<int>(run.text.size()));
            PangoRectangle logical;
            // Asking for the extents makes Pango do the layout; this is the counterpart of the
            // items' measuring.
            pango_layout_get_extents(layout, nullptr, &logical);
            benchmark::DoNotOptimize(logical);
            // Cairo wants each channel from 0 to 1. For 0xffc02020 red is 0xC0 = 192, so 192 / 255
            // = 0.75, and alpha is 255 / 255 = 1.
            cairo_set_source_rgba(cairo, ((run.color >> 16) & 0xFF) / 255.0, ((run.color >> 8) & 0xFF) / 255.0,
                                  (run.color & 0xFF) / 255.0, ((run.color >> 24) & 0xFF) / 255.0);
            // Pango puts the layout's top left corner at the current point, so the run's top is
            // used here and not its baseline.
            cairo_move_to(cairo, run.x, run.top);
            pango_cairo_show_layout(cairo, layout);
            g_object_unref(layout);
        }
        g_object_unref(context);
        cairo_destroy(cairo);
        // Cairo asks for a flush before the pixels of a surface are read directly, as the next
        // line does.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    Record(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state, "pango");
    cairo_surface_destroy(surface);
    // g_object_unref does not accept null, hence the test.
    if (fontMap) {
        g_object_unref(fontMap);
    }
}
BENCHMARK(BM_SameRunsWithPango)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Indexing the map gives 0 for a benchmark that did not run, for instance when a filter left
    // it out.
    const double pango = g_secondsPerFrame["pango"];
    const double items = g_secondsPerFrame["items"];
    // Both must have run; this also keeps the division below from having a zero divisor.
    if (pango > 0 && items > 0) {
        // Seconds to milliseconds: 0.012 for the items and 0.005 for Pango print as 12.00 ms and
        // 5.00 ms, with a ratio of 2.40.
        std::printf("100 rich-text items, first frame: %.2f ms\nthe same runs with Pango alone:  %.2f ms\n",
                    items * 1000, pango * 1000);
        std::printf("cost ratio items / Pango: %.2f (aim: at most 3)\n", items / pango);
    }
    return 0;
}
