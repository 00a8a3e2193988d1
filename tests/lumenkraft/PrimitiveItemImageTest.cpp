// Each primitive item type draws a small scene through the Cairo canvas; the frame is compared with a
// reference image in tests/lumenkraft/references/item-*.png. After an intended change of drawing, remake
// them with LK_REMAKE_REFERENCES=1 (ctest -R PrimitiveItemImageTest), look at them and commit them.

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKCanvasTextMeasurer.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKComboBoxItem.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "lumenkraft/support/TestImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
using Properties = std::vector<std::pair<const char*, const char*>>;

// The canvas size in pixels, shared by the compositor, the graph, the screen layer and the grey
// ground. Item frames count y upwards from the bottom edge, while the picture painters and PixelAt
// count rows downwards from the top, so a frame at y 60 with height 30 covers rows 10 to 39.
// Another size changes the reference images and the pixels probed by number.
constexpr int kWidth = 160;
constexpr int kHeight = 100;

// Rows top-down: four coloured quadrants, so flips and crops show.
Rgba Quadrants(int x, int y, int width, int height)
{
    // The pixel at exactly half belongs to the right or lower side. For the 40 by 20 picture the
    // split lies at x 20 and y 10: (19, 9) is red, (20, 9) green, (19, 10) blue and (20, 10)
    // yellow.
    const bool right = x >= width / 2;
    const bool lower = y >= height / 2;
    if (!right && !lower) {
        return Rgba { 220, 40, 40, 255 };
    }
    if (right && !lower) {
        return Rgba { 40, 160, 40, 255 };
    }
    if (!right) {
        return Rgba { 40, 60, 220, 255 };
    }
    return Rgba { 230, 200, 30, 255 };
}

// A frame with a dark 4-pixel border, lighter corners and a pale centre: nine slices that show.
Rgba Frame(int x, int y)
{
    // The limits fit a 16 by 16 picture only: columns 0 to 3 and 12 to 15 are edge, 4 to 11 are
    // centre. The BorderImage test cuts with insets of 4, right where the colours change, so a cut
    // that is one pixel off shows as a stray line.
    const bool edgeX = x < 4 || x >= 12;
    const bool edgeY = y < 4 || y >= 12;
    // Corners are asked for first, because a corner pixel would also pass the weaker border test
    // below.
    if (edgeX && edgeY) {
        return Rgba { 200, 60, 20, 255 };
    }
    if (edgeX || edgeY) {
        return Rgba { 30, 30, 120, 255 };
    }
    return Rgba { 230, 230, 200, 255 };
}

// The caption property is a path through the ids back and label to the text of the inner item, so
// setting caption on a Badge changes the label. Renaming either id means changing the path as
// well.
constexpr char kBadgeScript[] = R"(property caption back.label.text
Rectangle {
    id: back anchors: fill color: '#ff3060a0' x-radius: 8 y-radius: 8 border-color: '#ff102040' border-thickness: 2
    Text { id: label anchors: fill color: '#ffffffff' font-name: Tahoma font-size: 14 font-weight: bold }
}
)";

// Adds nothing to its base; what it offers comes from the folder that SetUp gives it as root.
class PicturePackage : public CLKGenericPackage {};

