#pragma once

#include "stall/StallComponent.h"

// Keeps the stall's marketing content current. It talks to the stall device, the "marketing" channel and the
// retail module's marketing driver over queue pairs.
class CMarketingManager : public CStallComponent {
public:
    CMarketingManager();

    void Initialize();
    // After the thread has stopped: the pending records are deleted.
    void Cleanup();

    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);

private:
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;
};
