#pragma once

#include "stall/modules/PaymentModule.h"
#include "utilities/Timer.h"

#include <cstdint>

// The module that lets a carhop retrieve a ticket and take a card payment at the stall. It talks to its store
// channel and the payment service.
class CCarhopAssistModule : public CPaymentModule {
public:
    CCarhopAssistModule();

    // "/reload/config": the four time-outs read again, each timer given its own and restarted.
    void ReloadConfig();

    int64_t GetLoginTimeoutSeconds() const { return m_loginTimer.GetTimeout(); }
    int64_t GetTicketTimeoutSeconds() const { return m_ticketTimer.GetTimeout(); }
    int64_t GetIdleTimeoutSeconds() const { return m_idleTimer.GetTimeout(); }

private:
    // Time since the login request.
    CTimer m_loginTimer;
    // Time since the ticket request.
    CTimer m_ticketTimer;
    // Time since the carhop's last activity.
    CTimer m_idleTimer;
};
