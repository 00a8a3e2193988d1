#pragma once

#include "lumenkraft/core/LKItemController.h"

class CCarhopAssistUIMode;

// The carhop screens the "Carhop" package names. Their behaviour comes with the screens.
namespace Carhop {

// The carhop layout's root: the carhop assist UI mode draws its screens through it.
class CCarhopController : public Core::CLKItemController {
public:
    void SetUIMode(CCarhopAssistUIMode* mode) { m_mode = mode; }
    CCarhopAssistUIMode* GetUIMode() const { return m_mode; }
    // Hides the four screens.
    void HideScreens();
    // Shows the screen of the mode's current layout.
    void ShowCurrentLayout();
    // Empties the customer picture's source, so that a new picture of the same name is read again.
    void ClearCustomerImage();

private:
    CCarhopAssistUIMode* m_mode = nullptr;
};

class CCarhopDisconnectedModalScreenController : public Core::CLKItemController {};
class CCarhopLoginScreenController : public Core::CLKItemController {};
class CCarhopPaymentPromptController : public Core::CLKItemController {};
class CCarhopPaymentScreenController : public Core::CLKItemController {};
class CCarhopSubTicketSelectionScreenController : public Core::CLKItemController {};
class CCarhopTicketRetrievalScreenController : public Core::CLKItemController {};

}  // namespace Carhop
