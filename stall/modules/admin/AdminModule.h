#pragma once

#include "data/volm4/StallDiagnostics.h"
#include "stall/modules/BaseModule.h"
#include "stall/modules/admin/SetupData.h"
#include "utilities/Timer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CConfiguration;
class CPaymentInfo;

// The module that owns the screen while the stall boots and shuts down, during the set-up wizard and in the
// administrator's diagnostics. It decides; the admin UI mode displays. Besides the shared UI queue it talks
// to the stall device, the payment service, the car-detection service and the red-button service over
// queue pairs of its own.
class CAdminModule : public CBaseModule {
public:
    enum class AdminState : int32_t {
        Idle,
        Login,
        StallDiag,
        SonarAnalysis,
        SetupOrientation,
        SetupHardware,
        SetupIdentity,
        SetupTimezone,
        SetupRedBtnAuto,
        SetupRedBtnManual,
        SetupSummary,
        SetupRedBtn_ReconfigureManual,
        SetupRedBtn_ReconfigureAuto,
    };

    // The clock of its timers is replaceable for tests.
    explicit CAdminModule(CTimer::Clock clock = &MonotonicSeconds);
    ~CAdminModule() override;

    void Initialize() override;
    void OnSetActive() override;
    bool CanUpgrade() override;
    // The wizard cannot be left: false in the set-up states.
    bool ProposeInactive() override;
    void OnSetInactive() override;
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void SetMode(ComponentMode mode) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;
    void ReloadConfig();

    void SetAdminStallDeviceQueues(CAppBusQueue* toStallDevice, CAppBusQueue* fromStallDevice);
    void SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService);
    void SetCarDetectionQueues(CAppBusQueue* toCarDetection, CAppBusQueue* fromCarDetection);
    void SetRedButtonQueues(CAppBusQueue* toRedButton, CAppBusQueue* fromRedButton);

    AdminState GetState() const { return m_state; }
    int64_t GetIdleTimeoutSeconds() const { return m_idleTimer.GetTimeout(); }
    const SetupValues& GetSetupValues() const { return m_setup; }
    const CStallDiagnostics& GetDiagnostics() const { return m_diagnostics; }

