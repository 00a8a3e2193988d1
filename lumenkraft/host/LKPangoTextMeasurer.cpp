#include "lumenkraft/host/LKPangoTextMeasurer.h"

CLKPangoTextMeasurer::CLKPangoTextMeasurer() = default;
CLKPangoTextMeasurer::~CLKPangoTextMeasurer() = default;
void CLKPangoTextMeasurer::MeasureFont(const LKFont&, LKFontMetricsRecord&) {}
LKPoint CLKPangoTextMeasurer::MeasureText(const LKFont&, const std::string&) { return LKPoint(); }
void CLKPangoTextMeasurer::MeasureABCWidth(LKABCWidthsRecord&) {}
void CLKPangoTextMeasurer::MeasureDirectWriteWidth(LKDirectWriteMetricsRecord&) {}
