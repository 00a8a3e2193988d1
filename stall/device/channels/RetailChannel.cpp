#include "stall/device/channels/RetailChannel.h"

#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailChannelCategory = "CHANNEL_RETAIL";

}  // namespace

CRetailChannel::CRetailChannel()
    : CDeviceChannel("retail", kRetailChannelCategory)
{}

void CRetailChannel::HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message)
{
    const std::string type = EscapeForLog(message->GetType()).c_str();
    const std::string verb = EscapeForLog(message->GetVerb()).c_str();
    const std::string resource = EscapeForLog(message->GetResource()).c_str();
    LOG_TRACE(kRetailChannelCategory, "Received comm service %s packet for: %s %s", type.c_str(), verb.c_str(),
              resource.c_str());
    if (std::unique_ptr<CAppBusPacket> packet = TranslateMessage(*message)) {
        PostToComponent(std::move(packet));
        return;
    }
    if (message->GetType() == "RQST") {
        LOG_ERROR(kRetailChannelCategory, "Unknown RQST pkt for: %s %s", verb.c_str(), resource.c_str());
    } else if (message->GetType() == "RESP") {
        // Answers nobody waits for vanish silently.
    } else if (message->GetType() == "DATA") {
        LOG_ERROR(kRetailChannelCategory, "Unknown DATA pkt for: %s %s", verb.c_str(), resource.c_str());
    } else if (message->GetType() == "EVT") {
        LOG_ERROR(kRetailChannelCategory, "Unknown EVT pkt for: %s %s", verb.c_str(), resource.c_str());
    } else {
        LOG_WARNING(kRetailChannelCategory, "Unknown packet type received: %s", type.c_str());
    }
}

std::unique_ptr<CBaseServiceChannel> CreateRetailChannel() { return std::make_unique<CRetailChannel>(); }
