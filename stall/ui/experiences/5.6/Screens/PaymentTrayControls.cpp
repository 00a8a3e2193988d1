#include "stall/ui/experiences/5.6/Screens/PaymentTrayControls.h"

#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"

#include <memory>

namespace Exp56 {

namespace {

// Stand-in until the tray and hotspot controls exist: a plain item at the frame. The tray control is to be made
// here with SetTaskbarVisible (taskbarVisible) and SetOnPaymentScreen (true), the hotspots as "Hotspot" controls.
std::unique_ptr<CBaseExperienceControl> MakeStandIn() { return std::make_unique<CPackageItemControl>("Item", true); }

}  // namespace

void AddPaymentTrayAndHotspots(CBaseExperienceScreen& screen, bool taskbarVisible)
{
    static_cast<void>(taskbarVisible);
    screen.AddInactiveControl(kPaymentTray, "Tray", LKRect(0, 0, 1920, 160), MakeStandIn());
    screen.AddInactiveControl(kLeftHotspot, "Hotspot", LKRect(0, 830, 250, 250), MakeStandIn());
    screen.AddInactiveControl(kRightHotspot, "Hotspot", LKRect(1670, 830, 250, 250), MakeStandIn());
}

}  // namespace Exp56
