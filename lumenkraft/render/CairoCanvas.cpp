#include "lumenkraft/render/CairoCanvas.h"

#include "lumenkraft/render/CairoTexture.h"
#include "lumenkraft/render/ContentText.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

struct CCairoCanvas::GradientBrush {
    LKColor from;
    LKColor to;
    // Brush space (the axis runs from (0, 0) to (1, 0)) to user space.
    cairo_matrix_t transform;
};

namespace {

constexpr double kDotsPerInch = 96.0;

class CairoCanvasState : public LKCanvasState {
public:
    LKFont font;
    LKTextLayout textLayout;
    LKColor textColor;
    LKColor fillColor;
    LKColor strokeColor;
    std::shared_ptr<CCairoCanvas::GradientBrush> gradient;
    int fillMode = 0;
    float strokeWidth = 1.0f;
    double translateX = 0;
    double translateY = 0;
};

void SetSourceColor(cairo_t* cairo, LKColor color)
{
    cairo_set_source_rgba(cairo, color.GetRed() / 255.0, color.GetGreen() / 255.0, color.GetBlue() / 255.0,
                          color.GetAlpha() / 255.0);
}

void AddColorStop(cairo_pattern_t* pattern, double offset, LKColor color)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, color.GetRed() / 255.0, color.GetGreen() / 255.0,
                                      color.GetBlue() / 255.0, color.GetAlpha() / 255.0);
}

bool SameFont(const LKFont& a, const LKFont& b)
{
    return a.family == b.family && a.size == b.size && a.styleFlags == b.styleFlags && a.weight == b.weight;
}

bool SameLayout(const LKTextLayout& a, const LKTextLayout& b)
{
    return a.verticalAlignment == b.verticalAlignment && a.horizontalAlignment == b.horizontalAlignment &&
           a.trimMode == b.trimMode;
}

bool IsEllipsis(LKStringTrimModes::Value mode)
{
    return mode == LKStringTrimModes::EllipsisMiddle || mode == LKStringTrimModes::EllipsisEnd;
}

double AlignedOffset(LKStringAlignments::Value alignment, double room)
{
    switch (alignment) {
    case LKStringAlignments::Center:
        return room / 2;
    case LKStringAlignments::Far:
        return room;
    default:
        return 0;
    }
}

// Byte offsets of the character starts of text, and its length at the end.
std::vector<size_t> CharacterStarts(const std::string& text)
{
    std::vector<size_t> starts;
    const char* begin = text.c_str();
    for (const char* p = begin; *p; p = g_utf8_next_char(p))
        starts.push_back(static_cast<size_t>(p - begin));
    starts.push_back(text.size());
    return starts;
}

// Width of one unwrapped line in Pango units.
int LineWidth(PangoLayout* measure, const std::string& line)
{
    pango_layout_set_text(measure, line.c_str(), static_cast<int>(line.size()));
    PangoRectangle logical;
    pango_layout_get_extents(measure, nullptr, &logical);
    return logical.width;
}

// The longest run of whole characters at the start of head that fits together with tail.
std::string LongestFittingHead(PangoLayout* measure, const std::string& head, const std::string& tail, int width)
{
    const std::vector<size_t> starts = CharacterStarts(head);
    size_t low = 0;  // characters known to fit
    size_t high = starts.size() - 1;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (LineWidth(measure, head.substr(0, starts[middle]) + tail) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return head.substr(0, starts[low]) + tail;
}

}  // namespace

CCairoCanvas::CCairoCanvas(cairo_surface_t* target)
    : m_target(cairo_surface_reference(target))
    , m_cairo(cairo_create(target))
    , m_targetHeight(cairo_image_surface_get_height(target))
{
    cairo_set_antialias(m_cairo, CAIRO_ANTIALIAS_NONE);
}

CCairoCanvas::~CCairoCanvas()
{
    DropTextFormat();
    if (m_pangoContext)
        g_object_unref(m_pangoContext);
    if (m_fontMap)
        g_object_unref(m_fontMap);
    cairo_destroy(m_cairo);
    cairo_surface_destroy(m_target);
}

