/*
 * Runs the car detection service with a fake detector in place of the sensor and judges it from
 * outside. A test pushes POST packets into the queue the service reads from the stall device, then
 * checks the answers it sends back, the calls counted by the fake and the captured log. Settings
 * such as CarDetectEnabled are changed after the fixture's set-up and before the service is
 * started. Waiting for an answer or a counter keeps the test in step with the service's thread.
 */
#include "stall/StallConfig.h"
#include "stall/services/car_detect/CarDetectionService.h"
#include "stall/services/car_detect/CarDetector.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using testing_support::LogCapture;
using testing_support::WaitFor;

// Lives in the fixture rather than in the fake, so the counts can still be read once the service
// has dropped its detector. The counters are atomic because the service changes them while the
// test polls them; bootSucceeds is a plain bool and has to be set before Start().
struct DetectorCalls {
    std::atomic<int> created { 0 };
    std::atomic<int> reloads { 0 };
    std::atomic<int> recordings { 0 };
    std::atomic<int> stops { 0 };
    std::atomic<int> ticks { 0 };
    bool bootSucceeds = true;
};

class FakeDetector : public CCarDetector {
public:
    explicit FakeDetector(DetectorCalls& calls)
        : m_calls(calls)
    {
        ++m_calls.created;
    }
    // A failed boot shows only in IsBooted(), as Boot() returns nothing.
    void Boot() override { m_booted = m_calls.bootSucceeds; }
    void Tick() override { ++m_calls.ticks; }
    void Stop() override { ++m_calls.stops; }
    bool IsBooted() const override { return m_booted; }
    void StartRecording() override { ++m_calls.recordings; }
    void ReadAlgorithmConfig() override { ++m_calls.reloads; }

private:
    DetectorCalls& m_calls;
    bool m_booted = false;
};

// The service on its own thread, driven over its stall-device queues as the stall device does.
class CarDetectionServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        m_service.SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_service.SetRetailModuleQueues(&m_toRetail, &m_fromRetail);
        m_service.SetAdminModuleQueues(&m_toAdmin, &m_fromAdmin);
        m_service.SetDetectorFactory([this] { return std::make_unique<FakeDetector>(m_calls); });
        m_service.Initialize();
    }
    void TearDown() override
    {
        m_service.Stop();
        m_service.Cleanup();
        DeleteConfiguration();
    }

    void Send(const std::string& resource)
    {
        std::unique_ptr<CAppBusPacket> packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        // A failed assertion here leaves Send() only; the calling test carries on.
        ASSERT_TRUE(m_fromDevice.Push(packet));
    }
    // The next answer to the stall device, as "resource type".
    std::string Answer()
    {
        std::string text;
        // Each answer is popped, so calls see them in the order sent. If none comes, the text
        // stays empty and the caller's comparison fails.
        WaitFor([&] {
            if (std::unique_ptr<CAppBusPacket> packet = m_toDevice.Pop()) {
                text = packet->GetResource() + " " + packet->GetType();
                return true;
            }
            return false;
        });
        return text;
    }

    // Declared before m_service and so destroyed after it: the service is given pointers to the
    // queues, and its factory refers to m_calls.
    LogCapture m_log;
    DetectorCalls m_calls;
    CAppBusQueue m_toDevice, m_fromDevice, m_toRetail, m_fromRetail, m_toAdmin, m_fromAdmin;
    CCarDetectionService m_service;
};

TEST_F(CarDetectionServiceTest, DisabledBootsWithoutADetector)
{
    ASSERT_TRUE(m_service.Start());
    Send("/boot");
    EXPECT_EQ(Answer(), "/boot RESP");
    Send("/record/sonar");
    Send("/stall/online");
    Send("/odd");
    Send("/shutdown");
    EXPECT_EQ(Answer(), "/shutdown -");
    EXPECT_EQ(m_calls.created, 0);
    const std::string log = m_log.Text();
    EXPECT_NE(log.find("Car detection is disabled"), std::string::npos);
    EXPECT_NE(log.find("Received record sonar command, no car detector to record"), std::string::npos);
    EXPECT_NE(log.find("Received unhandled packet: POST: /odd"), std::string::npos);
    EXPECT_EQ(log.find("/stall/online"), std::string::npos);
}

// A sensor missing at boot may be plugged in later: the detector is kept and ticked, so it can look for it.
TEST_F(CarDetectionServiceTest, ADetectorThatFailsToBootKeepsTickingAndTheBootIsAnswered)
{
    g_pConfiguration->SetBool("CarDetect", "CarDetectEnabled", true, "test");
    m_calls.bootSucceeds = false;
    ASSERT_TRUE(m_service.Start());
    Send("/boot");
    EXPECT_EQ(Answer(), "/boot RESP");
    // A second tick shows that ticking goes on after the failed boot.
    ASSERT_TRUE(WaitFor([&] { return m_calls.ticks >= 2; }));
    Send("/shutdown");
    EXPECT_EQ(Answer(), "/shutdown -");
    EXPECT_TRUE(m_log.Has("Unable to init car detector, looking for it again"));
    EXPECT_EQ(m_calls.created, 1);
    EXPECT_EQ(m_calls.stops, 1);
}

TEST_F(CarDetectionServiceTest, ARunningDetectorReloadsRecordsAndStopsAtShutdown)
{
    g_pConfiguration->SetBool("CarDetect", "CarDetectEnabled", true, "test");
    ASSERT_TRUE(m_service.Start());
    Send("/boot");
    EXPECT_EQ(Answer(), "/boot RESP");
    Send("/reload/config");
    Send("/record/sonar");
    // One /reload/config is sent but two reads are expected: the count runs from the detector's
    // creation, boot included.
    ASSERT_TRUE(WaitFor([&] { return m_calls.reloads == 2 && m_calls.recordings == 1; }));
    Send("/shutdown");
    EXPECT_EQ(Answer(), "/shutdown -");
    EXPECT_EQ(m_calls.stops, 1);
    // TearDown() calls Stop() again, so a repeated stop must be harmless.
    ASSERT_TRUE(m_service.Stop());
    EXPECT_FALSE(m_service.HasDetector());
}

}  // namespace
