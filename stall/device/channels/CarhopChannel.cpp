/*
 * Hands the carhop service's messages to the component as bus packets. A message without a
 * translation goes no further, and its type decides whether an error is logged.
 */
#include "stall/device/channels/CarhopChannel.h"

#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCarhopChannelCategory = "ChannelCarhop";

}  // namespace

// The name is the text in the channel column of the carhop rows in kRoutes, which FindChannelRoute
// compares exactly.
CCarhopChannel::CCarhopChannel()
    : CDeviceChannel("carhop", kCarhopChannelCategory)
{}

void CCarhopChannel::HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message)
{
    // Escaped copies for the log only; the type checks below use the message's own text.
    const std::string verb = EscapeForLog(message->GetVerb()).c_str();
    const std::string resource = EscapeForLog(message->GetResource()).c_str();
    LOG_TRACE(kCarhopChannelCategory, "Received comm service %s packet for: %s %s",
              EscapeForLog(message->GetType()).c_str(), verb.c_str(), resource.c_str());
    if (std::unique_ptr<CAppBusPacket> packet = TranslateMessage(*message)) {
        // A packet the component's queue refuses still ends here: it was translated, so the
        // "Unknown" errors below would mislead.
        PostToComponent(std::move(packet));
        return;
    }
    // Unlike the retail channel, other types (EVT included) and unmatched answers vanish silently.
    if (message->GetType() == "RQST") {
        LOG_ERROR(kCarhopChannelCategory, "Unknown pkt for: %s %s", verb.c_str(), resource.c_str());
    } else if (message->GetType() == "DATA") {
        LOG_ERROR(kCarhopChannelCategory, "Unknown DATA pkt for: %s %s", verb.c_str(), resource.c_str());
    }
}

std::unique_ptr<CBaseServiceChannel> CreateCarhopChannel() { return std::make_unique<CCarhopChannel>(); }
