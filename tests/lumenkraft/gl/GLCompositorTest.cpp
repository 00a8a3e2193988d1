// The GL compositor on a hidden SDL window of the test's own X server (Mesa's software GL). Frames are read
// back before they are shown and compared with the image compositor's drawing or with reference images in
// tests/lumenkraft/references (LK_REMAKE_REFERENCES=1 remakes them, see support/ReferenceImage.h).
#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/render/gl/GLCompositor.h"
#include "lumenkraft/render/gl/GLTexture.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "lumenkraft/support/TestImages.h"
#include "support/LogCapture.h"

#include <SDL.h>
#include <cairo.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Image MakeImage(int width, int height)
{
    return Image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
}

// A premultiplied picture drawn by Cairo with antialiasing: an opaque white disc filling the square.
Image SoftDisc(int size)
{
    Image disc = MakeImage(size, size);
    cairo_t* cairo = cairo_create(disc.get());
    cairo_set_source_rgba(cairo, 1, 1, 1, 1);
    cairo_arc(cairo, size / 2.0, size / 2.0, size / 2.0 - 1, 0, 2 * std::numbers::pi);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(disc.get());
    return disc;
}

// A view of an image surface's pixels (format 1, premultiplied B, G, R, A).
void View(LKImageRef& view, cairo_surface_t* image)
{
    view.Assign(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image), 1,
                cairo_image_surface_get_stride(image), cairo_image_surface_get_data(image), 0, nullptr, nullptr);
}

class GLCompositorTest : public ::testing::Test {
protected:
    // Once per process: the display libraries keep connections of every start of SDL's video. Never quit:
    // the GL driver would be unloaded, and the leak checker could no longer tell its own blocks from ours.
    static void SetUpTestSuite() { ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }

