#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"
#include "stall/ui/experiences/OrderConfirmation/OrderControlBase.h"

#include <string>

class CLKBaseItem;
class CRetailUIMode;
struct LKEventArgument;

namespace Exp56 {

class COrderConfirmationList;

// The order confirmation list on the screen: fed with the driver's receipt and suggestion, scrolled by the
// driver's broadcasts, slid up and faded out on "FadeOut".
class COrderControl : public COrderControlBase {
public:
    void PlayAnimation(const std::string& name) override;
    bool IsAnimationFinished(const std::string& name) override;
    void Show() override;
    void Hide() override;
    void Refresh() override;
    void OnOverlayHidden() override {}
    void OnEvent(const std::string& eventName, void* data) override;
    void SetOverlayActive(bool) override {}
    void OnActionPressed(const std::string&, const CExperienceAsset&, const LKRect&) override {}

    COrderConfirmationList* GetList() const;
};

// An invisible area that asks for carhop assist after a two-second hold.
class CHotspotControl : public CBaseExperienceControl {
public:
    CHotspotControl() = default;
    ~CHotspotControl() override;

    void Build() override;
    void OnTimerElapsed() override {}
    void Show() override;
    void Hide() override;
    void OnEvent(const std::string&, void*) override {}
    void SetOverlayActive(bool) override {}
    void OnActionPressed(const std::string&, const CExperienceAsset&, const LKRect&) override {}

    CLKBaseItem* GetHotspotItem() const { return m_hotspotItem; }

protected:
    // What the hold asks the retail mode for.
    virtual void Request(CRetailUIMode& mode);

private:
    void OnTriggered(CLKBaseItem*, const LKEventArgument&);

    CLKBaseItem* m_hotspotItem = nullptr;
};

}  // namespace Exp56
