// The primitive item types: their properties and what they draw, through a recording canvas.

#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKComboBoxItem.h"
#include "lumenkraft/primitiveitems/LKFontProperties.h"
#include "lumenkraft/primitiveitems/LKImageItems.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/primitiveitems/LKRectangleItem.h"
#include "lumenkraft/primitiveitems/LKTextItem.h"
#include "lumenkraft/render/LKClipOperation.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/TestImages.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace primitive_item_test {

namespace {

using namespace testing_support;
using Calls = std::vector<std::string>;

// Every character 7 wide; the line as high as the font size.
class FixedMeasurer : public ILKTextMeasurer {
public:
    // Takes the line height straight from the font size, so the results do not depend on fonts
    // installed on the machine.
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override { metrics.lineHeight = font.size; }
    // The width ignores the font: "abcd" is 28 wide at any size. Since the width cannot show which
    // font was asked about, the font is kept for the test to look at.
    LKPoint MeasureText(const LKFont& font, const std::string& text) override
    {
        lastFont = font;
        return LKPoint(7.0f * static_cast<float>(text.size()), font.size);
    }
    // The font of the latest MeasureText call; MeasureFont leaves it alone.
    LKFont lastFont;
};

// Stands in for the mouse-area controller: declares the click event the combo box listens to.
class ClickController : public Core::CLKItemController {
public:
    // Acts only when events are to be declared and does nothing for the opposite request. The
    // combo box test fires this event by name on the mouse area.
    void DeclareEvents(bool declare) override
    {
        if (declare) {
            GetItem()->DeclareEvent("onPrimaryClick");
        }
    }
};

// The real core package with one controller replaced, so the item types under test are the
// registered ones.
class TestCorePackage : public CLKCorePackage {
public:
    void Load() override
    {
        CLKCorePackage::Load();
        RegisterControllerType("MouseArea", LKControllerFactory::FromFunction(
                                                []() -> Core::CLKItemController* { return new ClickController; }));
    }
};

// Pictures on disk; rows top-down, so "stripes.png" is red above and blue below.
class PicturePackage : public CLKGenericPackage {};

// Counts the textures held, so a test sees them acquired and released.
class CountingCompositor : public RecordingCompositor {
public:
    // Counts requests, not different pictures: asking twice for one image adds 2. The count rises
    // before the base class is asked, whatever it returns.
    ILKTexture* AcquireTexture(const LKImageRef& image) override
    {
        ++held;
        return RecordingCompositor::AcquireTexture(image);
    }
    void ReleaseTexture(ILKTexture* texture) override
    {
        --held;
        RecordingCompositor::ReleaseTexture(texture);
    }
    // Zero means that acquiring and releasing balance; a negative number would mean too many
    // releases.
    int held = 0;
};

// The core package and a picture package in the manager, a graph with a recording compositor and a
// headless host.
class PrimitiveItemTest : public ::testing::Test {
protected:
    // The pictures are single-coloured because the recording canvas notes calls, not pixels; only
    // their sizes matter. One is twice as wide as high, one is larger than the item that shows it,
    // one is smaller, and one is cut into slices.
    void SetUp() override
    {
        m_dir.Write("Pictures/Images/wide.png", MakePng(100, 50, Rgba { 255, 0, 0, 255 }));
        m_dir.Write("Pictures/Images/big.png", MakePng(200, 200, Rgba { 0, 255, 0, 255 }));
        m_dir.Write("Pictures/Images/small.png", MakePng(60, 40, Rgba { 0, 0, 255, 255 }));
        m_dir.Write("Pictures/Images/frame.png", MakePng(30, 30, Rgba { 0, 0, 0, 255 }));
        CLKPackageManager& manager = GetPackageManager();
        // Loaded under the usual name "Core", but with the click controller of this test inside.
        manager.LoadPackage("Core", new TestCorePackage);
        manager.PushPackage("Core");
        auto* pictures = new PicturePackage;
        // The folder text and "Pictures" are joined without a separator, so the first has to end
        // in one.
        pictures->SetRootFolder(m_dir.Str() + "Pictures");
        manager.LoadPackage("Pictures", pictures);
        manager.PushPackage("Pictures");
        // Set before a test adds a root, because a layer asks for its surface as soon as it joins
        // the graph.
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(400, 300));
        m_host.Connect(*m_graph.GetNotificationSink());
        m_host.SetTextMeasurer(&m_measurer);
    }
    void TearDown() override
    {
        // Covers the roots that a test left in place; tests that remove a root themselves also
        // clear this list.
        for (const CTString& root : m_roots) {
            m_graph.RemoveRoot(root);
        }
        // Comes after the roots are gone, so no item in the graph outlives the packages that made
        // it. Leaves the shared manager empty for the next test.
        GetPackageManager().UnloadAll();
    }

    // A new item of a registered type, initialised and framed, not yet in the graph.
    template <typename Item = CLKBaseItem>
    Item* Make(const char* typeName, const LKRect& frame)
    {
        CLKBaseItem* item = GetPackageManager().CreateItem(typeName);
        // An ASSERT would return without a value, which a function returning a pointer cannot do;
        // hence the EXPECT and the null return, which the callers assert on.
        EXPECT_TRUE(item) << typeName;
        if (!item) {
            return nullptr;
        }
        item->Initialize();
        item->SetFrame(frame);
        // With the default type argument this cast succeeds for any item. With a named class it
        // yields null when the registered type makes something else.
        auto* typed = dynamic_cast<Item*>(item);
        EXPECT_TRUE(typed) << typeName;
        return typed;
    }

