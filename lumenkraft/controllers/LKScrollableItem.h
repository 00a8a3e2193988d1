#pragma once

#include "lumenkraft/controllers/LKVerticalScrollBarItem.h"
#include "lumenkraft/core/LKItem.h"

// Clips its children to its content, less a strip of the border's thickness at the top.
class CLKScrollAreaItem : public Core::CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    void DrawAfterChildren(ILKCanvas* canvas) override;

private:
    float m_borderThickness = 0;
};

namespace Core {

class CLKVerticalScrollBarItem;

// Base of scrolling lists: a scroll area for the content, a pointer tracker and a vertical bar. Derived
// items set the range's minimum and maximum from their content and place it in the area from the position.
class CLKScrollableItem : public CLKItem {
public:
    void CreateChildren() override;
    void Layout() override;
    virtual void SetScrollPosition(float position);

    CLKItem* GetScrollArea() const { return m_scrollArea; }
    CLKVerticalScrollBarItem* GetScrollBar() const { return m_scrollBar; }
    const LKScrollRange& GetScrollRange() const { return m_range; }
    void SetScrollPage(float page);
    void SetScrollStep(float step);

protected:
    // No setters: derived items write them directly.
    float& ScrollMinimum() { return m_range.minimum; }
    float& ScrollMaximum() { return m_range.maximum; }

private:
    void PushRange();

    CLKVerticalScrollBarItem* m_scrollBar = nullptr;
    CLKItem* m_scrollArea = nullptr;
    LKScrollRange m_range;
};

}  // namespace Core
