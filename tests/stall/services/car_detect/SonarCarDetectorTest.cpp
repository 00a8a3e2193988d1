/*
 * Drives CSonarCarDetector from power-up to loss of the sonar and checks what it tells the rest of
 * the stall. Bytes written to a pseudo-terminal come in through the port scan or a tick; the
 * effects come out as packets on two queues, calls on the reports interface, log lines and a
 * recording file. Init() must succeed before Tick() can turn frames into car events, and the
 * queues and reports are handed over before Init() because booting already uses them. One-second
 * posts, rescans and the silence limit follow a fake clock that the tests move by hand, while the
 * judgement of a bad sensor passes in real time.
 */
#include "stall/StallConfig.h"
#include "stall/services/car_detect/SonarCarDetector.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/PseudoTerminal.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using testing_support::LogCapture;
using testing_support::PseudoTerminal;
using testing_support::TempDir;
using testing_support::WaitFor;

// Shared by the detector and the test body, in seconds. It moves only when a test adds to it, so a
// tick repeated without that happens in the same second; SetUp() puts it back to 1000.
int64_t g_fakeSeconds = 1000;
int64_t FakeClock() { return g_fakeSeconds; }

// Joins the calls into one string, so a single comparison checks which reports came, how often and
// in what order, for example "arrived;left;".
class RecordedReports : public CCarDetectReports {
public:
    void ReportCarArrived() override { calls += "arrived;"; }
    void ReportCarLeft() override { calls += "left;"; }
    void ReportSonarActive() override { calls += "active;"; }
    void ReportSonarInactive() override { calls += "inactive;"; }
    // Keeps both arguments: an event limit of 5 with a delay of 2 seconds reads "bad 5 2;".
    void ReportSonarBadSensor(int limit, int seconds) override
    {
        calls += "bad " + std::to_string(limit) + " " + std::to_string(seconds) + ";";
    }
    void ReportSonarSensorOk() override { calls += "ok;"; }
    std::string calls;
};

// Builds one frame of 9 bytes for a range of up to three digits: Frame(45, 1) gives "R045 P1" with
// carriage return and line feed. The zero padding keeps that length fixed, which the byte counts
// in the tests rely on.
std::string Frame(int range, int proximity)
{
    char text[16];
    std::snprintf(text, sizeof(text), "R%03d P%d\r\n", range, proximity);
    return text;
}

// A detector on a sonar played through a pseudo-terminal listed in the test's registry file; the test steps
// it as the service thread would.
class SonarCarDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults go in first, so that the values set here and later in a test replace them.
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", m_root.Str() + "root", "test");
        g_pConfiguration->SetBool("CarDetect", "CarDetectEnabled", true, "test");
        g_fakeSeconds = 1000;
    }
    void TearDown() override { DeleteConfiguration(); }

    // Replaces the whole list of ports. Every scan is expected to read it anew, so calling this
    // between ticks is how a test moves the sonar to another port.
    void ListPorts(const std::string& first, const std::string& second = "")
    {
        m_root.Write("root/data/system/registry.json", testing_support::SerialCommRegistryJson(first, second));
    }

    // Boots on the sonar after it has sent two frames.
    bool BootOnSonar(const std::string& firstFrame = Frame(45, 0))
    {
        ListPorts(m_sonar.SlavePath());
        // Sent before Init(), because the scan reads the port during that call. Two frames make 18
        // bytes, the amount the scan reads from a port.
        m_sonar.Send(firstFrame + firstFrame);
        m_detector.SetQueues(&m_toRetail, &m_toAdmin);
        m_detector.SetReports(&m_reports);
        const bool booted = m_detector.Init();
        // Booting itself posts "sonar/on" and reports "active;". Both are dropped here, so a test
        // that starts with this helper sees only what its own frames cause.
        DrainQueues();
        m_reports.calls.clear();
        return booted;
    }

    // Sends the frame and, once it waits in the port, runs one tick, which reads all of it.
    void Feed(const std::string& frame)
    {
        // A failed ASSERT leaves only this function, not the test that called it, so the checks
        // after a failed Feed() still run.
        ASSERT_TRUE(m_sonar.Send(frame));
        // Bytes reach the other end of a pseudo-terminal with a delay. A tick before they are all
        // there could read part of a frame and leave the rest to the next one.
        ASSERT_TRUE(WaitFor([&] { return m_sonar.WaitingForSlave() >= frame.size(); }));
        m_detector.Tick();
    }

    std::vector<std::string> DrainRetail() { return Drain(m_toRetail); }
    std::vector<std::string> DrainAdmin() { return Drain(m_toAdmin); }
    void DrainQueues()
    {
        Drain(m_toRetail);
        Drain(m_toAdmin);
    }
    // Empties the queue and turns each packet into text in the order posted. A packet with a
    // reading becomes "/service/cardetection/sonar/data 45 1", range then proximity; one without a
    // payload stays the bare resource name.
    static std::vector<std::string> Drain(CAppBusQueue& queue)
    {
        std::vector<std::string> resources;
        while (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
            std::string text = packet->GetResource();
            // A null pointer means that the packet has no payload. One that has a first value is
            // expected to have the second too, which is read without a check of its own.
            if (const int32_t* range = packet->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::First)) {
                text += " " + std::to_string(*range) + " " +
                        std::to_string(*packet->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::Second));
            }
            resources.push_back(text);
        }
        return resources;
    }

    LogCapture m_log;
    TempDir m_root;
    PseudoTerminal m_sonar;
    CAppBusQueue m_toRetail;
    CAppBusQueue m_toAdmin;
    RecordedReports m_reports;
    // Declared last, so it is destroyed first, while the queues and reports it was given pointers
    // to still exist.
    CSonarCarDetector m_detector { &FakeClock };
};

