#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "support/BuildPaths.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

template <typename Controller>
Controller* ControllerOf(CLKBaseItem* item)
{
    auto* laidOut = dynamic_cast<Core::CLKItem*>(item);
    return laidOut ? dynamic_cast<Controller*>(laidOut->GetController()) : nullptr;
}

// The item has the property by any of the types a script gives one.
inline bool HasProperty(const CLKBaseItem& item, const std::string& name)
{
    std::string text;
    int number = 0;
    bool flag = false;
    float value = 0;
    return item.GetProperty<std::string>(name, text) || item.GetProperty<int>(name, number) ||
           item.GetProperty<bool>(name, flag) || item.GetProperty<float>(name, value);
}

// The item's rectangle in the window's design units.
inline LKRect RootRect(const CLKBaseItem& item)
{
    LKRect rect = item.GetFrame();
    for (const CLKBaseItem* parent = item.GetParent(); parent; parent = parent->GetParent()) {
        rect.x += parent->GetFrame().x;
        rect.y += parent->GetFrame().y;
    }
    return rect;
}

// A package's named item has every property and handles every event its screen names; `where` names it.
inline void ExpectPropertiesAndEvents(const CLKBaseItem& item, const std::string& where,
                                      const std::vector<std::string>& properties,
                                      const std::vector<std::string>& events)
{
    for (const std::string& property : properties) {
        EXPECT_TRUE(HasProperty(item, property)) << where << " " << property;
    }
    for (const std::string& event : events) {
        EXPECT_TRUE(item.HasEventHandler(event)) << where << " " << event;
    }
}

// A package's named item has a size and lies wholly inside the window; `where` names it.
inline void ExpectInsideWindow(const CLKBaseItem& item, const std::string& where, float width, float height)
{
    const LKRect rect = RootRect(item);
    EXPECT_GT(rect.width, 0) << where;
    EXPECT_GT(rect.height, 0) << where;
    EXPECT_GE(rect.x, 0) << where;
    EXPECT_GE(rect.y, 0) << where;
    EXPECT_LE(rect.x + rect.width, width) << where;
    EXPECT_LE(rect.y + rect.height, height) << where;
}

// The stall's UI without a device: the real mode `Mode` and its real package built beside the program, on a
// window of the design size given, drawn by a recording compositor. Screens are driven by firing their
// widgets' events, as the widgets' queued notifications do once served.
template <typename Mode>
class UIModeScreenFixture : public ::testing::Test {
protected:
    using Slot = CAppBusPacket::PayloadIndex;

    // `name`: the mode's and its package's ("Admin", "Carhop"); `clock`: the mode's timers'.
    UIModeScreenFixture(std::string name, int64_t (*clock)())
        : m_name(std::move(name))
        , m_clock(clock)
    {}

    void SetUp() override { Start(1920, 1080); }

    // Settings of the fixture's own, over the defaults.
    virtual void Configure() {}

    void Start(int width, int height)
    {
        // The screens' texts look fonts up: the reference-image support pins the tests' fonts and tells the
        // leak checker of fontconfig's lifelong caches; a canvas of it links it in.
        CanvasImage pinFonts(1, 1);
        RegisterConfigDefaults();
        Configure();
        window = std::make_unique<CLKWnd>(std::make_unique<RecordingCompositor>());
        window->SetDesignSize(width, height);
        manager.SetInQueue(&toUI);
        manager.SetOutQueue(&fromUI);
        manager.SetModeFactory([this](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == m_name) {
                return std::make_unique<Mode>((BuildFolder() + "/stall/"), m_clock);
            }
            return std::make_unique<CBaseUIMode>();
        });
        manager.LoadPackages(BuildFolder() + "/stall/");
        g_pUIManager = &manager;
        manager.SetHost(window.get());
        window->GetItemGraph().SetFrame(LKRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        window->GetItemGraph().LayoutTree();
        mode = dynamic_cast<Mode*>(manager.FindMode(m_name));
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

    // A packet of the mode's module, with text payloads from the first slot on.
    void ToMode(const std::string& verb, const std::string& resource, const std::vector<std::string>& texts)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
        packet->SetTo("UI Mgr|" + m_name);
        for (size_t i = 0; i < texts.size(); ++i) {
            packet->SetPayload(static_cast<Slot>(i), std::make_unique<std::string>(texts[i]));
        }
        Deliver(std::move(packet));
    }

    void ShowMode()
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(m_name));
        Deliver(std::move(packet));
        ASSERT_NE(mode->GetRoot(), nullptr);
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

    bool Bool(const std::string& screen, const std::string& path, const std::string& property)
    {
        bool value = false;
        CLKBaseItem* item = Item(screen, path);
        return item && item->GetProperty<bool>(property, value) && value;
    }

    CAppBusQueue toUI;
    CAppBusQueue fromUI;
    std::unique_ptr<CLKWnd> window;
    CUIManager manager;
    Mode* mode = nullptr;

private:
    std::string m_name;
    int64_t (*m_clock)();
};

}  // namespace testing_support
