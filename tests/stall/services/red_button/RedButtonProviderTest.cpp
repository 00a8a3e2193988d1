/*
 * Feeds window messages straight into the two red button providers and checks their press count,
 * sensor state, reports and log lines. The sensor tests write their settings first, then build an
 * IDTECH provider that reads them and takes its time from m_now, so a test moves time by assigning
 * that field. Messages pass through OnWindowMessage, which judges bursts as events arrive, while
 * recovery from a bad sensor is asked for by calling CheckSensorDelay. The last test instead gives
 * single messages to fresh providers of both kinds, to pin down which parameter each one reads.
 */
#include "stall/StallConfig.h"
#include "stall/services/red_button/RedButtonProvider_IDTECH.h"
#include "stall/services/red_button/RedButtonProvider_Tarvex.h"
#include "stall/services/red_button/RedButtonWindow.h"
#include "utilities/configuration/Configuration.h"

#include "RecordingReports.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using ::testing::Contains;

constexpr int64_t kStart = 1700000000;

// A USB-HID provider fed window messages directly, with the sensor keys of each case and a clock the test sets.
class RedButtonProviderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterConfigDefaults(); }
    void TearDown() override { DeleteConfiguration(); }

    // Call this before MakeProvider, which is where the provider reads the settings. The defaults
    // matter to the expectations: the 5 appears in the "BadSensor 20 5" report, and the 20 is the
    // recovery delay in seconds.
    void SetSensors(bool enabled, int eventLimit, int timeLimit = 5, int badDelay = 20)
    {
        g_pConfiguration->SetBool("Sensors", "RedButtonBadSensorCheckEnabled", enabled, "Test");
        g_pConfiguration->SetInt("Sensors", "RedButtonEventLimit", eventLimit, "Test");
        g_pConfiguration->SetInt("Sensors", "RedButtonTimeLimitSeconds", timeLimit, "Test");
        g_pConfiguration->SetInt("Sensors", "RedButtonBadTimeDelaySeconds", badDelay, "Test");
    }

    std::unique_ptr<CRedButtonProvider> MakeProvider()
    {
        auto provider = std::make_unique<CRedButtonProvider_IDTECH>(m_reports);
        provider->ReadConfig();
        // The clock reads m_now at every call, so a later assignment takes effect at once. The
        // provider refers to this fixture and to m_reports and must not outlive them.
        provider->SetClock([this] { return m_now; });
        return provider;
    }

    static void Send(CRedButtonProvider& provider, uintptr_t wParam, intptr_t lParam = 0)
    {
        provider.OnWindowMessage(GetRedButtonWindow(), kRedButtonMessage, wParam, lParam);
    }

    // Presses with their releases, the k-th event at start + k * spread / (events - 1) seconds.
    void PressAndRelease(CRedButtonProvider& provider, int events, int spreadSeconds)
    {
        for (int k = 0; k < events; ++k) {
            // Integer division keeps whole seconds: 20 events over 4 s put k = 0 to 4 at second 0,
            // k = 5 at 20 / 19 = 1 and k = 19 at 4. A lone event is handled apart, as events - 1
            // would be a zero divisor.
            m_now = kStart + (events > 1 ? static_cast<int64_t>(k) * spreadSeconds / (events - 1) : 0);
            // Even k presses and odd k releases, so 20 events and 19 events both hold 10 presses,
            // and a run of 20 ends with a release.
            Send(provider, k % 2 == 0 ? 1 : 0);
        }
    }

    testing_support::LogCapture m_log;
    RecordingReports m_reports;
    int64_t m_now = kStart;
};

