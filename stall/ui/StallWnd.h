#pragma once

#include "lumenkraft/host/LKWnd.h"
#include "stall/ui/StallWndReports.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The stall's main window: the host window with the stall's handling of closing, pointer and touch input.
// It guards against a faulty touch screen: when presses come faster than the configured rate, the screen
// sensor is bad and all pointer and touch input is dropped until no press has come for the configured
// delay. Presses and releases at the primary position and the sensor's states are reported.
class CStallWnd : public CLKWnd {
public:
    // Milliseconds of the monotonic clock at each press; tests replace it. The stall sets its own wall
    // clock, and a guard on it would keep input dropped for as long as the clock was set back.
    using Clock = std::function<int64_t()>;

    // A GL compositor, reports to the report facade.
    CStallWnd();
    // Any compositor (tests record or draw on the CPU).
    explicit CStallWnd(std::unique_ptr<ILKCompositor> compositor);
    ~CStallWnd() override;

    // Reads the Sensors settings, then ResetScreenSensor. Once, right after construction.
    void InitScreenSensorCheck();
    void ResetScreenSensor();
    bool IsScreenSensorGood() const { return m_sensorGood; }
    // One press: recorded, and the sensor declared bad when the last presses came too quickly.
    void RecordScreenEvent();
    // Once per main-loop frame: the sensor is good again once no press has come for the delay.
    void CheckScreenSensorRecovery();

    // Not owned; it must outlive the window.
    void SetReports(CStallWndReports& reports) { m_reports = &reports; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    const Clock& GetClock() const { return m_clock; }

protected:
    // Posts the quit message and keeps the window: the main loop has the stall device close the program.
    bool OnClose() override;
    // Posts no quit message.
    bool OnDestroyed() override;
    void OnButtonDown(int keyState, int x, int y) override;
    void OnButtonUp(int keyState, int x, int y) override;
    void OnTouch(const std::vector<PlatformWindow::Event>& touches) override;
    void OnButtonDoubleClick(int keyState, int x, int y) override;

private:
    // Client pixels (y downwards) into design coordinates (y upwards).
    LKPoint DesignPosition(int x, int y) const;
    void DispatchPrimaryTouch();

    bool m_checkEnabled = false;
    int m_eventLimit = 0;
    int m_timeLimitSeconds = 0;
    int m_badTimeDelaySeconds = 0;
    bool m_sensorGood = true;
    // Newest at the front.
    std::deque<int64_t> m_history;
    CStallWndReports* m_reports;
    Clock m_clock;
};