TEST_F(SonarCarDetectorTest, ScanSkipsAPortWhoseFrameStartsTooLateAndValidatesTheSonar)
{
    PseudoTerminal other;
    // The order matters: the rejected port is listed first, so the scan has to let it go before it
    // reaches the sonar.
    ListPorts(other.SlavePath(), m_sonar.SlavePath());
    ASSERT_TRUE(other.Send("XXXXXXXXXR123 P1\r\n"));      // "R" at the tenth byte
    ASSERT_TRUE(m_sonar.Send("R045 P2\r\nR045 P2\r\n"));  // "P2" passes the scan
    m_detector.SetQueues(&m_toRetail, &m_toAdmin);
    m_detector.SetReports(&m_reports);

    ASSERT_TRUE(m_detector.Init());
    // Messages() hands over the captured lines and empties the capture, so they are kept here for
    // the several searches below.
    const std::vector<std::string> lines = m_log.Messages();
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Debug | (Boot_OpenComm -> Boot_ReadBytes) Successfully opened port " + other.SlavePath()));
    // Nine filler bytes and one 9-byte frame make 18. The frame is complete, yet it is refused
    // because its "R" lies beyond the first nine bytes.
    EXPECT_TRUE(has("Debug | (Boot_ReadBytes -> Boot_ParseVerify) Successfully read 18 bytes"));
    EXPECT_TRUE(has("Debug | (Boot_ParseVerify -> Boot_OpenComm) Sonar data \"XXXXXXXXXR123 P1\\r\\n\" is invalid, "
                    "trying next port"));
    EXPECT_TRUE(
        has("Debug | (Boot_ParseVerify -> Boot_Succeeded) Sonar data validated on port " + m_sonar.SlavePath()));
    EXPECT_EQ(m_reports.calls, "active;");
    EXPECT_EQ(DrainAdmin(), (std::vector<std::string> { "/service/cardetection/sonar/on" }));

    // "P2" gives no sample while running: nothing is decided or posted.
    g_fakeSeconds += 1;
    Feed(Frame(45, 2));
    EXPECT_EQ(m_detector.GetCarState(), CSonarCarDetector::NoCar);
    EXPECT_TRUE(DrainAdmin().empty());
    EXPECT_TRUE(DrainRetail().empty());
}

// A port the scan tried and let go, here a serial console that sends text, is given back as it was found.
TEST_F(SonarCarDetectorTest, APortTheScanRejectsIsGivenBackAsItWasFound)
{
    PseudoTerminal console;
    ASSERT_TRUE(console.SetConsoleSettings());
    // Taken after the console settings are applied and before the scan opens the port, so it is
    // the state that must be back afterwards.
    const std::string found = console.SettingsText();
    ListPorts(console.SlavePath(), m_sonar.SlavePath());
    ASSERT_TRUE(console.Send("login: login: login: "));
    ASSERT_TRUE(m_sonar.Send("R045 P0\r\nR045 P0\r\n"));
    m_detector.SetQueues(&m_toRetail, &m_toAdmin);
    m_detector.SetReports(&m_reports);

    ASSERT_TRUE(m_detector.Init());
    // The console sent 21 characters; the scan judged the first 18, which end in the middle of the
    // third "login".
    EXPECT_NE(m_log.Text().find("Sonar data \"login: login: logi\" is invalid"), std::string::npos);
    EXPECT_EQ(console.SettingsText(), found);
}

