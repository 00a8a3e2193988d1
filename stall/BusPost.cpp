/*
 * Builds packets for the application bus, posts them and reads their text payloads.
 */
#include "stall/BusPost.h"

#include "utilities/log_manager/Log_Manager.h"

std::unique_ptr<CAppBusPacket> MakePacket(const std::string& verb, const std::string& resource, const std::string& type)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource(verb, resource);
    packet->SetType(type);
    return packet;
}

bool PostPacket(CAppBusQueue* queue, std::unique_ptr<CAppBusPacket> packet, const char* category)
{
    // No warning here, as there is no packet to name.
    if (!packet) {
        return false;
    }
    // A failed Push must leave the packet with this function, because the warning below reads its
    // verb and resource.
    if (queue && queue->Push(packet)) {
        return true;
    }
    LOG_WARNING(category, "Unable to queue pkt %s %s; dropped", packet->GetVerb().c_str(),
                packet->GetResource().c_str());
    return false;
}

std::string PayloadText(const CAppBusPacket& packet, CAppBusPacket::PayloadIndex index)
{
    const std::string* text = packet.GetPayload<std::string>(index);
    return text ? *text : std::string();
}