// The core package and a package of pictures and one script type; a graph drawn through the image
// compositor, with a headless host measuring through the canvas.
class PrimitiveItemImageTest : public ::testing::Test {
protected:
    // Runs before each test, so each one starts with its own folder, graph and host. The files are
    // written before the package that reads them is loaded, and the compositor and the size are
    // set before the first root joins the graph.
    void SetUp() override
    {
        // The lambda binds the picture size, since MakePng hands its painter only x and y.
        m_dir.Write("Pictures/Images/quadrants.png",
                    MakePng(40, 20, [](int x, int y) { return Quadrants(x, y, 40, 20); }));
        m_dir.Write("Pictures/Images/frame.png", MakePng(16, 16, Frame));
        // A white disc whose alpha alone changes, for use as a mask. The centre 9.5 is the middle
        // of the indices 0 to 19. In row 9, pixel 1 lies about 8.51 from it and is opaque, pixel 0
        // lies about 9.51 away and is transparent.
        m_dir.Write("Pictures/Images/disc.png", MakePng(20, 20, [](int x, int y) {
                        const double dx = x - 9.5;
                        const double dy = y - 9.5;
                        return Rgba { 255, 255, 255, static_cast<uint8_t>(std::hypot(dx, dy) < 9 ? 255 : 0) };
                    }));
        m_dir.Write("Pictures/Scripts/Badge.ss", kBadgeScript);
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        auto* pictures = new PicturePackage;
        // The two parts are joined without a separator, so the folder text has to end in one.
        // Picture names in the tests, such as Images/disc.png, are relative to this root.
        pictures->SetRootFolder(m_dir.Str() + "Pictures");
        manager.LoadPackage("Pictures", pictures);
        manager.PushPackage("Pictures");

        m_host.Connect(*m_graph.GetNotificationSink());
        // Without this the host would have no canvas fonts to measure with, and the text-width
        // test depends on them.
        m_host.SetTextMeasurer(&m_measurer);
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(kWidth, kHeight));
        // The tests hang their items below this layer. Plain items are drawn into the surface of
        // the layer that holds them, so one layer over the whole frame gives them all a surface.
        m_screen = Make("Layer", LKRect(0, 0, kWidth, kHeight), {});
        m_graph.AddRoot("screen", m_screen);
        // A grey ground, so transparent and white parts both show.
        Add(*m_screen, "ground", "Rectangle", LKRect(0, 0, kWidth, kHeight), { { "color", "#ffd8d8d8" } });
    }
    void TearDown() override
    {
        // The items leave the graph before the packages that made them are unloaded. The manager
        // is reached through a global function and outlives the fixture, so it has to be emptied
        // for the next test to load the same package names again.
        m_graph.RemoveRoot("screen");
        GetPackageManager().UnloadAll();
    }

    // Makes an item that has no parent yet. Properties are given as text and applied in list
    // order, after Initialize and the frame. An unknown type fails the test and returns null,
    // which Add passes on to its caller.
    CLKBaseItem* Make(const char* typeName, const LKRect& frame, const Properties& properties)
    {
        CLKBaseItem* item = GetPackageManager().CreateItem(typeName);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(item) << typeName;
        if (!item) {
            return nullptr;
        }
        item->Initialize();
        item->SetFrame(frame);
        for (const auto& [name, value] : properties) {
            // Checking the result makes a misspelt property name fail by name; otherwise it would
            // show only as a puzzling difference in the picture.
            EXPECT_TRUE(item->SetProperty(name, value)) << typeName << " " << name;
        }
        return item;
    }

    // Makes the item with its properties already set and then joins it to the parent. The tests
    // keep using the returned pointer but do not delete it, since it is part of the tree by then.
    CLKBaseItem* Add(CLKBaseItem& parent, const char* id, const char* typeName, const LKRect& frame,
                     const Properties& properties)
    {
        CLKBaseItem* item = Make(typeName, frame, properties);
        if (item) {
            parent.AddChild(id, item);
            // Layout comes after AddChild, so that the parent is in place when the item is laid
            // out.
            item->Layout();
        }
        return item;
    }

    // Gathers from start (the whole graph by default) and paints the renderables in order.
    cairo_surface_t* Render(CLKBaseItem* start = nullptr)
    {
        // Works in two passes: gathering fills the list, and layers that need it draw their own
        // surfaces meanwhile; the loop then places the results on the frame. The next call begins
        // a new frame, so a caller finishes with the returned surface before calling again.
        LKRenderList list;
        (start ? start : static_cast<CLKBaseItem*>(&m_graph))->CollectRenderables(list);
        m_compositor.BeginFrame();
        for (size_t i = 0; i < list.size(); ++i) {
            // The second argument is the place in the list counted from 1: three renderables get
            // 1, 2 and 3.
            list[i]->Render(1, static_cast<unsigned>(i + 1));
        }
        return m_compositor.Frame();
    }

    TempDir m_dir;
    // Declared before the graph, which holds its address. Members are destroyed in reverse order,
    // so the compositor outlives the graph.
    ImageCompositor m_compositor { kWidth, kHeight };
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    CLKCanvasTextMeasurer m_measurer;
    CLKBaseItem* m_screen = nullptr;
};

