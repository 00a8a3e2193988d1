#pragma once

#include "stall/StallComponent.h"

// Answers the store's support requests. It talks to the stall device and the "support" channel over queue
// pairs.
class CSupportCore : public CStallComponent {
public:
    CSupportCore();

    void Initialize();
    // Stops its own thread the same way as Stop (nothing more when it has already stopped).
    void Cleanup();

    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);

private:
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
};
