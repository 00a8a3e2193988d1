#pragma once

#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/StallWnd.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/UIStartup.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <memory>
#include <string>
#include <vector>

// The real stall window of a design size, its fonts and the UI manager with a Retail mode of no experiences:
// what the benchmarks of one experience's screens build on. A benchmark's stage adds its package and items
// after Open and takes them down before Close.
struct RetailStage {
    static inline const std::string kStall = testing_support::BuildFolder() + "/stall/";

    CAppBusQueue toUI;
    CAppBusQueue fromUI;
    std::unique_ptr<FileFontCollectionLoader> fonts;
    std::unique_ptr<CStallWnd> window;
    std::unique_ptr<CUIManager> manager;

    // False when the window could not be made.
    bool OpenRetail(int width, int height)
    {
        RegisterConfigDefaults();
        fonts = std::make_unique<FileFontCollectionLoader>(ListFontFiles(kStall + "LKResources/Fonts"));
        FileFontCollectionLoader::SetInstance(fonts.get());
        window = std::make_unique<CStallWnd>();
        window->SetDesignSize(width, height);
        const int rect[4] = { 0, 0, width, height };
        if (!window->Create(0, rect, false, "Stall")) {
            return false;
        }
        manager = std::make_unique<CUIManager>();
        g_pUIManager = manager.get();
        manager->SetInQueue(&toUI);
        manager->SetOutQueue(&fromUI);
        manager->SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Retail") {
                return std::make_unique<CRetailUIMode>(kStall, [] { return std::vector<CRetailUIMode::Experience>(); });
            }
            return std::make_unique<CBaseUIMode>();
        });
        manager->LoadPackages(kStall);
        manager->SetHost(window.get());
        manager->HideBootScreen();
        return true;
    }

    // Makes the Retail mode current, as the module's "/ui/mode" packet does, and runs a frame; false when its
    // screen did not come.
    bool ShowRetail(float frame)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("Retail"));
        if (!toUI.Push(packet)) {
            return false;
        }
        manager->Update(frame);
        return manager->FindItem("MainId.base") != nullptr;
    }

    CRetailUIMode* RetailMode() const { return dynamic_cast<CRetailUIMode*>(manager->FindMode("Retail")); }

    void CloseRetail()
    {
        if (manager) {
            manager->Shutdown();
            g_pUIManager = nullptr;
        }
        manager.reset();
        window.reset();
        GetPackageManager().UnloadAll();
        FileFontCollectionLoader::SetInstance(nullptr);
        DeleteConfiguration();
    }
};