    // Remembers the id for TearDown. A test that calls RemoveRoot itself must clear m_roots, or
    // the same id would be removed a second time.
    void AddRoot(const char* id, CLKBaseItem* item)
    {
        m_graph.AddRoot(id, item);
        m_roots.push_back(id);
    }

    // What the item alone draws.
    Calls DrawCalls(CLKBaseItem& item)
    {
        // Calls Draw directly, without a layer or a graph walk. The item's own position is
        // therefore not applied: a rectangle framed at 3, 4 is recorded at 0, 0.
        Calls calls;
        RecordingCanvas canvas(calls, 1);
        item.Draw(&canvas);
        for (std::string& call : calls) {
            // Cuts the canvas name up to the first space: "canvas#1 SetStrokeWidth 2" becomes
            // "SetStrokeWidth 2". Without a space, find returns npos, adding 1 wraps to 0, and
            // nothing is erased.
            call.erase(0, call.find(' ') + 1);
        }
        return calls;
    }

    // The renderables the item collects, described.
    Calls Collect(CLKBaseItem& item)
    {
        // Gathering is more than a query: a layer that needs it makes its surface and draws its
        // contents here, and several tests call this for that effect alone.
        LKRenderList list;
        item.CollectRenderables(list);
        Calls described;
        for (LKRenderable* renderable : list) {
            // Clips and layers are told apart by class; a renderable of another kind is left out
            // of the result.
            if (auto* clip = dynamic_cast<CLKClipOperation*>(renderable)) {
                described.push_back((clip->GetMode() == CLKClipOperation::kOpen ? "open " : "close ") +
                                    RectText(clip->GetRect()));
            } else if (auto* layer = dynamic_cast<CLKLayer*>(renderable)) {
                // Only the position is of interest, so the size is given as zero and the text of a
                // layer ends in ",0,0".
                described.push_back("layer " + layer->GetId() + " at " +
                                    RectText(LKRect(layer->GetPosition(), LKPoint(0, 0))));
            }
        }
        return described;
    }

    TempDir m_dir;
    // Declared before the graph that holds its address, so it is destroyed after the graph.
    CountingCompositor m_compositor;
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    FixedMeasurer m_measurer;
    // Ids of the roots that are still in the graph and that TearDown has to remove.
    std::vector<CTString> m_roots;
};

TEST(FontWeightTest, NamesNumbersAndUnknownText)
{
    // Names match in any case, and a number counts only behind "#", so "700" gives the fallback. A
    // lone "#" is read as 0, not as unknown, and a number too large for int stops at INT_MAX.
    const struct {
        const char* text;
        int weight;
    } cases[] = {
        { "regular", 400 }, { "Medium", 500 }, { "SEMIBOLD", 600 },        { "bold", 700 }, { "extrabold", 800 },
        { "black", 900 },   { "#350", 350 },   { "heavy", 123 },           { "", 123 },     { "700", 123 },
        { "#", 0 },         { "#-5", -5 },     { "#99999999999", INT_MAX }
    };
    for (const auto& entry : cases) {
        // The fallback 123 is no named weight, so a result of 123 can only come from the fallback.
        EXPECT_EQ(LKFontWeight::FromText(entry.text, 123), entry.weight) << entry.text;
    }
    // Writing uses the number form even where a name exists. The result reads back through
    // FromText as the same weight.
    EXPECT_EQ(LKFontWeight::ToText(700), "#700");
}

TEST_F(PrimitiveItemTest, TextDefaultsAndDrawsIntoItsRectangleClipped)
{
    // Stays outside the graph: Draw needs neither a host nor a compositor for text.
    auto* text = Make<Core::CLKTextItem>("Text", LKRect(5, 5, 120, 30));
    ASSERT_TRUE(text);
    CTString fontName;
    CTString weight;
    int trim = 0;
    ASSERT_TRUE(text->GetProperty("font-name", fontName));
    ASSERT_TRUE(text->GetProperty("font-weight", weight));
    ASSERT_TRUE(text->GetProperty("trim-mode", trim));
    // Read before anything is set, so these are the item's own defaults. The weight comes back in
    // the number form although nobody set it that way.
    EXPECT_EQ(fontName, "Helvetica");
    EXPECT_EQ(weight, "#400");
    EXPECT_EQ(trim, LKStringTrimModes::WrapWord);

    text->SetProperty("text", "Hello");
    text->SetProperty("color", "#ff102030");
    // The explicit type passes the value as a float; a bare 18 would be an int.
    text->SetProperty<float>("font-size", 18);
    text->SetProperty("font-weight", "bold");
    text->SetProperty("font-italic", true);
    text->SetProperty("font-strikethrough", true);
    text->SetProperty("horizontal-alignment", "far");
    // The colour is recorded as a decimal number: 0xFF102030 is 4279246896. The box starts at 0, 0
    // although the item sits at 5, 5, because drawing uses the item's own coordinates.
    EXPECT_EQ(DrawCalls(*text), Calls({ "SetTextColor 4279246896", "SetFont Helvetica 18", "SetTextLayout 1,2,2",
                                        "DrawText Hello 0,0,120,30" }));
    EXPECT_EQ(text->GetFont().weight, 700);
    // Italic is flag 2 and strikethrough flag 8. Bold is no flag here; it is carried by the
    // weight.
    EXPECT_EQ(text->GetFont().styleFlags, 2 | 8);
    text->SetProperty("font-italic", false);
    text->SetProperty("font-weight", "#250");
    // Clearing italic takes away only its own bit and leaves strikethrough set.
    EXPECT_EQ(text->GetFont().styleFlags, 8);
    EXPECT_EQ(text->GetFont().weight, 250);
    // The item never joined a graph, so the test still owns it.
    delete text;
}

