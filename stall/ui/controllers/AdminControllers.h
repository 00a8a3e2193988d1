#pragma once

#include "lumenkraft/core/LKItemController.h"

class CAdminUIMode;

// The admin and setup screens the "Admin" package names. Their behaviour comes with the screens.
namespace Admin {

// Every admin screen reads what it shows from the admin UI mode and sends through it.
class CAdminScreenController : public Core::CLKItemController {
public:
    void SetUIMode(CAdminUIMode* mode) { m_mode = mode; }
    CAdminUIMode* GetUIMode() const { return m_mode; }

private:
    CAdminUIMode* m_mode = nullptr;
};

class CAdminController : public CAdminScreenController {
public:
    // Shows the screen of the mode's current layout.
    virtual void ResetScreens() {}
};
class CAdminLoginScreenController : public CAdminScreenController {
public:
    virtual void ClearEntry() {}
    // Shows the mode's login error, cancel button and image version again.
    virtual void Reset() {}
};
class CSonarAnalysisController : public CAdminScreenController {};
class CStallDiagnosticsController : public CAdminScreenController {
public:
    // Fills the screen from the mode's diagnostic values.
    virtual void ShowInfo() {}
};
class CSetupHardwareController : public CAdminScreenController {};
class CSetupIdentityController : public CAdminScreenController {};
class CSetupOrientationController : public CAdminScreenController {};
class CSetupRedButtonAutoController : public CAdminScreenController {};
class CSetupRedButtonManualController : public CAdminScreenController {};
class CSetupSummaryController : public CAdminScreenController {};
class CSetupTimezoneController : public CAdminScreenController {};

}  // namespace Admin
