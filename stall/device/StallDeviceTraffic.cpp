// The stall device's store traffic: the service channels, the service packets routed to them by ServiceId and
// the packets they queue for the store.

#include "stall/device/StallDevice.h"

#include "stall/device/channels/CarhopChannel.h"
#include "stall/device/channels/ForwardingChannel.h"
#include "stall/device/channels/ReportChannel.h"
#include "stall/device/channels/RetailChannel.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/transport/volm_4.0/VOLM4_DeviceCommand.h"
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"

namespace {

constexpr const char* kTrafficCategory = "STALL DEVICE";

}  // namespace

void CStallDevice::CreateChannels()
{
    for (auto create : { &CreateRetailChannel, &CreateCarhopChannel, &CreateMarketingChannel, &CreateSoftwareChannel,
                         &CreateFileTransferChannel, &CreateReportChannel, &CreateSupportChannel }) {
        std::unique_ptr<CBaseServiceChannel> channel = create();
        const std::string name = channel->GetName();
        RegisterChannel(name, std::move(channel));
    }
}

void CStallDevice::RegisterChannel(const std::string& name, std::unique_ptr<CBaseServiceChannel> channel)
{
    if (m_channels.count(name) != 0) {
        return;
    }
    channel->OnStart();
    m_channels[name] = std::move(channel);
}

void CStallDevice::DeleteChannels()
{
    for (auto& entry : m_channels) {
        entry.second->OnStop();
    }
    m_channels.clear();
}

void CStallDevice::RouteServicePacket(const std::string& serviceId, std::unique_ptr<CVOLM4_ServicePacket> packet)
{
    // A ServiceId without a channel (letter case included) is dropped silently.
    const auto entry = m_channels.find(serviceId);
    if (entry != m_channels.end()) {
        entry->second->PushInbound(std::move(packet));
    }
}

void CStallDevice::SendServicePacket(std::unique_ptr<CVOLM4_ServicePacket> packet)
{
    auto message = std::make_unique<CVOLM4_DeviceCommand>("DATA", packet->GetFor());
    message->SetPayload(MakeEnvelopePayload(packet->ToText()));
    packet.reset();
    SendDeviceMessage(std::move(message));
}

void CStallDevice::PumpChannels()
{
    using Delivery = CBaseServiceChannel::Delivery;
    const bool online = IsOnline();
    for (auto& entry : m_channels) {
        CBaseServiceChannel& channel = *entry.second;
        channel.Tick();
        if (online) {
            while (std::unique_ptr<CVOLM4_ServicePacket> kept = channel.TakeKept()) {
                SendServicePacket(std::move(kept));
            }
        }
        Delivery delivery = Delivery::OnlineOnly;
        while (std::unique_ptr<CVOLM4_ServicePacket> packet = channel.PopOutbound(&delivery)) {
            if (online) {
                SendServicePacket(std::move(packet));
            } else if (delivery == Delivery::KeepUntilOnline) {
                channel.Keep(std::move(packet));
            } else {
                // Also while a new link is up but not yet logged in: the packet belongs to the conversation of the
                // link that is gone.
                LOG_ERROR(kTrafficCategory, "Tried to send stall packet while disconnected.");
            }
        }
    }
}

void CStallDevice::TellChannelsLinkLost()
{
    for (auto& entry : m_channels) {
        entry.second->LinkLost();
    }
}
