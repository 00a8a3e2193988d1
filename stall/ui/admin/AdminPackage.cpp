/*
 * Ties the controller names used by the admin package to the classes that implement them, by
 * handing a table of names and factories to the package's registration.
 */
#include "stall/ui/admin/AdminPackage.h"

#include "stall/ui/admin/AdminControllers.h"
#include "stall/ui/packages/StallPackageFactories.h"

void CAdminPackage::RegisterControllerTypes()
{
    using namespace Admin;
    // Static, so the table is built on the first call and reused after that. These are class
    // names, not child ids: the login screen is "AdminLoginScreen" here but the child "AdminLogin"
    // in the layout.
    static const StallControllerEntry kControllers[] = {
        { "Admin", StallControllerFactory<CAdminController>() },
        { "AdminLoginScreen", StallControllerFactory<CAdminLoginScreenController>() },
        { "SonarAnalysis", StallControllerFactory<CSonarAnalysisController>() },
        { "StallDiagnostics", StallControllerFactory<CStallDiagnosticsController>() },
        { "SetupHardware", StallControllerFactory<CSetupHardwareController>() },
        { "SetupIdentity", StallControllerFactory<CSetupIdentityController>() },
        { "SetupOrientation", StallControllerFactory<CSetupOrientationController>() },
        { "SetupRedButtonAuto", StallControllerFactory<CSetupRedButtonAutoController>() },
        { "SetupRedButtonManual", StallControllerFactory<CSetupRedButtonManualController>() },
        { "SetupSummary", StallControllerFactory<CSetupSummaryController>() },
        { "SetupTimezone", StallControllerFactory<CSetupTimezoneController>() },
    };
    RegisterControllerTable(*this, kControllers);
}