int CCairoCanvas::CreateResources()
{
    DropTextFormat();
    if (m_pangoContext)
        g_object_unref(m_pangoContext);
    if (m_fontMap)
        g_object_unref(m_fontMap);
    m_pangoContext = nullptr;
    m_fontMap = nullptr;
    m_hasFontCollection = false;
    m_fontLoader = FileFontCollectionLoader::GetInstance();
    m_fontKey = m_fontLoader ? m_fontLoader->GetCollectionKey() : 0;
    if (m_fontLoader) {
        m_fontMap = m_fontLoader->CreateFontCollection();
        m_hasFontCollection = m_fontMap != nullptr;
    }
    if (!m_fontMap)
        m_fontMap = CreateSystemFontCollection();
    if (!m_fontMap)
        return -1;
    m_pangoContext = CreateCanvasTextContext(m_fontMap);
    return 0;
}

PangoContext* CreateCanvasTextContext(PangoFontMap* fontMap)
{
    PangoContext* context = pango_font_map_create_context(fontMap);
    pango_cairo_context_set_resolution(context, kDotsPerInch);
    // Fixed rather than taken from the environment's locale, which would change font choice and breaks.
    pango_context_set_language(context, pango_language_from_string("en-us"));
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    // Pinned so that text looks the same whatever the machine's font settings say.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    return context;
}

PangoFontDescription* CreateCanvasFontDescription(const LKFont& font)
{
    PangoFontDescription* description = pango_font_description_new();
    const std::string family = ContentTextToUtf8(font.family);
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));
    pango_font_description_set_style(description, (font.styleFlags & 2) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description, std::max(0.0f, font.size) * PANGO_SCALE);
    return description;
}

void CCairoCanvas::FollowFontSet()
{
    // A layer's canvas lives long: text is drawn with the set it is measured with, the current one.
    FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance();
    if (loader != m_fontLoader || (loader && loader->GetCollectionKey() != m_fontKey))
        CreateResources();
}

void CCairoCanvas::BeginDraw()
{
    m_clips.clear();
    cairo_reset_clip(m_cairo);
    cairo_identity_matrix(m_cairo);
    m_translateX = 0;
    m_translateY = 0;
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_CLEAR);
    cairo_paint(m_cairo);
    cairo_restore(m_cairo);
}

void CCairoCanvas::EndDraw() { cairo_surface_flush(m_target); }

CCairoCanvas::Box CCairoCanvas::Flip(const LKRect& rect) const
{
    return Box { rect.x, m_targetHeight - rect.y - rect.height, rect.x + rect.width, m_targetHeight - rect.y };
}

LKCanvasState* CCairoCanvas::SaveState()
{
    auto* state = new CairoCanvasState;
    state->font = m_font;
    state->textLayout = m_textLayout;
    state->textColor = m_textColor;
    state->fillColor = m_fillColor;
    state->strokeColor = m_strokeColor;
    state->gradient = m_gradient;
    state->fillMode = m_fillMode;
    state->strokeWidth = m_strokeWidth;
    state->translateX = m_translateX;
    state->translateY = m_translateY;
    return state;
}

void CCairoCanvas::RestoreState(LKCanvasState* record)
{
    auto* state = dynamic_cast<CairoCanvasState*>(record);
    if (!state) {
        delete record;
        return;
    }
    m_translateX = state->translateX;
    m_translateY = state->translateY;
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, m_translateX, m_translateY);
    cairo_set_matrix(m_cairo, &matrix);
    if (!SameFont(state->font, m_font) || !SameLayout(state->textLayout, m_textLayout))
        DropTextFormat();
    m_font = state->font;
    m_textLayout = state->textLayout;
    m_textColor = state->textColor;
    m_fillColor = state->fillColor;
    m_strokeColor = state->strokeColor;
    m_fillMode = state->fillMode;
    m_strokeWidth = state->strokeWidth;
    m_gradient = std::move(state->gradient);
    delete state;
}

void CCairoCanvas::Translate(float dx, float dy)
{
    m_translateX += dx;
    m_translateY += dy;
    cairo_translate(m_cairo, dx, dy);
}