TEST_F(PrimitiveItemTest, TextWidthIsMeasuredByTheHostInTheItemsFont)
{
    auto* text = Make<Core::CLKTextItem>("Text", LKRect(0, 0, 100, 20));
    ASSERT_TRUE(text);
    text->SetProperty("text", "abcd");
    text->SetProperty<float>("font-size", 20);
    float width = -1;
    // Outside a graph there is no host to ask.
    ASSERT_TRUE(text->GetProperty("text-width", width));
    // The variable started at -1, so 0 shows that the getter succeeded and wrote a value without a
    // host.
    EXPECT_EQ(width, 0);
    AddRoot("text", text);
    ASSERT_TRUE(text->GetProperty("text-width", width));
    // Four characters of 7 each.
    EXPECT_EQ(width, 28);
    // Shows that the item's own size reached the measurer and not the default of 12.
    EXPECT_EQ(m_measurer.lastFont.size, 20);
    // Read only.
    text->SetProperty<float>("text-width", 3);
    ASSERT_TRUE(text->GetProperty("text-width", width));
    EXPECT_EQ(width, 28);
}

TEST_F(PrimitiveItemTest, SettingTheTextOrTheFontRedrawsAndTheSameValueDoesNot)
{
    auto* text = Make<Core::CLKTextItem>("Text", LKRect(0, 0, 100, 20));
    ASSERT_TRUE(text);
    AddRoot("text", text);
    // Lets the work that was posted by adding the root finish first, so a flag seen later comes
    // from the property and not from the start-up.
    m_host.RunPosted();
    text->ClearInvalidated();
    // 12 is the default size, so this sets the value the item already has.
    text->SetProperty<float>("font-size", 12);
    EXPECT_FALSE(text->IsInvalidated());
    text->SetProperty<float>("font-size", 30);
    EXPECT_TRUE(text->IsInvalidated());
    // The flag stays set until it is cleared; without this the next check would pass because of
    // the font size.
    text->ClearInvalidated();
    text->SetProperty("text", "x");
    EXPECT_TRUE(text->IsInvalidated());
}

TEST_F(PrimitiveItemTest, RectangleFillAndBorderFollowTheirColoursAndRadii)
{
    // Each row lists the complete sequence of calls. The fill comes before the border, so the
    // border lies on top. Colours appear as decimals: 4294967295 is 0xFFFFFFFF and 4278190335 is
    // 0xFF0000FF. Rounding needs both radii, and a gradient needs both of its colours to be other
    // than 0; the start colour is white by default.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> properties;
        Calls calls;
    } cases[] = {
        { "plain white fill by default", {}, { "SetFillColor 4294967295", "FillRectangle 0,0,40,20" } },
        { "colour 0 with a border draws only the border",
          { { "color", "#00000000" }, { "border-color", "#ff0000ff" }, { "border-thickness", "2" } },
          { "SetStrokeColor 4278190335", "SetStrokeWidth 2", "DrawRectangle 0,0,40,20" } },
        { "gradient with one colour 0 draws no fill",
          { { "enable-gradient", "yes" }, { "gradient-end", "#00000000" } },
          {} },
        { "gradient",
          { { "enable-gradient", "yes" }, { "gradient-end", "#ff000000" }, { "gradient-angle", "90" } },
          { "SetFillGradient 4294967295 4278190080 90", "FillRectangle 0,0,40,20" } },
        { "one radius 0 draws square corners",
          { { "x-radius", "5" } },
          { "SetFillColor 4294967295", "FillRectangle 0,0,40,20" } },
        { "rounded fill and outline",
          { { "x-radius", "5" }, { "y-radius", "4" }, { "border-color", "#ff000000" }, { "border-thickness", "1" } },
          { "SetFillColor 4294967295", "FillRoundedRectangle 0,0,40,20 5,4", "SetStrokeColor 4278190080",
            "SetStrokeWidth 1", "DrawRoundedRectangle 0,0,40,20 5,4" } },
        { "border thickness 0 draws no border",
          { { "border-color", "#ff000000" }, { "border-thickness", "0" } },
          { "SetFillColor 4294967295", "FillRectangle 0,0,40,20" } },
    };
    for (const auto& entry : cases) {
        // A new rectangle for each row, so properties of one row cannot leak into the next.
        auto* rectangle = Make<Core::CLKRectangleItem>("Rectangle", LKRect(3, 4, 40, 20));
        ASSERT_TRUE(rectangle);
        for (const auto& [name, value] : entry.properties) {
            ASSERT_TRUE(rectangle->SetProperty(name, value)) << name;
        }
        // Compares whole lists, so a superfluous call fails as well as a missing one.
        EXPECT_EQ(DrawCalls(*rectangle), entry.calls) << entry.name;
        delete rectangle;
    }
}

