#pragma once

// A stall UI on a window without a device, its main layer up, the stall's packages loaded from the build
// folder, and a report manager that keeps the experience-screen stream: what the experiences draw on and report to.

#include "data/report/shared/ExperienceStateStreams.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "utilities/configuration/Configuration.h"

#include "lumenkraft/support/RecordingCompositor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "support/BuildPaths.h"

class ExperienceWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_pReportManager = &m_reports;
        auto screens = std::make_unique<CExperienceScreenStateStream>();
        m_screenStream = screens.get();
        AddStateStream(std::move(screens));
        m_window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        m_manager.SetModeFactory([this](const std::string& name) { return MakeMode(name); });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("Retail"));
        ASSERT_TRUE(m_toUI.Push(packet));
        m_manager.Update(0.016f);
        ASSERT_NE(Base(), nullptr);
    }

    void TearDown() override
    {
        g_pUIManager = nullptr;
        m_manager.Shutdown();
        g_pReportManager = nullptr;
        DeleteConfiguration();
    }

    // The UI modes the manager registers; a fixture may give "Retail" its real mode.
    virtual std::unique_ptr<CBaseUIMode> MakeMode(const std::string&) { return std::make_unique<CBaseUIMode>(); }

    // Loads and pushes the package from its folder below the program's LKResources, as the retail mode does;
    // the UI manager's shutdown deletes it.
    void Stack(const std::string& name, const std::string& folder, CLKPackage* package)
    {
        package->SetRootFolder(testing_support::BuildFolder() + "/stall/LKResources/" + folder);
        GetPackageManager().LoadPackage(name, package);
        ASSERT_TRUE(GetPackageManager().IsPackageLoaded(name));
        GetPackageManager().PushPackage(name);
    }

    CLKBaseItem* Base() const { return m_manager.FindItem("MainId.base"); }

    // The ids of the base's children after the main layer's own.
    std::vector<std::string> BaseChildren() const
    {
        std::vector<std::string> ids;
        for (int i = 0; Base() && i < Base()->GetChildCount(); ++i) {
            ids.push_back(Base()->GetChildAt(i)->GetId());
        }
        return ids;
    }

    // The screen the report stream holds open, or "<closed>".
    std::string ReportedScreen() const
    {
        return m_screenStream->IsTraceOpen() ? m_screenStream->GetValue() : std::string("<closed>");
    }

    testing_support::LogCapture m_log { 2 };
    CReportManager m_reports;
    CExperienceScreenStateStream* m_screenStream = nullptr;
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    std::unique_ptr<CLKWnd> m_window;
    CUIManager m_manager;
};