CCairoCanvas::ClipShape CombineClipShapes(const CCairoCanvas::ClipShape& shape, const CCairoCanvas::Box& box, int type)
{
    using Box = CCairoCanvas::Box;
    const auto inside = [](const Box& b, double x, double y) {
        return x > b.left && x < b.right && y > b.top && y < b.bottom;
    };
    std::vector<double> xs = { box.left, box.right };
    std::vector<double> ys = { box.top, box.bottom };
    for (const Box& b : shape) {
        xs.insert(xs.end(), { b.left, b.right });
        ys.insert(ys.end(), { b.top, b.bottom });
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Every cell of the grid of all edges is wholly in or out of each operand: test its centre.
    CCairoCanvas::ClipShape result;
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        const double cy = (ys[j] + ys[j + 1]) / 2;
        size_t runStart = xs.size();
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const double cx = (xs[i] + xs[i + 1]) / 2;
            const bool inShape =
                std::any_of(shape.begin(), shape.end(), [&](const Box& b) { return inside(b, cx, cy); });
            const bool inBox = inside(box, cx, cy);
            bool keep = inShape && inBox;
            if (type == 2)
                keep = inShape || inBox;
            else if (type == 3)
                keep = inShape != inBox;
            else if (type == 4)
                keep = inShape && !inBox;
            if (keep && runStart == xs.size())
                runStart = i;
            if (!keep && runStart != xs.size()) {
                result.push_back(Box { xs[runStart], ys[j], xs[i], ys[j + 1] });
                runStart = xs.size();
            }
        }
        if (runStart != xs.size())
            result.push_back(Box { xs[runStart], ys[j], xs.back(), ys[j + 1] });
    }
    return result;
}

void CCairoCanvas::PushClip(const LKRect& rect, int type)
{
    // Shapes are kept in the target's pixels, so entries pushed under different translations combine.
    Box box = Flip(rect);
    box.left += m_translateX;
    box.right += m_translateX;
    box.top += m_translateY;
    box.bottom += m_translateY;
    if (type != 0 && m_clips.empty())
        return;
    // A combined entry holds the outer shape it was combined with, so it stands for the whole clip: a union
    // shows more than the outer clip, an exclusive or shows the part of the box outside it. A plain entry
    // nests inside the outer clip. Modes beyond the four combine as an intersection.
    const int mode = type == 0 ? 1 : (type >= 1 && type <= 4 ? type : 1);
    ClipShape shape = m_clips.empty() ? ClipShape { box } : CombineClipShapes(m_clips.back(), box, mode);
    m_clips.push_back(std::move(shape));
    ApplyClipStack();
}

void CCairoCanvas::PopClip()
{
    if (m_clips.empty())
        return;
    m_clips.pop_back();
    ApplyClipStack();
}

void CCairoCanvas::ApplyClipStack()
{
    // The top entry already holds every shape beneath it that it was made from.
    cairo_reset_clip(m_cairo);
    if (!m_clips.empty()) {
        cairo_identity_matrix(m_cairo);
        cairo_new_path(m_cairo);
        for (const Box& b : m_clips.back())
            cairo_rectangle(m_cairo, b.left, b.top, b.right - b.left, b.bottom - b.top);
        cairo_clip(m_cairo);
        cairo_new_path(m_cairo);
    }
    cairo_identity_matrix(m_cairo);
    cairo_translate(m_cairo, m_translateX, m_translateY);
}

void CCairoCanvas::SetStrokeColor(LKColor color) { m_strokeColor = color; }

void CCairoCanvas::SetStrokeWidth(float width) { m_strokeWidth = width; }

void CCairoCanvas::DrawLine(const LKPoint& from, const LKPoint& to)
{
    cairo_new_path(m_cairo);
    cairo_move_to(m_cairo, from.x, m_targetHeight - from.y);
    cairo_line_to(m_cairo, to.x, m_targetHeight - to.y);
    SetSourceColor(m_cairo, m_strokeColor);
    cairo_set_line_width(m_cairo, m_strokeWidth);
    cairo_stroke(m_cairo);
}

