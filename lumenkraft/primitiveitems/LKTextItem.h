#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/render/ILKCanvas.h"

namespace Core {

// Text in one colour and font, laid out in the item's rectangle and clipped to it.
class CLKTextItem : public CLKItem {
public:
    CLKTextItem();

    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;

    const CTString& GetText() const { return m_text; }
    void SetText(const CTString& text);
    // Measured by the host; 0 while the item reaches no host.
    float GetTextWidth() const;

    const LKFont& GetFont() const { return m_font; }
    const LKTextLayout& GetTextLayout() const { return m_layout; }
    LKColor GetColor() const { return m_color; }
    // Multiplies the font size at drawing and measuring; the "font-size" a script gave is kept.
    float GetTextScale() const { return m_textScale; }
    void SetTextScale(float scale);

private:
    LKFont ScaledFont() const;

    LKColor m_color = LKColor(0xFF000000);
    LKFont m_font;
    LKTextLayout m_layout;
    CTString m_text;
    float m_textScale = 1.0f;
};

}  // namespace Core
