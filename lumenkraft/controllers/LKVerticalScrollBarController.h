/*
 * Declares the controller that joins the scroll bar item to pointer input; it keeps just the hover
 * and drag state, while the range stays in the item.
 */
#pragma once

#include "lumenkraft/core/LKItemController.h"

namespace Core {

class CLKVerticalScrollBarItem;

// Drags the thumb or pages beside it and reports the wanted position with "onSetVScroll".
class CLKVerticalScrollBarController : public CLKItemController {
public:
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;

    bool IsDragging() const { return m_dragging; }

private:
    CLKVerticalScrollBarItem* Bar() const;
    void Report(float position);
    void OnEnter(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLeave(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPrimaryDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPrimaryUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMotion(CLKBaseItem* sender, const LKEventArgument& argument);

    bool m_hovering = false;
    bool m_dragging = false;
    // In range units, from the position to the pressed point; without it the thumb would jump when
    // first moved.
    float m_grabOffset = 0;
};

}  // namespace Core
