#pragma once

class CBaseExperienceScreen;

namespace Exp56 {

inline constexpr const char* kPaymentTray = "Tray";
inline constexpr const char* kLeftHotspot = "LeftHotspot";
inline constexpr const char* kRightHotspot = "RightHotspot";

// The width the customer tray spans: the window's design width, 1080 on a portrait stall (orientation 1 or 3) and
// 1920 otherwise. Wider, its totals and language button would stand outside a portrait window.
float TrayWidth();

// Adds, inactive, the customer tray (told it is on a payment screen) and the two hidden hotspots at their fixed
// frames, whatever the stall's orientation.
void AddPaymentTrayAndHotspots(CBaseExperienceScreen& screen, bool taskbarVisible, bool timelineVisibleWithoutCheckin);

}  // namespace Exp56