TEST_F(RedButtonProviderTest, EventsTooCloseTogetherMarkTheSensorBad)
{
    struct Case {
        const char* what;
        bool enabled;
        int eventLimit;
        int events;
        int spreadSeconds;
        // Counts presses, not events: 60 events give 30.
        int expectedCount;
        bool expectedGood;
    };
    // The time limit is 5 s throughout. Twenty events spanning 4 s fall within it and mark the
    // sensor bad, while the same twenty spanning 6 s do not. The bad case still counts 10 presses,
    // because the event that reaches the limit is the last release.
    const Case cases[] = {
        { "20 events within 4 s", true, 20, 20, 4, 10, false },
        { "20 events over 6 s", true, 20, 20, 6, 10, true },
        { "19 events at once stay below the limit", true, 20, 19, 0, 10, true },
        { "check disabled", false, 20, 60, 0, 30, true },
        // No events to compare: the check is skipped rather than reading an empty history.
        { "event limit 0", true, 0, 60, 0, 30, true },
        { "event limit -1", true, -1, 60, 0, 30, true },
        // One event has no span: judged, every press would mark the sensor bad.
        { "event limit 1", true, 1, 4, 0, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.Messages();
        SetSensors(c.enabled, c.eventLimit);
        std::unique_ptr<CRedButtonProvider> provider = MakeProvider();
        const std::string badReport = "BadSensor " + std::to_string(c.eventLimit) + " 5";
        // The recorder is shared by all the cases, and several use limit 20 and so look for the
        // same text. Comparing with the count taken before keeps the report of the first case out
        // of the later ones.
        const int badBefore = m_reports.Count(badReport);
        PressAndRelease(*provider, c.events, c.spreadSeconds);
        EXPECT_EQ(provider->GetPressCount(), c.expectedCount);
        EXPECT_EQ(provider->IsSensorGood(), c.expectedGood);
        EXPECT_EQ(m_reports.Count(badReport) - badBefore, c.expectedGood ? 0 : 1);
        const std::vector<std::string> messages = m_log.Messages();
        const bool warned =
            std::find(messages.begin(), messages.end(),
                      "Warning | Red button events coming too quickly, sensor is bad") != messages.end();
        EXPECT_EQ(warned, !c.expectedGood);
    }
}

TEST_F(RedButtonProviderTest, ABadSensorCountsNoPressesAndRecoversTheDelayAfterTheLastEvent)
{
    SetSensors(true, 20);
    std::unique_ptr<CRedButtonProvider> provider = MakeProvider();
    PressAndRelease(*provider, 20, 4);
    ASSERT_FALSE(provider->IsSensorGood());
    const int64_t last = m_now;
    EXPECT_EQ(m_reports.Calls().back(), "BadSensor 20 5") << "the 20th event was a release, not reported";

    // These two events are ignored as presses but still move the start of the delay, from last to
    // last + 10. With a delay of 20 s the sensor is due back at last + 30.
    m_now = last + 10;
    Send(*provider, 1);
    Send(*provider, 0);
    EXPECT_EQ(provider->GetPressCount(), 10) << "not counted while bad";
    EXPECT_EQ(m_reports.Calls().back(), "BadSensor 20 5") << "nor reported";

    // The newest event, not the one that made it bad, starts the delay.
    m_now = last + 29;
    // Only 19 s have passed since the newest event. Measured from the event that made the sensor
    // bad it would be 29 s, and the sensor would already be good here.
    provider->CheckSensorDelay();
    EXPECT_FALSE(provider->IsSensorGood());
    // Exactly 20 s after the newest event: the end of the delay is included.
    m_now = last + 30;
    m_log.Messages();
    provider->CheckSensorDelay();
    EXPECT_TRUE(provider->IsSensorGood());
    EXPECT_EQ(m_reports.Calls().back(), "SensorOk");
    EXPECT_THAT(m_log.Messages(), Contains("Info | Red button time delay elapsed, sensor is good again"));

    Send(*provider, 1);
    // Counting goes on from the 10 presses made before the sensor went bad; the one made meanwhile
    // is never added.
    EXPECT_EQ(provider->GetPressCount(), 11);
    EXPECT_EQ(m_reports.Calls().back(), "Pressed");
}

// A file written by hand may hold a time the update would refuse: over no time a burst is never caught, and a delay of
// years keeps the red button calling nobody. Each is held to its nearest end, with a Warning.
TEST_F(RedButtonProviderTest, TimesPastTheirEndsFromAFileAreHeldSoABurstIsCaughtAndTheButtonComesBackWithinTheHour)
{
    // One value lies below the range and the other above it, so both ends are tried in one
    // provider.
    SetSensors(true, 20, 0, std::numeric_limits<int>::max());
    std::unique_ptr<CRedButtonProvider> provider = MakeProvider();
    const std::vector<std::string> messages = m_log.Messages();
    EXPECT_THAT(messages, Contains("Warning | Setting Sensors.RedButtonTimeLimitSeconds of 0 lies outside 1 to 3600; "
                                   "1 is used"));
    EXPECT_THAT(messages, Contains("Warning | Setting Sensors.RedButtonBadTimeDelaySeconds of 2147483647 lies outside "
                                   "1 to 3600; 3600 is used"));
    // All 20 events share one second, a span of 0 that fits within the 1 s limit now in force.
    PressAndRelease(*provider, 20, 0);
    ASSERT_FALSE(provider->IsSensorGood());
    const int64_t last = m_now;
    // One second short of the held delay of 3600 s, counted from the last event of the burst; the
    // next check stands exactly on it.
    m_now = last + 3599;
    provider->CheckSensorDelay();
    EXPECT_FALSE(provider->IsSensorGood());
    m_now = last + 3600;
    provider->CheckSensorDelay();
    EXPECT_TRUE(provider->IsSensorGood());
}

TEST_F(RedButtonProviderTest, EachProviderReadsItsOwnParameterOfTheMessage)
{
    struct Case {
        const char* what;
        bool tarvex;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        std::vector<std::string> reports;
        std::vector<std::string> logged;
    };
    // IDTECH takes its state from wParam, where 1 is a press and 0 a release; Tarvex takes it from
    // lParam, where 0 is a press and 1 a release. The unread parameter is filled so that a mix-up
    // shows: "IDTECH released" carries lParam 1, and "Tarvex pressed" carries wParam 1. Other
    // values and other messages leave both expected lists empty.
    const Case cases[] = {
        { "IDTECH released", false, kRedButtonMessage, 0, 1, { "Released" }, { "Trace | Released" } },
        { "IDTECH pressed", false, kRedButtonMessage, 1, 1, { "Pressed" }, { "Trace | Pushed" } },
        { "IDTECH detected", false, kRedButtonMessage, 2, 0, {}, { "Trace | Detected" } },
        { "IDTECH removed",
          false,
          kRedButtonMessage,
          3,
          0,
          {},
          { "Trace | Removed", "Warning | Red button device removed, looking for it again" } },
        { "IDTECH other", false, kRedButtonMessage, 7, 0, {}, {} },
        { "IDTECH other message", false, 0x8005, 1, 0, {}, {} },
        { "Tarvex pressed", true, kRedButtonMessage, 1, 0, { "Pressed" }, { "Trace | Pushed" } },
        { "Tarvex released", true, kRedButtonMessage, 0, 1, { "Released" }, { "Trace | Released" } },
        { "Tarvex board lost",
          true,
          kRedButtonMessage,
          0,
          2,
          {},
          { "Warning | Red button board is not answering, looking for it again" } },
        { "Tarvex board found", true, kRedButtonMessage, 0, 3, {}, { "Info | Red button board is answering again" } },
        { "Tarvex other", true, kRedButtonMessage, 0, 7, {}, {} },
        { "Tarvex other message", true, 0x0010, 0, 0, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A recorder for this case alone, so its whole list can be compared. It is declared before
        // the provider, which holds on to it, and is therefore destroyed after it.
        RecordingReports reports;
        std::unique_ptr<CRedButtonProvider> provider;
        if (c.tarvex) {
            provider = std::make_unique<CRedButtonProvider_Tarvex>(reports);
        } else {
            provider = std::make_unique<CRedButtonProvider_IDTECH>(reports);
        }
        m_log.Messages();
        // The result is 0 for handled and ignored messages alike.
        EXPECT_EQ(provider->OnWindowMessage(GetRedButtonWindow(), c.message, c.wParam, c.lParam), 0);
        EXPECT_EQ(reports.Calls(), c.reports);
        EXPECT_EQ(m_log.Messages(), c.logged);
        EXPECT_EQ(provider->GetPressCount(), c.reports == std::vector<std::string> { "Pressed" } ? 1 : 0);
    }
}

}  // namespace
