// A portrait frame of 1080 x 1920 pixels: 60 textured quads (pictures of 160 x 120, some turned, some
// half transparent) and a text panel drawn once by the canvas, composed and shown every frame. Once
// through the GL compositor, once as the same quads drawn by a minimal raw GL program in the same context.
// Milliseconds per frame of both and the ratio (compositor / raw; the aim is at most 1.2) are printed after
// the table. With LK_BENCH_IMAGES=<folder>, each side's first frame is written there as "<name>.png". It needs an X server: run it on one of its own,
//   VALKO_XVFB_SCREEN=1080x1920x24 cmake/run-with-xvfb.sh build/bench/bench_CompositorBench

#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/ILKSurface.h"
#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/render/gl/GLCompositor.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures what the compositor costs over plain GL by timing the same frame along two paths that
// share one window, one context and one Stage. main opens the Stage and publishes it through
// g_stage, because the benchmark functions receive nothing but their State. BM_RawGL draws with
// RawQuads and BM_Compositor with ComposeFrame; DrawFrames times either one and leaves its seconds
// per frame in g_secondsPerFrame, from which main takes the ratio. The Stage must be open before a
// RawQuads is built, since that class makes no context of its own and calls GL from constructor to
// destructor.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kQuads = 60;
constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;

// One quad of the frame, described once and drawn by both sides (y upwards from the bottom).
struct Quad {
    float x;
    float y;
    float rotation;
    float opacity;
};

// Lays the quads out in 5 columns and 12 rows, filled row by row from the bottom. Quad 12, for
// example, is at column 2, row 2, so x = 40 + 2 * 200 = 440 and y = 40 + 2 * 150 = 340; as 12
// divides by both 4 and 3 it is turned by 0.2 radians and half transparent. A turned picture spans
// about 181 x 149 pixels, which still fits the 200 x 150 grid, so neighbours don't overlap.
std::vector<Quad> MakeQuads()
{
    std::vector<Quad> quads;
    for (int i = 0; i < kQuads; ++i) {
        const float x = 40.0f + static_cast<float>(i % 5) * 200;
        const float y = 40.0f + static_cast<float>(i / 5) * 150;
        quads.push_back({ x, y, i % 4 == 0 ? 0.2f : 0.0f, i % 3 == 0 ? 0.5f : 1.0f });
    }
    return quads;
}

// Premultiplied B, G, R, A pictures: a gradient per quad with a soft round corner.
std::vector<std::vector<uint32_t>> MakePictures()
{
    std::vector<std::vector<uint32_t>> pictures(kQuads);
    for (int i = 0; i < kQuads; ++i) {
        auto& pixels = pictures[i];
        pixels.resize(static_cast<size_t>(kPictureWidth) * kPictureHeight);
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                // Colours are multiplied by alpha here because both sides blend premultiplied
                // pixels. At x = 10, y = 5 the sum is below 20, so alpha is 128 and red becomes 15
                // * 128 / 255 = 7; no channel may exceed its alpha.
                const uint32_t alpha = x + y < 20 ? 0x80 : 0xFF;
                const uint32_t red = (x * 255 / kPictureWidth) * alpha / 255;
                const uint32_t green = (y * 255 / kPictureHeight) * alpha / 255;
                const uint32_t blue = static_cast<uint32_t>(i * 4) * alpha / 255;
                // Packed as one 32-bit value with alpha on top, which lies in memory as B, G, R, A
                // on a little-endian machine, the order that GL_BGRA with unsigned bytes expects.
                pixels[static_cast<size_t>(y) * kPictureWidth + x] = alpha << 24 | red << 16 | green << 8 | blue;
            }
        }
    }
    return pictures;
}

// The text panel, drawn once.
void DrawPanel(ILKCanvas& canvas)
{
    canvas.SetFillColor(LKColor(0xC0202020));
    canvas.FillRoundedRectangle(LKRect(0, 0, 1000, 120), 15, 16, 16);
    canvas.SetTextColor(LKColor(0xFFFFFFFF));
    canvas.SetFont(LKFont { "Tahoma", 40, 0, 700 });
    canvas.DrawText("Welcome! Touch the screen to order", LKRect(20, 20, 960, 80), 0);
}

