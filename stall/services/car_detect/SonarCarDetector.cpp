/*
 * Finds a sonar on the serial ports, reads its frames and decides when a car has come or gone.
 * Boot works through the ports as a small state machine, and FinishBoot settles the outcome. From
 * then on Tick turns bytes into m_latestSample, which the detection, the once-a-second post and
 * the recording share. Without a sensor Tick only waits for the next scan. LoseSensor ends in the
 * same FinishBoot, so a sensor found again starts from a known state.
 */
#include "stall/services/car_detect/SonarCarDetector.h"

#include "platform/serial/SerialPortList.h"
#include "stall/BusPost.h"
#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSonarCarDetectorCategory = "SonarCarDetector";
// Enough for the check in ParseVerifyStep: an 'R' found as late as index 8 still has the six bytes
// it needs behind it, up to index 14.
constexpr size_t kBootBytes = 18;
constexpr float kBootReadSeconds = 1.2f;
constexpr int kParseReadSize = 9;
constexpr int64_t kSamplePeriodSeconds = 1;
constexpr int64_t kRecordingSeconds = 7200;
// A sensor without a well-formed frame for this long is taken as gone; the ports are scanned again this often while
// none answers.
constexpr int64_t kLostAfterSeconds = 3;
constexpr int64_t kRescanSeconds = 5;
constexpr int kReadTimeoutMs = 2;
constexpr int kBaudRate = 57600;
constexpr uint16_t kXoffLimit = 512;
constexpr uint16_t kXonLimit = 512;
// The port path stands where a "COM" name stands on the system the design was made for.
constexpr const char* kPortPrefix = "/dev/";
// The program's version number, written into every recording.
constexpr int32_t kProgramVersion[4] = { 7, 0, 0, 484 };

// From the steady clock, so that differences between two calls are real elapsed time even when the
// wall clock is set. UnixNow is for the recording's time stamps only.
uint64_t TickMilliseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Holds a threshold to what three range digits can express: 1500 becomes 999, and -5 becomes 0.
// The result also fits the 16-bit fields it is stored in.
int ClampRange(int value) { return value >= 999 ? 999 : value < 1 ? 0 : value; }

// A negative time becomes 0, which DetectByRange needs: it casts the value to unsigned, where -1
// would be a wait without end.
int ClampTime(int value) { return value < 1 ? 0 : value; }

// Copies the value's bytes as they lie in memory, so it suits only plain data without pointers,
// and the width of the argument's type decides the file layout. Callers cast to a fixed-width type
// for that reason.
template <class T>
void Append(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Dereferences the global pointer unchecked: the configuration has to exist before any of the
// settings are read.
CConfiguration& Config() { return *g_pConfiguration; }

}  // namespace

// The given clock drives the four timers only. Car state times, the event history and the boot
// stopwatch do not use it, so a test clock does not move the detection thresholds.
CSonarCarDetector::CSonarCarDetector(CTimer::Clock clock)
    : m_sampleTimer(clock)
    , m_recordingTimer(clock)
    , m_frameTimer(clock)
    , m_rescanTimer(clock)
{}

std::string CSonarCarDetector::RecordingPath() const { return m_rootFolder + "/outbox/stall/sonar/sonar.bin"; }

void CSonarCarDetector::ReadCommonConfig()
{
    m_rootFolder = Config().GetString("App", "RootFolder");
    m_stallNumber = Config().GetInt("Setup", "StallNumber");
    m_storeNumber = Config().GetInt("Setup", "StoreNumber");
    m_badSensorCheckEnabled = Config().GetBool("Sensors", "SonarBadSensorCheckEnabled");
    m_eventLimit = Config().GetInt("Sensors", "SonarEventLimit");
    m_timeLimitSeconds = GetIntInRange(Config(), "Sensors", "SonarTimeLimitSeconds");
    m_badTimeDelaySeconds = GetIntInRange(Config(), "Sensors", "SonarBadTimeDelaySeconds");
}

