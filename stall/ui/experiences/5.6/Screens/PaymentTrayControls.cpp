/*
 * Supplies the design frames and the shared tray and hotspots that the payment and tip screens add
 * in Build, then activate by name.
 */
#include "stall/ui/experiences/5.6/Screens/PaymentTrayControls.h"

#include "stall/ui/experiences/5.6/Controls/OrderControls.h"
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "utilities/configuration/Configuration.h"

#include <memory>

namespace Exp56 {

float TrayWidth()
{
    // Read afresh on each call; without a configuration the orientation is 0, which gives the
    // landscape width.
    const int orientation = g_pConfiguration ? g_pConfiguration->GetInt("App", "StallOrientation") : 0;
    return orientation == 1 || orientation == 3 ? 1080.0f : 1920.0f;
}

LKRect WindowDesignFrame()
{
    const float width = TrayWidth();
    return LKRect(0, 0, width, width < 1920.0f ? 1920.0f : 1080.0f);
}

void AddPaymentTrayAndHotspots(CBaseExperienceScreen& screen, bool taskbarVisible, bool timelineVisibleWithoutCheckin)
{
    auto tray = std::make_unique<CTrayControl>();
    // The flags are copied into the tray now, so a screen's taskbar setting must be made before
    // its Build.
    tray->SetTaskbarVisible(taskbarVisible);
    tray->SetTimelineVisibleWithoutCheckin(timelineVisibleWithoutCheckin);
    tray->SetOnPaymentScreen(true);
    screen.AddInactiveControl(kPaymentTray, "Tray", LKRect(0, 0, TrayWidth(), 160), std::move(tray));
    // The squares meet the bottom corners of a 1920x1080 design: 830 + 250 = 1080 and 1670 + 250 =
    // 1920.
    screen.AddInactiveControl(kLeftHotspot, "Hotspot", LKRect(0, 830, 250, 250), std::make_unique<CHotspotControl>());
    screen.AddInactiveControl(kRightHotspot, "Hotspot", LKRect(1670, 830, 250, 250),
                              std::make_unique<CHotspotControl>());
}

}  // namespace Exp56
