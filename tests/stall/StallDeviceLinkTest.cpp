// The stall device's store-link machine against the store simulator, on a clock the test moves on.

#include "StallDeviceHarness.h"
#include "StoreSimulator.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using Peer = CStallDevice::Peer;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;

std::atomic<int64_t> g_seconds { 1000 };
int64_t FakeClock()
{
    return g_seconds.load();
}

// The device answering as every component would to each "/boot" and "/shutdown" at once, on a clock the test
// moves on; its store is the simulator.
class StallDeviceLinkTest : public stall_device_test::StallDeviceHarness {
protected:
    void SetUp() override
    {
        g_seconds = 1000;
        StallDeviceHarness::SetUp();
        g_pConfiguration->SetInt("Setup", "StallNumber", 3, "Test");
    }

    void StartDevice(int storePort)
    {
        g_pConfiguration->SetInt("Setup", "StorePort", storePort, "Test");
        StallDeviceHarness::StartDevice(&FakeClock);
    }

    void Pump()
    {
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            while (std::unique_ptr<CAppBusPacket> packet = m_toPeer[index]->Pop()) {
                const std::string resource = packet->GetResource();
                const bool admin = static_cast<Peer>(index) == Peer::AdminModule;
                if ((admin && resource == "/shutdown/ui") || (!admin && (resource == "/boot" || resource == "/shutdown"))) {
                    auto answer = std::make_unique<CAppBusPacket>();
                    answer->SetVerbResource("POST", resource);
                    ASSERT_TRUE(m_fromPeer[index]->Push(answer));
                }
            }
        }
    }

    bool WaitFor(const std::function<bool()>& condition)
    {
        return testing_support::WaitFor(
            [&] {
                Pump();
                return condition();
            },
            std::chrono::seconds(20));
    }

    // Waits until the store has received the device command named `name` on connection `conn`.
    bool StoreReceived(const StoreSimulator& store, const std::string& name, int conn)
    {
        return WaitFor([&] {
            for (const Json::Value& record : store.Events("received", conn)) {
                if (record["device"]["For"].asString() == name) {
                    return true;
                }
            }
            return false;
        });
    }
};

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
        g_seconds += 9;
        // A dozen steps on, still waiting.
        ASSERT_TRUE(WaitForSteps(12));
        EXPECT_FALSE(Logged(c.timedOut));
        EXPECT_TRUE(store.Events("closed").empty());

        g_seconds += 1;
        ASSERT_TRUE(WaitFor([&] { return Logged(c.timedOut); }));
        ASSERT_TRUE(store.WaitForEvents("closed", 1));
        EXPECT_EQ(store.Events("closed")[0]["by"].asString(), "stall");
        // The reconnect time-out (10 s) has passed since the attempt: the next one follows at once.
        ASSERT_TRUE(StoreReceived(store, c.silent, 2));
        EXPECT_FALSE(Logged("Info | Conn: Stall login established."));

        StopDevice();
    }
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
