/*
 * Shows the state of the stall as a page of texts and turns the menu buttons into requests to the
 * mode. ShowInfo takes one set of named values from the mode, fills the two composed titles, then
 * walks a table that pairs each text item with its value. Nothing is kept between calls, so each
 * ShowInfo rewrites the whole page. The click handlers only forward, and do nothing without a
 * mode.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/admin/AdminUIMode.h"

#include <map>

namespace Admin {

namespace {

// The value texts and the value each one shows, in the order they are written.
struct ValueRow {
    const char* path;
    const char* name;
};

// A null name marks the row whose text ShowInfo works out itself, here the computer name. A new
// plain value needs just another row.
constexpr ValueRow kValues[] = {
    { "Values.Store", "Store" },
    { "Values.Stall", "Stall" },
    { "Values.ComputerName", nullptr },
    { "Values.SystemTime", "SysTime" },
    { "Values.IPAddress", "IPAdd" },
    { "Values.Subnet", "Subnet" },
    { "Values.Gateway", "Gateway" },
    { "Values.PrimaryDNS", "PrimDNS" },
    { "Values.SecondaryDNS", "SecDNS" },
    { "Values.AccessPoint", "AccPntConn" },
    { "Values.StoreConn", "StoreConn" },
    { "Values.CardReaderStatus", "CardReaderStatus" },
    { "Values.CarDetectionStatus", "CarDetectionStatus" },
    { "Values.RedPressmon", "RedBtnStatus" },
    { "Values.CurrentVersion", "CurrVers" },
    { "ImageVersion.Text", "ImageVers" },
};

}  // namespace

void CStallDiagnosticsController::Connect(bool connect)
{
    using Self = CStallDiagnosticsController;
    Bind(connect, "TopMenu.StallSetupButton", "onClicked", this, &Self::OnStallSetupClicked);
    Bind(connect, "TopMenu.LogOffButton", "onClicked", this, &Self::OnLogOffClicked);
    Bind(connect, "TopMenu.RestartButton", "onClicked", this, &Self::OnRestartClicked);
    Bind(connect, "ContinueButton", "onClicked", this, &Self::OnContinueClicked);
    Bind(connect, "TopMenu.RefreshButton", "onClicked", this, &Self::OnRefreshClicked);
    Bind(connect, "TopMenu.SonarButton", "onClicked", this, &Self::OnSonarClicked);
}

void CStallDiagnosticsController::ShowInfo()
{
    CAdminUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    // Held in a local for the whole method, because the lambda below returns pointers into its
    // strings.
    const std::map<std::string, std::string> values = mode->GetDiagnosticTexts();
    // A name the map lacks reads as the empty text.
    auto value = [&values](const char* name) -> const char* {
        const auto found = values.find(name);
        return found == values.end() ? "" : found->second.c_str();
    };
    // Missing values leave gaps in the title: without both it reads "Store Connection (IP: , Port#
    // )".
    SetItemText("Titles.StoreConnection",
                StringFormat("Store Connection (IP: %s, Port# %s)", value("StoreIP"), value("StorePort")));
    SetItemText("Titles.CardDetectStatus",
                StringFormat("Car Detection Status (Sonar: %s, Range: %s, Prox: %s)", value("SonarStatus"),
                             value("SonarRange"), value("SonarProximity")));
    // Kept as std::string so that the comparison below is by text and not by pointer. With
    // CompName "A" and RegistryName "B" the row shows "Restart Required!"; with both missing the
    // two empty texts are equal and the row is empty.
    const std::string computerName = value("CompName");
    // A pending name differing from the active one takes effect only at the next start.
    const std::string computerText = computerName == value("RegistryName") ? computerName : "Restart Required!";
    for (const ValueRow& row : kValues) {
        // value() must not get the null name, so the marked row takes computerText instead.
        SetItemText(row.path, row.name ? std::string(value(row.name)) : computerText);
    }
    // Asked anew on each call, so the button appears or goes with the next ShowInfo.
    SetItemVisible("TopMenu.RefreshButton", mode->IsRefreshShown());
}

void CStallDiagnosticsController::OnStallSetupClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupRequest();
    }
}

void CStallDiagnosticsController::OnLogOffClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendLogoff();
    }
}

void CStallDiagnosticsController::OnRestartClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendRestart();
    }
}

void CStallDiagnosticsController::OnContinueClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->RequestExit();
    }
}

void CStallDiagnosticsController::OnRefreshClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendRefreshPayment();
    }
}

void CStallDiagnosticsController::OnSonarClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendShowSonar();
    }
}

}  // namespace Admin
