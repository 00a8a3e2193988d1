#pragma once

// The framework's headless input screen with the StallCommon package on top and a UI manager for the UI
// timers; a widget is made from its script as a screen would make it.

#include "lumenkraft/support/InputHarness.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/stall_common/StallCommonPackage.h"
#include "support/BuildPaths.h"
#include "utilities/Path.h"

#include <string>
#include <utility>
#include <vector>

namespace widget_test {

class WidgetHarness : public testing_support::InputHarness {
protected:
    void SetUp() override
    {
        InputHarness::SetUp();
        auto* common = new CStallCommonPackage();
        common->SetRootFolder(
            (CPath(testing_support::BuildFolder() + "/stall/") + "LKResources" + "StallCommon").ToString());
        GetPackageManager().LoadPackage("StallCommon", common);
        GetPackageManager().PushPackage("StallCommon");
        g_pUIManager = &m_manager;
    }
    void TearDown() override
    {
        InputHarness::TearDown();
        g_pUIManager = nullptr;
    }

    // Made from the script, given the script's values, then placed on the screen (and so attached).
    Core::CLKItem* AddWidget(const char* type, const char* id, const LKRect& frame,
                             const std::vector<std::pair<const char*, const char*>>& values = {})
    {
        auto* item = dynamic_cast<Core::CLKItem*>(GetPackageManager().CreateItem(type));
        EXPECT_TRUE(item) << type;
        if (!item) {
            return nullptr;
        }
        for (const auto& [name, value] : values) {
            EXPECT_TRUE(item->SetProperty<std::string>(name, value)) << name;
        }
        item->SetFrame(frame);
        m_root->AddChild(id, item);
        m_root->LayoutTree();
        return item;
    }

    // The UI ticks of the main loop, in steps of a tenth of a second, serving what they post.
    void Tick(float seconds)
    {
        for (float done = 0; done + 0.05f < seconds; done += 0.1f) {
            m_manager.TickTimers(0.1f);
            m_host.RunPosted();
        }
    }

    CUIManager m_manager;
};

}  // namespace widget_test
