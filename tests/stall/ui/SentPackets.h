#pragma once

#include "stall/BusPost.h"
#include "utilities/app_bus/AppBusNode.h"

#include <memory>
#include <string>
#include <vector>

// Every packet a mode sent, as "verb resource type ; To ; From ; payload 1".
inline std::vector<std::string> TakeSentPackets(CAppBusQueue& queue)
{
    std::vector<std::string> sent;
    while (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
        sent.push_back(packet->GetVerb() + " " + packet->GetResource() + " " + packet->GetType() + " ; " +
                       packet->GetTo() + " ; " + packet->GetFrom() + " ; " +
                       PayloadText(*packet, CAppBusPacket::PayloadIndex::First));
    }
    return sent;
}
