/*
 * Lets the administrator pick a stall type and then a network type, and sends the pair through the
 * mode. Each click stores a number, swaps the button for its selected twin and calls ApplyChoices,
 * which reveals the network group after the first choice and submits after the second. Submitting
 * resets this screen as well, so the order of steps around it matters.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "stall/ui/admin/AdminUIMode.h"

namespace Admin {

namespace {

constexpr const char* kStallGroup = "background_stalltype";
constexpr const char* kNetworkGroup = "background_networktype";
constexpr const char* kStallButtons[] = { "background_stalltype.StandardButton", "background_stalltype.PatioButton",
                                          "background_stalltype.DriveThruButton" };
constexpr const char* kNetworkButtons[] = { "background_networktype.WiredButton",
                                            "background_networktype.WirelessButton",
                                            "background_networktype.IDKButton" };
constexpr const char* kIDKText = "I Don't Know";

}  // namespace

void CSetupHardwareController::Connect(bool connect)
{
    using Self = CSetupHardwareController;
    Bind(connect, "background_stalltype.StandardButton", "onClicked", this, &Self::OnStandardClicked);
    Bind(connect, "background_stalltype.PatioButton", "onClicked", this, &Self::OnPatioClicked);
    Bind(connect, "background_stalltype.DriveThruButton", "onClicked", this, &Self::OnDriveThruClicked);
    Bind(connect, "background_networktype.WiredButton", "onClicked", this, &Self::OnWiredClicked);
    Bind(connect, "background_networktype.WirelessButton", "onClicked", this, &Self::OnWirelessClicked);
    Bind(connect, "background_networktype.IDKButton", "onClicked", this, &Self::OnNetworkIDKClicked);
    Bind(connect, "ContinueButton", "onClicked", this, &Self::OnContinueClicked);
}

void CSetupHardwareController::OnStandardClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseStallType(0, kStallButtons[0]);
}

void CSetupHardwareController::OnPatioClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseStallType(1, kStallButtons[1]);
}

void CSetupHardwareController::OnDriveThruClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseStallType(2, kStallButtons[2]);
}

void CSetupHardwareController::OnWiredClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseNetworkType(1, kNetworkButtons[0]);
}

void CSetupHardwareController::OnWirelessClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseNetworkType(0, kNetworkButtons[1]);
}

// Sends the same 0 as the wireless button; the two differ only in which button is shown as
// selected.
void CSetupHardwareController::OnNetworkIDKClicked(CLKBaseItem*, const LKEventArgument&)
{
    ChooseNetworkType(0, kNetworkButtons[2]);
}

void CSetupHardwareController::OnContinueClicked(CLKBaseItem*, const LKEventArgument&) { Submit(); }

// The whole group is reset first, so a changed mind leaves just one button selected. The twin's
// path is the button's path plus a suffix: PatioButton is hidden and PatioButtonSelected shown.
void CSetupHardwareController::ChooseStallType(int type, const char* button)
{
    m_stallType = type;
    ResetStallTypeButtons();
    SetItemVisible(button, false);
    SetItemVisible(StringFormat("%sSelected", button), true);
    m_stallTypeChosen = true;
    ApplyChoices();
}

void CSetupHardwareController::ChooseNetworkType(int type, const char* button)
{
    m_networkType = type;
    ResetNetworkTypeButtons();
    SetItemVisible(button, false);
    SetItemVisible(StringFormat("%sSelected", button), true);
    m_networkTypeChosen = true;
    ApplyChoices();
}

// A network type alone does nothing, since the pair is incomplete without a stall type.
void CSetupHardwareController::ApplyChoices()
{
    if (!m_stallTypeChosen) {
        return;
    }
    if (m_networkTypeChosen) {
        // Resets every admin screen, this one included, before the pair goes out.
        Submit();
    }
    // Tested again because Submit may have run Reset, which clears the flag; the network group
    // that Reset has just hidden then stays hidden.
    if (m_stallTypeChosen) {
        SetItemVisible(kNetworkGroup, true);
    }
}

// The stall type has to go first, because SendSetupHardware reads it back from the mode.
// Drive-through with wireless gives SetStallType(2), then SendSetupHardware(0).
void CSetupHardwareController::Submit()
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SetStallType(m_stallType);
        mode->SendSetupHardware(m_networkType);
    }
}

void CSetupHardwareController::ResetStallTypeButtons()
{
    for (const char* button : kStallButtons) {
        SetItemVisible(button, true);
        SetItemVisible(StringFormat("%sSelected", button), false);
    }
}

void CSetupHardwareController::ResetNetworkTypeButtons()
{
    for (const char* button : kNetworkButtons) {
        SetItemVisible(button, true);
        SetItemVisible(StringFormat("%sSelected", button), false);
    }
}

// Clears the flags but leaves m_stallType and m_networkType alone: Submit still reads
// m_networkType after SetStallType has triggered this reset. Clearing it here would send a wrong
// network type.
void CSetupHardwareController::Reset()
{
    ResetStallTypeButtons();
    ResetNetworkTypeButtons();
    m_stallTypeChosen = false;
    m_networkTypeChosen = false;
    SetItemVisible(kStallGroup, true);
    SetItemVisible(kNetworkGroup, false);
    for (const char* button : kStallButtons) {
        SetItemBool(button, "disabled", false);
    }
    SetItemText("background_networktype.IDKButton", kIDKText);
    SetItemText("background_networktype.IDKButtonSelected", kIDKText);
    SetItemVisible("ContinueButton", false);
}

}  // namespace Admin