TEST_F(PrimitiveItemTest, RectangleColourAndGradientStartAreOneValue)
{
    auto* rectangle = Make<Core::CLKRectangleItem>("Rectangle", LKRect(0, 0, 10, 10));
    ASSERT_TRUE(rectangle);
    AddRoot("rectangle", rectangle);
    CTString colour;
    // Written under one name and read under the other, then the same in the opposite direction,
    // which two separate fields could not pass.
    rectangle->SetProperty("gradient-start", "#ff112233");
    ASSERT_TRUE(rectangle->GetProperty("color", colour));
    EXPECT_EQ(colour, "#ff112233");
    rectangle->SetProperty("color", "#ff445566");
    ASSERT_TRUE(rectangle->GetProperty("gradient-start", colour));
    EXPECT_EQ(colour, "#ff445566");
    int corners = 0;
    ASSERT_TRUE(rectangle->GetProperty("rounded-corners", corners));
    // The default has all sixteen low bits set.
    EXPECT_EQ(corners, 0xFFFF);

    // The colour and the angle redraw.
    rectangle->ClearInvalidated();
    rectangle->SetProperty<float>("gradient-angle", 45);
    EXPECT_TRUE(rectangle->IsInvalidated());
    // Cleared between the checks, so the border colour has to raise the flag by itself.
    rectangle->ClearInvalidated();
    rectangle->SetProperty("border-color", "#ff000000");
    EXPECT_TRUE(rectangle->IsInvalidated());
}

TEST_F(PrimitiveItemTest, StretchedImageFillsTheItemOrKeepsItsAspect)
{
    // A recorded call gives the target rectangle first, then the source. The picture is 100 by 50.
    // Keeping its aspect in a 100 by 100 box leaves 50 spare pixels of height, half of them below,
    // hence y 25. In a 100 by 25 box it shrinks to 50 by 25 and starts at x 25. A source height of
    // 0 keeps the picture's own 50, while the width 20 replaces its 100.
    const struct {
        const char* name;
        LKRect frame;
        std::vector<std::pair<const char*, const char*>> properties;
        Calls calls;
    } cases[] = {
        { "stretched",
          LKRect(0, 0, 100, 100),
          { { "image-src", "Images/wide.png" } },
          { "DrawTexture 0,0,100,100 0,0,100,50 1" } },
        { "wider image keeps its aspect, moved up",
          LKRect(0, 0, 100, 100),
          { { "image-src", "Images/wide.png" }, { "preserve-aspect-ratio", "yes" } },
          { "DrawTexture 0,25,100,50 0,0,100,50 1" } },
        { "narrower image keeps its aspect, moved right",
          LKRect(0, 0, 100, 25),
          { { "image-src", "Images/wide.png" }, { "preserve-aspect-ratio", "yes" } },
          { "DrawTexture 25,0,50,25 0,0,100,50 1" } },
        { "source offsets and overrides",
          LKRect(0, 0, 30, 30),
          { { "image-src", "Images/wide.png" },
            { "image-src-left", "10" },
            { "image-src-top", "5" },
            { "image-src-width", "20" },
            { "image-src-height", "0" } },
          { "DrawTexture 0,0,30,30 10,5,20,50 1" } },
        { "unknown image draws only the border",
          LKRect(0, 0, 30, 30),
          { { "image-src", "Images/none.png" }, { "border-color", "#ff000000" } },
          { "SetStrokeColor 4278190080", "SetStrokeWidth 1", "DrawRectangle 0,0,30,30" } },
        { "a mask",
          LKRect(0, 0, 10, 10),
          { { "image-src", "Images/wide.png" }, { "image-mask", "Images/small.png" } },
          { "DrawTexture 0,0,10,10 0,0,100,50 1" } },
    };
    for (const auto& entry : cases) {
        auto* image = Make<Core::CLKStretchImageItem>("Image", entry.frame);
        ASSERT_TRUE(image);
        for (const auto& [name, value] : entry.properties) {
            ASSERT_TRUE(image->SetProperty(name, value)) << name;
        }
        // Textures are acquired through the graph's compositor, so the image has to be in the
        // graph before it is drawn.
        AddRoot("image", image);
        EXPECT_EQ(DrawCalls(*image), entry.calls) << entry.name;
        // The same id is used on each pass, so the root has to go before the next one is added.
        m_graph.RemoveRoot("image");
        m_roots.clear();
        // Leaving the graph has to release what drawing acquired, and in the row with a mask that
        // includes the mask's texture.
        EXPECT_EQ(m_compositor.held, 0) << entry.name;
    }
}

