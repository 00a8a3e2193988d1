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
// Cairo holds coordinates in 24.8 fixed point (about 8.3 million either way): geometry past that wraps and lands
// in the wrong place. No surface reaches this far (32767 pixels at most), so geometry is cut at it.
constexpr double kReach = 1 << 20;
// Pixman samples a picture through a 16.16 fixed-point transform. Shrunk past this, or taken from farther out than
// any picture reaches, a picture puts the target surface in error for good; grown past kMaxGrowth, a source pixel
// has no size left in the transform.
constexpr double kMaxShrink = 16384;
constexpr double kMaxGrowth = 65536;
constexpr double kMaxSourceReach = 32767;
// No stroke needs to be wider than a surface; a cut edge then stays out of sight.
constexpr double kMaxStrokeWidth = 32767;

using Box = CCairoCanvas::Box;

bool IsFinite(const Box& box)
{
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

bool IsFinite(const LKRect& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

bool IsWithinReach(const Box& box)
{
    return std::abs(box.left) <= kReach && std::abs(box.top) <= kReach && std::abs(box.right) <= kReach &&
           std::abs(box.bottom) <= kReach;
}

// What shows of a box is the same when its edges are cut at the reach.
Box ClampToReach(const Box& box)
{
    return Box { std::clamp(box.left, -kReach, kReach), std::clamp(box.top, -kReach, kReach),
                 std::clamp(box.right, -kReach, kReach), std::clamp(box.bottom, -kReach, kReach) };
}

// Cuts the segment to the reach (Liang-Barsky); false when none of it is inside.
bool ClipSegmentToReach(double& x0, double& y0, double& x1, double& y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double enter = 0;
    double leave = 1;
    const auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!edge(-dx, x0 + kReach) || !edge(dx, kReach - x0) || !edge(-dy, y0 + kReach) || !edge(dy, kReach - y0))
        return false;
    x1 = x0 + leave * dx;
    y1 = y0 + leave * dy;
    x0 += enter * dx;
    y0 += enter * dy;
    return true;
}

// A picture drawn source pixels into destination pixels, shrunk or grown within what pixman holds.
bool IsSaneScale(double source, double destination)
{
    if (destination == 0)
        return false;
    const double shrink = std::abs(source / destination);
    return shrink <= kMaxShrink && shrink >= 1 / kMaxGrowth;
}

bool IsWithinSourceReach(const LKRect& rect)
{
    const double edges[] = { rect.x, rect.y, static_cast<double>(rect.x) + rect.width,
                             static_cast<double>(rect.y) + rect.height };
    return std::all_of(std::begin(edges), std::end(edges),
                       [](double edge) { return std::abs(edge) <= kMaxSourceReach; });
}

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
    , m_targetHeight(cairo_image_surface_get_height(target))
{
    CreateContext();
}

// Shapes are drawn aliased; the context keeps no transform of its own: every drawing is placed in the
// target's pixels, where its reach can be checked.
void CCairoCanvas::CreateContext()
{
    if (m_cairo)
        cairo_destroy(m_cairo);
    m_cairo = cairo_create(m_target);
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
    // A context in error draws nothing more: the error ends with the frame it happened in.
    if (cairo_status(m_cairo) != CAIRO_STATUS_SUCCESS)
        CreateContext();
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

CCairoCanvas::Box CCairoCanvas::DeviceBox(const LKRect& rect) const
{
    const double left = m_translateX + rect.x;
    const double top = m_translateY + m_targetHeight - rect.y - rect.height;
    return Box { left, top, left + rect.width, top + rect.height };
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
    // Not a number would stay in the sum for the rest of the frame; the layer draws no such child anyway.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    m_translateX += dx;
    m_translateY += dy;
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
    // Shapes are kept in the target's pixels, so entries pushed under different translations combine. A box
    // that is not a number lets nothing through.
    Box box = DeviceBox(rect);
    box = IsFinite(box) ? ClampToReach(box) : Box {};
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
        cairo_new_path(m_cairo);
        for (const Box& b : m_clips.back())
            cairo_rectangle(m_cairo, b.left, b.top, b.right - b.left, b.bottom - b.top);
        cairo_clip(m_cairo);
        cairo_new_path(m_cairo);
    }
}

void CCairoCanvas::SetStrokeColor(LKColor color) { m_strokeColor = color; }

void CCairoCanvas::SetStrokeWidth(float width) { m_strokeWidth = width; }

bool CCairoCanvas::SetStroke()
{
    if (!std::isfinite(m_strokeWidth))
        return false;
    SetSourceColor(m_cairo, m_strokeColor);
    cairo_set_line_width(m_cairo, std::clamp<double>(m_strokeWidth, 0, kMaxStrokeWidth));
    return true;
}

void CCairoCanvas::DrawLine(const LKPoint& from, const LKPoint& to)
{
    double x0 = m_translateX + from.x;
    double y0 = m_translateY + m_targetHeight - from.y;
    double x1 = m_translateX + to.x;
    double y1 = m_translateY + m_targetHeight - to.y;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !ClipSegmentToReach(x0, y0, x1, y1) || !SetStroke())
        return;
    cairo_new_path(m_cairo);
    cairo_move_to(m_cairo, x0, y0);
    cairo_line_to(m_cairo, x1, y1);
    cairo_stroke(m_cairo);
}

