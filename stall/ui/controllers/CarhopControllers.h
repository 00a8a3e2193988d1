#pragma once

#include "lumenkraft/core/LKItemController.h"

// The carhop screens the "Carhop" package names. Their behaviour comes with the screens.
namespace Carhop {

class CCarhopController : public Core::CLKItemController {};
class CCarhopDisconnectedModalScreenController : public Core::CLKItemController {};
class CCarhopLoginScreenController : public Core::CLKItemController {};
class CCarhopPaymentPromptController : public Core::CLKItemController {};
class CCarhopPaymentScreenController : public Core::CLKItemController {};
class CCarhopSubTicketSelectionScreenController : public Core::CLKItemController {};
class CCarhopTicketRetrievalScreenController : public Core::CLKItemController {};

}  // namespace Carhop