void CSonarCarDetector::ReadAlgorithmConfig()
{
    const std::string algorithmName = Config().GetString("CarDetect", "SonarDetectionAlgorithm");
    // The setting's own rule, which an update is checked by: any letter case, without the spaces around it.
    const ConfigChoice* algorithms = FindConfigChoice("CarDetect", "SonarDetectionAlgorithm");
    // An unknown name turns into an empty string here, matches neither algorithm below, and so
    // ends as Proximity with an error in the log.
    const std::string algorithm = algorithms ? algorithms->Find(algorithmName).value_or(std::string()) : std::string();
    if (algorithm == "Range") {
        m_algorithm.algorithm = 1;
    } else {
        if (algorithm != "Proximity") {
            LOG_ERROR(kSonarCarDetectorCategory, "%s is not a valid sonar detection algorithm",
                      EscapeForLog(algorithmName).c_str());
        }
        m_algorithm.algorithm = 0;
    }
    // Clamping comes before the cast: a setting such as 70000 would otherwise be cut to an
    // unrelated 16-bit number.
    m_algorithm.carRangeThreshold =
        static_cast<int16_t>(ClampRange(Config().GetInt("CarDetect", "SonarCarRangeThreshold")));
    m_algorithm.noCarRangeThreshold =
        static_cast<int16_t>(ClampRange(Config().GetInt("CarDetect", "SonarNoCarRangeThreshold")));
    m_algorithm.carTimeThresholdMs = ClampTime(Config().GetInt("CarDetect", "SonarCarTimeThresholdMilliseconds"));
    m_algorithm.noCarTimeThresholdMs = ClampTime(Config().GetInt("CarDetect", "SonarNoCarTimeThresholdMilliseconds"));
}

void CSonarCarDetector::ConfigureDevice()
{
    // A reload may come while no sensor is open. Nothing is lost by returning, as OpenCommStep
    // calls this again after opening a port.
    if (!m_port.IsOpen()) {
        return;
    }
    CSerialPort::LineSettings settings;
    // The current settings are read first and changed in place, so the fields not named here keep
    // their values.
    if (m_port.GetLineSettings(settings)) {
        settings.baudRate = kBaudRate;
        settings.parity = CSerialPort::Parity::None;
        settings.dataBits = 8;
        settings.stopBits = 1;
        settings.xonLimit = kXonLimit;
        settings.xoffLimit = kXoffLimit;
        m_port.SetLineSettings(settings);
    }
    m_port.SetReadTimeoutMs(kReadTimeoutMs);
}

// --- Boot -------------------------------------------------------------------------------------------------

void CSonarCarDetector::Boot()
{
    // Runs the whole search within one call. A port that opens but stays silent costs about 1.2
    // seconds, so three of them hold the caller for some 3.6. The loop ends because each port
    // either succeeds or moves m_portIndex on, until OpenCommStep runs out of ports.
    if (m_booted) {
        return;
    }
    m_bootState = Boot_OpenComm;
    m_portIndex = 0;
    DiscoverPorts();
    m_bootBytes.clear();
    while (m_bootState != Boot_Failed && m_bootState != Boot_Succeeded) {
        StepBoot();
    }
    FinishBoot(m_bootState == Boot_Succeeded);
}

void CSonarCarDetector::DiscoverPorts()
{
    // Emptied before the listing, so that a failed listing leaves no ports from an earlier scan.
    // OpenCommStep then goes to Boot_Failed at its first step.
    m_ports.clear();
    std::vector<std::pair<std::string, std::string>> values;
    if (!ListSerialCommPorts(m_rootFolder, values)) {
        LOG_DEBUG(kSonarCarDetectorCategory, "Could not open registry to get com ports list.");
        return;
    }
    if (values.empty()) {
        LOG_DEBUG(kSonarCarDetectorCategory, "No COM ports found!!");
        return;
    }
    const size_t prefixLength = std::strlen(kPortPrefix);
    for (const auto& [name, data] : values) {
        // Refuses names of fewer than three characters. "COM1" passes this test and is refused by
        // the prefix test after it.
        if (data.size() + 1 < 4) {
            LOG_DEBUG(kSonarCarDetectorCategory, "port name too short: %s", data.c_str());
        } else if (data.compare(0, prefixLength, kPortPrefix) != 0) {
            LOG_DEBUG(kSonarCarDetectorCategory, "port name did not start with \"%s\", name: %s", kPortPrefix,
                      data.c_str());
        } else {
            m_ports.push_back(data);
        }
    }
    if (m_ports.empty()) {
        LOG_DEBUG(kSonarCarDetectorCategory, "No valid COM ports found");
    }
}

