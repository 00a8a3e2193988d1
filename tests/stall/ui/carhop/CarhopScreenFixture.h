#pragma once

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/carhop/CarhopUIMode.h"
#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace carhop_testing {

using Slot = CAppBusPacket::PayloadIndex;

inline int64_t g_now = 1000;
inline int64_t Now() { return g_now; }

template <typename Controller>
Controller* ControllerOf(CLKBaseItem* item)
{
    auto* laidOut = dynamic_cast<Core::CLKItem*>(item);
    return laidOut ? dynamic_cast<Controller*>(laidOut->GetController()) : nullptr;
}

// The stall's UI without a device: the real carhop mode and the real "Carhop" package built beside the program,
// on a window of the design size given, drawn by a recording compositor. Screens are driven by firing their
// widgets' events, as the widgets' queued notifications do once served; the module's side is played by
// packets delivered to the mode.
class CarhopScreenFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(1920, 1080); }

    void Start(int width, int height)
    {
        testing_support::CanvasImage pinFonts(1, 1);
        RegisterConfigDefaults();
        g_pConfiguration->SetInt("Setup", "StallNumber", 17, "Test");
        window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        window->SetDesignSize(width, height);
        manager.SetInQueue(&toUI);
        manager.SetOutQueue(&fromUI);
        manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Carhop") {
                return std::make_unique<CCarhopAssistUIMode>((testing_support::BuildFolder() + "/stall/"), &Now);
            }
            return std::make_unique<CBaseUIMode>();
        });
        manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &manager;
        manager.SetHost(window.get());
        window->GetItemGraph().SetFrame(LKRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        window->GetItemGraph().LayoutTree();
        mode = dynamic_cast<CCarhopAssistUIMode*>(manager.FindMode("Carhop"));
        ASSERT_NE(mode, nullptr);
    }

    void TearDown() override
    {
        g_pUIManager = nullptr;
        manager.Shutdown();
        DeleteConfiguration();
    }

    void Deliver(std::unique_ptr<CAppBusPacket> packet)
    {
        ASSERT_TRUE(toUI.Push(packet));
        manager.Update(0.016f);
    }

    // A packet of the carhop assist module, with text payloads from the first slot on.
    void ToCarhop(const std::string& verb, const std::string& resource, const std::vector<std::string>& texts = {})
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
        packet->SetTo("UI Mgr|Carhop");
        for (size_t i = 0; i < texts.size(); ++i) {
            packet->SetPayload(static_cast<Slot>(i), std::make_unique<std::string>(texts[i]));
        }
        Deliver(std::move(packet));
    }

    void SendPrompt(int type, const std::string& due = "12.34", const std::string& tax = "1.34",
                    const std::string& subtotal = "11.00")
    {
        auto prompt = std::make_unique<CPaymentPrompt>();
        prompt->SetType(type);
        prompt->SetSubtotal(subtotal);
        prompt->SetTax(tax);
        prompt->SetAmountDue(due);
        prompt->SetCardBalance("5.00");
        prompt->SetAmountPaid("7.50");
        prompt->SetSeventhText("2.25");
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/payment/prompt");
        packet->SetTo("UI Mgr|Carhop");
        packet->SetPayload(Slot::First, std::move(prompt));
        Deliver(std::move(packet));
    }

    void ShowCarhop()
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(Slot::First, std::make_unique<std::string>("Carhop"));
        Deliver(std::move(packet));
        ASSERT_NE(mode->GetRoot(), nullptr);
        window->GetItemGraph().LayoutTree();
        TakeSent();
    }

    void ShowLayout(const std::string& name)
    {
        ToCarhop("PUT", "/ui/layout", { "/layout/carhopassist/" + name });
        window->GetItemGraph().LayoutTree();
    }

    CLKBaseItem* Screen(const std::string& id) { return mode->GetRoot() ? mode->GetRoot()->FindChild(id) : nullptr; }

    CLKBaseItem* Item(const std::string& screen, const std::string& path)
    {
        CLKBaseItem* item = Screen(screen);
        return item ? item->FindItem(path) : nullptr;
    }

    void Fire(const std::string& screen, const std::string& path, const std::string& event = "onClicked")
    {
        CLKBaseItem* item = Item(screen, path);
        ASSERT_NE(item, nullptr) << screen << "." << path;
        ASSERT_TRUE(item->HasEventHandler(event)) << screen << "." << path << " " << event;
        item->FireEvent(event);
    }

    void Type(const std::string& screen, const std::string& digits)
    {
        for (char digit : digits) {
            Fire(screen, std::string("Container.Keypad.") + digit);
        }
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

    std::vector<std::string> VisibleScreens()
    {
        std::vector<std::string> shown;
        for (const char* id : { "Login", "Ticket", "SubTicket", "Payment" }) {
            if (CLKBaseItem* screen = Screen(id); screen && screen->IsVisible()) {
                shown.push_back(id);
            }
        }
        return shown;
    }

    // "verb resource [first text]" of every packet the UI sent since the last call, activity reports left out.
    std::vector<std::string> TakeSent(bool withActivity = false)
    {
        std::vector<std::string> sent;
        while (std::unique_ptr<CAppBusPacket> packet = fromUI.Pop()) {
            std::string line = packet->GetVerb() + " " + packet->GetResource();
            if (line == "POST /activity" && !withActivity) {
                continue;
            }
            if (const std::string* text = packet->GetPayload<std::string>(Slot::First)) {
                line += " [" + *text + "]";
            }
            sent.push_back(line);
        }
        return sent;
    }

    testing_support::LogCapture log { 0 };
    CAppBusQueue toUI;
    CAppBusQueue fromUI;
    std::unique_ptr<CLKWnd> window;
    CUIManager manager;
    CCarhopAssistUIMode* mode = nullptr;
};

}  // namespace carhop_testing
