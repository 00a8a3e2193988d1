// A configuration update from the store simulator to the real stall with its window, read by the next start.
#include "stall/StoreSimulator.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/OutsideConnection.h"
#include "support/XdoTool.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::CountLogMessage;

class ConfigUpdateWindowProgramTest : public stall_window_test::StallWindowFixture {
protected:
    // Closed primary touches in the stall's report database.
    int Touches() const
    {
        const std::string database = Root() + "/data/stall/reports/Stall_Report.db";
        if (!std::filesystem::exists(database)) {
            return 0;
        }
        const std::vector<std::string> rows =
            testing_support::OutsideConnection(database, true)
                .Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = 'PrimaryTouch' AND EndTimeUTC IS NOT NULL;");
        return rows.empty() ? 0 : std::stoi(rows[0]);
    }
    int CountLogged(const std::string& message) const { return CountLogMessage(ReadLog(), message); }

    testing_support::XdoTool m_xdo;
};

// A store's update of the screen's event limit to 1 is written, and after a restart single clicks seconds apart
// are each a touch: one press has no span to be too quick in.
TEST_F(ConfigUpdateWindowProgramTest, AClickAfterAnUpdateOfTheScreensEventLimitToOneIsATouch)
{
    store_sim_test::StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    const std::string app = R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1)";
    ASSERT_TRUE(Start(app, store.Port()));
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 1; }, "online"));
    const int reloads = CountLogged("Reloading config values");
    store.SendConfigUpdate("TUNING", R"({"Sensors":{"ScreenEventLimit":1}})");
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") > reloads; }, "the reload"));
    ASSERT_TRUE(std::filesystem::exists(Root() + "/conf/stall/tuning-config.json"));

    ASSERT_EQ(m_run.Close(SIGTERM), 0);
    m_hook.Reset();
    ASSERT_TRUE(Start(app, store.Port()));
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    const int before = Touches();
    for (int click = 0; click < 3; ++click) {
        // Each in a clock second of its own, and past the sensor's quiet second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ASSERT_TRUE(m_xdo.Click(683, 384));
    }
    EXPECT_TRUE(m_run.WaitUntil([&] { return Touches() >= before + 3; }, "three touches", std::chrono::seconds(40)))
        << Touches() - before;
    EXPECT_EQ(CountLogged("Screen events coming too quickly, sensor is bad"), 0);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