void CSonarCarDetector::StepBoot()
{
    switch (m_bootState) {
    case Boot_OpenComm:
        OpenCommStep();
        break;
    case Boot_ReadBytes:
        ReadBytesStep();
        break;
    case Boot_ParseVerify:
        ParseVerifyStep();
        break;
    default:
        break;
    }
}

void CSonarCarDetector::OpenCommStep()
{
    // Also the way out when no port was found: index 0 is then already past the end.
    if (m_portIndex >= static_cast<int>(m_ports.size())) {
        LOG_DEBUG(kSonarCarDetectorCategory, "(Boot_OpenComm -> Boot_Failed) Out of ports to try");
        m_bootState = Boot_Failed;
        return;
    }
    const std::string& port = m_ports[static_cast<size_t>(m_portIndex)];
    // The state stays Boot_OpenComm, so the next step tries the next port. Nothing was opened, so
    // there is no need for the Close in TryNextPort.
    if (!m_port.Open(port, false)) {
        LOG_DEBUG(kSonarCarDetectorCategory,
                  "(Boot_OpenComm -> Boot_OpenComm) Failed to open port %s, trying next comm port", port.c_str());
        ++m_portIndex;
        return;
    }
    // Has to follow the opening, since ConfigureDevice does nothing on a closed port.
    ConfigureDevice();
    LOG_DEBUG(kSonarCarDetectorCategory, "(Boot_OpenComm -> Boot_ReadBytes) Successfully opened port %s", port.c_str());
    // Time and bytes start anew for each port; leftovers of the previous one would shorten its
    // wait or mix into its data.
    m_bootStopwatch.Restart();
    m_bootBytes.clear();
    m_bootState = Boot_ReadBytes;
}

void CSonarCarDetector::ReadBytesStep()
{
    char buffer[kBootBytes];
    // Asks only for what is still missing: with 11 bytes gathered it reads at most 7. The total
    // can therefore meet kBootBytes exactly and never pass it, which the equality test below
    // relies on.
    const int count = m_port.Read(buffer, static_cast<int>(kBootBytes - m_bootBytes.size()));
    // A read error adds nothing and is not treated apart; the time-out below moves on to the next
    // port.
    if (count > 0) {
        m_bootBytes.append(buffer, static_cast<size_t>(count));
    }
    if (m_bootBytes.size() == kBootBytes) {
        LOG_DEBUG(kSonarCarDetectorCategory, "(Boot_ReadBytes -> Boot_ParseVerify) Successfully read %d bytes",
                  static_cast<int>(kBootBytes));
        m_bootState = Boot_ParseVerify;
    } else if (m_bootStopwatch.GetElapsedSeconds() > kBootReadSeconds) {
        LOG_DEBUG(kSonarCarDetectorCategory,
                  "(Boot_ReadBytes -> Boot_OpenComm) Timeout while reading bytes, trying next port");
        TryNextPort();
    }
}

