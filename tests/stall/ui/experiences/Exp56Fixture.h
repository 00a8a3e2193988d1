/*
 * Sets up the 5.6 driver for the modal tests and gives them the means to drive and inspect it.
 * SetUp stacks the package, fills the mode's copy tables and then registers a new driver with the
 * mode and the window. A test calls Start with a campaign, acts on the driver, and moves it on
 * with Frame, while Run moves animations and UI timers. Modals are looked up live by overlay id
 * through a table that knows their item and its parent, so a null result means the modal is not
 * up. Sent drains the queue of packets from the UI.
 */
#pragma once

// The 5.6 driver on a window without a device: its package stacked, a real retail mode (copy, copy variables,
// visit phase, packets) with the copy texts of the modals, and clocks the test moves by hand.

#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/report/shared/BaseStateStream.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/Exp56Package.h"

#include "RetailDriverFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace exp56_test {

// Neither clock moves by itself, and Run leaves both alone, so time read through them stands still
// until a test changes these variables.
inline int64_t g_seconds = 0;
inline int64_t g_milliseconds = 0;
inline int64_t FakeSeconds() { return g_seconds; }
inline int64_t FakeMilliseconds() { return g_milliseconds; }

// A copy text with "@(Name)" variables.
inline CCopyItem CopyEntry(const std::string& id, const std::string& text)
{
    CCopyItem item;
    item.ID = id;
    std::vector<CCopyToken>& tokens = item.Translations["en"];
    // "Welcome, @(CustomerFirstName)!" is cut at 9 and 28 into the text "Welcome, ", the variable
    // CustomerFirstName and the text "!".
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find("@(", at);
        // A variable at the current place adds no empty text token. With no further "@(", open is
        // npos and substr stops at the end of the text, which makes the tail the last token.
        if (open != at) {
            tokens.push_back({ CopyTokenKind::Text, text.substr(at, open - at) });
        }
        if (open == std::string::npos) {
            break;
        }
        // The text has to close its "@(" with a ")", since both the name and the next start are
        // measured from it.
        const size_t close = text.find(')', open);
        tokens.push_back({ CopyTokenKind::Variable, text.substr(open + 2, close - open - 2) });
        at = close + 1;
    }
    return item;
}

// Where to find a modal: name is the one used in logs and traces, itemId the one its item carries.
// With root set the item hangs in the window's item graph, otherwise in the main layer.
struct ModalItem {
    int id;
    const char* name;
    const char* itemId;
    bool root;
};

inline const ModalItem kModalItems[] = {
    { ExperienceOverlayId::LearnMoreModal, "LearnMoreModal", "LearnMoreModalID", true },
    { ExperienceOverlayId::CustomerMessage, "CustomerMessage", "CustomerMessageID", false },
    { ExperienceOverlayId::CustomerCheckoutConfirmation, "CustomerCheckoutConfirmation",
      "CustomerCheckoutConfirmationID", true },
    { ExperienceOverlayId::LogoutConfirmation, "LogoutConfirmation", "LogoutConfirmationID", false },
    { ExperienceOverlayId::DeliveryOverlay, "DeliveryOverlay", "DeliveryOverlayID", true },
    { ExperienceOverlayId::StillHereWarning, "StillHereWarning", "StillHereWarningID", false },
    { ExperienceOverlayId::TicketAssignFailureAlert, "TicketAssignFailureAlert", "TicketAssignFailureAlertID", true },
};

// An id that is not in the table gets the first entry, so a modal added to the tests needs its own
// row.
inline const ModalItem& Modal(int id)
{
    for (const ModalItem& modal : kModalItems) {
        if (modal.id == id) {
            return modal;
        }
    }
    return kModalItems[0];
}

