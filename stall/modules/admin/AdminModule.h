#pragma once

#include "stall/modules/BaseModule.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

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

    CAdminModule();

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

private:
    void ReadDeviceConfig();
    void ReadAdminConfig();
    void ResetToIdle();
    void DrainQueues();
    void DrainServiceQueue(CAppBusQueue* queue);
    void HandleRedButtonPacket(const CAppBusPacket& packet);
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleUIPacket(std::unique_ptr<CAppBusPacket> packet);

    void StepStateMachine();
    void StepIdle();
    void SwitchForInactivity();

    void ShowLayout(const std::string& path);
    void ShowAdminMain();
    void ShowShutdown();
    void ApplyOrientation(int32_t orientation);
    void ForwardBootText(const char* resource, const std::string& text);
    std::unique_ptr<CAppBusPacket> MakeUIPacket(const char* verb, const char* resource) const;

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

    std::string m_currentLayout;
    bool m_bootScreenShown = false;
    bool m_shutdownScreenShown = false;
    bool m_adminUIModeShown = false;
    bool m_diagnosticsValid = false;
    CTimer m_idleTimer;
    int32_t m_idleSeconds = 120;
    bool m_paymentConnected = false;
    bool m_paymentRefreshNeeded = false;
};
