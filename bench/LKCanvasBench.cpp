// A typical screen of 200 items (texts, gradient and rounded rectangles, images) drawn into an image, once
// through the items (a layer item drawing its subtree with the Cairo canvas into its surface, as a frame
// redraws it) and once as the same primitives drawn with Cairo and Pango directly. Both the frames per
// second and the ratio of the costs (items / direct; the aim is at most 1.3) are printed after the table.
// Run: build/bench/bench_LKCanvasBench

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/core/LKRenderList.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/support/ImageCompositor.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

// A single list of primitives feeds both sides, so they draw the same picture: one walks the list
// with Cairo and Pango calls, the other turns it into a script, loads that through a temporary
// package and lets the resulting layer redraw. Both offer Draw, which is timed, and Image, which
// serves the optional PNG. The shared frame loop stores seconds per frame by name, and main
// compares the two once the library has finished. A change to how one side draws a primitive needs
// the same change on the other.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kImageSize = 96;

// One primitive of the screen, described once and drawn by both sides.
struct Primitive {
    enum Kind { Card, Button, Label, Picture } kind;
    double x, y, width, height;  // framework units: y upwards from the bottom
    uint32_t from, to;
    float angle;
    float radius;
    std::string text;
    float fontSize;
    int weight;
};

// Eight digits with alpha first, the form the script's colors take: 0xFF202020 becomes
// "#ff202020".
std::string Hex(uint32_t argb)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%08x", argb);
    return text;
}

// 40 gradient cards with a picture, a title, a price and a button each: 200 items in a grid of 4 x 10.
std::vector<Primitive> MakeScreen()
{
    std::vector<Primitive> screen;
    for (int i = 0; i < 40; ++i) {
        // Column is i % 4 and row is i / 4. Item 7 is in column 3, row 1, at x = 815 and y = 208,
        // and its right edge of 1065 stays within 1080. The top row starts at 1712 and ends at
        // 1890 of 1920.
        const double x = 20 + (i % 4) * 265;
        const double y = 20 + (i / 4) * 188;
        // Red runs from 0 to 199 and green from 80 to 229, so neither spills into the next byte.
        // For i = 1 they are 37 and 93, which gives 0xFF255DC0.
        const uint32_t tint = 0xFF000000u | ((i * 37 % 200) << 16) | ((80 + i * 13 % 150) << 8) | 0xC0u;
        screen.push_back({ Primitive::Card, x, y, 250, 178, tint, 0xFF202020, 90, 14, {}, 0, 0 });
        screen.push_back({ Primitive::Picture, x + 10, y + 72, kImageSize, kImageSize, 0, 0, 0, 0, {}, 0, 0 });
        screen.push_back({ Primitive::Label, x + 112, y + 128, 130, 40, 0xFFFFFFFF, 0, 0, 0,
                           "Combo meal number " + std::to_string(i + 1), 15, 700 });
        screen.push_back({ Primitive::Label, x + 112, y + 90, 130, 30, 0xFFFFE080, 0, 0, 0,
                           "$" + std::to_string(4 + i % 9) + ".99", 20, 400 });
        screen.push_back({ Primitive::Button, x + 10, y + 10, 230, 50, 0xFFE03020, 0, 0, 10, "Add to order", 16, 700 });
    }
    return screen;
}

