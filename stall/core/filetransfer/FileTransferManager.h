#pragma once

#include "stall/StallComponent.h"

// Downloads packages of files from the store block by block and serves stall files to it. It talks to the
// stall device and the "file_transfer" channel over queue pairs; it has no clean-up step.
class CFileTransferManager : public CStallComponent {
public:
    CFileTransferManager();

    void Initialize();

    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);

private:
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
};
