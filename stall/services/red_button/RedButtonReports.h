#pragma once

// The state-stream calls the red-button provider makes, one per report facade function it uses. This base does
// nothing (the facade does nothing for a stream that does not exist); tests hand the service one that records.
class CRedButtonReports {
public:
    virtual ~CRedButtonReports() = default;

    virtual void ReportRedButtonPressed() {}
    virtual void ReportRedButtonReleased() {}
    virtual void ReportRedButtonBadSensor(int /*eventLimit*/, int /*timeLimitSeconds*/) {}
    virtual void ReportRedButtonSensorOk() {}
};
