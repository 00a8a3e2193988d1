/*
 * Builds Pango layouts for a font and text and reads their extents back in pixels. Font metrics,
 * plain text and character-by-character widths share one context, so EnsureContext has to succeed
 * first; it swaps the context and drops the cached line metrics when the font collection changes.
 * Those three cut the font size to a whole number, while MeasureDirectWriteWidth keeps the size as
 * given, works on the separate context from ProgramFontContext and returns an unrounded width.
 * Without a usable context, the caller's record stays untouched and MeasureText answers a default
 * point.
 */
#include "lumenkraft/host/LKPangoTextMeasurer.h"

#include "lumenkraft/render/CairoCanvas.h"
#include "lumenkraft/render/ContentText.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The window's device context sees a font of whole points.
LKFont DeviceFont(const LKFont& font)
{
    LKFont device = font;
    // Cuts rather than rounds: 12.75 becomes 12. The other font properties are kept.
    device.size = std::trunc(font.size);
    return device;
}

// Rounds to the nearest pixel at 1024 units each: 1535 gives 1 and 1536 gives 2. A negative
// overhang of up to half a pixel becomes 0.
float Pixels(int pangoUnits) { return static_cast<float>(PANGO_PIXELS(pangoUnits)); }

using LineMetrics = CLKPangoTextMeasurer::LineMetrics;

// Fonts of every size a campaign names stay few; past this many the cache starts again.
constexpr size_t kMaxCachedMetrics = 256;

LineMetrics ReadLineMetrics(PangoContext* context, const LKFont& font)
{
    LineMetrics line;
    PangoFontDescription* description = CreateCanvasFontDescription(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    pango_font_description_free(description);
    if (!metrics) {
        return line;
    }
    const int ascent = pango_font_metrics_get_ascent(metrics);
    const int descent = pango_font_metrics_get_descent(metrics);
    line.ascent = Pixels(ascent);
    line.descent = Pixels(descent);
    // Ascent and descent are rounded before they are added, so 10.4 and 3.4 give 13, not 14. The
    // maximum also covers a font for which Pango reports a height of 0.
    line.lineHeight = std::max(line.ascent + line.descent, Pixels(pango_font_metrics_get_height(metrics)));
    pango_font_metrics_unref(metrics);
    return line;
}

}  // namespace

CLKPangoTextMeasurer::CLKPangoTextMeasurer() = default;

CLKPangoTextMeasurer::~CLKPangoTextMeasurer()
{
    if (m_programContext) {
        g_object_unref(m_programContext);
    }
    if (m_programFontMap) {
        g_object_unref(m_programFontMap);
    }
    if (m_context) {
        g_object_unref(m_context);
    }
    if (m_fontMap) {
        g_object_unref(m_fontMap);
    }
}

bool CLKPangoTextMeasurer::EnsureContext()
{
    // A new list of font files gives a new collection; measure with the one the canvases now draw with.
    PangoFontMap* fontMap = nullptr;
    if (FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance()) {
        fontMap = loader->CreateFontCollection();
    }
    if (!fontMap) {
        fontMap = CreateSystemFontCollection();
    }
    // With no collection to be had now, a context from an earlier call goes on serving; this fails
    // only if there has been none.
    if (!fontMap) {
        return m_context != nullptr;
    }
    // The same collection again: give back the extra reference and keep context and cache.
    // Comparing addresses works because m_fontMap holds a reference, so its address cannot be
    // reused meanwhile.
    if (fontMap == m_fontMap) {
        g_object_unref(fontMap);
        return true;
    }
    if (m_context) {
        g_object_unref(m_context);
    }
    if (m_fontMap) {
        g_object_unref(m_fontMap);
    }
    m_fontMap = fontMap;
    m_context = CreateCanvasTextContext(m_fontMap);
    // These were read from the previous collection, and the same key may measure differently in
    // the new one.
    m_lineMetrics.clear();
    return true;
}

CLKPangoTextMeasurer::LineMetrics CLKPangoTextMeasurer::CachedLineMetrics(const LKFont& font)
{
    // Looking metrics up walks the font set; rich text asks twice for every run of a few fonts.
    if (!std::isfinite(font.size)) {
        // A NaN size must stay out of the key: it compares as neither less nor greater, so the map
        // could take it for another font's entry.
        return ReadLineMetrics(m_context, font);
    }
    const MetricsKey key { font.family, font.size, font.weight, font.styleFlags };
    const auto found = m_lineMetrics.find(key);
    if (found != m_lineMetrics.end()) {
        return found->second;
    }
    const LineMetrics line = ReadLineMetrics(m_context, font);
    if (m_lineMetrics.size() >= kMaxCachedMetrics) {
        m_lineMetrics.clear();
    }
    m_lineMetrics.emplace(key, line);
    return line;
}

// Needs a successful EnsureContext before it; the caller owns the layout and must unref it.
PangoLayout* CLKPangoTextMeasurer::MakeLayout(const LKFont& font)
{
    PangoLayout* layout = pango_layout_new(m_context);
    PangoFontDescription* description = CreateCanvasFontDescription(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_auto_dir(layout, FALSE);
    return layout;
}

void CLKPangoTextMeasurer::MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics)
{
    if (!EnsureContext()) {
        return;
    }
    const LKFont device = DeviceFont(font);
    const LineMetrics line = CachedLineMetrics(device);
    metrics.lineHeight = line.lineHeight;
    metrics.descent = line.descent;
    // Outline fonts have no synthetic overhang.
    metrics.overhang = 0;
    // Ascent 15 and descent 4 at size 16 leave 3; a font whose cell is smaller than its size gives
    // 0.
    metrics.internalLeading = std::max(0.0f, line.ascent + line.descent - device.size);
}

