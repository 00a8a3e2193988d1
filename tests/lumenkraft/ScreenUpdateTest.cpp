// Changes made after a frame was drawn must reach the next frame: each case draws a scene, changes it and
// draws again, and the frame must equal the one of a scene built with the change from the start. Drawn
// through the Cairo canvas of the image compositor.

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKCanvasTextMeasurer.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/support/ImageCompositor.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
using Properties = std::vector<std::pair<const char*, const char*>>;
using Pixels = std::vector<uint32_t>;

// The frames in the cases are chosen against this size: the label at (5, 5) with 110 by 50 leaves
// a margin of 5 on each side.
constexpr int kWidth = 120;
constexpr int kHeight = 60;

// Makes the item through the package manager, so the package that knows typeName must be pushed
// first. An unknown type records a failure and gives null. The item is set up before it joins the
// parent: initialized, framed, then given its properties in the order listed, so one that moves or
// sizes it is applied after the frame.
CLKBaseItem* Add(CLKBaseItem& parent, const char* id, const char* typeName, const LKRect& frame,
                 const Properties& properties = {})
{
    CLKBaseItem* item = GetPackageManager().CreateItem(typeName);
    EXPECT_TRUE(item) << typeName;
    if (!item) {
        return nullptr;
    }
    item->Initialize();
    item->SetFrame(frame);
    for (const auto& [name, value] : properties) {
        EXPECT_TRUE(item->SetProperty(name, value)) << typeName << " " << name;
    }
    parent.AddChild(id, item);
    return item;
}

// A graph with one full-size layer on a grey ground, drawn by a headless host into an image.
class Scene {
public:
    // Wires the host, the text measurer and the compositor to the graph before the root goes in,
    // so the items join a graph that is already complete.
    Scene()
    {
        m_host.Connect(*m_graph.GetNotificationSink());
        m_host.SetTextMeasurer(&m_measurer);
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(kWidth, kHeight));
        CLKBaseItem* screen = GetPackageManager().CreateItem("Layer");
        screen->Initialize();
        screen->SetFrame(LKRect(0, 0, kWidth, kHeight));
        m_graph.AddRoot("screen", screen);
        m_screen = screen;
        Add(*m_screen, "ground", "Rectangle", LKRect(0, 0, kWidth, kHeight), { { "color", "#ffd8d8d8" } });
    }
    // Runs before the members are destroyed, so the root leaves the graph while the host, the
    // measurer and the compositor still exist.
    ~Scene() { m_graph.RemoveRoot("screen"); }

    CLKBaseItem& Screen() { return *m_screen; }
    // The path is dotted and starts below the screen, as in "panel.box". The result is
    // dereferenced at once, so the path must name an item that exists.
    CLKBaseItem& Item(const char* path) { return *m_screen->FindItem(path); }
    // The count runs on from building the scene, so tests compare it before and after a change and
    // not with a fixed number.
    int Redraws() const { return m_host.GetRedrawCount(); }

    // Gathers the renderables afresh, draws them in list order and returns a copy of the pixels,
    // so a later frame on the same compositor cannot alter an earlier result.
    Pixels Render()
    {
        LKRenderList list;
        m_graph.CollectRenderables(list);
        m_compositor.BeginFrame();
        for (size_t i = 0; i < list.size(); ++i) {
            // The second argument is the drawing depth; it starts at 1 and grows with the place in
            // the list.
            list[i]->Render(1, static_cast<unsigned>(i + 1));
        }
        cairo_surface_t* frame = m_compositor.Frame();
        Pixels pixels(static_cast<size_t>(kWidth) * kHeight);
        const unsigned char* data = cairo_image_surface_get_data(frame);
        const int stride = cairo_image_surface_get_stride(frame);
        for (int y = 0; y < kHeight; ++y) {
            // Copied row by row because Cairo may pad its rows: the stride is in bytes and can
            // exceed the 480 that 120 pixels take. Padding in the result could make equal pictures
            // compare unequal.
            std::memcpy(&pixels[static_cast<size_t>(y) * kWidth], data + static_cast<size_t>(y) * stride,
                        kWidth * sizeof(uint32_t));
        }
        return pixels;
    }

private:
    // Declared first and so destroyed last, because the graph is given its address.
    ImageCompositor m_compositor { kWidth, kHeight };
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    CLKCanvasTextMeasurer m_measurer;
    CLKBaseItem* m_screen = nullptr;
};

class ScreenUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scenes create their items by type name, so Core must be loaded and pushed before a case
        // builds one.
        GetPackageManager().LoadPackage("Core", new CLKCorePackage);
        GetPackageManager().PushPackage("Core");
    }
    void TearDown() override
    {
        // The animation manager is shared by all tests, so what a test left running is dropped
        // here, before the packages go.
        CLKAnimationManager::Get().RemoveAll();
        GetPackageManager().UnloadAll();
    }

    struct Case {
        const char* name;
        std::function<void(Scene&)> build;
        // Runs twice when expected is null, once on the drawn scene and once on the fresh one, so
        // it must work on whichever scene it is handed.
        std::function<void(Scene&)> change;
        // The scene as the change leaves it; by default built and changed before any frame.
        std::function<void(Scene&)> expected;
    };

    // The change made after a first frame shows as if it had been made before it.
    void ExpectShown(const Case& c)
    {
        SCOPED_TRACE(c.name);
        Scene changed;
        c.build(changed);
        const Pixels before = changed.Render();
        // Taken after the first frame, so redraws asked for while building do not count for the
        // change.
        const int redraws = changed.Redraws();
        c.change(changed);
        EXPECT_GT(changed.Redraws(), redraws) << "the change asks for a frame";
        const Pixels after = changed.Render();

        Scene fresh;
        if (c.expected) {
            c.expected(fresh);
        } else {
            c.build(fresh);
            c.change(fresh);
        }
        const Pixels expected = fresh.Render();
        // Without this a change with no visible effect would pass, since the frames would all be
        // equal. A failure leaves this method only; the caller goes on with its next case.
        ASSERT_NE(before, expected) << "the change must show";
        EXPECT_TRUE(after == expected) << "the frame after the change is not the changed scene";
    }
};

void Label(Scene& scene)
{
    Add(scene.Screen(), "label", "Text", LKRect(5, 5, 110, 50),
        { { "text", "Menu" }, { "font-size", "20" }, { "color", "#ff000000" } });
}

// A plain item holding a box anchored to fill it, at the left.
void Panel(Scene& scene, const char* typeName)
{
    // The box takes its size from the panel through its anchors. Widening the panel from 30 to 100
    // must widen the box with it, to x 10 through 110 on the screen.
    CLKBaseItem* panel = Add(scene.Screen(), "panel", typeName, LKRect(10, 10, 30, 40));
    Add(*panel, "box", "Rectangle", LKRect(0, 0, 30, 40), { { "color", "#ff2040c0" }, { "anchors", "fill" } });
}

// As an Item the panel has its box drawn into the screen's layer; as a Layer, below, it has a
// layer of its own. A change to the box must reach the right one in both.
void PanelItem(Scene& scene) { Panel(scene, "Item"); }

void PanelLayer(Scene& scene) { Panel(scene, "Layer"); }

void Set(Scene& scene, const char* path, const char* name, const char* value)
{
    EXPECT_TRUE(scene.Item(path).SetProperty(name, value)) << path << " " << name;
}

