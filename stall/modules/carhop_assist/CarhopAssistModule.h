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
    virtual void ReloadConfig();

    int64_t GetStallDownTimeoutSeconds() const { return m_stallDownTimer.GetTimeout(); }
    int64_t GetLoginTimeoutSeconds() const { return m_loginTimer.GetTimeout(); }
    int64_t GetTicketTimeoutSeconds() const { return m_ticketTimer.GetTimeout(); }
    int64_t GetIdleTimeoutSeconds() const { return m_idleTimer.GetTimeout(); }

private:
    int32_t m_stallDownTimeoutSeconds = 0;
    int32_t m_idleTimeoutSeconds = 0;
    int32_t m_loginTimeoutSeconds = 0;
    int32_t m_ticketTimeoutSeconds = 0;
    // Time since the store link was lost.
    CTimer m_stallDownTimer;
    // Time since the login request.
    CTimer m_loginTimer;
    // Time since the ticket request.
    CTimer m_ticketTimer;
    // Time since the carhop's last activity.
    CTimer m_idleTimer;
};