    void SetUp() override
    {
        CGLCompositor::RequestContextAttributes();
        m_window = SDL_CreateWindow("compositor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, m_window) << SDL_GetError();
        compositor.SetWindow(m_window);
        compositor.KeepPresentedFrames(true);
    }

    void TearDown() override
    {
        compositor.Shutdown();
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    void Initialize() { ASSERT_EQ(0, compositor.Initialize()); }

    // A frame cleared to black, as the host's first render mode begins it.
    void Begin()
    {
        ASSERT_TRUE(compositor.BeginFrame());
        compositor.SelectRenderPass(0);
    }

    // Presents the frame and hands it back as an image, rows from the top.
    cairo_surface_t* Present()
    {
        compositor.Present();
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(compositor.ReadPixels(pixels, width, height));
        m_frame = MakeImage(width, height);
        unsigned char* data = cairo_image_surface_get_data(m_frame.get());
        const int stride = cairo_image_surface_get_stride(m_frame.get());
        for (int y = 0; y < height; ++y)
            std::memcpy(data + static_cast<size_t>(y) * stride, pixels.data() + static_cast<size_t>(y) * width,
                        static_cast<size_t>(width) * 4);
        cairo_surface_mark_dirty(m_frame.get());
        return m_frame.get();
    }

    // A plain surface of one colour.
    ILKSurface* Solid(ILKCompositor& target, int width, int height, uint32_t argb)
    {
        ILKSurface* surface = target.CreateSurface(width, height, false);
        surface->Clear(LKColor(argb));
        return surface;
    }

    LogCapture log;
    CGLCompositor compositor;

private:
    SDL_Window* m_window = nullptr;
    Image m_frame = MakeImage(1, 1);
};

// Frame pixel at x and y counted upwards, as the compositor places surfaces.
uint32_t Up(cairo_surface_t* frame, int x, int y) { return PixelAt(frame, x, kHeight - 1 - y); }

TEST_F(GLCompositorTest, CreatesTheDeviceAndNamesTheRenderer)
{
    Initialize();
    const std::string text = log.Text();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(nullptr, renderer);
    // Mesa's software rasteriser stands where the software device stood.
    EXPECT_NE(std::string::npos, text.find("Created WARP D3D ")) << text;
    EXPECT_NE(std::string::npos, text.find("D3D Adapter Description:\nName: " + std::string(renderer) +
                                           "\nVendorID: 0\nDeviceID: 0\nSubSysID: 0\nRevision: 0\nVideo Memory: 0 MB"
                                           "\nSystem Memory: 0 MB\nShared Memory: 0 MB"))
        << text;
    EXPECT_EQ(LKPoint(kWidth, kHeight), compositor.GetFrameSize());
    EXPECT_EQ(std::string::npos, text.find("Failed"));
}

TEST_F(GLCompositorTest, WithoutAWindowOrASizeNothingIsDrawn)
{
    CGLCompositor orphan;
    EXPECT_EQ(-1, orphan.Initialize());
    EXPECT_FALSE(orphan.BeginFrame());
    EXPECT_TRUE(log.Has("CreateD3DDevice Failed HRESULT: -1"));
    EXPECT_TRUE(log.Has("Render Target has not been created, cannot render to the screen. HRESULT = -1"));

    Initialize();
    EXPECT_EQ(0, compositor.Resize(0, kHeight));
    EXPECT_FALSE(compositor.BeginFrame());
    EXPECT_TRUE(log.Has("Render Target has not been created, cannot render to the screen. HRESULT = 0"));
    EXPECT_EQ(0, compositor.Resize(kWidth, kHeight));
    EXPECT_TRUE(compositor.BeginFrame());
}

// Surfaces of every kind, a texture drawn by a canvas, clips, scaling, rotation and opacity.
TEST_F(GLCompositorTest, DrawsASceneOfSurfaces)
{
    Initialize();
    TestPicture picture(8, 8, [](int x, int y) {
        static const uint32_t colours[] = { 0xFFFF0000, 0xFF00C000, 0xFF0000FF, 0xFFFFFFFF };
        return colours[(y / 4) * 2 + x / 4];
    });
    TestPicture mask(8, 8, [](int x, int y) { return x + y < 10 ? 0xFF000000u : 0u; });
    ILKTexture* texture = compositor.AcquireTexture(picture.image);
    ILKTexture* maskTexture = compositor.AcquireTexture(mask.image);

    ILKSurface* panel = compositor.CreateSurface(120, 60, true);
    ILKCanvas* canvas = panel->GetCanvas();
    ASSERT_NE(nullptr, canvas);
    canvas->SetFillGradient(LKColor(0xFF2040A0), LKColor(0xFFA0E0FF), 90);
    canvas->FillRoundedRectangle(LKRect(0, 0, 120, 60), 15, 12, 12);
    canvas->DrawTextureAll(texture, LKRect(84, 24, 32, 32), 1.0f, maskTexture, nullptr);
    canvas->SetTextColor(LKColor(0xFFFFFFFF));
    canvas->SetFont(LKFont { "Tahoma", 16, 0, 700 });
    canvas->DrawText("Stall 7", LKRect(6, 4, 80, 24), 0);
    panel->EndDraw();
    EXPECT_FALSE(panel->IsDirty());

    ILKSurface* badge = Solid(compositor, 30, 20, 0xFFFFC000);
    ILKSurface* tile = compositor.CreateSurface(8, 8, false);
    tile->Upload(picture.image);

    compositor.SetScale(1.0f, 1.0f);
    Begin();
    compositor.DrawSurface(panel, LKPoint(10, 80), LKPoint(1, 1), 1, 0, 0, 0, 1.0f);
    compositor.DrawSurface(badge, LKPoint(140, 100), LKPoint(1, 1), 2, 0, 0, 0.5f, 0.5f);
    compositor.PushClipRect(LKRect(20, 10, 60, 40));
    compositor.DrawSurface(tile, LKPoint(0, 0), LKPoint(10, 8), 3, 0, 0, 0, 1.0f);
    compositor.PopClipRect();
    compositor.DrawSurface(badge, LKPoint(120, 20), LKPoint(2, 1), 4, 0, 1.0f, 0, 1.0f);
    EXPECT_TRUE(MatchesReference(Present(), "gl-scene"));
}

// Without rotation both compositors draw the same render list alike: surfaces, half opacity and clips.
TEST_F(GLCompositorTest, DrawsAsTheImageCompositorDoes)
{
    Initialize();
    ImageCompositor images(kWidth, kHeight);
    Image disc = SoftDisc(48);
    LKImageRef discView;
    View(discView, disc.get());
    auto scene = [&](ILKCompositor& target, const std::function<void()>& begin) {
        ILKSurface* back = Solid(target, 150, 100, 0xFF204080);
        ILKSurface* soft = target.CreateSurface(48, 48, false);
        soft->Upload(discView);
        ILKSurface* text = target.CreateSurface(120, 30, true);
        ILKCanvas* canvas = text->GetCanvas();
        canvas->SetFillGradient(LKColor(0xC0FF8000), LKColor(0x4000FF80), 0);
        canvas->FillRoundedRectangle(LKRect(0, 0, 120, 30), 15, 8, 8);
        canvas->SetTextColor(LKColor(0xFFFFFFFF));
        canvas->SetFont(LKFont { "Helvetica", 14, 0, 400 });
        canvas->DrawText("Order here", LKRect(4, 4, 116, 24), 0);
        text->EndDraw();
        begin();
        target.DrawSurface(back, LKPoint(20, 20), LKPoint(1, 1), 1, 0, 0, 0, 1.0f);
        target.DrawSurface(soft, LKPoint(10, 90), LKPoint(1, 1), 2, 0, 0, 0, 0.5f);
        target.PushClipRect(LKRect(60, 0, 100, 150));
        target.DrawSurface(soft, LKPoint(40, 40), LKPoint(1, 1), 3, 0, 0, 0, 1.0f);
        target.PopClipRect();
        target.DrawSurface(text, LKPoint(70, 110), LKPoint(1, 1), 4, 0, 0, 0, 0.75f);
    };
    scene(compositor, [this] { Begin(); });
    scene(images, [&images] { images.BeginFrame(); });
    cairo_surface_t* frame = Present();
    // The image compositor starts from transparent, the window from black.
    Image expected = MakeImage(kWidth, kHeight);
    cairo_t* cairo = cairo_create(expected.get());
    cairo_set_source_rgb(cairo, 0, 0, 0);
    cairo_paint(cairo);
    cairo_set_source_surface(cairo, images.Frame(), 0, 0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    EXPECT_TRUE(SameImage(frame, expected.get()));
}

// Textures hold premultiplied pixels: a soft edge at half opacity over black keeps its share of light.
TEST_F(GLCompositorTest, SoftEdgesKeepTheirBrightnessAtPartialOpacity)
{
    Initialize();
    Image disc = SoftDisc(40);
    LKImageRef view;
    View(view, disc.get());
    ILKSurface* soft = compositor.CreateSurface(40, 40, false);
    soft->Upload(view);
    Begin();
    compositor.DrawSurface(soft, LKPoint(0, kHeight - 40), LKPoint(1, 1), 1, 0, 0, 0, 0.5f);
    cairo_surface_t* frame = Present();
    int edges = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint32_t alpha = PixelAt(disc.get(), x, y) >> 24;
            edges += alpha > 0 && alpha < 255;
            const int expected = static_cast<int>(std::lround(alpha * 0.5));
            ASSERT_NEAR(expected, static_cast<int>(PixelAt(frame, x, y) & 0xFF), 2)
                << "at " << x << "," << y << ", disc alpha " << alpha;
        }
    }
    EXPECT_GT(edges, 40);
}

TEST_F(GLCompositorTest, EveryDepthIndexStaysVisibleInDrawingOrder)
{
    Initialize();
    ILKSurface* red = Solid(compositor, 4, 4, 0xFFFF0000);
    ILKSurface* green = Solid(compositor, 4, 4, 0xFF00FF00);
    Begin();
    // 300 nodes on a grid; from index 250 on, a green one covers the red one before it at the same place.
    for (unsigned index = 1; index <= 300; ++index) {
        const unsigned cell = index <= 250 ? index - 1 : index - 51;
        compositor.DrawSurface(index <= 250 ? red : green, LKPoint(static_cast<float>(cell % 40 * 5), cell / 40 * 5.0f),
                               LKPoint(1, 1), index, 0, 0, 0, 1.0f);
    }
    cairo_surface_t* frame = Present();
    for (unsigned cell = 0; cell < 250; ++cell) {
        const uint32_t expected = cell >= 200 ? 0xFF00FF00 : 0xFFFF0000;
        ASSERT_EQ(expected, Up(frame, cell % 40 * 5 + 1, cell / 40 * 5 + 1)) << "cell " << cell;
    }
}

TEST_F(GLCompositorTest, ScalesDesignUnitsAndRotatesAboutTheCentre)
{
    Initialize();
    // Left half red, right half blue.
    TestPicture halves(20, 10, [](int x, int) { return x < 10 ? 0xFFFF0000u : 0xFF0000FFu; });
    ILKSurface* surface = compositor.CreateSurface(20, 10, false);
    surface->Upload(halves.image);
    compositor.SetScale(2.0f, 3.0f);
    Begin();
    compositor.DrawSurface(surface, LKPoint(5, 5), LKPoint(1, 0.5f), 1, 0, 0, 0, 1.0f);
    cairo_surface_t* frame = Present();
    // Placed at (10, 15) pixels, 40 x 15 pixels large.
    EXPECT_EQ(0xFFFF0000u, Up(frame, 11, 16));
    EXPECT_EQ(0xFF0000FFu, Up(frame, 48, 28));
    EXPECT_EQ(0xFF000000u, Up(frame, 9, 16));
    EXPECT_EQ(0xFF000000u, Up(frame, 51, 20));
    EXPECT_EQ(0xFF000000u, Up(frame, 20, 31));

    // A quarter turn counterclockwise (y up) about the centre: the right half comes on top.
    compositor.SetScale(1.0f, 1.0f);
    Begin();
    compositor.DrawSurface(surface, LKPoint(50, 50), LKPoint(1, 1), 1, 0, 0, std::numbers::pi_v<float> / 2, 1.0f);
    frame = Present();
    EXPECT_EQ(0xFF0000FFu, Up(frame, 60, 63));
    EXPECT_EQ(0xFFFF0000u, Up(frame, 60, 47));
    EXPECT_EQ(0xFF000000u, Up(frame, 53, 55));
    EXPECT_EQ(0xFF000000u, Up(frame, 67, 55));
}

TEST_F(GLCompositorTest, ClipsAreScaledAndClampedAtTheFrameEdges)
{
    Initialize();
    EXPECT_EQ(LKRect(0, 0, kWidth, kHeight), compositor.GetClipRect());
    compositor.PopClipRect();
    EXPECT_EQ(LKRect(0, 0, kWidth, kHeight), compositor.GetClipRect());
    compositor.SetScale(2.0f, 0.5f);
    compositor.PushClipRect(LKRect(10, 10, 20, 20));
    EXPECT_EQ(LKRect(20, 5, 40, 10), compositor.GetClipRect());
    compositor.PopClipRect();

    ILKSurface* white = Solid(compositor, kWidth, kHeight, 0xFFFFFFFF);
    compositor.SetScale(1.0f, 1.0f);
    Begin();
    // Reaching left of x = 0 and below the bottom: what remains is the bottom left corner.
    compositor.PushClipRect(LKRect(-50, -50, 100, 100));
    compositor.DrawSurface(white, LKPoint(0, 0), LKPoint(1, 1), 1, 0, 0, 0, 1.0f);
    // Above the frame: nothing.
    compositor.PushClipRect(LKRect(100, kHeight + 10, 50, 50));
    compositor.DrawSurface(white, LKPoint(0, 0), LKPoint(1, 1), 2, 0, 0, 0, 1.0f);
    compositor.PopClipRect();
    compositor.PopClipRect();
    cairo_surface_t* frame = Present();
    EXPECT_EQ(0xFFFFFFFFu, Up(frame, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, Up(frame, 49, 49));
    EXPECT_EQ(0xFF000000u, Up(frame, 50, 10));
    EXPECT_EQ(0xFF000000u, Up(frame, 10, 50));
    EXPECT_EQ(0xFF000000u, Up(frame, 120, kHeight - 1));
}

TEST_F(GLCompositorTest, TexturesAreSharedByImageAndCounted)
{
    TestPicture first(4, 4, [](int, int) { return 0xFF102030u; });
    TestPicture second(2, 2, [](int, int) { return 0xFF405060u; });
    // Made before the device: the device's texture comes with it.
    ILKTexture* texture = compositor.AcquireTexture(first.image);
    EXPECT_NE(std::string::npos, compositor.DumpTextures().find(", 1, 4 x 4, false, 0K\n"));
    Initialize();
    EXPECT_NE(std::string::npos, compositor.DumpTextures().find(", 1, 4 x 4, true, 0K\n"));
    auto* own = dynamic_cast<CGLTexture*>(texture);
    ASSERT_TRUE(own->HasDeviceTexture());
    uint32_t pixel[16] = {};
    glBindTexture(GL_TEXTURE_2D, own->GetDeviceTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(0xFF102030u, pixel[15]);

    EXPECT_EQ(texture, compositor.AcquireTexture(first.image));
    EXPECT_EQ(2, compositor.GetTextureReferences(texture));
    ILKTexture* other = compositor.AcquireTexture(second.image);
    EXPECT_NE(texture, other);
    EXPECT_EQ(2, other->GetWidth());
    compositor.ReleaseTexture(texture);
    EXPECT_EQ(1, compositor.GetTextureReferences(texture));
    compositor.ReleaseTexture(texture);
    EXPECT_EQ(0, compositor.GetTextureReferences(texture));
    const std::string dump = compositor.DumpTextures();
    EXPECT_EQ(std::string::npos, dump.find("4 x 4")) << dump;
    EXPECT_NE(std::string::npos, dump.find(", 1, 2 x 2, true, 0K\n")) << dump;
    compositor.ReleaseTexture(other);
    EXPECT_EQ("", compositor.DumpTextures());
}

TEST_F(GLCompositorTest, DestroysOnlyItsOwnSurfaces)
{
    Initialize();
    compositor.CreateSurface(64, 32, true);
    ILKSurface* plain = compositor.CreateSurface(16, 16, false);
    ILKSurface* empty = compositor.CreateSurface(0, 8, false);
    const std::string dump = compositor.DumpSurfaces();
    EXPECT_EQ("\nRenderTarget, 64 x 32, true, 8K\n\nTexture, 16 x 16, true, 1K\n\nTexture, 0 x 8, false, 0K\n", dump);
    ImageCompositor images(8, 8);
    ILKSurface* foreign = images.CreateSurface(8, 8, false);
    compositor.DestroySurface(foreign);
    compositor.DestroySurface(nullptr);
    EXPECT_EQ(dump, compositor.DumpSurfaces());
    ASSERT_TRUE(compositor.BeginFrame());
    EXPECT_FALSE(compositor.DrawSurface(foreign, LKPoint(), LKPoint(1, 1), 1, 0, 0, 0, 1.0f));
    EXPECT_FALSE(compositor.DrawSurface(nullptr, LKPoint(), LKPoint(1, 1), 1, 0, 0, 0, 1.0f));
    EXPECT_TRUE(compositor.DrawSurface(empty, LKPoint(), LKPoint(1, 1), 2, 0, 0, 0, 1.0f));
    compositor.Present();
    // The zero-sized surface is tried again each frame.
    EXPECT_TRUE(log.Has("Failed to create D3D resources for surface\n"));
    compositor.DestroySurface(plain);
    compositor.DestroySurface(empty);
    EXPECT_EQ("\nRenderTarget, 64 x 32, true, 8K\n", compositor.DumpSurfaces());
}

TEST_F(GLCompositorTest, UploadsOnlyWhatASmallerImageCovers)
{
    Initialize();
    TestPicture small(8, 8, [](int, int) { return 0xFFFF0000u; });
    ILKSurface* surface = Solid(compositor, 16, 16, 0xFF0000FF);
    surface->Upload(small.image);
    EXPECT_FALSE(surface->IsDirty());
    Begin();
    compositor.DrawSurface(surface, LKPoint(0, 0), LKPoint(1, 1), 1, 0, 0, 0, 1.0f);
    cairo_surface_t* frame = Present();
    // The image's rows are the surface's top rows.
    EXPECT_EQ(0xFFFF0000u, Up(frame, 1, 14));
    EXPECT_EQ(0xFF0000FFu, Up(frame, 12, 14));
    EXPECT_EQ(0xFF0000FFu, Up(frame, 1, 2));
    EXPECT_EQ(0xFF0000FFu, Up(frame, 12, 2));
}

// Sizes past the device's texture limit: a surface is made as large as the device holds (smaller still when
// its memory would pass the bound), logged, and drawn with the others; a texture is refused, logged, and the
// canvases still draw its picture. Mesa crashed on such sizes.
TEST_F(GLCompositorTest, SizesPastTheDevicesLimitAreCutOrRefusedAndTheRestDraws)
{
    // Made before the device: the device's limit reaches it when its objects are made.
    ILKSurface* early = compositor.CreateSurface(100000000, 10, true);
    EXPECT_EQ(LKPoint(32767, 10), early->GetSize());
    Initialize();
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const int side = std::min(maxSide, 32767);
    struct Case {
        int width;
        int height;
        bool renderTarget;
        LKPoint made;
    };
    const Case cases[] = {
        { 100000000, 10, true, LKPoint(side, 10) },
        { 10, 100000000, false, LKPoint(10, side) },
        { 2147483647, 10, false, LKPoint(side, 10) },
        { 10, 2147483647, true, LKPoint(10, side) },
    };
    std::vector<ILKSurface*> huge;
    for (const Case& c : cases) {
        ILKSurface* surface = compositor.CreateSurface(c.width, c.height, c.renderTarget);
        EXPECT_EQ(c.made, surface->GetSize()) << c.width << "x" << c.height;
        EXPECT_TRUE(log.Has("Surface sized " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                            " is past what the renderer can hold, made " + std::to_string(static_cast<int>(c.made.x)) +
                            "x" + std::to_string(static_cast<int>(c.made.y))));
        if (ILKCanvas* canvas = surface->GetCanvas()) {
            canvas->SetFillColor(LKColor(0xFF00FF00));
            canvas->FillRectangle(LKRect(0, 0, 10, 10));
            surface->EndDraw();
        } else {
            surface->Clear(LKColor(0));
        }
        huge.push_back(surface);
    }
    // Both sides huge, and a side past the memory bound: cut toward a square of a 4K screen's width (made only;
    // drawing them would cost a second here).
    EXPECT_EQ(LKPoint(4096, 4096), compositor.CreateSurface(2147483647, 2147483647, false)->GetSize());
    EXPECT_EQ(LKPoint(std::min(side, 8192), 2048), compositor.CreateSurface(100000000, 2048, false)->GetSize());
    TestPicture wide(side + 1, 1, [](int, int) { return 0xFFFF0000u; });
    ILKTexture* texture = compositor.AcquireTexture(wide.image);
    EXPECT_FALSE(dynamic_cast<CGLTexture*>(texture)->HasDeviceTexture());
    EXPECT_TRUE(log.Has("Texture sized " + std::to_string(side + 1) + "x1 is past the renderer's limit of " +
                        std::to_string(maxSide) + " pixels a side"));
    ILKSurface* panel = compositor.CreateSurface(20, 20, true);
    ILKCanvas* canvas = panel->GetCanvas();
    canvas->DrawTextureAll(texture, LKRect(0, 0, 20, 20), 1.0f, nullptr, nullptr);
    panel->EndDraw();

    Begin();
    EXPECT_EQ(LKPoint(side, 10), early->GetSize());
    unsigned depth = 1;
    for (ILKSurface* surface : huge)
        compositor.DrawSurface(surface, LKPoint(100, 100), LKPoint(1, 1), depth++, 0, 0, 0, 1.0f);
    compositor.DrawSurface(panel, LKPoint(20, 20), LKPoint(1, 1), depth++, 0, 0, 0, 1.0f);
    cairo_surface_t* frame = Present();
    EXPECT_EQ(0xFFFF0000u, Up(frame, 30, 30));
    // The green corner of the wide render target, at its origin.
    EXPECT_EQ(0xFF00FF00u, Up(frame, 105, 105));
    EXPECT_FALSE(log.Has("Failed to create D3D resources"));
    compositor.ReleaseTexture(texture);
}

// A drawing error stays in Cairo's pixel buffer for good: the next draw of the surface gets a new one.
TEST_F(GLCompositorTest, PixelsLostInADrawingErrorAreMadeAgainForTheNextDraw)
{
    Initialize();
    ILKSurface* panel = compositor.CreateSurface(40, 40, true);
    auto* canvas = dynamic_cast<CCairoCanvas*>(panel->GetCanvas());
    ASSERT_NE(nullptr, canvas);
    // A picture shrunk past what pixman's fixed-point transform holds, drawn past the canvas's checks.
    Image picture = SoftDisc(20);
    cairo_t* cairo = cairo_create(canvas->GetTarget());
    cairo_scale(cairo, 1e-5, 1e-5);
    cairo_set_source_surface(cairo, picture.get(), 0, 0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    ASSERT_NE(CAIRO_STATUS_SUCCESS, cairo_surface_status(canvas->GetTarget()));
    panel->EndDraw();

    ILKCanvas* next = panel->GetCanvas();
    ASSERT_NE(nullptr, next);
    next->SetFillColor(LKColor(0xFF0000FF));
    next->FillRectangle(LKRect(0, 0, 40, 40));
    panel->EndDraw();
    EXPECT_TRUE(log.Has("Surface sized 40x40 lost its pixels in a drawing error, made again"));
    Begin();
    compositor.DrawSurface(panel, LKPoint(0, 0), LKPoint(1, 1), 1, 0, 0, 0, 1.0f);
    EXPECT_EQ(0xFF0000FFu, Up(Present(), 20, 20));
}

TEST_F(GLCompositorTest, FullscreenWantedBeforeTheDeviceIsEnteredWithIt)
{
    compositor.SetFullscreen(true);
    EXPECT_TRUE(compositor.IsFullscreen());
    EXPECT_FALSE(log.Has("Fullscreen"));
    Initialize();
    EXPECT_TRUE(log.Has("Found fullscreen mode "));
    EXPECT_TRUE(log.Has("Successfully switched D3D Device to Fullscreen! "));
    EXPECT_TRUE(compositor.IsFullscreen());
    compositor.ToggleFullscreen();
    EXPECT_FALSE(compositor.IsFullscreen());
    EXPECT_TRUE(log.Has("Successfully switched D3D Device to Windowed!"));
}

TEST_F(GLCompositorTest, ShakeLastsFiftyFramesAndFadesLinearly)
{
    Initialize();
    compositor.Shake();
    for (int frame = 0; frame < 50; ++frame) {
        ASSERT_TRUE(compositor.BeginFrame());
        compositor.Present();
        const LKPoint& offset = compositor.GetShakeOffset();
        const double strength = 0.2 - 0.004 * frame;
        ASSERT_NEAR(strength, std::hypot(offset.x, offset.y), 1e-5) << "frame " << frame;
        ASSERT_LE(std::abs(compositor.GetShakeRotation()), strength * std::numbers::pi / 4 + 1e-6);
    }
    ASSERT_TRUE(compositor.BeginFrame());
    compositor.Present();
    EXPECT_EQ(LKPoint(), compositor.GetShakeOffset());
    EXPECT_EQ(0.0f, compositor.GetShakeRotation());
}

TEST_F(GLCompositorTest, ALostContextComesBackWithDirtySurfacesAndTheLastImages)
{
    Initialize();
    TestPicture first(2, 2, [](int, int) { return 0xFF112233u; });
    TestPicture second(2, 2, [](int, int) { return 0xFF445566u; });
    ILKTexture* texture = compositor.AcquireTexture(first.image);
    texture->Update(second.image);
    ILKSurface* panel = compositor.CreateSurface(10, 10, true);
    panel->GetCanvas();
    panel->EndDraw();
    ASSERT_FALSE(panel->IsDirty());

    ASSERT_TRUE(compositor.BeginFrame());
    compositor.SimulateContextLoss();
    compositor.Present();
    EXPECT_EQ("\nRenderTarget, 10 x 10, false, 0K\n", compositor.DumpSurfaces());
    EXPECT_NE(std::string::npos, compositor.DumpTextures().find(", 1, 2 x 2, false, 0K\n"));

    ASSERT_TRUE(compositor.BeginFrame());
    EXPECT_TRUE(panel->IsDirty());
    EXPECT_NE(nullptr, panel->GetCanvas());
    panel->EndDraw();
    auto* own = dynamic_cast<CGLTexture*>(texture);
    ASSERT_TRUE(own->HasDeviceTexture());
    uint32_t pixels[4] = {};
    glBindTexture(GL_TEXTURE_2D, own->GetDeviceTexture());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(0xFF445566u, pixels[0]);
    EXPECT_EQ(0xFF445566u, pixels[3]);
    compositor.Present();
    // A second device was made.
    const std::string text = log.Text();
    EXPECT_NE(text.find("Created WARP D3D "), text.rfind("Created WARP D3D "));
}

}  // namespace