TEST_F(ScreenUpdateTest, EveryPropertyWriteThatChangesALookIsDrawn)
{
    const Case cases[] = {
        { "text colour", Label, [](Scene& s) { Set(s, "label", "color", "#ffff0000"); }, nullptr },
        { "text size", Label, [](Scene& s) { Set(s, "label", "font-size", "30"); }, nullptr },
        { "text weight", Label, [](Scene& s) { Set(s, "label", "font-weight", "bold"); }, nullptr },
        { "text alignment", Label, [](Scene& s) { Set(s, "label", "horizontal-alignment", "near"); }, nullptr },
        { "text trim mode",
          [](Scene& s) {
              Label(s);
              // The text must be too long for the frame's width of 110, or turning the trimming
              // off would leave the same picture and the case would fail as showing nothing.
              Set(s, "label", "text", "Menu of the day");
          },
          [](Scene& s) { Set(s, "label", "trim-mode", "none"); }, nullptr },
        { "a child's x", PanelItem, [](Scene& s) { Set(s, "panel.box", "x", "40"); }, nullptr },
        { "an item's width lays out its children", PanelItem, [](Scene& s) { Set(s, "panel", "width", "100"); },
          nullptr },
        { "a layer's width", PanelLayer, [](Scene& s) { Set(s, "panel", "width", "100"); }, nullptr },
        { "a layer's height", PanelLayer, [](Scene& s) { Set(s, "panel", "height", "20"); }, nullptr },
        { "a child's x through a memento", PanelItem,
          [](Scene& s) {
              CLKBaseItem& box = s.Item("panel.box");
              // The memento belongs to the caller. Applying it writes x without going through
              // SetProperty, and that way must ask for a frame as well.
              std::unique_ptr<CLKPropertyMemento> memento(box.CreateMemento("x", 40));
              ASSERT_TRUE(memento);
              EXPECT_TRUE(box.ApplyMemento("x", *memento));
          },
          nullptr },
        { "a child's x animated", PanelItem,
          [](Scene& s) {
              CLKAnimationManager& manager = CLKAnimationManager::Get();
              CLKAnimation* animation = manager.CreateAnimation("slide", 1.0f);
              ASSERT_TRUE(animation->AddTrack("x", &s.Item("panel.box"), "x", false));
              // The position is in percent of the animation's length: from x 0 to 40 over one
              // second, linear, half a second gives 20.
              ASSERT_TRUE(animation->AddFloatKeyframe("x", 100, 40, EaseLinear));
              // Both scenes of a case share this manager. The drawn scene's second frame is
              // already copied when the fresh scene ticks, so that tick cannot change it.
              manager.Tick(0.5f);
              EXPECT_FLOAT_EQ(s.Item("panel.box").GetX(), 20);
          },
          nullptr },
    };
    for (const Case& c : cases) {
        ExpectShown(c);
        // The slide is half done when its case is compared; removing it keeps it out of the cases
        // that follow.
        CLKAnimationManager::Get().RemoveAll();
    }
}

// Text already drawn in a layer that nothing else changes takes a new font set all the same.
TEST_F(ScreenUpdateTest, ANewFontSetRedrawsEveryLayerWithText)
{
    // Starts without font files and serves both scenes. The drawn scene gets its fonts between two
    // frames, while the fresh one is built with them already set.
    FileFontCollectionLoader loader({});
    FileFontCollectionLoader::SetInstance(&loader);
    const Case c = { "campaign font",
                     [](Scene& s) {
                         Label(s);
                         Set(s, "label", "font-name", "Courier");
                         // The panel is a layer of its own, so the colour change below gives the
                         // label's layer no reason to redraw; the new fonts alone must do that.
                         PanelLayer(s);
                     },
                     [&loader](Scene& s) {
                         loader.SetFontFiles({ "/usr/share/wine/fonts/courier.ttf" });
                         // The frame is asked for by another layer's change.
                         Set(s, "panel.box", "color", "#ff00c000");
                     },
                     nullptr };
    ExpectShown(c);
    // The loader is a local, so the instance must be cleared before it goes. A failed assertion in
    // ExpectShown returns to this test, so this line is still reached.
    FileFontCollectionLoader::SetInstance(nullptr);
}

// Comparing old and new values as text would miss this write. As floats they differ, since floats
// near 20 lie about 0.0000019 apart.
TEST_F(ScreenUpdateTest, AFloatWriteSmallerThanItsTextFormAsksForAFrame)
{
    Scene scene;
    Label(scene);
    scene.Render();
    const int redraws = scene.Redraws();
    // "20.00001" and "20" are one text to six significant digits.
    EXPECT_TRUE(scene.Item("label").SetProperty<double>("font-size", 20.00001));
    EXPECT_GT(scene.Redraws(), redraws);
    // The frame between the two writes lets the second one meet a scene that has already been
    // drawn with the value.
    scene.Render();
    const int after = scene.Redraws();
    EXPECT_TRUE(scene.Item("label").SetProperty<double>("font-size", 20.00001));
    EXPECT_EQ(scene.Redraws(), after) << "the same value again asks for nothing";
}

