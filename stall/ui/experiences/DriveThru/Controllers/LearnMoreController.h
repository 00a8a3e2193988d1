#pragma once

#include "stall/ui/experiences/5.6/Controllers/LearnMoreController.h"

namespace ExpDriveThru {

// The DriveThru learn-more modal: the 5.6 one with a plain touch area and a slide-out without a fade; it tells
// the DriveThru driver when it has closed.
// Children it makes under the modal item: "base" ("image", "textOverlay", "mouseArea") and
// "backButtonLayer"."backButton".
class CLearnMoreController : public Exp56::CLearnMoreController {
public:
    CLearnMoreController()
        : Exp56::CLearnMoreController(Look { false, false })
    {}

    // The driver's names for the steps of opening the modal.
    void Build() { BuildModal(); }
    void Enter() { PlayEnter(); }

protected:
    void TellDriverClosed() override;
};

// One tab of the DriveThru tabbed control, as the 5.6 one.
// Children it makes: "imageLayer"."image", "backgroundRect", "selectionIndicatorItem", "mouseArea"; it raises
// "onClicked".
class CTabController : public Exp56::CTabController {};

}  // namespace ExpDriveThru
