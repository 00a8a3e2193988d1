#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

class CLKAnimation;
class CLKBaseItem;

// What the order controls of the two experiences share: a root item of the package with the order list filling
// it, and the root's transition animation, which goes with the control.
class COrderControlBase : public CBaseExperienceControl {
public:
    ~COrderControlBase() override;

    void Build() override;
    void OnTimerElapsed() override {}
    void OnOverlayShown() override { Refresh(); }

    CLKBaseItem* GetRootItem() const { return m_rootItem; }

protected:
    // Every order control's transition runs under this name, as the control's own: a phase may hold several.
    static constexpr const char* kTransition = "OrderControlTransition";
    CLKAnimation* StartTransition(float seconds);
    bool IsTransitionRunning() const;
    // Ends a running transition at its end values.
    void StopTransition();

    CLKBaseItem* m_rootItem = nullptr;
    CLKBaseItem* m_listItem = nullptr;
};
