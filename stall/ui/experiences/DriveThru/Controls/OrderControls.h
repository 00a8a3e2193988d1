#pragma once

#include "stall/ui/experiences/5.6/Controls/OrderControls.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "stall/ui/experiences/OrderConfirmation/OrderControlBase.h"

#include <string>

class CLKBaseItem;

namespace ExpDriveThru {

class COrderConfirmationList;

// The DriveThru order list on the screen: fed with the driver's receipt and suggestion, emptied when an order
// starts, and lowered by its scroll position and raised again for "Total".
// Children it makes: root "OrderControl" with "OrderConfirmationList".
class COrderControl : public COrderControlBase {
public:
    void PlayAnimation(const std::string& name) override;
    bool IsAnimationFinished(const std::string& name) override;
    void Show() override;
    void Hide() override;
    void Refresh() override;
    void OnEvent(const std::string& eventName, void* data) override;

    COrderConfirmationList* GetList() const;
};

// An invisible corner that asks for the admin module after a two-second hold.
class CHotspotControl : public Exp56::CHotspotControl {
protected:
    void Request(CRetailUIMode& mode) override;
};

}  // namespace ExpDriveThru
