#pragma once

#include "lumenkraft/controllers/LKKeyFocusController.h"

namespace Core {
class CLKScrollableItem;
}

// Base of the controllers of scrolling lists: wheel and keys move the position inside the range; the bar
// shows while the pointer is over the list or the list holds the key focus.
class CLKScrollableController : public CLKKeyFocusController {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Connect(bool connect) override;
    void OnAttached() override;
    void OnFrameChanged() override;
    void OnKeyFocus() override;
    void OnKeyFocusLost() override;
    bool OnWheel(const LKPoint& position, float wheelY) override;
    bool OnKeyDown(int virtualKey, int flags) override;

    float GetPosition() const { return m_position; }
    bool IsScrollBarEnabled() const { return m_scrollBarEnabled; }
    void SetScrollBarEnabled(bool enabled);
    // Keeps the position inside the range and hands it to the item.
    void Clamp();

private:
    Core::CLKScrollableItem* List() const;
    void ShowScrollBar(bool show);
    void OnSetVScroll(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnEnter(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLeave(CLKBaseItem* sender, const LKEventArgument& argument);

    bool m_scrollBarEnabled = true;
    float m_position = 0;
    bool m_pointerInside = false;
};
