#pragma once

#include "stall/device/channels/BaseServiceChannel.h"
#include "stall/device/channels/ChannelRoutes.h"

#include <memory>
#include <string>

// Reads a forwarding channel's payload from the store: the JSON object's text, or false (nothing logged) for
// anything else.
bool ReadForwardedObject(const CMemoryBuffer2& payload, Json::Value& object);
// The record's JSON as the store link's compact text in a payload of exactly its length.
std::unique_ptr<CMemoryBuffer2> MakeForwardedPayload(const Json::Value& record);
// A packet for the store without the record its channel carries: logged and dropped.
void DropRecordlessPacket(const std::string& channel, const CAppBusPacket& packet);

// A channel that moves one record per message unchanged between the store and its component: a JSON object
// from the store becomes the record in the first slot of a DATA packet, and the record in the first slot of
// any packet from the component goes to the store.
template <SlotKind Kind>
class CForwardingChannel : public CBaseServiceChannel {
public:
    using Record = SlotTypeOf<Kind>;

    explicit CForwardingChannel(const channel_routes::ForwardingRoute& route)
        : CBaseServiceChannel(route.channel)
        , m_resource(route.resource)
    {}

protected:
    void ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload) override
    {
        Json::Value object;
        if (!ReadForwardedObject(*payload, object)) {
            return;
        }
        auto record = std::make_unique<Record>();
        // A member of the wrong kind: the record logs why it rejects the message.
        if (!record->FromJson(object)) {
            return;
        }
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", m_resource);
        packet->SetType("DATA");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(record));
        PostToComponent(std::move(packet));
    }

    void ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet) override
    {
        const Record* record = packet->GetPayload<Record>(CAppBusPacket::PayloadIndex::First);
        if (!record) {
            DropRecordlessPacket(GetName(), *packet);
            return;
        }
        SendData(MakeForwardedPayload(record->ToJson()), DeliveryOf(*record));
    }

    // Whether the record is still worth sending once a lost link is back.
    virtual Delivery DeliveryOf(const Record&) const { return Delivery::OnlineOnly; }

private:
    std::string m_resource;
};

using CMarketingChannel = CForwardingChannel<SlotKind::PackageMessage>;
using CFileTransferChannel = CForwardingChannel<SlotKind::FileTransferMessage>;
using CSupportChannel = CForwardingChannel<SlotKind::SupportMessage>;

// The software manager's download report is the one message no link-up sends again: it is kept while the
// link is down. Its version and package checks are sent again at every link-up, and its answers belong to the
// connection that asked.
class CSoftwareChannel : public CForwardingChannel<SlotKind::SoftwareMessage> {
public:
    using CForwardingChannel::CForwardingChannel;

protected:
    Delivery DeliveryOf(const CVOLM4_SoftwareMessage& record) const override;
};

// Each of the five with its own route.
std::unique_ptr<CBaseServiceChannel> CreateMarketingChannel();
std::unique_ptr<CBaseServiceChannel> CreateSoftwareChannel();
std::unique_ptr<CBaseServiceChannel> CreateFileTransferChannel();
std::unique_ptr<CBaseServiceChannel> CreateSupportChannel();
