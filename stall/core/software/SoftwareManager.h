#pragma once

#include "stall/StallComponent.h"

// Keeps the stall's own software current. It talks to the stall device, the module manager and the
// "software" channel over queue pairs.
class CSoftwareManager : public CStallComponent {
public:
    CSoftwareManager();

    void Initialize();
    // After the thread has stopped.
    void Cleanup();

    void SetModuleManagerQueues(CAppBusQueue* toModuleManager, CAppBusQueue* fromModuleManager);
    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);

private:
    CAppBusQueue* m_toModuleManager = nullptr;
    CAppBusQueue* m_fromModuleManager = nullptr;
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
};