TEST_F(PrimitiveItemImageTest, Text)
{
    // Sets neither font name nor alignment, so the picture also pins those defaults.
    Add(*m_screen, "plain", "Text", LKRect(5, 70, 150, 25), { { "text", "Helvetica centred" }, { "font-size", "14" } });
    Add(*m_screen, "bold", "Text", LKRect(5, 45, 150, 25),
        { { "text", "Tahoma bold, left" },
          { "font-name", "Tahoma" },
          { "font-weight", "bold" },
          { "horizontal-alignment", "near" },
          { "color", "#ff2040a0" } });
    // Wrapped at words inside its box, cut where the box ends.
    Add(*m_screen, "round", "Text", LKRect(5, 2, 100, 40),
        { { "text", "VALKO Sans Round Semi wraps at words and is clipped" },
          { "font-name", "VALKO Sans Round Semi" },
          { "font-size", "13" },
          { "horizontal-alignment", "far" },
          { "vertical-alignment", "far" },
          { "color", "#ffa02020" } });
    EXPECT_TRUE(MatchesReference(Render(), "item-text"));
}

TEST_F(PrimitiveItemImageTest, Rectangle)
{
    // Six rectangles in two rows that do not overlap, at heights 5 to 45 and 55 to 95, so a fault
    // in one variant stays readable in the image.
    Add(*m_screen, "plain", "Rectangle", LKRect(5, 55, 40, 40), { { "color", "#ff3080c0" } });
    Add(*m_screen, "gradient", "Rectangle", LKRect(55, 55, 45, 40),
        { { "enable-gradient", "yes" },
          { "gradient-start", "#ffffffff" },
          { "gradient-end", "#ff802080" },
          { "gradient-angle", "0" } });
    // The radii 10 and 6 differ on purpose: swapping the axes would change the picture.
    Add(*m_screen, "rounded", "Rectangle", LKRect(110, 55, 45, 40),
        { { "color", "#fff0c040" },
          { "x-radius", "10" },
          { "y-radius", "6" },
          { "border-color", "#ff603000" },
          { "border-thickness", "3" } });
    // Rounds two opposite corners only, so a drawing that is mirrored or turned upside down rounds
    // the wrong pair.
    Add(*m_screen, "corners", "Rectangle", LKRect(5, 5, 60, 40),
        { { "color", "#ff40a040" },
          { "x-radius", "12" },
          { "y-radius", "12" },
          { "rounded-corners", "left-top|right-bottom" } });
    // No fill: only the border.
    Add(*m_screen, "outline", "Rectangle", LKRect(75, 5, 40, 40),
        { { "color", "#00000000" }, { "border-color", "#ffc02020" }, { "border-thickness", "2" } });
    // x radius without y radius: square corners.
    Add(*m_screen, "square", "Rectangle", LKRect(125, 5, 30, 40), { { "color", "#ff202020" }, { "x-radius", "8" } });
    EXPECT_TRUE(MatchesReference(Render(), "item-rectangle"));
}

TEST_F(PrimitiveItemImageTest, Image)
{
    // A 40 by 20 picture in a 70 by 45 box is scaled by 1.75 across and 2.25 down, so the
    // quadrants are visibly distorted.
    Add(*m_screen, "stretched", "Image", LKRect(5, 50, 70, 45), { { "image-src", "Images/quadrants.png" } });
    // The smaller of the two factors, 1.75, is used for both axes. The picture becomes 70 by 35,
    // and the 10 spare pixels of height are split, 5 below and 5 above.
    Add(*m_screen, "aspect", "Image", LKRect(85, 50, 70, 45),
        { { "image-src", "Images/quadrants.png" },
          { "preserve-aspect-ratio", "yes" },
          { "border-color", "#ff000000" } });
    // Takes source columns 10 to 29, ten from each side of the colour change at 20. The full
    // height of 20 remains, so the 20 by 20 part fills the 40 by 40 box without distortion.
    Add(*m_screen, "part", "Image", LKRect(5, 5, 40, 40),
        { { "image-src", "Images/quadrants.png" }, { "image-src-left", "10" }, { "image-src-width", "20" } });
    // The mask is 20 by 20 and the picture 40 by 20, so this also covers a mask whose size differs
    // from that of its picture.
    Add(*m_screen, "masked", "Image", LKRect(55, 5, 40, 40),
        { { "image-src", "Images/quadrants.png" }, { "image-mask", "Images/disc.png" } });
    EXPECT_TRUE(MatchesReference(Render(), "item-image"));
}