TEST_F(PrimitiveItemTest, ImageTexturesLiveWhileAttachedAndFollowTheName)
{
    auto* holder = Make<Core::CLKItem>("Item", LKRect(0, 0, 50, 50));
    auto* image = Make<Core::CLKStretchImageItem>("Image", LKRect(0, 0, 10, 10));
    ASSERT_TRUE(holder && image);
    AddRoot("holder", holder);
    image->SetProperty("image-src", "Images/wide.png");
    holder->AddChild("image", image);
    // Joining the graph does not acquire a texture yet; the first draw does.
    EXPECT_EQ(m_compositor.held, 0);
    DrawCalls(*image);
    EXPECT_EQ(m_compositor.held, 1);
    DrawCalls(*image);
    // The second draw uses the texture already held and does not ask for another.
    EXPECT_EQ(m_compositor.held, 1);

    // A new name drops the texture and redraws; the same name changes nothing.
    image->ClearInvalidated();
    image->SetProperty("image-src", "Images/wide.png");
    EXPECT_FALSE(image->IsInvalidated());
    image->SetProperty("image-src", "Images/small.png");
    EXPECT_TRUE(image->IsInvalidated());
    // The old texture is released as soon as the name changes, not at the next draw.
    EXPECT_EQ(m_compositor.held, 0);
    EXPECT_EQ(DrawCalls(*image), Calls({ "DrawTexture 0,0,10,10 0,0,60,40 1" }));

    // Detached: no texture; attached again: one on the next draw.
    holder->RemoveChild(image);
    EXPECT_EQ(m_compositor.held, 0);
    // The image survives being removed as a child, so the same object can be added again.
    holder->AddChild("image", image);
    DrawCalls(*image);
    EXPECT_EQ(m_compositor.held, 1);
}

TEST_F(PrimitiveItemTest, UnstretchedImageIsCroppedAndPlacedByItsAnchors)
{
    // The box is 100 by 50 and y counts upwards. The small picture is 60 by 40: right gives x 100
    // - 60 = 40, top gives y 50 - 40 = 10, and centring gives 20 and 5. Left and right together
    // stretch the target to 100 while the source stays 60. The big picture is cropped to the size
    // of the box, starting at the offsets.
    const struct {
        const char* image;
        const char* anchors;
        const char* offsets;
        const char* call;
    } cases[] = {
        { "Images/big.png", "", "7", "DrawTexture 0,0,100,50 7,7,100,50 1" },
        { "Images/small.png", "left|right", "0", "DrawTexture 0,0,100,40 0,0,60,40 1" },
        { "Images/small.png", "right", "0", "DrawTexture 40,0,60,40 0,0,60,40 1" },
        { "Images/small.png", "horizontal-center|vertical-center", "0", "DrawTexture 20,5,60,40 0,0,60,40 1" },
        { "Images/small.png", "top", "0", "DrawTexture 0,10,60,40 0,0,60,40 1" },
        { "Images/small.png", "bottom", "0", "DrawTexture 0,0,60,40 0,0,60,40 1" },
        { "Images/small.png", "top|bottom", "0", "DrawTexture 0,0,60,50 0,0,60,40 1" },
    };
    for (const auto& entry : cases) {
        auto* image = Make<Core::CLKImageItem>("UnstretchedImage", LKRect(0, 0, 100, 50));
        ASSERT_TRUE(image);
        image->SetProperty("image-src", entry.image);
        image->SetProperty("image-anchors", entry.anchors);
        // One text serves both offsets; it differs from 0 only for the big picture, where the crop
        // can move.
        image->SetProperty("image-src-left", entry.offsets);
        image->SetProperty("image-src-top", entry.offsets);
        AddRoot("image", image);
        EXPECT_EQ(DrawCalls(*image), Calls({ entry.call })) << entry.image << " " << entry.anchors;
        m_graph.RemoveRoot("image");
        m_roots.clear();
    }
}

// Four different insets, so exchanged sides would show. The middle of the 30 by 30 picture is 30 -
// 4 - 6 = 20 wide and 30 - 5 - 7 = 18 high; in the 50 by 40 item it is 40 by 28. Target rows count
// upwards and source rows downwards, so the top slices pair target y 35 with source y 0.
TEST_F(PrimitiveItemTest, BorderImageDrawsNineSlicesAndSkipsEmptyOnes)
{
    auto* image = Make<Core::CLKBorderImageItem>("BorderImage", LKRect(0, 0, 50, 40));
    ASSERT_TRUE(image);
    image->SetProperty("image-src", "Images/frame.png");
    image->SetProperty("image-left", "4");
    image->SetProperty("image-top", "5");
    image->SetProperty("image-right", "6");
    image->SetProperty("image-bottom", "7");
    AddRoot("image", image);
    EXPECT_EQ(DrawCalls(*image), Calls({
                                     "DrawTexture 0,35,4,5 0,0,4,5 1",
                                     "DrawTexture 4,35,40,5 4,0,20,5 1",
                                     "DrawTexture 44,35,6,5 24,0,6,5 1",
                                     "DrawTexture 0,7,4,28 0,5,4,18 1",
                                     "DrawTexture 4,7,40,28 4,5,20,18 1",
                                     "DrawTexture 44,7,6,28 24,5,6,18 1",
                                     "DrawTexture 0,0,4,7 0,23,4,7 1",
                                     "DrawTexture 4,0,40,7 4,23,20,7 1",
                                     "DrawTexture 44,0,6,7 24,23,6,7 1",
                                 }));

    // Narrower than the left and right insets: the pieces between them are skipped.
    image->SetSize(LKPoint(8, 40));
    // The insets 4 and 6 need 10 of a width of 8, so the middle column would be -2 wide. Three
    // rows of two pieces remain.
    const Calls narrow = DrawCalls(*image);
    EXPECT_EQ(narrow.size(), 6u);
    for (const std::string& call : narrow) {
        // Pieces of the middle column would start at x 4. The right column now starts at 8 - 6 =
        // 2, so it cannot be mistaken for them.
        EXPECT_EQ(call.find("DrawTexture 4,"), std::string::npos) << call;
    }
}

