#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/admin/AdminControllers.h"
#include "stall/modules/admin/SetupData.h"
#include "stall/ui/admin/AdminUIMode.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace admin_testing {

using Slot = CAppBusPacket::PayloadIndex;

inline int64_t g_now = 1000;
inline int64_t Now() { return g_now; }

template <typename Controller>
Controller* ControllerOf(CLKBaseItem* item)
{
    auto* laidOut = dynamic_cast<Core::CLKItem*>(item);
    return laidOut ? dynamic_cast<Controller*>(laidOut->GetController()) : nullptr;
}

// The stall's UI without a device: the real admin mode and the real "Admin" package built beside the program,
// on a window of the design size given, drawn by a recording compositor. Screens are driven by firing their
// widgets' events, as the widgets' queued notifications do once served.
class AdminScreenFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(1920, 1080); }

    void Start(int width, int height)
    {
        // The screens' texts look fonts up: the reference-image support pins the tests' fonts and tells the
        // leak checker of fontconfig's lifelong caches; a canvas of it links it in.
        testing_support::CanvasImage pinFonts(1, 1);
        RegisterConfigDefaults();
        window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        window->SetDesignSize(width, height);
        manager.SetInQueue(&toUI);
        manager.SetOutQueue(&fromUI);
        manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Admin") {
                return std::make_unique<CAdminUIMode>((testing_support::BuildFolder() + "/stall/"), &Now);
            }
            return std::make_unique<CBaseUIMode>();
        });
        manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &manager;
        manager.SetHost(window.get());
        window->GetItemGraph().SetFrame(LKRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        window->GetItemGraph().LayoutTree();
        mode = dynamic_cast<CAdminUIMode*>(manager.FindMode("Admin"));
        ASSERT_NE(mode, nullptr);
    }

    void TearDown() override
    {
        g_pUIManager = nullptr;
        manager.Shutdown();
        DeleteConfiguration();
    }

    // Queues the packet for the UI and runs one frame.
    void Deliver(std::unique_ptr<CAppBusPacket> packet)
    {
        ASSERT_TRUE(toUI.Push(packet));
        manager.Update(0.016f);
    }

    void ToAdmin(const std::string& verb, const std::string& resource, const std::string& text = "")
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
        packet->SetTo("UI Mgr|Admin");
        if (!text.empty()) {
            packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
        }
        Deliver(std::move(packet));
    }

    void ShowAdmin()
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(Slot::First, std::make_unique<std::string>("Admin"));
        Deliver(std::move(packet));
        ASSERT_NE(mode->GetRoot(), nullptr);
        window->GetItemGraph().LayoutTree();
    }

    void ShowLayout(const std::string& path)
    {
        ToAdmin("PUT", "/ui/layout", path);
        window->GetItemGraph().LayoutTree();
    }

    CLKBaseItem* Screen(const std::string& id) { return mode->GetRoot() ? mode->GetRoot()->FindChild(id) : nullptr; }

    CLKBaseItem* Item(const std::string& screen, const std::string& path)
    {
        CLKBaseItem* item = Screen(screen);
        return item ? item->FindItem(path) : nullptr;
    }

    // Fires the widget's event at once, as its queued notification does when served.
    void Fire(const std::string& screen, const std::string& path, const std::string& event = "onClicked")
    {
        CLKBaseItem* item = Item(screen, path);
        ASSERT_NE(item, nullptr) << screen << "." << path;
        ASSERT_TRUE(item->HasEventHandler(event)) << screen << "." << path << " " << event;
        item->FireEvent(event);
    }

    std::string Text(const std::string& screen, const std::string& path)
    {
        std::string text = "(missing)";
        if (CLKBaseItem* item = Item(screen, path)) {
            item->GetProperty<std::string>("text", text);
        }
        return text;
    }

    bool Visible(const std::string& screen, const std::string& path)
    {
        CLKBaseItem* item = Item(screen, path);
        return item && item->IsVisible();
    }

    // The ids of the root's screens now visible.
    std::vector<std::string> VisibleScreens()
    {
        std::vector<std::string> shown;
        for (int i = 0; i < mode->GetRoot()->GetChildCount(); ++i) {
            CLKBaseItem* screen = mode->GetRoot()->GetChildAt(i);
            if (screen->IsVisible()) {
                shown.push_back(screen->GetId());
            }
        }
        return shown;
    }

    // "verb resource ; To ; From ; [ints or text]" of every packet the UI sent since the last call.
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> sent;
        while (std::unique_ptr<CAppBusPacket> packet = fromUI.Pop()) {
            std::string line =
                packet->GetVerb() + " " + packet->GetResource() + " ; " + packet->GetTo() + " ; " + packet->GetFrom();
            if (const SetupData* data = packet->GetPayload<SetupData>(Slot::First)) {
                line += " ;";
                for (int32_t value : data->values) {
                    line += " " + std::to_string(value);
                }
            }
            sent.push_back(line);
        }
        return sent;
    }

    CAppBusQueue toUI;
    CAppBusQueue fromUI;
    std::unique_ptr<CLKWnd> window;
    CUIManager manager;
    CAdminUIMode* mode = nullptr;
};

}  // namespace admin_testing
