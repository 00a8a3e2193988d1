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

    // The carhop's selected ticket comes with its ticket handling; until then there is none.
    std::unique_ptr<CVOLM4_Ticket> GetTicket() override { return nullptr; }
    int32_t GetTicketSequence() override { return 0; }
    std::string GetSubticketId() override { return "0"; }
    bool HasOpenTicket() override { return true; }
    bool AllowsSubticketPayment() override { return true; }
    bool IsTicketReadyForPayment() override { return false; }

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