// The screen as an item-tree script: a layer holding every primitive as a primitive item.
std::string MakeScript(const std::vector<Primitive>& screen)
{
    std::string script =
        "Layer {\n    id: screen\n    width: " + std::to_string(kWidth) + " height: " + std::to_string(kHeight) + "\n";
    // std::to_string writes a double with six decimals, so 20 becomes "20.000000"; fractions
    // beyond that are lost.
    const auto frame = [](const Primitive& p) {
        return " x: " + std::to_string(p.x) + " y: " + std::to_string(p.y) + " width: " + std::to_string(p.width) +
               " height: " + std::to_string(p.height);
    };
    for (const Primitive& p : screen) {
        switch (p.kind) {
        case Primitive::Card:
            script += "    Rectangle {" + frame(p) + " enable-gradient: yes gradient-start: '" + Hex(p.from) +
                      "' gradient-end: '" + Hex(p.to) + "' gradient-angle: " + std::to_string(p.angle) +
                      " x-radius: " + std::to_string(p.radius) + " y-radius: " + std::to_string(p.radius) + " }\n";
            break;
        case Primitive::Button:
            // A button needs two items, a rectangle and a text over the same frame, matching the
            // shape and the DrawText call that DirectScreen makes for it.
            script += "    Rectangle {" + frame(p) + " color: '" + Hex(p.from) +
                      "' x-radius: " + std::to_string(p.radius) + " y-radius: " + std::to_string(p.radius) +
                      " border-color: '#ffffffff' border-thickness: 2 }\n";
            script += "    Text {" + frame(p) + " text: '" + p.text + "' color: '#ffffffff' font-name: 'Tahoma'" +
                      " font-size: " + std::to_string(p.fontSize) + " font-weight: 'bold' }\n";
            break;
        case Primitive::Label:
            // The text goes between single quotes without escaping, so a text in MakeScreen must
            // not contain an apostrophe.
            script += "    Text {" + frame(p) + " text: '" + p.text + "' color: '" + Hex(p.from) +
                      "' font-name: 'Tahoma' font-size: " + std::to_string(p.fontSize) + " font-weight: '" +
                      (p.weight == 700 ? "bold" : "regular") + "' horizontal-alignment: 'near' }\n";
            break;
        case Primitive::Picture:
            // The path is relative to the package's root folder and has to match the file that
            // ItemScreen writes there.
            script += "    Image {" + frame(p) + " image-src: 'Images/photo.png' }\n";
            break;
        }
    }
    return script + "}\n";
}

cairo_surface_t* MakePicture()
{
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kImageSize, kImageSize);
    cairo_t* cairo = cairo_create(picture);
    // The numbers are fixed for a picture of 96 x 96: the centre is 48 and the disc's radius 46,
    // which leaves two transparent pixels around it. Changing kImageSize means changing them too.
    cairo_pattern_t* gradient = cairo_pattern_create_radial(48, 40, 4, 48, 48, 48);
    cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 0.9, 0.3, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, 0.8, 0.2, 0.1, 0.6);
    cairo_set_source(cairo, gradient);
    cairo_arc(cairo, 48, 48, 46, 0, 2 * M_PI);
    cairo_fill(cairo);
    cairo_pattern_destroy(gradient);
    cairo_destroy(cairo);
    // Destroying the context leaves the surface alive; the caller owns it and has to destroy it.
    return picture;
}