TEST_F(SonarCarDetectorTest, BootFailsWithoutAnyUsablePort)
{
    // Each entry fails at a different step: "ab" on its length, "COM3" on its prefix, and the last
    // one has a proper name but cannot be opened.
    m_root.Write(
        "root/data/system/registry.json",
        R"({ "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM": { "a": "ab", "b": "COM3", "c": "/dev/pts/nonexistent" } })");
    m_detector.SetQueues(&m_toRetail, &m_toAdmin);
    m_detector.SetReports(&m_reports);
    EXPECT_FALSE(m_detector.Init());
    const std::string log = m_log.Text();
    EXPECT_NE(log.find("port name too short: ab"), std::string::npos);
    EXPECT_NE(log.find("port name did not start with \"/dev/\", name: COM3"), std::string::npos);
    EXPECT_NE(log.find("Failed to open port /dev/pts/nonexistent, trying next comm port"), std::string::npos);
    EXPECT_NE(log.find("(Boot_OpenComm -> Boot_Failed) Out of ports to try"), std::string::npos);
    // A failed boot is announced just as a lost sonar is, once to the reports and once to the
    // admin module.
    EXPECT_EQ(m_reports.calls, "inactive;");
    EXPECT_EQ(DrainAdmin(), (std::vector<std::string> { "/service/cardetection/sonar/off" }));
}

TEST_F(SonarCarDetectorTest, ProximityPostsEachCarEventToRetailThenAdminWithTheReading)
{
    ASSERT_TRUE(BootOnSonar());
    // The bytes are "xR1R045 P1", line end, "R045 P1", line end. Both readings arrive in one tick
    // and say the same, so just one arrival may follow.
    Feed("xR1R" + Frame(45, 1).substr(1) + Frame(45, 1));  // an "R" inside a frame starts none
    EXPECT_EQ(m_detector.GetCarState(), CSonarCarDetector::Car);
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/in" }));
    EXPECT_EQ(DrainAdmin(),
              (std::vector<std::string> { "/service/cardetection/event/in", "/service/cardetection/sonar/data 45 1" }));
    EXPECT_TRUE(m_log.Has("Car: in"));

    // The clock has not moved since the arrival, so the reading posted with this event comes from
    // the event itself and not from the once-a-second post.
    Feed(Frame(300, 0));
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/out" }));
    EXPECT_EQ(DrainAdmin(), (std::vector<std::string> { "/service/cardetection/event/out",
                                                        "/service/cardetection/sonar/data 300 0" }));
    EXPECT_EQ(m_reports.calls, "arrived;left;");

    // Once a second the latest reading goes to the admin module.
    g_fakeSeconds += 1;
    // No new frame was sent: the tick repeats the last reading, and only to the admin queue.
    m_detector.Tick();
    EXPECT_EQ(DrainAdmin(), (std::vector<std::string> { "/service/cardetection/sonar/data 300 0" }));
}

// The car threshold is the higher one, 50, and the no-car threshold the lower, 30. A reading of 40
// is therefore under the first and over the second and satisfies both sides, while 20 and 60 each
// satisfy one.
TEST_F(SonarCarDetectorTest, RangeNeedsTheReadingBeyondBothThresholds)
{
    g_pConfiguration->SetString("CarDetect", "SonarDetectionAlgorithm", "Range", "test");
    g_pConfiguration->SetInt("CarDetect", "SonarCarTimeThresholdMilliseconds", -5, "test");  // becomes 0
    // With both times at zero a state may settle on the very next tick, so no real milliseconds
    // have to pass between the steps.
    g_pConfiguration->SetInt("CarDetect", "SonarNoCarTimeThresholdMilliseconds", 0, "test");
    ASSERT_TRUE(BootOnSonar(Frame(400, 0)));

    // Between the thresholds (30 and 50) the state only swings between arriving and leaving.
    Feed(Frame(40, 0));
    for (int i = 0; i < 4; ++i) {
        m_detector.Tick();
        EXPECT_TRUE(m_detector.GetCarState() == CSonarCarDetector::Arriving ||
                    m_detector.GetCarState() == CSonarCarDetector::Leaving);
    }
    EXPECT_TRUE(DrainRetail().empty());

    // Two ticks settle the state, one inside Feed() and one below; the first alone is not relied
    // on.
    Feed(Frame(20, 0));  // below both: a car
    m_detector.Tick();
    EXPECT_EQ(m_detector.GetCarState(), CSonarCarDetector::Car);
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/in" }));

    Feed(Frame(60, 0));  // above both: gone
    m_detector.Tick();
    EXPECT_EQ(m_detector.GetCarState(), CSonarCarDetector::NoCar);
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/out" }));
}

