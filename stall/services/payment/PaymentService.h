#pragma once

#include "stall/StallComponent.h"

// Keeps the payment processor program running and carries payment records between it and the modules.
// It talks to the stall device, the three modules and the payment processor client over queue pairs; it
// has no clean-up step.
class CPaymentService : public CStallComponent {
public:
    CPaymentService();

    void Initialize();

    void SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin);
    void SetCarhopAssistModuleQueues(CAppBusQueue* toCarhop, CAppBusQueue* fromCarhop);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);
    void SetProcessorClientQueues(CAppBusQueue* toClient, CAppBusQueue* fromClient);

private:
    CAppBusQueue* m_toAdmin = nullptr;
    CAppBusQueue* m_fromAdmin = nullptr;
    CAppBusQueue* m_toCarhop = nullptr;
    CAppBusQueue* m_fromCarhop = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;
    CAppBusQueue* m_toClient = nullptr;
    CAppBusQueue* m_fromClient = nullptr;
};
