/*
 * Lets the operator pick one of four time zones by touch and sends the pick to the mode as a
 * number. Pressing a zone previews its highlight, releasing it returns to the empty one, and a
 * click stores the zone's name, highlights it and sends its code. The zone table drives the
 * bindings, the highlights and the codes alike, so its order matters throughout.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "stall/ui/admin/AdminUIMode.h"

#include <iterator>

namespace Admin {

namespace {

constexpr const char* kNoSelection = "No Selected Time";
constexpr const char* kNoSelectionHighlight = "TimeZoneRect.NoSelection";

// The zones in code order: the kept name, the touch area and the highlight.
struct Zone {
    const char* name;
    const char* area;
    const char* highlight;
};
// The index is the code sent to the mode: 0 Eastern, 1 Central, 2 Mountain, 3 Pacific. The handler
// lists in Connect and the numbers in the click and press handlers follow the same order.
constexpr Zone kZones[] = {
    { "Eastern Standard Time", "TimeZoneRect.EasternMouseAreaRect.MouseArea", "TimeZoneRect.EasternTZ" },
    { "Central Standard Time", "TimeZoneRect.CentralMouseAreaRect.MouseArea", "TimeZoneRect.CentralTZ" },
    { "Mountain Standard Time", "TimeZoneRect.MountainMouseAreaRect.MouseArea", "TimeZoneRect.MountainTZ" },
    { "Pacific Standard Time", "TimeZoneRect.PacificMouseAreaRect.MouseArea", "TimeZoneRect.PacificTZ" },
};

// The order the highlights are hidden in.
constexpr const char* kHighlights[] = { kNoSelectionHighlight, "TimeZoneRect.PacificTZ", "TimeZoneRect.MountainTZ",
                                        "TimeZoneRect.CentralTZ", "TimeZoneRect.EasternTZ" };

}  // namespace

void CSetupTimezoneController::Connect(bool connect)
{
    using Self = CSetupTimezoneController;
    using Handler = void (Self::*)(CLKBaseItem*, const LKEventArgument&);
    const Handler clicked[] = { &Self::OnEasternClicked, &Self::OnCentralClicked, &Self::OnMountainClicked,
                                &Self::OnPacificClicked };
    const Handler pressed[] = { &Self::OnEasternPressed, &Self::OnCentralPressed, &Self::OnMountainPressed,
                                &Self::OnPacificPressed };
    for (size_t zone = 0; zone < std::size(kZones); ++zone) {
        Bind(connect, kZones[zone].area, "onPrimaryClick", this, clicked[zone]);
        Bind(connect, kZones[zone].area, "onPrimaryDown", this, pressed[zone]);
        Bind(connect, kZones[zone].area, "onPrimaryUp", this, &Self::OnZoneReleased);
    }
}

void CSetupTimezoneController::OnEasternClicked(CLKBaseItem*, const LKEventArgument&) { ClickZone(0); }
void CSetupTimezoneController::OnCentralClicked(CLKBaseItem*, const LKEventArgument&) { ClickZone(1); }
void CSetupTimezoneController::OnMountainClicked(CLKBaseItem*, const LKEventArgument&) { ClickZone(2); }
void CSetupTimezoneController::OnPacificClicked(CLKBaseItem*, const LKEventArgument&) { ClickZone(3); }

void CSetupTimezoneController::OnEasternPressed(CLKBaseItem*, const LKEventArgument&)
{
    ShowHighlight(kZones[0].highlight);
}

void CSetupTimezoneController::OnCentralPressed(CLKBaseItem*, const LKEventArgument&)
{
    ShowHighlight(kZones[1].highlight);
}

void CSetupTimezoneController::OnMountainPressed(CLKBaseItem*, const LKEventArgument&)
{
    ShowHighlight(kZones[2].highlight);
}

void CSetupTimezoneController::OnPacificPressed(CLKBaseItem*, const LKEventArgument&)
{
    ShowHighlight(kZones[3].highlight);
}

// Changes the highlight only; m_selectedZone stays, so a press without a click neither alters the
// choice nor sends anything.
void CSetupTimezoneController::OnZoneReleased(CLKBaseItem*, const LKEventArgument&)
{
    ShowHighlight(kNoSelectionHighlight);
}

// The index goes into kZones unchecked and must be 0 to 3.
void CSetupTimezoneController::ClickZone(int zone)
{
    SelectTimezone(kZones[zone].name);
    SendSelection();
}

// A name not in kZones, kNoSelection among them, clears the choice; Reset uses this path.
void CSetupTimezoneController::SelectTimezone(const CTString& zone)
{
    for (const Zone& known : kZones) {
        if (zone == known.name) {
            m_selectedZone = known.name;
            ShowHighlight(known.highlight);
            return;
        }
    }
    m_selectedZone = kNoSelection;
    ShowHighlight(kNoSelectionHighlight);
}

void CSetupTimezoneController::SendSelection()
{
    // Pacific is the default, so the loop tests just the first three zones. "Mountain Standard
    // Time" gives 2, while Pacific and an empty choice both give 3.
    int code = 3;
    for (int zone = 0; zone < 3; ++zone) {
        if (m_selectedZone == kZones[zone].name) {
            code = zone;
        }
    }
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupTimezone(code);
    }
}

void CSetupTimezoneController::ShowHighlight(const char* highlight)
{
    // The new highlight is shown before the others are hidden, so there is no step in between with
    // none visible.
    SetItemVisible(highlight, true);
    for (const char* other : kHighlights) {
        // Compared as text: the paths are written out in both kZones and kHighlights, and equal
        // literals need not share an address.
        if (CTString(other) != highlight) {
            SetItemVisible(other, false);
        }
    }
}

void CSetupTimezoneController::Reset() { SelectTimezone(kNoSelection); }

}  // namespace Admin
