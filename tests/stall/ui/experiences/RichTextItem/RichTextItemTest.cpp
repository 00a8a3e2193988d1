// The experiences' "Text" item: its test package drawn headless against the project's reference, its layout
// read back with a measurer of known figures, and its images, textures and failures.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/experiences/5.6/Items/RichTextItem.h"
#include "stall/ui/experiences/DriveThru/Items/RichTextItem.h"
#include "stall/ui/packages/Exp56Package.h"
#include "support/BuildPaths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The fixture joins packages, item graph, headless host and compositor so that items made by name
// from the 5.6 package can be laid out and drawn without a window. A typical test goes through
// AddText, which attaches an item as a root, then Draw, which brings its layout up to date, and
// then compares lines and blocks with positions worked out by hand. That arithmetic rests on
// FigureMeasurer; only the screen comparison swaps in Pango. In these frames y grows upwards, so
// the first line of a text has the largest y. The last two tests need no fixture.
constexpr int kWidth = 640;
constexpr int kHeight = 400;

// Has to stay above kPackageFolder: constants of one file are initialised from top to bottom, and
// the next one is built from this.
const std::string kFolder = SourceFolder() + "/tests/stall/ui/experiences/RichTextItem";
const std::string kPackageFolder = kFolder + "/data/5.6";

// The program's own font files, as the stall lists them beside it.
const std::vector<std::string> kFontFiles = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
};

// Figures chosen to be read back: a text is 10 wide per character and as high as its font size, its descent
// and internal leading are each a fifth of the size. Every font asked about is kept.
class FigureMeasurer : public ILKTextMeasurer {
public:
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override
    {
        fonts.push_back(font);
        // At size 30 the baseline is thus 6 above the bottom of the block, at size 10 it is 2
        // above.
        metrics.descent = font.size / 5;
        metrics.internalLeading = font.size / 5;
    }
    LKPoint MeasureText(const LKFont& font, const std::string&) override { return LKPoint(0, font.size); }
    // The width ignores the font size: "abcd" is 40 wide at 12 and at 40. It counts bytes, so
    // texts must stay ASCII for the 10 per character to hold.
    void MeasureDirectWriteWidth(LKDirectWriteMetricsRecord& record) override
    {
        fonts.push_back(record.font);
        record.width = 10.0f * static_cast<float>(std::string(record.text).size());
    }
    std::vector<LKFont> fonts;
};

// Counts the textures held.
class CountingCompositor : public ImageCompositor {
public:
    using ImageCompositor::ImageCompositor;
    // Counts calls, not results: the number goes up whatever the base class returns. It is back at
    // zero only when acquisitions and releases balance.
    ILKTexture* AcquireTexture(const LKImageRef& image) override
    {
        ++held;
        return ImageCompositor::AcquireTexture(image);
    }
    void ReleaseTexture(ILKTexture* texture) override
    {
        --held;
        ImageCompositor::ReleaseTexture(texture);
    }
    int held = 0;
};

