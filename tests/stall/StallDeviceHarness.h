#pragma once

#include "stall/Application.h"
#include "stall/StallConfig.h"
#include "platform/system/SystemReader.h"
#include "stall/device/StallDevice.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stall_device_test {

struct FakeApplication : IApplication {
    void SetStopEvent(int value) override { stopEvent.Set(value); }
    CEvent stopEvent;
};

// The device on its own thread, with the test as every one of its ten components. The configuration is the
// stall's defaults with a root folder of the test's own and every log line kept; the machine it reads is a
// fake one (m_machine) with plenty of memory and no adapters.
class StallDeviceHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", m_dir.Str() + "root", "Test");
        // The device applies the configured level at boot; the answers' lines are Trace.
        g_pConfiguration->SetInt("App", "GlobalLogLevel", 1, "Test");
        g_pApplication = &m_application;
        ASSERT_TRUE(m_machine.LoadText(R"({ "availableMemory": 4000000000 })"));
        SetSystemReader(&m_machine);
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            m_toPeer[index] = std::make_unique<CAppBusQueue>();
            m_fromPeer[index] = std::make_unique<CAppBusQueue>();
        }
        for (const char* name : kChannelNames) {
            m_toComponent[name] = std::make_unique<CAppBusQueue>();
            m_fromComponent[name] = std::make_unique<CAppBusQueue>();
        }
    }

    void TearDown() override
    {
        if (m_device) {
            EXPECT_TRUE(m_device->Stop());
            m_device->Cleanup();
        }
        g_pApplication = nullptr;
        SetSystemReader(nullptr);
        DeleteConfiguration();
    }

    void StartDevice(CTimer::Clock clock = &MonotonicSeconds)
    {
        m_device = std::make_unique<CStallDevice>(clock);
        m_device->Initialize();
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            m_device->SetPeerQueues(static_cast<CStallDevice::Peer>(index), m_toPeer[index].get(),
                                    m_fromPeer[index].get());
        }
        for (const char* name : kChannelNames) {
            m_device->SetChannelQueues(name, m_toComponent[name].get(), m_fromComponent[name].get());
        }
        if (m_periodMsForTest > 0) {
            m_device->SetPeriodForTest(m_periodMsForTest);
        }
        BeforeStart(*m_device);
        ASSERT_TRUE(m_device->Start());
    }

    // What a test sets on the device before its thread runs.
    virtual void BeforeStart(CStallDevice&) {}

    // Ends one case of a table: the device stopped and gone, its queues emptied and the log lines forgotten.
    void StopDevice()
    {
        EXPECT_TRUE(m_device->Stop());
        m_device.reset();
        m_logLines.clear();
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            m_toPeer[index]->Clear();
            m_fromPeer[index]->Clear();
            m_sent[index].clear();
        }
        for (const char* name : kChannelNames) {
            m_toComponent[name]->Clear();
            m_fromComponent[name]->Clear();
        }
    }

    // Every log line so far, as "Level | message".
    const std::vector<std::string>& Log()
    {
        for (std::string& line : m_log.Messages()) {
            m_logLines.push_back(std::move(line));
        }
        return m_logLines;
    }

    // Waits until the device has completed `steps` more steps: the sign that it ran, before a check that
    // nothing happened.
    bool WaitForSteps(uint64_t steps)
    {
        const uint64_t until = m_device->GetStepCount() + steps;
        return testing_support::WaitFor([&] { return m_device->GetStepCount() >= until; });
    }

    // Takes everything the device has sent to the components into m_sent, and answers each "/boot",
    // "/shutdown" and "/shutdown/ui" as the components would, but for the peers in m_silent.
    void AnswerComponents()
    {
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            const auto peer = static_cast<CStallDevice::Peer>(index);
            while (std::unique_ptr<CAppBusPacket> packet = m_toPeer[index]->Pop()) {
                const std::string resource = packet->GetResource();
                m_sent[index].push_back(std::move(packet));
                const bool admin = peer == CStallDevice::Peer::AdminModule;
                const bool answered =
                    admin ? resource == "/shutdown/ui" : resource == "/boot" || resource == "/shutdown";
                if (answered && std::find(m_silent.begin(), m_silent.end(), peer) == m_silent.end()) {
                    auto answer = std::make_unique<CAppBusPacket>();
                    answer->SetVerbResource("POST", resource);
                    ASSERT_TRUE(m_fromPeer[index]->Push(answer));
                }
            }
        }
    }

    bool Logged(const std::string& line)
    {
        const std::vector<std::string>& lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    testing_support::TempDir m_dir;
    testing_support::LogCapture m_log;
    CJsonSystemReader m_machine;
    std::vector<std::string> m_logLines;
    FakeApplication m_application;
    std::unique_ptr<CAppBusQueue> m_toPeer[CStallDevice::kPeerCount];
    std::unique_ptr<CAppBusQueue> m_fromPeer[CStallDevice::kPeerCount];
    // The test as the component of each service channel: what the channel posts, what it takes.
    static constexpr const char* kChannelNames[] = { "carhop", "file_transfer", "marketing", "report",
                                                     "retail", "software",      "support" };
    std::map<std::string, std::unique_ptr<CAppBusQueue>> m_toComponent;
    std::map<std::string, std::unique_ptr<CAppBusQueue>> m_fromComponent;
    std::unique_ptr<CStallDevice> m_device;
    // For AnswerComponents.
    std::vector<std::unique_ptr<CAppBusPacket>> m_sent[CStallDevice::kPeerCount];
    std::vector<CStallDevice::Peer> m_silent;
    // Above 0: the device's period for the next StartDevice.
    uint32_t m_periodMsForTest = 0;
};

}  // namespace stall_device_test
