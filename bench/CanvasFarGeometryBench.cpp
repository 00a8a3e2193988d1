// A rounded rectangle far larger than any surface (size and radius 1e38, as a script may set them), filled and
// outlined on a canvas, against one of the canvas's own size. The far one is cut at the canvas's reach, so both
// should cost about the same.
// Run: build/bench/bench_CanvasFarGeometryBench

#include "lumenkraft/render/CairoCanvas.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace {

constexpr int kSide = 300;

void DrawRoundedRectangles(benchmark::State& state, float size, float radius)
{
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    {
        CCairoCanvas canvas(target);
        canvas.SetFillColor(LKColor(0xFFD02020));
        canvas.SetStrokeColor(LKColor(0xFF00A000));
        for (auto _ : state) {
            canvas.BeginDraw();
            canvas.FillRoundedRectangle(LKRect(0, 0, size, size), 15, radius, radius);
            canvas.DrawRoundedRectangle(LKRect(0, 0, size, size), 15, radius, radius);
            canvas.EndDraw();
        }
    }
    cairo_surface_destroy(target);
}

void BM_CanvasSized(benchmark::State& state) { DrawRoundedRectangles(state, kSide, kSide / 2.0f); }
BENCHMARK(BM_CanvasSized)->Unit(benchmark::kMillisecond);

void BM_FarPastTheCanvas(benchmark::State& state) { DrawRoundedRectangles(state, 1e38f, 1e38f); }
BENCHMARK(BM_FarPastTheCanvas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
