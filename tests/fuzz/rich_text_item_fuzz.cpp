// The experiences' "Text" item on random markup: parsed, laid out by Pango's measures through the headless
// host and drawn into an image, with images of a package, under random alignments and size scales. Every
// frame it lays out is finite, and whatever the markup, nothing crashes or leaks. Nothing touches the disk.
// The first two bytes choose the alignments and the scale; the rest is the markup.

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/TestImages.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

// fontconfig keeps caches of matched and scanned fonts for the life of the process; the leak checker is told,
// so that it still finds our own leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 80;

class ImagePackage : public CLKPackage {
public:
    void Load() override
    {
        AddImageFromData("Images/wide.png",
                         testing_support::MakePng(40, 20, testing_support::Rgba { 200, 100, 0, 255 }));
        AddImageFromData("a.png", testing_support::MakePng(3, 9, testing_support::Rgba { 0, 0, 200, 128 }));
    }
};

void CheckFinite(const LKRect& rect)
{
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height) ||
        rect.width < 0 || rect.height < 0) {
        std::fprintf(stderr, "rich_text_item_fuzz: a frame that is not finite\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Longer copy only takes longer to measure.
    if (size < 2 || size > 4096) {
        return 0;
    }
    static const char* const kAlignments[] = { "near", "center", "far", "" };
    static const float kScales[] = { 1.0f,
                                     0.5f,
                                     2.0f,
                                     0.0f,
                                     -1.0f,
                                     1e30f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity() };
    CLKPackageManager& manager = GetPackageManager();
    manager.LoadPackage("Images", new ImagePackage);
    manager.PushPackage("Images");
    {
        testing_support::ImageCompositor compositor(kWidth, kHeight);
        CLKItemGraph graph;
        CLKHeadlessHost host;
        CLKPangoTextMeasurer measurer;
        host.Connect(*graph.GetNotificationSink());
        host.SetTextMeasurer(&measurer);
        graph.SetCompositor(&compositor);
        graph.SetSize(LKPoint(kWidth, kHeight));

        auto* item = new RichText::CRichTextItem;
        item->Initialize();
        item->SetFrame(LKRect(0, 0, kWidth, kHeight));
        item->SetProperty("vertical-alignment", kAlignments[data[0] & 3]);
        item->SetProperty("horizontal-alignment", kAlignments[(data[0] >> 2) & 3]);
        item->SetProperty("line-vertical-alignment", kAlignments[(data[0] >> 4) & 3]);
        item->SetProperty("size-scale", kScales[data[1] & 7]);
        item->SetText(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
        graph.AddRoot("text", item);
        item->MeasureWidth();

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        {
            CCairoCanvas canvas(surface);
            canvas.CreateResources();
            canvas.BeginDraw();
            item->Draw(&canvas);
            canvas.EndDraw();
        }
        cairo_surface_destroy(surface);
        if (const RichText::CRichTextLines* lines = item->GetLines()) {
            for (const auto& line : *lines) {
                CheckFinite(line->GetFrame());
                for (const auto& block : line->GetBlocks()) {
                    CheckFinite(block->GetFrame());
                }
            }
        }
        graph.RemoveRoot("text");
    }
    manager.UnloadAll();
    return 0;
}