TEST_F(PrimitiveItemTest, LayerSurfaceIsRoundedUpAndEmptyLayersAddNothing)
{
    auto* layer = Make<Core::CLKLayerItem>("Layer", LKRect(1, 2, 10.2f, 3.5f));
    ASSERT_TRUE(layer);
    AddRoot("layer", layer);
    // Taking the calls also empties the record, so later comparisons see only what happened since.
    const Calls calls = m_compositor.TakeCalls();
    // The size 10.2 by 3.5 is rounded up to 11 by 4, so no part of the item lies outside its
    // surface. The line is searched for because joining the graph may record other calls too.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CreateSurface 11x4 target"), calls.end());
    EXPECT_EQ(Collect(*layer), Calls({ "layer layer at 1,2,0,0" }));

    layer->SetVisible(false);
    EXPECT_EQ(Collect(*layer), Calls());
    layer->SetVisible(true);
    // One side of zero is enough to keep the layer out of the list.
    layer->SetSize(LKPoint(0, 5));
    EXPECT_EQ(Collect(*layer), Calls());

    // A new size makes a new surface; detaching releases it.
    layer->SetSize(LKPoint(20, 5));
    // Exactly one: the surfaces of earlier sizes must have been released.
    EXPECT_EQ(m_compositor.LiveSurfaces(), 1);
    m_graph.RemoveRoot("layer");
    m_roots.clear();
    EXPECT_EQ(m_compositor.LiveSurfaces(), 0);
}

// A device that made no surface: the layer tells what it knows and tries again on every gathering.
TEST_F(PrimitiveItemTest, LayerWithoutSurfaceLogsItsPlaceAndTriesAgain)
{
    LogCapture log(0);
    // Set before the layer joins the graph, because that is when it first asks for a surface.
    m_compositor.failSurfaces = true;
    auto* holder = Make<Core::CLKItem>("Item", LKRect(0, 0, 50, 50));
    auto* layer = Make<Core::CLKLayerItem>("Layer", LKRect(0, 0, 10.5f, 2));
    ASSERT_TRUE(holder && layer);
    holder->AddChild("panel", layer);
    AddRoot("holder", holder);
    // Without a surface an invalidation asks for no redraw.
    const int redraws = m_host.GetRedrawCount();
    layer->Invalidate();
    // With no surface to bring up to date, the request would serve no purpose; the attempt is
    // repeated while gathering instead.
    EXPECT_EQ(m_host.GetRedrawCount(), redraws);
    // The layer is still listed, so a missing surface does not drop it from the frame.
    EXPECT_EQ(Collect(*layer), Calls({ "layer panel at 0,0,0,0" }));
    // The texts are spelled as the layer writes them to the log. The ids come from AddChild and
    // AddRoot, and the width 10.5 is reported already rounded up to 11.
    for (const char* line : { "Layer is not created yet on Render, attempting to create",
                              "Dumping info about layer due to possible upcoming crash", "Parent String ID = holder",
                              "Curremt LayerItem ID is panel", "Layer String ID = panel", "width = 11, height = 2" }) {
        EXPECT_TRUE(log.Has(line)) << line;
    }
    m_compositor.failSurfaces = false;
    Collect(*layer);
    // Once the device works again, a single gathering is enough to make the surface.
    EXPECT_EQ(m_compositor.LiveSurfaces(), 1);
}

TEST_F(PrimitiveItemTest, LayerDrawsItsPlainSubtreeOnceUntilInvalidatedAgain)
{
    auto* layer = Make<Core::CLKLayerItem>("Layer", LKRect(0, 0, 100, 100));
    auto* box = Make<Core::CLKRectangleItem>("Rectangle", LKRect(10, 20, 30, 30));
    auto* inner = Make<Core::CLKRectangleItem>("Rectangle", LKRect(1, 2, 5, 5));
    // Lies at x 200 beside a layer 100 wide, so no call for it may appear in the recording below.
    auto* outside = Make<Core::CLKRectangleItem>("Rectangle", LKRect(200, 0, 5, 5));
    auto* nested = Make<Core::CLKLayerItem>("Layer", LKRect(50, 50, 10, 10));
    ASSERT_TRUE(layer && box && inner && outside && nested);
    box->AddChild("inner", inner);
    layer->AddChild("box", box);
    layer->AddChild("outside", outside);
    layer->AddChild("nested", nested);
    AddRoot("layer", layer);
    // Drops the calls made while the surfaces were created.
    m_compositor.TakeCalls();

    Collect(*layer);
    // Items draw parent before child, each moved by its position and moved back afterwards. The
    // sign of y flips, because item frames count upwards and the canvas downwards: 10, 20 becomes
    // 10, -20. The nested layer does not draw on its parent's canvas; it gets its own after the
    // outer one is finished.
    EXPECT_EQ(m_compositor.TakeCalls(),
              Calls({ "GetCanvas #1", "canvas#1 Translate 10,-20", "canvas#1 SetFillColor 4294967295",
                      "canvas#1 FillRectangle 0,0,30,30", "canvas#1 Translate 1,-2", "canvas#1 SetFillColor 4294967295",
                      "canvas#1 FillRectangle 0,0,5,5", "canvas#1 Translate -1,2", "canvas#1 Translate -10,20",
                      "EndDraw #1", "GetCanvas #2", "EndDraw #2" }));
    // Drawing clears the mark on the items inside as well, so their next change can be noticed.
    EXPECT_FALSE(inner->IsInvalidated());

    // Clean: placed again without drawing.
    Collect(*layer);
    EXPECT_EQ(m_compositor.TakeCalls(), Calls());

    // Invalidations inside mark the surface dirty and ask for one redraw until it is drawn.
    const int redraws = m_host.GetRedrawCount();
    inner->SetProperty("color", "#ff000000");
    box->SetProperty("color", "#ff00ff00");
    // The second change finds the surface already marked, so two changes cost one request.
    EXPECT_EQ(m_host.GetRedrawCount(), redraws + 1);
    // Draws the surface and thereby clears the mark. Without this the next change would ask for
    // nothing and the count would stay at one.
    Collect(*layer);
    inner->SetProperty("color", "#ff0000ff");
    EXPECT_EQ(m_host.GetRedrawCount(), redraws + 2);
}

