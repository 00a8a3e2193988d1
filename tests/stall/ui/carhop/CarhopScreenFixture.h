#pragma once

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/carhop/CarhopUIMode.h"
#include "support/LogCapture.h"
#include "support/UIModeScreenFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace carhop_testing {

using Slot = CAppBusPacket::PayloadIndex;
using testing_support::ControllerOf;

inline int64_t g_now = 1000;
inline int64_t Now() { return g_now; }

// The real carhop mode and the real "Carhop" package, as the stall's UI shows them without a device; the
// module's side is played by packets delivered to the mode.
class CarhopScreenFixture : public testing_support::UIModeScreenFixture<CCarhopAssistUIMode> {
protected:
    CarhopScreenFixture()
        : UIModeScreenFixture("Carhop", &Now)
    {}

    void Configure() override { g_pConfiguration->SetInt("Setup", "StallNumber", 17, "Test"); }

    // A packet of the carhop assist module, with text payloads from the first slot on.
    void ToCarhop(const std::string& verb, const std::string& resource, const std::vector<std::string>& texts = {})
    {
        ToMode(verb, resource, texts);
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
        ShowMode();
        TakeSent();
    }

    void ShowLayout(const std::string& name)
    {
        ToCarhop("PUT", "/ui/layout", { "/layout/carhopassist/" + name });
        window->GetItemGraph().LayoutTree();
    }

    void Type(const std::string& screen, const std::string& digits)
    {
        for (char digit : digits) {
            Fire(screen, std::string("Container.Keypad.") + digit);
        }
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
};

}  // namespace carhop_testing
