/*
 * Turns each report of the stall window into one short text in a single list, so a test can
 * compare the reports and their order at once.
 */
#pragma once

#include "stall/ui/StallWndReports.h"

#include <string>
#include <vector>

// The stall window's report calls in order: "Down 960 810", "Up 960 810", "Secondary 1 1",
// "BadSensor 25 1", "SensorOk".
class RecordingStallWndReports : public CStallWndReports {
public:
    void ReportPrimaryTouchDown(float x, float y) override { calls.push_back("Down " + Position(x, y)); }
    void ReportPrimaryTouchUp(float x, float y) override { calls.push_back("Up " + Position(x, y)); }
    void ReportSecondaryTouch(int downs, int ups) override
    {
        calls.push_back("Secondary " + std::to_string(downs) + " " + std::to_string(ups));
    }
    void ReportScreenBadSensor(int eventLimit, int timeLimitSeconds) override
    {
        calls.push_back("BadSensor " + std::to_string(eventLimit) + " " + std::to_string(timeLimitSeconds));
    }
    void ReportScreenSensorOk() override { calls.push_back("SensorOk"); }

    // Grows until a test clears it, even across several windows.
    std::vector<std::string> calls;

private:
    static std::string Position(float x, float y)
    {
        // The cast drops the fraction, so 960.7 is kept as 960.
        return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    }
};
