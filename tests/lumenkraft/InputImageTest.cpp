// The text field and the scroll bar drawn with Cairo and Pango after synthetic input, compared with
// reference images in tests/lumenkraft/references. After an intended change of drawing, remake them with
// LK_REMAKE_REFERENCES=1 (see support/ReferenceImage.h) and look at them before committing.

#include "lumenkraft/controllers/LKScrollableItem.h"
#include "lumenkraft/controllers/LKTextInputController.h"
#include "lumenkraft/controllers/LKTextInputItem.h"
#include "lumenkraft/host/LKCanvasTextMeasurer.h"
#include "lumenkraft/render/ContentText.h"
#include "lumenkraft/support/InputHarness.h"
#include "lumenkraft/support/ReferenceImage.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

namespace {

using namespace testing_support;

// The host's canvas measurer, with the descent of the font added from a Pango layout of it: the caret and the
// text line stand on it.
class CanvasMeasurer : public CLKCanvasTextMeasurer {
public:
    CanvasMeasurer()
        : m_scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1))
        , m_cairo(cairo_create(m_scratch))
        , m_layout(pango_cairo_create_layout(m_cairo))
    {
        pango_cairo_context_set_resolution(pango_layout_get_context(m_layout), 96);
    }
    ~CanvasMeasurer() override
    {
        g_object_unref(m_layout);
        cairo_destroy(m_cairo);
        cairo_surface_destroy(m_scratch);
    }
    CanvasMeasurer(const CanvasMeasurer&) = delete;
    CanvasMeasurer& operator=(const CanvasMeasurer&) = delete;

    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override
    {
        CLKCanvasTextMeasurer::MeasureFont(font, metrics);
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, ContentTextToUtf8(font.family).c_str());
        pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));
        pango_font_description_set_style(description, (font.styleFlags & 2) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
        pango_layout_set_font_description(m_layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(m_layout, "Ag", -1);
        PangoRectangle logical;
        pango_layout_get_extents(m_layout, nullptr, &logical);
        metrics.descent = static_cast<float>(logical.height - pango_layout_get_baseline(m_layout)) / PANGO_SCALE;
    }

private:
    cairo_surface_t* m_scratch;
    cairo_t* m_cairo;
    PangoLayout* m_layout;
};

class InputImageTest : public InputHarness {
protected:
    void SetUp() override
    {
        InputHarness::SetUp();
        m_host.SetTextMeasurer(&m_canvasMeasurer);
    }

    // The item alone, drawn at the image's origin.
    static ::testing::AssertionResult Looks(CLKBaseItem& item, const char* reference)
    {
        CanvasImage image(static_cast<int>(item.GetWidth()), static_cast<int>(item.GetHeight()));
        item.Draw(&image.Canvas());
        item.DrawAfterChildren(&image.Canvas());
        return MatchesReference(image.Surface(), reference);
    }

    CanvasMeasurer m_canvasMeasurer;
};

TEST_F(InputImageTest, TextFieldPromptSelectionAndScrolledText)
{
    auto* field = Add<Core::CLKTextInputItem>("TextInput", "field", LKRect(10, 10, 160, 24));
    ASSERT_TRUE(field);
    field->SetProperty("prompt-text", "Your name");
    field->SetProperty("font-size", 14.0f);
    EXPECT_TRUE(Looks(*field, "input-field-prompt"));

    field->SetProperty("text-line-color", "#ff808080");
    Press(20, 20);
    Type("Hello world");
    // A double click on "world" selects it.
    const LKRect r = field->TextRect();
    Press(10 + r.GetRight() - 5, 20, 0, 2);
    EXPECT_EQ(field->GetSelectionStart(), 6);
    EXPECT_EQ(field->GetSelectionLength(), 5);
    EXPECT_TRUE(Looks(*field, "input-field-selection"));

    Key(35);
    Type(" and more words than fit");
    EXPECT_GT(field->GetScrollOffset(), 0);
    EXPECT_TRUE(Looks(*field, "input-field-scrolled"));
}

TEST_F(InputImageTest, ScrollBarWithBackgroundAndThumb)
{
    auto* bar = Add<Core::CLKVerticalScrollBarItem>("VerticalScrollBar", "bar", LKRect(10, 10, 12, 100));
    ASSERT_TRUE(bar);
    LKScrollRange range;
    range.maximum = 1000;
    range.page = 300;
    range.position = 300;
    bar->SetRange(range);
    EXPECT_TRUE(Looks(*bar, "input-scrollbar-thumb"));
    // The pointer over the bar shows its background.
    Move(15, 50);
    EXPECT_TRUE(Looks(*bar, "input-scrollbar-hovered"));
}

}  // namespace
