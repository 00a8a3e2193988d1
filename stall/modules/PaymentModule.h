#pragma once

#include "stall/modules/BaseModule.h"
#include "utilities/Timer.h"

#include <memory>

// The base of the modules that take card payments: their store channel and the payment service.
class CPaymentModule : public CBaseModule {
public:
    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    void SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService);

    bool PostToChannel(std::unique_ptr<CAppBusPacket> packet);
    bool PostToPaymentService(std::unique_ptr<CAppBusPacket> packet);

    int64_t GetStallDownTimeoutSeconds() const { return m_stallDownTimer.GetTimeout(); }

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
