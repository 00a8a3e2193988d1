#pragma once

// The stall device answering as every component would to each "/boot" and "/shutdown" at once, on a clock the
// test moves on; its store is the simulator.

#include "StallDeviceHarness.h"
#include "StoreSimulator.h"

#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace stall_device_test {

inline std::atomic<int64_t> g_linkSeconds { 1000 };
inline int64_t LinkClock() { return g_linkSeconds.load(); }

class StallDeviceLinkHarness : public StallDeviceHarness {
protected:
    using Peer = CStallDevice::Peer;

    void SetUp() override
    {
        g_linkSeconds = 1000;
        StallDeviceHarness::SetUp();
        g_pConfiguration->SetInt("Setup", "StallNumber", 3, "Test");
    }

    void StartDevice(int storePort)
    {
        g_pConfiguration->SetInt("Setup", "StorePort", storePort, "Test");
        StallDeviceHarness::StartDevice(&LinkClock);
    }

    void Pump()
    {
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            while (std::unique_ptr<CAppBusPacket> packet = m_toPeer[index]->Pop()) {
                const std::string resource = packet->GetResource();
                const bool admin = static_cast<Peer>(index) == Peer::AdminModule;
                if ((admin && resource == "/shutdown/ui") ||
                    (!admin && (resource == "/boot" || resource == "/shutdown"))) {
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
    bool StoreReceived(const store_sim_test::StoreSimulator& store, const std::string& name, int conn)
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

}  // namespace stall_device_test
