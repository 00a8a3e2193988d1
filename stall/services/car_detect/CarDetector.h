#pragma once

#include "stall/services/car_detect/CarDetectReports.h"
#include "utilities/app_bus/AppBusNode.h"

#include <memory>

// The base of car detectors: turns a detector's car-in and car-out decisions into bus events for the retail
// and admin modules. Everything runs on the car-detection service's thread.
class CCarDetector {
public:
    virtual ~CCarDetector() = default;

    // Find and open the sensor; afterwards IsBooted tells the outcome.
    virtual void Boot() = 0;
    // One detection step, every service step in Run.
    virtual void Tick() = 0;
    // Release the sensor.
    virtual void Stop() = 0;
    virtual bool IsBooted() const = 0;
    virtual void StartRecording() = 0;
    virtual void ReadCommonConfig() {}
    virtual void ReadAlgorithmConfig() {}
    virtual void ConfigureDevice() {}

    void SetQueues(CAppBusQueue* toRetail, CAppBusQueue* toAdmin);
    // The reports stay the caller's; null keeps the do-nothing ones.
    void SetReports(CCarDetectReports* reports);
    // Reads both settings groups and boots: IsBooted.
    bool Init();
    void ReloadConfig();

protected:
    void OnCarIn();
    void OnCarOut();
    void PostToAdmin(std::unique_ptr<CAppBusPacket> packet);
    CCarDetectReports& Reports() { return *m_reports; }

private:
    void PostCarEvent(const char* resource);

    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_toAdmin = nullptr;
    CCarDetectReports m_noReports;
    CCarDetectReports* m_reports = &m_noReports;
};
