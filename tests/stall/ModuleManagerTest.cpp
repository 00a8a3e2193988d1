#include "stall/StallConfig.h"
#include "stall/modules/ModuleManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;

struct DeleteMarker {
    explicit DeleteMarker(bool& flag)
        : deleted(flag)
    {
    }
    ~DeleteMarker() { deleted = true; }
    bool& deleted;
};

// The module manager on its own thread, with the test as the stall device, the UI and the software manager.
class ModuleManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        m_manager.SetUIQueues(&m_toUI, &m_fromUI);
        m_manager.SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_manager.SetSoftwareManagerQueues(&m_toSoftware, &m_fromSoftware);
        m_manager.GetAdminModule().SetAdminStallDeviceQueues(&m_adminToDevice, &m_deviceToAdmin);
        m_manager.Initialize();
        ASSERT_TRUE(m_manager.Start());
    }

    void TearDown() override
    {
        StopManager();
        DeleteConfiguration();
    }

    void StopManager()
    {
        if (!m_stopped) {
            EXPECT_TRUE(m_manager.Stop());
            m_stopped = true;
        }
    }

    static std::unique_ptr<CAppBusPacket> Packet(const std::string& verb, const std::string& resource,
                                                 const std::string& to = "")
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource(verb, resource);
        packet->SetTo(to);
        return packet;
    }

    static void Push(CAppBusQueue& queue, std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(queue.Push(packet)); }

    // Takes packets off the queue until one matches (the others are kept in `seen`).
    std::unique_ptr<CAppBusPacket> WaitForPacket(CAppBusQueue& queue, const std::string& verb,
                                                 const std::string& resource)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            while (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
                if (packet->Matches(verb, resource)) {
                    return packet;
                }
                m_seen.push_back(std::move(packet));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }

    void Boot()
    {
        Push(m_fromDevice, Packet("POST", "/boot"));
        std::unique_ptr<CAppBusPacket> answer = WaitForPacket(m_toDevice, "POST", "/boot");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetType(), "RESP");
    }

    bool LogHas(const std::string& line)
    {
        for (std::string& message : m_log.Messages()) {
            m_logLines.push_back(std::move(message));
        }
        return std::find(m_logLines.begin(), m_logLines.end(), line) != m_logLines.end();
    }

    testing_support::LogCapture m_log;
    std::vector<std::string> m_logLines;
    CAppBusQueue m_toUI, m_fromUI, m_toDevice, m_fromDevice, m_toSoftware, m_fromSoftware;
    CAppBusQueue m_adminToDevice, m_deviceToAdmin;
    std::vector<std::unique_ptr<CAppBusPacket>> m_seen;
    ModuleManager m_manager;
    bool m_stopped = false;
};

// The admin module refuses an upgrade while it is active, so the answer to a proposal shows the switch.
TEST_F(ModuleManagerTest, AnswersTheBootOnceItsModulesRunAndSwitchesToRetailOnlyThen)
{
    // Still booting: the switch is ignored without a word.
    Push(m_fromDevice, Packet("POST", "/activate/retail"));
    Boot();
    Push(m_fromSoftware, Packet("POST", "/propose/upgrade"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * ModuleManager::kPeriodMs));
    EXPECT_FALSE(m_toSoftware.HasItems()) << "the active admin module holds the upgrade back";

    Push(m_fromDevice, Packet("POST", "/activate/retail"));
    std::unique_ptr<CAppBusPacket> upgrade = WaitForPacket(m_toSoftware, "POST", "/propose/upgrade");
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->GetType(), "RESP");
    EXPECT_TRUE(upgrade->GetSuccess());
    EXPECT_TRUE(LogHas("Info | All clear for an upgrade"));

    Push(m_fromDevice, Packet("POST", "/activate/retail"));
    Push(m_fromDevice, Packet("POST", "/shutdown"));
    std::unique_ptr<CAppBusPacket> down = WaitForPacket(m_toDevice, "POST", "/shutdown");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->GetType(), "RESP");
    EXPECT_TRUE(LogHas("Debug | RetailModule Already active"));
    StopManager();
    EXPECT_EQ(m_manager.GetActiveModuleName(), "RetailModule");
    EXPECT_EQ(m_manager.GetMode(), ComponentMode::Idle);
}

TEST_F(ModuleManagerTest, RoutesUIPacketsByTheHopAfterItsOwn)
{
    Boot();

    // The headless loop sends SHOW "/shutdown" back to the admin module, which tells the stall device.
    Push(m_fromUI, Packet("SHOW", "/shutdown", "Module Mgr|AdminModule"));
    std::unique_ptr<CAppBusPacket> uiDown = WaitForPacket(m_adminToDevice, "POST", "/shutdown/ui");
    ASSERT_TRUE(uiDown);

    bool dropped = false;
    std::unique_ptr<CAppBusPacket> lost = Packet("SHOW", "/admin/diagnostics", "Module Mgr|None");
    lost->SetPayload(Slot::First, std::make_unique<DeleteMarker>(dropped));
    Push(m_fromUI, std::move(lost));

    std::unique_ptr<CAppBusPacket> activate = Packet("ACTIVATE", "/module", "ModuleMgr");
    activate->SetPayload(Slot::First, std::make_unique<std::string>("RetailModule"));
    Push(m_fromUI, std::move(activate));

    // "/reload/config" goes on to the UI as the very same packet once the modules have reloaded.
    std::unique_ptr<CAppBusPacket> reload = Packet("POST", "/reload/config");
    const CAppBusPacket* reloadSent = reload.get();
    Push(m_fromDevice, std::move(reload));
    std::unique_ptr<CAppBusPacket> reloadSeen = WaitForPacket(m_toUI, "POST", "/reload/config");
    ASSERT_TRUE(reloadSeen);
    EXPECT_EQ(reloadSeen.get(), reloadSent);

    StopManager();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(m_manager.GetActiveModuleName(), "RetailModule");
}

TEST_F(ModuleManagerTest, TheSetupWizardKeepsTheAdminModuleActive)
{
    Push(m_deviceToAdmin, Packet("POST", "/startup/cfg/request"));
    std::unique_ptr<CAppBusPacket> mode = WaitForPacket(m_toUI, "PUT", "/ui/mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->GetTo(), "UI Mgr");
    ASSERT_TRUE(mode->GetPayload<std::string>(Slot::First));
    EXPECT_EQ(*mode->GetPayload<std::string>(Slot::First), "Admin");
    std::unique_ptr<CAppBusPacket> layout = WaitForPacket(m_toUI, "PUT", "/ui/layout");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->GetTo(), "UI Mgr|Admin");
    EXPECT_EQ(layout->GetFrom(), "Admin Module");
    ASSERT_TRUE(layout->GetPayload<std::string>(Slot::First));
    EXPECT_EQ(*layout->GetPayload<std::string>(Slot::First), "/layout/setup/orientation");

    Boot();
    Push(m_fromDevice, Packet("POST", "/activate/retail"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!LogHas("Debug | Proposal to set INACTIVE AdminModule DENIED") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopManager();
    EXPECT_TRUE(LogHas("Debug | Proposal to set INACTIVE AdminModule DENIED"));
    EXPECT_EQ(m_manager.GetActiveModuleName(), "AdminModule");
    EXPECT_EQ(m_manager.GetAdminModule().GetState(), CAdminModule::AdminState::SetupOrientation);
}

}  // namespace
