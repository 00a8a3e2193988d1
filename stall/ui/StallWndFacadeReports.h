#pragma once

#include "stall/core/reporting/ReportFacade.h"
#include "stall/ui/StallWndReports.h"

// What the stall window uses outside tests: every call goes to the report facade.
class CStallWndFacadeReports : public CStallWndReports {
public:
    void ReportPrimaryTouchDown(float x, float y) override { ::ReportPrimaryTouchDown(x, y); }
    void ReportPrimaryTouchUp(float x, float y) override { ::ReportPrimaryTouchUp(x, y); }
    void ReportSecondaryTouch(int downs, int ups) override { ::ReportSecondaryTouch(downs, ups); }
    void ReportScreenBadSensor(int eventLimit, int timeLimitSeconds) override
    {
        ::ReportScreenBadSensor(eventLimit, timeLimitSeconds);
    }
    void ReportScreenSensorOk() override { ::ReportScreenSensorOk(); }
};