TEST_F(SonarCarDetectorTest, AlgorithmSettingsAreClampedAndReloaded)
{
    // An unknown name is logged and falls back to algorithm 0, proximity. The thresholds are
    // forced into 0 to 999, the span that three digits of a frame can hold: 5000 becomes 999 and
    // -3 becomes 0.
    g_pConfiguration->SetString("CarDetect", "SonarDetectionAlgorithm", "Sideways", "test");
    g_pConfiguration->SetInt("CarDetect", "SonarCarRangeThreshold", 5000, "test");
    g_pConfiguration->SetInt("CarDetect", "SonarNoCarRangeThreshold", -3, "test");
    m_detector.ReadAlgorithmConfig();
    EXPECT_TRUE(m_log.Has("Sideways is not a valid sonar detection algorithm"));
    EXPECT_EQ(m_detector.GetAlgorithmSettings().algorithm, 0);
    EXPECT_EQ(m_detector.GetAlgorithmSettings().carRangeThreshold, 999);
    EXPECT_EQ(m_detector.GetAlgorithmSettings().noCarRangeThreshold, 0);

    g_pConfiguration->SetString("CarDetect", "SonarDetectionAlgorithm", "Range", "test");
    g_pConfiguration->SetInt("CarDetect", "SonarCarRangeThreshold", 70, "test");
    // Takes the corrected values without a boot: the algorithm goes from 0 to 1 and the threshold
    // from 999 to 70.
    m_detector.ReloadConfig();
    EXPECT_EQ(m_detector.GetAlgorithmSettings().algorithm, 1);
    EXPECT_EQ(m_detector.GetAlgorithmSettings().carRangeThreshold, 70);

    // The name as an update is checked by: any case, without the spaces around.
    for (const auto& [name, algorithm] : { std::pair { "range", 1 }, { " Range\t", 1 }, { "PROXIMITY", 0 } }) {
        SCOPED_TRACE(name);
        g_pConfiguration->SetString("CarDetect", "SonarDetectionAlgorithm", name, "test");
        // Empties the captured log, so the check below sees only what this reload writes. An
        // accepted name writes nothing.
        m_log.Messages();
        m_detector.ReloadConfig();
        EXPECT_EQ(m_detector.GetAlgorithmSettings().algorithm, algorithm);
        EXPECT_EQ(m_log.Messages(), std::vector<std::string>());
    }
}

