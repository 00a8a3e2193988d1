// The primitive item types: their properties and what they draw, through a recording canvas.

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKFontProperties.h"
#include "lumenkraft/primitiveitems/LKTextItem.h"
#include "lumenkraft/support/RecordingCompositor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;
using Calls = std::vector<std::string>;

// Every character 7 wide; the line as high as the font size.
class FixedMeasurer : public ILKTextMeasurer {
public:
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override { metrics.lineHeight = font.size; }
    LKPoint MeasureText(const LKFont& font, const std::string& text) override
    {
        lastFont = font;
        return LKPoint(7.0f * static_cast<float>(text.size()), font.size);
    }
    LKFont lastFont;
};

// The core package in the manager, a graph with a recording compositor and a headless host.
class PrimitiveItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(400, 300));
        m_host.Connect(*m_graph.GetNotificationSink());
        m_host.SetTextMeasurer(&m_measurer);
    }
    void TearDown() override
    {
        for (const CTString& root : m_roots) {
            m_graph.RemoveRoot(root);
        }
        GetPackageManager().UnloadAll();
    }

    // A new item of a registered type, initialised and framed, not yet in the graph.
    template <typename Item = CLKBaseItem>
    Item* Make(const char* typeName, const LKRect& frame)
    {
        CLKBaseItem* item = GetPackageManager().CreateItem(typeName);
        EXPECT_TRUE(item) << typeName;
        if (!item) {
            return nullptr;
        }
        item->Initialize();
        item->SetFrame(frame);
        auto* typed = dynamic_cast<Item*>(item);
        EXPECT_TRUE(typed) << typeName;
        return typed;
    }

    void AddRoot(const char* id, CLKBaseItem* item)
    {
        m_graph.AddRoot(id, item);
        m_roots.push_back(id);
    }

    // What the item alone draws.
    Calls DrawCalls(CLKBaseItem& item)
    {
        Calls calls;
        RecordingCanvas canvas(calls, 1);
        item.Draw(&canvas);
        for (std::string& call : calls) {
            call.erase(0, call.find(' ') + 1);
        }
        return calls;
    }

    RecordingCompositor m_compositor;
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    FixedMeasurer m_measurer;
    std::vector<CTString> m_roots;
};

TEST(FontWeightTest, NamesNumbersAndUnknownText)
{
    const struct {
        const char* text;
        int weight;
    } cases[] = { { "regular", 400 }, { "Medium", 500 }, { "SEMIBOLD", 600 }, { "bold", 700 }, { "extrabold", 800 },
                  { "black", 900 },   { "#350", 350 },   { "heavy", 123 },    { "", 123 } };
    for (const auto& entry : cases) {
        EXPECT_EQ(LKFontWeight::FromText(entry.text, 123), entry.weight) << entry.text;
    }
    EXPECT_EQ(LKFontWeight::ToText(700), "#700");
}

TEST_F(PrimitiveItemTest, TextDefaultsAndDrawsIntoItsRectangleClipped)
{
    auto* text = Make<Core::CLKTextItem>("Text", LKRect(5, 5, 120, 30));
    ASSERT_TRUE(text);
    CTString fontName;
    CTString weight;
    int trim = 0;
    ASSERT_TRUE(text->GetProperty("font-name", fontName));
    ASSERT_TRUE(text->GetProperty("font-weight", weight));
    ASSERT_TRUE(text->GetProperty("trim-mode", trim));
    EXPECT_EQ(fontName, "Helvetica");
    EXPECT_EQ(weight, "#400");
    EXPECT_EQ(trim, LKStringTrimModes::WrapWord);

    text->SetProperty("text", "Hello");
    text->SetProperty("color", "#ff102030");
    text->SetProperty<float>("font-size", 18);
    text->SetProperty("font-weight", "bold");
    text->SetProperty("font-italic", true);
    text->SetProperty("font-strikethrough", true);
    text->SetProperty("horizontal-alignment", "far");
    EXPECT_EQ(DrawCalls(*text), Calls({ "SetTextColor 4279246896", "SetFont Helvetica 18", "SetTextLayout 1,2,2",
                                        "DrawText Hello 0,0,120,30" }));
    EXPECT_EQ(text->GetFont().weight, 700);
    EXPECT_EQ(text->GetFont().styleFlags, 2 | 8);
    text->SetProperty("font-italic", false);
    text->SetProperty("font-weight", "#250");
    EXPECT_EQ(text->GetFont().styleFlags, 8);
    EXPECT_EQ(text->GetFont().weight, 250);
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
    EXPECT_EQ(width, 0);
    AddRoot("text", text);
    ASSERT_TRUE(text->GetProperty("text-width", width));
    EXPECT_EQ(width, 28);
    EXPECT_EQ(m_measurer.lastFont.size, 20);
    // Read only.
    text->SetProperty<float>("text-width", 3);
    ASSERT_TRUE(text->GetProperty("text-width", width));
    EXPECT_EQ(width, 28);
}

TEST_F(PrimitiveItemTest, SettingTheTextRedrawsButTheFontDoesNot)
{
    auto* text = Make<Core::CLKTextItem>("Text", LKRect(0, 0, 100, 20));
    ASSERT_TRUE(text);
    AddRoot("text", text);
    m_host.RunPosted();
    text->ClearInvalidated();
    text->SetProperty<float>("font-size", 30);
    EXPECT_FALSE(text->IsInvalidated());
    text->SetProperty("text", "x");
    EXPECT_TRUE(text->IsInvalidated());
}

}  // namespace
