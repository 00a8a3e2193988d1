#pragma once

#include "stall/core/reporting/ReportFacade.h"
#include "stall/services/red_button/RedButtonReports.h"

// What the shell hands the red-button service: every call goes to the report facade.
class CRedButtonFacadeReports : public CRedButtonReports {
public:
    void ReportRedButtonPressed() override { ::ReportRedButtonPressed(); }
    void ReportRedButtonReleased() override { ::ReportRedButtonReleased(); }
    void ReportRedButtonBadSensor(int eventLimit, int timeLimitSeconds) override
    {
        ::ReportRedButtonBadSensor(eventLimit, timeLimitSeconds);
    }
    void ReportRedButtonSensorOk() override { ::ReportRedButtonSensorOk(); }
};