// The same panel for the raw side, drawn by a canvas of its own into memory.
std::vector<uint32_t> PanelPixels()
{
    std::vector<uint32_t> pixels(1000 * 120);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 120);
    {
        CCairoCanvas canvas(image);
        canvas.CreateResources();
        canvas.BeginDraw();
        DrawPanel(canvas);
        canvas.EndDraw();
    }
    // Copied row by row because cairo chooses the stride of its image, while the result must be
    // tightly packed for the texture upload.
    for (int y = 0; y < 120; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * 1000,
                    cairo_image_surface_get_data(image) +
                        static_cast<size_t>(y) * cairo_image_surface_get_stride(image),
                    1000 * 4);
    cairo_surface_destroy(image);
    return pixels;
}

// With LK_BENCH_IMAGES set, a frame (B, G, R, A, rows from the top) as a PNG to compare by eye.
void WriteFrame(const std::vector<uint32_t>& bgra, const char* name)
{
    const char* folder = std::getenv("LK_BENCH_IMAGES");
    // A frame of another size is dropped, as the copy below reads exactly 1080 * 1920 pixels from
    // it.
    if (!folder || bgra.size() != static_cast<size_t>(kWidth) * kHeight)
        return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(cairo_image_surface_get_data(image) +
                        static_cast<size_t>(y) * cairo_image_surface_get_stride(image),
                    bgra.data() + static_cast<size_t>(y) * kWidth, kWidth * 4);
    // The pixels were written behind cairo's back, so it has to be told before it reads them for
    // the PNG.
    cairo_surface_mark_dirty(image);
    cairo_surface_write_to_png(image, (std::string(folder) + "/" + name + ".png").c_str());
    cairo_surface_destroy(image);
}

// The window, the compositor with its context, and what both sides draw.
struct Stage {
    SDL_Window* window = nullptr;
    std::unique_ptr<CGLCompositor> compositor;
    std::vector<Quad> quads = MakeQuads();
    std::vector<std::vector<uint32_t>> pictures = MakePictures();
    // One surface per picture, in the order of quads, so that index i means the same quad in
    // quads, pictures and surfaces. The pointers come from the compositor and are not deleted
    // here.
    std::vector<ILKSurface*> surfaces;
    ILKSurface* panel = nullptr;
    std::vector<uint32_t> panelPixels;

