#pragma once

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/stall_common/ScreenItemController.h"
#include "utilities/TString.h"

#include <string>

class CCarhopAssistUIMode;
class CPaymentPrompt;

// The carhop screens the "Carhop" package names. Each draws itself from the carhop assist UI mode's state and
// sends the carhop's inputs through it; the layout's root hands the mode down once the layout is built.
namespace Carhop {

// What every carhop controller shares: the items below its own item, and the controllers of some of them; a
// missing one (or a wrong controller) is described in words.
class CCarhopItemController : public StallCommon::CScreenItemController {
protected:
    // The log category of the Error about a missing item.
    virtual const char* LogCategory() const { return "CarhopScreens"; }

    // The controller of the item at path when it is of the class wanted; null, reported once, otherwise.
    template <typename Controller>
    Controller* RequireController(const CTString& path, const char* className)
    {
        auto* item = dynamic_cast<Core::CLKItem*>(FindItem(path));
        auto* controller = item ? dynamic_cast<Controller*>(item->GetController()) : nullptr;
        if (!controller) {
            ReportMissing(StringFormat("a \"%s\" at \"%s\"", className, path.c_str()));
        }
        return controller;
    }

private:
    CTString DescribeMissingItem(const CTString& path) const override;
    void LogMissing(const CTString& what, const CTString& owner) const override;
};

// A screen the carhop layout resets and refreshes on each redraw cycle.
class CCarhopScreenController : public CCarhopItemController {
public:
    void SetUIMode(CCarhopAssistUIMode* mode) { m_mode = mode; }
    CCarhopAssistUIMode* GetUIMode() const { return m_mode; }

    // Puts every item the screen writes into its empty look; the screen's own entry stays.
    virtual void Reset() = 0;
    // Draws the screen from the mode's state and the screen's own entry.
    virtual void Refresh() = 0;

protected:
    // Reports activity to the carhop assist module, which restarts its idle timer.
    void ReportActivity();

private:
    CCarhopAssistUIMode* m_mode = nullptr;
};

class CCarhopLoginScreenController;
class CCarhopTicketRetrievalScreenController;
class CCarhopSubTicketSelectionScreenController;
class CCarhopPaymentScreenController;
class CCarhopPaymentPromptController;

// The carhop layout's root: keeps one screen visible, the one of the mode's current layout.
class CCarhopController : public CCarhopItemController {
public:
    void CreateChildren() override;
    void Connect(bool connect) override;

    void SetUIMode(CCarhopAssistUIMode* mode);
    CCarhopAssistUIMode* GetUIMode() const { return m_mode; }
    // Hides and resets the four screens.
    void HideScreens();
    // Empties the entries the mode asks to reset, then shows and draws the screen of the mode's current layout.
    void ShowCurrentLayout();
    // Empties the customer picture's source, so that a new picture of the same name is read again.
    void ClearCustomerImage();

    void OnBackgroundClicked(CLKBaseItem* sender, const LKEventArgument& argument);

    CCarhopLoginScreenController* GetLoginScreen() const { return m_login; }
    CCarhopTicketRetrievalScreenController* GetTicketScreen() const { return m_ticket; }
    CCarhopSubTicketSelectionScreenController* GetSubTicketScreen() const { return m_subTicket; }
    CCarhopPaymentScreenController* GetPaymentScreen() const { return m_payment; }

private:
    // The screen of a layout number; null for any other number or a screen the package lacks.
    CCarhopScreenController* ScreenOf(int layout) const;

    CCarhopAssistUIMode* m_mode = nullptr;
    CCarhopLoginScreenController* m_login = nullptr;
    CCarhopTicketRetrievalScreenController* m_ticket = nullptr;
    CCarhopSubTicketSelectionScreenController* m_subTicket = nullptr;
    CCarhopPaymentScreenController* m_payment = nullptr;
};

// The carhop types a security code on a keypad; it shows masked and goes to the module on Next.
class CCarhopLoginScreenController : public CCarhopScreenController {
public:
    void Connect(bool connect) override;
    void Reset() override;
    void Refresh() override;

