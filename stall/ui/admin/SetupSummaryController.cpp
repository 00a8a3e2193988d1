/*
 * Shows the collected setup values as text for a last check and passes the operator's decision on
 * to the mode. Reset reads the values from the mode and turns the numeric codes into words through
 * the static text functions, while the three buttons send a new red button choice, a retry or the
 * save. The controller keeps no copy of the values, so a change shows only after another Reset.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "stall/ui/admin/AdminUIMode.h"

namespace Admin {

// Codes other than 1 and 2, such as 0 or 7, read as "Standard".
const char* CSetupSummaryController::StallTypeText(int type)
{
    switch (type) {
    case 1:
        return "Patio";
    case 2:
        return "DriveThru";
    default:
        return "Standard";
    }
}

const char* CSetupSummaryController::NetworkTypeText(int type) { return type == 1 ? "Wired" : "Wireless"; }

// The codes are those CSetupTimezoneController sends; 3 and anything outside 0 to 2 read as
// Pacific.
const char* CSetupSummaryController::TimeZoneText(int zone)
{
    switch (zone) {
    case 0:
        return "Eastern Standard Time";
    case 1:
        return "Central Standard Time";
    case 2:
        return "Mountain Standard Time";
    default:
        return "Pacific Standard Time";
    }
}

// Any nonzero code reads as "Tarvex", 0 as "IDTech".
const char* CSetupSummaryController::RedButtonText(int provider) { return provider != 0 ? "Tarvex" : "IDTech"; }

void CSetupSummaryController::Connect(bool connect)
{
    using Self = CSetupSummaryController;
    Bind(connect, "background.reconfigure_redbtn", "onClicked", this, &Self::OnReconfigureRedButtonClicked);
    Bind(connect, "background.retry", "onClicked", this, &Self::OnRetryClicked);
    Bind(connect, "background.save", "onClicked", this, &Self::OnSaveClicked);
}

void CSetupSummaryController::Reset()
{
    CAdminUIMode* mode = GetUIMode();
    // In other layouts the texts stay as they are and the setup values are not read.
    if (!mode || mode->GetCurrentLayout() != CAdminUIMode::SetupSummary) {
        return;
    }
    const SetupValues& values = mode->GetSetupValues();
    SetItemText("Values.hardware_type", StallTypeText(values.stallType));
    SetItemText("Values.hardware_network", NetworkTypeText(values.networkType));
    SetItemText("Values.stall_number", StringFormat("%d", values.stallNumber));
    SetItemText("Values.store_number", StringFormat("%d", values.storeNumber));
    SetItemText("Values.time_zone", TimeZoneText(values.timeZone));
    SetItemText("Values.red_button_type", RedButtonText(values.redButtonProvider));
}

void CSetupSummaryController::OnReconfigureRedButtonClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendRetryRedButtonManual();
    }
}

void CSetupSummaryController::OnRetryClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupRetry();
    }
}

void CSetupSummaryController::OnSaveClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupSave();
    }
}

}  // namespace Admin
