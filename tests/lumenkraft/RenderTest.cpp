/*
 * Tests the render objects one by one, without an item tree: layers that own a surface,
 * renderables that draw a surface they were given, clip operations and references to foreign
 * pixels. The first three work through a recording compositor, whose call strings are compared.
 * Taking the calls also empties the record, so tests take them once after setup to keep only what
 * the next step causes. The image reference needs no compositor and is checked by counting how
 * often its release callback runs.
 */
#include "lumenkraft/render/LKClipOperation.h"
#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/render/LKLayer.h"
#include "lumenkraft/render/LKSurfaceRenderable.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace render_test {

using namespace testing_support;

namespace {

using Calls = std::vector<std::string>;

// Runs the passes a frame makes over a list: phase 1 in list order, phase 0 in reverse order.
void RenderPass(const std::vector<LKRenderable*>& list, int phase)
{
    // The reverse loop counts from the size down to one and uses i - 1, so the unsigned index
    // cannot wrap and an empty list draws nothing. Either way an entry's depth is its list
    // position plus one.
    if (phase == 1) {
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->Render(1, static_cast<unsigned>(i + 1));
        }
    } else {
        for (size_t i = list.size(); i > 0; --i) {
            list[i - 1]->Render(0, static_cast<unsigned>(i));
        }
    }
}

}  // namespace

TEST(LayerTest, KeepsASurfaceOfTheSameSizeAndReplacesAnother)
{
    RecordingCompositor compositor;
    CLKLayer layer;
    EXPECT_FALSE(layer.HasSurface());
    EXPECT_FALSE(layer.IsSurfaceDirty());
    ASSERT_TRUE(layer.Create(&compositor, 100, 50, true));
    EXPECT_EQ((Calls{"CreateSurface 100x50 target", "MarkDirty #1"}), compositor.TakeCalls());
    EXPECT_TRUE(layer.IsSurfaceDirty());

    // Clears the dirty state, so the check after the next Create can show that keeping the surface
    // does not mark it dirty again.
    layer.EndDraw();
    compositor.TakeCalls();
    EXPECT_TRUE(layer.Create(&compositor, 100, 50, true));
    EXPECT_TRUE(compositor.TakeCalls().empty());
    EXPECT_FALSE(layer.IsSurfaceDirty());

    // One pixel more in width is enough for a new surface. The old one is destroyed before the new
    // one is created, so only one is alive afterwards.
    EXPECT_TRUE(layer.Create(&compositor, 101, 50, true));
    EXPECT_EQ((Calls{"DestroySurface #1", "CreateSurface 101x50 target", "MarkDirty #2"}), compositor.TakeCalls());
    EXPECT_EQ(1, compositor.LiveSurfaces());

    layer.Release();
    EXPECT_FALSE(layer.HasSurface());
    EXPECT_EQ((Calls{"DestroySurface #2"}), compositor.TakeCalls());
}

TEST(LayerTest, ZeroSidesOrAFailingDeviceGiveNoSurface)
{
    LogCapture log;
    RecordingCompositor compositor;
    {
        CLKLayer layer;
        ASSERT_TRUE(layer.Create(&compositor, 10, 10, true));
        // A failed Create also drops the surface the layer held before, instead of leaving the 10
        // x 10 one in place.
        EXPECT_FALSE(layer.Create(&compositor, 0, 30, true));
        EXPECT_FALSE(layer.HasSurface());
        EXPECT_FALSE(layer.Create(&compositor, 30, 0, true));
        EXPECT_EQ((std::vector<std::string>{"Debug | Tried to create a layer with width = 0, and height = 30",
                                            "Debug | Tried to create a layer with width = 30, and height = 0"}),
                  log.Messages());
        // Without a surface there is no canvas, and marking dirty or ending a draw must be
        // harmless.
        EXPECT_FALSE(layer.GetCanvas());
        layer.MarkSurfaceDirty();
        layer.EndDraw();
        // A refusal by the device is reported through the return value only; the debug message
        // belongs to zero sides.
        compositor.failSurfaces = true;
        EXPECT_FALSE(layer.Create(&compositor, 30, 30, true));
        EXPECT_TRUE(log.Messages().empty());
    }
    // The layer's scope has ended here, so neither the failed calls nor its destructor may leave a
    // surface behind.
    EXPECT_EQ(0, compositor.LiveSurfaces());
}

TEST(LayerTest, RendersItsSurfaceWithItsPlacementInEitherPhase)
{
    RecordingCompositor compositor;
    CLKLayer layer;
    layer.SetId("main");
    ASSERT_TRUE(layer.Create(&compositor, 8, 8, true));
    layer.SetPosition(LKPoint(10, 20));
    layer.SetScale(LKPoint(2, 3));
    layer.SetOpacity(0.5f);
    layer.SetRotationX(1);
    layer.SetRotationY(2);
    layer.SetRotationZ(0.25f);
    EXPECT_EQ("main", layer.GetId());
    EXPECT_EQ(0.25f, layer.GetRotationZ());
    compositor.TakeCalls();
    // The depth comes from the call and not from the layer, so the same placement appears with 4
    // and then with 7.
    layer.Render(1, 4);
    layer.Render(0, 7);
    EXPECT_EQ((Calls{"DrawSurface #1 at 10,20 scale 2,3 depth 4 rotation 1,2,0.25 opacity 0.5",
                     "DrawSurface #1 at 10,20 scale 2,3 depth 7 rotation 1,2,0.25 opacity 0.5"}),
              compositor.TakeCalls());

    ILKCanvas* canvas = layer.GetCanvas();
    ASSERT_TRUE(canvas);
    canvas->FillRectangle(LKRect(0, 0, 4, 4));
    layer.EndDraw();
    // Drawing goes through the canvas of the layer's surface, and EndDraw reaches the compositor
    // for that same surface.
    EXPECT_EQ((Calls{"GetCanvas #1", "canvas#1 FillRectangle 0,0,4,4", "EndDraw #1"}), compositor.TakeCalls());
}

