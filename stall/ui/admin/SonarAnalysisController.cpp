/*
 * Shows the sonar readings and leads back out of the sonar screen. ShowInfo copies four named
 * texts from the mode into the items below "Readings", and has to be called again for newer values
 * because nothing is stored here.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "stall/ui/admin/AdminUIMode.h"

#include <map>
#include <string>

namespace Admin {

void CSonarAnalysisController::Connect(bool connect)
{
    using Self = CSonarAnalysisController;
    Bind(connect, "leftSidebar.RunStopButton", "onClicked", this, &Self::OnRunStopClicked);
    Bind(connect, "leftSidebar.SaveButton", "onClicked", this, &Self::OnSaveClicked);
    Bind(connect, "leftSidebar.BackButton", "onClicked", this, &Self::OnBackClicked);
}

void CSonarAnalysisController::ShowInfo()
{
    CAdminUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    const std::map<std::string, std::string> values = mode->GetDiagnosticTexts();
    // Each name is both the key in the map and the item's name, so the two have to match.
    for (const char* name : { "SonarStatus", "SonarRange", "SonarProximity", "CarDetectionStatus" }) {
        const auto found = values.find(name);
        // A missing reading is written as empty text, so an older one does not stay on screen.
        SetItemText(std::string("Readings.") + name, found == values.end() ? std::string() : found->second);
    }
}

// The sonar screen has no run or save of its own yet: both buttons are bound and do nothing.
void CSonarAnalysisController::OnRunStopClicked(CLKBaseItem*, const LKEventArgument&) {}

void CSonarAnalysisController::OnSaveClicked(CLKBaseItem*, const LKEventArgument&) {}

void CSonarAnalysisController::OnBackClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSonarCancel();
    }
}

}  // namespace Admin