TEST_F(PrimitiveItemTest, LayerPropertiesReachItsLayerAndRotationsAreDegrees)
{
    auto* layer = Make<Core::CLKLayerItem>("Layer", LKRect(0, 0, 10, 10));
    ASSERT_TRUE(layer);
    layer->SetProperty<float>("rotation-z", 90);
    layer->SetProperty<float>("scale-width", 2);
    layer->SetProperty<float>("opacity", 0.5f);
    // The property is given in degrees and the layer keeps radians: 90 times pi over 180 is about
    // 1.5707963.
    EXPECT_NEAR(layer->GetLayer().GetRotationZ(), 1.5707963f, 1e-5);
    // Only the width was scaled; the height keeps its default factor of 1.
    EXPECT_EQ(layer->GetLayer().GetScale(), LKPoint(2, 1));
    EXPECT_EQ(layer->GetLayer().GetOpacity(), 0.5f);
    float degrees = 0;
    ASSERT_TRUE(layer->GetProperty("rotation-z", degrees));
    // Reading converts back to degrees; the tolerance allows for rounding on the way through a
    // float in both directions.
    EXPECT_NEAR(degrees, 90, 1e-3);
    delete layer;
}

TEST_F(PrimitiveItemTest, ClipItemsBracketTheirSubtreeWithTheirRootFrame)
{
    auto* root = Make<Core::CLKLayerItem>("Layer", LKRect(5, 5, 200, 200));
    auto* clip = Make<Core::CLKClipItem>("Clip", LKRect(10, 20, 50, 40));
    auto* clipLayer = Make<Core::CLKClipLayer>("ClipLayer", LKRect(1, 1, 30, 30));
    auto* inside = Make<Core::CLKLayerItem>("Layer", LKRect(2, 3, 10, 10));
    ASSERT_TRUE(root && clip && clipLayer && inside);
    clipLayer->AddChild("inside", inside);
    clip->AddChild("cliplayer", clipLayer);
    root->AddChild("clip", clip);
    AddRoot("root", root);
    // Positions add up from the root, even though gathering starts at the clip: 5, 5 and 10, 20
    // give 15, 25; adding 1, 1 gives 16, 26; adding 2, 3 gives 18, 29. The clip layer opens its
    // clip before it lists itself, and the clips close in reverse order, so each pair encloses
    // what belongs to it.
    EXPECT_EQ(Collect(*clip), Calls({ "open 15,25,50,40", "open 16,26,30,30", "layer cliplayer at 16,26,0,0",
                                      "layer inside at 18,29,0,0", "close 16,26,30,30", "close 15,25,50,40" }));
}

TEST_F(PrimitiveItemTest, ComboBoxShowsTheSelectionAndPicksFromTheHostMenu)
{
    auto* combo = Make<Core::CLKComboBoxItem>("ComboBox", LKRect(0, 0, 120, 30));
    ASSERT_TRUE(combo);
    AddRoot("combo", combo);
    int changes = 0;
    // The handler is a lambda without captures; the counter reaches it through the receiver
    // pointer, so the counter has to live as long as events can fire.
    combo->SetEventHandler("onSelectionChanged", &changes, [](void* receiver, CLKBaseItem*, const LKEventArgument&) {
        ++*static_cast<int*>(receiver);
    });
    // The combo box builds its display text and mouse area itself, under these fixed ids.
    CLKBaseItem* display = combo->FindChild("__displaytext__");
    ASSERT_TRUE(display);
    ASSERT_TRUE(combo->FindChild("__mousearea__"));

    // No entries: an empty menu, nothing selected.
    CTString text;
    int datum = -1;
    combo->FindChild("__mousearea__")->FireEvent("onPrimaryClick");
    // The click only posts the opening of the menu; it appears when the host runs its posted work,
    // here exactly one task.
    EXPECT_EQ(m_host.RunPosted(), 1);
    EXPECT_TRUE(m_host.GetLastMenu().entries.empty());
    ASSERT_TRUE(combo->GetProperty("selected-text", text));
    ASSERT_TRUE(combo->GetProperty("selected-data-int", datum));
    EXPECT_EQ(text, "");
    // The variable started at -1, so 0 is what the combo box reports when nothing is selected.
    EXPECT_EQ(datum, 0);

    combo->AddEntry("Small", 10);
    combo->AddEntry("Large", 20);
    combo->SetProperty("selected-index", 1);
    // Setting the index from code does not fire the event; choosing from the menu does.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(display->GetProperty("text", text));
    EXPECT_EQ(text, "Large");
    int count = 0;
    ASSERT_TRUE(combo->GetProperty("count", count));
    EXPECT_EQ(count, 2);

    // The menu marks the selected entry; picking the selected one again still fires.
    m_host.SetMenuChoice(1);
    combo->OpenMenu();
    // The choice takes effect only here, when the posted menu runs, so the checks have to follow
    // this call.
    m_host.RunPosted();
    ASSERT_EQ(m_host.GetLastMenu().entries.size(), 2u);
    EXPECT_FALSE(m_host.GetLastMenu().entries[0].checked);
    EXPECT_TRUE(m_host.GetLastMenu().entries[1].checked);
    EXPECT_EQ(m_host.GetLastMenu().entries[0].label, "Small");
    // Entry 1 was selected already, yet the event fired.
    EXPECT_EQ(changes, 1);
    m_host.SetMenuChoice(0);
    combo->OpenMenu();
    m_host.RunPosted();
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(combo->GetProperty("selected-data-int", datum));
    // The data of "Small", the entry at index 0; the number is what AddEntry was given.
    EXPECT_EQ(datum, 10);
    ASSERT_TRUE(display->GetProperty("text", text));
    EXPECT_EQ(text, "Small");

    // A dismissed menu changes nothing.
    combo->OpenMenu();
    // No new choice was set, and the last one counted for one menu only: reused, it would have
    // fired the event again, as picking the selected entry does.
    m_host.RunPosted();
    EXPECT_EQ(changes, 2);
}