class RichTextItemTest : public ::testing::Test {
protected:
    // The packages must be loaded before a test can create an item by name, and the host needs its
    // measurer before an item is laid out. The font loader is installed first, so it is in place
    // for everything that follows.
    void SetUp() override
    {
        FileFontCollectionLoader::SetInstance(&m_fonts);
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        auto* package = new CExp56Package;
        package->SetRootFolder(kPackageFolder);
        manager.LoadPackage("5.6", package);
        manager.PushPackage("5.6");
        m_host.Connect(*m_graph.GetNotificationSink());
        m_host.SetTextMeasurer(&m_figures);
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(kWidth, kHeight));
    }
    // Undoes SetUp from the far end: the roots leave the graph while the packages that made their
    // items are still loaded, and the shared font loader is cleared before the fixture's own
    // loader is destroyed.
    void TearDown() override
    {
        for (const CTString& root : m_roots) {
            m_graph.RemoveRoot(root);
        }
        GetPackageManager().UnloadAll();
        FileFontCollectionLoader::SetInstance(nullptr);
    }

    // A "Text" item of the 5.6 package, attached as a root.
    RichText::CRichTextItem* AddText(const std::string& markup, const LKRect& frame)
    {
        auto* item = dynamic_cast<RichText::CRichTextItem*>(GetPackageManager().CreateItem("Text"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. Hence the null return below.
        EXPECT_TRUE(item);
        if (!item) {
            return nullptr;
        }
        item->SetFrame(frame);
        item->SetText(markup);
        // The number of roots so far keeps the ids apart when a test adds several items: "text0",
        // "text1" and so on. TearDown removes them by the same ids.
        const CTString id = "text" + std::to_string(m_roots.size());
        m_graph.AddRoot(id, item);
        m_roots.push_back(id);
        return item;
    }

    // The canvas is thrown away; what the tests want is the layout, the textures and the warnings
    // that drawing leaves behind.
    void Draw(CLKBaseItem* item)
    {
        CanvasImage image(kWidth, kHeight);
        item->Draw(&image.Canvas());
    }

    // Valid only after a draw whose markup parsed: GetLines is null for broken markup, and neither
    // index is checked.
    static const RichText::CBaseBlock& Block(const RichText::CRichTextItem* item, size_t line, size_t block)
    {
        return *(*item->GetLines())[line]->GetBlocks()[block];
    }

    // Declared first, so it is constructed before all the other members and destroyed after them.
    CanvasImage m_pinFonts { 1, 1 };
    FileFontCollectionLoader m_fonts { kFontFiles };
    // Stands above the graph that is given its address, so the graph is destroyed first.
    CountingCompositor m_compositor { kWidth, kHeight };
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    FigureMeasurer m_figures;
    std::vector<CTString> m_roots;
};

// Draws a whole screen of the test package through the render list, unlike the other tests, which
// draw a single item directly.
TEST_F(RichTextItemTest, TheTestScreenLooksAsItsReference)
{
    CLKPangoTextMeasurer pango;
    // Real glyphs are needed for a picture, so Pango replaces the fixed figures before any item is
    // created.
    m_host.SetTextMeasurer(&pango);
    // Has to exist before the screen does, so that a warning from any later step is caught.
    LogCapture log;
    CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
    ASSERT_TRUE(layer);
    layer->SetFrame(LKRect(0, 0, kWidth, kHeight));
    CLKBaseItem* screen = GetPackageManager().CreateItem("Exp56EmptyScreen");
    ASSERT_TRUE(screen);
    screen->SetFrame(LKRect(0, 0, kWidth, kHeight));
    layer->AddChild("screen", screen);
    m_graph.AddRoot("layer", layer);
    m_roots.push_back("layer");
    layer->LayoutTree();
    // Checks that each id exists and is the 5.6 class, not merely the shared base, so a missing
    // item is reported by name before the pictures are compared.
    for (const char* id : { "defaults", "weights", "near", "far", "baselines", "scripts", "styles", "aspect",
                            "stretched", "scaled", "broken" }) {
        EXPECT_TRUE(dynamic_cast<Exp56::CRichTextItem*>(screen->FindItem(id))) << id;
    }
    LKRenderList list;
    m_graph.CollectRenderables(list);
    m_compositor.BeginFrame();
    for (size_t i = 0; i < list.size(); ++i) {
        // The second argument is the position in the list counted from 1, so the first renderable
        // gets 1.
        list[i]->Render(1, static_cast<unsigned>(i + 1));
    }
    EXPECT_TRUE(MatchesReference(m_compositor.Frame(), kFolder + "/references", "rich-text-screen"));

    // The broken markup draws nothing and says so once.
    const auto* broken = static_cast<RichText::CRichTextItem*>(screen->FindItem("broken"));
    EXPECT_EQ(broken->GetLines(), nullptr);
    int warnings = 0;
    for (const std::string& message : log.Messages()) {
        // rfind with position 0 matches at the start of the message only, which makes this a
        // prefix test. Other log messages are allowed and not counted.
        warnings += message.rfind("Warning | Parsing Rich Text Markup failed. Error: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(RichTextItemTest, DefaultsAreBlackHelvetica12RegularCentredAndWeightsReadBackAsNumbers)
{
    RichText::CRichTextItem* item = AddText("Hi", LKRect(0, 0, 200, 100));
    Draw(item);
    const auto& block = static_cast<const RichText::CTextBlock&>(Block(item, 0, 0));
    // The top byte is the alpha, so this is opaque black.
    EXPECT_EQ(block.GetColor().value, 0xFF000000u);
    EXPECT_EQ(block.GetFont().family, "Helvetica");
    EXPECT_EQ(block.GetFont().size, 12.0f);
    EXPECT_EQ(block.GetFont().weight, 400);
    // 20 x 12, centred both ways.
    EXPECT_EQ((*item->GetLines())[0]->GetFrame(), LKRect(90, 44, 20, 12));

    struct Case {
        const char* text;
        const char* readBack;
    };
    // A weight can be given as "#" and a number or as a name in any of these spellings, but it
    // reads back as a number. "heavy" and "bold" share 700, so the name that was set cannot be
    // recovered.
    for (const Case& c : { Case { "#700", "#700" }, Case { "bold", "#700" }, Case { "BOLD", "#700" },
                           Case { "heavy", "#700" }, Case { "Black", "#900" } }) {
        ASSERT_TRUE(item->SetProperty("font-weight", c.text));
        CTString weight;
        ASSERT_TRUE(item->GetProperty("font-weight", weight));
        EXPECT_EQ(weight, c.readBack) << c.text;
    }
}

// Both lines together are 50 high in a frame of 100. Centred, the stack starts at y 25: the second
// line fills 25 to 55 and the first sits on it at 55. "near" means top and left, "far" bottom and
// right; for the first line, far gives x 200 - 80 = 120.
TEST_F(RichTextItemTest, LinesStackAndAlignWithinTheFrame)
{
    // Lines 80 x 20 and 120 x 30.
    const std::string markup = "[style size=20]abcdefgh[/style]\n[style size=30]abcdefghijkl[/style]";
    struct Case {
        const char* vertical;
        const char* horizontal;
        LKRect first;
        LKRect second;
    };
    const Case cases[] = {
        { "center", "center", LKRect(60, 55, 80, 20), LKRect(40, 25, 120, 30) },
        { "near", "near", LKRect(0, 80, 80, 20), LKRect(0, 50, 120, 30) },
        { "far", "far", LKRect(120, 30, 80, 20), LKRect(80, 0, 120, 30) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertical);
        RichText::CRichTextItem* item = AddText(markup, LKRect(0, 0, 200, 100));
        item->SetProperty("vertical-alignment", c.vertical);
        item->SetProperty("horizontal-alignment", c.horizontal);
        Draw(item);
        EXPECT_EQ(item->GetDocumentHeight(), 50);
        EXPECT_EQ((*item->GetLines())[0]->GetFrame(), c.first);
        EXPECT_EQ((*item->GetLines())[1]->GetFrame(), c.second);
        // The width of the widest line, not of the frame.
        EXPECT_EQ(item->MeasureWidth(), 120);
    }
}

TEST_F(RichTextItemTest, BlocksOfALineSitByTheLineAlignmentAndScripts)
{
    // Blocks 30 and 10 high (descents 6 and 2, leadings 6 and 2).
    const std::string pair = "[style size=30]ab[/style][style size=10]c[/style]";
    struct Case {
        const char* lineAlignment;
        float secondY;
    };
    // "far" lines up the baselines: 6 - 2 = 4. "center" halves the spare height: (30 - 10) / 2 =
    // 10. "near" lines up the tops below the leading: (30 - 6) - (10 - 2) = 16.
    for (const Case& c : { Case { "far", 4 }, Case { "center", 10 }, Case { "near", 16 } }) {
        SCOPED_TRACE(c.lineAlignment);
        RichText::CRichTextItem* item = AddText(pair, LKRect(0, 0, 200, 100));
        item->SetProperty("line-vertical-alignment", c.lineAlignment);
        Draw(item);
        // Block frames are relative to their line: the line itself is centred at y 35 of the item,
        // and that does not show here.
        EXPECT_EQ(Block(item, 0, 1).GetFrame().y, c.secondY);
        EXPECT_EQ(Block(item, 0, 1).GetFrame().x, 20);
    }

    // A superscript's centre at the top of the previous glyph cell (30 - 6), a subscript's on its baseline.
    RichText::CRichTextItem* scripts = AddText("[style size=30]ab[/style][style special=\"superscript\"]c[/style]\n"
                                               "[style size=30]ab[/style][style special=\"subscript\"]c[/style]",
                                               LKRect(0, 0, 200, 100));
    Draw(scripts);
    const LKRect& super = Block(scripts, 0, 1).GetFrame();
    const LKRect& sub = Block(scripts, 1, 1).GetFrame();
    EXPECT_FLOAT_EQ(super.height, 10.5f);
    // With a height of 10.5 the superscript starts at 24 - 5.25 = 18.75.
    EXPECT_FLOAT_EQ(super.y + super.height / 2, 24);
    EXPECT_FLOAT_EQ(sub.y + sub.height / 2, Block(scripts, 1, 0).GetFrame().y + 6);
}

TEST_F(RichTextItemTest, ImagesKeepTheirAspectAndScale)
{
    struct Case {
        const char* markup;
        float scale;
        LKPoint size;
    };
    // The picture is 50 x 25. A given width and height form a box to fit into, and the smaller
    // ratio wins: 20 x 40 gives min(0.4, 1.6) = 0.4 and so 20 x 10, while 80 x 20 gives min(1.6,
    // 0.8) = 0.8 and so 40 x 20. Without the aspect the box is taken as it is.
    const Case cases[] = {
        { "[image]Images/wide.png[/image]", 1, LKPoint(50, 25) },
        { "[image]Images/wide.png[/image]", 2, LKPoint(100, 50) },
        { "[image width=20 height=40]Images/wide.png[/image]", 1, LKPoint(20, 10) },
        { "[image width=80 height=20]Images/wide.png[/image]", 1, LKPoint(40, 20) },
        { "[image width=60 height=40 keepaspect=false]Images/wide.png[/image]", 1, LKPoint(60, 40) },
        // Not found: nothing to measure, nothing drawn.
        { "[image]Images/none.png[/image]", 1, LKPoint(0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        RichText::CRichTextItem* item = AddText(c.markup, LKRect(0, 0, 200, 100));
        item->SetProperty("size-scale", c.scale);
        Draw(item);
        EXPECT_EQ(Block(item, 0, 0).GetSize(), c.size);
    }
}

TEST_F(RichTextItemTest, AnImageNamedOutsideThePackagesDrawsNothingEvenWhereTheFileExists)
{
    // The names lead to a picture that exists, so an empty result shows that the name was refused
    // and not that the file was missing.
    for (const std::string& name :
         { kPackageFolder + "/Images/wide.png", std::string("Images/../Images/wide.png"),
           std::string("../5.6/Images/wide.png"), std::string("Images\\..\\Images\\wide.png") }) {
        SCOPED_TRACE(name);
        RichText::CRichTextItem* item = AddText("[image]" + name + "[/image]", LKRect(0, 0, 200, 100));
        Draw(item);
        const auto& block = static_cast<const RichText::CImageBlock&>(Block(item, 0, 0));
        EXPECT_EQ(block.GetImage(), nullptr);
        EXPECT_EQ(block.GetSize(), LKPoint(0, 0));
    }
    EXPECT_EQ(m_compositor.held, 0);
}

TEST_F(RichTextItemTest, ADetachedItemHoldsNoTextureAndDrawsItsImagesAgainOnceBack)
{
    auto* holder = new Core::CLKItem;
    // Made with new instead of by a package, so the test initialises it itself.
    holder->Initialize();
    m_graph.AddRoot("holder", holder);
    m_roots.push_back("holder");
    auto* item = dynamic_cast<RichText::CRichTextItem*>(GetPackageManager().CreateItem("Text"));
    ASSERT_TRUE(item);
    item->SetFrame(LKRect(0, 0, 200, 100));
    item->SetText("[image]Images/wide.png[/image] and [image]Images/square.png[/image]");
    holder->AddChild("text", item);
    Draw(item);
    EXPECT_EQ(item->CountTextures(), 2);
    EXPECT_EQ(m_compositor.held, 2);

    // The item outlives its removal, which is why it can be questioned below and added again.
    holder->RemoveChild(item);
    EXPECT_FALSE(item->IsAttached());
    EXPECT_EQ(item->CountTextures(), 0);
    EXPECT_EQ(m_compositor.held, 0);

    holder->AddChild("text", item);
    Draw(item);
    EXPECT_EQ(item->CountTextures(), 2);
    EXPECT_EQ(Block(item, 0, 0).GetSize(), LKPoint(50, 25));

    // A new text lets the old images go at once.
    item->SetText("plain");
    // No draw comes between the new text and this check: the release must not wait for the next
    // layout.
    EXPECT_EQ(m_compositor.held, 0);
}

TEST_F(RichTextItemTest, AnUnattachedItemMeasuresZeroAndLaysOutOnceAttached)
{
    auto* item = dynamic_cast<RichText::CRichTextItem*>(GetPackageManager().CreateItem("Text"));
    ASSERT_TRUE(item);
    item->SetFrame(LKRect(0, 0, 200, 100));
    item->SetText("abc\n[style size=40]defg[/style]");
    // Without a graph there is no host to measure with. The width is zero, and the empty font list
    // shows that no measurer was asked.
    EXPECT_EQ(item->MeasureWidth(), 0);
    EXPECT_TRUE(m_figures.fonts.empty());
    m_graph.AddRoot("late", item);
    m_roots.push_back("late");
    // "defg" is 40 wide and "abc" 30. This comes before any draw, so measuring must do the layout
    // itself, and the earlier zero must not have been kept.
    EXPECT_EQ(item->MeasureWidth(), 40);
    Draw(item);
    EXPECT_EQ((*item->GetLines())[1]->GetFrame().height, 40);
}

// Runs every scale with every size, 20 items in all. Large values matter as much as invalid ones:
// 1e30 times 3e38 is beyond the range of a float and becomes infinite.
TEST_F(RichTextItemTest, NoSizeReachingTheHostIsNegativeOrNotFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float scale : { -1.0f, nan, inf, 1e30f }) {
        for (float size : { 12.0f, -5.0f, nan, inf, 3e38f }) {
            RichText::CRichTextItem* item = AddText("a[image]Images/wide.png[/image]", LKRect(0, 0, 200, 100));
            item->SetProperty("size-scale", scale);
            item->SetProperty("font-size", size);
            Draw(item);
            // Block 1, since the "a" in front of the image is block 0.
            const LKPoint image = Block(item, 0, 1).GetSize();
            EXPECT_TRUE(std::isfinite(image.x) && image.x >= 0 && std::isfinite(image.y) && image.y >= 0)
                << scale << " " << size;
        }
    }
    // The measurer has gathered the fonts of all the items above, so one pass at the end covers
    // every combination. A NaN fails here too.
    for (const LKFont& font : m_figures.fonts) {
        EXPECT_TRUE(std::isfinite(font.size) && font.size >= 0 && font.size <= 1000) << font.size;
    }
}

TEST_F(RichTextItemTest, BadMarkupDrawsBlankAndWarnsOncePerParse)
{
    LogCapture log;
    RichText::CRichTextItem* item = AddText("[style size=\"20\"]x[/style]", LKRect(0, 0, 200, 100));
    Draw(item);
    // The second draw must not parse the same failed markup again, or the warning would come
    // twice.
    Draw(item);
    EXPECT_EQ(item->GetLines(), nullptr);
    const std::vector<std::string> once = {
        "Warning | Parsing Rich Text Markup failed. Error: Received invalid value: 20 for attribute: size."
    };
    EXPECT_EQ(log.Messages(), once);
    // A change of the text or its style parses again.
    item->SetProperty("color", "#ff102030");
    Draw(item);
    // One and not two, because Messages hands over what was captured since it was last called. The
    // check for an empty log below relies on the same.
    EXPECT_EQ(log.Messages().size(), 1u);
    item->SetText("fine");
    Draw(item);
    ASSERT_NE(item->GetLines(), nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

// typeid tells the two classes apart although both derive from the shared item, so neither header
// may turn its class into a mere alias of the other's.
TEST(RichTextItemTypesTest, EachExperienceHasItsOwnClassOnTheSharedItem)
{
    Exp56::CRichTextItem exp56;
    ExpDriveThru::CRichTextItem driveThru;
    EXPECT_NE(typeid(exp56), typeid(driveThru));
    EXPECT_TRUE(dynamic_cast<RichText::CRichTextItem*>(&driveThru));
}

TEST(RichTextImageNameTest, OnlyNamesInsideThePackagesPass)
{
    // Two dots are refused only as a whole path component; inside a file or folder name they are
    // ordinary characters.
    for (const char* name : { "Images/a.png", "a.png", "Images/..a.png", "x/a..b/c.png" }) {
        EXPECT_TRUE(RichText::IsPackageImageName(name)) << name;
    }
    // A backslash counts as a separator just like a slash, both at the start and around "..".
    for (const char* name :
         { "", "/etc/a.png", "\\a.png", "..", "../a.png", "Images/../a.png", "a\\..\\b.png", "Images/.." }) {
        EXPECT_FALSE(RichText::IsPackageImageName(name)) << name;
    }
}

}  // namespace
