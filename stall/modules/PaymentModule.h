#pragma once

#include "stall/modules/BaseModule.h"

#include <memory>

// The base of the modules that take card payments: their store channel and the payment service.
class CPaymentModule : public CBaseModule {
public:
    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    void SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService);

    bool PostToChannel(std::unique_ptr<CAppBusPacket> packet);
    bool PostToPaymentService(std::unique_ptr<CAppBusPacket> packet);

protected:
    using CBaseModule::CBaseModule;

    CAppBusQueue* m_fromChannel = nullptr;
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromPaymentService = nullptr;
    CAppBusQueue* m_toPaymentService = nullptr;
};
