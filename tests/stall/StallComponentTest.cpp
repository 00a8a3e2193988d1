#include "stall/StallComponent.h"
#include "stall/core/marketing/MarketingManager.h"
#include "stall/services/car_detect/CarDetectionService.h"
#include "stall/services/payment/PaymentService.h"
#include "stall/services/red_button/RedButtonService.h"

#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

std::unique_ptr<CAppBusPacket> WaitForPacket(CAppBusQueue& queue)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
            return packet;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

std::unique_ptr<CAppBusPacket> Control(const char* resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    packet->SetType("CMD");
    return packet;
}

// Each component answers the stall device's "/boot" and "/shutdown" with the same verb and resource, in the type
// it is known for (the device itself does not look at it).
TEST(StallComponentTest, ComponentsAnswerBootAndShutdownOnTheirThread)
{
    struct Case {
        std::function<std::unique_ptr<CStallComponent>()> make;
        const char* bootType;
        const char* shutdownType;
    };
    const Case cases[] = {
        { [] { return std::make_unique<CMarketingManager>(); }, "RESP", "RESP" },
        { [] { return std::make_unique<CPaymentService>(); }, "-", "-" },
        { [] { return std::make_unique<CCarDetectionService>(); }, "RESP", "-" },
        { [] { return std::make_unique<CRedButtonService>(); }, "RESP", "RESP" },
    };
    for (const Case& c : cases) {
        CAppBusQueue toDevice;
        CAppBusQueue fromDevice;
        std::unique_ptr<CStallComponent> component = c.make();
        component->SetStallDeviceQueues(&toDevice, &fromDevice);
        ASSERT_TRUE(component->Start());

        for (const char* resource : { "/boot", "/shutdown" }) {
            std::unique_ptr<CAppBusPacket> request = Control(resource);
            ASSERT_TRUE(fromDevice.Push(request));
            std::unique_ptr<CAppBusPacket> answer = WaitForPacket(toDevice);
            // The marketing manager cancels its package transfer before it answers "/shutdown".
            if (answer && answer->Matches("CANCEL", "/package")) {
                answer = WaitForPacket(toDevice);
            }
            ASSERT_TRUE(answer) << resource;
            EXPECT_TRUE(answer->Matches("POST", resource));
            EXPECT_EQ(answer->GetType(), std::string(resource) == "/boot" ? c.bootType : c.shutdownType);
        }
        EXPECT_TRUE(component->Stop());
        EXPECT_FALSE(component->IsLeftRunning());
        EXPECT_EQ(component->GetMode(), ComponentMode::Idle);
    }
}

// Counts its passes and the stall device's packets it handles itself.
class CountingComponent : public CStallComponent {
public:
    explicit CountingComponent(uint32_t periodMs)
        : CStallComponent(Traits { .category = "TEST", .threadName = "Counting", .periodMs = periodMs })
    {}
    std::atomic<int> passes { 0 };
    std::atomic<int> handled { 0 };

protected:
    void Step() override
    {
        ++passes;
        CStallComponent::Step();
    }
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket>) override { ++handled; }
};

// Outside its run mode a component does not wait out its period: the packet wakes it, and the boot it requests
// follows at once in the next pass, which answers.
TEST(StallComponentTest, BootIsAnsweredAtOnceNotAtTheNextPeriod)
{
    CAppBusQueue toDevice;
    CAppBusQueue fromDevice;
    CountingComponent component(60 * 60 * 1000);
    component.SetStallDeviceQueues(&toDevice, &fromDevice);
    ASSERT_TRUE(component.Start());
    std::unique_ptr<CAppBusPacket> request = Control("/boot");
    ASSERT_TRUE(fromDevice.Push(request));
    std::unique_ptr<CAppBusPacket> answer = WaitForPacket(toDevice);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Matches("POST", "/boot"));
    // The stop wakes it too: no waiting out the hour.
    EXPECT_TRUE(component.Stop());
    EXPECT_EQ(component.GetMode(), ComponentMode::Run);
}

