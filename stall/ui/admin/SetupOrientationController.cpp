/*
 * Turns a click on one of four arrows into an orientation from 0 to 3 and sends it through the
 * mode. The arrow's index is combined with the display's present orientation, read through a
 * replaceable function that all instances share.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "stall/ui/admin/AdminUIMode.h"
#include "stall/utility/EnvironmentUtil.h"

namespace Admin {

namespace {
CSetupOrientationController::OrientationReader g_readOrientation = &GetDisplayOrientation;
}  // namespace

void CSetupOrientationController::SetOrientationReader(OrientationReader reader)
{
    // A null reader brings the real one back, so OnArrowClicked can call the pointer without a
    // test.
    g_readOrientation = reader ? reader : &GetDisplayOrientation;
}

int CSetupOrientationController::OrientationFor(int arrow, int display)
{
    if (display < 0 || display > 3) {
        display = arrow;
    }
    // The remainder wraps the sum into 0 to 3: arrow 3 on a display at 2 gives 5 % 4 = 1.
    return (arrow + display) % 4;
}

void CSetupOrientationController::Connect(bool connect)
{
    using Self = CSetupOrientationController;
    Bind(connect, "TopArrowLayer.TopArrow", "onClicked", this, &Self::OnTopClicked);
    Bind(connect, "LeftArrowLayer.LeftArrow", "onClicked", this, &Self::OnLeftClicked);
    Bind(connect, "BottomArrowLayer.BottomArrow", "onClicked", this, &Self::OnBottomClicked);
    Bind(connect, "RightArrowLayer.RightArrow", "onClicked", this, &Self::OnRightClicked);
}

void CSetupOrientationController::OnTopClicked(CLKBaseItem*, const LKEventArgument&) { OnArrowClicked(0); }
void CSetupOrientationController::OnLeftClicked(CLKBaseItem*, const LKEventArgument&) { OnArrowClicked(1); }
void CSetupOrientationController::OnBottomClicked(CLKBaseItem*, const LKEventArgument&) { OnArrowClicked(2); }
void CSetupOrientationController::OnRightClicked(CLKBaseItem*, const LKEventArgument&) { OnArrowClicked(3); }

void CSetupOrientationController::OnArrowClicked(int arrow)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupOrientation(OrientationFor(arrow, g_readOrientation()));
    }
}

}  // namespace Admin
