#pragma once

#include "lumenkraft/core/LKRect.h"

class CBaseExperienceScreen;

namespace Exp56 {

inline constexpr const char* kPaymentTray = "Tray";
inline constexpr const char* kLeftHotspot = "LeftHotspot";
inline constexpr const char* kRightHotspot = "RightHotspot";

// The width the customer tray spans: the window's design width, 1080 on a portrait stall (orientation 1 or 3) and
// 1920 otherwise. Wider, its totals and language button would stand outside a portrait window.
float TrayWidth();
// The frame of a payment or tip screen's main controls: the whole window at its design size, 1080x1920 on a
// portrait stall and 1920x1080 otherwise.
LKRect WindowDesignFrame();

// Adds, inactive, the customer tray (told it is on a payment screen) and the two hidden hotspots at their fixed
// frames, whatever the stall's orientation.
void AddPaymentTrayAndHotspots(CBaseExperienceScreen& screen, bool taskbarVisible, bool timelineVisibleWithoutCheckin);

}  // namespace Exp56
