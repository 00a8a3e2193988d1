/*
 * Brings the admin layout to a known state: it resets the screens, hides them and shows the one
 * the mode's current layout number selects. One table pairs each child id with a function that
 * checks the controller's class and resets it, a second maps layout numbers to child ids.
 * ResetScreens walks the first table twice and then indexes the second.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/admin/AdminUIMode.h"

#include <iterator>

namespace Admin {

namespace {

// One screen of the layout: its child id, and its reset called through its own class (null: looked up only).
struct ScreenRow {
    const char* id;
    const char* className;
    bool (*reset)(Core::CLKItemController* controller);
};

// The reset method is a template argument, so each instantiation is a plain function that fits
// ScreenRow's pointer. A null controller or one of another class fails the cast and gives false,
// which the caller reports.
template <typename Controller, void (Controller::*Reset)()>
bool ResetAs(Core::CLKItemController* controller)
{
    auto* screen = dynamic_cast<Controller*>(controller);
    if (screen) {
        (screen->*Reset)();
    }
    return screen != nullptr;
}

// For a screen without a reset of its own: only the controller's class is checked, so a wrong one
// is still reported.
template <typename Controller>
bool LookUpAs(Core::CLKItemController* controller)
{
    return dynamic_cast<Controller*>(controller) != nullptr;
}

// The reset order and the screen of each layout number are the mode's contract with the package.
const ScreenRow kScreens[] = {
    { "StallDiagnostics", "StallDiagnostics",
      &ResetAs<CStallDiagnosticsController, &CStallDiagnosticsController::ShowInfo> },
    { "AdminLogin", "AdminLoginScreen", &ResetAs<CAdminLoginScreenController, &CAdminLoginScreenController::Reset> },
    { "SonarAnalysis", "SonarAnalysis", &ResetAs<CSonarAnalysisController, &CSonarAnalysisController::ShowInfo> },
    { "SetupHardware", "SetupHardware", &ResetAs<CSetupHardwareController, &CSetupHardwareController::Reset> },
    { "SetupIdentity", "SetupIdentity", &ResetAs<CSetupIdentityController, &CSetupIdentityController::Reset> },
    { "SetupOrientation", "SetupOrientation", &LookUpAs<CSetupOrientationController> },
    { "SetupRedButtonAuto", "SetupRedButtonAuto",
      &ResetAs<CSetupRedButtonAutoController, &CSetupRedButtonAutoController::Reset> },
    { "SetupRedButtonManual", "SetupRedButtonManual",
      &ResetAs<CSetupRedButtonManualController, &CSetupRedButtonManualController::Reset> },
    { "SetupSummary", "SetupSummary", &ResetAs<CSetupSummaryController, &CSetupSummaryController::Reset> },
    { "SetupTimezone", "SetupTimezone", &ResetAs<CSetupTimezoneController, &CSetupTimezoneController::Reset> },
};

// The screen of each layout number; 4 and 5 are both the hardware step.
constexpr const char* kLayoutScreens[] = { "AdminLogin",           "StallDiagnostics", "SonarAnalysis",
                                           "SetupOrientation",     "SetupHardware",    "SetupHardware",
                                           "SetupIdentity",        "SetupTimezone",    "SetupRedButtonAuto",
                                           "SetupRedButtonManual", "SetupSummary" };

}  // namespace

void CAdminController::ResetScreens()
{
    for (const ScreenRow& row : kScreens) {
        CLKBaseItem* screen = FindChild(row.id);
        auto* laidOut = dynamic_cast<Core::CLKItem*>(screen);
        // A child that is absent, is no CLKItem or has the wrong controller ends in the same
        // report, and the loop goes on with the next screen.
        if (!laidOut || !row.reset(laidOut->GetController())) {
            ReportMissing(StringFormat("%s (a \"%s\" screen)", row.id, row.className));
        }
    }
    // Hiding needs only the child, so a screen reported above for its controller is hidden too.
    for (const ScreenRow& row : kScreens) {
        if (CLKBaseItem* screen = FindChild(row.id)) {
            screen->SetVisible(false);
        }
    }
    // Without a mode the layout is -1 and no screen is shown, as for numbers past the table.
    // Layout 6 shows SetupIdentity.
    const int layout = GetUIMode() ? GetUIMode()->GetCurrentLayout() : -1;
    if (layout >= 0 && layout < static_cast<int>(std::size(kLayoutScreens))) {
        if (CLKBaseItem* screen = FindChild(kLayoutScreens[layout])) {
            screen->SetVisible(true);
        }
    }
}

}  // namespace Admin
