/*
 * Ties the calls a base item receives for parenting, attachment, focus, visibility and input to
 * one replaceable controller. Anchors pick the parent's edges to measure from, paddings give the
 * distances, and Layout turns both into a frame. The parent and attached flags are kept apart
 * because SetController connects a new controller only when both are set.
 */
#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKEnumTypes.h"

namespace Core {

class CLKItemController;

// An item with anchor-and-padding layout and one controller that gives it its behaviour.
class CLKItem : public CLKBaseItem {
public:
    CLKItem() = default;
    ~CLKItem() override;

    void CreateChildren() override;
    void RegisterProperties(CLKPropertyMap& properties) override;
    void OnFrameChanged() override;
    void OnVisibilityChanged() override;
    void Layout() override;
    void OnKeyFocus() override;
    void OnKeyFocusLost() override;
    bool HandleEvent(const CLKInputEvent& event) override;
    void OnParentSet() override;
    void OnParentCleared() override;
    void OnAttached() override;
    void OnDetached() override;

    // Takes ownership; the previous controller is disconnected and deleted.
    void SetController(CLKItemController* controller);
    CLKItemController* GetController() const { return m_controller; }

    // In the item's own coordinates, so the origin is 0, 0 wherever the frame sits.
    LKRect GetContentRect() const { return LKRect(0, 0, GetWidth(), GetHeight()); }

    // Store only: nothing is laid out until the next layout pass.
    LKAnchors::Value GetAnchors() const { return m_anchors; }
    void SetAnchors(LKAnchors::Value anchors) { m_anchors = anchors; }
    float GetPaddingLeft() const { return m_paddingLeft; }
    float GetPaddingTop() const { return m_paddingTop; }
    float GetPaddingRight() const { return m_paddingRight; }
    float GetPaddingBottom() const { return m_paddingBottom; }
    void SetPaddingLeft(float padding) { m_paddingLeft = padding; }
    void SetPaddingTop(float padding) { m_paddingTop = padding; }
    void SetPaddingRight(float padding) { m_paddingRight = padding; }
    void SetPaddingBottom(float padding) { m_paddingBottom = padding; }

private:
    bool m_hasParent = false;
    // Keeps a second OnAttached from connecting the controller again.
    bool m_itemAttached = false;
    CLKItemController* m_controller = nullptr;
    // None makes Layout leave the frame alone.
    LKAnchors::Value m_anchors = LKAnchors::None;
    // A padding counts only when its side is anchored or its axis is centred.
    float m_paddingLeft = 0;
    float m_paddingTop = 0;
    float m_paddingRight = 0;
    float m_paddingBottom = 0;
};

}  // namespace Core