TEST(SurfaceRenderableTest, DrawsTheSurfaceItWasGiven)
{
    RecordingCompositor compositor;
    ILKSurface* surface = compositor.CreateSurface(4, 4, false);
    CLKSurfaceRenderable renderable;
    // Rendering before Set must be tolerated. The record is emptied below, so this line checks
    // only that the call returns.
    renderable.Render(1, 1);
    renderable.Set(&compositor, surface, LKPoint(1, 2), LKPoint(3, 4), 0, 0, 1.5f, 0.75f);
    compositor.TakeCalls();
    renderable.Render(0, 9);
    EXPECT_EQ((Calls{"DrawSurface #1 at 1,2 scale 3,4 depth 9 rotation 0,0,1.5 opacity 0.75"}),
              compositor.TakeCalls());
}

// The two operations swap roles with the phase: in phase 1 the opening one pushes and the closing
// one pops, in phase 0 the other way round. The reverse walk thus still has a push first and a pop
// last, and the surface between them keeps depth 2.
TEST(ClipOperationTest, BothPassesPushOnTheWayInAndPopOnTheWayOut)
{
    RecordingCompositor compositor;
    ILKSurface* surface = compositor.CreateSurface(4, 4, true);
    CLKClipOperation open;
    CLKClipOperation close;
    CLKSurfaceRenderable inside;
    open.Set(&compositor, LKRect(5, 6, 70, 80), CLKClipOperation::kOpen);
    close.Set(&compositor, LKRect(5, 6, 70, 80), CLKClipOperation::kClose);
    inside.Set(&compositor, surface, LKPoint(), LKPoint(1, 1), 0, 0, 0, 1);
    const std::vector<LKRenderable*> list = {&open, &inside, &close};
    compositor.TakeCalls();

    RenderPass(list, 1);
    EXPECT_EQ((Calls{"PushClipRect 5,6,70,80", "DrawSurface #1 at 0,0 scale 1,1 depth 2 rotation 0,0,0 opacity 1",
                     "PopClipRect"}),
              compositor.TakeCalls());
    RenderPass(list, 0);
    EXPECT_EQ((Calls{"PushClipRect 5,6,70,80", "DrawSurface #1 at 0,0 scale 1,1 depth 2 rotation 0,0,0 opacity 1",
                     "PopClipRect"}),
              compositor.TakeCalls());

    // Other phases and modes do nothing.
    CLKClipOperation odd;
    odd.Set(&compositor, LKRect(), 2);
    odd.Render(1, 1);
    odd.Render(0, 1);
    // A valid mode is not enough; the phase must be 0 or 1 as well.
    open.Render(2, 1);
    EXPECT_TRUE(compositor.TakeCalls().empty());
}

TEST(ImageRefTest, ReleasesThePixelsOnceWhenResetOrReassigned)
{
    struct Owner {
        int releases = 0;
    };
    // Captures nothing, so it can serve as a plain callback; the count is kept in the owner it is
    // handed.
    const auto release = [](void* owner) { ++static_cast<Owner*>(owner)->releases; };
    // Sixteen bytes are two rows at the stride of 8 used below.
    const uint8_t pixels[16] = {};
    Owner first;
    Owner second;
    {
        LKImageRef view;
        EXPECT_FALSE(view.IsValid());
        view.Assign(2, 2, 1, 8, pixels, 1, &first, release);
        EXPECT_TRUE(view.IsValid());
        EXPECT_EQ(8, view.GetStride());
        EXPECT_EQ(&first, view.GetOwner());
        // Assigning again releases the previous owner and leaves the new one alone until its own
        // turn.
        view.Assign(1, 1, 2, 4, pixels + 4, 0, &second, release);
        EXPECT_EQ(1, first.releases);
        EXPECT_EQ(0, second.releases);
        EXPECT_EQ(2, view.GetPixelFormat());
        view.Reset();
        EXPECT_EQ(1, second.releases);
        EXPECT_FALSE(view.IsValid());
        EXPECT_EQ(nullptr, view.GetPixels());
        EXPECT_EQ(0, view.GetWidth());
        // The second Reset finds nothing to release, so the count stays at one.
        view.Reset();
        EXPECT_EQ(1, second.releases);

        // An owner and a callback are optional; Reset must cope with both being null.
        view.Assign(2, 2, 1, 8, pixels, 0, nullptr, nullptr);
        view.Reset();
        EXPECT_FALSE(view.IsValid());
        // Left assigned on purpose: the destructor at the end of the scope must release it, which
        // brings the first owner's count to two.
        view.Assign(2, 2, 1, 8, pixels, 0, &first, release);
    }
    EXPECT_EQ(2, first.releases);
}

}  // namespace render_test