TEST_F(PrimitiveItemTest, ComboBoxForwardsTheDisplayTextsLook)
{
    auto* combo = Make<Core::CLKComboBoxItem>("ComboBox", LKRect(0, 0, 120, 30));
    ASSERT_TRUE(combo);
    AddRoot("combo", combo);
    // The cast reaches the getters of the text item, so the checks read the inner item directly
    // and not through the combo box's own properties.
    auto* display = dynamic_cast<Core::CLKTextItem*>(combo->FindChild("__displaytext__"));
    ASSERT_TRUE(display);
    combo->SetProperty<float>("text-offset", 8);
    combo->SetProperty("text-color", "#ff123456");
    combo->SetProperty("font-name", "Tahoma");
    combo->SetProperty("font-weight", "bold");
    combo->SetProperty("horizontal-alignment", "near");
    // The offset becomes the left padding of the inner text.
    EXPECT_EQ(display->GetPaddingLeft(), 8);
    EXPECT_EQ(display->GetColor(), LKColor(0xFF123456));
    EXPECT_EQ(display->GetFont().family, "Tahoma");
    EXPECT_EQ(display->GetFont().weight, 700);
    EXPECT_EQ(display->GetTextLayout().horizontalAlignment, LKStringAlignments::Near);
    combo->AddEntry("abc", 1);
    combo->SetProperty("selected-index", 0);
    float width = 0;
    ASSERT_TRUE(combo->GetProperty("text-width", width));
    // Three characters of 7 each, measured for the selected entry; the offset of 8 is not part of
    // the width.
    EXPECT_EQ(width, 21);
}

TEST_F(PrimitiveItemTest, EveryPrimitiveTypeIsMadeByItsName)
{
    // Rows with typeid demand the exact class, where dynamic_cast would also accept a derived one.
    // That matters for the types that are plain items, such as Script: a more special class must
    // not appear there.
    const struct {
        const char* typeName;
        bool (*isClass)(CLKBaseItem*);
    } cases[] = {
        { "Item", [](CLKBaseItem* item) { return typeid(*item) == typeid(Core::CLKItem); } },
        { "BorderImage", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKBorderImageItem*>(item) != nullptr; } },
        { "ClipLayer", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKClipLayer*>(item) != nullptr; } },
        { "Clip", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKClipItem*>(item) != nullptr; } },
        { "Layer", [](CLKBaseItem* item) { return typeid(*item) == typeid(Core::CLKLayerItem); } },
        { "MouseArea", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKMouseAreaItem*>(item) != nullptr; } },
        { "MouseTracker", [](CLKBaseItem* item) { return typeid(*item) == typeid(Core::CLKItem); } },
        { "Rectangle", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKRectangleItem*>(item) != nullptr; } },
        { "Script", [](CLKBaseItem* item) { return typeid(*item) == typeid(Core::CLKItem); } },
        { "Scrollable", [](CLKBaseItem* item) { return typeid(*item) == typeid(Core::CLKItem); } },
        { "Image", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKStretchImageItem*>(item) != nullptr; } },
        { "UnstretchedImage", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKImageItem*>(item) != nullptr; } },
        { "Text", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKTextItem*>(item) != nullptr; } },
        { "ComboBox", [](CLKBaseItem* item) { return dynamic_cast<Core::CLKComboBoxItem*>(item) != nullptr; } },
    };
    for (const auto& entry : cases) {
        CLKBaseItem* item = GetPackageManager().CreateItem(entry.typeName);
        ASSERT_TRUE(item) << entry.typeName;
        EXPECT_TRUE(entry.isClass(item)) << entry.typeName;
        // The item never joined a graph, so it is deleted here.
        delete item;
    }
    // Type names are matched with their case, unlike the names of font weights.
    EXPECT_FALSE(GetPackageManager().CreateItem("rectangle"));
}

}  // namespace

}  // namespace primitive_item_test
