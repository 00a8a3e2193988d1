/*
 * Places an item inside its parent from anchors and paddings, and passes life, focus, visibility
 * and input calls on to a controller it owns. The controller is optional, so each forwarding call
 * tests for null first. Two flags record whether the item has a parent and whether it is attached;
 * SetController reads them to bring a controller that arrives late up to the item's present state.
 * Property setters only store values, which Layout picks up on its next run.
 */
#include "lumenkraft/core/LKItem.h"

#include "lumenkraft/core/LKItemController.h"

namespace Core {

CLKItem::~CLKItem()
{
    delete m_controller;
    m_controller = nullptr;
}

void CLKItem::CreateChildren()
{
    if (m_controller) {
        m_controller->CreateChildren();
    }
}

void CLKItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKBaseItem::RegisterProperties(properties);
    // Each property lives in the map's storage and reaches its value through a raw pointer to this
    // item, so the item must outlive any use of it.
    properties.Add("anchors", new (properties) CLKPropertyT<LKAnchors::Value>(
                                  "anchors", LKPropertyBinding<LKAnchors::Value>::ForAccessors(
                                                 this, &CLKItem::GetAnchors, &CLKItem::SetAnchors)));
    properties.Add("padding-left",
                   CLKPropertyT<float>::NewForAccessors(properties, "padding-left", this, &CLKItem::GetPaddingLeft,
                                                        &CLKItem::SetPaddingLeft));
    properties.Add("padding-top",
                   CLKPropertyT<float>::NewForAccessors(properties, "padding-top", this, &CLKItem::GetPaddingTop,
                                                        &CLKItem::SetPaddingTop));
    properties.Add("padding-right",
                   CLKPropertyT<float>::NewForAccessors(properties, "padding-right", this, &CLKItem::GetPaddingRight,
                                                        &CLKItem::SetPaddingRight));
    properties.Add("padding-bottom",
                   CLKPropertyT<float>::NewForAccessors(properties, "padding-bottom", this, &CLKItem::GetPaddingBottom,
                                                        &CLKItem::SetPaddingBottom));
}

void CLKItem::OnFrameChanged()
{
    if (m_controller) {
        m_controller->OnFrameChanged();
    }
}

void CLKItem::OnVisibilityChanged()
{
    if (!m_controller) {
        return;
    }
    // The state is read here and not passed in, so it must already hold its new value when this is
    // called.
    if (IsVisible()) {
        m_controller->OnShow();
    } else {
        m_controller->OnHide();
    }
}

void CLKItem::Layout()
{
    CLKBaseItem* parent = GetParent();
    if (m_anchors == LKAnchors::None || !parent) {
        return;
    }
    const float parentWidth = parent->GetWidth();
    const float parentHeight = parent->GetHeight();
    LKRect frame = GetFrame();

    // The low half holds the horizontal anchors and the high half the vertical ones, so each axis
    // is solved alone: Fill, 0x30003, gives Left | Right here and Top | Bottom below. A mix
    // without a case, such as Left with HorizontalCenter, leaves its axis unchanged.
    switch (m_anchors & 0xFFFFu) {
    case LKAnchors::Left:
        frame.x = m_paddingLeft;
        break;
    case LKAnchors::Right:
        frame.x = parentWidth - m_paddingRight - frame.width;
        break;
    case LKAnchors::Left | LKAnchors::Right:
        frame.x = m_paddingLeft;
        // With both edges fixed the width follows: a parent 200 wide with paddings 10 and 20 gives
        // x 10 and width 170.
        frame.width = parentWidth - m_paddingRight - m_paddingLeft;
        break;
    case LKAnchors::HorizontalCenter:
        frame.x = parentWidth * 0.5f - frame.width * 0.5f + m_paddingLeft - m_paddingRight;
        break;
    default:
        break;
    }

    // y grows upwards: "top" measures from the parent's upper edge.
    switch (m_anchors & 0xFFFF0000u) {
    case LKAnchors::Top:
        // Parent height 100, top padding 5 and height 20 give y 75, which puts the upper edge at
        // 95.
        frame.y = parentHeight - m_paddingTop - frame.height;
        break;
    case LKAnchors::Bottom:
        frame.y = m_paddingBottom;
        break;
    case LKAnchors::Top | LKAnchors::Bottom:
        frame.y = m_paddingBottom;
        frame.height = parentHeight - m_paddingBottom - m_paddingTop;
        break;
    case LKAnchors::VerticalCenter:
        frame.y = parentHeight * 0.5f - frame.height * 0.5f + m_paddingTop - m_paddingBottom;
        break;
    default:
        break;
    }

    SetFrame(frame);
    Invalidate();
}

void CLKItem::OnKeyFocus()
{
    SetHasKeyFocus(true);
    if (m_controller) {
        m_controller->OnKeyFocus();
    }
}

void CLKItem::OnKeyFocusLost()
{
    SetHasKeyFocus(false);
    if (m_controller) {
        m_controller->OnKeyFocusLost();
    }
}

bool CLKItem::HandleEvent(const CLKInputEvent& event)
{
    return m_controller ? m_controller->HandleEvent(event) : false;
}

void CLKItem::OnParentSet()
{
    m_hasParent = true;
    if (IsVisible() && GetResponderChain() && m_controller) {
        m_controller->OnShow();
    }
}

void CLKItem::OnParentCleared() { m_hasParent = false; }

void CLKItem::OnAttached()
{
    // A repeated call must not connect the controller twice; OnDetached clears the flag for the
    // next attach.
    if (m_itemAttached) {
        return;
    }
    m_itemAttached = true;
    if (m_controller) {
        m_controller->Connect(true);
        m_controller->OnAttached();
    }
}

void CLKItem::OnDetached()
{
    m_itemAttached = false;
    if (m_controller) {
        m_controller->OnHide();
        m_controller->Connect(false);
        m_controller->OnDetached();
    }
}

void CLKItem::SetController(CLKItemController* controller)
{
    if (m_controller) {
        // Sent whether or not the old controller was connected, so Connect(false) has to be
        // harmless when there is nothing to disconnect.
        m_controller->Connect(false);
        m_controller->DeclareEvents(false);
        if (m_itemAttached) {
            m_controller->OnHide();
        }
        if (m_hasParent) {
            m_controller->Connect(false);
            m_controller->OnDetached();
        }
        delete m_controller;
    }
    m_controller = controller;
    if (!controller) {
        return;
    }
    // The item comes first, because the controller's own helpers do nothing without one. Events
    // are declared before Connect(true), so they exist by the time handlers are connected.
    controller->SetItem(this);
    controller->RegisterProperties(GetProperties());
    controller->DeclareEvents(true);
    if (m_hasParent && m_itemAttached) {
        controller->Connect(true);
        controller->OnAttached();
        controller->OnShow();
    }
}

}  // namespace Core
