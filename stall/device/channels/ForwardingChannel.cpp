/*
 * Holds the parts of the forwarding channels that do not depend on the record type, and the
 * factories that give each channel its route. The channel template reads store payloads through
 * ReadForwardedObject and writes a packet's record through MakeForwardedPayload, so its channels
 * share one JSON form in both directions.
 */
#include "stall/device/channels/ForwardingChannel.h"

#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

namespace {

constexpr const char* kForwardingChannelCategory = "STALL DEVICE";

// The name must have a row in the table, as the result is dereferenced at once.
const channel_routes::ForwardingRoute& RouteOf(const char* channel) { return *FindForwardingRoute(channel); }

}  // namespace

bool ReadForwardedObject(const CMemoryBuffer2& payload, Json::Value& object)
{
    // Valid JSON that is no object, such as the array [1], also gives false, so callers must not
    // use the object then.
    return ParseJsonText(EnvelopePayloadText(&payload), object) && object.isObject();
}

std::unique_ptr<CMemoryBuffer2> MakeForwardedPayload(const Json::Value& record)
{
    return MakeEnvelopePayload(WriteCompactJson(record));
}

void DropRecordlessPacket(const std::string& channel, const CAppBusPacket& packet)
{
    LOG_WARNING(kForwardingChannelCategory, "Pkt for the store on channel %s without its record dropped: %s %s",
                channel.c_str(), EscapeForLog(packet.GetVerb()).c_str(), EscapeForLog(packet.GetResource()).c_str());
}

CBaseServiceChannel::Delivery CSoftwareChannel::DeliveryOf(const CVOLM4_SoftwareMessage& record) const
{
    return record.GetType() == "POST" && record.GetFor() == "/downloaded" ? Delivery::KeepUntilOnline
                                                                          : Delivery::OnlineOnly;
}

std::unique_ptr<CBaseServiceChannel> CreateMarketingChannel()
{
    return std::make_unique<CMarketingChannel>(RouteOf("marketing"));
}

std::unique_ptr<CBaseServiceChannel> CreateSoftwareChannel()
{
    return std::make_unique<CSoftwareChannel>(RouteOf("software"));
}

std::unique_ptr<CBaseServiceChannel> CreateFileTransferChannel()
{
    return std::make_unique<CFileTransferChannel>(RouteOf("file_transfer"));
}

std::unique_ptr<CBaseServiceChannel> CreateSupportChannel()
{
    return std::make_unique<CSupportChannel>(RouteOf("support"));
}
