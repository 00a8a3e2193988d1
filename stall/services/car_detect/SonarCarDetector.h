#pragma once

#include "platform/serial/SerialPort.h"
#include "stall/services/car_detect/CarDetector.h"
#include "utilities/Stopwatch.h"
#include "utilities/TimeUtil.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The stall's car detector: finds the sonar among the serial ports, parses its frames
// ("R", three range digits, " P", the proximity digit, CR), decides arrivals and departures by proximity or
// by range, judges the sensor bad when car events come too quickly, posts its readings to the admin module
// once a second and can record them to "sonar.bin" for two hours.
class CSonarCarDetector : public CCarDetector {
public:
    enum BootState { Boot_OpenComm = 0, Boot_ReadBytes = 1, Boot_ParseVerify = 2, Boot_Failed = 3, Boot_Succeeded = 4 };
    enum CarState { NoCar = 0, Car = 1, Leaving = 2, Arriving = 3 };

    // The settings block, written whole into the recording file (20 bytes, little-endian).
    struct AlgorithmSettings {
        int32_t algorithm = 0;  // 1 Range, 0 Proximity
        int16_t noCarRangeThreshold = 0;
        int16_t padding1 = 0;
        int32_t noCarTimeThresholdMs = 0;
        int16_t carRangeThreshold = 0;
        int16_t padding2 = 0;
        int32_t carTimeThresholdMs = 0;
    };
    static_assert(sizeof(AlgorithmSettings) == 20);

    static constexpr int kFormatVersion = 2;
    static constexpr uint16_t kProximityBit = 0x8000;

    // The clock of the whole-second timers (sample period and recording length) is replaceable for tests.
    explicit CSonarCarDetector(CTimer::Clock clock = &MonotonicSeconds);
    ~CSonarCarDetector() override = default;

    void Boot() override;
    void Tick() override;
    void Stop() override;
    bool IsBooted() const override { return m_booted; }
    void StartRecording() override;
    void ReadCommonConfig() override;
    void ReadAlgorithmConfig() override;
    void ConfigureDevice() override;

    // What the tests and the diagnostics look at.
    int GetCarState() const { return m_carState; }
    bool IsSensorGood() const { return m_sensorGood; }
    bool IsRecording() const { return m_recording; }
    const AlgorithmSettings& GetAlgorithmSettings() const { return m_algorithm; }
    std::string RecordingPath() const;

private:
    void DiscoverPorts();
    void StepBoot();
    void OpenCommStep();
    void ReadBytesStep();
    void ParseVerifyStep();
    void TryNextPort();
    void FinishBoot(bool succeeded);

    // False on a read error or a hang-up.
    bool ParseFrames();
    // Lets go of a sensor that stopped answering: closes the port, ends a car presence it can no longer
    // confirm, reports the sonar inactive and looks for it again every few seconds.
    void LoseSensor(const char* reason);
    void RescanIfDue();
    void ParseByte(char byte);
    void Detect();
    void DetectByRange(uint16_t range);
    void SetCarState(int state);
    void CheckBadSensor();
    void CheckRecovery();
    void RunSampleTimer();
    void PostSonarData();
    void RecordSample();

    int m_carState = NoCar;
    uint64_t m_stateTimeMs = 0;
    int m_bootState = Boot_OpenComm;
    std::vector<std::string> m_ports;  // device paths
    int m_portIndex = -1;
    std::string m_bootBytes;
    CStopwatch m_bootStopwatch;
    int m_parserState = 0;
    char m_rangeDigits[3] = { '0', '0', '0' };
    bool m_booted = false;
    AlgorithmSettings m_algorithm;
    std::string m_rootFolder;
    int m_stallNumber = 0;
    int m_storeNumber = 0;
    std::optional<uint16_t> m_latestSample;
    CSerialPort m_port;
    CTimer m_sampleTimer;
    CTimer m_recordingTimer;
    CTimer m_frameTimer;   // since the last well-formed frame, "P2" included
    CTimer m_rescanTimer;  // since the last scan that found nothing
    bool m_inactiveReported = false;
    bool m_recording = false;
    int64_t m_recordingStart = 0;
    bool m_badSensorCheckEnabled = true;
    int m_eventLimit = 5;
    int m_timeLimitSeconds = 10;
    int m_badTimeDelaySeconds = 20;
    bool m_sensorGood = true;
    // Monotonic milliseconds, newest first: a step of the wall clock must not look like a burst of cars.
    std::deque<uint64_t> m_eventTimes;
};
