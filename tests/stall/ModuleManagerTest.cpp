#include "stall/StallConfig.h"
#include "stall/modules/ModuleManager.h"

#include "support/LogCapture.h"
#include "support/MarketingPaths.h"
#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace module_manager_test {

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
        StartManager();
    }

    void TearDown() override
    {
        StopManager();
        DeleteConfiguration();
    }

    void StartManager()
    {
        m_manager = std::make_unique<ModuleManager>();
        if (m_periodMsForTest > 0) {
            m_manager->SetPeriodForTest(m_periodMsForTest);
        }
        m_manager->SetUIQueues(&m_toUI, &m_fromUI);
        m_manager->SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_manager->SetSoftwareManagerQueues(&m_toSoftware, &m_fromSoftware);
        m_manager->GetAdminModule().SetAdminStallDeviceQueues(&m_adminToDevice, &m_deviceToAdmin);
        // The marketing manager answers the retail module's request.
        m_manager->GetRetailModule().SetMarketingManagerQueues(&m_toMarketing, &m_fromMarketing);
        m_fromMarketing.Clear();
        m_marketing = std::make_unique<testing_support::MarketingPathsResponder>(m_toMarketing, m_fromMarketing);
        m_manager->Initialize();
        m_stopped = false;
        ASSERT_TRUE(m_manager->Start());
    }

    void StopManager()
    {
        if (!m_stopped) {
            EXPECT_TRUE(m_manager->Stop());
            m_stopped = true;
        }
    }

    // Ends one case of a table: a new manager on emptied queues.
    void RestartManager()
    {
        StopManager();
        for (CAppBusQueue* queue : { &m_toUI, &m_fromUI, &m_toDevice, &m_fromDevice, &m_toSoftware, &m_fromSoftware,
                                     &m_adminToDevice, &m_deviceToAdmin }) {
            queue->Clear();
        }
        m_seen.clear();
        LogHas("");
        m_logLines.clear();
        StartManager();
    }

    // Waits until the worker has completed `steps` more steps.
    bool WaitForSteps(uint64_t steps)
    {
        const uint64_t until = m_manager->GetStepCount() + steps;
        return testing_support::WaitFor([&] { return m_manager->GetStepCount() >= until; });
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
        std::unique_ptr<CAppBusPacket> found;
        testing_support::WaitFor([&] {
            while (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
                if (packet->Matches(verb, resource)) {
                    found = std::move(packet);
                    return true;
                }
                m_seen.push_back(std::move(packet));
            }
            return false;
        });
        return found;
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

    bool WaitForLog(const std::string& line)
    {
        return testing_support::WaitFor([&] { return LogHas(line); });
    }

    // The log lines so far that are one of `wanted`, in order.
    std::vector<std::string> LinesAmong(const std::vector<std::string>& wanted)
    {
        LogHas("");
        std::vector<std::string> found;
        for (const std::string& line : m_logLines) {
            if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) {
                found.push_back(line);
            }
        }
        return found;
    }

    testing_support::LogCapture m_log;
    std::vector<std::string> m_logLines;
    CAppBusQueue m_toUI, m_fromUI, m_toDevice, m_fromDevice, m_toSoftware, m_fromSoftware;
    CAppBusQueue m_adminToDevice, m_deviceToAdmin, m_toMarketing, m_fromMarketing;
    std::unique_ptr<testing_support::MarketingPathsResponder> m_marketing;
    std::vector<std::unique_ptr<CAppBusPacket>> m_seen;
    std::unique_ptr<ModuleManager> m_manager;
    bool m_stopped = true;
    // Above 0: the manager's period from the next start on.
    uint32_t m_periodMsForTest = 0;
};

// The boot does not wait for the manager's period: the stall device's packet wakes it, the answers the modules'
// boots wait for (the image retrievers', the marketing manager's) wake it, and a step that moved the manager or a
// module on is followed at once by the next. With a period no test would wait out, the boot is still answered.
TEST_F(ModuleManagerTest, TheBootIsAnsweredWithoutWaitingForThePeriod)
{
    m_periodMsForTest = 60 * 60 * 1000;
    RestartManager();
    Boot();
}

// The admin module refuses an upgrade while it is active, so the answer to a proposal shows the switch.
TEST_F(ModuleManagerTest, AnswersTheBootOnceItsModulesRunAndSwitchesToRetailOnlyThen)
{
    // Still booting: the switch is ignored without a word.
    Push(m_fromDevice, Packet("POST", "/activate/retail"));
    Boot();
    Push(m_fromSoftware, Packet("POST", "/propose/upgrade"));
    ASSERT_TRUE(WaitForLog("Info | A new update has been proposed"));
    // The modules were asked in the step that took the proposal, and again in the steps after it.
    ASSERT_TRUE(WaitForSteps(3));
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
    EXPECT_EQ(m_manager->GetActiveModuleName(), "RetailModule");
    EXPECT_EQ(m_manager->GetMode(), ComponentMode::Idle);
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
    ASSERT_TRUE(WaitForLog("Debug | Setting RetailModule ACTIVE"));

    StopManager();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(m_manager->GetActiveModuleName(), "RetailModule");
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
    ASSERT_TRUE(WaitForLog("Debug | Proposal to set INACTIVE AdminModule DENIED"));
    StopManager();
    EXPECT_FALSE(LogHas("Debug | Setting AdminModule INACTIVE"));
    EXPECT_EQ(m_manager->GetActiveModuleName(), "AdminModule");
    EXPECT_EQ(m_manager->GetAdminModule().GetState(), CAdminModule::AdminState::SetupOrientation);
}

