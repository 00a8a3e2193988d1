#pragma once

#include "data/volm4/VOLM4_Ticket.h"
#include "stall/modules/BaseModule.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

// The base of the modules that take card payments: their store channel and the payment service.
class CPaymentModule : public CBaseModule {
public:
    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    void SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService);

    bool PostToChannel(std::unique_ptr<CAppBusPacket> packet);
    bool PostToPaymentService(std::unique_ptr<CAppBusPacket> packet);

    int64_t GetStallDownTimeoutSeconds() const { return m_stallDownTimer.GetTimeout(); }

    // The ticket being paid, as the payment driver asks for it. GetTicket hands out a copy the caller owns
    // (null when there is none); the sequence changes whenever the ticket does; subticket "0" is the whole
    // ticket.
    virtual std::unique_ptr<CVOLM4_Ticket> GetTicket() = 0;
    virtual int32_t GetTicketSequence() = 0;
    virtual std::string GetSubticketId() = 0;
    virtual bool HasOpenTicket() = 0;
    virtual bool AllowsSubticketPayment() = 0;
    virtual bool IsTicketReadyForPayment() = 0;
    virtual void LockTicket() {}
    virtual void UnlockTicket() {}

protected:
    using CBaseModule::CBaseModule;

    // Part of "/reload/config": the stall-down time-out read again and its timer restarted.
    void ReloadStallDownTimeout();

    CAppBusQueue* m_fromChannel = nullptr;
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromPaymentService = nullptr;
    CAppBusQueue* m_toPaymentService = nullptr;
    // Time since the store link was lost or since boot.
    CTimer m_stallDownTimer;
};