void CCairoCanvas::DrawRectangle(const LKRect& rect)
{
    Box box = DeviceBox(rect);
    if (!IsFinite(box) || !SetStroke())
        return;
    box = ClampToReach(box);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_stroke(m_cairo);
}

bool CCairoCanvas::RoundedRectanglePath(const Box& shape, float radiusX, float radiusY)
{
    if (!IsFinite(shape) || !std::isfinite(radiusX) || !std::isfinite(radiusY))
        return false;
    // Cut at the reach, the corners cost what a surface's corners cost, however large the shape.
    const Box box = ClampToReach(shape);
    const double width = box.right - box.left;
    const double height = box.bottom - box.top;
    const double rx = std::min<double>(radiusX, width / 2);
    const double ry = std::min<double>(radiusY, height / 2);
    cairo_new_path(m_cairo);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(m_cairo, box.left, box.top, width, height);
        return true;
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
    return true;
}

void CCairoCanvas::DrawRoundedRectangle(const LKRect& rect, int, float radiusX, float radiusY)
{
    if (!SetStroke() || !RoundedRectanglePath(DeviceBox(rect), radiusX, radiusY))
        return;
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
    Box box = DeviceBox(rect);
    if (!IsFinite(box))
        return;
    box = ClampToReach(box);
    SetFillSource(box);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_fill(m_cairo);
}

void CCairoCanvas::FillRoundedRectangle(const LKRect& rect, int, float radiusX, float radiusY)
{
    const Box box = DeviceBox(rect);
    if (!RoundedRectanglePath(box, radiusX, radiusY))
        return;
    SetFillSource(ClampToReach(box));
    cairo_fill(m_cairo);
}

void CCairoCanvas::DrawTexture(ILKTexture* texture, const LKRect& destination, const LKRect& source, float opacity,
                               ILKTexture* mask, const LKRect* maskRect)
{
    auto* image = dynamic_cast<CCairoTexture*>(texture);
    if (!image || !image->GetSurface() || !IsFinite(destination) || !IsFinite(source) || !std::isfinite(opacity) ||
        source.width <= 0 || source.height <= 0)
        return;
    // A flat, extreme or far-off mapping draws nothing: drawn, it would leave the context or the target in error
    // for good, and it covers no sensible pixels anyway.
    const Box target = DeviceBox(destination);
    const double width = target.right - target.left;
    const double height = target.bottom - target.top;
    const auto isSaneMapping = [&](const LKRect& from) {
        return IsFinite(from) && IsWithinSourceReach(from) && IsSaneScale(from.width, width) &&
               IsSaneScale(from.height, height);
    };
    if (!IsWithinReach(target) || !isSaneMapping(source))
        return;
    auto* maskImage = dynamic_cast<CCairoTexture*>(mask);
    if (maskImage && !maskImage->GetSurface())
        maskImage = nullptr;
    // The mask rectangle is in the mask's pixels with y upwards, as every other framework rectangle.
    LKRect area;
    double maskTop = 0;
    if (maskImage) {
        area = maskRect ? *maskRect
                        : LKRect(0, 0, static_cast<float>(maskImage->GetWidth()),
                                 static_cast<float>(maskImage->GetHeight()));
        maskTop = static_cast<double>(maskImage->GetHeight()) - area.y - area.height;
        if (!isSaneMapping(area) || std::abs(maskTop) > kMaxSourceReach)
            return;
    }
    cairo_save(m_cairo);
    // From here on one unit is one source pixel, with the source rectangle's corner at the destination's.
    cairo_translate(m_cairo, target.left, target.top);
    cairo_scale(m_cairo, width / source.width, height / source.height);
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, 0, 0, source.width, source.height);
    cairo_clip(m_cairo);
    cairo_set_source_surface(m_cairo, image->GetSurface(), -source.x, -source.y);
    cairo_pattern_t* pattern = cairo_get_source(m_cairo);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (maskImage) {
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

PangoLayout* CCairoCanvas::PrepareText(const std::string& text, double boxWidth, double height)
{
    if (!m_pangoContext && CreateResources() != 0)
        return nullptr;
    // Pango counts widths in an int of 1024ths of a pixel; no line is wider than the reach anyway.
    const double width = std::min(std::max(0.0, boxWidth), kReach);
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
    pango_layout_set_width(layout, mode == LKStringTrimModes::None ? -1 : static_cast<int>(width * PANGO_SCALE));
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
            const int lineWidth = static_cast<int>(width * PANGO_SCALE);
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
    const Box box = DeviceBox(rect);
    if (!IsFinite(box))
        return;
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
    // Text placed past the reach is out of sight, and Cairo would place it anywhere.
    if (std::abs(x) > kReach || std::abs(y) > kReach)
        return;
    cairo_save(m_cairo);
    if (clip != 0) {
        const Box shown = ClampToReach(box);
        cairo_new_path(m_cairo);
        cairo_rectangle(m_cairo, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top);
        cairo_clip(m_cairo);
    }
    SetSourceColor(m_cairo, m_textColor);
    cairo_move_to(m_cairo, x, y);
    pango_cairo_show_layout(m_cairo, layout);
    cairo_restore(m_cairo);
}
