#include "stall/ui/admin/AdminControllers.h"

#include "stall/ui/admin/AdminUIMode.h"

namespace Admin {

void CSonarAnalysisController::Connect(bool connect)
{
    using Self = CSonarAnalysisController;
    Bind(connect, "leftSidebar.RunStopButton", "onClicked", this, &Self::OnRunStopClicked);
    Bind(connect, "leftSidebar.SaveButton", "onClicked", this, &Self::OnSaveClicked);
    Bind(connect, "leftSidebar.BackButton", "onClicked", this, &Self::OnBackClicked);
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
