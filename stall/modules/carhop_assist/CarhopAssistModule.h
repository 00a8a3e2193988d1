#pragma once

#include "stall/modules/PaymentModule.h"

// The module that lets a carhop retrieve a ticket and take a card payment at the stall. It talks to its store
// channel and the payment service.
class CCarhopAssistModule : public CPaymentModule {
public:
    CCarhopAssistModule();
};