class Exp56Fixture : public RetailDriverFixture<CExperienceDriver_56> {
protected:
    void SetUp() override
    {
        // The clocks are globals that outlive a test, so they are set back here; 1000 seconds and
        // 1000000 milliseconds are the same moment.
        g_seconds = 1000;
        g_milliseconds = 1000000;
        RetailDriverFixture::SetUp();
        // A fatal assertion in the base only leaves that function, so the rest must be skipped by
        // hand.
        if (HasFatalFailure()) {
            return;
        }
        Stack("Experience", "Experiences/5.6", new CExp56Package);
        CRetailUIMode::ContentTables tables;
        // The ticket alert has no entry here, so the tests see the texts it falls back on.
        for (const auto& [id, text] : std::map<std::string, std::string> {
                 { "CustomerMessage_Checkin", "Welcome, @(CustomerFirstName)!" },
                 { "CustomerMessage_Checkout", "Thanks for visiting!" },
                 { "CustomerCheckoutConfirmationMessage", "Do you want to check out?" },
                 { "CustomerCheckoutConfirmationYesText", "Yes" },
                 { "CustomerCheckoutConfirmationCancelText", "Cancel" },
                 { "LogoutConfirmationButtonText", "Log out" },
                 { "DeliveryOverlayMessage", "@(EmployeeFirstName) has your order!" },
                 { "DeliveryOverlayMessageNoCarhopName", "Your order is here!" },
                 { "StillHereWarningText", "Are you still here?" },
                 { "StillHereWarningButtonText", "I'm still here" } }) {
            tables.copy[id] = CopyEntry(id, text);
        }
        Mode()->SetContentTables(std::move(tables));
        m_driver = std::make_unique<CExperienceDriver_56>(&FakeSeconds, &FakeMilliseconds);
        m_driver->Register(Mode(), m_window.get(), "5.6");
    }

    // A campaign with every phase and no controls of its own; the timeouts the tests move through are short.
    static StandardMarketingRecord Campaign()
    {
        StandardMarketingRecord record;
        for (int phase = 0; phase <= 4; ++phase) {
            record.Phases[phase].Phase = phase;
        }
        record.PaymentSettings.IdleTimeoutSeconds = 60;
        record.PaymentSettings.OrderConfirmationWaitSeconds = 10;
        return record;
    }

    void Start(const StandardMarketingRecord& record = Campaign())
    {
        m_driver->Configure(&record);
        m_driver->Start();
    }

    void Frame() { m_driver->Update(); }

    // Runs the animations and UI timers for that long, in small steps.
    void Run(float seconds)
    {
        // Time is rounded up to whole steps: 0.12 takes three ticks. Animations go before timers
        // in a step, and the driver's Update is not called.
        for (float done = 0; done < seconds; done += 0.05f) {
            CLKAnimationManager::Get().Tick(0.05f);
            m_manager.TickTimers(0.05f);
        }
    }

    CLKBaseItem* ModalRoot(int id) const
    {
        const ModalItem& modal = Modal(id);
        return modal.root ? m_window->GetItemGraph().FindChild(modal.itemId)
                          : m_manager.GetMainLayer()->FindChild(modal.itemId);
    }

    // Null when the modal is not up, or when its controller is not of the type asked for.
    template <typename Controller>
    Controller* ModalController(int id) const
    {
        auto* item = dynamic_cast<Core::CLKItem*>(ModalRoot(id));
        return item ? dynamic_cast<Controller*>(item->GetController()) : nullptr;
    }

    std::string Text(int id, const char* property) const
    {
        CTString text;
        CLKBaseItem* root = ModalRoot(id);
        return root && root->GetProperty(property, text) ? std::string(text) : std::string("<none>");
    }

    // The packets the UI sent, as "VERB resource", taken off the queue.
    std::vector<std::string> Sent()
    {
        // Popping empties the queue, so a call reports what came since the last one, and a call
        // with its result ignored is a flush.
        std::vector<std::string> sent;
        while (std::unique_ptr<CAppBusPacket> packet = m_fromUI.Pop()) {
            sent.push_back(packet->GetVerb() + " " + packet->GetResource());
        }
        return sent;
    }
};

}  // namespace exp56_test