    // Builds everything up to the uploaded pictures and the finished panel, so that no benchmark
    // has to time it. On failure it returns at once and leaves the parts made so far to the
    // destructor, which copes with a missing compositor or window.
    bool Open()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        // SDL reads the GL attributes when it creates the window, so they have to be requested
        // before that.
        CGLCompositor::RequestContextAttributes();
        window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return false;
        compositor = std::make_unique<CGLCompositor>();
        compositor->SetWindow(window);
        if (compositor->Initialize() != 0)
            return false;
        // Frames as fast as they can be made, not paced by a vertical blank.
        SDL_GL_SetSwapInterval(0);
        for (auto& pixels : pictures) {
            LKImageRef image;
            image.Assign(kPictureWidth, kPictureHeight, 1, kPictureWidth * 4,
                         reinterpret_cast<const uint8_t*>(pixels.data()), 0, nullptr, nullptr);
            surfaces.push_back(compositor->CreateSurface(kPictureWidth, kPictureHeight, false));
            surfaces.back()->Upload(image);
        }
        // Unlike the picture surfaces, which receive an upload, this one is drawn through its own
        // canvas, once; the frames afterwards only place the result.
        panel = compositor->CreateSurface(1000, 120, true);
        DrawPanel(*panel->GetCanvas());
        panel->EndDraw();
        panelPixels = PanelPixels();
        return true;
    }

    ~Stage()
    {
        // The compositor must go while its window still exists. Left to the member destructors, it
        // would be destroyed after the window and after SDL_Quit.
        compositor.reset();
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

Stage* g_stage = nullptr;
// Seconds per frame under "raw" and "compositor". The library may call a benchmark several times
// while it looks for a fitting iteration count, and each call overwrites the entry, so the last
// run is the one reported.
std::map<std::string, double> g_secondsPerFrame;

// Submits the quads in index order and the panel last, as RawQuads::Frame does, with depths 1 to
// 60 for the quads and 61 for the panel. When BeginFrame refuses, nothing is drawn or presented.
void ComposeFrame(Stage& stage)
{
    CGLCompositor& compositor = *stage.compositor;
    compositor.SetScale(1, 1);
    if (!compositor.BeginFrame())
        return;
    compositor.SelectRenderPass(0);
    unsigned depth = 1;
    for (int i = 0; i < kQuads; ++i) {
        const Quad& quad = stage.quads[i];
        compositor.DrawSurface(stage.surfaces[i], LKPoint(quad.x, quad.y), LKPoint(1, 1), depth++, 0, 0, quad.rotation,
                               quad.opacity);
    }
    // The panel covers y from 1780 to 1900 and so overlaps the top row of pictures, which reaches
    // from 1690 to 1810. This is why both sides have to draw it after the quads.
    compositor.DrawSurface(stage.panel, LKPoint(40, 1780), LKPoint(1, 1), depth, 0, 0, 0, 1);
    compositor.Present();
}

// The least a program needs to draw the same quads: one shader pair, one quad, a texture per quad.
class RawQuads {
public:
    explicit RawQuads(Stage& stage)
        : m_stage(stage)
    {
        // The corner serves as position and as texture coordinate. The v coordinate is flipped
        // because the pictures start with their top row while the quad's y runs upwards: the upper
        // edge, corner.y = 1, reads v = 0.
        static const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec2 corner;
uniform mat3 place;
out vec2 uv;
void main()
{
    gl_Position = vec4((place * vec3(corner, 1.0)).xy, 0.0, 1.0);
    uv = vec2(corner.x, 1.0 - corner.y);
}
)";
        // Opacity scales all four channels, not alpha alone, because the texture is premultiplied.
        // The sampler is never set and keeps its initial value 0, which matches the GL_TEXTURE0
        // that Frame activates.
        static const char* pixelSource = R"(#version 330 core
uniform sampler2D picture;
uniform float opacity;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv) * opacity; }
)";
        m_program = glCreateProgram();
        for (auto [kind, source] :
             { std::pair { GL_VERTEX_SHADER, vertexSource }, { GL_FRAGMENT_SHADER, pixelSource } }) {
            GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            // An attached shader is only marked for deletion here; GL frees it together with the
            // program.
            glDeleteShader(shader);
        }
        glLinkProgram(m_program);
        m_place = glGetUniformLocation(m_program, "place");
        m_opacity = glGetUniformLocation(m_program, "opacity");
        // Two triangles over the unit square, sharing the diagonal from (0, 0) to (1, 1). Draw
        // stretches them to the size of each quad, so this one buffer serves pictures and panel
        // alike.
        static const float corners[] = { 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1 };
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        glGenBuffers(1, &m_buffer);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(0);
        for (auto& pixels : stage.pictures)
            m_textures.push_back(Texture(kPictureWidth, kPictureHeight, pixels.data()));
        // The panel's texture comes after the 60 pictures, so its index is kQuads.
        m_textures.push_back(Texture(1000, 120, stage.panelPixels.data()));
    }

    ~RawQuads()
    {
        glDeleteTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
        glDeleteBuffers(1, &m_buffer);
        glDeleteVertexArrays(1, &m_vertexArray);
        glDeleteProgram(m_program);
    }

    // With write set, the frame is written as an image before it is shown.
    void Frame(bool write = false)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Premultiplied blending for the colours: source plus destination times (1 - source
        // alpha). The alpha factors are both zero, so alpha ends up 0 wherever a quad was drawn,
        // which WriteBackBuffer has to undo.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
        glUseProgram(m_program);
        glBindVertexArray(m_vertexArray);
        glActiveTexture(GL_TEXTURE0);
        for (int i = 0; i < kQuads; ++i) {
            const Quad& quad = m_stage.quads[i];
            Draw(m_textures[i], quad.x, quad.y, kPictureWidth, kPictureHeight, quad.rotation, quad.opacity);
        }
        Draw(m_textures[kQuads], 40, 1780, 1000, 120, 0, 1);
        // The back buffer must be read before the swap, since its content is undefined afterwards.
        if (write)
            WriteBackBuffer();
        SDL_GL_SwapWindow(m_stage.window);
    }

