#include "stall/StallConfig.h"
#include "stall/SysGen.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A payload that counts the deletions of its packet.
struct DeleteCounter {
    explicit DeleteCounter(int& counter)
        : deleted(counter)
    {
    }
    ~DeleteCounter() { ++deleted; }
    int& deleted;
};

// Packets still queued when the container stops are deleted by the stop itself, once each, not left to the
// container's destruction. Queue 54 has no taker without the UI, and 27 none without the report channel.
TEST(SysGenTest, StopEmptiesEveryQueueAndDeletesEachQueuedPacketOnce)
{
    testing_support::TempDir dir;
    RegisterConfigDefaults();
    g_pConfiguration->SetString("App", "RootFolder", dir.Str() + "root", "Test");
    g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
    constexpr int kQueued = 3;
    int deleted = 0;
    {
        SysGen sysGen;
        sysGen.InitLogging();
        sysGen.ApplyLogLevel();
        sysGen.Init();
        for (int queue : { 27, 54 }) {
            for (int i = 0; i < kQueued; ++i) {
                auto packet = std::make_unique<CAppBusPacket>();
                packet->SetVerbResource("POST", "/left/behind");
                packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<DeleteCounter>(deleted));
                ASSERT_TRUE(sysGen.GetBusQueue(queue)->Push(packet));
            }
        }
        sysGen.Start();
        sysGen.Stop();

        EXPECT_FALSE(sysGen.HasWorkerLeftRunning());
        EXPECT_EQ(deleted, 2 * kQueued);
        for (int queue = 0; queue < kBusQueueCount; ++queue) {
            EXPECT_FALSE(sysGen.GetBusQueue(queue)->HasItems()) << queue;
        }
        sysGen.Cleanup();
    }
    EXPECT_EQ(deleted, 2 * kQueued);
    DeleteConfiguration();
}

}  // namespace
