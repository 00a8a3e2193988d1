#include "stall/device/channels/ReportChannel.h"

#include "stall/device/channels/ForwardingChannel.h"

namespace {

const channel_routes::ForwardingRoute& Route() { return *FindForwardingRoute("report"); }

}  // namespace

CReportChannel::CReportChannel()
    : CBaseServiceChannel(Route().channel)
{}

void CReportChannel::ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload)
{
    Json::Value object;
    if (!ReadForwardedObject(*payload, object)) {
        return;
    }
    auto message = std::make_unique<CReportMessage>();
    // A member of the wrong kind: the message is not to be used.
    if (!message->FromJson(object)) {
        return;
    }
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", Route().resource);
    packet->SetType("DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    PostToComponent(std::move(packet));
}

void CReportChannel::ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet)
{
    const CReportMessage* message = packet->GetPayload<CReportMessage>(CAppBusPacket::PayloadIndex::First);
    if (!message) {
        DropRecordlessPacket(GetName(), *packet);
        return;
    }
    Json::Value json;
    SendData(MakeForwardedPayload(message->ToJson(json)));
}

std::unique_ptr<CBaseServiceChannel> CreateReportChannel() { return std::make_unique<CReportChannel>(); }
