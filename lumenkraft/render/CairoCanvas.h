#pragma once

#include "lumenkraft/render/ILKCanvas.h"

#include <cstdint>
#include <memory>
#include <vector>

class FileFontCollectionLoader;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

// The canvas on Cairo and Pango, drawing into one image surface: framework coordinates (y up) are flipped
// to the surface's rows, shapes are drawn aliased and text with grey antialiasing at 96 dots per inch.
class CCairoCanvas : public ILKCanvas {
public:
    // Draws into target (an image surface; one reference is kept while the canvas lives).
    explicit CCairoCanvas(cairo_surface_t* target);
    ~CCairoCanvas() override;
    CCairoCanvas(const CCairoCanvas&) = delete;
    CCairoCanvas& operator=(const CCairoCanvas&) = delete;

    // Takes the font set of the program's font-file loader when there is one, else the system fonts; text
    // follows a later change of the loader's set. 0 on success.
    int CreateResources();
    // Starts a draw: transparent pixels, no transform, no clip.
    void BeginDraw();
    // Makes the pixels readable.
    void EndDraw();
    cairo_surface_t* GetTarget() const { return m_target; }
    // True when the font set is the loader's collection rather than the system fonts only.
    bool HasFontCollection() const { return m_hasFontCollection; }

    // Size of text as DrawText would lay it out in a box of the given size with the current font and
    // layout (wrapped and trimmed as drawn).
    LKPoint MeasureText(const std::string& text, const LKPoint& box);

    LKCanvasState* SaveState() override;
    void RestoreState(LKCanvasState* state) override;
    void Translate(float dx, float dy) override;
    void PushClip(const LKRect& rect, int type) override;
    void PopClip() override;
    void SetStrokeColor(LKColor color) override;
    void SetStrokeWidth(float width) override;
    void DrawLine(const LKPoint& from, const LKPoint& to) override;
    void DrawRectangle(const LKRect& rect) override;
    void DrawRoundedRectangle(const LKRect& rect, int corners, float radiusX, float radiusY) override;
    void SetFillColor(LKColor color) override;
    void SetFillGradient(LKColor from, LKColor to, float angle) override;
    void FillRectangle(const LKRect& rect) override;
    void FillRoundedRectangle(const LKRect& rect, int corners, float radiusX, float radiusY) override;
    void DrawTexture(ILKTexture* texture, const LKRect& destination, const LKRect& source, float opacity,
                     ILKTexture* mask, const LKRect* maskRect) override;
    void DrawTextureAll(ILKTexture* texture, const LKRect& destination, float opacity, ILKTexture* mask,
                        const LKRect* maskRect) override;
    void SetFont(const LKFont& font) override;
    void SetTextLayout(const LKTextLayout& layout) override;
    void SetTextColor(LKColor color) override;
    void DrawText(const std::string& text, const LKRect& rect, int clip) override;

    // A rectangle in the surface's top-down pixels.
    struct Box {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };
    // A clip geometry: disjoint boxes.
    using ClipShape = std::vector<Box>;
    struct GradientBrush;

private:
    void CreateContext();
    // A framework rectangle (y upwards, translated) in the target's top-down pixels.
    Box DeviceBox(const LKRect& rect) const;
    void ApplyClipStack();
    void SetFillSource(const Box& box);
    // False for a stroke width that is not a number: nothing is stroked.
    bool SetStroke();
    // False, with no path, for a shape that is not a number in some part.
    bool RoundedRectanglePath(const Box& shape, float radiusX, float radiusY);
    PangoLayout* PrepareText(const std::string& text, double boxWidth, double height);
    void DropTextFormat();
    void FollowFontSet();

    cairo_surface_t* m_target = nullptr;
    cairo_t* m_cairo = nullptr;
    double m_targetHeight = 0;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_pangoContext = nullptr;
    // The text format: built on the first text after a change of font or layout.
    PangoLayout* m_textFormat = nullptr;
    bool m_hasFontCollection = false;
    // The loader and collection key the font set was taken from.
    FileFontCollectionLoader* m_fontLoader = nullptr;
    uint32_t m_fontKey = 0;
    LKFont m_font;
    LKTextLayout m_textLayout;
    LKColor m_textColor = LKColor(0xFF000000);
    LKColor m_fillColor = LKColor(0xFFFFFFFF);
    LKColor m_strokeColor = LKColor(0xFFFFFFFF);
    std::shared_ptr<GradientBrush> m_gradient;
    int m_fillMode = 0;
    float m_strokeWidth = 1.0f;
    // The sum of the translations, in the target's pixels; the context itself keeps none.
    double m_translateX = 0;
    double m_translateY = 0;
    // The clip shape of each entry in the target's pixels.
    std::vector<ClipShape> m_clips;
};

// The pure geometry of the clip stack: a shape combined with a box by intersect (1), union (2),
// exclusive or (3) or exclude (4).
CCairoCanvas::ClipShape CombineClipShapes(const CCairoCanvas::ClipShape& shape, const CCairoCanvas::Box& box, int type);

// The text context of every canvas, also for measuring as the canvas draws: 96 dots per inch, a fixed
// language and pinned font options. The caller owns the reference.
PangoContext* CreateCanvasTextContext(PangoFontMap* fontMap);
// The font as the canvas asks Pango for it (size in pixels); the caller frees it.
PangoFontDescription* CreateCanvasFontDescription(const LKFont& font);
