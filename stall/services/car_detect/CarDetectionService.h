#pragma once

#include "stall/StallComponent.h"
#include "stall/services/car_detect/CarDetectReports.h"

#include <functional>
#include <memory>

class CCarDetector;

// Reports cars arriving and leaving to the modules. It talks to the stall device and the admin and retail
// modules over queue pairs, and owns at most one car detector, created at each boot and deleted at each
// shutdown.
class CCarDetectionService : public CStallComponent {
public:
    using DetectorFactory = std::function<std::unique_ptr<CCarDetector>()>;

    CCarDetectionService();
    ~CCarDetectionService() override;

    void Initialize();
    // After the thread has stopped: the detector is shut down and deleted.
    void Cleanup();

    void SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);
    // Before Start. The reports stay the caller's; with null the detector keeps its do-nothing ones.
    void SetReports(CCarDetectReports* reports);
    // Before Start; tests only. The sonar detector by default.
    void SetDetectorFactory(DetectorFactory factory);

    // Before Start or after Stop only.
    bool HasDetector() const { return m_detector != nullptr; }

protected:
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;

private:
    void StopDetector();

    CAppBusQueue* m_toAdmin = nullptr;
    CAppBusQueue* m_fromAdmin = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;
    std::unique_ptr<CCarDetector> m_detector;
    DetectorFactory m_detectorFactory;
    CCarDetectReports* m_reports = nullptr;
};
