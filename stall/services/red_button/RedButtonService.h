#pragma once

#include "stall/StallComponent.h"

// Reports red-button presses to the modules. It talks to the stall device and the admin and retail modules
// over queue pairs; it has neither an initialisation nor a clean-up step.
class CRedButtonService : public CStallComponent {
public:
    CRedButtonService();

    void SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);

private:
    CAppBusQueue* m_toAdmin = nullptr;
    CAppBusQueue* m_fromAdmin = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;
};