TEST_F(PrimitiveItemImageTest, UnstretchedImage)
{
    // The picture is 40 by 20. At right-top in a 50 by 40 box it starts at 10, 20; centred in 40
    // by 40 it starts at 0, 10. Opposite anchors together stretch it, so spread fills 70 by 40.
    // The cropped box shows the first 30 columns and 15 rows, which leaves the four quadrants
    // unequal: 20 and 10 across, 10 and 5 down.
    const struct {
        const char* id;
        LKRect frame;
        const char* anchors;
    } placements[] = {
        { "plain", LKRect(5, 55, 50, 40), "" },
        { "right-top", LKRect(60, 55, 50, 40), "right|top" },
        { "centred", LKRect(115, 55, 40, 40), "horizontal-center|vertical-center" },
        { "spread", LKRect(5, 5, 70, 40), "left|right|top|bottom" },
        // Smaller than the picture: cropped, not scaled.
        { "cropped", LKRect(85, 5, 30, 15), "" },
    };
    for (const auto& placement : placements) {
        Add(*m_screen, placement.id, "UnstretchedImage", placement.frame,
            { { "image-src", "Images/quadrants.png" },
              { "image-anchors", placement.anchors },
              { "border-color", "#ff404040" } });
    }
    EXPECT_TRUE(MatchesReference(Render(), "item-unstretchedimage"));
}

TEST_F(PrimitiveItemImageTest, BorderImage)
{
    // Insets of 4 on each side leave an 8 by 8 centre in the 16 by 16 picture. The corners keep
    // their size: in the wide item, 150 by 45, the centre grows to 142 by 37.
    const Properties slices = { { "image-src", "Images/frame.png" },
                                { "image-left", "4" },
                                { "image-top", "4" },
                                { "image-right", "4" },
                                { "image-bottom", "4" } };
    Add(*m_screen, "wide", "BorderImage", LKRect(5, 50, 150, 45), slices);
    Add(*m_screen, "tall", "BorderImage", LKRect(5, 5, 30, 40), slices);
    // Narrower than both insets: only the pieces with an area are drawn.
    Add(*m_screen, "narrow", "BorderImage", LKRect(50, 5, 6, 40), slices);
    EXPECT_TRUE(MatchesReference(Render(), "item-borderimage"));
}

// Source rectangles from a package or a campaign script far past the picture, and a child whose place is not a
// number: each costs its own picture at most, and the items after them draw, this frame and the next.
TEST_F(PrimitiveItemImageTest, ExtremePicturesAndPlacesCostOnlyThemselves)
{
    // Asks for a million pixels each way from a picture of 40 by 20.
    Add(*m_screen, "huge-source", "Image", LKRect(5, 5, 20, 20),
        { { "image-src", "Images/quadrants.png" },
          { "image-src-width", "1000000" },
          { "image-src-height", "1000000" } });
    // The source starts at column 100000, although the picture ends at column 39.
    Add(*m_screen, "far-source", "Image", LKRect(30, 5, 60, 60),
        { { "image-src", "Images/quadrants.png" }, { "image-src-left", "100000" } });
    Add(*m_screen, "huge-crop", "UnstretchedImage", LKRect(95, 5, 20, 20),
        { { "image-src", "Images/quadrants.png" }, { "image-src-top", "-100000" } });
    // Would paint the whole frame red if it were drawn. It joins the tree with an ordinary frame
    // and gets the broken one afterwards, so the bad number arrives through SetFrame on a live
    // item.
    CLKBaseItem* nowhere =
        Add(*m_screen, "nowhere", "Rectangle", LKRect(0, 0, kWidth, kHeight), { { "color", "#ffff0000" } });
    ASSERT_TRUE(nowhere);
    nowhere->SetFrame(LKRect(std::nanf(""), 0, kWidth, kHeight));
    CLKBaseItem* after = Add(*m_screen, "after", "Rectangle", LKRect(120, 60, 30, 30), { { "color", "#ff00a000" } });
    ASSERT_TRUE(after);
    cairo_surface_t* frame = Render();
    // The rectangle at 120, 60 covers columns 120 to 149 and rows 10 to 39 from the top, so this
    // probes its middle.
    EXPECT_EQ(0xFF00A000u, PixelAt(frame, 135, 25));
    // A spot near the lower right corner that no other item covers: it stays ground grey unless
    // the red rectangle was painted.
    EXPECT_EQ(0xFFD8D8D8u, PixelAt(frame, 155, 95));
    // The new colour makes the layer draw its items again, so the second frame passes the extreme
    // items once more instead of reusing the first result.
    after->SetProperty("color", "#ff0000c0");
    frame = Render();
    EXPECT_EQ(0xFF0000C0u, PixelAt(frame, 135, 25));
    EXPECT_EQ(0xFFD8D8D8u, PixelAt(frame, 155, 95));
}

