#pragma once

#include "stall/device/channels/DeviceChannel.h"

// Translates between the store's carhop service and the carhop assist module.
class CCarhopChannel : public CDeviceChannel {
public:
    CCarhopChannel();

protected:
    void HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message) override;
};

std::unique_ptr<CBaseServiceChannel> CreateCarhopChannel();
