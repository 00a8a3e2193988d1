// The boot and shutdown sequence when a component never answers and when the OS refuses its action, on a clock
// the test moves on.

#include "StallDeviceHarness.h"

#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

using Peer = CStallDevice::Peer;
using ::testing::ElementsAre;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

std::atomic<int64_t> g_seconds { 1000 };
int64_t FakeClock() { return g_seconds.load(); }

class StallSequenceTest : public stall_device_test::StallDeviceHarness {
protected:
    void SetUp() override
    {
        g_seconds = 1000;
        StallDeviceHarness::SetUp();
        g_pConfiguration->SetInt("Setup", "StallNumber", 3, "Test");
    }

    void BeforeStart(CStallDevice& device) override
    {
        if (m_pcAction) {
            device.ReplacePcActionsForTest(m_pcAction);
        }
    }

    bool WaitFor(const std::function<bool()>& condition)
    {
        return testing_support::WaitFor([&] {
            AnswerComponents();
            return condition();
        });
    }

    // The Info lines "**** ...", from the first one that equals `from`.
    std::vector<std::string> MilestonesFrom(const std::string& from)
    {
        std::vector<std::string> milestones;
        for (const std::string& line : Log()) {
            if (line.rfind("Info | **** ", 0) == 0 && (!milestones.empty() || line.substr(7) == from)) {
                milestones.push_back(line.substr(7));
            }
        }
        return milestones;
    }

    bool WaitForLine(const std::string& line)
    {
        return WaitFor([&] { return Logged(line); });
    }

    // The admin module was sent this progress text for the boot or shutdown screen.
    bool AdminGotText(const std::string& text) const
    {
        for (const std::unique_ptr<CAppBusPacket>& packet : m_sent[static_cast<int>(Peer::AdminModule)]) {
            const std::string* payload = packet->GetPayload<std::string>(CAppBusPacket::PayloadIndex::First);
            if (payload && *payload == text) {
                return true;
            }
        }
        return false;
    }

    std::function<bool(ShutdownAction)> m_pcAction;
};

