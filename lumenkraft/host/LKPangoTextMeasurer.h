#pragma once

#include "lumenkraft/host/ILKHostCommands.h"

#include <map>
#include <string>
#include <tuple>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;
class FileFontCollectionLoader;

// The host's measuring commands on Pango, the engine that draws the text: the font set of the program's
// font-file loader when there is one (else the system fonts), 96 dots per inch, answers in whole pixels
// as the window's device context gives them.
class CLKPangoTextMeasurer : public ILKTextMeasurer {
public:
    struct LineMetrics {
        float ascent = 0;
        float descent = 0;
        // Of the font's whole-pixel line height, never below ascent plus descent.
        float lineHeight = 0;
    };

    CLKPangoTextMeasurer();
    ~CLKPangoTextMeasurer() override;
    CLKPangoTextMeasurer(const CLKPangoTextMeasurer&) = delete;
    CLKPangoTextMeasurer& operator=(const CLKPangoTextMeasurer&) = delete;

    // Line height (ascent + descent + line gap), descent, overhang 0, internal leading (ascent + descent
    // less the em size).
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override;
    // One unwrapped line: its logical width and height.
    LKPoint MeasureText(const LKFont& font, const std::string& text) override;
    // The advances of the characters taken one by one by byte value (Windows-1252), plus the first
    // one's overhang to the left and the last one's to the right; nothing is written for length 0.
    void MeasureABCWidth(LKABCWidthsRecord& record) override;
    // The width of the whole text laid out with the record's alignment and trim mode in a box of width 0,
    // trailing white space included; nothing is written without a text.
    void MeasureDirectWriteWidth(LKDirectWriteMetricsRecord& record) override;

private:
    bool EnsureContext();
    PangoLayout* MakeLayout(const LKFont& font);
    LineMetrics CachedLineMetrics(const LKFont& font);
    // A context on the loader's current collection; null when it has none.
    PangoContext* ProgramFontContext(FileFontCollectionLoader& loader);

    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    // Family, size, weight and style flags; for the context above.
    using MetricsKey = std::tuple<std::string, float, int, int>;
    std::map<MetricsKey, LineMetrics> m_lineMetrics;
    PangoFontMap* m_programFontMap = nullptr;
    PangoContext* m_programContext = nullptr;
};
