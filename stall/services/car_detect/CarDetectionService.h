#pragma once

#include "stall/StallComponent.h"

// Reports cars arriving and leaving to the modules. It talks to the stall device and the admin and retail
// modules over queue pairs.
class CCarDetectionService : public CStallComponent {
public:
    CCarDetectionService();

    void Initialize();
    // After the thread has stopped: the detector is shut down and deleted.
    void Cleanup();

    void SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);

private:
    CAppBusQueue* m_toAdmin = nullptr;
    CAppBusQueue* m_fromAdmin = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;
};
