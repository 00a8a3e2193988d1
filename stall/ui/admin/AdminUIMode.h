#pragma once

#include "stall/modules/admin/SetupData.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "utilities/FileSystem.h"
#include "utilities/Timer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CAdminPackage;
class CLKBaseItem;
class CStallDiagnostics;

namespace Admin {
class CAdminController;
class CAdminLoginScreenController;
class CSonarAnalysisController;
class CStallDiagnosticsController;
}  // namespace Admin

// The admin module's screens: login, diagnostics, sonar analysis and the setup wizard. Keeps what the module
// pushes for them, shows the busy screen on request, asks for fresh diagnostics every 10 s while they are shown
// and sends the administrator's inputs to the module. The screens read the state through the accessors and call
// the senders from their handlers.
class CAdminUIMode : public CBaseUIMode {
public:
    enum AdminLayout {
        EnterLoginCredentials = 0,
        DiagnosticInfo = 1,
        SonarAnalysis = 2,
        SetupOrientation = 3,
        SetupHardware = 4,
        SetupNetwork = 5,
        SetupIdentity = 6,
        SetupTimezone = 7,
        SetupRedButtonAuto = 8,
        SetupRedButtonManual = 9,
        SetupSummary = 10,
    };

    // Name -> text in the diagnostics screen's order.
    using DiagnosticValues = std::vector<std::pair<std::string, std::string>>;

    // The "Admin" package folder is read below the program's folder; the clock paces the diagnostics requests
    // and the busy animation. Tests replace both.
    explicit CAdminUIMode(std::string programFolder = GetModuleDirectory(), CTimer::Clock clock = &MonotonicSeconds);
    ~CAdminUIMode() override;

    void Load() override;
    void Activate() override;
    void Deactivate() override;
    void Unload() override;
    void Tick() override;
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet) override;

    int GetCurrentLayout() const { return m_layout; }
    const SetupValues& GetSetupValues() const { return m_setupValues; }
    bool HasLoginError() const { return m_loginError; }
    const std::string& GetLoginErrorText() const { return m_loginErrorText; }
    bool IsCancelButtonEnabled() const { return m_cancelButtonEnabled; }
    bool IsRefreshShown() const { return m_refreshShown; }
    bool IsExitRequested() const { return m_exitRequested; }
    bool IsBusyShowing() const { return m_busyShowing; }
    DiagnosticValues GetDiagnosticValues() const { return BuildDiagnosticValues(); }
    // The same texts by name, for the screens that show some of them.
    std::map<std::string, std::string> GetDiagnosticTexts() const;
    CLKBaseItem* GetRoot() const { return m_root; }

    void SendLogin(const std::string& text);
    void ClearLoginError();
    void RequestRetailMode();
    void SendLogoff();
    void SendRefreshPayment();
    void SendRestart();
    void SendShowSonar();
    void SendSonarCancel();
    void SendSetupRequest();
    void RequestAdminInfo();
    void RequestExit() { m_exitRequested = true; }
    void SendSetupOrientation(int orientation);
    // The hardware screen's first step: nothing is sent until the network type follows.
    void SetStallType(int type);
    void SendSetupHardware(int networkType);
    void SendSetupIdentity(int storeNumber, int stallNumber);
    void SendSetupTimezone(int zone);
    void SendSetupRedButton(int provider);
    void SendRetryRedButtonAuto();
    void SendRetryRedButtonManual();
    void SendSetupRetry();
    void SendSetupSave();

private:
    DiagnosticValues BuildDiagnosticValues() const;
    // To the admin module through the module manager, From this mode.
    void SendToAdminModule(std::unique_ptr<CAppBusPacket> packet);
    void SendToAdminModule(const std::string& verb, const std::string& resource);
    void SendSetupData(const std::string& resource, std::vector<int32_t> values);
    void OnLayout(const CAppBusPacket& packet);
    void ResetScreens();
    void ResetLoginScreen();
    void ShowBusy();
    void HideBusy();
    void StepBusyAnimation();
    bool IsShown() const { return m_root != nullptr; }

    std::string m_programFolder;
    std::unique_ptr<CAdminPackage> m_package;
    CLKBaseItem* m_root = nullptr;
    Admin::CAdminController* m_rootController = nullptr;
    Admin::CStallDiagnosticsController* m_diagnosticsController = nullptr;
    Admin::CAdminLoginScreenController* m_loginController = nullptr;
    Admin::CSonarAnalysisController* m_sonarController = nullptr;
    int m_layout = EnterLoginCredentials;
    bool m_exitRequested = false;
    CTimer m_diagTimer;
    std::unique_ptr<CStallDiagnostics> m_info;
    std::string m_loginErrorText;
    bool m_loginError = false;
    bool m_cancelButtonEnabled = false;
    bool m_busyShowing = false;
    CTimer m_busyTimer;
    bool m_refreshShown = false;
    SetupValues m_setupValues;
};