void CSonarCarDetector::ParseVerifyStep()
{
    // Reading may have begun in the middle of a frame, so the 'R' is looked for in the first nine
    // bytes. From "23 P1", CR, "R123 P1" and so on it is found at index 6, and the checks reach
    // index 12. All indexes stay inside the 18 bytes that ReadBytesStep has made sure of. The last
    // digit may be any, so a sonar answering "P2" is accepted too.
    const size_t r = m_bootBytes.substr(0, 9).find('R');
    const bool valid = r != std::string::npos && IsDigit(m_bootBytes[r + 1]) && IsDigit(m_bootBytes[r + 2]) &&
                       IsDigit(m_bootBytes[r + 3]) && m_bootBytes[r + 4] == ' ' && m_bootBytes[r + 5] == 'P' &&
                       IsDigit(m_bootBytes[r + 6]);
    if (valid) {
        LOG_DEBUG(kSonarCarDetectorCategory, "(Boot_ParseVerify -> Boot_Succeeded) Sonar data validated on port %s",
                  m_ports[static_cast<size_t>(m_portIndex)].c_str());
        m_bootState = Boot_Succeeded;
        return;
    }
    LOG_DEBUG(kSonarCarDetectorCategory,
              "(Boot_ParseVerify -> Boot_OpenComm) Sonar data \"%s\" is invalid, trying next port",
              m_bootBytes.c_str());
    TryNextPort();
}

void CSonarCarDetector::TryNextPort()
{
    // For a port that was opened and then given up; it is closed before OpenCommStep opens another
    // on the same m_port.
    ++m_portIndex;
    m_port.Close();
    m_bootState = Boot_OpenComm;
}

void CSonarCarDetector::FinishBoot(bool succeeded)
{
    // Settles both outcomes, for Boot and for LoseSensor. Failure arms the rescan timer; success
    // resets all that the detection carries from one sensor to the next.
    m_booted = succeeded;
    if (!succeeded) {
        // Armed at every failure, also the unreported ones, or the scans would stop after the
        // first.
        m_rescanTimer.SetTimeout(kRescanSeconds);
        m_rescanTimer.Start();
        // Once for each time the sonar goes missing, not at every scan that finds nothing.
        if (!m_inactiveReported) {
            m_inactiveReported = true;
            Reports().ReportSonarInactive();
            PostToAdmin(MakePacket("POST", "/service/cardetection/sonar/off"));
        }
        return;
    }
    m_inactiveReported = false;
    // A sensor found again carries on from its fresh readings only.
    m_latestSample.reset();
    m_parserState = 0;
    m_carState = NoCar;
    // The new state is timed from now, not from before the sensor was lost.
    m_stateTimeMs = TickMilliseconds();
    // Started here rather than at the first frame, so that a sensor that passed the boot check and
    // then falls silent is noticed as well.
    m_frameTimer.SetTimeout(kLostAfterSeconds);
    m_frameTimer.Start();
    // The recovery check runs only while a sensor is plugged in: a bad one replaced or replugged would
    // otherwise leave its bad-sensor record open for good.
    if (!m_sensorGood) {
        LOG_INFO(kSonarCarDetectorCategory, "Sonar found again, sensor is good again");
        Reports().ReportSonarSensorOk();
    }
    m_sensorGood = true;
    // Events from before the loss must not count towards the rate of the sensor now found.
    m_eventTimes.clear();
    m_sampleTimer.SetTimeout(kSamplePeriodSeconds);
    m_sampleTimer.Start();
    Reports().ReportSonarActive();
    PostToAdmin(MakePacket("POST", "/service/cardetection/sonar/on"));
}

// --- Run --------------------------------------------------------------------------------------------------

void CSonarCarDetector::Tick()
{
    // The order matters: bytes are parsed first, so that the detection and the once-a-second post
    // see the newest reading, and the silence check comes last, when a frame read in this step has
    // already restarted its timer.
    if (!m_booted) {
        RescanIfDue();
        return;
    }
    if (!ParseFrames()) {
        LoseSensor("read error or hang-up");
        return;
    }
    Detect();
    RunSampleTimer();
    CheckRecovery();
    if (m_frameTimer.IsExpired()) {
        LoseSensor("no valid frame for 3 seconds");
    }
}

void CSonarCarDetector::RescanIfDue()
{
    // The timer runs only after a failed boot, so a Tick before the first Boot starts no scan.
    // Boot's own guard lets the call through, as m_booted is false here.
    if (m_rescanTimer.IsRunning() && m_rescanTimer.IsExpired()) {
        Boot();
    }
}

