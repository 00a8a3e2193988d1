#pragma once

#include "stall/services/red_button/RedButtonReports.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The report calls a provider makes, in order, as "Pressed", "Released", "BadSensor 20 5" and "SensorOk".
class RecordingReports : public CRedButtonReports {
public:
    void ReportRedButtonPressed() override
    {
        Add("Pressed");
        if (onPressed) {
            onPressed();
        }
    }
    void ReportRedButtonReleased() override { Add("Released"); }
    void ReportRedButtonBadSensor(int eventLimit, int timeLimitSeconds) override
    {
        Add("BadSensor " + std::to_string(eventLimit) + " " + std::to_string(timeLimitSeconds));
    }
    void ReportRedButtonSensorOk() override { Add("SensorOk"); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int Count(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (const std::string& made : m_calls) {
            count += made == call ? 1 : 0;
        }
        return count;
    }

    // Runs inside the press report, on the thread that handles the button's message.
    std::function<void()> onPressed;

private:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};