void CCairoCanvas::DrawRectangle(const LKRect& rect)
{
    const Box box = Flip(rect);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, box.left, box.top, box.right - box.left, box.bottom - box.top);
    SetSourceColor(m_cairo, m_strokeColor);
    cairo_set_line_width(m_cairo, m_strokeWidth);
    cairo_stroke(m_cairo);
}

void CCairoCanvas::RoundedRectanglePath(const Box& box, float radiusX, float radiusY)
{
    const double width = box.right - box.left;
    const double height = box.bottom - box.top;
    const double rx = std::min<double>(radiusX, width / 2);
    const double ry = std::min<double>(radiusY, height / 2);
    cairo_new_path(m_cairo);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(m_cairo, box.left, box.top, width, height);
        return;
    }
    // Elliptic corners: a unit arc scaled by the two radii.
    const auto corner = [&](double cx, double cy, double startAngle) {
        cairo_save(m_cairo);
        cairo_translate(m_cairo, cx, cy);
        cairo_scale(m_cairo, rx, ry);
        cairo_arc(m_cairo, 0, 0, 1, startAngle, startAngle + M_PI / 2);
        cairo_restore(m_cairo);
    };
    cairo_new_sub_path(m_cairo);
    corner(box.right - rx, box.top + ry, -M_PI / 2);
    corner(box.right - rx, box.bottom - ry, 0);
    corner(box.left + rx, box.bottom - ry, M_PI / 2);
    corner(box.left + rx, box.top + ry, M_PI);
    cairo_close_path(m_cairo);
}

void CCairoCanvas::DrawRoundedRectangle(const LKRect& rect, int, float radiusX, float radiusY)
{
    RoundedRectanglePath(Flip(rect), radiusX, radiusY);
    SetSourceColor(m_cairo, m_strokeColor);
    cairo_set_line_width(m_cairo, m_strokeWidth);
    cairo_stroke(m_cairo);
}

void CCairoCanvas::SetFillColor(LKColor color)
{
    m_fillColor = color;
    m_fillMode = 0;
}

void CCairoCanvas::SetFillGradient(LKColor from, LKColor to, float angle)
{
    m_gradient = std::make_shared<GradientBrush>();
    m_gradient->from = from;
    m_gradient->to = to;
    cairo_matrix_init_rotate(&m_gradient->transform, DegreesToRadians(angle));
    m_fillMode = 1;
}

void CCairoCanvas::SetFillSource(const Box& box)
{
    if (m_fillMode != 1 || !m_gradient) {
        SetSourceColor(m_cairo, m_fillColor);
        return;
    }
    // The brush is scaled by the rectangle's size on every fill, so one gradient set for one fill spans that
    // rectangle. It starts at the rectangle's corner: from the surface's corner, a gradient on a rectangle
    // that is not at the top would show only its end colour.
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, box.right - box.left, box.bottom - box.top);
    cairo_matrix_multiply(&m_gradient->transform, &m_gradient->transform, &scale);
    cairo_matrix_t inverse = m_gradient->transform;
    cairo_matrix_t placed;
    cairo_matrix_init_translate(&placed, box.left, box.top);
    cairo_matrix_multiply(&inverse, &inverse, &placed);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 1, 0);
    AddColorStop(pattern, 0, m_gradient->from);
    AddColorStop(pattern, 1, m_gradient->to);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
        cairo_pattern_set_matrix(pattern, &inverse);
        cairo_set_source(m_cairo, pattern);
    } else {
        // A flat brush covers no area.
        cairo_set_source_rgba(m_cairo, 0, 0, 0, 0);
    }
    cairo_pattern_destroy(pattern);
}

void CCairoCanvas::FillRectangle(const LKRect& rect)
{
    const Box box = Flip(rect);
    SetFillSource(box);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_fill(m_cairo);
}

void CCairoCanvas::FillRoundedRectangle(const LKRect& rect, int, float radiusX, float radiusY)
{
    const Box box = Flip(rect);
    SetFillSource(box);
    RoundedRectanglePath(box, radiusX, radiusY);
    cairo_fill(m_cairo);
}