void SetColor(cairo_t* cairo, uint32_t argb)
{
    // Cairo wants channels from 0 to 1: for 0xFFE03020 red is 224 / 255 = 0.878 and alpha is 1.
    cairo_set_source_rgba(cairo, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

void RoundedPath(cairo_t* cairo, double x, double y, double w, double h, double r)
{
    // Begins without a current point; otherwise Cairo would join the end of an earlier path to the
    // first arc with a line.
    cairo_new_sub_path(cairo);
    // The y axis points down here, so growing angles go clockwise: top right, bottom right, bottom
    // left, top left. Cairo adds the straight sides between the arcs itself. The radius must not
    // exceed half the shorter side, which holds for 14 on cards and 10 on buttons.
    cairo_arc(cairo, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cairo, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cairo, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cairo, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cairo);
}

// The same primitives straight onto an image: the layouts are made once per font, as a renderer would.
class DirectScreen {
public:
    // Keeps a reference to the list and borrows the picture; both must outlive this object, and
    // the destructor leaves the picture alone.
    DirectScreen(const std::vector<Primitive>& screen, cairo_surface_t* picture)
        : m_screen(screen)
        , m_picture(picture)
        , m_target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight))
        , m_cairo(cairo_create(m_target))
        , m_fontMap(CreateSystemFontCollection())
        , m_context(pango_font_map_create_context(m_fontMap))
    {
        // Applies to shapes only. The smoothing of glyphs comes from the font options set below.
        cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_NONE);
        pango_cairo_context_set_resolution(m_context, 96);
        // The canvas's text settings, so that both sides draw the same glyphs.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(m_context, options);
        cairo_font_options_destroy(options);
    }
    ~DirectScreen()
    {
        for (auto& [key, layout] : m_layouts)
            g_object_unref(layout);
        g_object_unref(m_context);
        g_object_unref(m_fontMap);
        cairo_destroy(m_cairo);
        cairo_surface_destroy(m_target);
    }

    void Draw()
    {
        // Painting with CLEAR makes the whole image transparent. OVER has to be restored before
        // the loop, or each primitive would erase its area instead of drawing on it.
        cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
        cairo_paint(m_cairo);
        cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
        for (const Primitive& p : m_screen) {
            // Turns the bottom-up position into Cairo's distance from the top: a card at y = 20
            // with height 178 gets 1920 - 20 - 178 = 1722.
            const double top = kHeight - p.y - p.height;
            switch (p.kind) {
            case Primitive::Card: {
                // Runs straight from top to bottom, the counterpart of the angle of 90 that the
                // script gets; p.angle is not read here.
                cairo_pattern_t* gradient = cairo_pattern_create_linear(p.x, top, p.x, top + p.height);
                cairo_pattern_add_color_stop_rgba(gradient, 0, ((p.from >> 16) & 0xFF) / 255.0,
                                                  ((p.from >> 8) & 0xFF) / 255.0, (p.from & 0xFF) / 255.0, 1);
                // This is the end color 0xFF202020 written out, as 32 / 255 is about 0.125. p.to
                // is not read, so a new end color in MakeScreen has to be entered here as well.
                cairo_pattern_add_color_stop_rgba(gradient, 1, 0.125, 0.125, 0.125, 1);
                cairo_set_source(m_cairo, gradient);
                RoundedPath(m_cairo, p.x, top, p.width, p.height, p.radius);
                cairo_fill(m_cairo);
                cairo_pattern_destroy(gradient);
                break;
            }
            case Primitive::Button:
                SetColor(m_cairo, p.from);
                RoundedPath(m_cairo, p.x, top, p.width, p.height, p.radius);
                cairo_fill(m_cairo);
                SetColor(m_cairo, 0xFFFFFFFF);
                cairo_set_line_width(m_cairo, 2);
                // Filling has used up the path, so it is laid again for the border. The stroke is
                // centred on it: one pixel of the two falls inside the frame and one outside.
                RoundedPath(m_cairo, p.x, top, p.width, p.height, p.radius);
                cairo_stroke(m_cairo);
                DrawText(p, top, 0xFFFFFFFF, PANGO_ALIGN_CENTER);
                break;
            case Primitive::Label:
                DrawText(p, top, p.from, PANGO_ALIGN_LEFT);
                break;
            case Primitive::Picture:
                cairo_save(m_cairo);
                cairo_translate(m_cairo, p.x, top);
                // The factor is 1 for the present 96 x 96 frames and matters only once a picture's
                // frame differs from its size. The source is set after the transform so that it
                // moves and scales along with it.
                cairo_scale(m_cairo, p.width / kImageSize, p.height / kImageSize);
                cairo_set_source_surface(m_cairo, m_picture, 0, 0);
                cairo_paint(m_cairo);
                cairo_restore(m_cairo);
                break;
            }
        }
        // Completes any pending drawing, so that its cost belongs to this frame and the pixels can
        // be read.
        cairo_surface_flush(m_target);
    }

    cairo_surface_t* Image()
    {
        Draw();
        return m_target;
    }

