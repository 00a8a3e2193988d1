#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

#include <string>

class CLKBaseItem;

// A control that is one item of a script type from the experience's packages, shown under "MainId.base" by its
// control name and kept between showings.
class CPackageItemControl : public CBaseExperienceControl {
public:
    // With placeAtFrame the item sits at the control's frame instead of filling the base.
    explicit CPackageItemControl(std::string itemType, bool placeAtFrame = false);
    ~CPackageItemControl() override;

    void Build() override;
    void OnTimerElapsed() override {}
    void Show() override;
    void Hide() override;

    // Null before Build, or when no package has the type.
    CLKBaseItem* GetItem() const { return m_item; }

private:
    std::string m_itemType;
    bool m_placeAtFrame = false;
    // Owned; lent to "MainId.base" while shown.
    CLKBaseItem* m_item = nullptr;
};
