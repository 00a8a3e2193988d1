#pragma once

#include "stall/core/reporting/ReportFacade.h"
#include "stall/services/car_detect/CarDetectReports.h"

// What the shell hands car detection: every call goes to the report facade.
class CCarDetectFacadeReports : public CCarDetectReports {
public:
    void ReportCarArrived() override { ::ReportCarArrived(); }
    void ReportCarLeft() override { ::ReportCarLeft(); }
    void ReportSonarActive() override { ::ReportSonarActive(); }
    void ReportSonarInactive() override { ::ReportSonarInactive(); }
    void ReportSonarBadSensor(int eventLimit, int timeLimitSeconds) override
    {
        ::ReportSonarBadSensor(eventLimit, timeLimitSeconds);
    }
    void ReportSonarSensorOk() override { ::ReportSonarSensorOk(); }
};