LKPoint CLKPangoTextMeasurer::MeasureText(const LKFont& font, const std::string& text)
{
    if (!EnsureContext()) {
        return LKPoint();
    }
    const LKFont device = DeviceFont(font);
    PangoLayout* layout = MakeLayout(device);
    const std::string utf8 = ContentTextToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // As high as the font's cell, whatever the characters.
    const LineMetrics line = CachedLineMetrics(device);
    // The line gap is left out, so this height can be less than the lineHeight MeasureFont reports
    // for the same font.
    return LKPoint(Pixels(logical.width), line.ascent + line.descent);
}

void CLKPangoTextMeasurer::MeasureABCWidth(LKABCWidthsRecord& record)
{
    if (record.length <= 0 || !record.text || !EnsureContext()) {
        return;
    }
    // One layout is reused for all characters, but each is shaped alone, so kerning and ligatures
    // do not count. Advances are rounded before summing: three of 5.4 pixels make 15, not 16.
    PangoLayout* layout = MakeLayout(DeviceFont(record.font));
    float sum = 0;
    float firstA = 0;
    float lastC = 0;
    for (int i = 0; i < record.length; ++i) {
        // One byte on its own: ASCII passes, every other byte is its Windows-1252 character.
        const std::string utf8 = ContentTextToUtf8(std::string(1, record.text[i]));
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        PangoRectangle ink;
        PangoRectangle logical;
        pango_layout_get_extents(layout, &ink, &logical);
        const float advance = Pixels(logical.width);
        // A character without ink (a space) has no overhang.
        const float a = ink.width > 0 ? Pixels(ink.x - logical.x) : 0;
        // Negative when the ink reaches past the advance on the right, as a is when it starts left
        // of the origin.
        const float c = ink.width > 0 ? Pixels(logical.x + logical.width - ink.x - ink.width) : 0;
        sum += advance;
        if (i == 0) {
            firstA = a;
        }
        lastC = c;
    }
    g_object_unref(layout);
    // Only negative bearings widen the result: advances of 7 and 8 with firstA -1 and lastC -2
    // give 18, while positive bearings leave 15.
    if (firstA < 0) {
        sum -= firstA;
    }
    if (lastC < 0) {
        sum -= lastC;
    }
    record.width = sum;
}

void CLKPangoTextMeasurer::MeasureDirectWriteWidth(LKDirectWriteMetricsRecord& record)
{
    // Only the program's own font collection is used, as the drawing does.
    FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance();
    if (!loader || !record.text) {
        return;
    }
    PangoContext* context = ProgramFontContext(*loader);
    if (!context) {
        return;
    }
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = CreateCanvasFontDescription(record.font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_auto_dir(layout, FALSE);
    static constexpr PangoAlignment kAlignments[] = { PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT };
    const auto horizontal = static_cast<size_t>(record.horizontalAlignment);
    // The alignment value indexes the table; anything outside 0 to 2 falls back to left, a
    // negative value too, since the cast makes it huge.
    pango_layout_set_alignment(layout, horizontal < 3 ? kAlignments[horizontal] : PANGO_ALIGN_LEFT);
    const std::string utf8 = ContentTextToUtf8(std::string(record.text, std::strlen(record.text)));
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    const LKStringTrimModes::Value mode = record.trimMode;
    int width = 0;
    if (mode == LKStringTrimModes::None) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        width = logical.width;
    } else {
        // In a box of width 0 every break opportunity breaks, and a word is broken at its characters.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // A word broken at a character gets no hyphen, as on the canvas.
        PangoAttrList* attributes = pango_attr_list_new();
        // The list takes over the attribute and the layout takes its own reference to the list, so
        // only the list is released here.
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        pango_layout_set_width(layout, 0);
        // For lines of 3000, 9000 and 5000 units, the two ellipsis modes take the first, 3000, and
        // the other trimming modes the widest, 9000. Divided by PANGO_SCALE below, that is about
        // 2.93 or 8.79 pixels.
        const bool firstLineOnly = mode == LKStringTrimModes::EllipsisMiddle || mode == LKStringTrimModes::EllipsisEnd;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            width = std::max(width, logical.width);
        } while (!firstLineOnly && pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    g_object_unref(layout);
    record.width = static_cast<float>(width) / PANGO_SCALE;
}

// The returned context is borrowed: it belongs to this object and may be released by the next
// call, so callers must not unref or keep it. Font map and context are replaced together, so the
// pointer comparison vouches for both.
PangoContext* CLKPangoTextMeasurer::ProgramFontContext(FileFontCollectionLoader& loader)
{
    // Rich text asks for every run: the context is kept for as long as the loader's collection stays.
    PangoFontMap* fontMap = loader.CreateFontCollection();
    if (!fontMap) {
        return nullptr;
    }
    if (fontMap == m_programFontMap) {
        g_object_unref(fontMap);
        return m_programContext;
    }
    if (m_programContext) {
        g_object_unref(m_programContext);
    }
    if (m_programFontMap) {
        g_object_unref(m_programFontMap);
    }
    m_programFontMap = fontMap;
    m_programContext = CreateCanvasTextContext(fontMap);
    return m_programContext;
}
