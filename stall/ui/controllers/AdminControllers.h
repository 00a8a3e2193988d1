#pragma once

#include "lumenkraft/core/LKItemController.h"

// The admin and setup screens the "Admin" package names. Their behaviour comes with the screens.
namespace Admin {

class CAdminController : public Core::CLKItemController {};
class CAdminLoginScreenController : public Core::CLKItemController {};
class CSonarAnalysisController : public Core::CLKItemController {};
class CStallDiagnosticsController : public Core::CLKItemController {};
class CSetupHardwareController : public Core::CLKItemController {};
class CSetupIdentityController : public Core::CLKItemController {};
class CSetupOrientationController : public Core::CLKItemController {};
class CSetupRedButtonAutoController : public Core::CLKItemController {};
class CSetupRedButtonManualController : public Core::CLKItemController {};
class CSetupSummaryController : public Core::CLKItemController {};
class CSetupTimezoneController : public Core::CLKItemController {};

}  // namespace Admin
