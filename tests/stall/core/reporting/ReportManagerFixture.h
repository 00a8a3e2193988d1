#pragma once

#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportManager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A report manager booted by hand (steps run on the test's thread) in a root folder of the test's own, with
// the test as its stall device and its report channel. It is the process-wide one while the test runs.
class ReportManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", m_dir.Str() + "root", "Test");
        m_manager = std::make_unique<CReportManager>();
        m_manager->Reset();
        m_manager->SetDeviceInQueue(&m_fromDevice);
        m_manager->SetDeviceOutQueue(&m_toDevice);
        m_manager->SetChannelInQueue(&m_fromChannel);
        m_manager->SetChannelOutQueue(&m_toChannel);
        g_pReportManager = m_manager.get();
    }

    void TearDown() override
    {
        g_pReportManager = nullptr;
        m_manager.reset();
        DeleteConfiguration();
    }

    void Boot()
    {
        SendDevice("/boot");
        m_manager->Step();
        m_manager->Step();
        ASSERT_EQ(m_manager->GetMode(), ComponentMode::Run);
        m_toDevice.Pop();
    }

    void SendDevice(const char* resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        packet->SetType("CMD");
        ASSERT_TRUE(m_fromDevice.Push(packet));
    }

    std::string Reports() const { return m_dir.Str() + "root/data/stall/reports/"; }
    std::string Generated() const { return Reports() + "generated/"; }

    testing_support::TempDir m_dir;
    CAppBusQueue m_fromDevice;
    CAppBusQueue m_toDevice;
    CAppBusQueue m_fromChannel;
    CAppBusQueue m_toChannel;
    std::unique_ptr<CReportManager> m_manager;
};