void CCairoCanvas::DrawTexture(ILKTexture* texture, const LKRect& destination, const LKRect& source, float opacity,
                               ILKTexture* mask, const LKRect* maskRect)
{
    auto* image = dynamic_cast<CCairoTexture*>(texture);
    // A flat mapping would leave the Cairo context in an error state for good; it covers no pixels anyway.
    if (!image || !image->GetSurface() || source.width <= 0 || source.height <= 0 || destination.width == 0 ||
        destination.height == 0)
        return;
    auto* maskImage = dynamic_cast<CCairoTexture*>(mask);
    const Box target = Flip(destination);
    cairo_save(m_cairo);
    // From here on one unit is one source pixel, with the source rectangle's corner at the destination's.
    cairo_translate(m_cairo, target.left, target.top);
    cairo_scale(m_cairo, (target.right - target.left) / source.width, (target.bottom - target.top) / source.height);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, 0, 0, source.width, source.height);
    cairo_clip(m_cairo);
    cairo_set_source_surface(m_cairo, image->GetSurface(), -source.x, -source.y);
    cairo_pattern_t* pattern = cairo_get_source(m_cairo);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (maskImage && maskImage->GetSurface()) {
        // The mask rectangle is in the mask's pixels with y upwards, as every other framework rectangle.
        LKRect area(0, 0, static_cast<float>(maskImage->GetWidth()), static_cast<float>(maskImage->GetHeight()));
        if (maskRect)
            area = *maskRect;
        if (area.width == 0 || area.height == 0) {
            cairo_restore(m_cairo);
            return;
        }
        const double maskTop = maskImage->GetHeight() - area.y - area.height;
        cairo_pattern_t* maskPattern = cairo_pattern_create_for_surface(maskImage->GetSurface());
        cairo_matrix_t matrix;
        cairo_matrix_init_translate(&matrix, area.x, maskTop);
        cairo_matrix_scale(&matrix, area.width / source.width, area.height / source.height);
        cairo_pattern_set_matrix(maskPattern, &matrix);
        cairo_pattern_set_filter(maskPattern, CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(maskPattern, CAIRO_EXTEND_PAD);
        cairo_mask(m_cairo, maskPattern);
        cairo_pattern_destroy(maskPattern);
    } else {
        cairo_paint_with_alpha(m_cairo, opacity);
    }
    cairo_restore(m_cairo);
}

