#pragma once

#include "platform/message_window/MessageWindow.h"
#include "stall/services/red_button/RedButtonReports.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Receives a button library's window messages on the main thread, counts presses and declares the sensor bad
// when events come too fast. The service thread reads the count, runs the recovery check and creates,
// registers and deletes providers: the count, the sensor flag and the history are guarded by one lock, which is
// never held while reporting.
class CRedButtonProvider {
public:
    // Whole seconds of the monotonic clock: a step of the wall clock must not look like a burst of presses.
    using Clock = std::function<int64_t()>;

    explicit CRedButtonProvider(CRedButtonReports& reports);
    virtual ~CRedButtonProvider() = default;
    CRedButtonProvider(const CRedButtonProvider&) = delete;
    CRedButtonProvider& operator=(const CRedButtonProvider&) = delete;

    // ReadConfig, the hook, sensor good and an empty history.
    virtual bool Init();
    virtual void Shutdown() {}
    // Every Run pass of the service: the sensor is good again once the bad time delay has passed since the
    // newest event.
    virtual void CheckSensorDelay();
    virtual intptr_t OnWindowMessage(MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // The four "Sensors" keys.
    virtual void ReadConfig();

    int GetPressCount() const;
    // False while the provider's button device is known not to answer.
    virtual bool IsDeviceAnswering() const { return true; }
    bool IsSensorGood() const;

    // Test hook: the time events are stamped with.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Test hook: the folder the button libraries are loaded from instead of the program's own; empty restores it.
    static void SetLibraryFolder(const std::string& folder);

protected:
    // Runs after ReadConfig in Init.
    virtual void OnConfigRead() {}

    void ButtonPressed();
    void ButtonReleased();

    // Loads the library file from the program's folder and binds every name into entries, in order. With any
    // name missing the library is unloaded again. Null on failure.
    static void* LoadButtonLibrary(const char* fileName, const std::vector<const char*>& names,
                                   std::vector<void*>* entries);

private:
    // Under m_mutex: puts the event in the history; true when it made the sensor bad.
    bool RecordEvent();
    // Outside m_mutex, as is every report: the report facade takes locks of its own.
    void ReportBadSensor();

    CRedButtonReports& m_reports;
    Clock m_clock;

    mutable std::mutex m_mutex;  // guards everything below
    int m_pressCount = 0;
    bool m_checkEnabled = true;
    int m_eventLimit = 20;
    int m_timeLimitSeconds = 5;
    int m_badTimeDelaySeconds = 20;
    bool m_sensorGood = true;
    std::deque<int64_t> m_history;  // clock seconds, newest first, at most the event limit
};