TEST_F(PrimitiveItemImageTest, Layer)
{
    // The opacity belongs to the layer's finished surface: rectangle and label are drawn at full
    // strength and then blended together as one half-transparent picture.
    CLKBaseItem* layer = Add(*m_screen, "layer", "Layer", LKRect(10, 10, 80, 60), { { "opacity", "0.5" } });
    ASSERT_TRUE(layer);
    Add(*layer, "back", "Rectangle", LKRect(0, 0, 80, 60), { { "color", "#ff2050c0" } });
    Add(*layer, "label", "Text", LKRect(0, 0, 80, 60), { { "text", "half" }, { "color", "#ffffffff" } });
    // The factors differ, 2 across and 3 up, so 25 by 20 becomes 50 by 60 and exchanged axes would
    // show.
    CLKBaseItem* scaled =
        Add(*m_screen, "scaled", "Layer", LKRect(100, 10, 25, 20), { { "scale-width", "2" }, { "scale-height", "3" } });
    ASSERT_TRUE(scaled);
    Add(*scaled, "box", "Rectangle", LKRect(0, 0, 25, 20),
        { { "color", "#ffc04020" }, { "border-color", "#ff000000" } });
    EXPECT_TRUE(MatchesReference(Render(), "item-layer"));

    // A change inside redraws the layer's surface on the next frame.
    layer->FindItem("back")->SetProperty("color", "#ff20a040");
    // Fails if the layer places the surface it drew in blue for the first comparison.
    EXPECT_TRUE(MatchesReference(Render(), "item-layer-changed"));
}

TEST_F(PrimitiveItemImageTest, ClipAndClipLayer)
{
    // The clip brackets the layers inside it; gathered from the clip itself (the walk asks only layers).
    CLKBaseItem* clip = Add(*m_screen, "clip", "Clip", LKRect(10, 10, 60, 60), {});
    ASSERT_TRUE(clip);
    // Reaches from -20 to 100 across a clip that is 60 wide, so 20 pixels are cut on the left and
    // 40 on the right; its height lies wholly inside.
    CLKBaseItem* inside = Add(*clip, "inside", "Layer", LKRect(-20, 20, 120, 20), {});
    ASSERT_TRUE(inside);
    Add(*inside, "bar", "Rectangle", LKRect(0, 0, 120, 20), { { "color", "#ffc02020" } });
    CLKBaseItem* clipLayer = Add(*m_screen, "cliplayer", "ClipLayer", LKRect(90, 10, 60, 60), {});
    ASSERT_TRUE(clipLayer);
    Add(*clipLayer, "back", "Rectangle", LKRect(0, 0, 60, 60), { { "color", "#ffe0e0a0" } });
    // The same check in the other direction: from -20 to 80 in a height of 60, so 20 pixels are
    // cut below and 20 above.
    CLKBaseItem* nested = Add(*clipLayer, "nested", "Layer", LKRect(20, -20, 20, 100), {});
    ASSERT_TRUE(nested);
    Add(*nested, "bar", "Rectangle", LKRect(0, 0, 20, 100), { { "color", "#ff2040c0" } });
    Render();
    // Gathering from the clip leaves out the screen layer, so this image has no grey ground. Both
    // comparisons use the compositor's one frame, and each is finished before the next Render.
    EXPECT_TRUE(MatchesReference(Render(clip), "item-clip"));
    EXPECT_TRUE(MatchesReference(Render(), "item-cliplayer"));
}