private:
    // The wizard screens that send data, in the order of the received-data slots.
    enum class SetupStep { Orientation, Hardware, Identity, Timezone, RedButton, Count };

    void ReadDeviceConfig();
    void ReadAdminConfig();
    void ResetToIdle();

    void DrainQueues();
    void HandlePaymentPacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleCarDetectionPacket(const CAppBusPacket& packet);
    void HandleRedButtonPacket(const CAppBusPacket& packet);
    std::string RedButtonStatusText() const;
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleUIPacket(std::unique_ptr<CAppBusPacket> packet);
    void KeepSetupData(SetupStep step, CAppBusPacket& packet);
    void CheckLogin(const std::string& password);

    void StepStateMachine();
    void StepIdle();
    void StepLogin();
    void StepStallDiag();
    void StepSonarAnalysis();
    void StepSetupOrientation();
    void StepSetupHardware();
    void StepSetupIdentity();
    void StepSetupTimezone();
    void StepRedButtonAuto(bool reconfigure);
    void StepRedButtonManual(bool reconfigure);
    void StepSetupSummary();
    void SwitchForInactivity();
    void EnterState(AdminState state, const char* transition);

    // Whether the step's screen is the one the wizard shows, so that its data is taken.
    bool IsShowing(SetupStep step) const;
    // The received data of a step once it is whole and in range; null (and the data dropped) otherwise.
    std::unique_ptr<SetupData> TakeSetupData(SetupStep step);

    // Set-up wizard.
    void LoadSetupValues();
    void StartRedButtonDetection();
    void ShowSetupSummary();
    bool SaveSetup();
    // The set-up values into a configuration store, as the set-up file holds them.
    void WriteSetupValues(CConfiguration& config) const;
    void ApplySetupToComputer(int32_t storeNumber, int32_t stallNumber, const std::string& timeZone);
    // Applies at boot the computer settings of a saved set-up that a stop cut short.
    void FinishPendingComputerSettings();

    // Diagnostics and the card-reader test.
    std::string RootFolder() const;
    void ReadImageVersion();
    void BuildDiagnostics();
    void RefreshDiagnostics();
    void PostDiagnostics();
    void PostDiagnosticsWhenShown();
    void ShowPaymentRefresh();
    void HidePaymentRefresh();
    void SendBeginPayment();
    void SendEndPayment();
    void SendToPaymentService(const char* resource, const char* source, std::unique_ptr<CPaymentInfo> record);
    void OnPaymentRecord(const CPaymentInfo& record);
    void OnPaymentConnection(bool connected);
    void OnPaymentRefreshPressed();

    // Packets to the UI and the stall device.
    void ShowLayout(const std::string& path);
    void ShowAdminMain();
    void ShowBoot();
    void ShowShutdown();
    void ShowLoginLayout();
    void SendLoginImageVersion();
    void ShowLoginError();
    void ResetLogin();
    void EnableLoginCancel();
    void DisableLoginCancel();
    void ApplyOrientation(int32_t orientation);
    void ForwardBootText(const char* resource, const std::string& text);
    void PostAdminUI(const char* verb, const char* resource, const char* trace);
    std::unique_ptr<CAppBusPacket> MakeUIPacket(const char* verb, const char* resource) const;
    void SendStallDeviceRequest(const char* resource, const char* text);

    // Configuration.
    int32_t m_stallNumber = 0;
    int32_t m_storeNumber = 0;
    std::string m_networkType;
    std::string m_stallType;
    int32_t m_orientation = 0;
    std::string m_timeZone;
    std::string m_redButtonProvider;
    bool m_carDetectionEnabled = false;
    std::string m_storeAddress;
    int32_t m_storePort = 0;
    std::string m_adminPassword;
    bool m_mayChangeComputerSettings = false;

    // Queues of its own; the UI queue is the shared one of the base.
    CAppBusQueue* m_toStallDevice = nullptr;
    CAppBusQueue* m_fromStallDevice = nullptr;
    CAppBusQueue* m_toPaymentService = nullptr;
    CAppBusQueue* m_fromPaymentService = nullptr;
    CAppBusQueue* m_toCarDetection = nullptr;
    CAppBusQueue* m_fromCarDetection = nullptr;
    CAppBusQueue* m_toRedButton = nullptr;
    CAppBusQueue* m_fromRedButton = nullptr;

    AdminState m_state = AdminState::Idle;
    bool m_showShutdownRequested = false;
    bool m_diagnosticsRequested = false;
    bool m_loggedIn = false;
    bool m_diagnosticsRefreshRequested = false;
    bool m_sonarAnalysisRequested = false;
    bool m_sonarAnalysisCancelRequested = false;
    bool m_setupRequested = false;
    bool m_setupAtBoot = false;
    bool m_redButtonReconfigureRequested = false;
    bool m_redButtonRetryRequested = false;
    bool m_saveRequested = false;
    CTimer m_redButtonTimer;

    std::string m_currentLayout;
    bool m_bootScreenShown = false;
    bool m_shutdownScreenShown = false;
    bool m_adminUIModeShown = false;
    std::unique_ptr<std::string> m_passwordReceived;

    CStallDiagnostics m_diagnostics;
    // "Pressed at ..." of the last red-button press of this run; empty before the first.
    std::string m_lastRedButtonPress;
    std::string m_lastCarEvent;
    // The serial button board stopped answering and has not answered again.
    bool m_redButtonBoardLost = false;
    bool m_diagnosticsValid = false;
    std::string m_networkAdapter;
    bool m_redButtonDetected = false;
    bool m_redButtonDetectionDone = false;
    CTimer m_idleTimer;
    int32_t m_idleSeconds = 120;
    SetupValues m_setup;
    std::array<std::unique_ptr<SetupData>, static_cast<size_t>(SetupStep::Count)> m_received;
    bool m_paymentConnected = false;
    bool m_paymentRefreshNeeded = false;
    // Counts whole seconds of the monotonic clock: the wall clock moves when the stall resynchronises.
    CTimer m_connectionWait;
    int32_t m_connectionWaitSeconds = 0;
};