    void OnExitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnInputClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnDigitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnClearClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnNextClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnAdminTriggered(CLKBaseItem* sender, const LKEventArgument& argument);

    // The number of digits typed; the digits themselves leave the controller only to the mode.
    size_t GetCodeLength() const { return m_code.size(); }

private:
    void ClearError();

    std::string m_code;
};

// The carhop types a ticket number and then the same number again to confirm it.
class CCarhopTicketRetrievalScreenController : public CCarhopScreenController {
public:
    enum class Field { Number, Confirmation };

    void Connect(bool connect) override;
    void Reset() override;
    void Refresh() override;

    void OnExitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnNumberFieldClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnConfirmFieldClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnDigitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnClearClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnNextClicked(CLKBaseItem* sender, const LKEventArgument& argument);

    Field GetFocusedField() const { return m_focus; }

private:
    // Reports activity and forgets the mode's ticket error; false without a mode.
    bool BeginHandler();
    void ShowNumberFieldFocused();
    void ShowConfirmFieldFocused();

    std::string m_number;
    std::string m_confirmation;
    Field m_focus = Field::Number;
};

// The carhop types the sub-ticket to pay, or 0 for the entire ticket.
class CCarhopSubTicketSelectionScreenController : public CCarhopScreenController {
public:
    void Connect(bool connect) override;
    void Reset() override;
    void Refresh() override;

    void OnExitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPreviousClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnInputClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnDigitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnClearClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnNextClicked(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    bool BeginHandler();

    std::string m_digits;
};

// The card payment of the chosen ticket: what is paid, the payment prompt, and the customer corner.
class CCarhopPaymentScreenController : public CCarhopScreenController {
public:
    ~CCarhopPaymentScreenController() override;

    void CreateChildren() override;
    void Connect(bool connect) override;
    void Reset() override;
    void Refresh() override;

    void SetUIMode(CCarhopAssistUIMode* mode);
    void ClearCustomerImage();

    void OnExitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPreviousClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCustomerClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCustomerDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCustomerUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLogoutClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLogoutDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLogoutUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCancelClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCancelDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCancelUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLogoutTimer();

    bool IsLogoutConfirmationShown() const { return m_logoutConfirmation; }
    CCarhopPaymentPromptController* GetPrompt() const { return m_prompt; }

private:
    void StartLogoutTimer();
    void StopLogoutTimer();
    void SetCustomerInfo(const std::string& name);
    void SetStallNumberTexts(const std::string& label, const std::string& number);
    void SetNavigationDisabled(bool disabled);
    // Moves the customer box's content by delta units (positive: down), then lays it out again.
    void NudgeCustomerBox(int delta);
    void PressHalf(const CTString& path, bool down);

    CCarhopPaymentPromptController* m_prompt = nullptr;
    bool m_logoutConfirmation = false;
    int m_logoutTimerId = -1;
};

// The payment prompt dialog: title, amounts, card pictures and side message of the mode's current prompt.
class CCarhopPaymentPromptController : public CCarhopItemController {
public:
    ~CCarhopPaymentPromptController() override = default;
    void Connect(bool) override {}

    void SetUIMode(CCarhopAssistUIMode* mode) { m_mode = mode; }
    // Hides the tables, pictures and side message and empties the titles; the tables' texts stay.
    void Reset();
    // Draws the mode's current prompt; nothing without one.
    void ShowCurrentPrompt();
    void SetPrompt(const CPaymentPrompt& prompt);

protected:
    const char* LogCategory() const override { return "CarhopPaymentPromptController"; }

private:
    CCarhopAssistUIMode* m_mode = nullptr;
};

// The pop-up over the carhop screens while the store link is down: a press anywhere returns to retail.
class CCarhopDisconnectedModalScreenController : public CCarhopItemController {
public:
    void Connect(bool connect) override;

    void OnBackgroundDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnAdminTriggered(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    // The UI manager's "Carhop" mode; null without one.
    static CCarhopAssistUIMode* FindMode();
};

}  // namespace Carhop
