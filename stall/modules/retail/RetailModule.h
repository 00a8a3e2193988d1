#pragma once

#include "stall/modules/PaymentModule.h"

#include <cstdint>

// The module of the customer's visit: the store's tickets, the card payment and the marketing shown. Besides
// its store channel and the payment service it talks to the marketing manager, the car-detection service and
// the red-button service.
class CRetailModule : public CPaymentModule {
public:
    CRetailModule();

    void SetMarketingManagerQueues(CAppBusQueue* toMarketing, CAppBusQueue* fromMarketing);
    void SetCarDetectionQueues(CAppBusQueue* toCarDetection, CAppBusQueue* fromCarDetection);
    void SetRedButtonQueues(CAppBusQueue* toRedButton, CAppBusQueue* fromRedButton);

    // "/reload/config": the stall-down time-out read again and its timer restarted.
    void ReloadConfig();

    void TickRun() override;

    // Red-button events seen so far; the visit compares it with the count it saw last.
    int GetRedButtonCount() const { return m_redButtonCount; }

private:
    void HandleRedButtonPacket(std::unique_ptr<CAppBusPacket> packet);

    CAppBusQueue* m_toMarketing = nullptr;
    CAppBusQueue* m_fromMarketing = nullptr;
    CAppBusQueue* m_toCarDetection = nullptr;
    CAppBusQueue* m_fromCarDetection = nullptr;
    CAppBusQueue* m_toRedButton = nullptr;
    CAppBusQueue* m_fromRedButton = nullptr;
    int m_redButtonCount = 0;
};