void CCairoCanvas::DrawTextureAll(ILKTexture* texture, const LKRect& destination, float opacity, ILKTexture* mask,
                                  const LKRect* maskRect)
{
    if (!texture)
        return;
    const LKRect source(0, 0, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
    DrawTexture(texture, destination, source, opacity, mask, maskRect);
}

// Items set their font and layout before every text: an unchanged one keeps the built format.
void CCairoCanvas::SetFont(const LKFont& font)
{
    if (!SameFont(font, m_font))
        DropTextFormat();
    m_font = font;
}

void CCairoCanvas::SetTextLayout(const LKTextLayout& layout)
{
    if (!SameLayout(layout, m_textLayout))
        DropTextFormat();
    m_textLayout = layout;
}

void CCairoCanvas::SetTextColor(LKColor color) { m_textColor = color; }

void CCairoCanvas::DropTextFormat()
{
    if (m_textFormat)
        g_object_unref(m_textFormat);
    m_textFormat = nullptr;
}

PangoLayout* CCairoCanvas::PrepareText(const std::string& text, double width, double height)
{
    if (!m_pangoContext && CreateResources() != 0)
        return nullptr;
    if (!m_textFormat) {
        m_textFormat = pango_layout_new(m_pangoContext);
        PangoFontDescription* description = CreateCanvasFontDescription(m_font);
        pango_layout_set_font_description(m_textFormat, description);
        pango_font_description_free(description);
        pango_layout_set_auto_dir(m_textFormat, FALSE);
        static constexpr PangoAlignment kAlignments[] = { PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT };
        const auto horizontal = static_cast<size_t>(m_textLayout.horizontalAlignment);
        pango_layout_set_alignment(m_textFormat, horizontal < 3 ? kAlignments[horizontal] : PANGO_ALIGN_LEFT);
        pango_layout_set_wrap(m_textFormat, PANGO_WRAP_WORD_CHAR);
        // A word broken at a character gets no hyphen.
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(m_textFormat, attributes);
        pango_attr_list_unref(attributes);
    }
    PangoLayout* layout = m_textFormat;
    const std::string utf8 = ContentTextToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    const LKStringTrimModes::Value mode = m_textLayout.trimMode;
    // Without trimming nothing wraps; every other mode wraps at words, breaking a word that fills a line.
    pango_layout_set_width(layout,
                           mode == LKStringTrimModes::None ? -1 : static_cast<int>(std::max(0.0, width) * PANGO_SCALE));
    if (IsEllipsis(mode) && pango_layout_get_line_count(layout) > 1) {
        // Lines below the box go; the last line that fits (at least the first) is cut at a character, with
        // no ellipsis sign.
        int fitting = 0;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            if (logical.y + logical.height > height * PANGO_SCALE)
                break;
            ++fitting;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        fitting = std::max(fitting, 1);
        if (fitting < pango_layout_get_line_count(layout)) {
            const size_t lineStart =
                static_cast<size_t>(pango_layout_get_line_readonly(layout, fitting - 1)->start_index);
            std::string rest = utf8.substr(lineStart);
            rest = rest.substr(0, rest.find_first_of("\r\n"));
            PangoLayout* measure = pango_layout_copy(layout);
            pango_layout_set_width(measure, -1);
            const int lineWidth = static_cast<int>(std::max(0.0, width) * PANGO_SCALE);
            std::string lastLine;
            // The middle mode keeps the text from the last backslash on and cuts before it.
            const size_t delimiter = rest.rfind('\\');
            if (mode == LKStringTrimModes::EllipsisMiddle && delimiter != std::string::npos &&
                LineWidth(measure, rest.substr(delimiter)) <= lineWidth)
                lastLine = LongestFittingHead(measure, rest.substr(0, delimiter), rest.substr(delimiter), lineWidth);
            else
                lastLine = LongestFittingHead(measure, rest, {}, lineWidth);
            g_object_unref(measure);
            const std::string trimmed = utf8.substr(0, lineStart) + lastLine;
            pango_layout_set_text(layout, trimmed.c_str(), static_cast<int>(trimmed.size()));
        }
    }
    return layout;
}

LKPoint CCairoCanvas::MeasureText(const std::string& text, const LKPoint& box)
{
    FollowFontSet();
    PangoLayout* layout = PrepareText(text, box.x, box.y);
    if (!layout)
        return {};
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return LKPoint(static_cast<float>(logical.width) / PANGO_SCALE, static_cast<float>(logical.height) / PANGO_SCALE);
}

void CCairoCanvas::DrawText(const std::string& text, const LKRect& rect, int clip)
{
    FollowFontSet();
    const Box box = Flip(rect);
    const double width = box.right - box.left;
    const double height = box.bottom - box.top;
    PangoLayout* layout = PrepareText(text, width, height);
    if (!layout)
        return;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double x = box.left;
    // An unwrapped layout is as wide as its widest line: place that in the box.
    if (m_textLayout.trimMode == LKStringTrimModes::None)
        x += AlignedOffset(m_textLayout.horizontalAlignment, width - static_cast<double>(logical.width) / PANGO_SCALE);
    const double y = box.top + AlignedOffset(m_textLayout.verticalAlignment,
                                             height - static_cast<double>(logical.height) / PANGO_SCALE);
    cairo_save(m_cairo);
    if (clip != 0) {
        cairo_new_path(m_cairo);
        cairo_rectangle(m_cairo, box.left, box.top, width, height);
        cairo_clip(m_cairo);
    }
    SetSourceColor(m_cairo, m_textColor);
    cairo_move_to(m_cairo, x, y);
    pango_cairo_show_layout(m_cairo, layout);
    cairo_restore(m_cairo);
}