// An idle component has nothing to do but take packets: it sleeps until one comes instead of polling at its
// period, and keeps its period once it runs.
TEST(StallComponentTest, AnIdleComponentSleepsUntilAPacketComes)
{
    CAppBusQueue toDevice;
    CAppBusQueue fromDevice;
    CountingComponent component(1);
    component.SetStallDeviceQueues(&toDevice, &fromDevice);
    ASSERT_TRUE(component.Start());
    // A worker of the same period stands for the clock: once it has stepped this often, a component that
    // polled would have too.
    CWorkerThread clock;
    std::atomic<int> ticks { 0 };
    ASSERT_TRUE(clock.Start(1, [&] { ++ticks; }));
    ASSERT_TRUE(testing_support::WaitFor([&] { return ticks >= 50; }));
    EXPECT_EQ(component.passes, 0);

    std::unique_ptr<CAppBusPacket> packet = Control("/reload/config");
    ASSERT_TRUE(fromDevice.Push(packet));
    ASSERT_TRUE(testing_support::WaitFor([&] { return component.handled == 1; }));
    const int ticksAtPacket = ticks;
    ASSERT_TRUE(testing_support::WaitFor([&] { return ticks >= ticksAtPacket + 50; }));
    EXPECT_EQ(component.passes, 1);

    std::unique_ptr<CAppBusPacket> boot = Control("/boot");
    ASSERT_TRUE(fromDevice.Push(boot));
    ASSERT_TRUE(WaitForPacket(toDevice));
    const int passesAtRun = component.passes;
    EXPECT_TRUE(testing_support::WaitFor([&] { return component.passes >= passesAtRun + 20; }));
    EXPECT_TRUE(clock.Stop());
    EXPECT_TRUE(component.Stop());
}

// A step that never returns within the stop's 3000 ms.
class StuckComponent : public CStallComponent {
public:
    StuckComponent()
        : CStallComponent(Traits { .category = "TEST", .threadName = "Stuck", .periodMs = 1 })
    {
    }
    std::atomic<bool> entered { false };
    std::atomic<bool> release { false };
    std::atomic<bool> returned { false };
    std::atomic<pid_t> threadId { 0 };

protected:
    // Its idle pass is what blocks: it must come by the period, with no packet to wake it.
    bool WaitsOnlyForPackets() const override { return false; }
    void TickIdle() override
    {
        threadId = gettid();
        entered = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        returned = true;
    }
};

TEST(StallComponentTest, AWorkerThatWillNotStopIsLoggedAndReportedLeftRunning)
{
    testing_support::LogCapture log;
    auto component = std::make_unique<StuckComponent>();
    ASSERT_TRUE(component->Start());
    while (!component->entered) {
        std::this_thread::yield();
    }

    EXPECT_FALSE(component->Stop());
    EXPECT_TRUE(component->IsLeftRunning());
    const std::vector<std::string> lines = log.Messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error | Stuck thread did not stop within 3000 ms; it is left running"),
              lines.end());

    // The owner keeps the component while its thread may still run; once the step is over nothing touches it.
    component->release = true;
    while (!component->returned) {
        std::this_thread::yield();
    }
    // The process ends only once the thread has: a thread still ending while the process exits may find what it
    // uses torn down.
    const std::string task = "/proc/self/task/" + std::to_string(component->threadId.load());
    while (access(task.c_str(), F_OK) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A component that steps on packets takes them at once in its run mode too, though its period is a minute (the
// wait for the answer gives up long before).
class SlowComponent : public CStallComponent {
public:
    SlowComponent()
        : CStallComponent(Traits { .category = "TEST", .threadName = "Slow", .periodMs = 60000, .stepOnPackets = true })
    {}
};

TEST(StallComponentTest, AComponentThatStepsOnPacketsAnswersInItsRunModeWithoutWaitingForItsPeriod)
{
    CAppBusQueue toDevice;
    CAppBusQueue fromDevice;
    SlowComponent component;
    component.SetStallDeviceQueues(&toDevice, &fromDevice);
    ASSERT_TRUE(component.Start());
    for (const char* resource : { "/boot", "/shutdown" }) {
        SCOPED_TRACE(resource);
        std::unique_ptr<CAppBusPacket> packet = Control(resource);
        ASSERT_TRUE(fromDevice.Push(packet));
        std::unique_ptr<CAppBusPacket> answer = WaitForPacket(toDevice);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->Matches("POST", resource));
    }
    EXPECT_TRUE(component.Stop());
}

}  // namespace
