#pragma once

#include "stall/device/channels/DeviceChannel.h"

// Translates between the store's retail service and the retail module.
class CRetailChannel : public CDeviceChannel {
public:
    CRetailChannel();

protected:
    void HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message) override;
};

std::unique_ptr<CBaseServiceChannel> CreateRetailChannel();