private:
    // Turns what GL returns into the layout WriteFrame takes. GL reads from the bottom row up, so
    // output row 0 is taken from row 1919. Alpha is forced to 255 because blending left it at 0,
    // and the PNG would otherwise come out transparent there.
    void WriteBackBuffer()
    {
        std::vector<uint32_t> rows(static_cast<size_t>(kWidth) * kHeight);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        std::vector<uint32_t> frame(rows.size());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                frame[static_cast<size_t>(y) * kWidth + x] =
                    rows[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] | 0xFF000000u;
        }
        WriteFrame(frame, "raw");
    }

    static GLuint Texture(int width, int height, const uint32_t* pixels)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // GL's default minifying filter needs mipmaps; with the single level uploaded here the
        // texture would be incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        return texture;
    }

    // The quad's corners (0..1) to clip space: scaled, turned about its centre, moved.
    void Draw(GLuint texture, float x, float y, float width, float height, float rotation, float opacity)
    {
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        const float sx = 2.0f / kWidth;
        const float sy = 2.0f / kHeight;
        const float cx = x + width / 2;
        const float cy = y + height / 2;
        // Columns of the 3 x 3 matrix.
        const float place[9] = { c * width * sx,
                                 s * width * sy,
                                 0,
                                 -s * height * sx,
                                 c * height * sy,
                                 0,
                                 (cx - (c * width - s * height) / 2) * sx - 1,
                                 (cy - (s * width + c * height) / 2) * sy - 1,
                                 1 };
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniformMatrix3fv(m_place, 1, GL_FALSE, place);
        glUniform1f(m_opacity, opacity);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }

    Stage& m_stage;
    GLuint m_program = 0;
    GLuint m_vertexArray = 0;
    GLuint m_buffer = 0;
    GLint m_place = -1;
    GLint m_opacity = -1;
    std::vector<GLuint> m_textures;
};

// Times the whole loop with a clock of its own and divides by the iterations. GL calls may return
// before the work is done, so glFinish comes before the clock is read; the library's own timing
// stops at the end of the loop and doesn't include that wait.
template <typename DrawFrame>
void DrawFrames(benchmark::State& state, const char* name, DrawFrame drawFrame)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        drawFrame();
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto frames = static_cast<double>(state.iterations());
    g_secondsPerFrame[name] = seconds / frames;
    state.counters["ms/frame"] = 1000 * seconds / frames;
}

void BM_RawGL(benchmark::State& state)
{
    // Shaders, buffers and textures are made before DrawFrames starts its clock and freed after
    // it, so only drawing is measured.
    RawQuads raw(*g_stage);
    if (std::getenv("LK_BENCH_IMAGES"))
        raw.Frame(true);
    DrawFrames(state, "raw", [&raw] { raw.Frame(); });
}
// Wall-clock time decides the number of iterations, since waiting for the graphics driver uses
// little processor time.
BENCHMARK(BM_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Compositor(benchmark::State& state)
{
    if (std::getenv("LK_BENCH_IMAGES")) {
        // Keeping frames is switched on before the frame to be read back and off again before the
        // timed loop, so the measured frames run without it.
        g_stage->compositor->KeepPresentedFrames(true);
        ComposeFrame(*g_stage);
        std::vector<uint32_t> frame;
        int width = 0;
        int height = 0;
        if (g_stage->compositor->ReadPixels(frame, width, height))
            WriteFrame(frame, "compositor");
        g_stage->compositor->KeepPresentedFrames(false);
    }
    DrawFrames(state, "compositor", [] { ComposeFrame(*g_stage); });
}
BENCHMARK(BM_Compositor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Stage stage;
    if (!stage.Open()) {
        std::fprintf(stderr, "no window with a GL 3.3 context: %s\n", SDL_GetError());
        return 1;
    }
    g_stage = &stage;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double raw = g_secondsPerFrame["raw"];
    const double composed = g_secondsPerFrame["compositor"];
    // A benchmark left out by a command line filter has no entry and reads as 0, in which case no
    // ratio is printed. With 2.0 ms raw and 2.3 ms composed the ratio is 1.15; exceeding the aim
    // doesn't change the exit code.
    if (raw > 0 && composed > 0) {
        std::printf("raw GL:     %.2f ms per frame\ncompositor: %.2f ms per frame\n", 1000 * raw, 1000 * composed);
        std::printf("cost ratio compositor / raw: %.2f (aim: at most 1.20)\n", composed / raw);
    }
    return 0;
}
