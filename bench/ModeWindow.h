/*
 * Runs a mode's UI in process, so that a benchmark can feed it packets and lay out and draw the
 * result. Deliver and Push queue a packet and run one manager update; LayOut and Draw then work on
 * the item tree as that update left it. The manager is installed in g_pUIManager and the
 * configuration is global too, so only one object of this class may be alive at a time.
 */
#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The stall's UI without a device, showing the mode `Mode` (its name and its package's `name`) and drawing into
// an image of the window's size: what a benchmark of one mode's screens draws on. The mode's clock stands still.
template <typename Mode>
class ModeWindow {
public:
    ModeWindow(const std::string& name, int width, int height)
    {
        RegisterConfigDefaults();
        auto compositor = std::make_unique<testing_support::ImageCompositor>(width, height);
        // Taken before the move hands the compositor to the window; the pointer is only borrowed
        // from then on.
        m_compositor = compositor.get();
        m_window = std::make_unique<CLKWnd>(std::move(compositor));
        m_window->SetDesignSize(width, height);
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        // The name is captured by value, since the factory stays with the manager after the
        // constructor's arguments are gone. Any other mode asked for becomes a plain CBaseUIMode.
        m_manager.SetModeFactory([name](const std::string& wanted) -> std::unique_ptr<CBaseUIMode> {
            if (wanted == name) {
                return std::make_unique<Mode>(testing_support::BuildFolder() + "/stall/", &Now);
            }
            return std::make_unique<CBaseUIMode>();
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        m_window->GetItemGraph().SetFrame(LKRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        m_window->GetItemGraph().SetCompositor(m_compositor);
        // Null if the manager has no mode of that name or it is of another type, and GetMode then
        // returns null.
        m_mode = dynamic_cast<Mode*>(m_manager.FindMode(name));
        Deliver("UI Mgr", "PUT", "/ui/mode", { name });
    }

    ~ModeWindow()
    {
        g_pUIManager = nullptr;
        m_manager.Shutdown();
        DeleteConfiguration();
    }

    ModeWindow(const ModeWindow&) = delete;
    ModeWindow& operator=(const ModeWindow&) = delete;

    // A packet with text payloads from the first slot on, and one frame.
    void Deliver(const std::string& to, const std::string& verb, const std::string& resource,
                 const std::vector<std::string>& texts)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
        packet->SetTo(to);
        for (size_t i = 0; i < texts.size(); ++i) {
            packet->SetPayload(static_cast<CAppBusPacket::PayloadIndex>(i), std::make_unique<std::string>(texts[i]));
        }
        Push(std::move(packet));
    }

    void Push(std::unique_ptr<CAppBusPacket> packet)
    {
        // A packet that does not fit is only reported; the update below still runs.
        if (!m_toUI.Push(packet)) {
            std::fprintf(stderr, "the UI queue is full\n");
        }
        m_manager.Update(0.016f);
    }

    // What the UI sent, dropped: nobody answers it here.
    void DropSent()
    {
        while (m_fromUI.Pop()) {
        }
    }

    void LayOut() { m_window->GetItemGraph().LayoutTree(); }

    void Draw()
    {
        m_window->Render();
        benchmark::DoNotOptimize(m_compositor->Frame());
    }

    Mode* GetMode() const { return m_mode; }
    CLKWnd& GetWindow() const { return *m_window; }

private:
    static int64_t Now() { return 1000; }

    // Members are destroyed in reverse order, so the manager goes before the window and the queues
    // it holds pointers to.
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    testing_support::ImageCompositor* m_compositor = nullptr;
    std::unique_ptr<CLKWnd> m_window;
    CUIManager m_manager;
    Mode* m_mode = nullptr;
};
