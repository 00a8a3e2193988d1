#pragma once

// The report facade calls the stall window makes. This base does nothing (as the facade does for a stream
// that does not exist); tests hand the window one that records.
class CStallWndReports {
public:
    virtual ~CStallWndReports() = default;

    virtual void ReportPrimaryTouchDown(float /*x*/, float /*y*/) {}
    virtual void ReportPrimaryTouchUp(float /*x*/, float /*y*/) {}
    virtual void ReportSecondaryTouch(int /*downs*/, int /*ups*/) {}
    virtual void ReportScreenBadSensor(int /*eventLimit*/, int /*timeLimitSeconds*/) {}
    virtual void ReportScreenSensorOk() {}
};
