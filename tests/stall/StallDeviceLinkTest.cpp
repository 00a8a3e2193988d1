// The stall device's store-link machine against the store simulator, on a clock the test moves on.

#include "StallDeviceLinkHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;

using StallDeviceLinkTest = stall_device_test::StallDeviceLinkHarness;

// Each login answer is awaited 10 s from its request; a wrong answer is logged and does not restart the wait;
// after a time-out the stall disconnects and tries again once its reconnect time-out has passed.
TEST_F(StallDeviceLinkTest, ALoginAnswerThatNeverComesEndsTheConnectionAfterTenSeconds)
{
    struct Case {
        const char* silent;
        const char* wrongAnswer;
        const char* unexpected;
        const char* timedOut;
    };
    const Case cases[] = {
        { "devicetype", R"({"Type":"RESP","For":"stalllogin"})",
          "Warning | Conn: Unexpected device packet (RESP stalllogin). Still waiting for devicetype.",
          "Warning | Conn: Waiting for devicetype RESP timed out. Disconnecting." },
        { "stalllogin", R"({"Type":"CMD","For":"heartbeat"})",
          "Warning | Conn: Unexpected device packet (CMD heartbeat). Still waiting for stalllogin.",
          "Warning | Conn: Handshake timeout while establishing stall login" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silent);
        StoreOptions options;
        options.silent = { c.silent };
        testing_support::TempDir folder;
        StoreSimulator store(folder.Str(), options);
        StartDevice(store.Port());
        ASSERT_TRUE(StoreReceived(store, c.silent, 1));

        store.Command(std::string("device ") + c.wrongAnswer);
        ASSERT_TRUE(WaitFor([&] { return Logged(c.unexpected); }));
        stall_device_test::g_linkSeconds += 9;
        // A dozen steps on, still waiting.
        ASSERT_TRUE(WaitForSteps(12));
        EXPECT_FALSE(Logged(c.timedOut));
        EXPECT_TRUE(store.Events("closed").empty());

        stall_device_test::g_linkSeconds += 1;
        ASSERT_TRUE(WaitFor([&] { return Logged(c.timedOut); }));
        ASSERT_TRUE(store.WaitForEvents("closed", 1));
        EXPECT_EQ(store.Events("closed")[0]["by"].asString(), "stall");
        // The reconnect time-out (10 s) has passed since the attempt: the next one follows at once.
        ASSERT_TRUE(StoreReceived(store, c.silent, 2));
        EXPECT_FALSE(Logged("Info | Conn: Stall login established."));

        StopDevice();
    }
}

// A reconnect time-out no stall would wait out, as a store may send it, is held to five minutes: a link the store
// drops is logged in again by then.
TEST_F(StallDeviceLinkTest, AReconnectTimeOutPastFiveMinutesStillReconnectsWithinThem)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    g_pConfiguration->SetInt("App", "StallReconnectTimeoutSeconds", INT_MAX, "Test");
    StartDevice(store.Port());
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | **** Run: Online."); }));
    EXPECT_TRUE(Logged("Warning | Setting App.StallReconnectTimeoutSeconds of 2147483647 lies outside 1 to 300; 300 "
                       "is used"));

    store.Command("drop");
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | **** Run: Local."); }));
    stall_device_test::g_linkSeconds += 299;
    ASSERT_TRUE(WaitForSteps(12));
    EXPECT_EQ(store.Events("connected").size(), 1u);
    stall_device_test::g_linkSeconds += 1;
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    StopDevice();
}

// Nothing in the boot, the login or the shutdown waits for the device's period: the components' answers, the
// store's messages and the proposal wake it, and a step that moved a machine on is followed at once by the next.
// With a period no test would wait out, the stall still boots, logs in and closes.
TEST_F(StallDeviceLinkTest, BootLoginAndShutdownGoOnWithoutWaitingForThePeriod)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    m_periodMsForTest = 60 * 60 * 1000;
    StartDevice(store.Port());
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | **** Run: Online."); }));
    EXPECT_TRUE(store.WaitForEvents("login", 1));

    m_device->ProposeShutdown(ShutdownAction::CloseApp, 1);
    ASSERT_TRUE(WaitFor([&] { return m_application.stopEvent.IsSet(); }));
    EXPECT_TRUE(Logged("Info | **** Shutdown complete."));
    StopDevice();
}

// Each unreadable store message is logged and dropped and the ones behind it are read in the same step: a flood
// of them is worked off in a few steps, not in one step each.
TEST_F(StallDeviceLinkTest, ReadsEveryWaitingStoreMessageInAStepDroppingTheUnreadableOnes)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    StartDevice(store.Port());
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | Conn: Stall login established."); }));

    constexpr int kUnreadable = 1000;
    const uint64_t before = m_device->GetStepCount();
    store.Command("flood " + std::to_string(kUnreadable) + " body {");
    store.Command(R"(device {"Type":"RESP","For":"after the flood"})");
    ASSERT_TRUE(WaitFor([&] { return Logged("Error | Conn: Unknown stall device packet (RESP, after the flood)"); }));
    // A step for each would have taken as many steps as there were messages.
    EXPECT_LT(m_device->GetStepCount() - before, static_cast<uint64_t>(kUnreadable / 2));
    const std::vector<std::string> lines = Log();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error | Unable to deserialize stall device packet"), kUnreadable);
    EXPECT_FALSE(Logged("Info | Conn: Connection lost."));
}

}  // namespace