void CSonarCarDetector::LoseSensor(const char* reason)
{
    LOG_WARNING(kSonarCarDetectorCategory, "Sonar on port %s lost (%s), looking for it again", m_port.Path().c_str(),
                reason);
    m_port.Close();
    m_booted = false;
    // The modules were told of a car that has not been seen to leave.
    const bool carHeld = m_carState == Car || m_carState == Leaving;
    m_carState = NoCar;
    m_stateTimeMs = TickMilliseconds();
    m_latestSample.reset();
    m_parserState = 0;
    // With a bad sensor the events are being held back, so the departure is held back too.
    // OnCarOut is called directly because SetCarState would enter the loss in the event history as
    // if a car had moved.
    if (carHeld && m_sensorGood) {
        OnCarOut();
    }
    // Reports the sonar inactive, once per loss, and starts the wait for the next scan.
    FinishBoot(false);
}

void CSonarCarDetector::Stop()
{
    // The port is closed only if a sensor was running, but the off report goes out in either case,
    // even where FinishBoot has already sent one.
    if (m_booted) {
        m_port.Close();
    }
    Reports().ReportSonarInactive();
    PostToAdmin(MakePacket("POST", "/service/cardetection/sonar/off"));
}

bool CSonarCarDetector::ParseFrames()
{
    // Reads until the port has nothing more to give. A frame may be split between two reads or two
    // ticks, as its progress is kept in m_parserState and m_rangeDigits.
    char buffer[kParseReadSize];
    for (;;) {
        const int count = m_port.Read(buffer, kParseReadSize);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        for (int i = 0; i < count; ++i) {
            ParseByte(buffer[i]);
        }
    }
}

void CSonarCarDetector::ParseByte(char byte)
{
    // The state number is the position within the frame. States 1 to 3 collect the range digits,
    // and a byte that does not fit sends the parser back to waiting for an 'R'.
    switch (m_parserState) {
    case 0:
        m_parserState = byte == 'R' ? 1 : 0;
        break;
    case 1:
    case 2:
    case 3:
        if (IsDigit(byte)) {
            m_rangeDigits[m_parserState - 1] = byte;
            ++m_parserState;
        } else {
            m_parserState = 0;
        }
        break;
    case 4:
        m_parserState = byte == ' ' ? 5 : 0;
        break;
    case 5:
        m_parserState = byte == 'P' ? 6 : 0;
        break;
    case 6:
        if (byte == '0' || byte == '1') {
            const int range = (m_rangeDigits[0] - '0') * 100 + (m_rangeDigits[1] - '0') * 10 + (m_rangeDigits[2] - '0');
            // Range and proximity share one 16-bit value: "R123 P1" gives 0x807B, that is 123 with
            // the top bit set. A range is at most 999, so it never reaches that bit.
            m_latestSample = static_cast<uint16_t>(range | (byte == '1' ? kProximityBit : 0));
            m_frameTimer.Restart();
            m_parserState = 7;
        } else {
            // A sonar that cannot tell ("P2") still answers: it gives no sample, and the latest one stands.
            if (IsDigit(byte)) {
                m_frameTimer.Restart();
            }
            m_parserState = 0;
        }
        break;
    default:
        // The frame's CR (or anything else) ends it; an LF after it is skipped.
        m_parserState = byte == '\n' ? 7 : 0;
        break;
    }
}

void CSonarCarDetector::Detect()
{
    // Nothing is decided before the first reading. Later the latest reading is judged again at
    // every tick, so the time thresholds can run out between frames.
    if (!m_latestSample) {
        return;
    }
    if (m_algorithm.algorithm == 1) {
        // The proximity bit has to go first: left in, 123 would be compared as 32891.
        DetectByRange(static_cast<uint16_t>(*m_latestSample & ~kProximityBit));
    } else {
        // Proximity goes straight between Car and NoCar, without the waiting states or the time
        // thresholds.
        SetCarState((*m_latestSample & kProximityBit) ? Car : NoCar);
    }
}

