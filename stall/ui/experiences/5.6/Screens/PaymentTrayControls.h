#pragma once

class CBaseExperienceScreen;

namespace Exp56 {

inline constexpr const char* kPaymentTray = "Tray";
inline constexpr const char* kLeftHotspot = "LeftHotspot";
inline constexpr const char* kRightHotspot = "RightHotspot";

// Adds, inactive, the customer tray (told it is on a payment screen) and the two hidden hotspots at their fixed
// frames, whatever the stall's orientation.
void AddPaymentTrayAndHotspots(CBaseExperienceScreen& screen, bool taskbarVisible, bool timelineVisibleWithoutCheckin);

}  // namespace Exp56