TEST_F(PrimitiveItemImageTest, ComboBox)
{
    // The cast gives access to AddEntry. A failed Add yields null and so does a wrong class, and
    // the assertion below catches both.
    auto* combo = dynamic_cast<Core::CLKComboBoxItem*>(Add(*m_screen, "combo", "ComboBox", LKRect(10, 40, 140, 24),
                                                           { { "font-name", "Tahoma" },
                                                             { "font-size", "13" },
                                                             { "horizontal-alignment", "near" },
                                                             { "text-offset", "6" },
                                                             { "text-color", "#ff203060" } }));
    ASSERT_TRUE(combo);
    combo->AddEntry("Small drink", 1);
    combo->AddEntry("Large drink", 2);
    // The index counts from 0, so 1 selects "Large drink". The numbers given to AddEntry are the
    // entries' data, not their positions.
    combo->SetProperty("selected-index", 1);
    EXPECT_TRUE(MatchesReference(Render(), "item-combobox"));
}

// Item, MouseArea, MouseTracker, Script and Scrollable draw nothing themselves: only their children, at
// their places.
TEST_F(PrimitiveItemImageTest, PlainItems)
{
    const char* const types[] = { "Item", "MouseArea", "MouseTracker", "Script", "Scrollable" };
    float x = 5;
    for (const char* type : types) {
        // The type name serves as the id too, which keeps the ids distinct.
        CLKBaseItem* item = Add(*m_screen, type, type, LKRect(x, 20, 28, 60), {});
        ASSERT_TRUE(item);
        Add(*item, "child", "Rectangle", LKRect(4, 10, 20, 40), { { "color", "#ff3070b0" } });
        // Items 28 wide at steps of 30 leave a gap of 2. The five start at 5, 35, 65, 95 and 125,
        // and the last ends at 153, inside the frame.
        x += 30;
    }
    EXPECT_TRUE(MatchesReference(Render(), "item-plain"));
}

TEST_F(PrimitiveItemImageTest, ScriptItem)
{
    // The caption is set before the badge joins the tree, so the script's inner items must already
    // exist by then to receive it.
    CLKBaseItem* badge = Add(*m_screen, "badge", "Badge", LKRect(20, 30, 120, 40), { { "caption", "Order 42" } });
    ASSERT_TRUE(badge);
    // Add lays out the badge itself; the rectangle and the label inside it take their sizes from
    // their parents through their fill anchors, so the whole tree is laid out before drawing.
    badge->LayoutTree();
    EXPECT_TRUE(MatchesReference(Render(), "item-script"));
}

// The host measures with the fonts the canvas draws with: wider text, a larger size and bold all measure wider.
TEST_F(PrimitiveItemImageTest, TextWidthComesFromTheCanvasFonts)
{
    CLKBaseItem* text =
        Add(*m_screen, "text", "Text", LKRect(0, 0, 100, 20), { { "font-name", "Tahoma" }, { "text", "Menu" } });
    ASSERT_TRUE(text);
    // Asks the item anew on each call, so a width read after a change belongs to the current text
    // and font.
    const auto width = [text]() {
        float value = 0;
        EXPECT_TRUE(text->GetProperty("text-width", value));
        return value;
    };
    const float menu = width();
    // The range is wide on purpose: it tells a plausible width from none at all without pinning
    // the exact shapes of the font.
    EXPECT_GT(menu, 20);
    EXPECT_LT(menu, 50);
    text->SetProperty("text", "Menu Menu");
    // Two words and the space between them have to be wider than two words alone.
    EXPECT_GT(width(), 2 * menu);
    text->SetProperty("text", "Menu");
    text->SetProperty("font-size", "24");
    // The size doubles from the default 12, so the width should about double; the factor 1.5
    // leaves room for rounding of the glyph widths.
    EXPECT_GT(width(), 1.5f * menu);
    text->SetProperty("text", "");
    EXPECT_EQ(width(), 0);
}

}  // namespace