void CSonarCarDetector::DetectByRange(uint16_t range)
{
    // Arriving and Leaving hold a change back until it has lasted. With a car threshold of 60 and
    // 500 ms, a reading of 55 starts Arriving, and Car follows at the first tick at least 500 ms
    // later. With a no-car threshold of 90, readings from 61 to 89 are neither near nor far: they
    // start no change, but do not stop the time of one under way.
    const uint64_t elapsed = TickMilliseconds() - m_stateTimeMs;
    const bool near = range <= m_algorithm.carRangeThreshold;
    const bool far = range >= m_algorithm.noCarRangeThreshold;
    switch (m_carState) {
    case NoCar:
        if (near) {
            SetCarState(Arriving);
        }
        break;
    case Car:
        if (far) {
            SetCarState(Leaving);
        }
        break;
    case Leaving:
        if (near) {
            SetCarState(Arriving);
        } else if (elapsed >= static_cast<uint64_t>(m_algorithm.noCarTimeThresholdMs)) {
            SetCarState(NoCar);
        }
        break;
    case Arriving:
        if (far) {
            SetCarState(Leaving);
        } else if (elapsed >= static_cast<uint64_t>(m_algorithm.carTimeThresholdMs)) {
            SetCarState(Car);
        }
        break;
    default:
        break;
    }
}

void CSonarCarDetector::SetCarState(int state)
{
    // Detect asks for the same state tick after tick. Returning here makes an event only of a
    // change, and keeps m_stateTimeMs at the moment the state was entered.
    if (state == m_carState) {
        return;
    }
    m_carState = state;
    m_stateTimeMs = TickMilliseconds();
    if (state != Car && state != NoCar) {
        return;
    }
    // Judged before the event goes out, so the very event that proves the sensor bad is no longer
    // posted. The car state is followed all the same.
    CheckBadSensor();
    if (!m_sensorGood) {
        return;
    }
    if (state == Car) {
        OnCarIn();
    } else {
        OnCarOut();
    }
    // Gives the admin module the reading that belongs to the event, without waiting for the sample
    // timer.
    PostSonarData();
}

void CSonarCarDetector::CheckBadSensor()
{
    // Events are recorded while the sensor is bad too, since CheckRecovery counts its delay from
    // the newest one. The list is then cut to the limit, so its ends span exactly that many
    // events.
    m_eventTimes.push_front(TickMilliseconds());
    while (!m_eventTimes.empty() && static_cast<int>(m_eventTimes.size()) > m_eventLimit) {
        m_eventTimes.pop_back();
    }
    // A limit below 2 leaves no span to compare: the check is off then.
    if (!m_badSensorCheckEnabled || !m_sensorGood || !ChecksEventRate(m_eventLimit) ||
        static_cast<int>(m_eventTimes.size()) != m_eventLimit) {
        return;
    }
    // With a limit of 5 and 10 seconds, events at 0, 2, 4, 6 and 8 s span 8 and make the sensor
    // bad; at 0, 3, 6, 9 and 12 s they span 12 and do not. Fractions are dropped, so 9999 ms
    // counts as 9. A time limit of 0 switches the check off.
    const uint64_t span = (m_eventTimes.front() - m_eventTimes.back()) / 1000;
    if (m_timeLimitSeconds > 0 && span < static_cast<uint64_t>(m_timeLimitSeconds)) {
        m_sensorGood = false;
        LOG_WARNING(kSonarCarDetectorCategory, "Sonar events coming too quickly, sensor is bad");
        Reports().ReportSonarBadSensor(m_eventLimit, m_timeLimitSeconds);
    }
}

void CSonarCarDetector::CheckRecovery()
{
    if (m_sensorGood || m_eventTimes.empty()) {
        return;
    }
    // The delay runs from the newest event, not from the verdict: with 20 seconds and an event at
    // 100 s the sensor is good again at 120 s, but another event at 110 s moves that to 130 s.
    const int64_t due = static_cast<int64_t>(m_eventTimes.front()) + int64_t { m_badTimeDelaySeconds } * 1000;
    if (due <= static_cast<int64_t>(TickMilliseconds())) {
        m_sensorGood = true;
        LOG_INFO(kSonarCarDetectorCategory, "Sonar time delay elapsed, sensor is good again");
        Reports().ReportSonarSensorOk();
    }
}