TEST_F(SonarCarDetectorTest, FastFlipsMakeTheSensorBadUntilTheDelayHasPassed)
{
    // Flips within 2 s turn it bad; 2 s after the last one it is good again, and the next event, 2 s after
    // the ones held, is posted.
    g_pConfiguration->SetInt("Sensors", "SonarTimeLimitSeconds", 2, "test");
    // These seconds pass in real time, so they have to fit into the 5 s wait further down.
    g_pConfiguration->SetInt("Sensors", "SonarBadTimeDelaySeconds", 2, "test");
    ASSERT_TRUE(BootOnSonar());
    // Even flips send P1 and odd ones P0, so each frame changes the state: in, out, in, out, in.
    for (int flip = 0; flip < 5; ++flip) {
        Feed(Frame(45, flip % 2 == 0 ? 1 : 0));
    }
    // The fifth event within the time limit is not posted.
    EXPECT_EQ(DrainRetail().size(), 4u);
    EXPECT_FALSE(m_detector.IsSensorGood());
    EXPECT_TRUE(m_log.Has("Sonar events coming too quickly, sensor is bad"));
    EXPECT_EQ(m_reports.calls, "arrived;left;arrived;left;bad 5 2;");

    // Recovery happens inside Tick(), so the wait has to keep calling it. The fake clock stands
    // still meanwhile, which is why the absence of frames does not count as silence and the sonar
    // is kept.
    ASSERT_TRUE(WaitFor(
        [&] {
            m_detector.Tick();
            return m_detector.IsSensorGood();
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(m_log.Has("Sonar time delay elapsed, sensor is good again"));
    // The fifth flip left a car standing although its arrival was not posted, so this P0 is a real
    // change. Retail thus gets "out" twice running.
    Feed(Frame(45, 0));
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/out" }));
}

// One event has no span to judge: a limit of 1 would mark the sensor bad at the first car.
TEST_F(SonarCarDetectorTest, AnEventLimitBelowTwoNeverJudgesTheSensor)
{
    for (const int limit : { 0, 1 }) {
        SCOPED_TRACE(limit);
        // Rebuilds the configuration from its defaults for each limit. The detector, the queues
        // and the sonar are the same in both rounds; six flips end on P0, so the second round
        // starts without a car again.
        TearDown();
        SetUp();
        g_pConfiguration->SetInt("Sensors", "SonarEventLimit", limit, "test");
        ASSERT_TRUE(BootOnSonar());
        for (int flip = 0; flip < 6; ++flip) {
            Feed(Frame(45, flip % 2 == 0 ? 1 : 0));
        }
        EXPECT_EQ(DrainRetail().size(), 6u);
        EXPECT_TRUE(m_detector.IsSensorGood());
    }
}

// Unplugged while a car stands, then a new sonar on another port: the car is let go and the sonar reported
// inactive once; scans that find nothing repeat every 5 s without a word; the new sonar starts from its own
// readings.
TEST_F(SonarCarDetectorTest, AHungUpSonarIsLetGoAndOneOnAnotherPortIsFoundByALaterScan)
{
    // Held by pointer so that the test can hang the port up by destroying it, while m_sonar stays
    // unlisted until it is needed as the new one.
    auto plugged = std::make_unique<PseudoTerminal>();
    ListPorts(plugged->SlavePath());
    ASSERT_TRUE(plugged->Send(Frame(45, 1) + Frame(45, 1)));
    m_detector.SetQueues(&m_toRetail, &m_toAdmin);
    m_detector.SetReports(&m_reports);
    ASSERT_TRUE(m_detector.Init());
    ASSERT_TRUE(plugged->Send(Frame(45, 1)));
    // One frame is 9 bytes. Feed() cannot be used here because it writes to m_sonar.
    ASSERT_TRUE(WaitFor([&] { return plugged->WaitingForSlave() >= 9; }));
    m_detector.Tick();
    ASSERT_EQ(m_detector.GetCarState(), CSonarCarDetector::Car);
    DrainQueues();
    m_reports.calls.clear();

    // Built while the terminal still exists, since its path is needed for the search after it is
    // gone.
    const std::string lost =
        "Sonar on port " + plugged->SlavePath() + " lost (read error or hang-up), looking for it again";
    // The list is changed before the hang-up, so that a scan cannot be led back to the old path.
    ListPorts(testing_support::kUnpluggedPortPath);
    plugged.reset();
    m_detector.Tick();
    EXPECT_EQ(m_detector.GetCarState(), CSonarCarDetector::NoCar);
    EXPECT_FALSE(m_detector.IsBooted());
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/out" }));
    // The car is let go before the sonar is reported off, in the queue as in the reports below.
    EXPECT_EQ(DrainAdmin(),
              (std::vector<std::string> { "/service/cardetection/event/out", "/service/cardetection/sonar/off" }));
    EXPECT_EQ(m_reports.calls, "left;inactive;");

    // The next scan, 5 s on, finds no port; the one after finds the new sonar.
    g_fakeSeconds += 4;
    m_detector.Tick();
    EXPECT_FALSE(m_log.Has("(Boot_OpenComm -> Boot_Failed) Out of ports to try"));
    // Four seconds were too early; the fifth brings the scan. As the sonar is already known to be
    // off, the failed scan is logged but neither posted nor reported.
    g_fakeSeconds += 1;
    m_detector.Tick();
    EXPECT_TRUE(m_log.Has("(Boot_OpenComm -> Boot_Failed) Out of ports to try"));
    EXPECT_TRUE(DrainAdmin().empty());

    ListPorts(m_sonar.SlavePath());
    ASSERT_TRUE(m_sonar.Send(Frame(300, 0) + Frame(300, 0)));
    g_fakeSeconds += 5;
    m_detector.Tick();
    ASSERT_TRUE(m_detector.IsBooted());
    EXPECT_EQ(m_reports.calls, "left;inactive;active;");
    EXPECT_EQ(DrainAdmin(), (std::vector<std::string> { "/service/cardetection/sonar/on" }));
    Feed(Frame(45, 1));
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/in" }));
    const std::vector<std::string> lines = m_log.Messages();
    // The loss is logged once, however many scans follow it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warning | " + lost), 1);
}

// A sonar that stays plugged in but sends no valid frame for 3 s is lost like an unplugged one.
TEST_F(SonarCarDetectorTest, ASilentSonarIsLostAfterThreeSecondsAndFoundAgainWhenItSpeaks)
{
    ASSERT_TRUE(BootOnSonar());
    Feed(Frame(45, 1));
    DrainQueues();
    g_fakeSeconds += 2;
    // The last valid frame came at second 1000 and these bytes come at 1002. They do not renew the
    // count, so at 1003 three seconds have passed and the sonar is lost.
    Feed("R04");  // no valid frame
    EXPECT_TRUE(m_detector.IsBooted());
    g_fakeSeconds += 1;
    m_detector.Tick();
    EXPECT_FALSE(m_detector.IsBooted());
    EXPECT_TRUE(m_log.Has("Sonar on port " + m_sonar.SlavePath() +
                          " lost (no valid frame for 3 seconds), looking for it again"));
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/out" }));
    EXPECT_EQ(m_reports.calls, "arrived;left;inactive;");

    // The detector has let the port go, so the bytes wait there until the scan five seconds later
    // reads them.
    ASSERT_TRUE(m_sonar.Send(Frame(45, 1) + Frame(45, 1)));
    g_fakeSeconds += 5;
    m_detector.Tick();
    ASSERT_TRUE(m_detector.IsBooted());
    Feed(Frame(45, 1));
    EXPECT_EQ(DrainRetail(), (std::vector<std::string> { "/service/cardetection/event/in" }));
}

// "P2" frames, a sonar that cannot tell, show it alive all the same: a car it saw stays, its latest reading goes on
// being evaluated and posted, and it is never lost while they come; only silence loses it.
TEST_F(SonarCarDetectorTest, P2FramesKeepTheSonarAndTheCarItSaw)
{
    ASSERT_TRUE(BootOnSonar());
    Feed(Frame(45, 1));
    DrainQueues();
    m_reports.calls.clear();
    // Eight seconds is well past the 3 s limit, so the sonar survives only if P2 frames count as
    // signs of life.
    for (int second = 0; second < 8; ++second) {
        g_fakeSeconds += 1;
        Feed(Frame(45, 2) + Frame(45, 2));
    }
    Feed(Frame(45, 1));
    EXPECT_TRUE(m_detector.IsBooted());
    EXPECT_EQ(m_detector.GetCarState(), CSonarCarDetector::Car);
    EXPECT_EQ(DrainRetail(), std::vector<std::string> {});
    // One post for each second of the loop, each with the last decided reading and not the P2 one.
    // The closing P1 frame falls into the same second as the last post and changes nothing, so it
    // adds none.
    EXPECT_EQ(DrainAdmin(), std::vector<std::string>(8, "/service/cardetection/sonar/data 45 1"));
    EXPECT_EQ(m_reports.calls, "");
    EXPECT_FALSE(m_log.Has(" | Warning | ")) << m_log.Text();
}

TEST_F(SonarCarDetectorTest, AnEmptyStallsSonarSendingOnlyP2ForAMinuteIsKeptUntilItFallsSilent)
{
    ASSERT_TRUE(BootOnSonar(Frame(300, 2)));
    for (int second = 0; second < 60; ++second) {
        g_fakeSeconds += 1;
        Feed(Frame(300, 2) + Frame(300, 2));
    }
    EXPECT_TRUE(m_detector.IsBooted());
    EXPECT_EQ(DrainRetail(), std::vector<std::string> {});
    // No sample yet, so no reading to post either.
    EXPECT_EQ(DrainAdmin(), std::vector<std::string> {});
    EXPECT_EQ(m_reports.calls, "");
    EXPECT_FALSE(m_log.Has(" | Warning | ")) << m_log.Text();

    // Counted from the last P2 frame, not from the boot a minute earlier. No car was seen, so the
    // loss reports only "inactive;" without "left;".
    g_fakeSeconds += 3;
    m_detector.Tick();
    EXPECT_FALSE(m_detector.IsBooted());
    EXPECT_TRUE(m_log.Has("Sonar on port " + m_sonar.SlavePath() +
                          " lost (no valid frame for 3 seconds), looking for it again"));
    EXPECT_EQ(DrainRetail(), std::vector<std::string> {});
    EXPECT_EQ(DrainAdmin(), std::vector<std::string> { "/service/cardetection/sonar/off" });
    EXPECT_EQ(m_reports.calls, "inactive;");
}

// Mirrors the start of the recording file byte for byte: the settings begin at byte 20, the stall
// at 40, the store at 44 and the start time at 48.
struct RecordingHeader {
    int32_t format;
    int32_t version[4];
    CSonarCarDetector::AlgorithmSettings settings;
    int32_t stall;
    int32_t store;
    int64_t start;
};
// Records are read from byte 56 onward, so a change in the size of the settings has to stop the
// build here.
static_assert(sizeof(RecordingHeader) == 56);

TEST_F(SonarCarDetectorTest, RecordingWritesTheHeaderThenOneRecordASecondForTwoHours)
{
    g_pConfiguration->SetInt("Setup", "StallNumber", 4, "test");
    g_pConfiguration->SetInt("Setup", "StoreNumber", 12, "test");
    g_pConfiguration->SetString("CarDetect", "SonarDetectionAlgorithm", "Range", "test");
    ASSERT_TRUE(BootOnSonar());
    // The header is in the file as soon as this returns, before any tick.
    m_detector.StartRecording();
    EXPECT_TRUE(m_log.Has("Start recording sonar data for 7200 seconds"));
    const std::string path = m_root.Str() + "root/outbox/stall/sonar/sonar.bin";
    std::string bytes = testing_support::ReadFile(path);
    ASSERT_EQ(bytes.size(), 56u);
    RecordingHeader header {};
    std::memcpy(&header, bytes.data(), sizeof(header));
    EXPECT_EQ(header.format, 2);
    EXPECT_EQ(std::vector<int32_t>(header.version, header.version + 4), (std::vector<int32_t> { 7, 0, 0, 484 }));
    EXPECT_EQ(header.settings.algorithm, 1);
    EXPECT_EQ(header.settings.noCarRangeThreshold, 30);
    EXPECT_EQ(header.settings.carRangeThreshold, 50);
    EXPECT_EQ(header.settings.carTimeThresholdMs, 6);
    EXPECT_EQ(header.stall, 4);
    EXPECT_EQ(header.store, 12);
    // The start is real calendar time, not the fake clock, which stands near 1000; five seconds
    // are allowed for a slow run.
    EXPECT_LE(std::abs(header.start - std::time(nullptr)), 5);

    // One record of 6 bytes each second: offset from the start, then the sample with the proximity bit.
    Feed(Frame(123, 1));
    g_fakeSeconds += 1;
    m_detector.Tick();
    bytes = testing_support::ReadFile(path);
    // The 56 bytes of the header and one record of 4 + 2 bytes.
    ASSERT_EQ(bytes.size(), 62u);
    int32_t offset = -1;
    uint16_t sample = 0;
    std::memcpy(&offset, bytes.data() + 56, 4);
    std::memcpy(&sample, bytes.data() + 60, 2);
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, 5);
    // The top bit holds the proximity and the bits below it the range: 32768 + 123 = 32891.
    EXPECT_EQ(sample, 0x8000 | 123);

    // Now 7201 s after the start, past the 7200 allowed. The sonar has also been silent far beyond
    // its limit, yet the same tick must still end the recording with its log line.
    g_fakeSeconds += 7200;
    m_detector.Tick();
    EXPECT_TRUE(m_log.Has("Finished recording sonar data."));
    g_fakeSeconds += 1;
    m_detector.Tick();
    // Neither the tick that ended the recording nor the one after it has added a record.
    EXPECT_EQ(testing_support::ReadFile(path).size(), 62u);
    EXPECT_FALSE(m_detector.IsRecording());
}

}  // namespace
