/*
 * Builds the parts of a scrolling list and holds its scroll range. Changes made through the
 * setters go into m_range and then through PushRange, which copies the range to the bar, if there
 * is one, and redraws. The scroll area clips its children between Draw and DrawAfterChildren.
 */
#include "lumenkraft/controllers/LKScrollableItem.h"

#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/ILKCanvas.h"

void CLKScrollAreaItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("border-thickness",
                   CLKPropertyT<float>::NewForMember(properties, "border-thickness", &m_borderThickness));
}

void CLKScrollAreaItem::Draw(ILKCanvas* canvas)
{
    // y grows upwards: the strip left outside is at the top.
    LKRect clip = GetContentRect();
    clip.height -= m_borderThickness;
    canvas->PushClip(clip, 0);
}

// Pairs with the PushClip in Draw, so the clip covers the children and nothing drawn later.
void CLKScrollAreaItem::DrawAfterChildren(ILKCanvas* canvas) { canvas->PopClip(); }

namespace Core {

void CLKScrollableItem::CreateChildren()
{
    CLKItem::CreateChildren();
    auto* area = new CLKScrollAreaItem;
    area->Initialize();
    area->SetAnchors(LKAnchors::Fill);
    AddChild("__scrollarea__", area);
    m_scrollArea = area;

    // The cast gives null when the package manager returns nothing or another type; the list then
    // works without this part.
    if (auto* tracker = dynamic_cast<CLKItem*>(GetPackageManager().CreateItem("MouseTracker"))) {
        tracker->SetAnchors(LKAnchors::Fill);
        AddChild("__mousetracker__", tracker);
    }
    if (auto* bar = dynamic_cast<CLKVerticalScrollBarItem*>(GetPackageManager().CreateItem("VerticalScrollBar"))) {
        // Combining the enum values gives an integer, hence the cast. Top and bottom anchors set
        // the height, so the size below gives just the width.
        bar->SetAnchors(static_cast<LKAnchors::Value>(LKAnchors::Right | LKAnchors::Top | LKAnchors::Bottom));
        bar->SetPaddingRight(0);
        bar->SetSize(LKPoint(12, 0));
        AddChild("__vscrollbar__", bar);
        m_scrollBar = bar;
    }
    m_range.step = 10;
}

void CLKScrollableItem::Layout()
{
    CLKItem::Layout();
    // One page is the visible height, read after the base class has done its layout.
    SetScrollPage(GetHeight());
}

void CLKScrollableItem::PushRange()
{
    if (m_scrollBar) {
        m_scrollBar->SetRange(m_range);
    }
    Invalidate();
}

// Stores the position unchecked; CLKScrollableController::Clamp limits it beforehand.
void CLKScrollableItem::SetScrollPosition(float position)
{
    m_range.position = position;
    PushRange();
}

void CLKScrollableItem::SetScrollPage(float page)
{
    m_range.page = page;
    PushRange();
}

void CLKScrollableItem::SetScrollStep(float step)
{
    m_range.step = step;
    PushRange();
}

}  // namespace Core