void CSonarCarDetector::RunSampleTimer()
{
    if (!m_sampleTimer.IsExpired()) {
        return;
    }
    // Post and record take the same reading, as no bytes are parsed between them.
    PostSonarData();
    RecordSample();
    m_sampleTimer.Restart();
}

void CSonarCarDetector::PostSonarData()
{
    if (!m_latestSample) {
        return;
    }
    auto packet = MakePacket("POST", "/service/cardetection/sonar/data");
    // Takes the packed sample apart again: 0x807B is sent as 123 in the first slot and 1 in the
    // second.
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<int32_t>(*m_latestSample & ~kProximityBit));
    packet->SetPayload(CAppBusPacket::PayloadIndex::Second,
                       std::make_unique<int32_t>((*m_latestSample & kProximityBit) ? 1 : 0));
    PostToAdmin(std::move(packet));
}

// --- Recording --------------------------------------------------------------------------------------------

void CSonarCarDetector::StartRecording()
{
    // Starting while a recording runs begins the two hours anew, and opening the file with "wb"
    // discards what it held.
    m_recording = true;
    m_recordingTimer.SetTimeout(kRecordingSeconds);
    m_recordingTimer.Start();
    LOG_INFO(kSonarCarDetectorCategory, "Start recording sonar data for %d seconds",
             static_cast<int>(kRecordingSeconds));

    const std::string path = RecordingPath();
    CreateDirectoryTree(m_rootFolder + "/outbox/stall/sonar");
    m_recordingStart = UnixNow();
    std::string header;
    // A reader depends on this order and these widths: format 4 bytes, program version 16,
    // algorithm settings 20, stall 4, store 4, start time 8, together 56 bytes before the first
    // sample.
    Append(header, static_cast<int32_t>(kFormatVersion));
    for (const int32_t part : kProgramVersion) {
        Append(header, part);
    }
    Append(header, m_algorithm);
    Append(header, static_cast<int32_t>(m_stallNumber));
    Append(header, static_cast<int32_t>(m_storeNumber));
    Append(header, static_cast<int64_t>(m_recordingStart));

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        LOG_WARNING(kSonarCarDetectorCategory, "Failed to write sonar update header to file");
        return;
    }
    std::fwrite(header.data(), 1, header.size(), file);
    std::fclose(file);
}

void CSonarCarDetector::RecordSample()
{
    if (!m_recording) {
        return;
    }
    // Looked at only when a sample is due, so the end of a recording is noticed at the next sample
    // tick, not at the exact second.
    if (m_recordingTimer.IsExpired()) {
        m_recording = false;
        LOG_INFO(kSonarCarDetectorCategory, "Finished recording sonar data.");
        return;
    }
    if (!m_latestSample) {
        return;
    }
    const uint16_t sample = *m_latestSample;
    // Opened and closed for every sample, so no file handle stays open over the two hours and a
    // finished record does not wait in a buffer.
    FILE* file = std::fopen(RecordingPath().c_str(), "ab");
    if (!file) {
        LOG_WARNING(kSonarCarDetectorCategory, "Failed to write sonar data (Range: %d, Proximity: %d)",
                    sample & ~kProximityBit, (sample & kProximityBit) ? 1 : 0);
        return;
    }
    std::string record;
    // Seconds since the start, subtracted as unsigned so that the difference cannot overflow: a
    // start at 1000 and now at 1007 gives 7, and a clock set back to 995 gives -5. With the two
    // sample bytes, proximity bit included, a record is 6 bytes long.
    Append(record, static_cast<int32_t>(static_cast<uint32_t>(UnixNow()) - static_cast<uint32_t>(m_recordingStart)));
    Append(record, sample);
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
}