private:
    void DrawText(const Primitive& p, double top, uint32_t color, PangoAlignment alignment)
    {
        // The lookup adds an empty slot for a new combination of size, weight and alignment, and
        // the reference lets the block below fill it. The screen needs three layouts: 15 bold and
        // 20 regular to the left, and 16 bold centred.
        PangoLayout*& layout = m_layouts[{ p.fontSize, p.weight, alignment }];
        if (!layout) {
            layout = pango_layout_new(m_context);
            PangoFontDescription* description = pango_font_description_new();
            pango_font_description_set_family(description, "Tahoma");
            pango_font_description_set_weight(description, static_cast<PangoWeight>(p.weight));
            // An absolute size is in pixels times PANGO_SCALE, so 15 becomes 15360 and the
            // resolution of 96 set in the constructor does not change it.
            pango_font_description_set_absolute_size(description, p.fontSize * PANGO_SCALE);
            pango_layout_set_font_description(layout, description);
            pango_font_description_free(description);
            pango_layout_set_alignment(layout, alignment);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        // Width and text are set on every call because primitives share a layout. Pango therefore
        // lays the text out anew for each one, and that work is part of the measured frame.
        pango_layout_set_width(layout, static_cast<int>(p.width * PANGO_SCALE));
        pango_layout_set_text(layout, p.text.c_str(), static_cast<int>(p.text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        cairo_save(m_cairo);
        // Text that is too long is cut at its frame. The clip lasts until the restore, without
        // which every later primitive would be confined to this frame.
        cairo_rectangle(m_cairo, p.x, top, p.width, p.height);
        cairo_clip(m_cairo);
        SetColor(m_cairo, color);
        // Centres the text vertically: with a logical height of 18432 units, 18 pixels, in a frame
        // of 40 it starts 11 pixels below the top. Horizontal alignment happens within the
        // layout's width, so x is the frame's left edge for centred text too.
        cairo_move_to(m_cairo, p.x, top + (p.height - static_cast<double>(logical.height) / PANGO_SCALE) / 2);
        pango_cairo_show_layout(m_cairo, layout);
        cairo_restore(m_cairo);
    }

    const std::vector<Primitive>& m_screen;
    cairo_surface_t* m_picture;
    // The constructor makes the context from the surface and the Pango context from the font map.
    // Members are initialized in the order declared here, so each source must stay ahead of what
    // is made from it.
    cairo_surface_t* m_target;
    cairo_t* m_cairo;
    PangoFontMap* m_fontMap;
    PangoContext* m_context;
    std::map<std::tuple<float, int, PangoAlignment>, PangoLayout*> m_layouts;
};

// The screen's item tree on the core package, drawn by its layer into a surface of the compositor.
class ItemScreen {
public:
    // The process id in the folder's name keeps two runs at the same time from writing to, or
    // deleting, each other's files.
    explicit ItemScreen(const std::vector<Primitive>& screen, cairo_surface_t* picture)
        : m_folder(std::filesystem::temp_directory_path() / ("lkcanvasbench-" + std::to_string(getpid())))
        , m_compositor(kWidth, kHeight)
    {
        std::filesystem::create_directories(m_folder / "Bench" / "Scripts");
        std::filesystem::create_directories(m_folder / "Bench" / "Images");
        // The stream is a temporary, so the script is closed and completely written when this
        // statement ends, before the package needs it.
        std::ofstream(m_folder / "Bench" / "Scripts" / "Screen.ss") << MakeScript(screen);
        cairo_surface_write_to_png(picture, (m_folder / "Bench" / "Images" / "photo.png").c_str());
        // The package manager is shared by the whole process, and the library calls the benchmark
        // function several times to find its iteration count. The destructor therefore unloads
        // both packages, and each new ItemScreen loads them afresh.
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        auto* bench = new CLKGenericPackage;
        bench->SetRootFolder((m_folder / "Bench").string());
        manager.LoadPackage("Bench", bench);
        manager.PushPackage("Bench");
        m_screen = manager.CreateItem("Screen");
        // With no item the graph stays untouched and m_layer stays null; IsValid then returns
        // false and the destructor has no root to remove.
        if (!m_screen)
            return;
        m_screen->SetFrame(LKRect(0, 0, kWidth, kHeight));
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(kWidth, kHeight));
        m_graph.AddRoot("screen", m_screen);
        // Comes after the frame, the compositor and the graph's size are set, so that the tree is
        // laid out at its final size.
        m_screen->LayoutTree();
        // "screen" is the id that MakeScript gives the layer. If the two differ, no layer is found
        // and the benchmark reports an error.
        m_layer = m_screen->FindItem("screen");
    }
    ~ItemScreen()
    {
        // Taken down from the top: the root leaves the graph, then the packages are unloaded, and
        // only then is their folder deleted.
        if (m_screen)
            m_graph.RemoveRoot("screen");
        GetPackageManager().UnloadAll();
        std::filesystem::remove_all(m_folder);
    }

    bool IsValid() const { return m_layer != nullptr; }

    // The screen composed into the compositor's frame.
    cairo_surface_t* Image()
    {
        LKRenderList list;
        // Marks the layer dirty so that the picture shows a full redraw, as in Draw. Unlike there,
        // the gathered list is also rendered into the compositor's frame.
        m_layer->Invalidate();
        m_screen->CollectRenderables(list);
        m_compositor.BeginFrame();
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->Render(1, static_cast<unsigned>(i + 1));
        return m_compositor.Frame();
    }

    // A frame that redraws the screen: the layer is dirty, so gathering the render list draws its subtree.
    void Draw()
    {
        m_layer->Invalidate();
        LKRenderList list;
        // The list is gathered and dropped. Composing it into a frame is not part of the measured
        // cost, which covers the redraw of the layer's surface.
        m_screen->CollectRenderables(list);
    }

private:
    std::filesystem::path m_folder;
    // Declared before the graph, which is given its address, so the compositor is destroyed after
    // it.
    testing_support::ImageCompositor m_compositor;
    CLKItemGraph m_graph;
    CLKBaseItem* m_screen = nullptr;
    CLKBaseItem* m_layer = nullptr;
};

// Filled under "direct" and "items". The library's trial runs write here too, and each later run
// replaces the value, so the final one remains.
std::map<std::string, double> g_secondsPerFrame;

// Draws frames for as long as the library asks and keeps the time of one frame for the summary.
// With LK_BENCH_IMAGES=<folder>, each side's screen is written there as "<name>.png" to compare by eye.
template <typename Screen>
void WriteImage(Screen& screen, const char* name)
{
    // Without the variable no picture is drawn at all. The surface belongs to the screen object
    // and is not destroyed here.
    if (const char* folder = std::getenv("LK_BENCH_IMAGES"))
        cairo_surface_write_to_png(screen.Image(), (std::string(folder) + "/" + name + ".png").c_str());
}

// The picture is written before the clock starts, so it never counts. Setting up the screen is
// left out of this time as well. With 200 frames in 0.5 s the map gets 0.0025 s and the counter
// shows 400 fps.
template <typename Screen>
void DrawFrames(benchmark::State& state, Screen& screen, const char* name)
{
    WriteImage(screen, name);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        screen.Draw();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto frames = static_cast<double>(state.iterations());
    g_secondsPerFrame[name] = seconds / frames;
    state.counters["fps"] = frames / seconds;
}

void BM_DirectCairoPango(benchmark::State& state)
{
    const std::vector<Primitive> screen = MakeScreen();
    cairo_surface_t* picture = MakePicture();
    {
        // The inner block ends the screen's life before the picture it borrows is destroyed.
        DirectScreen direct(screen, picture);
        DrawFrames(state, direct, "direct");
    }
    cairo_surface_destroy(picture);
}
BENCHMARK(BM_DirectCairoPango)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThroughItems(benchmark::State& state)
{
    const std::vector<Primitive> screen = MakeScreen();
    cairo_surface_t* picture = MakePicture();
    {
        // Writes the picture to a PNG in the constructor, so the items load their own copy from
        // the package folder.
        ItemScreen items(screen, picture);
        if (items.IsValid())
            DrawFrames(state, items, "items");
        else
            state.SkipWithError("the screen script made no item");
    }
    cairo_surface_destroy(picture);
}
BENCHMARK(BM_ThroughItems)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark that did not run has no entry, and the lookup then yields 0. The check below
    // skips the summary in that case and so avoids dividing by zero.
    const double direct = g_secondsPerFrame["direct"];
    const double items = g_secondsPerFrame["items"];
    if (direct > 0 && items > 0) {
        std::printf("direct Cairo + Pango: %.1f frames/s\nthrough the items:    %.1f frames/s\n", 1 / direct,
                    1 / items);
        // Seconds per frame are compared, so a larger ratio means slower items: 2.6 ms against 2.0
        // ms gives 1.30.
        std::printf("cost ratio items / direct: %.2f (aim: at most 1.30)\n", items / direct);
    }
    return 0;
}
