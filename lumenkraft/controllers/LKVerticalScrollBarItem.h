#pragma once

#include "lumenkraft/core/LKItem.h"

// A vertical scroll range; the step is the scrolling item's only.
struct LKScrollRange {
    float position = 0;
    float minimum = 0;
    float maximum = 0;
    float page = 0;
    float step = 0;
};

namespace Core {

// Draws a bar with a thumb for a range; draws nothing while the whole range fits in one page.
class CLKVerticalScrollBarItem : public CLKItem {
public:
    CLKVerticalScrollBarItem();

    void CreateChildren() override;
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;

    void SetRange(const LKScrollRange& range);
    LKScrollRange GetRange() const;
    // Empty when there is nothing to scroll.
    LKRect ThumbRect() const;
    float PositionFromY(float y) const;
    bool IsBackgroundVisible() const { return m_backgroundVisible; }
    void SetBackgroundVisible(bool visible);

private:
    bool HasSomethingToScroll() const;

    float m_position = 0;
    float m_minimum = 0;
    float m_maximum = 0;
    float m_page = 0;
    bool m_backgroundVisible = false;
    LKColor m_backgroundColor;
    LKColor m_borderColor;
    LKColor m_thumbColor;
};

}  // namespace Core
