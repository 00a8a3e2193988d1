#pragma once

#include "data/volm4/VOLM4_ChannelMessage.h"
#include "stall/device/channels/BaseServiceChannel.h"
#include "stall/device/channels/ChannelRoutes.h"

#include <memory>
#include <string>

// The base of the retail and carhop channels: every payload from the store is read as a channel message and
// every packet from the module is translated into one, by the channel's rows of the route table.
class CDeviceChannel : public CBaseServiceChannel {
public:
    // (channel name, log category of the channel's own lines)
    CDeviceChannel(const std::string& name, const char* logCategory);

    // A payload text as a channel message: a text that is no JSON gives an empty message; null when the
    // message holds a member of the wrong kind (the record logs that).
    static std::unique_ptr<CVOLM4_ChannelMessage> ReadChannelMessage(const std::string& text);

protected:
    void ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload) override;
    void ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet) override;

    // The packet's row of the route table, sent to the store; a packet without a row is logged and dropped.
    virtual void HandleAppBusPacket(std::unique_ptr<CAppBusPacket> packet);
    virtual void HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message) = 0;
    // A JSON message with a member of the wrong kind: dropped (the record logged why), unless the channel answers it.
    virtual void HandleUnreadableMessage(const Json::Value& /*json*/) {}

    void SendChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message);

    // The message for the packet's row towards the store, or null (packet left as it was) when it has none.
    std::unique_ptr<CVOLM4_ChannelMessage> TranslatePacket(CAppBusPacket& packet) const;
    // The packet for the message's row towards the module, or null when it has none.
    std::unique_ptr<CAppBusPacket> TranslateMessage(CVOLM4_ChannelMessage& message) const;

    const char* const m_logCategory;
};
