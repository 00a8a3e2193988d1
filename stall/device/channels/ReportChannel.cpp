#include "stall/device/channels/ReportChannel.h"

#include "stall/device/channels/ForwardingChannel.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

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
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", Route().resource);
    packet->SetType("DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First,
                       std::make_unique<SlotTypeOf<SlotKind::ReportMessage>>(EnvelopePayloadText(payload.get())));
    PostToComponent(std::move(packet));
}

void CReportChannel::ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet)
{
    const std::string* text = packet->GetPayload<std::string>(CAppBusPacket::PayloadIndex::First);
    if (!text) {
        DropRecordlessPacket(GetName(), *packet);
        return;
    }
    SendData(MakeEnvelopePayload(*text));
}

std::unique_ptr<CBaseServiceChannel> CreateReportChannel() { return std::make_unique<CReportChannel>(); }