// "/reload/config" reaches the UI as the very same packet once all three modules have read their settings again.
TEST_F(ModuleManagerTest, ReloadsEveryModuleBeforePassingTheSamePacketToTheUI)
{
    Boot();
    g_pConfiguration->SetInt("App", "StallDownTimeoutSeconds", 70, "Test");
    g_pConfiguration->SetInt("Experience", "CarhopAssistIdleTimerSeconds", 46, "Test");
    g_pConfiguration->SetInt("Experience", "LoginTimeoutSeconds", 11, "Test");
    g_pConfiguration->SetInt("Experience", "CarhopRetrieveTicketTimeoutSeconds", 12, "Test");
    g_pConfiguration->SetInt("Experience", "AdminIdleTimerSeconds", 121, "Test");

    std::unique_ptr<CAppBusPacket> reload = Packet("POST", "/reload/config");
    const CAppBusPacket* sent = reload.get();
    Push(m_fromDevice, std::move(reload));
    std::unique_ptr<CAppBusPacket> seen = WaitForPacket(m_toUI, "POST", "/reload/config");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen.get(), sent);

    StopManager();
    EXPECT_EQ(m_manager->GetRetailModule().GetStallDownTimeoutSeconds(), 70);
    const CCarhopAssistModule& carhop = m_manager->GetCarhopAssistModule();
    EXPECT_EQ(carhop.GetStallDownTimeoutSeconds(), 70);
    EXPECT_EQ(carhop.GetIdleTimeoutSeconds(), 46);
    EXPECT_EQ(carhop.GetLoginTimeoutSeconds(), 11);
    EXPECT_EQ(carhop.GetTicketTimeoutSeconds(), 12);
    EXPECT_EQ(m_manager->GetAdminModule().GetIdleTimeoutSeconds(), 121);
}

// Carhop waits past their ends, from a file the store did not write: the carhop's screen gives the stall back within
// the hour and waits between a second and two minutes for the store's answers.
TEST_F(ModuleManagerTest, CarhopWaitsPastTheirEndsAreHeld)
{
    Boot();
    g_pConfiguration->SetInt("Experience", "CarhopAssistIdleTimerSeconds", INT_MAX, "Test");
    g_pConfiguration->SetInt("Experience", "LoginTimeoutSeconds", INT_MAX, "Test");
    g_pConfiguration->SetInt("Experience", "CarhopRetrieveTicketTimeoutSeconds", -1, "Test");
    Push(m_fromDevice, Packet("POST", "/reload/config"));
    ASSERT_TRUE(WaitForPacket(m_toUI, "POST", "/reload/config"));
    StopManager();
    const CCarhopAssistModule& carhop = m_manager->GetCarhopAssistModule();
    EXPECT_EQ(carhop.GetIdleTimeoutSeconds(), 3600);
    EXPECT_EQ(carhop.GetLoginTimeoutSeconds(), 120);
    EXPECT_EQ(carhop.GetTicketTimeoutSeconds(), 1);
}

// "/stall/online" and "/stall/local" set the stall-link word of all three modules; what the manager does not
// handle from the stall device or the software manager is logged and deleted.
TEST_F(ModuleManagerTest, PassesTheLinkStateToEveryModuleAndWarnsOfWhatItDoesNotHandle)
{
    struct Case {
        std::vector<const char*> resources;
        bool online;
    };
    const Case cases[] = {
        { { "/stall/online" }, true },
        { { "/stall/online", "/stall/local" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources.back());
        Boot();
        for (const char* resource : c.resources) {
            Push(m_fromDevice, Packet("POST", resource));
        }
        bool deleted = false;
        std::unique_ptr<CAppBusPacket> unhandled = Packet("GET", "/stall/online");
        unhandled->SetPayload(Slot::First, std::make_unique<DeleteMarker>(deleted));
        Push(m_fromDevice, std::move(unhandled));
        Push(m_fromSoftware, Packet("POST", "/propose/nothing"));
        // The stall device's queue is taken in order: the link packets were handled before the warning.
        ASSERT_TRUE(WaitForLog("Warning | Received unhandled pkt from stall device: GET /stall/online"));
        ASSERT_TRUE(WaitForLog("Warning | Unhandled pkt from software mgr for POST /propose/nothing"));

        StopManager();
        EXPECT_TRUE(deleted);
        const CBaseModule* modules[] = { &m_manager->GetRetailModule(), &m_manager->GetCarhopAssistModule(),
                                         &m_manager->GetAdminModule() };
        for (const CBaseModule* module : modules) {
            EXPECT_EQ(module->IsStallOnline(), c.online);
            EXPECT_EQ(module->IsStallLocal(), !c.online);
        }
        RestartManager();
    }
}

// A shutdown asked for before the boot has ended waits for it: the boot is answered first, then the shutdown.
TEST_F(ModuleManagerTest, AShutdownAskedForWhileBootingIsActedOnOnceTheBootIsDone)
{
    Push(m_fromDevice, Packet("POST", "/boot"));
    Push(m_fromDevice, Packet("POST", "/shutdown"));
    std::unique_ptr<CAppBusPacket> down = WaitForPacket(m_toDevice, "POST", "/shutdown");
    ASSERT_TRUE(down);
    ASSERT_TRUE(WaitForLog("Info | **** Shutdown complete."));
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_TRUE(m_seen[0]->Matches("POST", "/boot"));
    EXPECT_THAT(LinesAmong({ "Info | **** Boot started.", "Info | **** Boot complete.", "Info | **** Shutdown started.",
                             "Info | **** Shutdown complete." }),
                ::testing::ElementsAre("Info | **** Boot started.", "Info | **** Boot complete.",
                                       "Info | **** Shutdown started.", "Info | **** Shutdown complete."));
}

}  // namespace

}  // namespace module_manager_test