// A step waits a bounded time for its answers, then logs who never answered and goes on.
TEST_F(StallSequenceTest, AComponentThatNeverAnswersHoldsItsStepOnlyForABoundedTime)
{
    struct Case {
        bool atBoot;
        std::vector<Peer> silent;
        const char* waitingSince;
        // The progress text the step shows as it begins to wait.
        const char* progress;
        int64_t bound;
        const char* warning;
        const char* last;
    };
    const Case cases[] = {
        { true,
          { Peer::ReportManager },
          "**** Boot: ReportManager.",
          "Booting Reporting...",
          300,
          "Warning | Boot: no answer from ReportManager within 300 seconds; going on.",
          "**** Run: Local." },
        { true,
          { Peer::CarDetectionService, Peer::PaymentService },
          "**** Boot: Services.",
          "Booting Services... Car Detection... Payment... ",
          300,
          "Warning | Boot: no answer from PaymentService, CarDetectionService within 300 seconds; going on.",
          "**** Run: Local." },
        { false,
          { Peer::AdminModule },
          "**** Shutdown: UI.",
          "Shutting Down UI...",
          120,
          "Warning | Shutdown: no answer from UI within 120 seconds; going on.",
          "**** Closing app." },
        { false,
          { Peer::MarketingManager, Peer::SoftwareManager, Peer::FileTransferManager, Peer::SupportCore },
          "**** Shutdown: Core.",
          "Shutting Down Core... Software... Marketing... File Transfer... Support... ",
          120,
          "Warning | Shutdown: no answer from MarketingManager, SoftwareManager, FileTransferManager, SupportCore "
          "within 120 seconds; going on.",
          "**** Closing app." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        m_silent = c.atBoot ? c.silent : std::vector<Peer> {};
        StartDevice(&FakeClock);
        if (!c.atBoot) {
            ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
            m_silent = c.silent;
            m_device->ProposeShutdown(ShutdownAction::CloseApp, 1);
        }
        ASSERT_TRUE(WaitFor([&] { return AdminGotText(c.progress); }));
        g_seconds += c.bound - 1;
        ASSERT_TRUE(WaitForSteps(12));
        EXPECT_FALSE(Logged(c.warning));
        EXPECT_EQ(MilestonesFrom(c.waitingSince).back(), c.waitingSince);

        g_seconds += 1;
        ASSERT_TRUE(WaitForLine(c.warning));
        ASSERT_TRUE(WaitForLine(std::string("Info | ") + c.last));

        StopDevice();
        m_application.stopEvent.Reset();
    }
}

// The machine's actions: each with the milestone of its wait and its name in the log lines.
struct PcActionCase {
    ShutdownAction action;
    const char* waiting;
    const char* what;
};
const PcActionCase kPcActions[] = {
    { ShutdownAction::OsReboot, "**** Wait for OS reboot.", "OS reboot" },
    { ShutdownAction::OsShutdown, "**** Wait for OS shutdown.", "OS shutdown" },
    { ShutdownAction::LogOff, "**** Wait for user logoff.", "user logoff" },
};

// Every component is down by the time the OS is asked: when it refuses, the stall boots them again and runs.
TEST_F(StallSequenceTest, ARefusedRebootShutdownOrLogoffBootsTheComponentsAgain)
{
    std::vector<ShutdownAction> asked;
    m_pcAction = [&](ShutdownAction action) {
        asked.push_back(action);
        return false;
    };
    for (const PcActionCase& c : kPcActions) {
        SCOPED_TRACE(c.waiting);
        asked.clear();
        StartDevice(&FakeClock);
        ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
        m_device->ProposeShutdown(c.action, 3);
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<std::string> milestones = MilestonesFrom("**** Shutdown complete.");
            return !milestones.empty() && milestones.back() == "**** Run: Local.";
        }));
        EXPECT_THAT(MilestonesFrom("**** Shutdown complete."),
                    ElementsAre("**** Shutdown complete.", c.waiting, "**** Boot Started.",
                                "**** Boot: Orientation settings.", "**** Boot: Network settings.",
                                "**** Boot: ReportManager.", "**** Boot: Core.", "**** Boot: Services.",
                                "**** Boot: App.", "**** Boot complete.", "**** Run: Local."));
        EXPECT_TRUE(Logged(std::string("Error | The ") + c.what + " was refused; booting again."));
        EXPECT_THAT(asked, ElementsAre(c.action));
        StopDevice();
    }
}

// A machine that takes the request and yet stays up would leave the stall on its last shutdown text for good: after
// a bounded wait the program closes, for its supervisor to start it again.
TEST_F(StallSequenceTest, AnAcceptedRebootShutdownOrLogoffThatNeverComesClosesTheProgramAfterItsTime)
{
    m_pcAction = [](ShutdownAction) { return true; };
    for (const PcActionCase& c : kPcActions) {
        SCOPED_TRACE(c.waiting);
        const std::string error = std::string("Error | The ") + c.what +
                                  " took the request but did not come within 300 seconds; closing the app.";
        StartDevice(&FakeClock);
        ASSERT_TRUE(WaitForLine("Info | **** Run: Local."));
        m_device->ProposeShutdown(c.action, 3);
        ASSERT_TRUE(WaitForLine(std::string("Info | ") + c.waiting));
        g_seconds += 299;
        ASSERT_TRUE(WaitForSteps(12));
        EXPECT_FALSE(Logged(error));
        EXPECT_FALSE(m_application.stopEvent.IsSet());
        EXPECT_EQ(MilestonesFrom(c.waiting).back(), c.waiting);

        g_seconds += 1;
        ASSERT_TRUE(WaitFor([&] { return m_application.stopEvent.IsSet(); }));
        EXPECT_TRUE(Logged(error));
        EXPECT_THAT(MilestonesFrom(c.waiting), ElementsAre(c.waiting, "**** Closing app."));

        StopDevice();
        m_application.stopEvent.Reset();
    }
}

}  // namespace
