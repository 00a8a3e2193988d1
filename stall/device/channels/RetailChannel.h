#pragma once

#include "stall/device/channels/DeviceChannel.h"

// Translates between the store's retail service and the retail module.
class CRetailChannel : public CDeviceChannel {
public:
    CRetailChannel();

protected:
    void HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message) override;
    // A void request the stall cannot read is refused, so that the store is not left waiting for its answer.
    void HandleUnreadableMessage(const Json::Value& json) override;
};

std::unique_ptr<CBaseServiceChannel> CreateRetailChannel();