// A hidden item is not drawn; what happens to it meanwhile must show once it is shown again.
TEST_F(ScreenUpdateTest, ChangesWhileHiddenShowOnceShown)
{
    // Turns a build function into one that also hides the item and draws a frame, so the case
    // starts from a scene already drawn without it. Both arguments are captured by value because
    // the returned function outlives this call.
    const auto hidden = [](void (*build)(Scene&), const char* path) {
        return [build, path](Scene& s) {
            build(s);
            s.Item(path).SetVisible(false);
            s.Render();
        };
    };
    // Each case names its expected scene. Replaying build and change would pass through the same
    // hiding and drawing and could repeat the very mistake looked for.
    const Case cases[] = {
        { "hidden, drawn, shown", hidden(Label, "label"), [](Scene& s) { s.Item("label").SetVisible(true); }, Label },
        { "text set while hidden", hidden(Label, "label"),
          [](Scene& s) {
              Set(s, "label", "text", "Drinks");
              // This frame leaves the label out although its text has changed. The new text must
              // survive until the item is shown and not count as drawn.
              s.Render();
              s.Item("label").SetVisible(true);
          },
          [](Scene& s) {
              Label(s);
              Set(s, "label", "text", "Drinks");
          } },
        { "a child changed inside a hidden item", hidden(PanelItem, "panel"),
          [](Scene& s) {
              Set(s, "panel.box", "color", "#ffc02020");
              s.Render();
              s.Item("panel").SetVisible(true);
          },
          [](Scene& s) {
              PanelItem(s);
              Set(s, "panel.box", "color", "#ffc02020");
          } },
        { "a hidden layer shown again", hidden(PanelLayer, "panel"), [](Scene& s) { s.Item("panel").SetVisible(true); },
          PanelLayer },
        { "an item taken out, changed and added again", PanelItem,
          [](Scene& s) {
              CLKBaseItem* panel = s.Screen().FindItem("panel");
              CLKBaseItem* box = panel->RemoveChildById("box");
              ASSERT_TRUE(box);
              box->SetProperty("color", "#ffc02020");
              // Drawn while the box has no parent, so its new colour must be picked up on being
              // added again.
              s.Render();
              panel->AddChild("box", box);
          },
          [](Scene& s) {
              PanelItem(s);
              Set(s, "panel.box", "color", "#ffc02020");
          } },
    };
    for (const Case& c : cases) {
        ExpectShown(c);
    }
}

// A clip shows its subtree only inside its frame: items drawn into the layer around it, and layers inside
// it; a clip inside a clip shows only where both do.
TEST_F(ScreenUpdateTest, AClipClipsItsSubtree)
{
    const LKRect clip(20, 10, 40, 30);
    // On the screen this is (50, 30, 50, 50), while the clip covers x 20 to 60 and y 10 to 40.
    // Both show only from (50, 30) to (60, 40), the 10 by 10 square expected below.
    const LKRect inner(30, 20, 50, 50);  // in the clip's coordinates: reaches out of it on two sides
    const auto red = Properties { { "color", "#ffc02020" } };
    const auto blue = Properties { { "color", "#ff2040c0" } };
    const struct {
        const char* name;
        std::function<void(Scene&)> clipped;
        std::function<void(Scene&)> expected;
    } cases[] = {
        { "items drawn into the layer",
          [&](Scene& s) {
              CLKBaseItem* item = Add(s.Screen(), "clip", "Clip", clip);
              // Reaches past the clip on all four sides, from (10, 0) to (110, 100) on the screen,
              // so what remains must be exactly the clip's rectangle.
              Add(*item, "box", "Rectangle", LKRect(-10, -10, 100, 100), red);
          },
          [&](Scene& s) { Add(s.Screen(), "box", "Rectangle", clip, red); } },
        { "a layer inside",
          [&](Scene& s) {
              CLKBaseItem* item = Add(s.Screen(), "clip", "Clip", clip);
              // The same frame as the box above, but as a layer, which is drawn separately from
              // the one around the clip and must be cut all the same.
              CLKBaseItem* layer = Add(*item, "layer", "Layer", LKRect(-10, -10, 100, 100));
              Add(*layer, "box", "Rectangle", LKRect(0, 0, 100, 100), red);
          },
          [&](Scene& s) { Add(s.Screen(), "box", "Rectangle", clip, red); } },
        { "a clip inside a clip",
          [&](Scene& s) {
              CLKBaseItem* item = Add(s.Screen(), "clip", "Clip", clip);
              Add(*item, "back", "Rectangle", LKRect(0, 0, 40, 30), blue);
              CLKBaseItem* nested = Add(*item, "nested", "Clip", inner);
              Add(*nested, "box", "Rectangle", LKRect(-100, -100, 300, 300), red);
          },
          [&](Scene& s) {
              Add(s.Screen(), "back", "Rectangle", clip, blue);
              Add(s.Screen(), "box", "Rectangle", LKRect(50, 30, 10, 10), red);
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene clipped;
        c.clipped(clipped);
        Scene expected;
        c.expected(expected);
        // Each scene draws on its own compositor, so the order in which the two sides are
        // evaluated does not matter.
        EXPECT_TRUE(clipped.Render() == expected.Render());
    }
}

}  // namespace
