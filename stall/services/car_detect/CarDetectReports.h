#pragma once

// The state-stream calls of car detection, one per report facade function it uses. This base does nothing
// (the facade does nothing for a stream that does not exist); the shell hands the service one that forwards
// to the report facade, tests one that records.
class CCarDetectReports {
public:
    virtual ~CCarDetectReports() = default;

    virtual void ReportCarArrived() {}
    virtual void ReportCarLeft() {}
    virtual void ReportSonarActive() {}
    virtual void ReportSonarInactive() {}
    virtual void ReportSonarBadSensor(int /*eventLimit*/, int /*timeLimitSeconds*/) {}
    virtual void ReportSonarSensorOk() {}
};
